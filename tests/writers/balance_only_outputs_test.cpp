// Statements of balances only, and a scope without any statement, through every
// output: the workbook and the page write such a statement's balances as MT940,
// CAMT.053 and OFX write it, and a scope without any statement gives each format's
// empty output and says so (CAMT.053, which needs a statement, is not written).
#include <gmock/gmock.h>

#include "jobs/format_registry.h"
#include "jobs/job_runner.h"
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"
#include "support/xlsx_read.h"
#include "writers/workbook_html/export_support.h"

using namespace tallymar::test;
using ::testing::HasSubstr;
using ::testing::Not;
namespace rx = tallymar::test::xlsx;

namespace {

class BalanceOnlyOutputsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    tallymar::exports::setQueryPause(std::chrono::milliseconds(0));
    tallymar::platform::setUserNumberLocale(tallymar::platform::cNumberLocale());
    RIVIruFUNCT::bUSEvalDT = false;
    UseNumberedTexts();
  }
  void TearDown() override {
    tallymar::exports::setQueryPause(std::chrono::milliseconds(1000));
    StoreTest::TearDown();
  }

  // Writes the data set as `format` into `out` (ExportAs); the outcome, with the
  // job's messages in `messages`.
  tallymar::Outcome exportAs(const std::string& format, const fs::path& out, std::string& messages) {
    const tallymar::Outcome outcome = ExportAs(format, out);
    messages = tallymar::CurrentJob().messages();
    return outcome;
  }
};

size_t occurrences(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) ++n;
  return n;
}

// One statement of balances only as every output should show it.
struct Expected {
  std::string account, sequence, currency;
  double balance;
  std::string day;
  std::string mt940Closing;  // its ":62F:" line in the ING layout
};

}  // namespace

