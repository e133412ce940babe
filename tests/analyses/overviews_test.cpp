// Invalid IBANs, data-set information, balance overview, weekday counts and the
// counter-party month pivot.
#include "analyses_fixture.h"

#include "analyses/aggregation.h"
#include "store/database/db.h"
#include "store/dataset/balance_lookup.h"

using namespace tallymar::test;

namespace {

TEST_F(AnalysesTest, InvalidCounterPartyIBANs) {
  fillTransactions();
  Pelterix::NotedList ds;
  ds = Pelterix::DSongeldigeIBAN();
  // Each distinct value tested as stored: no IBAN (one line for the missing value,
  // one for the empty one), the one with blanks, the one with a wrong digit and the
  // lower-case one. The foreign IBANs pass.
  expectDataset(ds, {{"PartyIBAN"}, {1}, {{""}, {""}, {kBlanks}, {kXander}, {kJansenLower}}});
  EXPECT_EQ(ds.sExtraInfo, "T360");

  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountA}, false, false, "", "");
  ds = Pelterix::DSongeldigeIBAN();
  expectDataset(ds, {{"PartyIBAN"}, {1}, {{kXander}, {kJansenLower}}});
  EXPECT_EQ(ds.sExtraInfo, "T360");
}

TEST_F(AnalysesTest, DataSetInformation) {
  createDataSet();
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), false));
    auto ins = db.prepare("INSERT INTO Generiek (veld, info) VALUES (?, ?)");
    // Three files in the run, the second not recognised; a key beyond the count;
    // a key stored twice.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"IBAN", kAccountA + " | " + kAccountB},
             {"transactions", "16"},
             {"transactionsCdt", "3"},
             {"transactionsDbt", "13"},
             {"transactionsDbt", "13"},
             {"TOTamtCdt", "1500.00"},
             {"TOTamtDbt", "1750,25"},
             {"StartDate", "2024-01-02"},
             {"EndDate", "2024-04-08"},
             {"FileCount", "3"},
             {"FileType", "CAMT053"},
             {"FILE000", "a.xml|CAMT053|10"},
             {"FILE002", "c.xml"},
             {"FILE003", "d.xml|CAMT053|1"},
             {"Currency", "EUR"}}) {
      ins.bind(1, key).bind(2, value);
      ins.run();
      ins.reset();
    }
  }
  const std::vector<std::vector<std::string>> rows = {
      {"IBAN(s)", kAccountA + " | " + kAccountB},
      {"TOTAL transactions", "16"},
      {"CREDIT transactions", "3"},
      {"DEBIT transactions", ""},
      {"CREDIT Amnt total", "1500.00"},
      {"DEBIT Amnt total", "1750,25"},
      {"MUTATION Amnt", "-250.25"},
      {"Start date", "2024-01-02"},
      {"End date", "2024-04-08"},
      {"File count", "3"},
      {"FileType", "CAMT053"},
      {"FILE001", "a.xml"},
      {"FILE003", "c.xml"},
  };
  const auto result = Pelterix::ShowInfo(Pelterix::DisplayLocale::C());
  expectDataset(*result.Dshare, {{"Field", "Info"}, {1, 1}, rows});
  EXPECT_EQ(result.sWindowName, "T50");
  // Only the computed mutation takes the decimal comma.
  EXPECT_EQ(rowsOf(*Pelterix::ShowInfo(Pelterix::DisplayLocale::Dutch()).Dshare)[6],
            (std::vector<std::string>{"MUTATION Amnt", "-250,25"}));
}

TEST_F(AnalysesTest, DataSetInformationWithoutDataSet) {
  const auto ds = Pelterix::ShowInfo(Pelterix::DisplayLocale::Dutch()).Dshare;
  ASSERT_EQ(ds->rowcount, 11);
  EXPECT_EQ(ds->GetCell(7, 2), "0,00");
  for (int64_t r = 1; r <= 11; ++r) {
    if (r == 7) continue;
    EXPECT_EQ(ds->GetCell(r, 2), "") << r;
  }
}

