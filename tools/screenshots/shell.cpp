// The main window in each language and in the dark appearance, two open menus, and
// the job window during the import of the generated statement file.
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QToolButton>

#include "gui/main_menu_bar.h"
#include "gui/status_bank.h"
#include "shots.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace {

bool shootShell(const shots::Inputs& in) {
  using shots::settle;
  using shots::shoot;
  bool ok = true;
  {
    // The pictures are named in the button's order from Dutch: start there, whatever
    // language an earlier group left stored.
    RIVIruFUNCT::SetALGEMEEN("Taal", "NL");
    shots::Session s;
    const char* codes[] = {"NL", "EN", "DE", "FR"};
    for (int i = 0; i < 4; ++i) {
      ok &= shoot(s.window.get(), QString("main_%1").arg(codes[i]));
      if (i == 1) {
        // The analysis menu open, its longest captions in view.
        QMenu* menu = s.window->menu()->item("MIanalyse")->menu();
        QMenu* settings = s.window->menu()->item("MIinstellingen")->menu();
        for (QMenu* m : {menu, settings}) {
          const QPoint at = s.window->menu()->mapToGlobal(s.window->menu()->actionGeometry(m->menuAction()).bottomLeft());
          m->popup(at);
          settle(300);
          ok &= shots::shootArea(s.window->screen(), m->geometry(), QString("menu_%1_EN").arg(m->objectName()));
          m->hide();
        }
      }
      s.window->BBtaal->click();
    }

    // The job window while it imports the generated file.
    tallymar::gui::PrepareInteractiveJob(s.window.get(), "READ", {in.statement}, "");
    {
      tallymar::gui::StatusBANK job(*s.windows, s.window.get());
      job.open();
      settle(2600);
      ok &= shoot(&job, "job_import_running");
      QEventLoop loop;
      QObject::connect(&job, &QDialog::finished, &loop, &QEventLoop::quit);
      if (job.isVisible()) loop.exec();
    }
    s.window->updateFileOpen();
    ok &= shoot(s.window.get(), "main_after_import");
  }
  {
    QApplication::setPalette(shots::darkPalette());
    shots::Session s;
    ok &= shoot(s.window.get(), "main_dark");
  }
  return ok;
}

const shots::Register reg("shell", shootShell);

}  // namespace
