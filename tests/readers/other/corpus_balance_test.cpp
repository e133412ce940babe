// Over the whole shared corpus: the rows each reader stores for a statement add
// up, by the data set's amount rule, from its opening to its closing balance.
#include <map>
#include <string>

#include "platform/plain_text.h"
#include "reader_fixture.h"

using namespace tallymar::test;

namespace {

class CorpusBalanceTest : public ReaderTest {};

// Files whose statements legitimately do not add up, with the reason. Each was
// checked by hand: the file's own balances do not match its own entries (test
// and anonymised sample files with made-up balances), so no reader could make
// them add up.
const std::string kMadeUp = "sample file: its balances do not match its own entries";
const std::map<std::string, std::string> kExceptions = {
    {"genkgo__camt053.v2.all-balance-types.xml", kMadeUp},   // entries +8.85, balances 1.01 -> 4.04
    {"genkgo__camt053.v2.five.decimals.xml", kMadeUp},       // entries +8.85, balances 18.15 -> 27.05
    {"genkgo__camt053.v2.minimal.xml", kMadeUp},             // entries +8.85, balances 18.15 -> -27.00
    {"genkgo__camt053.v2.with-party-ids.xml", kMadeUp},      // the same statement
    {"genkgo__camt053.v4.xml", kMadeUp},                     // no entries, balances 18.15 -> -27.00
    {"genkgo__camt053.v8.xml", kMadeUp},                     // no entries, balances 18.15 -> -27.00
    {"oca-bsi__test-camt053", kMadeUp},                      // entries -12.99, balances 15568.27 -> 15121.12
    {"dovadi__ing_sepa.txt", kMadeUp},                       // 9 entries -296.37, balances 68.20 -> 1005.83
    {"jejik__abnamro.txt", kMadeUp},                         // both statements
    {"libmt94x__ming-ing-provided-example-multiple-messages.txt", kMadeUp},  // entry -15.00, 1000.00 -> 4882.15
    {"wolph-mt940__ing.sta", kMadeUp},                       // 7 entries -45.59, balances 0.00 -> 3.47
    {"zilverline__abnamro_structured.txt", kMadeUp},         // both statements
    {"zilverline__eu_incasso_foreign_transaction.txt", kMadeUp},  // entry -50.97, 1000.00 -> 950.00
    {"php-coda__sample3.cod", kMadeUp},                      // movements -812.69, balances 99999.99 both
    {"php-coda__sample4.cod", kMadeUp},                      // movement +17233.54, balances 99999.99 both
    {"php-coda__sample6.cod", kMadeUp},                      // closing 500012.10 debit after 4004.10 credit
    {"php-coda__sample7.cod", kMadeUp},                      // movements -75.00, balances +80.00 apart
    {"php-coda__sample9.cod", kMadeUp},                      // movement +5.00, balances +80.00 apart
    {"ts-coda__sample2.cod", kMadeUp},                       // closing balance of another account
};

}  // namespace

TEST_F(CorpusBalanceTest, StoredAmountsAddUpToTheBalances) {
  struct Folder {
    const char* name;
    void (*read)(FormatCalls&);
  };
  // OFX is left out: its reader derives the opening balance from the closing one
  // and the stored amounts, so the equation holds by construction.
  const Folder folders[] = {
      {"camt052", [](FormatCalls& job) { job.ReadCAMT053(); }},
      {"camt053", [](FormatCalls& job) { job.ReadCAMT053(); }},
      {"camt054", [](FormatCalls& job) { job.ReadCAMT053(); }},
      {"mt940", [](FormatCalls& job) { job.ReadMT940(false); }},
      {"coda", [](FormatCalls& job) { job.ReadCODA(); }},
  };
  int checked = 0;
  for (const Folder& folder : folders) {
    const auto dir = corpusDir(folder.name);
    if (!dir) continue;
    for (const fs::path& file : filesIn(*dir)) {
      const std::string name = file.filename().string();
      if (name == "SOURCES.md" || name.ends_with(".md")) continue;
      SCOPED_TRACE(name);
      TearDown();
      SetUp();
      CAMTMT940::sBANKtype = std::string(folder.name[0] == 'c' && folder.name[1] == 'a' ? "10" : "");
      FormatCalls job;
      job.fFile = copyOf(file);
      job.fDatabase = RIVIruFUNCT::DataSetFile();
      folder.read(job);
      const auto equations = statementEquations();
      if (kExceptions.count(name)) {
        // A reader may refuse such a file whole (its trailer or an amount shows it
        // made up); then nothing is left to add up.
        if (ErrorModule::bIsError) continue;
        // Kept honest: a listed file that adds up does not belong on the list.
        bool allHold = true;
        for (const StatementEquation& e : equations) allHold = allHold && e.holds();
        EXPECT_FALSE(allHold) << "listed as not adding up, but it does";
        continue;
      }
      EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
      for (const StatementEquation& e : equations) {
        EXPECT_TRUE(e.holds()) << e.account << " / " << e.statement << ": opening " << e.opening << " + movements "
                               << e.movements << " != closing " << e.closing << " (cents)";
        ++checked;
      }
    }
  }
  if (checked == 0) GTEST_SKIP() << "shared corpus not present";
}