TEST_F(AnalysesTest, BalanceOverview) {
  createDataSet();
  const std::vector<std::string> heads = {"StmtIBAN",   "StmtId",    "Ccy",       "OpeningDt",
                                          "OpeningAmt", "ClosingDt", "ClosingAmt"};
  const std::vector<int64_t> types = {1, 1, 4, 3, 2, 3, 2};
  expectDataset(Pelterix::DSSaldoOverzicht(), {heads, types, {}});

  auto bal = [](const std::string& account, const std::string& id, const std::string& seq, const std::string& tp,
                const std::string& date, const std::string& indicator, const std::string& amount) {
    addBalance({{"StmtIBAN", account}, {"StmtId", id}, {"StmtElctrncSeqNb", seq}, {"Tp", tp}, {"Ccy", "EUR"},
                {"Dt", date}, {"CdtDbtInd", indicator}, {"Amt", amount}});
  };
  const std::string& A = kAccountA;
  const std::string& B = kAccountB;
  bal(A, "3", "3", "OPBD", "2024-03-01", "CRDT", "10.00");  // no closing balance
  bal(A, "2", "2", "OPBD", "2024-02-01", "CRDT", "800.50");  // shown rather than the PRCD
  bal(A, "2", "2", "PRCD", "2024-01-31", "CRDT", "800.00");
  bal(A, "2", "2", "CLBD", "2024-02-29", "DBIT", "50.25");
  bal(A, "1", "1", "CLBD", "2024-01-31", "CRDT", "800.00");
  bal(A, "1", "1", "PRCD", "2024-01-01", "CRDT", "1000.00");
  bal(B, "9", "1", "OPBD", "2024-01-01", "DBIT", "20.00");
  bal(B, "9", "1", "CLAV", "2024-01-31", "CRDT", "30.00");  // skipped
  bal(B, "9", "1", "FWAV", "2024-02-01", "CRDT", "31.00");  // skipped
  bal(B, "9", "1", "CLBD", "2024-01-31", "CRDT", "30.00");
  bal(B, "10", "2", "CLBD", "2024-04-30", "CRDT", "5.00");  // no opening balance
  // Two statements with one statement id, told apart by their sequence numbers.
  bal(B, "11", "4", "PRCD", "2024-06-01", "CRDT", "6.00");
  bal(B, "11", "4", "CLBD", "2024-06-30", "CRDT", "7.00");
  bal(B, "11", "3", "PRCD", "2024-05-01", "CRDT", "5.00");
  bal(B, "11", "3", "CLBD", "2024-05-31", "CRDT", "6.00");
  // Accounts and statement ids in text order ("10" before "9"), one line per statement.
  expectDataset(Pelterix::DSSaldoOverzicht(),
                {heads,
                 types,
                 {{B, "10", "EUR", "", "", "2024-04-30", "5.0"},
                  {B, "11", "EUR", "2024-05-01", "5.0", "2024-05-31", "6.0"},
                  {B, "11", "EUR", "2024-06-01", "6.0", "2024-06-30", "7.0"},
                  {B, "9", "EUR", "2024-01-01", "-20.0", "2024-01-31", "30.0"},
                  {A, "1", "EUR", "2024-01-01", "1000.0", "2024-01-31", "800.0"},
                  {A, "2", "EUR", "2024-02-01", "800.5", "2024-02-29", "-50.25"},
                  {A, "3", "EUR", "2024-03-01", "10.0", "", ""}}});
}

