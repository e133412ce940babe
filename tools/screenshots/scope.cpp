// The account and period dialog over a data set of three accounts, its calendar,
// the account list, and a rename in progress.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "gui/scope/account_list.h"
#include "gui/scope/datepick.h"
#include "gui/scope/window_filter.h"
#include "gui/status_bank.h"
#include "gui/task/text_input.h"
#include "shots.h"
#include "store/program/modules.h"

namespace {

// One MT940 file with statements of three accounts, as a Dutch bank writes them.
const char* kStatements =
    ":20:940S240131\r\n:25:NL91ABNA0417164300\r\n:28C:00024\r\n:60F:C240101EUR1250,00\r\n"
    ":61:2401030103D37,50N421NONREF\r\n:86:/TRTP/SEPA Incasso algemeen doorlopend/NAME/KPN BV/REMI/Factuur 9876/\r\n"
    ":61:2401150115C2400,00N541NONREF\r\n:86:/TRTP/SEPA OVERBOEKING/NAME/Werkgever BV/REMI/Salaris januari/\r\n"
    ":62F:C240131EUR3612,50\r\n-\r\n"
    ":20:940S240131\r\n:25:NL02RABO0123456789\r\n:28C:00007\r\n:60F:C240101EUR8000,00\r\n"
    ":61:2401100110D450,00N541NONREF\r\n:86:/TRTP/SEPA OVERBOEKING/NAME/Belastingdienst/REMI/Aanslag 2023/\r\n"
    ":62F:C240131EUR7550,00\r\n-\r\n"
    ":20:940S240229\r\n:25:NL20INGB0001234567\r\n:28C:00002\r\n:60F:C240201EUR310,25\r\n"
    ":61:2402050205D23,95N247NONREF\r\n:86:/TRTP/SEPA Incasso/NAME/Eneco Levering/REMI/Termijn 3/\r\n"
    ":61:2402200220C100,00N541NONREF\r\n:86:/TRTP/SEPA OVERBOEKING/NAME/J. Jansen/REMI/Terugbetaling lening/\r\n"
    ":62F:C240229EUR386,30\r\n-\r\n";

// Runs `act` on the next modal window once it is up.
void whenModal(int ms, std::function<void(QWidget*)> act) {
  // The timer fires once, inside the event loop of whatever modal window is open by then. With no
  // modal window up at that moment `act` is never called and nothing is reported, whereas
  // shots::whenModal keeps polling.
  QTimer::singleShot(ms, [act] {
    if (QWidget* modal = QApplication::activeModalWidget()) act(modal);
  });
}

bool shootScope(const shots::Inputs&) {
  using shots::settle;
  using shots::shoot;
  // Gathered with &=, which does not short-circuit: a picture that fails still lets the later ones
  // be taken.
  bool ok = true;
  shots::Session s;
  const QString file = QDir::temp().filePath("tallymar_scope_accounts.sta");
  {
    // The block closes the file, and so flushes it to disk, before the import reads it.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(kStatements);
  }
  tallymar::gui::PrepareInteractiveJob(s.window.get(), "READ", {file.toStdString()}, "");
  {
    tallymar::gui::StatusBANK job(*s.windows, s.window.get());
    job.exec();
  }
  // exec() returns only when the job window has finished, so the file is no longer needed here.
  QFile::remove(file);
  s.window->updateFileOpen();

  {
    tallymar::gui::WindowFilter dialog(s.window.get());
    dialog.show();
    // Rows count from 0, so this unticks the second account; the import must have filled at least
    // two rows.
    dialog.LBiban->item(1, 0)->setCheckState(Qt::Unchecked);
    dialog.CBdatum->setChecked(true);
    settle(300);
    ok &= shoot(&dialog, "scope_dialog");

    // The calendar of the start date, as a click on the field opens it.
    whenModal(400, [&ok](QWidget* calendar) {
      // Armed before the click is sent, because the calendar holds up this function in its own
      // event loop until it is closed here.
      ok &= shoot(calendar, "scope_calendar");
      calendar->close();
    });
    const QPointF at(20, 10);
    const QPointF global = dialog.DatepickFieldStart->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    // A release event lists the buttons still held afterwards, hence NoButton where the press has
    // LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(dialog.DatepickFieldStart, &press);
    QApplication::sendEvent(dialog.DatepickFieldStart, &release);
    dialog.PBok->click();
  }
  s.window->showScopeInForce();
  settle(200);
  ok &= shoot(s.window.get(), "scope_main_label");

  {
    tallymar::gui::WindowSHOWbankacc list(s.window.get(), s.desktop, [&ok](QWidget* parent) {
      // The program's question for the new name, photographed over the list.
      whenModal(400, [&ok](QWidget* ask) {
        ok &= shoot(ask->window(), "scope_rename_question");
        // Only the program's own text window is answered; another modal window would be
        // photographed and left open.
        if (auto* input = qobject_cast<tallymar::gui::KVXtextInputWindow*>(ask)) {
          input->TFinput->setText("Spaarrekening");
          input->PBok_Action();
        }
      });
      tallymar::gui::AskTextFromHandOver(parent);
    });
    list.show();
    settle(300);
    ok &= shoot(&list, "scope_account_list");
    list.LBbankrekening->setCurrentRow(1);
    list.PBhernoem->click();
    // Selected again so that the second picture has the same row current, whatever the rename did
    // to the selection.
    list.LBbankrekening->setCurrentRow(1);
    settle(200);
    ok &= shoot(&list, "scope_account_list_renamed");
  }
  return ok;
}

// Constructed before main runs, which puts the group in the table under the name the command line
// selects it by.
const shots::Register reg("scope", shootScope);

}  // namespace
