/*
 * Checks the figures behind two charts, the income and expenditure per month and the balance per
 * day, against small data sets built for each test. The fixture turns short rows into transactions
 * and opening balances; a test then puts a scope into the static sMainFilter and calls the chart
 * functions, which take their accounts and period from it. The balance tests that expect points
 * also write the account list into the data set's summary before they ask for the series.
 */
#include "charts/chart_series.h"

#include <cstdlib>
#include <ctime>

#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::charts::BalancePoint;

namespace {

struct Tx {
  std::string account;
  std::string seq;
  std::string date;
  std::string ind;
  std::string amt;
  // These two stay empty for an ordinary row, and add then leaves their columns out. With "true"
  // and "25" a row of 999 counts as 25.
  std::string details = "";
  std::string detailAmt = "";
};

class ChartSeriesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }
  void add(const std::vector<Tx>& rows) {
    for (const Tx& t : rows) {
      // One date fills both BookgDt and ValDt, so the results do not hang on which of the two is
      // used.
      std::map<std::string, std::string> c = {{"StmtIBAN", t.account}, {"StmtElctrncSeqNb", t.seq},
                                              {"BookgDt", t.date},     {"ValDt", t.date},
                                              {"CdtDbtInd", t.ind},    {"Amt", t.amt}};
      if (!t.details.empty()) c["Details"] = t.details;
      if (!t.detailAmt.empty()) c["AmtDtlsAmt"] = t.detailAmt;
      addTransaction(c);
    }
  }
  // The opening balance of a statement.
  void opening(const std::string& account, const std::string& seq, const std::string& date, const std::string& amt) {
    // The indicator is fixed at CRDT, so an overdrawn opening is given as a negative amount. The
    // sequence number ties the balance to the rows of the same statement.
    addBalance({{"StmtIBAN", account}, {"StmtElctrncSeqNb", seq}, {"Tp", "PRCD"}, {"Dt", date}, {"Amt", amt},
                {"CdtDbtInd", "CRDT"}});
  }
};

TEST_F(ChartSeriesTest, MonthlySumsTakeEveryAccountOfTheYearAndYearsComeOrdered) {
  add({{"NL01", "1", "2024-03-05", "CRDT", "100"},
       {"NL01", "1", "2024-03-20", "DBIT", "40"},
       {"NL02", "1", "2024-10-01", "CRDT", "999", "true", "25"},  // a detail row counts by its detail amount
       {"NL02", "1", "2024-10-02", "XXXX", "7"},                  // not a debit: a credit, as the balances count it
       {"NL01", "1", "2022-03-05", "CRDT", "1"},
       {"NL02", "1", "2023-01-05", "DBIT", "2"},
       {"NL01", "1", "05-03-2024", "CRDT", "3"},  // no readable booking date
       {"NL01", "1", "", "CRDT", "4"}});

  EXPECT_EQ(tallymar::charts::ChartYears(), (std::vector<std::string>{"2022", "2023", "2024"}));
  // Only NL01 has a row in 2022, so narrowing the scope to NL02 drops that year. The rows dated
  // "05-03-2024" and "" add no year in either list.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL02"}, false, false, "", "");
  EXPECT_EQ(tallymar::charts::ChartYears(), (std::vector<std::string>{"2023", "2024"}));

  // The scope chooses the years; the sums of a year take every account.
  const auto sums = tallymar::charts::MonthlyIncomeExpenditure("2024");
  ASSERT_TRUE(sums);
  std::array<double, 12> income{}, expenditure{};
  // Months count from 0, so March is 2 and October is 9. The March amounts belong to NL01 although
  // the filter still names NL02 alone; October takes 25 from the detail row, not 999, plus the 7
  // marked XXXX.
  income[2] = 100;
  expenditure[2] = 40;
  income[9] = 25 + 7;
  EXPECT_EQ(sums->income, income);
  EXPECT_EQ(sums->expenditure, expenditure);

  // An empty year gives a result full of zeros, not a missing one, and the row with an empty
  // booking date does not slip into it.
  const auto none = tallymar::charts::MonthlyIncomeExpenditure("");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->income, (std::array<double, 12>{}));
}

TEST_F(ChartSeriesTest, WithoutDataSetThereIsNothingToChart) {
  fs::remove(dataSet());
  EXPECT_TRUE(tallymar::charts::ChartYears().empty());
  EXPECT_FALSE(tallymar::charts::MonthlyIncomeExpenditure("2024"));
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-01-01", "2024-01-05");
  const auto daily = tallymar::charts::DailyBalanceSeries();
  // A missing data set is told apart from an empty scope: there the series is available and merely
  // has no points.
  EXPECT_FALSE(daily.available);
  EXPECT_TRUE(daily.points.empty());
}

