// The common query runner and the counter-party drill-downs.
#include "analyses_fixture.h"

#include "analyses/analysis_support.h"
#include "store/database/db.h"
#include "store/database/schema.h"
#include "store/statements/statements.h"

using namespace tallymar::test;

namespace {

const std::string kDetailsSelect =
    "SELECT StmtIBAN, BookgDt , ValDt,  ((CASE WHEN (IFNULL(substr(CdtDbtInd, 1, 1), '') IN ('D', 'd')) THEN -1 "
    "ELSE 1 END) * " +
    tallymar::sqlRowAmount() +
    ") AS Amount, StmtCcy, Ustrd, RmtInfRef, PartyNm, PartyIBAN, AddtlNtryInf FROM Transactions";
const std::vector<std::string> kDetailsHeads = {"StmtIBAN", "BookgDt", "ValDt",   "Amount",    "StmtCcy",
                                                "Ustrd",    "RmtInfRef", "PartyNm", "PartyIBAN", "AddtlNtryInf"};
const std::vector<int64_t> kDetailsTypes = {1, 3, 3, 2, 4, 1, 1, 1, 1, 1};

TEST_F(AnalysesTest, DetailsQueryJoinsScopeAndCondition) {
  const std::string scope = "StmtIBAN IN ('" + kAccountB + "')|(BookgDt BETWEEN '2024-01-01' AND '2024-01-31')";
  const Pelterix::Condition condition{"PartyIBAN = ?", {std::string("x")}};
  const std::vector<Pelterix::SqlValue> scopeValues{kAccountB, std::string("2024-01-01"), std::string("2024-01-31")};
  std::vector<Pelterix::SqlValue> bothValues = scopeValues;
  bothValues.emplace_back(std::string("x"));
  // The scope's values are bound first, the condition's after them.
  struct Case {
    std::string mainFilter;
    Pelterix::Condition condition;
    std::string tail;
    std::vector<Pelterix::SqlValue> params;
  } cases[] = {
      {"", {}, " ORDER BY BookgDt ASC", {}},
      {"", condition, " WHERE PartyIBAN = ? ORDER BY BookgDt ASC", condition.params},
      {scope, {}, " WHERE StmtIBAN IN (?) AND (BookgDt BETWEEN ? AND ?) ORDER BY BookgDt ASC", scopeValues},
      {scope, condition, " WHERE StmtIBAN IN (?) AND (BookgDt BETWEEN ? AND ?) AND PartyIBAN = ? ORDER BY BookgDt ASC",
       bothValues},
  };
  for (const auto& c : cases) {
    RIVIruFUNCT::sMainFilter = c.mainFilter;
    const auto q = Pelterix::AnalyseQuery(Pelterix::kTransactionDetails, c.condition);
    EXPECT_EQ(q.sql, kDetailsSelect + c.tail);
    EXPECT_EQ(q.params, c.params);
  }
  // A scope text that cannot be read gives no query and no list, whatever the type.
  fillTransactions();
  RIVIruFUNCT::sMainFilter = std::string("StmtIBAN IN ('A') OR 1=1|");
  for (int64_t type : {Pelterix::kTransactionDetails, Pelterix::kTotalsPerPartyIBAN, Pelterix::kIBANsWithSeveralNames,
                       Pelterix::kNamesWithTheirIBANs, Pelterix::kAmountsOfFirstDigit}) {
    EXPECT_EQ(Pelterix::AnalyseQuery(type, condition).sql, "") << type;
    EXPECT_EQ(Pelterix::DSanalyse(type).colcount, 0) << type;
  }
}

TEST_F(AnalysesTest, TransactionDetails) {
  fillTransactions();
  // Every row, by booking date; the signed amount follows the direction and a
  // detail row's own amount; a row without booking date sorts first.
  const Dataset all = Pelterix::DSanalyse(Pelterix::kTransactionDetails);
  EXPECT_EQ(all.sHead, kDetailsHeads);
  EXPECT_EQ(all.stype, kDetailsTypes);
  EXPECT_EQ(columnOf(all, 2),
            (std::vector<std::string>{"", "2024-01-02", "2024-01-05", "2024-01-06", "2024-01-17", "2024-02-05",
                                      "2024-03-01", "2024-03-20", "2024-03-20", "2024-03-25", "2024-04-01",
                                      "2024-04-01", "2024-04-03", "2024-04-04", "2024-04-05", "2024-04-08"}));
  EXPECT_EQ(columnOf(all, 4),
            (std::vector<std::string>{"-5.0", "-100.0", "-42.0", "0.004", "-100.0", "250.0", "250.0", "-120.0",
                                      "-180.0", "-75.5", "-60.0", "-60.0", "-60.0", "-60.0", "-15.0", "-75.5"}));

  // Within the scope: account B in January (the row without booking date drops out).
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountB}, false, true, "2024-01-01", "2024-01-31");
  expectDataset(Pelterix::DSanalyse(Pelterix::kTransactionDetails),
                {kDetailsHeads,
                 kDetailsTypes,
                 {{kAccountB, "2024-01-05", "2024-01-05", "-42.0", "EUR", "Contributie", "", "Mueller GmbH", kMueller, ""},
                  {kAccountB, "2024-01-06", "2024-01-06", "0.004", "EUR", "Rente", "", "Kas", "", ""}}});
}

