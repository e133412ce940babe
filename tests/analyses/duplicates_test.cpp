// Possible duplicate payments and their drill-down.
#include "analyses_fixture.h"

#include "jobs/job_runner.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"
#include "support/error_module.h"

using namespace tallymar::test;

namespace {

const std::vector<std::string> kHeads = {"amnt",        "CdtDbtInd", "PartyIBAN", "PartyNm",
                                         "CountDouble", "Remark1",   "Remark2",   "Remark3"};
const std::vector<int64_t> kTypes = {2, 4, 1, 1, 5, 1, 1, 1};
const auto C = Pelterix::DisplayLocale::C();

TEST_F(AnalysesTest, DuplicateDebits) {
  fillTransactions();
  // Groups by the stored entry amount and IBAN. The two detail rows of one entry
  // share the entry amount, so they are a group, shown with the amount of the first
  // of them; they do not share their own amounts, so they are no pair. Rows without
  // an IBAN form one group per amount and rows with an empty one another, both
  // shown without an IBAN; a pair without any IBAN gets no remarks.
  const Pelterix::NotedList doubles = Pelterix::DSdubbeleTransacties("DBIT", 14, C);
  expectDataset(doubles,
                {kHeads,
                 kTypes,
                 {{"60.0", "DBIT", "", "KAS", "2", "", "", ""},
                  {"60.0", "DBIT", "", "KAS", "2", "Double within 0 days", "Ustrd matchscore: 100 %", ""},
                  {"75.5", "DBIT", kXander, "XANDER", "2", "Double within 14 days", "Ustrd matchscore: 88 %", ""},
                  {"100.0", "DBIT", kJansen, "JANSEN BV", "2", "", "Ustrd matchscore: 98.75 %", ""},
                  {"120.0", "DBIT", kJansenLower, "JANSEN B.V.", "2", "", "", ""}}});
  EXPECT_EQ(doubles.sExtraInfo, "T367");
}

// The files read into a fresh data set as the window's import reads them.
tallymar::Status importFiles(const std::vector<fs::path>& files) {
  CAMTMT940::sBANKactie = std::string("READ");
  CAMTMT940::fBankFiles = files;
  ErrorModule::ResetERROR();
  tallymar::jobs::JobRunner runner;
  return runner.Run(tallymar::jobs::ProgramStateOrder());
}

// The rows of a query with its placeholders bound, every value as the database's
// own text (NULL as the empty text).
std::vector<std::vector<std::string>> boundRows(const std::string& sql, const std::vector<Pelterix::SqlValue>& values) {
  std::vector<std::vector<std::string>> rows;
  tallymar::db::Connection db;
  if (!db.open(RIVIruFUNCT::DataSetFile(), /*create=*/false)) return rows;
  auto st = db.prepare(sql);
  tallymar::db::bindAll(st, values);
  while (st.step()) {
    std::vector<std::string> row;
    for (int c = 0; c < st.columnCount(); ++c) row.push_back(st.text(c));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The list of one direction beside the two queries it is made after, run as
// written over the whole data set. The group query: its groups in its order, with
// their direction, IBAN and count, and the amount shown that of one row of the
// group. The pair query, for a group of two, bound to the amount shown and the
// IBAN: remarks only where it finds exactly two rows, and then the day and
// description remarks of those two. A group without any IBAN gets none. Returns
// how many groups hold rows of different amounts of their own.
int expectListOfTheQueries(const std::string& direction, int64_t dayLimit) {
  const Pelterix::NotedList list = Pelterix::DSdubbeleTransacties(direction, dayLimit, C);
  const auto groups = queryRows(duplicatesQuery(direction));
  // The same groups, with the amounts of their rows and whether their IBAN is missing.
  const auto amounts = queryRows("SELECT GROUP_CONCAT(" + kChosenAmountSql +
                                 ", '|'), MAX(PartyIBAN IS NULL) FROM Transactions WHERE CdtDbtInd = '" + direction +
                                 "' GROUP BY Amt, PartyIBAN HAVING COUNT(*) > 1");
  const std::string pairQuery = "SELECT BookgDt, Ustrd, RmtInfRef FROM Transactions WHERE CdtDbtInd = '" + direction +
                                "' AND " + kChosenAmountSql + " = ? AND PartyIBAN = ? ORDER BY BookgDt";
  EXPECT_EQ(list.rowcount, static_cast<int64_t>(groups.size()));
  EXPECT_EQ(amounts.size(), groups.size());
  int mixed = 0;
  for (size_t r = 0; r < groups.size() && r < amounts.size() && r < static_cast<size_t>(list.rowcount); ++r) {
    const int64_t row = static_cast<int64_t>(r) + 1;
    SCOPED_TRACE(direction + " group " + std::to_string(row) + ": " + tallymar::join(groups[r], " | "));
    EXPECT_EQ(list.GetCell(row, 2), groups[r][1]);
    EXPECT_EQ(list.GetCell(row, 3), groups[r][2]);
    EXPECT_EQ(list.GetCell(row, 5), groups[r][4]);
    const std::optional<double> shown = tallymar::parseDouble(list.GetCell(row, 1));
    if (!shown) {
      ADD_FAILURE() << "not an amount: " << list.GetCell(row, 1);
      continue;
    }
    bool ofTheGroup = false, oneAmount = true;
    for (const std::string& amount : tallymar::split(amounts[r][0], "|")) {
      ofTheGroup = ofTheGroup || tallymar::parseDouble(amount) == shown;
      oneAmount = oneAmount && tallymar::parseDouble(amount) == shown;
    }
    EXPECT_TRUE(ofTheGroup) << list.GetCell(row, 1) << " of " << amounts[r][0];
    mixed += oneAmount ? 0 : 1;
    const std::vector<std::string> remarks = {list.GetCell(row, 6), list.GetCell(row, 7), list.GetCell(row, 8)};
    const auto pair = groups[r][4] == "2" && amounts[r][1] == "0" ? boundRows(pairQuery, {*shown, list.GetCell(row, 3)})
                                                                  : std::vector<std::vector<std::string>>{};
    if (pair.size() != 2) {
      EXPECT_EQ(remarks, (std::vector<std::string>{"", "", ""}));
      continue;
    }
    std::string days;
    const auto first = tallymar::parseIsoDate(pair[0][0], true), second = tallymar::parseIsoDate(pair[1][0], true);
    if (first && second) {
      const int64_t apart = tallymar::daysFromCivil(*second) - tallymar::daysFromCivil(*first);
      if (apart <= dayLimit) days = "Double within " + std::to_string(apart) + " days";
    }
    EXPECT_EQ(remarks[0], days);
    EXPECT_EQ(remarks[1] == "Ustrd both empty", pair[0][1].empty() && pair[1][1].empty()) << remarks[1];
  }
  return mixed;
}

// Statements with details: a CODA collection paid out in two details, a CAMT entry
// whose two details do not make it up and one with two details of other amounts,
// then a credit of one of the CODA details' amounts from its payer, and an entry of
// two details of one amount. The details of one entry are a group, whatever their
// own amounts; a pair only where they share one. A detail and another entry of its
// amount are no group.
TEST_F(AnalysesTest, DuplicatesOfStatementsWithDetailsGroupAsTheirQuery) {
  ASSERT_EQ(importFiles({fixture("other/globalised.cod"), fixture("camt/details_not_making_up.xml"),
                         fixture("camt/foreign_currency_detail.xml")}),
            tallymar::Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  const std::string payer = "BE71096123456769";
  addTransaction({{"StmtIBAN", kAccountA},
                  {"BookgDt", "2024-01-05"},
                  {"Amt", "50.00"},
                  {"CdtDbtInd", "CRDT"},
                  {"Details", "false"},
                  {"PartyIBAN", payer},
                  {"PartyNm", "Jansen BV"},
                  {"Ustrd", "Collecte SEPA 2 posten"}});
  for (int i = 0; i < 2; ++i)
    addTransaction({{"StmtIBAN", kAccountA},
                    {"BookgDt", "2024-02-01"},
                    {"Amt", "80.00"},
                    {"CdtDbtInd", "CRDT"},
                    {"Details", "true"},
                    {"AmtDtlsAmt", "40.00"},
                    {"PartyIBAN", kJansen},
                    {"PartyNm", "Leden"},
                    {"Ustrd", "Contributie 2024"}});
  // A payment of 100.00 and a detail of 100.00 of another entry; the entry of 600.00
  // in details of 400.00 and 200.00.
  expectDataset(
      Pelterix::DSdubbeleTransacties("DBIT", 14, C),
      {kHeads,
       kTypes,
       {{"100.0", "DBIT", "", "", "2", "", "Ustrd both empty", ""}, {"400.0", "DBIT", "", "", "2", "", "", ""}}});
  // The CAMT details of 30.00 and 20.00, without an account and under two names;
  // the entry of two details of 40.00; the CODA details of 250.00 and 50.00, the
  // latter no group with the credit of 50.00.
  expectDataset(Pelterix::DSdubbeleTransacties("CRDT", 14, C),
                {kHeads,
                 kTypes,
                 {{"30.0", "CRDT", "", "", "2", "", "", ""},
                  {"40.0", "CRDT", kJansen, "LEDEN", "2", "Double within 0 days", "Ustrd matchscore: 100 %", ""},
                  {"250.0", "CRDT", payer, "JANSEN BV", "2", "", "", ""}}});
  EXPECT_EQ(expectListOfTheQueries("DBIT", 14), 1);
  EXPECT_EQ(expectListOfTheQueries("CRDT", 14), 2);
}

// Every real statement file read alone: the list forms the groups of its query,
// whose details of one payment are one group.
TEST_F(AnalysesTest, DuplicatesOfCorpusFilesGroupAsTheirQuery) {
  const std::vector<fs::path> files = corpusFiles({"camt053", "camt052", "camt054", "mt940", "mt942", "coda", "ofx"});
  if (files.empty()) GTEST_SKIP() << "shared corpus not present";
  int read = 0, mixed = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    if (importFiles({file}) != tallymar::Status::Done) continue;
    ++read;
    for (const char* direction : {"DBIT", "CRDT"}) mixed += expectListOfTheQueries(direction, 14);
  }
  EXPECT_GT(read, 0);
  EXPECT_GT(mixed, 0) << "no group of details of other amounts of their own";
}

TEST_F(AnalysesTest, DuplicateCreditsInDutch) {
  fillTransactions();
  // Both descriptions empty: the references are compared instead.
  expectDataset(Pelterix::DSdubbeleTransacties("CRDT", 30, Pelterix::DisplayLocale::Dutch()),
                {kHeads,
                 kTypes,
                 {{"250.0", "CRDT", kOBrien, "O'BRIEN LTD", "2", "Double within 25 days", "Ustrd both empty",
                   "RmtInfRef matchscore: 97,5 %"}}});
}

TEST_F(AnalysesTest, DuplicateDayLimit) {
  fillTransactions();
  // The pairs are 0, 14 and 15 calendar days apart (the 14 across the change to
  // summer time); the pair without any IBAN and the details of one entry, which are
  // no pair, get no remark.
  struct Case {
    int64_t limit;
    std::vector<std::string> remarks;
  } cases[] = {
      {-1, {"", "", "", "", ""}},
      {0, {"", "Double within 0 days", "", "", ""}},
      {13, {"", "Double within 0 days", "", "", ""}},
      {14, {"", "Double within 0 days", "Double within 14 days", "", ""}},
      {15, {"", "Double within 0 days", "Double within 14 days", "Double within 15 days", ""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(columnOf(Pelterix::DSdubbeleTransacties("DBIT", c.limit, C), 6), c.remarks) << c.limit;
}

TEST_F(AnalysesTest, DuplicateGroupsOfThreeAndScope) {
  fillTransactions();
  addTransaction({{"StmtIBAN", kAccountA}, {"BookgDt", "2024-04-09"}, {"Amt", "75.5"}, {"CdtDbtInd", "DBIT"},
                  {"PartyIBAN", kXander}, {"Ustrd", "Huur april"}});
  const Dataset ds = Pelterix::DSdubbeleTransacties("DBIT", 14, C);
  ASSERT_EQ(ds.rowcount, 5);
  EXPECT_EQ(rowsOf(ds)[2], (std::vector<std::string>{"75.5", "DBIT", kXander, "XANDER", "3", "", "", ""}));

  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountB}, false, true, "2024-04-01", "2024-04-02");
  expectDataset(
      Pelterix::DSdubbeleTransacties("DBIT", 14, C),
      {kHeads, kTypes, {{"60.0", "DBIT", "", "KAS", "2", "Double within 0 days", "Ustrd matchscore: 100 %", ""}}});
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountB}, false, true, "2024-04-02", "2024-04-30");
  expectDataset(Pelterix::DSdubbeleTransacties("DBIT", 14, C),
                {kHeads, kTypes, {{"60.0", "DBIT", "", "KAS", "2", "", "", ""}}});
}

TEST_F(AnalysesTest, DuplicateWithUnreadableDateStopsWithANote) {
  createDataSet();
  for (const char* date : {"2024-01-01", "31-12-2023"})
    addTransaction({{"BookgDt", date}, {"Amt", "10"}, {"CdtDbtInd", "DBIT"}, {"PartyIBAN", kJansen}});
  const Pelterix::NotedList ds = Pelterix::DSdubbeleTransacties("DBIT", 14, C);
  EXPECT_EQ(ds.sHead, kHeads);
  EXPECT_EQ(ds.rowcount, 0);
  EXPECT_EQ(ds.sExtraInfo, "T452 31-12-2023");
}

TEST_F(AnalysesTest, DuplicatePairWithoutBookingDateIsListedWithoutDayRemark) {
  // Notification rows carry no booking date (NULL or empty); their pairs are listed
  // with their other remarks, and the other groups stay.
  createDataSet();
  addTransaction({{"Amt", "10"}, {"CdtDbtInd", "DBIT"}, {"PartyIBAN", kJansen}, {"Ustrd", "Factuur 7"}});
  addTransaction({{"BookgDt", "2024-01-02"}, {"Amt", "10"}, {"CdtDbtInd", "DBIT"}, {"PartyIBAN", kJansen},
                  {"Ustrd", "Factuur 7"}});
  for (const char* date : {"", ""})
    addTransaction({{"BookgDt", date}, {"Amt", "20"}, {"CdtDbtInd", "DBIT"}, {"PartyIBAN", kXander}});
  for (const char* date : {"2024-01-01", "2024-01-03"})
    addTransaction({{"BookgDt", date}, {"Amt", "30"}, {"CdtDbtInd", "DBIT"}, {"PartyIBAN", kXander}});
  const Pelterix::NotedList doubles = Pelterix::DSdubbeleTransacties("DBIT", 14, C);
  expectDataset(doubles, {kHeads,
                          kTypes,
                          {{"10.0", "DBIT", kJansen, "", "2", "", "Ustrd matchscore: 100 %", ""},
                           {"20.0", "DBIT", kXander, "", "2", "", "Ustrd both empty", ""},
                           {"30.0", "DBIT", kXander, "", "2", "Double within 2 days", "Ustrd both empty", ""}}});
  EXPECT_EQ(doubles.sExtraInfo, "T367");
}

TEST_F(AnalysesTest, DuplicateCardPaymentsBesideTheirQuery) {
  fillCardPayments();
  // Groups by amount and IBAN, whatever the name: two payees paid one amount
  // without any IBAN are a group, shown without a name; two rows with an empty IBAN
  // too, the one without a name beside "Kiosk"; one payee twice without any IBAN
  // shows its name. The rows of one amount without any IBAN and with an empty one
  // are two groups, and only the pair with an empty IBAN is remarked on.
  const Pelterix::NotedList doubles = Pelterix::DSdubbeleTransacties("DBIT", 14, C);
  expectDataset(doubles, {kHeads,
                          kTypes,
                          {{"1.0", "DBIT", "", "", "2", "", "", ""},
                           {"2.0", "DBIT", "", "", "2", "Double within 1 days", "Ustrd both empty", ""},
                           {"5.97", "DBIT", "", "ALBERT HEIJN 1016", "2", "", "", ""}}});
  // The plain query forms the same groups; it shows the name of one row, whichever
  // the database picks, where the list shows one only for rows that share it.
  auto bare = queryRows(duplicatesQuery("DBIT"));
  ASSERT_EQ(bare.size(), 3u);
  for (size_t r = 0; r < bare.size(); ++r) {
    for (size_t c : {0u, 1u, 2u, 4u}) EXPECT_EQ(bare[r][c], doubles.GetCell(static_cast<int64_t>(r) + 1, c + 1));
  }
  EXPECT_EQ(bare[2][3], "ALBERT HEIJN 1016");
  // Credits of one account under two names: the name of one of its rows.
  expectDataset(Pelterix::DSdubbeleTransacties("CRDT", 14, C),
                {kHeads, kTypes, {{"100.0", "CRDT", kJansen, "JANSEN BV", "2", "", "Ustrd both empty", ""}}});
  EXPECT_EQ(queryRows(duplicatesQuery("CRDT")).size(), 1u);

  // The drill-down from a group without an IBAN lists the rows of its amount
  // without one, missing or empty alike, whatever the name handed over.
  struct Case {
    std::string amount, name;
    std::vector<std::string> dates;
  } cases[] = {
      {"1.0", "", {"2019-01-05", "2019-01-05", "2019-01-20"}},
      {"2.0", "KIOSK", {"2019-02-02", "2019-02-03", "2019-02-04"}},
      {"5.97", "ALBERT HEIJN 1016", {"2019-01-03", "2019-01-03", "2019-01-04"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(columnOf(*Pelterix::ShowDoubles(c.amount, "DBIT", "", c.name).Dshare, 2), c.dates) << c.amount;
}

// A direction counts as the balances count it, in whatever form it is stored: a
// debit stored "DBIT" and one stored "dbit" are one direction, and so are a credit
// stored "crdt" and one stored without any.
TEST_F(AnalysesTest, DuplicatesOfOneDirectionInAnyForm) {
  createDataSet();
  const struct {
    const char *date, *amount, *direction;
    const std::string& iban;
  } rows[] = {{"2024-01-01", "10", "DBIT", kJansen}, {"2024-01-03", "10", "dbit", kJansen},
              {"2024-01-01", "20", "D", kXander},    {"2024-01-02", "20", "", kXander},
              {"2024-01-04", "30", "crdt", kOBrien}, {"2024-01-05", "30", "", kOBrien}};
  for (const auto& r : rows)
    addTransaction({{"BookgDt", r.date}, {"Amt", r.amount}, {"CdtDbtInd", r.direction}, {"PartyIBAN", r.iban}});
  expectDataset(Pelterix::DSdubbeleTransacties("DBIT", 14, C),
                {kHeads, kTypes, {{"10.0", "DBIT", kJansen, "", "2", "Double within 2 days", "Ustrd both empty", ""}}});
  expectDataset(Pelterix::DSdubbeleTransacties("CRDT", 14, C),
                {kHeads, kTypes, {{"30.0", "crdt", kOBrien, "", "2", "Double within 1 days", "Ustrd both empty", ""}}});
  // The drill-down from a group lists both of its rows, by the direction shown.
  EXPECT_EQ(columnOf(*Pelterix::ShowDoubles("10.0", "dbit", kJansen, "").Dshare, 2),
            (std::vector<std::string>{"2024-01-01", "2024-01-03"}));
  EXPECT_EQ(columnOf(*Pelterix::ShowDoubles("30.0", "crdt", kOBrien, "").Dshare, 2),
            (std::vector<std::string>{"2024-01-04", "2024-01-05"}));
}

TEST_F(AnalysesTest, DuplicateDrillDown) {
  fillTransactions();
  const std::string amountRule = tallymar::sqlRowAmount() + " = ";
  const std::string debit = " AND (IFNULL(substr(CdtDbtInd, 1, 1), '') IN ('D', 'd')) = ";
  struct Case {
    std::string amount, direction, iban;
    std::string title;
    std::vector<std::string> dates;
  } cases[] = {
      {"75.5",
       "DBIT",
       kXander,
       "T361 " + amountRule + "75.5" + debit + "1 AND PartyIBAN = '" + kXander + "'",
       {"2024-03-25", "2024-04-08"}},
      // No IBAN: the rows without one, missing or empty.
      {"60.0",
       "DBIT",
       "",
       "T361 " + amountRule + "60.0" + debit + "1 AND (PartyIBAN IS NULL OR PartyIBAN = '')",
       {"2024-04-01", "2024-04-01", "2024-04-03", "2024-04-04"}},
      // A detail row by its own amount.
      {"120.0",
       "DBIT",
       kJansenLower,
       "T361 " + amountRule + "120.0" + debit + "1 AND PartyIBAN = '" + kJansenLower + "'",
       {"2024-03-20"}},
      {"100.0", "CRDT", kJansen, "T361 " + amountRule + "100.0" + debit + "0 AND PartyIBAN = '" + kJansen + "'", {}},
  };
  for (const auto& c : cases) {
    const auto result = Pelterix::ShowDoubles(c.amount, c.direction, c.iban, "ignored");
    EXPECT_EQ(result.sWindowName, c.title);
    EXPECT_EQ(columnOf(*result.Dshare, 2), c.dates) << c.title;
  }
  EXPECT_EQ(Pelterix::ShowDoubles("75.5", "DBIT", kXander, "").query.params,
            (std::vector<Pelterix::SqlValue>{75.5, int64_t{1}, kXander}));
  EXPECT_EQ(Pelterix::ShowDoubles("60.0", "DBIT", "", "KAS").query.params,
            (std::vector<Pelterix::SqlValue>{60.0, int64_t{1}}));
}

}  // namespace