TEST_F(AnalysesTest, BalanceOverviewPairsTheBalancesOfEachFileInStoredOrder) {
  createDataSet();
  auto bal = [](const std::string& file, const std::string& id, const std::string& seq, const std::string& tp,
                const std::string& date, const std::string& amount) {
    addBalance({{"FileName", file}, {"StmtIBAN", kAccountA}, {"StmtId", id}, {"StmtElctrncSeqNb", seq},
                {"Tp", tp}, {"Ccy", "EUR"}, {"Dt", date}, {"CdtDbtInd", "CRDT"}, {"Amt", amount}});
  };
  // Rabobank MT940: every statement numbered 00000/00 under one reference.
  for (int day = 1; day <= 3; ++day) {
    const std::string d = "2024-01-0" + std::to_string(day);
    bal("rabo.sta", "940S", "00000/00", "PRCD", d, std::to_string(day * 10) + ".0");
    bal("rabo.sta", "940S", "00000/00", "CLBD", d, std::to_string(day * 10 + 5) + ".0");
  }
  // An opening and a closing balance under two sequence numbers (as CODA's records
  // number them) are two statements, as the exports and the chart count them.
  bal("bank.cod", "123", "122", "PRCD", "2024-02-01", "100.0");
  bal("bank.cod", "123", "123", "CLBD", "2024-02-02", "110.0");
  // OFX: the closing balance stored before the opening one.
  bal("bank.ofx", "OFX", "1", "CLBD", "2024-03-31", "7.0");
  bal("bank.ofx", "OFX", "1", "PRCD", "2024-03-01", "6.0");
  // The same statement read from a second file keeps a line of its own.
  bal("rabo2.sta", "940S", "00000/00", "PRCD", "2024-01-01", "10.0");
  bal("rabo2.sta", "940S", "00000/00", "CLBD", "2024-01-01", "15.0");
  const std::string A = kAccountA;
  expectDataset(Pelterix::DSSaldoOverzicht(),
                {{"StmtIBAN", "StmtId", "Ccy", "OpeningDt", "OpeningAmt", "ClosingDt", "ClosingAmt"},
                 {1, 1, 4, 3, 2, 3, 2},
                 {{A, "123", "EUR", "2024-02-01", "100.0", "", ""},
                  {A, "123", "EUR", "", "", "2024-02-02", "110.0"},
                  {A, "940S", "EUR", "2024-01-01", "10.0", "2024-01-01", "15.0"},
                  {A, "940S", "EUR", "2024-01-02", "20.0", "2024-01-02", "25.0"},
                  {A, "940S", "EUR", "2024-01-03", "30.0", "2024-01-03", "35.0"},
                  {A, "940S", "EUR", "2024-01-01", "10.0", "2024-01-01", "15.0"},
                  {A, "OFX", "EUR", "2024-03-01", "6.0", "2024-03-31", "7.0"}}});
}

// Statement 1 of 2023 and statement 1 of 2024 of one account, read from two files
// of one name (each year's download in a folder of its own), the first stored with
// its closing balance before its opening one. Each is a line of its own, with the
// balances the balance lookup, and so every export and the chart, gives it.
TEST_F(AnalysesTest, BalanceOverviewShowsTheStatementsTheExportsWrite) {
  createDataSet();
  auto bal = [](const std::string& tp, const std::string& date, const std::string& amount) {
    addBalance({{"FileName", "camt053.xml"}, {"StmtIBAN", kAccountA}, {"StmtId", "1"}, {"StmtElctrncSeqNb", "1"},
                {"Tp", tp}, {"Ccy", "EUR"}, {"Dt", date}, {"CdtDbtInd", "CRDT"}, {"Amt", amount}});
  };
  bal("CLBD", "2023-01-31", "150.0");
  bal("OPBD", "2023-01-01", "100.0");
  bal("OPBD", "2024-01-01", "900.0");
  bal("CLBD", "2024-01-31", "950.0");
  const Dataset overview = Pelterix::DSSaldoOverzicht();
  const std::string& A = kAccountA;
  EXPECT_EQ(rowsOf(overview), (std::vector<std::vector<std::string>>{
                                  {A, "1", "EUR", "2023-01-01", "100.0", "2023-01-31", "150.0"},
                                  {A, "1", "EUR", "2024-01-01", "900.0", "2024-01-31", "950.0"}}));
  // The same statements, in the lookup's order, with the same balances.
  std::vector<std::vector<std::string>> statements;
  tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), false);
  for (const tallymar::StatementBalances& s : lookup.statements())
    statements.push_back({s.account, s.statementId, "EUR", s.openingDate,
                          s.hasOpening ? tallymar::analyses::realText(s.storedOpening) : "", s.closingDate,
                          s.hasClosing ? tallymar::analyses::realText(s.storedClosing) : ""});
  EXPECT_EQ(rowsOf(overview), statements);
}

