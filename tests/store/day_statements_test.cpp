// Renumbering the data set into day statements.
#include "support/test_support.h"

#include "platform/outcome.h"
#include "store/dataset/day_statements.h"
#include "store/program/modules.h"
#include "store/values/currency_units.h"

using namespace tallymar::test;

namespace {

class DayStatementsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }
  void tx(const std::string& account, const std::string& seq, const std::string& ind, const std::string& amount,
          const std::string& valDt) {
    addTransaction({{"StmtIBAN", account}, {"StmtElctrncSeqNb", seq}, {"CdtDbtInd", ind}, {"Amt", amount},
                    {"ValDt", valDt}, {"BookgDt", valDt}, {"StmtCcy", "EUR"}});
  }
  // A balance or an entry of account NL01 in euros; amounts signed.
  struct Balance {
    const char* seq;
    const char* type;
    const char* amount;
    const char* date;
  };
  struct Entry {
    const char* seq;
    const char* amount;
    const char* bookingDate;
    const char* valueDate;
  };
  void addStatements(const std::vector<Balance>& balances, const std::vector<Entry>& entries) {
    const auto unsignedAmount = [](const std::string& amount) { return amount[0] == '-' ? amount.substr(1) : amount; };
    const auto direction = [](const std::string& amount) { return amount[0] == '-' ? "DBIT" : "CRDT"; };
    for (const Balance& b : balances)
      addBalance({{"StmtIBAN", "NL01"}, {"Tp", b.type}, {"Amt", unsignedAmount(b.amount)},
                  {"CdtDbtInd", direction(b.amount)}, {"Dt", b.date}, {"StmtElctrncSeqNb", b.seq}, {"Ccy", "EUR"}});
    for (const Entry& e : entries)
      addTransaction({{"StmtIBAN", "NL01"}, {"StmtElctrncSeqNb", e.seq}, {"CdtDbtInd", direction(e.amount)},
                      {"Amt", unsignedAmount(e.amount)}, {"BookgDt", e.bookingDate}, {"ValDt", e.valueDate},
                      {"StmtCcy", "EUR"}});
  }
  // Renumbers a fresh data set that holds `balances` and `entries` into day statements.
  CAMTMT940::DayStatementsDone renumber(const std::vector<Balance>& balances, const std::vector<Entry>& entries) {
    TearDown();
    SetUp();
    addStatements(balances, entries);
    return CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  }
  // Balansen as "account|type|amount|indicator|date|seq" rows in insertion order.
  std::vector<std::string> balances() {
    std::vector<std::string> out;
    for (auto& r : query("SELECT StmtIBAN, Tp, Amt, CdtDbtInd, Dt, StmtElctrncSeqNb, StmtId, FileName IS NULL "
                         "FROM Balansen ORDER BY rowid")) {
      EXPECT_EQ(r[6], "");
      EXPECT_EQ(r[7], "1");
      out.push_back(r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3] + "|" + r[4] + "|" + r[5]);
    }
    return out;
  }
};

// Without entries the statements of balances only stay: one with a date becomes the
// day statement of that day, one without any date stays as it was.
TEST_F(DayStatementsTest, ADataSetWithoutEntriesKeepsItsStatementsOfBalancesOnly) {
  addBalance({{"StmtIBAN", "NL01"}, {"Tp", "PRCD"}, {"Amt", "1"}, {"StmtElctrncSeqNb", "9"}});
  addBalance({{"StmtIBAN", "NL02"},
              {"Tp", "PRCD"},
              {"Amt", "5"},
              {"CdtDbtInd", "CRDT"},
              {"Dt", "2024-03-01"},
              {"StmtElctrncSeqNb", "1"},
              {"Ccy", "EUR"}});
  addBalance({{"StmtIBAN", "NL02"},
              {"Tp", "CLBD"},
              {"Amt", "5"},
              {"CdtDbtInd", "CRDT"},
              {"Dt", "2024-03-01"},
              {"StmtElctrncSeqNb", "1"},
              {"Ccy", "EUR"}});
  const CAMTMT940::DayStatementsDone done = CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(query("SELECT StmtIBAN, Tp, Amt, IFNULL(Dt, ''), StmtElctrncSeqNb FROM Balansen ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"NL01", "PRCD", "1.0", "", "9"},
                                                   {"NL02", "PRCD", "5.0", "2024-03-01", "061"},
                                                   {"NL02", "CLBD", "5.0", "2024-03-01", "061"}}));
  EXPECT_EQ(done.days, 1);
  EXPECT_EQ(done.balanceOnly, 1);
  EXPECT_EQ(done.entries, 0);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM sqlite_master WHERE name='BalansenTIJD'"), "0");
}

