// A bookkeeper's afternoon through the jobs the window runs: three banks' files
// imported in one job, a cut file whose import fails, exports of the whole data set
// and of one account's period, an export refused for its target, a conversion to
// another currency, and every export imported again. After each step the money must
// be the banks': each account opens and closes where its statements say, and every
// statement adds up.
#include <cmath>
#include <map>

#include "currency/currency_conversion.h"
#include "currency/ecb_rates.h"
#include "jobs/format_registry.h"
#include "jobs/job_runner.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "store/balance_lookup.h"
#include "store/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
namespace codes = tallymar::jobs::codes;
using tallymar::Status;
using tallymar::jobs::JobRunner;
using tallymar::jobs::StandardFormats;

namespace {

// Per account: its first opening and its last closing balance, in cents.
using Ends = std::map<std::string, std::pair<int64_t, int64_t>>;

int64_t cents(double amount) { return std::llround(amount * 100); }

class UserJourneyTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    RIVIruFUNCT::bUSEvalDT = false;
    RIVIruFUNCT::iBankSELECTED = 1;  // the bank layout the start-up gives a new user
  }

  static Status run(const char* action, const std::vector<fs::path>& files, const std::string& code = "") {
    ErrorModule::ResetERROR();
    CAMTMT940::bCancel = false;
    CAMTMT940::sBANKactie = std::string(action);
    CAMTMT940::sBANKtype = code;
    CAMTMT940::fBankFiles = files;
    return JobRunner(StandardFormats()).Run(tallymar::jobs::ProgramStateOrder());
  }

  Ends ends() const {
    Ends out;
    tallymar::BalanceLookup lookup(dataSet(), false);
    for (const tallymar::StatementBalances& s : lookup.statements()) {
      auto [it, added] = out.try_emplace(s.account, cents(s.opening), cents(s.closing()));
      if (!added) it->second.second = cents(s.closing());
    }
    return out;
  }

  // Exports the data set, as the window's export does, to outputs()/<name>.
  fs::path exportAs(const std::string& code, const std::string& name) {
    const fs::path target = outputs() / name;
    EXPECT_EQ(run("WRITE", {target}, code), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    return target;
  }
};

}  // namespace

TEST_F(UserJourneyTest, ThreeBanksImportedExportedScopedConvertedAndReadBackKeepTheirMoney) {
  const fs::path sns = fixture("mt940/back_valued.sta"), ing = fixture("mt940/ing.sta"),
                 abn = fixture("currency/two_statements_details.xml");
  const Ends banks = {{"NL16SNSB1234567809", {50000, 56745}},
                      {"NL69INGB0123456789", {123456, 144246}},
                      {"NL91ABNA0417164300", {50000, 63537}}};

  ASSERT_EQ(run("READ", {sns, abn, ing}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(ends(), banks);
  expectStatementsBalance(dataSet());

  // A file cut in the middle fails its import, and the data set before it stays.
  const std::string camt = readFile(abn);
  const fs::path cut = homeFile("imports/cut.xml", camt.substr(0, camt.size() / 2));
  EXPECT_EQ(run("READ", {cut}), Status::Failed);
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_EQ(ends(), banks);

  // One account's period: the export opens at its balance on the period's first day.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL16SNSB1234567809"}, false, true, "2014-01-19", "2014-01-31");
  const fs::path scoped = exportAs(codes::kMt940, "scoped.sta");
  RIVIruFUNCT::sMainFilter = std::string();

  // An export refused for its target leaves the next one untouched.
  EXPECT_EQ(run("WRITE", {home() / "in the data folder.sta"}, codes::kMt940), Status::Failed);
  EXPECT_FALSE(fs::exists(home() / "in the data folder.sta"));
  const fs::path mt940 = exportAs(codes::kMt940, "all.sta");
  const fs::path camt053 = exportAs(codes::kCamt053, "all.xml");
  const fs::path ofx = exportAs(codes::kOfx, "all.ofx");

  // Converted at two dollars to the euro, every balance doubles with its movements.
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  ECBfunctions manualRate;
  const auto converted = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", false, 2.0}, manualRate, "2024-01-01");
  ASSERT_EQ(converted.result, tallymar::currency::ConversionResult::Converted) << converted.message;
  Ends doubled = banks;
  for (auto& [account, pair] : doubled) pair = {pair.first * 2, pair.second * 2};
  EXPECT_EQ(ends(), doubled);
  const fs::path usd = exportAs(codes::kCamt053, "usd.xml");

  // Each export, imported again, gives the same money (OFX states closing balances
  // only, so only its closings are the bank's).
  const struct {
    fs::path file;
    Ends expected;
    bool closingsOnly;
  } readBack[] = {{scoped, {{"NL16SNSB1234567809", {48000, 56745}}}, false},
                  {mt940, banks, false},
                  {camt053, banks, false},
                  {ofx, banks, true},
                  {usd, doubled, false}};
  for (const auto& r : readBack) {
    SCOPED_TRACE(r.file.filename().string());
    ASSERT_EQ(run("READ", {r.file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    Ends got = ends();
    if (r.closingsOnly)
      for (auto& [account, pair] : got) pair.first = r.expected.count(account) ? r.expected.at(account).first : 0;
    EXPECT_EQ(got, r.expected);
    expectStatementsBalance(dataSet());
  }
  EXPECT_EQ(queryValue("SELECT GROUP_CONCAT(DISTINCT Ccy) FROM Balansen"), "USD");
}
