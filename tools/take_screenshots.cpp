// Takes pictures of the program's windows as a user sees them, on a real X server
// (scripts/screenshots runs it under Xvfb): the main window in each language and in
// the dark appearance, an open menu, and the job window during the import of the
// statement file given on the command line.
//
//   take_screenshots OUT_FOLDER STATEMENT_FILE
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cstdio>
#include <filesystem>

#include "app/startup.h"
#include "gui/desktop.h"
#include "gui/drawings.h"
#include "gui/hoofdscherm.h"
#include "gui/main_menu_bar.h"
#include "gui/status_bank.h"
#include "gui/window_factory.h"
#include "store/modules.h"
#include "support/error_module.h"

namespace {

QString g_out;

void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool shoot(QWidget* w, const QString& name) {
  settle(300);
  QPixmap picture = w->screen()->grabWindow(w->winId());
  const QString path = g_out + "/" + name + ".png";
  const bool ok = picture.save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

bool shootArea(QScreen* screen, const QRect& area, const QString& name) {
  settle(300);
  QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const QString path = g_out + "/" + name + ".png";
  const bool ok = picture.save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(45, 45, 48));
  p.setColor(QPalette::WindowText, QColor(230, 230, 230));
  p.setColor(QPalette::Base, QColor(30, 30, 32));
  p.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
  p.setColor(QPalette::Text, QColor(230, 230, 230));
  p.setColor(QPalette::Button, QColor(60, 60, 64));
  p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

// One start of the program's window as RunDesktop makes it.
struct Session {
  tallymar::gui::PendingWindows windows;
  tallymar::gui::Desktop desktop;
  std::unique_ptr<tallymar::gui::Hoofdscherm> window;
  Session() {
    const auto started = tallymar::app::RunHeadlessStartup("");
    window = std::make_unique<tallymar::gui::Hoofdscherm>(windows, desktop);
    window->Event_Open(started);
    window->move(40, 40);
    window->show();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: take_screenshots OUT_FOLDER STATEMENT_FILE\n");
    return 2;
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setWindowIcon(tallymar::gui::ApplicationIcon());
  g_out = QString::fromLocal8Bit(argv[1]);
  const std::filesystem::path statement = argv[2];
  bool ok = true;

  {
    Session s;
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
          ok &= shootArea(s.window->screen(), m->geometry(), QString("menu_%1_EN").arg(m->objectName()));
          m->hide();
        }
      }
      s.window->BBtaal->click();
    }

    // The job window while it imports the generated file.
    tallymar::gui::PrepareInteractiveJob(s.window.get(), "READ", {statement}, "");
    {
      tallymar::gui::StatusBANK job(s.windows, s.window.get());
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
    QApplication::setPalette(darkPalette());
    Session s;
    ok &= shoot(s.window.get(), "main_dark");
  }
  return ok ? 0 : 1;
}
