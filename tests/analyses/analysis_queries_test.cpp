// The common query runner and the counter-party drill-downs.
#include "analyses_fixture.h"

#include "analyses/analysis_support.h"
#include "analyses/iban.h"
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
  // A missing and an empty account are two groups, the missing one first. A group
  // of rows without an account shows a name only where all its rows carry it: the
  // missing one holds a row without a name beside "Kas", the empty one only "Kas" in
  // two cases. Every group counts all its rows.
  expectDataset(Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN),
                {{"PartyIBAN", "PartyNm", "LineCount", "CashIN", "CashOUT", "Saldo"},
                 {1, 1, 5, 2, 2, 2},
                 {{"", "", "3", "0", "125.0", "-125.0"},
                  {"", "KAS", "3", "0.004", "120.0", "-119.996"},
                  {kMueller, "MUELLER GMBH", "1", "0", "42.0", "-42.0"},
                  {kOBrien, "O'BRIEN LTD", "2", "500.0", "0", "500.0"},
                  {kJansen, "JANSEN B.V.", "2", "0", "200.0", "-200.0"},
                  {kBlanks, "SPATIE", "1", "0", "15.0", "-15.0"},
                  {kXander, "XANDER", "2", "0", "151.0", "-151.0"},
                  {kJansenLower, "JANSEN B.V.", "2", "0", "300.0", "-300.0"}}});
}

TEST_F(AnalysesTest, GroupsWithoutAccountShowANameOnlyWhereTheirRowsShareIt) {
  createDataSet();
  // A card statement: one payee without any account, in both directions; three
  // payees with an empty account, one written in another case; beside one transfer
  // with an account.
  struct Row {
    const char* name;
    const char* iban;  // nullptr: no counter-account stored at all
    const char* amount;
    const char* direction;
  } rows[] = {
      {"ALBERT HEIJN 1016", nullptr, "12.50", "DBIT"},
      {"Jumbo Utrecht", "", "30.00", "DBIT"},
      {"Albert Heijn 1016", "", "7.25", "DBIT"},
      {"Albert Heijn 1016", nullptr, "2.00", "CRDT"},
      {"SHELL A2", "", "60.00", "DBIT"},
      {"Jansen BV", kJansen.c_str(), "100.00", "CRDT"},
  };
  for (const Row& r : rows) {
    std::map<std::string, std::string> columns{{"StmtIBAN", kAccountA}, {"BookgDt", "2024-11-15"},
                                               {"Amt", r.amount},       {"CdtDbtInd", r.direction},
                                               {"PartyNm", r.name},     {"StmtCcy", "EUR"}};
    if (r.iban) columns["PartyIBAN"] = r.iban;
    addTransaction(columns);
  }
  // The sums of three payees are not shown under one of them.
  const ExpectedDataset expected{{"PartyIBAN", "PartyNm", "LineCount", "CashIN", "CashOUT", "Saldo"},
                                 {1, 1, 5, 2, 2, 2},
                                 {{"", "ALBERT HEIJN 1016", "2", "2.0", "12.5", "-10.5"},
                                  {"", "", "3", "0", "97.25", "-97.25"},
                                  {kJansen, "JANSEN BV", "1", "100.0", "0", "100.0"}}};
  expectDataset(Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN), expected);
  // The query the list stands for groups and names the same way.
  tallymar::db::Connection db;
  ASSERT_TRUE(tallymar::analyses::openDataSet(db));
  auto st = db.prepare(Pelterix::AnalyseQuery(Pelterix::kTotalsPerPartyIBAN).sql);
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

