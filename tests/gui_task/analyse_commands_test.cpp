// The Analyse menu's commands: what each hands the result grid (title, mode, list,
// verdict) at the moment it asks the factory for the grid.
#include <QLocale>
#include <QTest>

#include "analyses/pelterix.h"
#include "grid/row_source.h"
#include "gui/gui_fakes.h"
#include "gui/hand_over.h"
#include "gui/task/analyse_commands.h"
#include "store/program/modules.h"
#include "support/format_calls.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::gui::AnalysisList;

namespace {

// The hand-over as the grid would read it when it opens.
struct GridOpened {
  // GridOpened is filled by position, so the order of these fields must match the brace list in
  // ShowResultGrid. Title, mode and verdict are all strings: swapping two of them would still
  // compile and mix up the values.
  std::string title, mode, verdict;
  // Shares ownership with Dshare, so the list stays readable here after a later command puts
  // another one in the hand-over.
  std::shared_ptr<Dataset> list;
  // The cells the grid shows, in order: the list's own, or those it reads from the
  // data set (readsTheDataSet).
  std::vector<std::string> cells;
  // Stays false when the hand-over has no DshareRows, that is, when the cells are held in the list
  // itself.
  bool readsTheDataSet = false;
};

// Stands in for the window factory and copies the hand-over globals at the moment a command asks
// for a window. The copy is needed because those globals are shared by the commands: a check made
// after the next command would read that command's values.
class HandOverWindows : public RecordingWindows {
 public:
  std::vector<GridOpened> grids;
  // What the faked settings dialog leaves in sSHARE. It keeps its value between calls, and its
  // initial empty text stands for a dialog that gave no answer.
  std::string settingsAnswer;
  void ShowResultGrid(QWidget* parent) override {
    RecordingWindows::ShowResultGrid(parent);
    GridOpened opened{RIVIruFUNCT::sWindowName, RIVIruFUNCT::sInstruct, RIVIruFUNCT::sExtraInfo, RIVIruFUNCT::Dshare,
                      {}, false};
    // DshareRows goes first: where it is set, the rows come from there and not from the list's
    // sData. Both branches yield one flat sequence, row after row, so a test can compare either
    // with an analysis's sData.
    if (RIVIruFUNCT::DshareRows) {
      opened.readsTheDataSet = RIVIruFUNCT::DshareRows->readsTheDataSet();
      RIVIruFUNCT::DshareRows->forEachRow([&](const std::vector<std::string_view>& cells) {
        // The views are turned into strings of our own here, so the cells don't depend on the row
        // source's memory after the callback returns.
        opened.cells.insert(opened.cells.end(), cells.begin(), cells.end());
        return true;
      });
    } else if (RIVIruFUNCT::Dshare) {
      opened.cells = RIVIruFUNCT::Dshare->sData;
    }
    grids.push_back(std::move(opened));
    // This must come after the copy above. Clearing it also keeps one command's verdict from being
    // taken for the next one's.
    RIVIruFUNCT::sExtraInfo.clear();  // the grid consumes the verdict
  }
  void AskDuplicateSearchSettings(QWidget* parent) override {
    RecordingWindows::AskDuplicateSearchSettings(parent);
    RIVIruFUNCT::sSHARE = settingsAnswer;
  }
};

class AnalyseCommandTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The titles in kLists are the English texts, so the language has to be in force before a
    // command runs. A failure here keeps the test body from running.
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
    // The default locale is process-wide. Fixing it keeps the machine's own settings out of lists
    // that are compared with ones built for DisplayLocale::C().
    QLocale::setDefault(QLocale(QLocale::English));
  }
  // The fixture statement, then two payments to the same party a day apart.
  void importFixture() {
    FormatCalls reader;
    reader.fDatabase = dataSet();
    reader.CreateDatabase();
    reader.fFile = fixture("camt/statement.xml");
    // ASSERT in a helper returns from the helper alone: the calling test goes on, though it is
    // marked as failed.
    ASSERT_TRUE(reader.ReadCAMT053().done());
    for (const char* day : {"2024-03-04", "2024-03-05"}) {
      // The two payments differ in nothing but their dates, 4 and 5 March, which puts them within
      // the 14 days that the duplicate search test asks for.
      addTransaction({{"StmtIBAN", "NL91ABNA0417164300"},
                      {"PartyNm", "Huur BV"},
                      {"PartyIBAN", "NL02ABNA0123456789"},
                      {"CdtDbtInd", "DBIT"},
                      {"Amt", "950.00"},
                      {"BookgDt", day},
                      {"ValDt", day}});
    }
  }
  HandOverWindows windows;
  FakeDesktop desktop;
};

struct ListCase {
  AnalysisList list;
  const char* title;  // the English UI text of the menu item
  // A function and not a stored result, because the analysis needs the data set, which a test
  // imports long after this table is built.
  std::function<Pelterix::NotedList()> analysis;
  bool verdict;
};

