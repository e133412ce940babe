#pragma once
// The commands of the Analyse menu that run an analysis and open its result in a
// new result grid: each puts the list the analysis returned with its note, the mode
// "1" and the title (the UI text of its menu caption, looked up when the command
// runs) into the window hand-over (gui/hand_over.h), then asks the window factory
// for the grid. An empty result opens its grid all the same.
//
// The analyses run on a thread of their own while the user-interface thread keeps
// painting (user input waits until the analysis has ended), so a long analysis
// never freezes the window.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "analyses/display_locale.h"
#include "analyses/pelterix.h"
#include "store/values/grid_dataset.h"

class QWidget;

namespace tallymar::gui {

class Desktop;
class WindowFactory;

enum class AnalysisList {
  TransactionDetails,
  TotalsPerCounterparty,
  CounterpartyPerPeriod,
  BalancePerStatement,
  Benford,
  DayOfWeek,
  AccountUnderSeveralNames,
  NameWithAccounts,
  InvalidIBANs,
};

// The UI text number that titles a list command's grid.
int64_t TitleTextOf(AnalysisList list);

// The number marks of the user's locale, for the verdicts the analyses write.
tallymar::analyses::DisplayLocale UserDisplayLocale();

// Runs `work` off the user-interface thread, in the entry frame every job runs in,
// and returns its result once it has ended; the user-interface thread goes on
// painting meanwhile. Work that fails gives an empty list whose note says why
// (text 451 and the failure), as an analysis that meets a database failure does
// itself.
Pelterix::NotedList RunKeepingWindowsAlive(const std::function<Pelterix::NotedList()>& work);

// The transaction list narrowed by `condition` in a new result grid titled with UI
// text `titleText`, its rows read from the data set as they are shown. Finding its
// rows runs off this thread, in the task window once it takes longer than a
// moment; a failure opens the grid empty with the reason as its note (as a failed
// analysis does), a cancel opens nothing (false).
bool OpenTransactionList(WindowFactory& windows, QWidget* parent, int64_t titleText,
                         const Pelterix::Condition& condition);

// True when there is a data set to analyse; otherwise tells the user so in one
// sentence (text 104) and returns false.
bool DataSetToAnalyse(Desktop& desktop, QWidget* parent);

// A list command (Transactiedetails, Som per tegenrekening, ..., Ongeldige IBANs).
// Without a data set only the message that there is none, no grid.
void RunListCommand(WindowFactory& windows, Desktop& desktop, QWidget* parent, AnalysisList list);

// Info bankbestand: the data-set summary, titled with text 50, in a new grid.
// Without a data set only the message that there is none.
void RunDataSetInfoCommand(WindowFactory& windows, Desktop& desktop, QWidget* parent);

// The answer of the duplicate-search settings dialog ("true|DBIT|14").
struct DuplicateSearchAnswer {
  std::string direction;
  int64_t days = 0;
};
// Nothing for a cancel (""), an answer whose first part is not "true", or one of
// fewer than three parts. The days are the number the third part begins with, cut
// toward zero; an empty or unreadable third part gives 0.
std::optional<DuplicateSearchAnswer> ParseDuplicateSearchAnswer(const std::string& answer);

// Dubbele transacties: asks the settings dialog (its answer in sSHARE), then runs
// the search and opens its grid, titled with text 361; nothing after a cancel.
// Without a data set only the message that there is none.
void RunDuplicateSearchCommand(WindowFactory& windows, Desktop& desktop, QWidget* parent);

}  // namespace tallymar::gui