struct DailyCase {
  const char* what;
  std::vector<Tx> rows;
  std::vector<std::vector<std::string>> openings;  // account, seq, date, amount
  std::vector<std::string> scopeAccounts;          // empty: every account of the data set
  std::string start, end;                          // the scope's period; empty: none
  // A day with movements has two points, the balance before and after them, and a day without has
  // one. An opening of 50 with 120 in and 20 out on 3 January gives 50 and then 150 for that day.
  std::vector<BalancePoint> expected;
};

// The start balance adds up the accounts in scope. In the carried case NL02 brings its last
// statement's 500 + 20, not the earlier 400, and with NL01's 50 the chart starts at 570. Without a
// period it starts at the first row's day, 2 January, not at the opening's date.
TEST_F(ChartSeriesTest, DailyBalanceWalksEveryCalendarDay) {
  const DailyCase cases[] = {
      {"movements on one day in the middle",
       {{"NL01", "1", "2024-01-03", "CRDT", "120"}, {"NL01", "1", "2024-01-03", "DBIT", "20"}},
       {{"NL01", "1", "2024-01-01", "50"}},
       {},
       "2024-01-01",
       "2024-01-05",
       {{"2024-01-01", 50},
        {"2024-01-02", 50},
        {"2024-01-03", 50},
        {"2024-01-03", 150},
        {"2024-01-04", 150},
        {"2024-01-05", 150}}},
      {"movements on the start date; detail rows, debits and odd indicators (credits, as the balances count them)",
       {{"NL01", "1", "2024-01-01", "CRDT", "999", "true", "5"},
        {"NL01", "1", "2024-01-02", "DBIT", "1"},
        {"NL01", "1", "2024-01-02", "XXXX", "2"}},
       {{"NL01", "1", "2024-01-01", "10"}},
       {},
       "2024-01-01",
       "2024-01-02",
       {{"2024-01-01", 10}, {"2024-01-01", 15}, {"2024-01-02", 15}, {"2024-01-02", 16}}},
      {"two accounts in scope each add their start balance",
       {{"NL01", "4", "2024-01-02", "CRDT", "1"},
        {"NL02", "9", "2024-01-02", "CRDT", "2"},
        {"NL03", "1", "2024-01-02", "CRDT", "1000"}},
       {{"NL01", "4", "2024-01-01", "50"}, {"NL02", "9", "2024-01-01", "30"}, {"NL03", "1", "2024-01-01", "7"}},
       {"NL01", "NL02"},
       "2024-01-01",
       "2024-01-02",
       {{"2024-01-01", 80}, {"2024-01-02", 80}, {"2024-01-02", 83}}},
      {"an account number with a LIKE wildcard matches only itself",
       {{"NL_1", "3", "2024-01-02", "CRDT", "1"}, {"NLA1", "7", "2024-01-02", "CRDT", "1"}},
       {{"NL_1", "3", "2024-01-01", "5"}, {"NLA1", "7", "2024-01-01", "1000"}},
       {"NL_1"},
       "2024-01-01",
       "2024-01-02",
       {{"2024-01-01", 5}, {"2024-01-02", 5}, {"2024-01-02", 6}}},
      {"an account without movements in the period adds its balance, carried from its last statement",
       {{"NL01", "1", "2024-01-02", "CRDT", "1"},
        {"NL02", "2", "2023-11-10", "CRDT", "100"},  // an earlier statement
        {"NL02", "3", "2023-12-05", "CRDT", "20"}},
       {{"NL01", "1", "2024-01-01", "50"}, {"NL02", "2", "2023-11-01", "400"}, {"NL02", "3", "2023-12-01", "500"}},
       {"NL01", "NL02"},
       "2024-01-01",
       "2024-01-03",
       {{"2024-01-01", 570}, {"2024-01-02", 570}, {"2024-01-02", 571}, {"2024-01-03", 571}}},
      {"without a period the chart runs over the days of the rows",
       {{"NL01", "1", "2024-01-02", "CRDT", "10"}, {"NL01", "1", "2024-01-04", "DBIT", "3"}},
       {{"NL01", "1", "2024-01-01", "100"}},
       {},
       "",
       "",
       {{"2024-01-02", 100}, {"2024-01-02", 110}, {"2024-01-03", 110}, {"2024-01-04", 110}, {"2024-01-04", 107}}},
      {"an empty scope has no points",
       {{"NL01", "1", "2024-01-04", "CRDT", "1"}},
       {},
       {"NL99"},
       "2024-01-01",
       "2024-01-05",
       {}},
  };
  for (const auto& c : cases) {
    // Each case needs a new data set, or the rows and openings of the one before would count in
    // its balances.
    fs::remove(dataSet());
    createDataSet();
    add(c.rows);
    for (const auto& o : c.openings) opening(o[0], o[1], o[2], o[3]);
    std::string all;
    for (const Tx& t : c.rows)
      if (all.find(t.account) == std::string::npos) all += (all.empty() ? "" : " | ") + t.account;
    CAMTMT940::SetBANKalgemeen("IBAN", all);
    // An empty account list switches on the flag for all accounts, and an empty start switches the
    // period off.
    RIVIruFUNCT::sMainFilter =
        RIVIruFUNCT::MakeMainFilter(c.scopeAccounts, c.scopeAccounts.empty(), !c.start.empty(), c.start, c.end);
    const auto daily = tallymar::charts::DailyBalanceSeries();
    EXPECT_TRUE(daily.available) << c.what;
    EXPECT_EQ(daily.error, "") << c.what;
    // The amounts are whole numbers, so their sums are exact and can be compared directly; the
    // next test has cents and allows 0.005.
    EXPECT_EQ(daily.points, c.expected) << c.what;
  }
}

