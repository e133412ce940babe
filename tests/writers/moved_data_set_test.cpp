// A data set whose name stops naming it while it is exported (the data set renamed,
// removed, or another one put in its place after the export opened it): every
// statement export writes the data set it opened, entries, balances and currencies
// alike, never an empty file or another data set's statements; and a workbook in
// parts, whose part writers must open the data set again, fails and says so.
#include <gmock/gmock.h>

#include <chrono>
#include <functional>

#include "jobs/format_registry.h"
#include "jobs/write_frame.h"
#include "platform/clock.h"
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"
#include "writers/workbook_html/export_support.h"

using namespace tallymar::test;
using ::testing::HasSubstr;

namespace {

namespace codes = tallymar::jobs::codes;

class MovedDataSetTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    tallymar::exports::setQueryPause(std::chrono::milliseconds(0));
    tallymar::platform::setUserNumberLocale(tallymar::platform::cNumberLocale());
    tallymar::platform::setClockForTesting([] { return tallymar::platform::SystemTime(std::chrono::hours(474000)); });
    RIVIruFUNCT::bUSEvalDT = false;
    RIVIruFUNCT::ISplitSET = 0;
    UseNumberedTexts({{385, "T385 XXX YYY"}});
    buildDataSets();
  }
  void TearDown() override {
    tallymar::platform::setClockForTesting({});
    tallymar::exports::setQueryPause(std::chrono::milliseconds(1000));
    StoreTest::TearDown();
  }

  // Ours (kept aside as ours_ and put in place as the data set): a euro account's
  // statement with its bank's balances, a statement whose source names no currency
  // (the summary's, francs, is its currency) and a statement of balances only.
  // Another data set (other_): a pound account's entry, the summary naming dollars.
  void buildDataSets() {
    ours_ = home() / "ours.sqlite";
    other_ = home() / "other.sqlite";
    createDataSet();
    const char* euro = "NL91ABNA0417164300";
    addTransaction({{"StmtIBAN", euro}, {"StmtId", "A-1"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                    {"Amt", "50.00"}, {"CdtDbtInd", "CRDT"}, {"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-01"},
                    {"Ustrd", "Salaris maart"}});
    addTransaction({{"StmtIBAN", euro}, {"StmtId", "A-1"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                    {"Amt", "20.00"}, {"CdtDbtInd", "DBIT"}, {"BookgDt", "2024-03-02"}, {"ValDt", "2024-03-02"},
                    {"Ustrd", "Huur"}});
    addBalance({{"StmtIBAN", euro}, {"StmtElctrncSeqNb", "1"}, {"Tp", "PRCD"}, {"Amt", "1000.00"},
                {"CdtDbtInd", "CRDT"}, {"Ccy", "EUR"}, {"Dt", "2024-02-29"}});
    addBalance({{"StmtIBAN", euro}, {"StmtElctrncSeqNb", "1"}, {"Tp", "CLBD"}, {"Amt", "1030.00"},
                {"CdtDbtInd", "CRDT"}, {"Ccy", "EUR"}, {"Dt", "2024-03-02"}});
    addTransaction({{"StmtIBAN", "CH9300762011623852957"}, {"StmtId", "B-7"}, {"StmtElctrncSeqNb", "7"},
                    {"Amt", "12.50"}, {"CdtDbtInd", "DBIT"}, {"BookgDt", "2024-03-05"}, {"ValDt", "2024-03-05"},
                    {"Ustrd", "Kaffee"}});
    addBalance({{"StmtIBAN", "CH9300762011623852957"}, {"StmtElctrncSeqNb", "7"}, {"Tp", "PRCD"}, {"Amt", "250.00"},
                {"CdtDbtInd", "CRDT"}, {"Dt", "2024-03-04"}});
    addBalance({{"StmtIBAN", "DE89370400440532013000"}, {"StmtElctrncSeqNb", "3"}, {"Tp", "CLBD"}, {"Amt", "75.00"},
                {"CdtDbtInd", "CRDT"}, {"Ccy", "EUR"}, {"Dt", "2024-03-06"}});
    CAMTMT940::SetBANKalgemeen("Currency", "CHF");
    CAMTMT940::SetBANKalgemeen("IBAN", "NL91ABNA0417164300 CH9300762011623852957 DE89370400440532013000");
    fs::rename(dataSet(), ours_);

    createDataSet();
    addTransaction({{"StmtIBAN", "GB29NWBK60161331926819"}, {"StmtId", "G-9"}, {"StmtElctrncSeqNb", "9"},
                    {"StmtCcy", "GBP"}, {"Amt", "999.99"}, {"CdtDbtInd", "CRDT"}, {"BookgDt", "2024-03-10"},
                    {"ValDt", "2024-03-10"}});
    addBalance({{"StmtIBAN", "GB29NWBK60161331926819"}, {"StmtElctrncSeqNb", "9"}, {"Tp", "PRCD"}, {"Amt", "5.00"},
                {"CdtDbtInd", "CRDT"}, {"Ccy", "GBP"}, {"Dt", "2024-03-09"}});
    CAMTMT940::SetBANKalgemeen("Currency", "USD");
    CAMTMT940::SetBANKalgemeen("IBAN", "GB29NWBK60161331926819");
    fs::rename(dataSet(), other_);
  }

  // Our data set in its place again, nothing else beside it.
  void restore() {
    std::error_code ec;
    fs::remove(dataSet(), ec);
    fs::remove(home() / "renamed.sqlite", ec);
    fs::copy_file(ours_, dataSet());
  }

  // What an export ended with, wrote and told.
  struct Written {
    tallymar::Outcome outcome;
    std::string output;
    std::string messages;
  };

  // Exports the data set as `code` to `out` through the write frame, `meanwhile`
  // done once the frame has opened the data set, just before the format's writer
  // runs.
  Written exportAs(const char* code, const fs::path& out, const std::function<void()>& meanwhile) {
    tallymar::Format format = *tallymar::jobs::StandardFormats().find(code);
    format.write = [write = format.write, meanwhile](const tallymar::Job& job, tallymar::db::Connection& rows,
                                                     tallymar::platform::AtomicFile* output) {
      meanwhile();
      return write(job, rows, output);
    };
    tallymar::CurrentJob().keepNotes(0);
    tallymar::CurrentJob().unfinished();
    ErrorModule::ResetERROR();
    tallymar::Job work = tallymar::ProgramStateJob();
    work.output = out;
    work.format = code;
    work.bankVariant = std::string(code) == codes::kMt940 ? 1 : 99;
    Written written;
    written.outcome = tallymar::jobs::RunWrite(format, work);
    std::error_code ec;
    if (fs::exists(out, ec)) written.output = readFile(out);
    written.messages = tallymar::CurrentJob().messages();
    return written;
  }

  fs::path ours_, other_;
};

// How the data set's name stops naming it while it is exported.
struct Away {
  const char* label;
  std::function<void(const fs::path& dataSet, const fs::path& other)> act;
};

const Away kAway[] = {
    {"renamed", [](const fs::path& dataSet, const fs::path&) { fs::rename(dataSet, dataSet.parent_path() / "renamed.sqlite"); }},
    {"removed", [](const fs::path& dataSet, const fs::path&) { fs::remove(dataSet); }},
    {"another data set put in its place",
     [](const fs::path& dataSet, const fs::path& other) {
       const fs::path incoming = dataSet.parent_path() / "incoming.sqlite";
       fs::copy_file(other, incoming);
       fs::rename(incoming, dataSet);
     }},
};

}  // namespace

