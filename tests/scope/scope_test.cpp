/*
 * Checks how ticked accounts and a date range become one filter text: an account condition, a bar,
 * and a date condition. confirmScope builds that text with its label, applyScope puts the filter
 * in force in RIVIruFUNCT, and resetScopeInForce puts the empty one back. The rename tests use a
 * real data set, because a rename has to change several tables together and also drop a filter
 * that names the old account. The calendar tests need no data and check arithmetic alone.
 */
#include "scope/scope.h"

#include <gtest/gtest.h>

#include "scope/account_rename.h"
#include "scope/calendar.h"
#include "store/program/modules.h"
#include "support/test_support.h"

namespace tallymar::scope {
namespace {

class ScopeStateTest : public test::StoreTest {};

TEST_F(ScopeStateTest, ConditionAndLabelFromTicksAndDates) {
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
  struct Case {
    std::vector<std::string> entries;
    bool dates;
    std::string start, end;
    std::string filter, label, option;
  };
  // An entry is a tick, a bar and the account. Ticking every account gives the same empty
  // condition as ticking none, while one out of two gives an IN list. The account is trimmed, so
  // "1| B" becomes 'B', and a quote in it is doubled for SQL. Dates in reverse are put in order:
  // 2024-03-31 to 2024-01-01 gives "true|2024-01-01|2024-03-31".
  const Case cases[] = {
      {{}, false, "", "", "|", "", "false||"},
      {{"0|A", "0|B"}, false, "", "", "|", "", "false||"},
      {{"1|A", "1|B"}, false, "", "", "|", "", "false||"},
      // Accounts alone: the label ends with the condition and "|".
      {{"0|A", "1| B"}, false, "", "", "StmtIBAN IN ('B')|", "Filter op : IBAN(s): StmtIBAN IN ('B')|", "false||"},
      {{"1|A", "1|B", "0|C"},
       true,
       "2024-01-01",
       "2024-03-31",
       "StmtIBAN IN ('A','B')|(BookgDt BETWEEN '2024-01-01' AND '2024-03-31')",
       "Filter op : IBAN(s): StmtIBAN IN ('A','B')| DatumFilter : 2024-01-01' tussen '2024-03-31'",
       "true|2024-01-01|2024-03-31"},
      {{"1|A"},
       true,
       "2024-03-31",
       "2024-01-01",
       "|(BookgDt BETWEEN '2024-01-01' AND '2024-03-31')",
       // A date range alone: "Filter op :" directly followed by " DatumFilter : ".
       "Filter op : DatumFilter : 2024-01-01' tussen '2024-03-31'",
       "true|2024-01-01|2024-03-31"},
      {{"1|O'Brien", "0|B"}, false, "", "", "StmtIBAN IN ('O''Brien')|", "Filter op : IBAN(s): StmtIBAN IN ('O''Brien')|",
       "false||"},
      // Equal dates.
      {{}, true, "2024-05-05", "2024-05-05", "|(BookgDt BETWEEN '2024-05-05' AND '2024-05-05')",
       "Filter op : DatumFilter : 2024-05-05' tussen '2024-05-05'", "true|2024-05-05|2024-05-05"},
  };
  for (const auto& c : cases) {
    const ScopeResult r = confirmScope(c.entries, c.dates, c.start, c.end);
    EXPECT_EQ(r.sMainFilter, c.filter);
    EXPECT_EQ(r.label, c.label);
    EXPECT_EQ(r.sFilteroptionDATE, c.option);
    EXPECT_EQ(r.datesSet, c.dates);
  }
  const ScopeResult same = confirmScope({"1|A"}, true, "2024-05-05", "2024-05-05");
  EXPECT_EQ(same.sStartDATE, "2024-05-05");
  EXPECT_EQ(same.sEndDATE, "2024-05-05");
  EXPECT_EQ(confirmScope({"1|A"}, true, "2024-03-31", "2024-01-01").sStartDATE, "2024-01-01");
}

// The label's words are fixed: the same text whatever the language in force.
TEST_F(ScopeStateTest, TheLabelIsTheSameInEveryLanguage) {
  // The label is made from the filter text alone. The half before the bar is copied after
  // "IBAN(s): ", and of the half after it just the two dates are kept, with "tussen" between them.
  const std::string scope = "StmtIBAN IN ('BE68539007547034','NL91ABNA0417164300')|(BookgDt BETWEEN '2019-01-31' "
                            "AND '2024-11-15')";
  for (const char* language : {"NL", "EN", "DE", "FR"}) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    EXPECT_EQ(scopeLabel(scope),
              "Filter op : IBAN(s): StmtIBAN IN ('BE68539007547034','NL91ABNA0417164300')| DatumFilter : 2019-01-31' "
              "tussen '2024-11-15'")
        << language;
    EXPECT_EQ(scopeLabel("|"), "");
    EXPECT_EQ(scopeLabel(""), "");
  }
}

TEST_F(ScopeStateTest, ToggleApplyAndReset) {
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  EXPECT_EQ(toggledEntry("1|NL91", false), "0|NL91");
  EXPECT_EQ(toggledEntry("0|NL91", true), "1|NL91");
  // Puts a start date in force first, because the scope applied below carries 2024 dates with its
  // date range switched off. If applyScope copied dates regardless, 2020-01-01 would be lost.
  RIVIruFUNCT::sStartDATE = "2020-01-01";
  EXPECT_EQ(applyScope(confirmScope({"1|A", "0|B"}, false, "2024-01-01", "2024-02-01")),
            "Filter op : IBAN(s): StmtIBAN IN ('A')|");
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "StmtIBAN IN ('A')|");
  EXPECT_EQ(RIVIruFUNCT::sStartDATE, "2020-01-01");  // kept without a date range
  EXPECT_EQ(resetScopeInForce(), "");
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "|");
  EXPECT_EQ(RIVIruFUNCT::sFilteroptionDATE, "false||");
}