// A user chooses a period, looks at the chart, switches the period off and looks
// again: the second chart covers every row once, and both end at what the
// accounts hold at their end.
TEST_F(ChartSeriesTest, SwitchingThePeriodOffLeavesNoOldStartBehind) {
  add({{"NL01", "1", "2024-01-02", "DBIT", "700"},
       {"NL01", "1", "2024-01-10", "CRDT", "30.84"},
       {"NL01", "2", "2024-02-03", "DBIT", "100"}});
  // 100 - 700 gives the -600 at which the period starts, + 30.84 gives -569.16 and - 100 gives
  // -669.16. The second opening repeats the first statement's closing, so adding it again would
  // spoil the end.
  opening("NL01", "1", "2024-01-01", "100");
  opening("NL01", "2", "2024-02-01", "-569.16");  // the first statement's closing
  CAMTMT940::SetBANKalgemeen("IBAN", "NL01");
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-01-05", "2024-02-29");
  // These dates stay set when only the filter changes below, so the second chart must not take its
  // start from them.
  RIVIruFUNCT::sStartDATE = "2024-01-05";
  RIVIruFUNCT::sEndDATE = "2024-02-29";
  const auto inPeriod = tallymar::charts::DailyBalanceSeries();
  ASSERT_FALSE(inPeriod.points.empty());
  EXPECT_EQ(inPeriod.points.front(), (BalancePoint{"2024-01-05", -600}));
  EXPECT_EQ(inPeriod.points.back().date, "2024-02-29");
  EXPECT_NEAR(inPeriod.points.back().balance, -669.16, 0.005);

  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, false, "", "");  // the period switched off
  const auto all = tallymar::charts::DailyBalanceSeries();
  ASSERT_FALSE(all.points.empty());
  EXPECT_EQ(all.points.front(), (BalancePoint{"2024-01-02", 100}));
  EXPECT_EQ(all.points.back().date, "2024-02-03");
  EXPECT_NEAR(all.points.back().balance, -669.16, 0.005);
}

// In Amsterdam 31 March 2024 has 23 hours and 27 October has 25, so steps of 24 hours from
// midnight would land on 27 October twice. No opening is stored, hence the start at 0.
TEST_F(ChartSeriesTest, DailyBalanceIgnoresTheSummerTimeChange) {
  const char* previous = std::getenv("TZ");
  // The text is copied because setenv may make the pointer from getenv invalid.
  const std::string saved = previous ? previous : "";
  setenv("TZ", "Europe/Amsterdam", 1);
  tzset();
  add({{"NL01", "1", "2024-03-31", "CRDT", "10"}, {"NL02", "1", "2024-10-27", "CRDT", "1"}});
  CAMTMT940::SetBANKalgemeen("IBAN", "NL01 | NL02");
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL01"}, false, true, "2024-03-30", "2024-04-01");
  const auto spring = tallymar::charts::DailyBalanceSeries();
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL02"}, false, true, "2024-10-26", "2024-10-28");
  const auto autumn = tallymar::charts::DailyBalanceSeries();
  // The time zone is put back before the checks, and tzset makes the library read it again.
  if (saved.empty())
    unsetenv("TZ");
  else
    setenv("TZ", saved.c_str(), 1);
  tzset();
  EXPECT_EQ(spring.points, (std::vector<BalancePoint>{
                               {"2024-03-30", 0}, {"2024-03-31", 0}, {"2024-03-31", 10}, {"2024-04-01", 10}}));
  EXPECT_EQ(autumn.points, (std::vector<BalancePoint>{
                               {"2024-10-26", 0}, {"2024-10-27", 0}, {"2024-10-27", 1}, {"2024-10-28", 1}}));
}

TEST_F(ChartSeriesTest, AnUnreadableScopeEndsTheWalkWithoutPoints) {
  add({{"NL01", "1", "2024-01-02", "CRDT", "1"}});
  // The filter is written by hand to name a column the data set lacks. The data set itself is
  // there, so the series stays available and reports the failure in its error text.
  RIVIruFUNCT::sMainFilter = std::string("NoSuchColumn = 1|");
  const auto daily = tallymar::charts::DailyBalanceSeries();
  EXPECT_TRUE(daily.available);
  EXPECT_NE(daily.error, "");
  EXPECT_TRUE(daily.points.empty());
}

}  // namespace