// A bank's OFX of one account with a ledger balance and no transaction, and a
// bank's MT940 of two statements without entries (a quiet day of two accounts, one
// overdrawn): each statement goes into the workbook as a row of its balance and
// into the page as a section with its balances, the same balances MT940 writes.
TEST_F(BalanceOnlyOutputsTest, StatementsOfBalancesOnlyAreWrittenByEveryOutput) {
  struct Case {
    const char* file;
    bool ofx;
    std::vector<Expected> statements;
  };
  const Case cases[] = {
      {"other/ledger_balance_only.ofx",
       true,
       {{"60161331926819", "1", "GBP", 4939.92, "2024-04-04", ":62F:C240404GBP4939,92"}}},
      {"mt940/handelsbanken_balances_only.sta",
       false,
       {{"SE4550000000058398257466", "63/1", "SEK", 12500, "2024-03-04", ":62F:C240304SEK12500,00"},
        {"SE7280000810340009783242", "12/1", "EUR", -310.45, "2024-03-04", ":62F:D240304EUR310,45"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FormatCalls reader;
    reader.fDatabase = FreshDataSetForReading(home());
    reader.fFile = fixture(c.file);
    ASSERT_TRUE((c.ofx ? reader.ReadOFX10() : reader.ReadMT940(false)).done()) << tallymar::join(ErrorModule::Rows(), "\n");
    ASSERT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "0");

    std::string messages;
    const fs::path sta = outputs() / "out.sta";
    ASSERT_TRUE(exportAs("MT940", sta, messages).done()) << messages;
    const std::string mt940 = readFile(sta);

    const fs::path book = outputs() / "out.xlsx";
    ASSERT_TRUE(exportAs("XLSX", book, messages).done()) << messages;
    EXPECT_THAT(messages, Not(HasSubstr("T441")));
    const rx::Sheet sheet = rx::read(book).sheet("Mutaties");
    EXPECT_EQ(sheet.text(0, 13), "Balance");
    EXPECT_EQ(sheet.usedRows(), static_cast<int>(c.statements.size()) + 1);

    const fs::path page = outputs() / "out.htm";
    ASSERT_TRUE(exportAs("HTML", page, messages).done()) << messages;
    EXPECT_THAT(messages, Not(HasSubstr("T441")));
    const std::string html = readFile(page);
    EXPECT_EQ(occurrences(html, "<h1 "), c.statements.size());
    EXPECT_EQ(occurrences(html, "<tr class=\"even\">"), c.statements.size()) << "no transaction row";

    for (size_t i = 0; i < c.statements.size(); ++i) {
      const Expected& e = c.statements[i];
      SCOPED_TRACE(e.account);
      EXPECT_THAT(mt940, HasSubstr(e.mt940Closing + "\r\n"));
      const int row = static_cast<int>(i) + 1;
      EXPECT_EQ(sheet.text(row, 6), e.account);
      EXPECT_EQ(sheet.text(row, 4), e.sequence);
      EXPECT_EQ(sheet.text(row, 7), e.currency);
      ASSERT_NE(sheet.at(row, 13), nullptr);
      EXPECT_DOUBLE_EQ(sheet.at(row, 13)->number(), e.balance);
      for (int amount : {10, 11, 12}) EXPECT_EQ(sheet.at(row, amount), nullptr) << "no entry, no amount";
      ASSERT_NE(sheet.at(row, 14), nullptr);
      EXPECT_EQ(sheet.at(row, 14)->number(), sheet.at(row, 15)->number());

      const std::string amount = tallymar::platform::formatGroupedNumber(e.balance, 2, tallymar::platform::cNumberLocale()) +
                                 (e.balance < 0 ? " D" : " C");
      EXPECT_THAT(html, HasSubstr("<p class =\"alignC\">Bank account number " + e.account + "</p>\r\n\t<p class "
                                  "=\"alignC\">Currency: " + e.currency + "</p>"));
      EXPECT_THAT(html, HasSubstr("Closing balance on <span class=\"bold\">" + e.day +
                                  "</span></td>\r\n\t\t\t<td class =\"alignR bold\">" + amount + "</td>"));
      EXPECT_EQ(occurrences(html, "<td class =\"alignR bold\">" + amount + "</td>"), 2u)
          << "it opens and closes at its balance";
    }
  }
}

// The command line converts the OFX of a ledger balance alone into a workbook:
// exit 0, no refusal, and the workbook holds the balance.
TEST_F(BalanceOnlyOutputsTest, TheCommandLineWritesTheWorkbookOfALedgerBalanceAlone) {
  const fs::path out = outputs() / "natwest.xlsx";
  const ProgramResult r = runProgram({tallymarExe().string(), fixture("other/ledger_balance_only.ofx").string(), "-e",
                                      "EXCEL", "-o", out.string()},
                                     {{"TALLYMAR_HOME", home().string()}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(fs::exists(out)) << r.err;
  const rx::Sheet sheet = rx::read(out).sheet("Mutaties");
  ASSERT_NE(sheet.at(1, 13), nullptr);
  EXPECT_DOUBLE_EQ(sheet.at(1, 13)->number(), 4939.92);
}

// A data set of balances only has its summary, imported through the window as on
// the command line: both workbooks' information sheets name the account, the file
// and no transaction, cell for cell alike.
TEST_F(BalanceOnlyOutputsTest, TheWindowAndTheCommandLineWriteTheSummaryOfBalancesAlone) {
  const fs::path input = outputs() / "natwest.ofx";
  fs::copy_file(fixture("other/ledger_balance_only.ofx"), input);

  CAMTMT940::sBANKactie = std::string("READ");
  CAMTMT940::fBankFiles = {input};
  ASSERT_EQ(tallymar::jobs::JobRunner().Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  const fs::path windowBook = outputs() / "window.xlsx";
  std::string messages;
  ASSERT_TRUE(exportAs("XLSX", windowBook, messages).done()) << messages;

  const fs::path commandBook = outputs() / "command.xlsx";
  const ProgramResult r = runProgram({tallymarExe().string(), input.string(), "-e", "EXCEL", "-o", commandBook.string()},
                                     {{"TALLYMAR_HOME", home().string()}});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const rx::Sheet window = rx::read(windowBook).sheet("Bankmutatie info");
  const rx::Sheet command = rx::read(commandBook).sheet("Bankmutatie info");
  const std::vector<std::pair<std::string, std::string>> summary = {
      {"IBAN(s)", "60161331926819"}, {"TOTAL transactions", "0"}, {"File count", "1"}};
  for (const rx::Sheet* info : {&window, &command}) {
    for (const auto& [label, value] : summary) {
      int row = 4;
      while (row < 13 && info->text(row, 0) != label) ++row;
      ASSERT_LT(row, 13) << label;
      EXPECT_EQ(info->text(row, 1), value) << label;
    }
    EXPECT_EQ(info->text(15, 1), "natwest.ofx");
  }
  ASSERT_EQ(window.usedRows(), command.usedRows());
  for (int row = 0; row < window.usedRows(); ++row)
    for (int column = 0; column < 3; ++column) EXPECT_EQ(window.text(row, column), command.text(row, column)) << row;
}

// An empty data set, or a scope that holds no statement of it: MT940 writes an
// empty file, OFX its frame without a statement, the workbook "Mutaties" without a
// row and the whole information sheet, the page its head alone; each says the
// scope holds no statement. A CAMT.053 file needs a statement: it is refused and
// the earlier file stays.
TEST_F(BalanceOnlyOutputsTest, AScopeWithoutAnyStatementGivesEachFormatsEmptyOutputAndSaysSo) {
  for (const bool emptyDataSet : {true, false}) {
    fs::remove(dataSet());
    createDataSet();
    if (!emptyDataSet) {
      addBalance({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"Tp", "CLBD"},
                  {"Dt", "2024-03-01"}, {"Amt", "5"}, {"CdtDbtInd", "CRDT"}, {"Ccy", "EUR"}});
      addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"BookgDt", "2024-03-01"},
                      {"CdtDbtInd", "CRDT"}, {"Amt", "1"}, {"StmtCcy", "EUR"}});
    }
    RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL20INGB0001234567"}, false, false, "", "");
    for (const char* format : {"MT940", "OFX", "XLSX", "HTML", "CAMT"}) {
      SCOPED_TRACE(std::string(format) + (emptyDataSet ? ", empty data set" : ", empty scope"));
      const fs::path out = outputs() / (std::string("empty.") + format);
      writeFile(out, "earlier export");
      std::string messages;
      const tallymar::Outcome outcome = exportAs(format, out, messages);
      if (std::string(format) == "CAMT") {
        EXPECT_FALSE(outcome.done());
        EXPECT_TRUE(errorReportHas("T422"));
        EXPECT_EQ(readFile(out), "earlier export");
        continue;
      }
      ASSERT_TRUE(outcome.done()) << outcome.message;
      EXPECT_FALSE(ErrorModule::bIsError);
      EXPECT_EQ(messages, "T441");
      const std::string written = readFile(out);
      if (std::string(format) == "MT940") {
        EXPECT_EQ(written, "");
      }
      if (std::string(format) == "OFX") {
        EXPECT_THAT(written, HasSubstr("<BANKMSGSRSV1>\r\n  </BANKMSGSRSV1>\r\n</OFX>\r\n"));
        EXPECT_THAT(written, Not(HasSubstr("<STMTTRNRS>")));
      }
      if (std::string(format) == "HTML") {
        EXPECT_TRUE(written.ends_with("</head>\r\n<body>\r\n</body>\r\n</html>\r\n")) << written;
        EXPECT_THAT(written, Not(HasSubstr("<h1")));
      }
      if (std::string(format) == "XLSX") {
        const rx::Book book = rx::read(out);
        EXPECT_EQ(book.sheetNames(), (std::vector<std::string>{"Mutaties", "Bankmutatie info"}));
        EXPECT_EQ(book.sheet("Mutaties").usedRows(), 0);
        EXPECT_EQ(book.sheet("Bankmutatie info").text(0, 0), "Bank info");
        EXPECT_EQ(book.sheet("Bankmutatie info").text(14, 1), "File name");
      }
    }
  }
}
