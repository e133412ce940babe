// Benford's first-digit test, the amounts of one digit and the transactions of one
// amount.
#include "analyses_fixture.h"

#include "platform/number_text.h"

using namespace tallymar::test;

namespace {

const std::vector<std::string> kBenfordHeads = {"T329", "Freq. IST", "Freq. SOLL", "% IST", "% SOLL"};
const std::vector<int64_t> kBenfordTypes = {4, 5, 5, 2, 2};
// Benford's shares of the digits 1 to 9 in percent: log10(1 + 1/d) * 100.
const char* const kShares[] = {"30.102999566398115", "17.609125905568124", "12.49387366082999",
                               "9.69100130080564",   "7.918124604762481",  "6.694678963061322",
                               "5.799194697768673",  "5.115252244738128",  "4.575749056067514"};

// The verdict split into the text before the p-value, the p-value and the text after it.
struct Verdict {
  std::string head, pValue, tail;
};
Verdict splitVerdict(const std::string& text) {
  const size_t p = text.find("T335 ") + 5;
  const size_t end = text.find(". ", p);
  return {text.substr(0, p), text.substr(p, end - p), text.substr(end)};
}

TEST_F(AnalysesTest, BenfordOnTheFixture) {
  fillTransactions();
  Pelterix::NotedList ds;
  ds = Pelterix::DSbenfordLaw(false, false, Pelterix::DisplayLocale::C());
  // Fifteen amounts count: the zero and the one below a cent do not. The detail rows
  // count with their own amounts (120, 180), credits like debits.
  expectDataset(ds, {kBenfordHeads,
                     kBenfordTypes,
                     {{"1", "5", "5", "33.33333333333333", kShares[0]},
                      {"2", "2", "3", "13.333333333333334", kShares[1]},
                      {"3", "0", "2", "0", kShares[2]},
                      {"4", "1", "1", "6.666666666666667", kShares[3]},
                      {"5", "1", "1", "6.666666666666667", kShares[4]},
                      {"6", "4", "1", "26.666666666666668", kShares[5]},
                      {"7", "2", "1", "13.333333333333334", kShares[6]},
                      {"8", "0", "1", "0", kShares[7]},
                      {"9", "0", "1", "0", kShares[8]}}});
  // Chi-square 14.112 with 8 degrees of freedom: p = 0.0789, no significant deviation.
  const Verdict v = splitVerdict(ds.sExtraInfo);
  EXPECT_EQ(v.head, "T334 14.11 T335 ");
  EXPECT_NEAR(tallymar::parseDouble(v.pValue).value_or(-1), 0.078888, 1e-5);
  EXPECT_EQ(v.tail, ".  T337");

  ds = Pelterix::DSbenfordLaw(false, false, Pelterix::DisplayLocale::Dutch());
  EXPECT_EQ(splitVerdict(ds.sExtraInfo).head, "T334 14,11 T335 ");

  // Within account B: 42, 5, 60 four times, 15 (and the amount below a cent).
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountB}, false, false, "", "");
  ds = Pelterix::DSbenfordLaw(false, false, Pelterix::DisplayLocale::C());
  EXPECT_EQ(columnOf(ds, 2), (std::vector<std::string>{"1", "0", "0", "1", "1", "4", "0", "0", "0"}));
}