TEST_F(AnalysesTest, TransactionDetailsInBookingDateOrder) {
  createDataSet();
  // Stored out of order: date-times that differ only after their sixteenth
  // character, an empty and a missing date, equal dates (kept in stored order).
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"2024-01-01T09:00:30+01:00", "a"}, {"2024-01-01", "b"},  {nullptr, "c"},
      {"2024-01-01T09:00:10+01:00", "d"}, {"", "e"},            {"2024-01-01", "f"},
      {"2023-12-31", "g"},                {"2024-01-01T09:00:10+01:00", "h"}};
  for (const auto& [date, label] : rows) {
    std::map<std::string, std::string> columns{{"Ustrd", label}};
    if (date) columns["BookgDt"] = date;
    addTransaction(columns);
  }
  EXPECT_EQ(columnOf(Pelterix::DSanalyse(Pelterix::kTransactionDetails), 6),
            (std::vector<std::string>{"c", "e", "g", "b", "f", "d", "h", "a"}));
}

TEST_F(AnalysesTest, TransactionDetailsReadInParallelSlices) {
  fillTransactions();
  struct Case {
    std::string mainFilter;
    Pelterix::Condition condition;
  } cases[] = {
      {"", {}},
      {RIVIruFUNCT::MakeMainFilter({kAccountB}, false, true, "2024-01-01", "2024-04-30"), {}},
      {"", {"ABS(Amount) = ? OR PartyIBAN IS NULL", {75.5}}},
  };
  for (const auto& c : cases) {
    RIVIruFUNCT::sMainFilter = c.mainFilter;
    tallymar::analyses::parallelReadFrom = 100000;
    const Dataset whole = Pelterix::DSanalyse(Pelterix::kTransactionDetails, c.condition);
    tallymar::analyses::parallelReadFrom = 2;
    const Dataset sliced = Pelterix::DSanalyse(Pelterix::kTransactionDetails, c.condition);
    tallymar::analyses::parallelReadFrom = 100000;
    EXPECT_GT(whole.rowcount, 2) << c.mainFilter;
    EXPECT_EQ(sliced.sHead, whole.sHead);
    EXPECT_EQ(sliced.sData, whole.sData) << c.mainFilter << c.condition.sql;
  }
}

TEST_F(AnalysesTest, TotalsPerCounterPartyIBAN) {
  fillTransactions();
  // Rows without an account, missing or empty alike, group by their counter-party
  // name (upper-cased, a missing name being one group of its own); every group
  // counts its rows.
  expectDataset(Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN),
                {{"PartyIBAN", "PartyNm", "LineCount", "CashIN", "CashOUT", "Saldo"},
                 {1, 1, 5, 2, 2, 2},
                 {{"", "", "1", "0", "5.0", "-5.0"},
                  {"", "KAS", "5", "0.004", "240.0", "-239.996"},
                  {kMueller, "MUELLER GMBH", "1", "0", "42.0", "-42.0"},
                  {kOBrien, "O'BRIEN LTD", "2", "500.0", "0", "500.0"},
                  {kJansen, "JANSEN B.V.", "2", "0", "200.0", "-200.0"},
                  {kBlanks, "SPATIE", "1", "0", "15.0", "-15.0"},
                  {kXander, "XANDER", "2", "0", "151.0", "-151.0"},
                  {kJansenLower, "JANSEN B.V.", "2", "0", "300.0", "-300.0"}}});
}

