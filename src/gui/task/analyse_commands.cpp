/*
 * Runs the analysis commands of the main window. Each command first checks that there is a data
 * set file, then computes its result away from the window thread, either on a worker thread under
 * a wait cursor or, for transaction lists, as a task that can be cancelled. The result, its note,
 * the mode and the title are left in the shared fields of RIVIruFUNCT, and only then is the result
 * grid opened. An analysis that fails still opens the grid, with an empty list and a note that
 * says why.
 */
#include "gui/task/analyse_commands.h"

#include <QApplication>
#include <QEventLoop>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "gui/desktop.h"
#include "grid/stored_rows.h"
#include "gui/hand_over.h"
#include "gui/task/task_window.h"
#include "gui/window_factory.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/job/job_frame.h"
#include "store/program/modules.h"

namespace tallymar::gui {

namespace {

// The analysis behind a list command.
Pelterix::NotedList runAnalysis(AnalysisList list, const tallymar::analyses::DisplayLocale& locale) {
  switch (list) {
    // RunListCommand does not come here for this list; it sends it through OpenTransactionList.
    case AnalysisList::TransactionDetails: return Pelterix::DSanalyse(Pelterix::kTransactionDetails);
    case AnalysisList::TotalsPerCounterparty: return Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN);
    case AnalysisList::CounterpartyPerPeriod: return Pelterix::DStransactiesPerPeriode();
    case AnalysisList::BalancePerStatement: return Pelterix::DSSaldoOverzicht();
    case AnalysisList::Benford: return Pelterix::DSbenfordLaw(false, false, locale);
    case AnalysisList::DayOfWeek: return Pelterix::DSdayoftheweek();
    case AnalysisList::AccountUnderSeveralNames: return Pelterix::DSanalyse(Pelterix::kIBANsWithSeveralNames);
    case AnalysisList::NameWithAccounts: return Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs);
    case AnalysisList::InvalidIBANs: return Pelterix::DSongeldigeIBAN();
  }
  return Dataset();
}

// Steps 2 to 4 of every list command: the analysis's list and note, the mode and
// the title handed over, then the grid.
void openResultGrid(WindowFactory& windows, QWidget* parent, int64_t titleText, Pelterix::NotedList result) {
  // The note is taken out first, because the next line moves from the result as a whole.
  RIVIruFUNCT::sExtraInfo = std::move(result.sExtraInfo);
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>(std::move(result));
  // Drops the stored rows of an earlier transaction list, which would otherwise stay beside a list
  // they do not belong to.
  RIVIruFUNCT::DshareRows.reset();
  RIVIruFUNCT::sInstruct = "1";
  RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(titleText);
  windows.ShowResultGrid(parent);
}

}  // namespace

// The numbers are those RIVIruFUNCT::Tekst takes; a value outside the enumeration gives 0.
int64_t TitleTextOf(AnalysisList list) {
  switch (list) {
    case AnalysisList::TransactionDetails: return 52;
    case AnalysisList::TotalsPerCounterparty: return 53;
    case AnalysisList::CounterpartyPerPeriod: return 368;
    case AnalysisList::BalancePerStatement: return 54;
    case AnalysisList::Benford: return 55;
    case AnalysisList::DayOfWeek: return 56;
    case AnalysisList::AccountUnderSeveralNames: return 57;
    case AnalysisList::NameWithAccounts: return 359;
    case AnalysisList::InvalidIBANs: return 61;
  }
  return 0;
}

tallymar::analyses::DisplayLocale UserDisplayLocale() {
  return tallymar::analyses::DisplayLocale{QLocale().decimalPoint().toStdString()};
}