// The counter-party lists beside their plain queries, on rows without an account
// (missing and empty), without a name (missing and empty) and with two names for
// one account.
TEST_F(AnalysesTest, CounterPartyListsBesideTheirQueries) {
  fillCardPayments();
  // Totals: a group for the missing account, one for the empty one, one per account.
  const Dataset totals = Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN);
  expectDataset(totals, {{"PartyIBAN", "PartyNm", "LineCount", "CashIN", "CashOUT", "Saldo"},
                         {1, 1, 5, 2, 2, 2},
                         {{"", "", "6", "0", "50.44", "-50.44"},
                          {"", "", "4", "0", "10.97", "-10.97"},
                          {kJansen, "JANSEN B.V.", "3", "200.0", "3.0", "197.0"}}});
  // The plain query agrees but in two cells of the rows without any account: it
  // counts none of them (a count of the account, which they lack, beside their
  // money), and it shows one payee's name over the rows of five.
  auto bare = queryRows(kTotalsQuery);
  ASSERT_EQ(bare.size(), 3u);
  EXPECT_EQ(bare[0][2], "0");
  EXPECT_EQ(bare[0][1], "ALBERT HEIJN 1016");
  bare[0][2] = "6";
  bare[0][1] = "";
  EXPECT_EQ(rowsOf(totals), bare);

  // An account under several names: the missing and the empty account each hold
  // rows of four names.
  const Dataset severalNames = Pelterix::DSanalyse(Pelterix::kIBANsWithSeveralNames);
  expectDataset(severalNames, {{"PartyIBAN", "countPartyNM"}, {1, 5}, {{"", "4"}, {"", "4"}, {kJansen, "2"}}});
  EXPECT_EQ(rowsOf(severalNames), queryRows(kSeveralNamesQuery));

  // Every name with its accounts: the missing name and the empty one each a line
  // (both shown empty); an empty account counts as one, a missing one as none.
  const Dataset names = Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs);
  expectDataset(names, {{"PartyNM", "countIBAN", "IBANlijst"},
                        {1, 5, 1},
                        {{"", "1", kJansen},
                         {"", "1", ""},
                         {"ALBERT HEIJN 1016", "1", ""},
                         {"JANSEN B.V.", "1", kJansen},
                         {"JANSEN BV", "1", kJansen},
                         {"KIOSK", "1", ""},
                         {"ZO VITAL", "1", ""},
                         {"SHELL A2", "0", ""},
                         {"TEST *SERVICES", "0", ""}}});
  // Lines of one count come in an order the query leaves open.
  EXPECT_EQ(sortedFrom(rowsOf(names), 0), sortedFrom(queryRows(kNamesQuery), 0));

  // The invalid IBANs: one empty line for each form.
  std::vector<std::vector<std::string>> invalid;
  for (const auto& value : queryRows(kIBANValuesQuery)) {
    IBANclass check;
    check.sIBAN = value[0];
    if (!check.bIBANvalid()) invalid.push_back(value);
  }
  EXPECT_EQ(invalid, (std::vector<std::vector<std::string>>{{""}, {""}}));
  expectDataset(Pelterix::DSongeldigeIBAN(), {{"PartyIBAN"}, {1}, invalid});

  // The queries the lists stand for group the same way, within a scope too.
  tallymar::db::Connection db;
  ASSERT_TRUE(tallymar::analyses::openDataSet(db));
  auto run = [&](int64_t type) {
    const Pelterix::Query q = Pelterix::AnalyseQuery(type);
    auto st = db.prepare(q.sql);
    tallymar::analyses::bindAll(st, q.params);
    std::vector<std::vector<std::string>> rows;
    while (st.step()) {
      rows.emplace_back();
      for (int c = 0; c < st.columnCount(); ++c) rows.back().push_back(st.text(c));
    }
    return rows;
  };
  EXPECT_EQ(run(Pelterix::kTotalsPerPartyIBAN), rowsOf(totals));
  EXPECT_EQ(run(Pelterix::kIBANsWithSeveralNames), rowsOf(severalNames));
  EXPECT_EQ(sortedFrom(run(Pelterix::kNamesWithTheirIBANs), 0), sortedFrom(rowsOf(names), 0));
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountA}, false, true, "2019-01-01", "2019-01-31");
  const std::vector<std::vector<std::string>> january{{"", "3"}, {"", "2"}};
  EXPECT_EQ(run(Pelterix::kIBANsWithSeveralNames), january);
  EXPECT_EQ(rowsOf(Pelterix::DSanalyse(Pelterix::kIBANsWithSeveralNames)), january);
}

TEST_F(AnalysesTest, NamesAndIBANsUsedTogether) {
  fillTransactions();
  // "Jansen BV" and "Jansen B.V." share one IBAN; "Kas" and "KAS" are one name.
  expectDataset(Pelterix::DSanalyse(Pelterix::kIBANsWithSeveralNames),
                {{"PartyIBAN", "countPartyNM"}, {1, 5}, {{kJansen, "2"}}});

  const Dataset names = Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs);
  EXPECT_EQ(names.sHead, (std::vector<std::string>{"PartyNM", "countIBAN", "IBANlijst"}));
  EXPECT_EQ(names.stype, (std::vector<int64_t>{1, 5, 1}));
  // Largest count first; the order of equal counts is the database's. "Kas" is paid
  // with an empty account (one) and without any (none); the row without a name has
  // no account either.
  EXPECT_EQ(sortedFrom(rowsOf(names), 1),
            (std::vector<std::vector<std::string>>{{"JANSEN B.V.", "2", kJansen + "," + kJansenLower},
                                                   {"", "0", ""},
                                                   {"JANSEN BV", "1", kJansen},
                                                   {"KAS", "1", ""},
                                                   {"MUELLER GMBH", "1", kMueller},
                                                   {"O'BRIEN LTD", "1", kOBrien},
                                                   {"SPATIE", "1", kBlanks},
                                                   {"XANDER", "1", kXander}}));
  EXPECT_EQ(rowsOf(names).back(), (std::vector<std::string>{"", "0", ""}));
}

TEST_F(AnalysesTest, RowsWithoutNameAreListedUnderTheirOwnName) {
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
  // The missing name and the empty one are each one line, with every account they
  // were met with (an empty account counted as one, listed as an empty text).
  const std::vector<std::vector<std::string>> names{
      {"", "5", "BE68539007547034,BE43068999999501,BE62510007547061,BE56001234567888," + kJansen},
      {"", "4", "BE71096123456769,BE68539007547034,BE02310123456743,"},
      {"JANSEN BV", "1", kJansen}};
  EXPECT_EQ(rowsOf(Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs)), names);
  EXPECT_EQ(queryRows(kNamesQuery), names);
  // The query the list stands for, within a scope too.
  tallymar::db::Connection db;
  ASSERT_TRUE(tallymar::analyses::openDataSet(db));
  auto run = [&] {
    const Pelterix::Query q = Pelterix::AnalyseQuery(Pelterix::kNamesWithTheirIBANs);
    auto st = db.prepare(q.sql);
    tallymar::analyses::bindAll(st, q.params);
    return rowsOf(tallymar::analyses::datasetFromRows(st, "SIS"));
  };
  EXPECT_EQ(run(), names);
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountA}, false, true, "2024-05-01", "2024-05-31");
  EXPECT_EQ(run(), names);
  EXPECT_EQ(rowsOf(Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs)), names);
  // Nor are the rows without a name one payer of doubles: only two rows of one
  // account are; the row without any account and the one with an empty account are
  // two groups of one row each.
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