TEST_F(AnalysesTest, CardPaymentsWithoutAccountKeepTheirPayees) {
  createDataSet();
  // A card statement: payees without an account, one payee written in two cases,
  // beside one transfer with an account.
  struct Row {
    const char* name;
    const char* iban;  // nullptr: no counter-account stored at all
    const char* amount;
    const char* direction;
  } rows[] = {
      {"ALBERT HEIJN 1016", nullptr, "12.50", "DBIT"}, {"Jumbo Utrecht", "", "30.00", "DBIT"},
      {"Albert Heijn 1016", "", "7.25", "DBIT"},       {"ALBERT HEIJN 1016", nullptr, "2.00", "CRDT"},
      {"SHELL A2", nullptr, "60.00", "DBIT"},          {"Jansen BV", kJansen.c_str(), "100.00", "CRDT"},
  };
  for (const Row& r : rows) {
    std::map<std::string, std::string> columns{{"StmtIBAN", kAccountA}, {"BookgDt", "2024-11-15"},
                                               {"Amt", r.amount},       {"CdtDbtInd", r.direction},
                                               {"PartyNm", r.name},     {"StmtCcy", "EUR"}};
    if (r.iban) columns["PartyIBAN"] = r.iban;
    addTransaction(columns);
  }
  const ExpectedDataset expected{{"PartyIBAN", "PartyNm", "LineCount", "CashIN", "CashOUT", "Saldo"},
                                 {1, 1, 5, 2, 2, 2},
                                 {{"", "ALBERT HEIJN 1016", "3", "2.0", "19.75", "-17.75"},
                                  {"", "JUMBO UTRECHT", "1", "0", "30.0", "-30.0"},
                                  {"", "SHELL A2", "1", "0", "60.0", "-60.0"},
                                  {kJansen, "JANSEN BV", "1", "100.0", "0", "100.0"}}};
  expectDataset(Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN), expected);
  // The query the list stands for groups the same way.
  tallymar::db::Connection db;
  ASSERT_TRUE(tallymar::analyses::openDataSet(db));
  auto st = db.prepare(Pelterix::AnalyseQuery(Pelterix::kTotalsPerPartyIBAN).sql + " ORDER BY 1, 2");
  EXPECT_EQ(rowsOf(tallymar::analyses::datasetFromRows(st, "SSIRRR")), expected.rows);
}

// A direction counts as the balances and the exports count it: one beginning with
// "D" or "d" is a debit, any other (lower case, an unknown code, none) a credit.
TEST_F(AnalysesTest, DirectionsInAnyFormSignAsTheBalancesCountThem) {
  createDataSet();
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"dbit", "10.00"}, {"D", "20.00"}, {"crdt", "1.00"}, {"", "2.00"}, {"CRDT", "4.00"}, {"DBIT", "100.00"}};
  int day = 1;
  for (const auto& [direction, amount] : rows)
    addTransaction({{"StmtIBAN", kAccountA},
                    {"BookgDt", "2024-11-0" + std::to_string(day++)},
                    {"Amt", amount},
                    {"CdtDbtInd", direction},
                    {"PartyIBAN", kJansen},
                    {"StmtCcy", "EUR"}});
  EXPECT_EQ(columnOf(Pelterix::DSanalyse(Pelterix::kTransactionDetails), 4),
            (std::vector<std::string>{"-10.0", "-20.0", "1.0", "2.0", "4.0", "-100.0"}));
  // A condition on the signed amount finds the debits by the same rule.
  EXPECT_EQ(Pelterix::DSanalyse(Pelterix::kTransactionDetails, {"Amount < ?", {0.0}}).rowcount, 3);
  const std::vector<std::vector<std::string>> totals = {{kJansen, "", "6", "7.0", "130.0", "-123.0"}};
  EXPECT_EQ(rowsOf(Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN)), totals);
  // The query the list stands for counts alike.
  tallymar::db::Connection db;
  ASSERT_TRUE(tallymar::analyses::openDataSet(db));
  auto st = db.prepare(Pelterix::AnalyseQuery(Pelterix::kTotalsPerPartyIBAN).sql);
  EXPECT_EQ(rowsOf(tallymar::analyses::datasetFromRows(st, "SSIRRR")), totals);
}