TEST(Calendar, MonthGridsAndClicks) {
  struct Case {
    int year, month, startDay, days;
  };
  // startDay counts from Monday as 0, so Thursday 1 February 2024 is 3. The Februaries cover the
  // century rule: 2000 divides by 400 and has 29 days, 2100 does not and has 28.
  const Case cases[] = {
      {2024, 2, 3, 29}, {2000, 2, 1, 29}, {2100, 2, 0, 28}, {2023, 2, 2, 28},
      {1981, 2, 6, 28}, {2024, 9, 6, 30}, {2023, 10, 6, 31},  // 1 October 2023 is a Sunday
  };
  for (const auto& c : cases) {
    const MonthGrid g = monthGrid(c.year, c.month);
    EXPECT_EQ(g.iStartDay, c.startDay) << c.year << "-" << c.month;
    EXPECT_EQ(g.iDagenMaand, c.days) << c.year << "-" << c.month;
  }
  const int cw = cellWidth(258);
  EXPECT_EQ(cw, 35);
  const MonthGrid feb = monthGrid(2024, 2);
  // Columns start at x 15 and are one cell width apart. February 2024 begins in column 3, so day
  // 29 is in slot 3 + 28 = 31, which is row 4, column 3, and x is 15 + 3 * 35 = 120.
  EXPECT_EQ(dayPosition(feb, 29, cw).x, 120);
  EXPECT_EQ(dayPosition(feb, 29, cw).y, 115);
  EXPECT_EQ(dayAt(feb, 125, 110, cw), 29);
  EXPECT_EQ(dayAt(feb, 120, 30, cw), 1);       // Thursday, first row
  EXPECT_FALSE(dayAt(feb, 50, 30, cw));        // empty cell before day 1
  EXPECT_FALSE(dayAt(feb, 125, 10, cw));       // header band
  EXPECT_FALSE(dayAt(feb, 14, 110, cw));       // left of the first column
  // x 155 is 15 + 4 * 35, the cell that would hold day 30.
  EXPECT_FALSE(dayAt(feb, 155, 115, cw));      // after the last day
  const MonthGrid oct = monthGrid(2023, 10);   // starts on Sunday: six rows
  EXPECT_EQ(dayPosition(oct, 1, cw).x, 225);
  EXPECT_EQ(dayPosition(oct, 31, cw).y, 135);
  EXPECT_EQ(dayAt(MonthGrid{}, 125, 110, cw), std::nullopt);  // before the first paint
}

TEST(Calendar, NamesAndClampedYears) {
  EXPECT_EQ(monthNames("EN")[4], "May");
  EXPECT_EQ(monthNames("FR")[7], "Août");
  EXPECT_EQ(monthNames("DE")[2], "März");
  EXPECT_EQ(monthNames("NL")[2], "Maart");
  EXPECT_EQ(monthNames("xx")[0], "Januari");
  EXPECT_EQ(weekdayHeader()[6], "Zo");
  const auto years = yearRows();
  ASSERT_EQ(years.size(), 121u);
  // A year's row must lead back to that year. The 121 rows cannot span both 1975 and 2150, so at
  // least one of the two calls below asks for a year outside the list and still gets a valid row.
  EXPECT_EQ(years[static_cast<size_t>(yearRow(2024))], "2024");
  EXPECT_EQ(yearRow(1975), 0);
  EXPECT_EQ(yearRow(2150), 120);
}