const ListCase kLists[] = {
    {AnalysisList::TransactionDetails, "Transaction details", [] { return Pelterix::DSanalyse(1); }, false},
    {AnalysisList::TotalsPerCounterparty, "Total per counter-party account", [] { return Pelterix::DSanalyse(2); },
     false},
    {AnalysisList::CounterpartyPerPeriod, "Counter-party account per period",
     [] { return Pelterix::DStransactiesPerPeriode(); }, false},
    {AnalysisList::BalancePerStatement, "Balance details per statement", [] { return Pelterix::DSSaldoOverzicht(); },
     false},
    {AnalysisList::Benford, "Benford's law",
     [] { return Pelterix::DSbenfordLaw(false, false, tallymar::analyses::DisplayLocale::C()); }, true},
    {AnalysisList::DayOfWeek, "Day of the week", [] { return Pelterix::DSdayoftheweek(); }, false},
    {AnalysisList::AccountUnderSeveralNames, "Counter-party accounts used twice", [] { return Pelterix::DSanalyse(4); },
     false},
    {AnalysisList::NameWithAccounts, "Name and number of counter-party accounts", [] { return Pelterix::DSanalyse(5); },
     false},
    {AnalysisList::InvalidIBANs, "Invalid IBANs", [] { return Pelterix::DSongeldigeIBAN(); }, true},
};

TEST_F(AnalyseCommandTest, EachListCommandHandsItsAnalysisTitleAndModeToANewGrid) {
  importFixture();
  for (const auto& c : kLists) {
    // The grids are cleared per command but the calls are not: they add up to one per entry of
    // kLists for the count after the loop.
    windows.grids.clear();
    const Pelterix::NotedList expected = c.analysis();
    // A stale title, so that a command which fails to set its own is noticed.
    RIVIruFUNCT::sWindowName = "earlier";
    tallymar::gui::RunListCommand(windows, desktop, nullptr, c.list);
    ASSERT_EQ(windows.grids.size(), 1u) << c.title;
    const GridOpened& g = windows.grids[0];
    EXPECT_EQ(g.title, c.title);
    EXPECT_EQ(g.mode, "1") << c.title;
    ASSERT_TRUE(g.list) << c.title;
    EXPECT_EQ(g.list->sHead, expected.sHead) << c.title;
    // Compares the captured cells and not g.list->sData, since the transaction list's cells come
    // through the row source.
    EXPECT_EQ(g.cells, expected.sData) << c.title;
    EXPECT_EQ(g.list->rowcount, expected.rowcount) << c.title;
    // The transaction list alone is read from the data set as it is shown.
    EXPECT_EQ(g.readsTheDataSet, c.list == AnalysisList::TransactionDetails) << c.title;
    EXPECT_EQ(g.verdict, expected.sExtraInfo) << c.title;
    // The comparison above would also pass with two empty texts. This one demands a verdict from
    // Benford and InvalidIBANs, and none from the others.
    EXPECT_EQ(!g.verdict.empty(), c.verdict) << c.title;
  }
  // Every command opened a result grid and nothing else.
  EXPECT_EQ(windows.calls.size(), static_cast<qsizetype>(std::size(kLists)));
  EXPECT_TRUE(windows.calls.filter("ShowResultGrid").size() == windows.calls.size());
}