// A detail row stored with Details in other letters ("TRUE", "True": a data set
// from elsewhere, an older version) counts its own amount in the lists as in the
// exports: what the lists add up is what the exported statement moves.
TEST_F(AnalysesTest, DetailRowsInAnyLetterCaseCountAsTheExportsCountThem) {
  createDataSet();
  addBalance({{"StmtIBAN", kAccountA}, {"StmtId", "1"}, {"StmtElctrncSeqNb", "1"}, {"Tp", "PRCD"}, {"Ccy", "EUR"},
              {"Dt", "2024-11-01"}, {"CdtDbtInd", "CRDT"}, {"Amt", "100.00"}});
  // One entry of 50.00 in two details of 30.00 and 20.00, and a debit of 10.00.
  const struct {
    const char *details, *amount, *detailAmount, *direction;
  } rows[] = {{"TRUE", "50.00", "30.00", "CRDT"}, {"True", "50.00", "20.00", "CRDT"}, {"false", "10.00", "", "DBIT"}};
  for (const auto& r : rows)
    addTransaction({{"StmtIBAN", kAccountA}, {"StmtId", "1"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                    {"BookgDt", "2024-11-04"}, {"ValDt", "2024-11-04"}, {"Details", r.details}, {"Amt", r.amount},
                    {"AmtDtlsAmt", r.detailAmount}, {"CdtDbtInd", r.direction}, {"PartyIBAN", kJansen}});
  EXPECT_EQ(columnOf(Pelterix::DSanalyse(Pelterix::kTransactionDetails), 4),
            (std::vector<std::string>{"30.0", "20.0", "-10.0"}));
  EXPECT_EQ(rowsOf(Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN)),
            (std::vector<std::vector<std::string>>{{kJansen, "", "3", "50.0", "10.0", "40.0"}}));
  const Dataset months = Pelterix::DStransactiesPerPeriode();
  EXPECT_EQ(columnOf(months, months.colcount), (std::vector<std::string>{"50.0", "-10.0"}));
  // The exports: the statement opens at 100.00 and closes at 140.00.
  const struct {
    const char* format;
    const char* file;
    std::vector<std::string> texts;
  } exports[] = {{"MT940", "out.sta", {":60F:C241103EUR100,00", ":62F:C241104EUR140,00"}},
                 {"OFX", "out.ofx", {"<BALAMT>140.00"}}};
  for (const auto& e : exports) {
    const fs::path out = outputs() / e.file;
    ASSERT_TRUE(ExportAs(e.format, out).done()) << e.format;
    const std::string text = readFile(out);
    for (const std::string& expected : e.texts) EXPECT_NE(text.find(expected), std::string::npos) << text;
  }
}