TEST_F(DayStatementsTest, DaysChainFromTheOpeningBalanceAndRunningTwiceChangesNothing) {
  addBalance({{"StmtIBAN", "NL01"}, {"Tp", "PRCD"}, {"Amt", "100"}, {"CdtDbtInd", "CRDT"}, {"Dt", "2024-03-03"},
              {"StmtElctrncSeqNb", "1"}});
  tx("NL01", "1", "CRDT", "10", "2024-03-03");
  tx("NL01", "1", "DBIT", "4", "2024-03-04");
  // A debit in any letter case, as every export counts it.
  tx("NL01", "1", "dbit", "1000", "2024-03-04");
  tx("NL01", "1", "CRDT", "6", "2024-03-06");
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  const std::vector<std::string> expected = {
      "NL01|PRCD|100.0|CRDT|2024-03-03|063", "NL01|CLBD|110.0|CRDT|2024-03-03|063",
      "NL01|PRCD|110.0|CRDT|2024-03-04|064", "NL01|CLBD|894.0|DBIT|2024-03-04|064",
      "NL01|PRCD|894.0|DBIT|2024-03-06|066", "NL01|CLBD|888.0|DBIT|2024-03-06|066"};
  EXPECT_EQ(balances(), expected);
  EXPECT_EQ(query("SELECT DISTINCT StmtElctrncSeqNb FROM Transactions ORDER BY 1"),
            (std::vector<std::vector<std::string>>{{"063"}, {"064"}, {"066"}}));

  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(balances(), expected);
}

// Days are value days, so the first day opens at the balance before any value day,
// whichever date the exports go by: an entry booked before its value day counts on
// its value day only, not in the opening too.
TEST_F(DayStatementsTest, TheFirstDayOpensBeforeEveryValueDayInEitherDateMode) {
  for (const bool byValueDate : {false, true}) {
    SCOPED_TRACE(byValueDate ? "by value date" : "by booking date");
    TearDown();
    SetUp();
    RIVIruFUNCT::bUSEvalDT = byValueDate;
    addBalance({{"StmtIBAN", "NL01"}, {"Tp", "PRCD"}, {"Amt", "100"}, {"CdtDbtInd", "CRDT"}, {"Dt", "2024-03-01"},
                {"StmtElctrncSeqNb", "1"}});
    addTransaction({{"StmtIBAN", "NL01"}, {"StmtElctrncSeqNb", "1"}, {"CdtDbtInd", "CRDT"}, {"Amt", "10"},
                    {"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-05"}, {"StmtCcy", "EUR"}});
    tx("NL01", "1", "DBIT", "4", "2024-03-03");
    CAMTMT940::mUPDATE_StmtElctrncSeqNb();
    EXPECT_EQ(balances(), (std::vector<std::string>{
                              "NL01|PRCD|100.0|CRDT|2024-03-03|063", "NL01|CLBD|96.0|CRDT|2024-03-03|063",
                              "NL01|PRCD|96.0|CRDT|2024-03-05|065", "NL01|CLBD|106.0|CRDT|2024-03-05|065"}));
  }
}