TEST_F(AnalysesTest, WeekdayCounts) {
  fillTransactions();
  const std::vector<std::string> heads = {"T328", "BookgDt", "ValDt"};
  const std::vector<int64_t> types = {4, 5, 5};
  // Sunday first. Rows without a valid date in a column count on no day of it.
  expectDataset(Pelterix::DSdayoftheweek(), {heads,
                                             types,
                                             {{"0 T338", "0", "1"},
                                              {"1 T339", "5", "4"},
                                              {"2 T340", "1", "2"},
                                              {"3 T341", "4", "3"},
                                              {"4 T342", "1", "2"},
                                              {"5 T343", "3", "2"},
                                              {"6 T344", "1", "1"}}});
  // Account B in April.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountB}, false, true, "2024-04-01", "2024-04-30");
  const Dataset april = Pelterix::DSdayoftheweek();
  EXPECT_EQ(columnOf(april, 2), (std::vector<std::string>{"0", "2", "0", "1", "1", "1", "0"}));
  EXPECT_EQ(columnOf(april, 3), (std::vector<std::string>{"0", "1", "1", "1", "0", "1", "0"}));
  // Nothing in scope: seven labelled rows with empty counts.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, false, true, "2030-01-01", "2030-12-31");
  const Dataset none = Pelterix::DSdayoftheweek();
  EXPECT_EQ(columnOf(none, 1)[6], "6 T344");
  EXPECT_EQ(columnOf(none, 2), std::vector<std::string>(7, ""));
  EXPECT_EQ(columnOf(none, 3), std::vector<std::string>(7, ""));
}

TEST_F(AnalysesTest, WeekdayDrillDown) {
  fillTransactions();
  struct Case {
    std::string digit, column, title;
    int64_t colcount;
    std::vector<std::string> dates;
  } cases[] = {
      {"1", "BookgDt", "T348 T339 T349 BookgDt", 10,
       {"2024-02-05", "2024-03-25", "2024-04-01", "2024-04-01", "2024-04-08"}},
      {"1", "ValDt", "T348 T339 T349 ValDt", 10, {"2024-02-05", "2024-03-25", "2024-04-01", "2024-04-08"}},
      {"6", "bookgdt", "T348 T344 T349 bookgdt", 10, {"2024-01-06"}},
      {"7", "BookgDt", "T348  T349 BookgDt", 10, {}},
      // Only the two date columns may name the column.
      {"1", "Ustrd", "T348 T339 T349 Ustrd", 0, {}},
      {"1", "BookgDt) OR (1=1", "T348 T339 T349 BookgDt) OR (1=1", 0, {}},
  };
  for (const auto& c : cases) {
    const auto result = Pelterix::Showweekdaytransactions(c.digit, c.column);
    EXPECT_EQ(result.sWindowName, c.title);
    EXPECT_EQ(result.Dshare->colcount, c.colcount) << c.title;
    EXPECT_EQ(columnOf(*result.Dshare, 2), c.dates) << c.title;
  }
}