// Runs the work on a thread of its own while a local event loop keeps the windows painting, and
// returns when the work has ended. The lambdas may therefore capture the caller's locals by
// reference.
Pelterix::NotedList RunKeepingWindowsAlive(const std::function<Pelterix::NotedList()>& work) {
  Pelterix::NotedList result;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QEventLoop loop;
  std::thread worker([&] {
    const tallymar::Outcome outcome = tallymar::RunJob({}, [&] {
      result = work();
      return tallymar::Outcome::Done();
    });
    // Whatever the work had put in the result is replaced by an empty list with the failure as its
    // note.
    if (!outcome.done())
      result =
          Pelterix::NotedList(Dataset(), tallymar::analyses::failureNote(RIVIruFUNCT::Tekst(451), outcome.message));
    // Queued, so that quit runs inside the loop. Should the work end before exec has begun, the
    // call waits in the queue; a direct quit would be lost and the loop would never end.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  // Clicks and keys wait until the analysis has ended: no second command can start
  // while this one's result is still to come.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The loop ends while the thread may still be finishing. Joining it makes the result complete to
  // read and keeps the loop object alive until the thread is done with it.
  worker.join();
  QApplication::restoreOverrideCursor();
  return result;
}

// Returns false only after a cancel, when the shared fields are untouched and no grid opens; a
// failure counts as opened.
bool OpenTransactionList(WindowFactory& windows, QWidget* parent, int64_t titleText, const Pelterix::Condition& condition) {
  // Shared with the task: a cancelled task may still end after this has returned.
  auto found = std::make_shared<std::shared_ptr<tallymar::grid::StoredRows>>();
  // Captures by value, as the task can outlive this call and with it the condition passed in.
  const TaskEnd end = RunTaskWindowWhenLong(parent, kTaskListRows, [found, condition](tallymar::grid::TaskContext& task) {
    auto list = std::make_shared<tallymar::grid::StoredRows>(Pelterix::TransactionListParts(condition));
    // The list is put in found only after loading has ended, so a half-loaded list is never handed
    // on.
    list->load(&task);
    *found = std::move(list);
    // The rows travel through found, so the task has no data set of its own to return.
    return std::shared_ptr<Dataset>();
  });
  // Looked at only when the task is done, since a cancelled one may still be writing to it.
  auto rows = end.status == tallymar::grid::TaskStatus::Done ? *found : nullptr;
  if (end.status == tallymar::grid::TaskStatus::Cancelled) return false;
  if (end.status != tallymar::grid::TaskStatus::Done || !rows) {
    // As every analysis that could not run: an empty list that says why.
    openResultGrid(windows, parent, titleText, Pelterix::NotedList(Dataset(), end.message));
    return true;
  }
  RIVIruFUNCT::sExtraInfo.clear();
  // Taken before the next line moves rows away. Dshare carries just the heads here, and the rows
  // themselves go into DshareRows.
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>(rows->heads());
  RIVIruFUNCT::DshareRows = std::move(rows);
  RIVIruFUNCT::sInstruct = "1";
  RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(titleText);
  windows.ShowResultGrid(parent);
  return true;
}

bool DataSetToAnalyse(Desktop& desktop, QWidget* parent) {
  std::error_code ec;
  // With the error code a path that cannot be examined counts as no data set and gives the
  // message, instead of an exception.
  if (std::filesystem::is_regular_file(RIVIruFUNCT::DataSetFile(), ec)) return true;
  desktop.message(parent, QString::fromStdString(RIVIruFUNCT::Tekst(104)));
  return false;
}

void RunListCommand(WindowFactory& windows, Desktop& desktop, QWidget* parent, AnalysisList list) {
  if (!DataSetToAnalyse(desktop, parent)) return;
  if (list == AnalysisList::TransactionDetails) {
    OpenTransactionList(windows, parent, TitleTextOf(list), {});
    return;
  }
  // Read here on the window thread, before the worker starts.
  const auto locale = UserDisplayLocale();
  openResultGrid(windows, parent, TitleTextOf(list), RunKeepingWindowsAlive([&] { return runAnalysis(list, locale); }));
}

void RunDataSetInfoCommand(WindowFactory& windows, Desktop& desktop, QWidget* parent) {
  if (!DataSetToAnalyse(desktop, parent)) return;
  const auto locale = UserDisplayLocale();
  // Filled by the worker and read after it has been joined; the list the work returns is empty and
  // serves only to carry a failure note.
  Pelterix::ResultList info;
  const Pelterix::NotedList ran = RunKeepingWindowsAlive([&] {
    info = Pelterix::ShowInfo(locale);
    return Dataset();
  });
  RIVIruFUNCT::HandOver(info);
  // Why the summary could not be read, when it could not.
  RIVIruFUNCT::sExtraInfo = ran.sExtraInfo;
  windows.ShowResultGrid(parent);
}

// An answer of "true|X|+3.9" gives direction X and 3 days. Fewer than three parts, or a first part
// other than true in any case, means no search; parts after the third are ignored.
std::optional<DuplicateSearchAnswer> ParseDuplicateSearchAnswer(const std::string& answer) {
  if (answer.empty()) return std::nullopt;
  const auto parts = tallymar::split(answer, "|");
  if (parts.size() < 3 || !tallymar::textEqualsIgnoreCase(parts[0], "true")) return std::nullopt;
  DuplicateSearchAnswer a;
  a.direction = parts[1];
  std::string_view days = parts[2];
  while (!days.empty() && days.front() == ' ') days.remove_prefix(1);
  // from_chars accepts neither leading blanks nor a plus sign, so both are taken off first.
  if (!days.empty() && days.front() == '+') days.remove_prefix(1);
  double value = 0;
  // Reads with a decimal point whatever the locale and stops at the first character that does not
  // fit, so "3,5" gives 3.
  const auto [end, ec] = std::from_chars(days.data(), days.data() + days.size(), value);
  (void)end;
  // The bound keeps the conversion to int64_t within range, where it is defined. Text that is not
  // a number leaves days at its initial value.
  if (ec == std::errc() && std::isfinite(value) && std::fabs(value) < 1e15)
    a.days = static_cast<int64_t>(std::trunc(value));
  return a;
}

void RunDuplicateSearchCommand(WindowFactory& windows, Desktop& desktop, QWidget* parent) {
  if (!DataSetToAnalyse(desktop, parent)) return;
  // Emptied first, so that a settings window closed without an answer does not leave an earlier
  // one to be used again.
  RIVIruFUNCT::sSHARE.clear();
  windows.AskDuplicateSearchSettings(parent);
  const auto answer = ParseDuplicateSearchAnswer(RIVIruFUNCT::sSHARE);
  if (!answer) return;
  const auto locale = UserDisplayLocale();
  openResultGrid(windows, parent, 361, RunKeepingWindowsAlive([&] {
                   return Pelterix::DSdubbeleTransacties(answer->direction, answer->days, locale);
                 }));
}

}  // namespace tallymar::gui