TEST_F(AnalysesTest, RowsWithoutAccountNeverMakeAnAccount) {
  fillCardPayments();
  // Each payee without an account is a group of its own, by its upper-cased name;
  // a missing and an empty account are one, and so are a missing and an empty name.
  const ExpectedDataset totals{{"PartyIBAN", "PartyNm", "LineCount", "CashIN", "CashOUT", "Saldo"},
                               {1, 1, 5, 2, 2, 2},
                               {{"", "", "2", "0", "4.0", "-4.0"},
                                {"", "ALBERT HEIJN 1016", "2", "0", "11.94", "-11.94"},
                                {"", "SHELL A2", "1", "0", "34.5", "-34.5"},
                                {"", "TEST *SERVICES", "1", "0", "1.0", "-1.0"},
                                {"", "ZO VITAL", "2", "0", "2.0", "-2.0"},
                                {kJansen, "JANSEN B.V.", "2", "200.0", "0", "200.0"}}};
  expectDataset(Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN), totals);
  // No account is not an account used under many names, nor one of a name's accounts.
  const std::vector<std::vector<std::string>> severalNames{{kJansen, "2"}};
  expectDataset(Pelterix::DSanalyse(Pelterix::kIBANsWithSeveralNames),
                {{"PartyIBAN", "countPartyNM"}, {1, 5}, severalNames});
  // The rows with neither a name nor an account have nothing to list.
  const std::vector<std::vector<std::string>> names{
      {"JANSEN B.V.", "1", kJansen}, {"JANSEN BV", "1", kJansen}, {"ALBERT HEIJN 1016", "0", ""},
      {"SHELL A2", "0", ""},         {"TEST *SERVICES", "0", ""}, {"ZO VITAL", "0", ""}};
  EXPECT_EQ(rowsOf(Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs)), names);
  // The invalid IBANs list no account once.
  expectDataset(Pelterix::DSongeldigeIBAN(), {{"PartyIBAN"}, {1}, {{""}}});

  // The queries the lists stand for group the same way.
  tallymar::db::Connection db;
  ASSERT_TRUE(tallymar::analyses::openDataSet(db));
  auto run = [&](int64_t type, const std::string& letters) {
    auto st = db.prepare(Pelterix::AnalyseQuery(type).sql);
    return sortedFrom(rowsOf(tallymar::analyses::datasetFromRows(st, letters)), 0);
  };
  EXPECT_EQ(run(Pelterix::kTotalsPerPartyIBAN, "SSIRRR"), totals.rows);
  EXPECT_EQ(run(Pelterix::kIBANsWithSeveralNames, "SI"), severalNames);
  EXPECT_EQ(run(Pelterix::kNamesWithTheirIBANs, "SIS"), sortedFrom(names, 0));
  // Within a scope too.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountA}, false, true, "2019-01-01", "2019-01-31");
  EXPECT_EQ(run(Pelterix::kIBANsWithSeveralNames, "SI"), (std::vector<std::vector<std::string>>{}));
  EXPECT_EQ(Pelterix::DSanalyse(Pelterix::kIBANsWithSeveralNames).rowcount, 0);
}

TEST_F(AnalysesTest, NamesAndIBANsUsedTogether) {
  fillTransactions();
  // "Jansen BV" and "Jansen B.V." share one IBAN; "Kas" and "KAS" are one name.
  expectDataset(Pelterix::DSanalyse(Pelterix::kIBANsWithSeveralNames),
                {{"PartyIBAN", "countPartyNM"}, {1, 5}, {{kJansen, "2"}}});

  const Dataset names = Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs);
  EXPECT_EQ(names.sHead, (std::vector<std::string>{"PartyNM", "countIBAN", "IBANlijst"}));
  EXPECT_EQ(names.stype, (std::vector<int64_t>{1, 5, 1}));
  // Largest count first; the order of equal counts is the database's.
  EXPECT_EQ(sortedFrom(rowsOf(names), 1),
            (std::vector<std::vector<std::string>>{{"JANSEN B.V.", "2", kJansen + "," + kJansenLower},
                                                   {"JANSEN BV", "1", kJansen},
                                                   {"KAS", "0", ""},
                                                   {"MUELLER GMBH", "1", kMueller},
                                                   {"O'BRIEN LTD", "1", kOBrien},
                                                   {"SPATIE", "1", kBlanks},
                                                   {"XANDER", "1", kXander}}));
}