TEST_F(AnalysesTest, CounterPartyMonthPivot) {
  fillTransactions();
  // The scope does not apply to the pivot.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountB}, false, false, "", "");
  // The row without booking date counts in Saldo only (first line). A missing and
  // an empty account are two groups; the missing one holds a row without a name
  // beside "Kas", so it shows no name.
  expectDataset(Pelterix::DStransactiesPerPeriode(),
                {{"PartyIBAN", "PartyNm", "CdtDbtInd", "2024-01", "2024-02", "2024-03", "2024-04", "Saldo"},
                 {1, 1, 4, 2, 2, 2, 2, 2},
                 {{"", "", "DBIT", "0", "0", "0", "-120.0", "-125.0"},
                  {"", "KAS", "CRDT", "0.004", "0", "0", "0", "0.004"},
                  {"", "KAS", "DBIT", "0", "0", "0", "-120.0", "-120.0"},
                  {kMueller, "MUELLER GMBH", "DBIT", "-42.0", "0", "0", "0", "-42.0"},
                  {kOBrien, "O'BRIEN LTD", "CRDT", "0", "250.0", "250.0", "0", "500.0"},
                  {kJansen, "JANSEN B.V.", "DBIT", "-200.0", "0", "0", "0", "-200.0"},
                  {kBlanks, "SPATIE", "DBIT", "0", "0", "0", "-15.0", "-15.0"},
                  {kXander, "XANDER", "DBIT", "0", "0", "-75.5", "-75.5", "-151.0"},
                  {kJansenLower, "JANSEN B.V.", "DBIT", "0", "0", "-300.0", "0", "-300.0"}}});
}

TEST_F(AnalysesTest, MonthPivotEdges) {
  createDataSet();
  expectDataset(Pelterix::DStransactiesPerPeriode(),
                {{"PartyIBAN", "PartyNm", "CdtDbtInd", "Saldo"}, {1, 1, 4, 2}, {}});
  // Every direction signs by the rule of the balances, in its month and in Saldo
  // alike: one beginning with "D" or "d" is a debit, any other (an unknown code,
  // none) a credit. Each direction as stored stays a row of its own.
  for (const auto& [direction, amount] :
       std::vector<std::pair<const char*, const char*>>{{"BOOK", "7.25"}, {"dbit", "1.5"}, {"D", "2"}, {"", "3"}})
    addTransaction({{"BookgDt", "2024-05-31"}, {"Amt", amount}, {"CdtDbtInd", direction}, {"PartyIBAN", kJansen}});
  expectDataset(Pelterix::DStransactiesPerPeriode(), {{"PartyIBAN", "PartyNm", "CdtDbtInd", "2024-05", "Saldo"},
                                                      {1, 1, 4, 2, 2},
                                                      {{kJansen, "", "", "3.0", "3.0"},
                                                       {kJansen, "", "BOOK", "7.25", "7.25"},
                                                       {kJansen, "", "D", "-2.0", "-2.0"},
                                                       {kJansen, "", "dbit", "-1.5", "-1.5"}}});
}

TEST_F(AnalysesTest, MonthPivotBesideItsQuery) {
  fillCardPayments();
  // A missing and an empty account are two groups; neither shows one payee's name
  // over the sums of many. The account without a name in its debit shows none.
  const Pelterix::NotedList pivot = Pelterix::DStransactiesPerPeriode();
  expectDataset(pivot, {{"PartyIBAN", "PartyNm", "CdtDbtInd", "2019-01", "2019-02", "Saldo"},
                        {1, 1, 4, 2, 2, 2},
                        {{"", "", "DBIT", "-13.94", "-36.5", "-50.44"},
                         {"", "", "DBIT", "-6.97", "-4.0", "-10.97"},
                         {kJansen, "JANSEN B.V.", "CRDT", "100.0", "100.0", "200.0"},
                         {kJansen, "", "DBIT", "0", "-3.0", "-3.0"}}});
  // The plain query agrees but in the name of the rows without any account.
  auto bare = queryRows(monthPivotQuery());
  ASSERT_EQ(bare.size(), 4u);
  EXPECT_EQ(bare[0][1], "ALBERT HEIJN 1016");
  bare[0][1] = "";
  EXPECT_EQ(rowsOf(pivot), bare);
  // The names of groups without an account where all their rows share one.
  const struct {
    const char *date, *amount, *name, *iban;  // nullptr: not stored
  } credits[] = {{"2019-03-01", "4.00", "Kiosk", ""},
                 {"2019-03-02", "1.00", "KIOSK", ""},
                 {"2019-03-02", "6.00", "Kiosk", nullptr},
                 {"2019-03-03", "2.00", nullptr, nullptr}};
  for (const auto& c : credits) {
    std::map<std::string, std::string> columns{
        {"StmtIBAN", kAccountA}, {"BookgDt", c.date}, {"Amt", c.amount}, {"CdtDbtInd", "CRDT"}};
    if (c.name) columns["PartyNm"] = c.name;
    if (c.iban) columns["PartyIBAN"] = c.iban;
    addTransaction(columns);
  }
  // Credits without any account from "Kiosk" and from nobody: no name; credits with
  // an empty account from "Kiosk" only, in two cases: its name.
  EXPECT_EQ(rowsOf(Pelterix::DStransactiesPerPeriode()),
            (std::vector<std::vector<std::string>>{{"", "", "CRDT", "0", "0", "8.0", "8.0"},
                                                   {"", "", "DBIT", "-13.94", "-36.5", "0", "-50.44"},
                                                   {"", "KIOSK", "CRDT", "0", "0", "5.0", "5.0"},
                                                   {"", "", "DBIT", "-6.97", "-4.0", "0", "-10.97"},
                                                   {kJansen, "JANSEN B.V.", "CRDT", "100.0", "100.0", "0", "200.0"},
                                                   {kJansen, "", "DBIT", "0", "-3.0", "0", "-3.0"}}));
}