TEST_F(AnalyseCommandTest, WithoutADataSetEveryListSaysSoInTheUsersLanguageAndOpensNoGrid) {
  for (const char* language : {"NL", "EN"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    desktop.messages.clear();
    for (const auto& c : kLists) tallymar::gui::RunListCommand(windows, desktop, nullptr, c.list);
    // A complete, accepted answer, so the missing data set is the one thing that can stop the
    // duplicate search.
    windows.settingsAnswer = "true|DBIT|14";
    tallymar::gui::RunDuplicateSearchCommand(windows, desktop, nullptr);
    tallymar::gui::RunDataSetInfoCommand(windows, desktop, nullptr);
    // One sentence per command, and no grid, no settings dialog, no hand-over.
    EXPECT_EQ(desktop.messages,
              QStringList(QList<QString>(std::size(kLists) + 2, QString::fromStdString(RIVIruFUNCT::Tekst(104)))));
    // Without this, an empty text 104 would let the comparison above pass on blank messages.
    EXPECT_FALSE(RIVIruFUNCT::Tekst(104).empty());
    EXPECT_TRUE(windows.calls.isEmpty());
    EXPECT_TRUE(windows.grids.empty());
  }
}

TEST_F(AnalyseCommandTest, TitlesFollowTheLanguageInForce) {
  importFixture();
  // Replaces the English that SetUp loaded, which shows that the title is looked up when the
  // command runs.
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
  tallymar::gui::RunListCommand(windows, desktop, nullptr, AnalysisList::TransactionDetails);
  ASSERT_EQ(windows.grids.size(), 1u);
  EXPECT_EQ(windows.grids[0].title, "Transactiedetails");
}

TEST_F(AnalyseCommandTest, DataSetInfoOpensTheSummary) {
  importFixture();
  tallymar::gui::RunDataSetInfoCommand(windows, desktop, nullptr);
  ASSERT_EQ(windows.grids.size(), 1u);
  EXPECT_EQ(windows.grids[0].title, "Bank file information");
  EXPECT_EQ(windows.grids[0].mode, "1");
  ASSERT_TRUE(windows.grids[0].list);
  EXPECT_GT(windows.grids[0].list->rowcount, 0);
}

// An analysis that fails in a way of its own leaves an empty list and says why in
// the grid's extra text, as one that meets a database failure does; nothing is
// thrown into the window's event loop.
TEST_F(AnalyseCommandTest, AFailingAnalysisGivesAnEmptyListThatSaysWhy) {
  struct Case {
    const char* name;
    std::function<Pelterix::NotedList()> work;
    std::string note;
  } cases[] = {
      {"an exception", []() -> Pelterix::NotedList { throw std::runtime_error("disk gone"); },
       "The analysis could not be run: disk gone"},
      {"anything else thrown", []() -> Pelterix::NotedList { throw 42; },
       "The analysis could not be run: unknown failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The runtime_error's wording is appended to the note. The thrown 42 is no std::exception and
    // has no wording to offer, hence "unknown failure".
    const Pelterix::NotedList result = tallymar::gui::RunKeepingWindowsAlive(c.work);
    EXPECT_EQ(result.rowcount, 0);
    EXPECT_TRUE(result.sHead.empty());
    EXPECT_EQ(result.sExtraInfo, c.note);
  }
  Dataset list;
  list.AddHead("A", 1);
  // Work that succeeds passes through with its heads intact and no note added.
  const Pelterix::NotedList ran = tallymar::gui::RunKeepingWindowsAlive([&] { return list; });
  EXPECT_EQ(ran.sHead, list.sHead);
  EXPECT_TRUE(ran.sExtraInfo.empty());
}

TEST_F(AnalyseCommandTest, DuplicateSearchRunsOnlyOnAnAnswerOfTheSettingsDialog) {
  importFixture();
  struct Case {
    std::string answer;
    bool opens;
    std::string direction;
    int64_t days;
  };
  // An answer counts when it has three fields and the first is "true" in either case. "true|DBIT"
  // is one field short, while "TRUE|CRDT|" has an empty third field, which is read as 0 days.
  const Case cases[] = {
      {"", false, "", 0},
      {"false|DBIT|14", false, "", 0},
      {"true|DBIT", false, "", 0},
      {"true|DBIT|14", true, "DBIT", 14},
      {"TRUE|CRDT|", true, "CRDT", 0},
  };
  for (const auto& c : cases) {
    windows.grids.clear();
    windows.calls.clear();
    windows.settingsAnswer = c.answer;
    // Must be overwritten by the dialog's answer: a command that read sSHARE before asking would
    // find this text and open no grid for the accepted answers.
    RIVIruFUNCT::sSHARE = "left over";
    tallymar::gui::RunDuplicateSearchCommand(windows, desktop, nullptr);
    EXPECT_EQ(windows.calls.first(), "AskDuplicateSearchSettings") << c.answer;
    ASSERT_EQ(windows.grids.size(), c.opens ? 1u : 0u) << c.answer;
    // A refused answer has no grid to look at, so indexing grids[0] below would be out of range.
    if (!c.opens) continue;
    const Pelterix::NotedList expected =
        Pelterix::DSdubbeleTransacties(c.direction, c.days, tallymar::analyses::DisplayLocale::C());
    EXPECT_EQ(windows.grids[0].title, "Duplicate transactions");
    EXPECT_EQ(windows.grids[0].mode, "1");
    EXPECT_EQ(windows.grids[0].list->sData, expected.sData) << c.answer;
    EXPECT_EQ(windows.grids[0].verdict, expected.sExtraInfo) << c.answer;
    EXPECT_FALSE(windows.grids[0].verdict.empty());
  }
}

// Tests the parser alone, so it needs neither a data set nor the fixture.
TEST(DuplicateSearchAnswer, DaysAreTheLeadingNumberCutTowardZero) {
  struct Case {
    const char* answer;
    int64_t days;
  };
  // The fraction is dropped, not rounded: 7.9 gives 7 and -3.5 gives -3, not -4. A leading space
  // and trailing words are skipped, so " 12 dagen" gives 12. Text without a leading number gives 0
  // and still counts as an answer.
  const Case cases[] = {{"true|DBIT|14", 14},        {"true|DBIT|7.9", 7},      {"true|DBIT|-3.5", -3},
                        {"true|DBIT| 12 dagen", 12}, {"true|DBIT|veertien", 0}, {"true|DBIT|", 0}};
  for (const auto& c : cases) {
    const auto a = tallymar::gui::ParseDuplicateSearchAnswer(c.answer);
    ASSERT_TRUE(a) << c.answer;
    EXPECT_EQ(a->direction, "DBIT");
    EXPECT_EQ(a->days, c.days) << c.answer;
  }
}

}  // namespace