TEST_F(AnalysesTest, RowsWithoutNameNeverMakeAName) {
  createDataSet();
  // A bank file that gives accounts without names (as CODA detail records do): six
  // counter-parties, one of them twice, beside a named one that also pays without
  // its name, and rows with neither.
  struct Row {
    const char* name;  // nullptr: no name stored
    const char* iban;  // nullptr: no account stored
  } rows[] = {{nullptr, "BE68539007547034"}, {"", "BE71096123456769"},       {nullptr, "BE43068999999501"},
              {nullptr, "BE62510007547061"}, {"", "BE68539007547034"},       {nullptr, "BE56001234567888"},
              {"", "BE02310123456743"},      {"Jansen BV", kJansen.c_str()}, {nullptr, kJansen.c_str()},
              {nullptr, nullptr},            {"", ""}};
  for (const Row& r : rows) {
    std::map<std::string, std::string> columns{{"StmtIBAN", kAccountA}, {"BookgDt", "2024-05-01"}, {"Amt", "1.89"},
                                               {"CdtDbtInd", "DBIT"},   {"StmtCcy", "EUR"}};
    if (r.name) columns["PartyNm"] = r.name;
    if (r.iban) columns["PartyIBAN"] = r.iban;
    addTransaction(columns);
  }
  // Each account without a name is a line of its own; no line joins them under an
  // empty name.
  const std::vector<std::vector<std::string>> names{
      {"", "1", "BE02310123456743"}, {"", "1", "BE43068999999501"}, {"", "1", "BE56001234567888"},
      {"", "1", "BE62510007547061"}, {"", "1", "BE68539007547034"}, {"", "1", "BE71096123456769"},
      {"", "1", kJansen},            {"JANSEN BV", "1", kJansen}};
  const Dataset listed = Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs);
  EXPECT_EQ(sortedFrom(rowsOf(listed), 0), names);
  EXPECT_EQ(columnOf(listed, 2), std::vector<std::string>(names.size(), "1"));
  // The query the list stands for, within a scope too.
  tallymar::db::Connection db;
  ASSERT_TRUE(tallymar::analyses::openDataSet(db));
  auto run = [&] {
    const Pelterix::Query q = Pelterix::AnalyseQuery(Pelterix::kNamesWithTheirIBANs);
    auto st = db.prepare(q.sql);
    tallymar::analyses::bindAll(st, q.params);
    return sortedFrom(rowsOf(tallymar::analyses::datasetFromRows(st, "SIS")), 0);
  };
  EXPECT_EQ(run(), names);
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountA}, false, true, "2024-05-01", "2024-05-31");
  EXPECT_EQ(run(), names);
  EXPECT_EQ(sortedFrom(rowsOf(Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs)), 0), names);
  // Nor are the rows without a name one payer of doubles: only two rows of one
  // account are, and the rows with neither a name nor an account are nobody's.
  expectDataset(Pelterix::DSdubbeleTransacties("DBIT", 14, Pelterix::DisplayLocale::C()),
                {{"amnt", "CdtDbtInd", "PartyIBAN", "PartyNm", "CountDouble", "Remark1", "Remark2", "Remark3"},
                 {2, 4, 1, 1, 5, 1, 1, 1},
                 {{"1.89", "DBIT", "BE68539007547034", "", "2", "Double within 0 days", "Ustrd both empty", ""},
                  {"1.89", "DBIT", kJansen, "JANSEN BV", "2", "Double within 0 days", "Ustrd both empty", ""}}});
}

TEST_F(AnalysesTest, AccentedNamesInOtherCaseAreOneName) {
  createDataSet();
  for (const char* name : {"Caf\xC3\xA9 Zo\xC3\xAB", "CAF\xC3\x89 ZO\xC3\x8B", "caf\xC3\xA9 zo\xC3\xAB"})
    addTransaction({{"StmtIBAN", kAccountA}, {"BookgDt", "2024-05-01"}, {"Amt", "10.00"}, {"CdtDbtInd", "DBIT"},
                    {"PartyNm", name}, {"PartyIBAN", kXander}, {"StmtCcy", "EUR"}});
  // One IBAN with one name: nothing to report.
  EXPECT_EQ(Pelterix::DSanalyse(Pelterix::kIBANsWithSeveralNames).rowcount, 0);
  expectDataset(Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs),
                {{"PartyNM", "countIBAN", "IBANlijst"}, {1, 5, 1}, {{"CAF\xC3\x89 ZO\xC3\x8B", "1", kXander}}});
}