TEST_F(AnalysesTest, MonthDrillDown) {
  fillTransactions();
  struct Case {
    std::string month, direction, iban, title;
    std::vector<std::string> dates;
  } cases[] = {
      {"2024-03",
       "DBIT",
       kXander,
       "T361 strftime('%Y-%m', BookgDt) = '2024-03' AND CdtDbtInd = 'DBIT' AND PartyIBAN = '" + kXander + "'",
       {"2024-03-25"}},
      // No account: the rows without one, missing or empty, whatever their name.
      {"2024-04",
       "DBIT",
       "",
       "T361 strftime('%Y-%m', BookgDt) = '2024-04' AND CdtDbtInd = 'DBIT' AND (PartyIBAN IS NULL OR PartyIBAN = '')",
       {"2024-04-01", "2024-04-01", "2024-04-03", "2024-04-04"}},
      {"2024-04",
       "DBIT",
       kBlanks,
       "T361 strftime('%Y-%m', BookgDt) = '2024-04' AND CdtDbtInd = 'DBIT' AND PartyIBAN = '" + kBlanks + "'",
       {"2024-04-05"}},
      {"2024-04",
       "DBIT' OR '1'='1",
       "",
       "T361 strftime('%Y-%m', BookgDt) = '2024-04' AND CdtDbtInd = 'DBIT' OR '1'='1' AND (PartyIBAN IS NULL OR "
       "PartyIBAN = '')",
       {}},
  };
  for (const auto& c : cases) {
    const auto result = Pelterix::ShowPeriodTransactions(c.month, c.direction, c.iban);
    EXPECT_EQ(result.sWindowName, c.title);
    EXPECT_EQ(columnOf(*result.Dshare, 2), c.dates) << c.title;
  }
  // The drill-down, unlike the pivot, stays within the scope.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountA}, false, false, "", "");
  EXPECT_EQ(Pelterix::ShowPeriodTransactions("2024-04", "DBIT", "").Dshare->rowcount, 0);
}

TEST_F(AnalysesTest, MonthDrillDownOfPayeesWithoutAccount) {
  fillCardPayments();
  // Both pivot lines without an account open the rows of both forms.
  struct Case {
    std::string month, direction, iban;
    std::vector<std::string> dates;
  } cases[] = {
      {"2019-01", "DBIT", "", {"2019-01-03", "2019-01-03", "2019-01-04", "2019-01-05", "2019-01-05", "2019-01-20"}},
      {"2019-02", "DBIT", "", {"2019-02-01", "2019-02-02", "2019-02-03", "2019-02-04"}},
      {"2019-02", "DBIT", kJansen, {"2019-02-11"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(columnOf(*Pelterix::ShowPeriodTransactions(c.month, c.direction, c.iban).Dshare, 2), c.dates)
        << c.month << c.iban;
}

}  // namespace