TEST_F(MovedDataSetTest, EveryStatementExportWritesTheDataSetItOpenedWhateverItsNameNamesMeanwhile) {
  const struct {
    const char* code;
    const char* name;
    bool text;      // the output is text that names the accounts
    bool currency;  // and every statement's currency, the summary's where its source names none
  } formats[] = {
      {codes::kMt940, "MT940", true, true},     {codes::kOfx, "OFX", true, true},   {codes::kCamt053, "CAMT.053", true, true},
      {codes::kWorkbook, "XLSX", false, false}, {codes::kHtml, "HTML", true, false},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    const fs::path out = outputs() / (std::string("export.") + f.name);
    restore();
    const Written expected = exportAs(f.code, out, [] {});
    ASSERT_TRUE(expected.outcome.done()) << expected.outcome.message;
    // What each run is held to: our statements, the franc one in francs.
    if (f.text) {
      EXPECT_THAT(expected.output, HasSubstr("CH9300762011623852957"));
      if (f.currency) {
        EXPECT_THAT(expected.output, HasSubstr("CHF"));
      }
      EXPECT_THAT(expected.output, HasSubstr("DE89370400440532013000"));
    }
    for (const Away& away : kAway) {
      SCOPED_TRACE(away.label);
      restore();
      const Written written = exportAs(f.code, out, [&] { away.act(dataSet(), other_); });
      EXPECT_TRUE(written.outcome.done()) << written.outcome.message;
      EXPECT_FALSE(ErrorModule::bIsError);
      EXPECT_EQ(written.output, expected.output);
      EXPECT_EQ(written.messages, expected.messages);
    }
  }
}

// The parts of a workbook are written side by side, each reading the data set on a
// connection of its own: a data set no longer there by its name fails the export,
// which names it, and leaves no part and no workbook behind.
TEST_F(MovedDataSetTest, AWorkbookInPartsWhoseDataSetIsGoneFailsAndLeavesNothing) {
  RIVIruFUNCT::ISplitSET = 2;
  for (const Away& away : {kAway[0], kAway[1]}) {
    SCOPED_TRACE(away.label);
    restore();
    const fs::path out = outputs() / "export.xlsx";
    const Written written = exportAs(codes::kWorkbook, out, [&] { away.act(dataSet(), other_); });
    EXPECT_TRUE(written.outcome.failed());
    EXPECT_THAT(written.outcome.message, HasSubstr(dataSet().string()));
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(errorReportHas(dataSet().string()));
    EXPECT_TRUE(filesIn(outputs()).empty()) << tallymar::join(ErrorModule::Rows(), "\n");
  }
}
