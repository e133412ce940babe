// The program's task window and the Analyse menu's list commands.
#include "gui/desktop.h"
#include "gui/task/analyse_commands.h"
#include "gui/task/task_window.h"
#include "gui/task/text_input.h"
#include "gui/window_factory.h"

namespace tallymar::gui {

namespace {
// The plain message boxes of the list commands.
Desktop plainBoxes;
}  // namespace

// The task to run is the code in RIVIruFUNCT::iTaskprogressBar at this moment, so the caller fills
// the hand-over first. Codes 1 and 2 open a window; with code 3 or an unknown one the call returns
// at once.
void ProgramWindows::RunTaskWindow(QWidget* parent) {
  Desktop desktop;
  // The returned status is dropped here: after a failed or cancelled filter query the caller finds
  // the old Dshare and DshareRows still in place.
  RunTaskWindowFor(parent, desktop, *this);
}

void ProgramWindows::AskTextInput(QWidget* parent) { AskTextFromHandOver(parent); }

void ProgramWindows::ShowDataSetInfo(QWidget* parent) { RunDataSetInfoCommand(*this, plainBoxes, parent); }
// Passing this object as the factory makes the result grid open through the same ProgramWindows;
// the AnalysisList value alone sets the list commands apart.
void ProgramWindows::ShowTransactionDetails(QWidget* parent) {
  RunListCommand(*this, plainBoxes, parent, AnalysisList::TransactionDetails);
}
void ProgramWindows::ShowTotalsPerCounterparty(QWidget* parent) {
  RunListCommand(*this, plainBoxes, parent, AnalysisList::TotalsPerCounterparty);
}
void ProgramWindows::ShowCounterpartyPerPeriod(QWidget* parent) {
  RunListCommand(*this, plainBoxes, parent, AnalysisList::CounterpartyPerPeriod);
}
void ProgramWindows::ShowBalancePerStatement(QWidget* parent) {
  RunListCommand(*this, plainBoxes, parent, AnalysisList::BalancePerStatement);
}
void ProgramWindows::ShowBenfordTest(QWidget* parent) {
  RunListCommand(*this, plainBoxes, parent, AnalysisList::Benford);
}
void ProgramWindows::ShowDayOfWeek(QWidget* parent) {
  RunListCommand(*this, plainBoxes, parent, AnalysisList::DayOfWeek);
}
void ProgramWindows::ShowAccountUnderSeveralNames(QWidget* parent) {
  RunListCommand(*this, plainBoxes, parent, AnalysisList::AccountUnderSeveralNames);
}
void ProgramWindows::ShowNameWithAccounts(QWidget* parent) {
  RunListCommand(*this, plainBoxes, parent, AnalysisList::NameWithAccounts);
}
void ProgramWindows::ShowInvalidIBANs(QWidget* parent) {
  RunListCommand(*this, plainBoxes, parent, AnalysisList::InvalidIBANs);
}
// Takes its own route because the search needs a direction and a number of days: "true|DBIT|14.9"
// searches DBIT with 14 days, while "true|DBIT" has two parts and starts nothing.
void ProgramWindows::ShowDuplicatePayments(QWidget* parent) { RunDuplicateSearchCommand(*this, plainBoxes, parent); }

}  // namespace tallymar::gui
