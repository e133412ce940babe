// The CAMT.053 export of data sets imported from real statement files: every
// reachable bank variant must pass the schema, and a CAMT file must survive
// import, export and import again.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "camt_writer_support.h"
#include "platform/number_locale.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"

using namespace tallymar::test;

namespace {

const int64_t kReachableVariants[] = {1, 2, 3, 5, 6, 99};

using Format = CorpusFormat;

// The rows of a data set as the round trip compares them: account, amount to the
// cent, direction, dates and party.
using RowKey = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string, std::string>;

class CamtCorpusTest : public CamtExportTest {
 protected:
  // Imports one file into a fresh data set as the job would. Returns false when the
  // reader failed on the file.
  bool import(const fs::path& file, const std::function<void(FormatCalls&)>& read) {
    std::error_code ec;
    fs::remove(dataSet(), ec);
    FormatCalls facade;
    facade.fDatabase = dataSet();
    facade.CreateDatabase();
    facade.fFile = file;
    tallymar::CurrentJob().run() = tallymar::RunTotals();
    tallymar::CurrentJob().unfinished();
    tallymar::CurrentJob().phase("START");
    try {
      read(facade);
    } catch (const std::exception&) {
      return false;
    }
    // A file its reader refuses (reported, nothing kept) has nothing to export.
    if (ErrorModule::bIsError) {
      ErrorModule::bIsError = false;
      ErrorModule::sErrorData.set({});
      return false;
    }
    return true;
  }

  int64_t rowCount() { return tallymar::leadingInteger(queryValue("SELECT COUNT(*) FROM Transactions")); }

  std::vector<RowKey> rowKeys() {
    std::vector<RowKey> keys;
    // A detail row of a batch comes back as an entry of its own amount.
    for (auto& r : query("SELECT StmtIBAN, CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END, CdtDbtInd, BookgDt, "
                         "ValDt, PartyNm, PartyIBAN FROM Transactions")) {
      std::string cents = tallymar::formatFixed(tallymar::leadingDouble(r[1]), 2);
      keys.emplace_back(r[0], cents, r[2], r[3], r[4], r[5], r[6]);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }
};

}  // namespace

class CamtCorpusFormatTest : public CamtCorpusTest, public ::testing::WithParamInterface<Format> {};

TEST_P(CamtCorpusFormatTest, ImportedStatementsExportToValidFilesInEveryVariant) {
  const Format& format = GetParam();
  auto folder = corpusDir(format.folder);
  if (!folder) GTEST_SKIP() << "no statement corpus";
  UseNumberedTexts();
  for (const fs::path& file : filesIn(*folder)) {
    SCOPED_TRACE(file.filename().string());
    if (!import(file, format.read)) continue;
    // A file that yields neither rows nor balances has no statement to export; one of
    // balances only is written with its balances.
    if (rowCount() == 0 && queryValue("SELECT COUNT(*) FROM Balansen") == "0") continue;
    std::vector<std::string> argv = {"/usr/bin/xmllint", "--noout", "--schema",
                                     schemaFile("camt.053.001.02.xsd").string()};
    // A statement whose account the reader could not read (a proprietary account
    // form) has no identification the schema accepts: the export stops, says so and
    // writes nothing. (One that names no currency is written in the data set's.)
    const bool lacking = queryValue("SELECT COUNT(*) FROM Transactions WHERE IFNULL(StmtIBAN,'')=''") != "0";
    if (lacking) {
      const fs::path out = home() / "lacking.xml";
      CAMTMT940::fBankFiles = std::vector<fs::path>{out};
      FormatCalls facade;
      EXPECT_FALSE(facade.WriteCAMT053(99).done());
      EXPECT_TRUE(errorReportHas("T384")) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_FALSE(fs::exists(out));
      ErrorModule::bIsError = false;
      ErrorModule::sErrorData.set({});
      continue;
    }
    for (int64_t variant : kReachableVariants) {
      fs::path out = home() / ("variant_" + std::to_string(variant) + ".xml");
      CAMTMT940::fBankFiles = std::vector<fs::path>{out};
      FormatCalls facade;
      facade.WriteCAMT053(variant);
      ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
      argv.push_back(out.string());
    }
    ProgramResult r = runProgram(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CamtCorpusFormatTest, ::testing::ValuesIn(CorpusFormats()),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.folder); });

TEST_F(CamtCorpusTest, CamtFilesSurviveImportExportAndImport) {
  auto folder = corpusDir("camt053");
  if (!folder) GTEST_SKIP() << "no statement corpus";
  auto readCamt = [](FormatCalls& f) { f.ReadCAMT053(); };
  for (const fs::path& file : filesIn(*folder)) {
    SCOPED_TRACE(file.filename().string());
    if (!import(file, readCamt)) continue;
    if (rowCount() == 0) continue;
    std::vector<RowKey> before = rowKeys();

    fs::path exported = home() / "round_trip.xml";
    CAMTMT940::fBankFiles = std::vector<fs::path>{exported};
    FormatCalls facade;
    facade.WriteCAMT053(99);
    ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");

    ASSERT_TRUE(import(exported, readCamt));
    EXPECT_EQ(rowKeys(), before);
  }
}