TEST_F(DayStatementsTest, AccountsAndOldStatementsStartAfreshAndSignsFollowTheBalance) {
  addBalance({{"StmtIBAN", "A"}, {"Tp", "PRCD"}, {"Amt", "0"}, {"CdtDbtInd", "CRDT"}, {"Dt", "2024-03-09"},
              {"StmtElctrncSeqNb", "1"}});
  addBalance({{"StmtIBAN", "A"}, {"Tp", "PRCD"}, {"Amt", "500"}, {"CdtDbtInd", "CRDT"}, {"Dt", "2024-03-10"},
              {"StmtElctrncSeqNb", "2"}});
  addBalance({{"StmtIBAN", "B"}, {"Tp", "PRCD"}, {"Amt", "50"}, {"CdtDbtInd", "DBIT"}, {"Dt", "2024-03-09"},
              {"StmtElctrncSeqNb", "1"}});
  tx("A", "1", "DBIT", "250.5", "2024-03-09");
  tx("A", "2", "CRDT", "1", "2024-03-10");
  tx("B", "1", "CRDT", "50", "2024-03-09");
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(balances(),
            (std::vector<std::string>{"A|PRCD|0.0|DBIT|2024-03-09|069", "A|CLBD|250.5|DBIT|2024-03-09|069",
                                      // a new old statement: its own opening balance, not the day before's close
                                      "A|PRCD|500.0|CRDT|2024-03-10|070", "A|CLBD|501.0|CRDT|2024-03-10|070",
                                      "B|PRCD|50.0|DBIT|2024-03-09|069", "B|CLBD|0.0|DBIT|2024-03-09|069"}));
}