class RenameTest : public test::StoreTest {
 protected:
  // Gives the first account two transactions and the second account one, so a rename has to reach
  // several rows and leave others alone. The OTHER row holds the old account too, to show that
  // just the IBAN element is rewritten.
  void fill() {
    test::createDataSet();
    test::addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"Amt", "1"}});
    test::addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"Amt", "2"}});
    test::addTransaction({{"StmtIBAN", "BE68539007547034"}, {"Amt", "3"}});
    test::addBalance({{"StmtIBAN", "NL91ABNA0417164300"}, {"Tp", "OPBD"}});
    test::addBalance({{"StmtIBAN", "BE68539007547034"}, {"Tp", "OPBD"}});
    test::query("DELETE FROM Generiek");
    test::query("INSERT INTO Generiek (veld, info) VALUES ('IBAN', 'NL91ABNA0417164300 | BE68539007547034')");
    test::query("INSERT INTO Generiek (veld, info) VALUES ('OTHER', 'NL91ABNA0417164300')");
  }
  std::string rows(const std::string& table) {
    std::string out;
    for (const auto& r : test::query("SELECT StmtIBAN FROM " + table + " ORDER BY rowid")) out += r[0] + ";";
    return out;
  }
};

TEST_F(RenameTest, RenamesTransactionsBalancesAndTheIbanElementInOneGo) {
  fill();
  EXPECT_EQ(showbanks(), (std::vector<std::string>{"NL91ABNA0417164300", "BE68539007547034"}));
  // This filter names the account about to be renamed. Left in force it would match no row
  // afterwards, so the rename has to empty it.
  RIVIruFUNCT::sMainFilter.set("StmtIBAN IN ('NL91ABNA0417164300')|");
  const RenameOutcome r = renameAccount("NL91ABNA0417164300", "  Spaar 'O'  ");
  EXPECT_EQ(r.status, RenameOutcome::Status::Renamed) << r.message;
  EXPECT_EQ(rows("Transactions"), "Spaar 'O';Spaar 'O';BE68539007547034;");
  EXPECT_EQ(rows("Balansen"), "Spaar 'O';BE68539007547034;");
  EXPECT_EQ(test::queryValue("SELECT info FROM Generiek WHERE veld = 'IBAN'"), "Spaar 'O' | BE68539007547034");
  EXPECT_EQ(test::queryValue("SELECT info FROM Generiek WHERE veld = 'OTHER'"), "NL91ABNA0417164300");
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "|");
}

TEST_F(RenameTest, UnchangedEmptyAndFailingRenamesWriteNothing) {
  EXPECT_EQ(renameAccount("A", "B").status, RenameOutcome::Status::Failed);  // no data set
  EXPECT_TRUE(showbanks().empty());
  fill();
  // A name that differs in case alone counts as unchanged.
  EXPECT_EQ(renameAccount("NL91ABNA0417164300", "nl91abna0417164300").status, RenameOutcome::Status::Unchanged);
  EXPECT_EQ(renameAccount("NL91ABNA0417164300", "   ").status, RenameOutcome::Status::Refused);
  // The trigger makes SQLite abort the update of the balances. The transactions and the IBAN
  // element must then still hold the old account, as a half-done rename would split one account
  // over two names.
  test::query("CREATE TRIGGER stop BEFORE UPDATE ON Balansen BEGIN SELECT RAISE(ABORT, 'balances locked'); END");
  const RenameOutcome failed = renameAccount("NL91ABNA0417164300", "NEW");
  EXPECT_EQ(failed.status, RenameOutcome::Status::Failed);
  EXPECT_NE(failed.message.find("balances locked"), std::string::npos);
  EXPECT_EQ(rows("Transactions"), "NL91ABNA0417164300;NL91ABNA0417164300;BE68539007547034;");
  EXPECT_EQ(test::queryValue("SELECT info FROM Generiek WHERE veld = 'IBAN'"), "NL91ABNA0417164300 | BE68539007547034");
}

}  // namespace
}  // namespace tallymar::scope
