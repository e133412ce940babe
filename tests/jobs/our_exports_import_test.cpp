// Through the import as the window runs it: our own exports, in every layout our
// writers have, are known as ours when read back (every statement of the file is
// recorded as ours), and no bank's file is (the fixtures' and, where present, the
// shared corpus's): being ours is never taken from what a bank writes too.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "jobs/format_registry.h"
#include "platform/plain_text.h"
#include "store/dataset/balance_lookup.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"
#include "support/window_job.h"

using namespace tallymar::test;
using tallymar::Status;

namespace {

class OurExportsImportTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    UseNumberedTexts();
    RIVIruFUNCT::bUSEvalDT = false;
  }


  // The statements the data set recorded as read, and how many of them as ours.
  static std::pair<int64_t, int64_t> recorded() {
    const auto has = [](const char* table) {
      return queryValue(std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + table + "'") == "1";
    };
    if (!has("StatementRows")) return {0, 0};
    const std::string statements = "SELECT Statement FROM StatementRows UNION SELECT Statement FROM StatementBalances";
    const int64_t all = std::stoll(queryValue("SELECT COUNT(*) FROM (" + statements + ")"));
    if (!has("OurStatements")) return {all, 0};
    return {all, std::stoll(queryValue("SELECT COUNT(*) FROM OurStatements WHERE Statement IN (" + statements + ")"))};
  }

  // Whether the data set holds rows or balances read from `file`.
  static bool holds(const fs::path& file) {
    const std::string name = file.filename().string();
    return queryValue("SELECT (SELECT COUNT(*) FROM Transactions WHERE FileName = '" + name +
                      "') + (SELECT COUNT(*) FROM Balansen WHERE FileName = '" + name + "')") != "0";
  }

  // The entries of each account.
  static std::string entries() {
    return queryValue(
        "SELECT group_concat(n, ', ') FROM (SELECT StmtIBAN || ': ' || COUNT(*) AS n FROM Transactions "
        "GROUP BY StmtIBAN ORDER BY StmtIBAN)");
  }

  // Every statement the data set holds: its account, opening and closing (cents),
  // in that order (statements alike stand in either order).
  std::vector<std::tuple<std::string, int64_t, int64_t>> chain() const {
    std::vector<std::tuple<std::string, int64_t, int64_t>> out;
    tallymar::BalanceLookup lookup(dataSet(), false);
    for (const tallymar::StatementBalances& s : lookup.statements())
      out.emplace_back(s.account, std::llround(s.opening * 100), std::llround(s.closing() * 100));
    std::sort(out.begin(), out.end());
    return out;
  }

  // The banks' statement files: the readers' fixtures and, where present, the
  // shared corpus; each as a copy in the test's folder, under its own name.
  std::vector<fs::path> bankFiles(bool corpus) const {
    std::vector<fs::path> found;
    if (corpus) {
      for (const fs::path& file : corpusFiles({"camt053", "camt052", "camt054", "mt940", "mt942", "coda", "ofx"}))
        found.push_back(file);
    } else {
      for (const char* folder : {"mt940", "camt", "other", "currency"})
        for (const auto& entry : fs::directory_iterator(fixture(folder)))
          if (entry.is_regular_file()) found.push_back(entry.path());
    }
    std::vector<fs::path> copies;
    for (const fs::path& file : found)
      copies.push_back(homeFile("bank/" + file.parent_path().filename().string() + "-" + file.filename().string(),
                                readFile(file)));
    return copies;
  }

  // Each bank's file read alone: none of its statements is ours. Returns those
  // that read, with every row and balance under an account (what a CAMT.053
  // export needs of every statement it writes).
  std::vector<fs::path> readEachAlone(const std::vector<fs::path>& files) {
    std::vector<fs::path> read;
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.filename().string());
      // A file the reader refuses leaves the data set before it in place.
      if (RunWindowJob("READ", {file}) != Status::Done || !holds(file)) continue;
      const auto [statements, ours] = recorded();
      EXPECT_EQ(ours, 0) << statements;
      if (queryValue("SELECT (SELECT COUNT(*) FROM Transactions WHERE IFNULL(StmtIBAN, '') = '') + "
                     "(SELECT COUNT(*) FROM Balansen WHERE IFNULL(StmtIBAN, '') = '')") == "0" &&
          statements > 0)
        read.push_back(file);
    }
    return read;
  }

  // What the bank files hold together, exported in every layout of ours that our
  // readers read back (kOurLayoutsReadBack; the recogniser's own test tells the
  // others): each export read back
  // alone is ours whole; read beside the bank's files, every entry of every
  // account counts once, and (`everyStatement`) so does every statement, one of
  // balances alone too.
  void everyLayoutIsOurs(const std::vector<fs::path>& banks, bool everyStatement) {
    ASSERT_EQ(RunWindowJob("READ", banks), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    const std::string theBanks = entries();
    const auto theBanksChain = chain();
    for (const OurLayout& layout : kOurLayoutsReadBack) {
      SCOPED_TRACE(std::string(layout.name) + ", variant " + std::to_string(layout.variant));
      ASSERT_EQ(RunWindowJob("READ", banks), Status::Done);
      RIVIruFUNCT::iBankSELECTED = layout.variant;
      const fs::path out = outputs() / layout.name;
      ASSERT_EQ(RunWindowJob("WRITE", {out}, layout.code), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      const fs::path ours = homeFile(std::string("ours/a-") + layout.name, readFile(out));
      ASSERT_EQ(RunWindowJob("READ", {ours}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      ASSERT_TRUE(holds(ours)) << tallymar::CurrentJob().messages();
      const auto [statements, recordedOurs] = recorded();
      EXPECT_GT(statements, 0);
      EXPECT_EQ(recordedOurs, statements);
      std::vector<fs::path> beside = {ours};
      beside.insert(beside.end(), banks.begin(), banks.end());
      ASSERT_EQ(RunWindowJob("READ", beside), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(entries(), theBanks) << tallymar::CurrentJob().messages();
      // No statement of the bank's is lost or counted twice; with the real files,
      // beside reports that carry no balances (CAMT.052, CAMT.054), what the ledger
      // keeps of our statement's balances is its own matter: there only that none
      // of the bank's statements goes.
      const auto got = chain();
      if (everyStatement) {
        EXPECT_EQ(got, theBanksChain) << tallymar::CurrentJob().messages();
      } else {
        std::vector<std::tuple<std::string, int64_t, int64_t>> lost;
        std::set_difference(theBanksChain.begin(), theBanksChain.end(), got.begin(), got.end(),
                            std::back_inserter(lost));
        EXPECT_TRUE(lost.empty()) << tallymar::CurrentJob().messages();
      }
    }
  }
};

}  // namespace

// The readers' fixtures: none is ours; what they hold, in every layout of ours, is.
TEST_F(OurExportsImportTest, OurExportsOfTheFixturesAreOursAndTheFixturesAreNot) {
  const std::vector<fs::path> banks = readEachAlone(bankFiles(false));
  ASSERT_GT(banks.size(), 20u);
  everyLayoutIsOurs(banks, /*everyStatement=*/true);
}

// The same with the real files of the shared corpus.
TEST_F(OurExportsImportTest, OurExportsOfTheRealFilesAreOursAndTheRealFilesAreNot) {
  const std::vector<fs::path> files = bankFiles(true);
  if (files.empty()) GTEST_SKIP() << "shared corpus not present";
  const std::vector<fs::path> banks = readEachAlone(files);
  ASSERT_GT(banks.size(), 40u);
  everyLayoutIsOurs(banks, /*everyStatement=*/false);
}