TEST_F(AnalysesTest, BenfordVerdicts) {
  createDataSet();
  Pelterix::NotedList ds;
  ds = Pelterix::DSbenfordLaw(false, false, Pelterix::DisplayLocale::C());
  // No amounts: nine rows of zero counts; no deviation to report.
  EXPECT_EQ(columnOf(ds, 2), std::vector<std::string>(9, "0"));
  EXPECT_EQ(columnOf(ds, 3), std::vector<std::string>(9, "0"));
  EXPECT_EQ(columnOf(ds, 4), std::vector<std::string>(9, "0"));
  EXPECT_EQ(columnOf(ds, 5), std::vector<std::string>(kShares, kShares + 9));
  Verdict v = splitVerdict(ds.sExtraInfo);
  EXPECT_EQ(v.head, "T334 0.00 T335 ");
  EXPECT_EQ(v.tail, ".  T337");

  // Ten amounts all beginning with 9: far from Benford, digit 9 deviates most.
  for (int i = 0; i < 10; ++i) addTransaction({{"Amt", "9.50"}, {"CdtDbtInd", i % 2 ? "CRDT" : "DBIT"}});
  ds = Pelterix::DSbenfordLaw(false, false, Pelterix::DisplayLocale::C());
  EXPECT_EQ(columnOf(ds, 3), (std::vector<std::string>{"3", "2", "1", "1", "1", "1", "1", "1", "0"}));
  v = splitVerdict(ds.sExtraInfo);
  EXPECT_EQ(v.tail, ".  T336 9.");
  // 10 * (1 - share) for the empty digits plus (10 - E9)^2 / E9: 208.54.
  EXPECT_EQ(v.head, "T334 208.54 T335 ");
}

TEST_F(AnalysesTest, AmountsOfOneFirstDigit) {
  fillTransactions();
  struct Case {
    int64_t digit;
    std::vector<std::vector<std::string>> rows;  // after the first, in amount order
  } cases[] = {
      // Two rows of 100, then the single ones (the detail amounts, not the entry's 300).
      {1, {{"100.0", "2"}, {"120.0", "1"}, {"15.0", "1"}, {"180.0", "1"}}},
      {6, {{"60.0", "4"}}},
      {3, {}},
  };
  for (const auto& c : cases) {
    const auto result = Pelterix::ShowGetalfreqentie(c.digit, false);
    EXPECT_EQ(CAMTMT940::getal, c.digit);
    EXPECT_EQ(result.sWindowName, "T346 " + std::to_string(c.digit));
    EXPECT_EQ(result.query.params, std::vector<Pelterix::SqlValue>{std::to_string(c.digit)});
    EXPECT_EQ(result.Dshare->sHead, (std::vector<std::string>{"amnt", "LinesCount"}));
    EXPECT_EQ(result.Dshare->stype, (std::vector<int64_t>{1, 5}));
    EXPECT_EQ(sortedFrom(rowsOf(*result.Dshare), 1), c.rows) << c.digit;
  }
  // The scope narrows the digit test.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountB}, false, false, "", "");
  const auto scoped = Pelterix::ShowGetalfreqentie(1, false);
  EXPECT_EQ(rowsOf(*scoped.Dshare), (std::vector<std::vector<std::string>>{{"15.0", "1"}}));
  const std::string& sql = scoped.query.sql;
  EXPECT_EQ(sql.substr(sql.find("=?) ")), "=?)  AND StmtIBAN IN (?) GROUP BY amnt ORDER BY LinesCount DESC");
  EXPECT_EQ(scoped.query.params, (std::vector<Pelterix::SqlValue>{std::string("1"), kAccountB}));
}

TEST_F(AnalysesTest, TransactionsOfOneAmount) {
  fillTransactions();
  struct Case {
    std::string value, converted;
    std::vector<std::string> dates;
  } cases[] = {
      {"75.5", "75.5", {"2024-03-25", "2024-04-08"}},
      {"250.0", "250.0", {"2024-02-05", "2024-03-01"}},  // credits: the sign is dropped
      {"120", "120", {"2024-03-20"}},                    // a detail row by its own amount
      {"12,34", "12.34", {}},
      {"1.234,56", "1234.56", {}},
      {"1234.56", "1234.56", {}},
      {"1,234.56", "1.23456", {}},
      {"abc", "abc", {}},
  };
  for (const auto& c : cases) {
    const auto result = Pelterix::ShowAMNT(c.value);
    EXPECT_EQ(result.sWindowName, "T345 " + c.converted);
    EXPECT_EQ(result.Dshare->colcount, 10) << c.value;
    EXPECT_EQ(columnOf(*result.Dshare, 2), c.dates) << c.value;
  }
  EXPECT_EQ(Pelterix::ShowAMNT("1.234,56").query.params, std::vector<Pelterix::SqlValue>{1234.56});
}

}  // namespace