// The same day of the year in two years is two days with two numbers: where an
// account's days span several years, the year stands in front of the day number,
// which alone would make one statement of them.
TEST_F(DayStatementsTest, SameDayNumberInTwoYearsStaysTwoDaysWithTwoNumbers) {
  tx("A", "1", "CRDT", "1", "2023-03-01");
  tx("A", "1", "CRDT", "2", "2024-02-29");
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  auto rows = query("SELECT Dt, Amt, StmtElctrncSeqNb FROM Balansen WHERE Tp='CLBD' ORDER BY Dt");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"2023-03-01", "1.0", "23060"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2024-02-29", "3.0", "24060"}));
  EXPECT_EQ(query("SELECT StmtElctrncSeqNb FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"23060"}, {"24060"}}));
}

// A row without any date closes its statement's last day, so the day statements
// still hold every entry of the balances they replace.
TEST_F(DayStatementsTest, RowsWithoutAnyDateCloseTheirStatementsLastDayAndLeftoverWorkTableIsIgnored) {
  {
    tallymar::db::Connection c;
    ASSERT_TRUE(c.open(dataSet(), false));
    c.executeOrThrow(
        "CREATE TABLE BalansenTIJD (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, StmtId "
        "TEXT, StmtElctrncSeqNb TEXT, FileName TEXT)");
    c.executeOrThrow("INSERT INTO BalansenTIJD (StmtIBAN, Tp) VALUES ('stale', 'PRCD')");
  }
  tx("A", "7", "CRDT", "1", "");
  tx("A", "7", "CRDT", "2", "2024-12-31");
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(query("SELECT StmtElctrncSeqNb FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"366"}, {"366"}}));
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE StmtIBAN='stale'"), "0");
  EXPECT_EQ(balances(),
            (std::vector<std::string>{"A|PRCD|0.0|DBIT|2024-12-31|366", "A|CLBD|3.0|CRDT|2024-12-31|366"}));
}

// Where the stored statements and the days cross: entries without a value date
// stand on their booking date, a statement of balances only keeps its day, and a
// day whose entries come from several statements opens once, at the balance
// before it. Each case ends where the bank closes, and every day adds up and
// opens where the day before closed.
TEST_F(DayStatementsTest, EveryDayOpensAtTheBalanceBeforeItAndBalanceOnlyDaysStay) {
  struct Case {
    const char* label;
    std::vector<Balance> balances;
    std::vector<Entry> entries;
    std::vector<std::string> days;  // "date|opening|closing|number"
    CAMTMT940::DayStatementsDone done;
  };
  const Case cases[] = {
      {"entries without a value date",
       {{"1", "PRCD", "59370.37", "2024-11-01"}, {"1", "CLBD", "59400.37", "2024-11-05"}},
       {{"1", "10", "2024-11-01", ""}, {"1", "25", "2024-11-05", ""}, {"1", "-5", "2024-11-05", "2024-11-05"}},
       {"2024-11-01|59370.37|59380.37|306", "2024-11-05|59380.37|59400.37|310"},
       {3, 1, 2, 0, 2, {}}},
      {"a statement of balances only",
       {{"1", "PRCD", "50", "2024-03-01"},
        {"1", "CLBD", "60", "2024-03-01"},
        {"2", "PRCD", "60", "2024-03-05"},
        {"2", "CLBD", "60", "2024-03-05"}},
       {{"1", "10", "2024-03-01", "2024-03-01"}},
       {"2024-03-01|50.0|60.0|061", "2024-03-05|60.0|60.0|065"},
       {1, 1, 2, 1, 0, {}}},
      {"one day in two pages",
       {{"4/1", "PRCD", "18.15", "2024-03-04"},
        {"4/1", "CLBD", "19.15", "2024-03-04"},
        {"4/2", "PRCD", "19.15", "2024-03-04"},
        {"4/2", "CLBD", "20", "2024-03-04"}},
       {{"4/1", "1", "2024-03-04", "2024-03-04"}, {"4/2", "0.85", "2024-03-04", "2024-03-04"}},
       {"2024-03-04|18.15|20.0|064"},
       {2, 1, 1, 0, 0, {}}},
      {"an entry valued on a day another statement books",
       {{"1", "PRCD", "100", "2024-03-01"},
        {"1", "CLBD", "110", "2024-03-01"},
        {"2", "PRCD", "110", "2024-03-02"},
        {"2", "CLBD", "90", "2024-03-02"}},
       {{"1", "10", "2024-03-01", "2024-03-01"},
        {"2", "-30", "2024-03-02", "2024-03-01"},
        {"2", "10", "2024-03-02", "2024-03-02"}},
       {"2024-03-01|100.0|80.0|061", "2024-03-02|80.0|90.0|062"},
       {3, 1, 2, 0, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CAMTMT940::DayStatementsDone done = renumber(c.balances, c.entries);
    std::vector<std::string> days;
    for (auto& r : query("SELECT o.Dt, o.Amt, c.Amt, o.StmtElctrncSeqNb FROM Balansen o JOIN Balansen c ON "
                         "c.StmtElctrncSeqNb = o.StmtElctrncSeqNb AND c.Tp = 'CLBD' WHERE o.Tp = 'PRCD' ORDER BY o.Dt"))
      days.push_back(r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3]);
    EXPECT_EQ(days, c.days);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE StmtElctrncSeqNb NOT IN (SELECT "
                         "StmtElctrncSeqNb FROM Balansen)"),
              "0")
        << "every entry stands in a day statement";
    EXPECT_EQ(done.entries, c.done.entries);
    EXPECT_EQ(done.accounts, c.done.accounts);
    EXPECT_EQ(done.days, c.done.days);
    EXPECT_EQ(done.balanceOnly, c.done.balanceOnly);
    EXPECT_EQ(done.onOtherDate, c.done.onOtherDate);
    EXPECT_EQ(query("SELECT o.StmtElctrncSeqNb FROM Balansen o JOIN Balansen c ON c.StmtElctrncSeqNb = "
                    "o.StmtElctrncSeqNb AND c.Tp = 'CLBD' WHERE o.Tp = 'PRCD' AND ROUND(o.Amt * 100) + (SELECT "
                    "IFNULL(SUM(CASE WHEN t.CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END * ROUND(t.Amt * 100)), 0) FROM "
                    "Transactions t WHERE t.StmtElctrncSeqNb = o.StmtElctrncSeqNb) <> ROUND(c.Amt * 100)"),
              std::vector<std::vector<std::string>>{})
        << "every day adds up";
  }
}

// Statements that share an account and number stay apart: a row without any date
// goes to the last day of its own statement, and a statement without any date,
// which stays as it was, keeps its own balances and not those of its namesake.
TEST_F(DayStatementsTest, StatementsThatShareANumberAreRenumberedEachByItsOwn) {
  auto balance = [&](const std::string& account, const std::string& seq, const std::string& file,
                     const std::string& type, const std::string& amount, const std::string& date) {
    addBalance({{"StmtIBAN", account},
                {"StmtElctrncSeqNb", seq},
                {"FileName", file},
                {"Tp", type},
                {"Amt", amount},
                {"CdtDbtInd", "CRDT"},
                {"Dt", date},
                {"Ccy", "EUR"}});
  };
  auto entry = [&](const std::string& account, const std::string& seq, const std::string& file,
                   const std::string& amount, const std::string& date) {
    addTransaction({{"StmtIBAN", account},
                    {"StmtElctrncSeqNb", seq},
                    {"FileName", file},
                    {"CdtDbtInd", "CRDT"},
                    {"Amt", amount},
                    {"ValDt", date},
                    {"BookgDt", date},
                    {"StmtCcy", "EUR"}});
  };
  // A numbers its statements by the day of the year: "5" in two years.
  balance("A", "5", "2024.sta", "OPBD", "100", "2024-01-10");
  balance("A", "5", "2024.sta", "CLBD", "130", "2024-01-10");
  balance("A", "5", "2025.sta", "OPBD", "130", "2025-01-10");
  balance("A", "5", "2025.sta", "CLBD", "135", "2025-01-10");
  entry("A", "5", "2024.sta", "10", "2024-01-10");
  entry("A", "5", "2024.sta", "20", "");
  entry("A", "5", "2025.sta", "5", "");
  // B's first statement has no date at all; a later one reuses its number.
  balance("B", "1", "old.sta", "OPBD", "100", "");
  balance("B", "1", "old.sta", "CLBD", "110", "");
  balance("B", "1", "new.sta", "OPBD", "110", "2024-03-01");
  balance("B", "1", "new.sta", "CLBD", "120", "2024-03-01");
  entry("B", "1", "old.sta", "10", "");
  entry("B", "1", "new.sta", "10", "2024-03-01");
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();

  // A's days span two years and carry the year; B's lie in one and do not.
  EXPECT_EQ(query("SELECT StmtIBAN, FileName, StmtElctrncSeqNb FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"A", "2024.sta", "24010"},
                                                   {"A", "2024.sta", "24010"},
                                                   {"A", "2025.sta", "25010"},
                                                   {"B", "old.sta", "1"},
                                                   {"B", "new.sta", "061"}}));
  EXPECT_EQ(query("SELECT StmtIBAN, Tp, Amt, IFNULL(Dt, ''), StmtElctrncSeqNb, IFNULL(FileName, '') FROM Balansen "
                  "ORDER BY StmtIBAN, rowid"),
            (std::vector<std::vector<std::string>>{{"A", "PRCD", "100.0", "2024-01-10", "24010", ""},
                                                   {"A", "CLBD", "130.0", "2024-01-10", "24010", ""},
                                                   {"A", "PRCD", "130.0", "2025-01-10", "25010", ""},
                                                   {"A", "CLBD", "135.0", "2025-01-10", "25010", ""},
                                                   {"B", "OPBD", "100.0", "", "1", "old.sta"},
                                                   {"B", "CLBD", "110.0", "", "1", "old.sta"},
                                                   {"B", "PRCD", "110.0", "2024-03-01", "061", ""},
                                                   {"B", "CLBD", "120.0", "2024-03-01", "061", ""}}));
}

// Where a bank's statement does not add up, the day it closes on closes at the
// balance after its entries, not at the bank's closing: such a day is named with
// both figures. A statement that adds up is not named, also where its day closes
// elsewhere (a later page of the day, an entry valued on a day another statement
// books). A day a statement opens on that does not follow the entries before it
// opens where that statement says, and is named with both figures too.
TEST_F(DayStatementsTest, ADayWhoseBankClosingIsReplacedOrThatOpensElsewhereIsNamedWithBothFigures) {
  struct Case {
    const char* label;
    std::vector<Balance> balances;
    std::vector<Entry> entries;
    std::vector<std::string> replaced;  // "account|day|bank|written|currency"
    std::vector<std::string> firstClosing;  // Amt and CdtDbtInd of the first day's closing
    std::vector<std::string> stepped;  // "account|day|opening|before|currency"
  };
  const Case cases[] = {
      {"a statement whose entries do not reach its closing",
       {{"1", "PRCD", "100.00", "2024-03-01"}, {"1", "CLBD", "3.47", "2024-03-01"},
        {"2", "PRCD", "3.47", "2024-03-04"}, {"2", "CLBD", "13.47", "2024-03-04"}},
       {{"1", "-120.59", "2024-03-01", "2024-03-01"},
        {"1", "-25.00", "2024-03-01", "2024-03-01"},
        {"2", "10.00", "2024-03-04", "2024-03-04"}},
       {"NL01|2024-03-01|3.47|-45.59|EUR"},
       {"45.59", "DBIT"},
       // the next statement opens where the bank closed: its day opens there, named
       {"NL01|2024-03-04|3.47|-45.59|EUR"}},
      {"the day's first page does not add up, its second closes the day as the bank did",
       {{"4/1", "PRCD", "10.00", "2024-03-04"}, {"4/1", "CLBD", "11.00", "2024-03-04"},
        {"4/2", "PRCD", "11.00", "2024-03-04"}, {"4/2", "CLBD", "12.00", "2024-03-04"}},
       {{"4/1", "5.00", "2024-03-04", "2024-03-04"}, {"4/2", "1.00", "2024-03-04", "2024-03-04"}},
       {},
       {"12.0", "CRDT"},
       // the second page opens where the bank closed the first, not after its entries
       {"NL01|2024-03-04|6.00|10.00|EUR"}},
      {"an entry valued on a day another statement books",
       {{"1", "PRCD", "100", "2024-03-01"}, {"1", "CLBD", "110", "2024-03-01"},
        {"2", "PRCD", "110", "2024-03-02"}, {"2", "CLBD", "90", "2024-03-02"}},
       {{"1", "10", "2024-03-01", "2024-03-01"},
        {"2", "-30", "2024-03-02", "2024-03-01"},
        {"2", "10", "2024-03-02", "2024-03-02"}},
       {},
       {"80.0", "CRDT"},
       {}},
      {"a statement the bank left out",
       {{"1", "PRCD", "100", "2024-03-01"}, {"1", "CLBD", "110", "2024-03-01"},
        {"3", "PRCD", "150", "2024-03-03"}, {"3", "CLBD", "155", "2024-03-03"}},
       {{"1", "10", "2024-03-01", "2024-03-01"}, {"3", "5", "2024-03-03", "2024-03-03"}},
       {},
       {"110.0", "CRDT"},
       {"NL01|2024-03-03|150.00|110.00|EUR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CAMTMT940::DayStatementsDone done = renumber(c.balances, c.entries);
    std::vector<std::string> replaced, stepped;
    for (const CAMTMT940::ReplacedClosing& r : done.replaced)
      replaced.push_back(r.account + "|" + r.day + "|" + tallymar::unitText(r.bank, r.currency) + "|" +
                         tallymar::unitText(r.written, r.currency) + "|" + r.currency);
    for (const CAMTMT940::SteppedOpening& o : done.stepped)
      stepped.push_back(o.account + "|" + o.day + "|" + tallymar::unitText(o.opening, o.currency) + "|" +
                        tallymar::unitText(o.before, o.currency) + "|" + o.currency);
    EXPECT_EQ(replaced, c.replaced);
    EXPECT_EQ(stepped, c.stepped);
    EXPECT_EQ(query("SELECT Amt, CdtDbtInd FROM Balansen WHERE Tp = 'CLBD' ORDER BY Dt LIMIT 1"),
              std::vector<std::vector<std::string>>{c.firstClosing});
  }
}

// The closing message says what was done, in the language in force, and names
// each day whose bank closing was replaced.
TEST_F(DayStatementsTest, TheClosingMessageTellsWhatWasDone) {
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  CAMTMT940::DayStatementsDone done{12, 2, 5, 1, 3, {}};
  std::string message = CAMTMT940::DayStatementsMessage(done);
  EXPECT_NE(message.find("12 entries of 2 accounts now stand in 5 day statements, 1 of them with balances only; 3 "
                         "entries without a value date stand on their booking date"),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  EXPECT_NE(message.find("booking date. Each day opens at the balance before it and closes at the balance after it."),
            std::string::npos)
      << message;
  done.replaced = {{"NL69INGB0123456789", "2024-03-01", "EUR", 3.47, -45.59}, {"JP01", "2024-03-02", "JPY", 5, 6}};
  message = CAMTMT940::DayStatementsMessage(done);
  EXPECT_NE(message.find("\nAccount NL69INGB0123456789, 2024-03-01: the bank's statement does not add up; its closing "
                         "balance 3.47 EUR was replaced by -45.59 EUR, the balance after the day's entries.\nAccount "
                         "JP01, 2024-03-02: the bank's statement does not add up; its closing balance 5 JPY was "
                         "replaced by 6 JPY"),
            std::string::npos)
      << message;
}

// After a day whose bank closing was replaced, the next day opens where the bank's
// next statement opens (105), not at the replaced closing (110): the message says
// so, in the order of the days, and no longer that every day opens at the balance
// before it.
TEST_F(DayStatementsTest, TheMessageSaysWhereADayAfterAReplacedClosingOpens) {
  const CAMTMT940::DayStatementsDone done =
      renumber({{"1", "PRCD", "100", "2024-03-01"}, {"1", "CLBD", "105", "2024-03-01"},
                {"2", "PRCD", "105", "2024-03-02"}, {"2", "CLBD", "110", "2024-03-02"}},
               {{"1", "10", "2024-03-01", "2024-03-01"}, {"2", "5", "2024-03-02", "2024-03-02"}});
  EXPECT_EQ(query("SELECT Dt, Tp, Amt FROM Balansen ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"2024-03-01", "PRCD", "100.0"},
                                                   {"2024-03-01", "CLBD", "110.0"},
                                                   {"2024-03-02", "PRCD", "105.0"},
                                                   {"2024-03-02", "CLBD", "110.0"}}));
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  const std::string message = CAMTMT940::DayStatementsMessage(done);
  EXPECT_EQ(message.find("Each day opens at the balance before it"), std::string::npos) << message;
  EXPECT_NE(message.find("booking date. Each day closes at the balance after it and opens at the balance before it, "
                         "but for the days named below.\nAccount NL01, 2024-03-01: the bank's statement does not add "
                         "up; its closing balance 105.00 EUR was replaced by 110.00 EUR, the balance after the day's "
                         "entries.\nAccount NL01, 2024-03-02: the day opens at 105.00 EUR, not at 110.00 EUR, the "
                         "balance before it: the bank's statement of that day does not open at the balance after the "
                         "entries before it."),
            std::string::npos)
      << message;
}

TEST_F(DayStatementsTest, ADataSetThatCannotBeReadIsAFailureAndStaysAsItWas) {
  const std::string noise(5000, 'x');
  writeFile(dataSet(), noise);
  EXPECT_THROW(CAMTMT940::mUPDATE_StmtElctrncSeqNb(), tallymar::Failure);
  EXPECT_TRUE(readFile(dataSet()) == noise);
}

TEST_F(DayStatementsTest, MissingDataSetIsNotCreated) {
  fs::remove(dataSet());
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_FALSE(fs::exists(dataSet()));
}

}  // namespace