TEST_F(AnalysesTest, CounterPartyDrillDowns) {
  fillTransactions();
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountA}, false, false, "", "");
  struct Case {
    std::string what;
    Pelterix::ResultList result;
    std::string title;
    std::vector<std::string> dates;  // booking dates of the rows listed
  } cases[] = {
      {"IBAN", Pelterix::ShowIBAN(kJansen), "T347 IBAN #" + kJansen, {"2024-01-02", "2024-01-17"}},
      // A quote in a cell is a value, not SQL.
      {"quoted IBAN", Pelterix::ShowIBAN("X' OR '1'='1"), "T347 IBAN #X' OR '1'='1", {}},
      // The name as stored (transaction details) and upper-cased (totals) alike.
      {"name", Pelterix::ShowNM("O'Brien Ltd"), "T347 PartyNM #O'Brien Ltd", {"2024-02-05", "2024-03-01"}},
      {"upper name", Pelterix::ShowNM("O'BRIEN LTD"), "T347 PartyNM #O'BRIEN LTD", {"2024-02-05", "2024-03-01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.sWindowName, c.title);
    ASSERT_TRUE(c.result.Dshare);
    EXPECT_EQ(c.result.Dshare->sHead, kDetailsHeads);
    EXPECT_EQ(columnOf(*c.result.Dshare, 2), c.dates);
  }
  // The scope applies: the empty IBAN matches only account B's rows, which are out of it.
  EXPECT_EQ(Pelterix::ShowIBAN("").Dshare->rowcount, 0);
  RIVIruFUNCT::sMainFilter = std::string();
  // An empty IBAN finds the rows stored with an empty IBAN, not those without one.
  const auto empty = Pelterix::ShowIBAN("");
  EXPECT_EQ(columnOf(*empty.Dshare, 2), (std::vector<std::string>{"2024-01-06", "2024-04-01", "2024-04-01"}));
  EXPECT_EQ(empty.query.sql, kDetailsSelect + " WHERE PartyIBAN = ? ORDER BY BookgDt ASC");
  EXPECT_EQ(empty.sWindowName, "T347 IBAN #");
}

TEST_F(AnalysesTest, WithoutDataSetEveryListIsEmpty) {
  for (int64_t type : {1, 2, 4, 5, 8}) EXPECT_EQ(Pelterix::DSanalyse(type).colcount, 0) << type;
  EXPECT_EQ(Pelterix::DSSaldoOverzicht().colcount, 0);
  EXPECT_EQ(Pelterix::DSdayoftheweek().colcount, 0);
  // The pivot and Benford's test say nothing more; the duplicate search and the
  // IBAN check keep their note.
  const struct {
    const char* name;
    Pelterix::NotedList list;
    const char* note;
  } noted[] = {
      {"pivot", Pelterix::DStransactiesPerPeriode(), ""},
      {"Benford", Pelterix::DSbenfordLaw(false, false, Pelterix::DisplayLocale::C()), ""},
      {"duplicates", Pelterix::DSdubbeleTransacties("DBIT", 14, Pelterix::DisplayLocale::C()), "T367"},
      {"IBANs", Pelterix::DSongeldigeIBAN(), "T360"},
  };
  for (const auto& c : noted) {
    EXPECT_EQ(c.list.colcount, 0) << c.name;
    EXPECT_EQ(c.list.sExtraInfo, c.note) << c.name;
  }
}

TEST_F(AnalysesTest, AFailingQueryGivesAnEmptyList) {
  // A data-set file without the tables the queries read.
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), true));
    db.executeOrThrow(tallymar::schema::kCreateGeneriek);
  }
  for (int64_t type : {1, 2, 4, 5, 8}) EXPECT_EQ(Pelterix::DSanalyse(type).colcount, 0) << type;
  EXPECT_EQ(Pelterix::DSSaldoOverzicht().colcount, 7);
  EXPECT_EQ(Pelterix::DSSaldoOverzicht().rowcount, 0);
  EXPECT_EQ(Pelterix::DSdayoftheweek().colcount, 3);
  EXPECT_EQ(Pelterix::DSdayoftheweek().rowcount, 0);
  EXPECT_EQ(Pelterix::DSbenfordLaw(false, false, Pelterix::DisplayLocale::C()).colcount, 5);
  EXPECT_EQ(Pelterix::DSbenfordLaw(false, false, Pelterix::DisplayLocale::C()).rowcount, 0);
  const Pelterix::NotedList ibans = Pelterix::DSongeldigeIBAN();
  EXPECT_EQ(ibans.colcount, 1);
  EXPECT_EQ(ibans.rowcount, 0);
  EXPECT_EQ(ibans.sExtraInfo, "");
  // The pivot and the duplicate search say why their list is empty.
  const Pelterix::NotedList pivot = Pelterix::DStransactiesPerPeriode();
  EXPECT_EQ(pivot.rowcount, 0);
  EXPECT_EQ(pivot.sExtraInfo, "T451 no such table: Transactions");
  const Pelterix::NotedList doubles = Pelterix::DSdubbeleTransacties("DBIT", 14, Pelterix::DisplayLocale::C());
  EXPECT_EQ(doubles.colcount, 8);
  EXPECT_EQ(doubles.rowcount, 0);
  EXPECT_EQ(doubles.sExtraInfo, "T451 no such table: Transactions");
}

}  // namespace
