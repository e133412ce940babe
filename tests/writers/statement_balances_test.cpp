// The balances the statement exports write, from small files in the shapes banks
// write: a statement opens at the opening balance it has (PRCD or OPBD), a period
// chosen by value date scopes and counts by value date, a statement of balances only
// is written, statements of one day follow their chain, a statement read twice
// counts once, and a source without balances says which opening the export assumed.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "charts/chart_series.h"
#include "jobs/job_runner.h"
#include "platform/number_locale.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/day_statements.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"
#include "support/xlsx_read.h"

using namespace tallymar::test;
using ::testing::HasSubstr;

namespace {

// An MT940 file in the ING layout: one statement of 10.00 in, then a quiet day.
const char* kMt940 =
    "{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:\r\n"
    ":20:P240301000000001\r\n"
    ":25:NL69INGB0123456789EUR\r\n"
    ":28C:00012/001\r\n"
    ":60F:C240229EUR100,00\r\n"
    ":61:2403010301C10,00NTRFNONREF//14051234567890\r\n"
    "/TRCD/00100/\r\n"
    ":86:/CNTP/NL12RABO0123456789/RABONL2U/J. JANSEN/AMSTERDAM//REMI/USTD//F\r\n"
    "actuur 42/\r\n"
    ":62F:C240301EUR110,00\r\n"
    ":64:C240301EUR110,00\r\n"
    "-}\r\n"
    "{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:\r\n"
    ":20:P240302000000001\r\n"
    ":25:NL69INGB0123456789EUR\r\n"
    ":28C:00013/001\r\n"
    ":60F:C240301EUR110,00\r\n"
    ":62F:C240302EUR110,00\r\n"
    ":64:C240302EUR110,00\r\n"
    "-}\r\n";

std::string camtEntry(const char* amount, const char* direction, const char* booked, const char* valued,
                      const char* text) {
  std::string valueDate = *valued ? std::string("<ValDt><Dt>") + valued + "</Dt></ValDt>" : "";
  return std::string("<Ntry><Amt Ccy=\"EUR\">") + amount + "</Amt><CdtDbtInd>" + direction +
         "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>" + booked + "</Dt></BookgDt>" + valueDate +
         "<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>ICDT</Cd><SubFmlyCd>ESCT</SubFmlyCd></Fmly></Domn></BkTxCd>"
         "<NtryDtls><TxDtls><Refs><EndToEndId>NOTPROVIDED</EndToEndId></Refs><RmtInf><Ustrd>" +
         text + "</Ustrd></RmtInf></TxDtls></NtryDtls><AddtlNtryInf>" + text + "</AddtlNtryInf></Ntry>";
}

std::string camtBalance(const char* type, const char* amount, const char* date) {
  return std::string("<Bal><Tp><CdOrPrtry><Cd>") + type + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">" + amount +
         "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>" + date + "</Dt></Dt></Bal>";
}

// A statement: its id, its sequence number (none when empty), account, then the rest.
std::string camtStatement(const char* id, const char* sequence, const char* account, const std::string& body) {
  std::string seq = *sequence ? std::string("<ElctrncSeqNb>") + sequence + "</ElctrncSeqNb>" : "";
  return std::string("<Stmt><Id>") + id + "</Id>" + seq + "<CreDtTm>2024-03-02T07:00:00</CreDtTm><Acct><Id><IBAN>" +
         account + "</IBAN></Id><Ccy>EUR</Ccy></Acct>" + body + "</Stmt>";
}

std::string camtDocument(const std::string& statements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document "
         "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><GrpHdr><MsgId>M1</MsgId>"
         "<CreDtTm>2024-03-02T08:00:00</CreDtTm></GrpHdr>" +
         statements + "</BkToCstmrStmt></Document>\n";
}

// A PRCD statement and an OPBD statement in one CAMT file, of two accounts.
const std::string kCamtPrcdAndOpbd = camtDocument(
    camtStatement("S1", "4", "NL20INGB0001234567",
                  camtBalance("PRCD", "50.00", "2024-02-29") + camtBalance("CLBD", "55.00", "2024-03-01") +
                      camtEntry("5.00", "CRDT", "2024-03-01", "2024-03-01", "Rente")) +
    camtStatement("S2", "5", "NL91ABNA0417164300",
                  camtBalance("OPBD", "500.00", "2024-03-01") + camtBalance("CLBD", "480.00", "2024-03-01") +
                      camtEntry("20.00", "DBIT", "2024-03-01", "2024-03-01", "Huur maart")));

// November without value dates but one, which is valued after its booking.
const std::string kCamtValueDates = camtDocument(camtStatement(
    "NOV", "11", "NL91ABNA0417164300",
    camtBalance("OPBD", "1000.00", "2024-11-01") + camtBalance("CLBD", "1140.00", "2024-11-30") +
        camtEntry("50.00", "CRDT", "2024-11-05", "", "a") + camtEntry("100.00", "CRDT", "2024-11-08", "2024-11-11", "b") +
        camtEntry("30.00", "DBIT", "2024-11-12", "", "c") + camtEntry("20.00", "CRDT", "2024-11-25", "", "d")));

// Two statements of one day; the first has a sequence number, the second only its id.
const std::string kCamtOneDay = camtDocument(
    camtStatement("253EURNL26VAYB8060476890", "12312", "NL26VAYB8060476890",
                  camtBalance("OPBD", "18.15", "2014-12-30") + camtBalance("CLBD", "27.00", "2014-12-31") +
                      camtEntry("8.85", "CRDT", "2014-12-31", "2015-01-02", "x")) +
    camtStatement("254EURNL26VAYB8060476890", "", "NL26VAYB8060476890",
                  camtBalance("OPBD", "27.00", "2014-12-30") + camtBalance("CLBD", "20.00", "2014-12-31") +
                      camtEntry("7.00", "DBIT", "2014-12-31", "2015-01-02", "y")));

// Two statements whose entries are valued before they are booked: the second's
// entry is valued before the first's.
const std::string kCamtValuedAcross = camtDocument(
    camtStatement("J1", "1", "NL91ABNA0417164300",
                  camtBalance("OPBD", "900.00", "2024-01-02") + camtBalance("CLBD", "1000.00", "2024-01-09") +
                      camtEntry("100.00", "CRDT", "2024-01-09", "2024-01-08", "a")) +
    camtStatement("J2", "2", "NL91ABNA0417164300",
                  camtBalance("OPBD", "1000.00", "2024-01-09") + camtBalance("CLBD", "1100.00", "2024-01-10") +
                      camtEntry("100.00", "CRDT", "2024-01-10", "2024-01-05", "b")));

// A JSON export of a bank: three entries of one account and one without account.
const char* kJson =
    "{\"BankAccountId\":\"NL91ABNA0417164300\",\"Transactions\":[\n"
    " {\"Description\":\"Salaris\",\"TransactionDate\":\"2024-03-01\",\"TransactionNumber\":\"T1\",\"RawData\":\"\","
    "\"Owner\":{\"Name\":\"Acme\",\"BankEntity\":{\"AccountIdentification\":\"NL91ABNA0417164300\",\"Currency\":\"EUR\"}},"
    "\"Amounts\":[{\"Value\":\"2500.00\",\"Date\":\"2024-03-01\"}],\"CounterParty\":{\"Name\":\"Werkgever\",\"BankEntity\":null}},\n"
    " {\"Description\":\"Huur\",\"TransactionDate\":\"2024-03-02\",\"TransactionNumber\":\"T2\",\"RawData\":\"\","
    "\"Owner\":{\"BankEntity\":{\"AccountIdentification\":\"NL91ABNA0417164300\",\"Currency\":\"EUR\"}},"
    "\"Amounts\":[{\"Value\":\"-500.35\",\"Date\":\"2024-03-02\"}],\"CounterParty\":{\"Name\":\"Woonstichting\",\"BankEntity\":null}},\n"
    " {\"Description\":\"Energie\",\"TransactionDate\":\"2024-03-03\",\"TransactionNumber\":\"T3\",\"RawData\":\"\","
    "\"Owner\":{\"BankEntity\":{\"AccountIdentification\":\"NL91ABNA0417164300\",\"Currency\":\"EUR\"}},"
    "\"Amounts\":[{\"Value\":\"-450.00\",\"Date\":\"2024-03-03\"}],\"CounterParty\":{\"Name\":\"Energie\",\"BankEntity\":null}},\n"
    " {\"Description\":\"Contant\",\"TransactionDate\":\"2024-03-04\",\"TransactionNumber\":\"T4\",\"RawData\":\"\","
    "\"Owner\":null,\"Amounts\":[{\"Value\":\"1.00\",\"Date\":\"2024-03-04\"}],\"CounterParty\":null}\n"
    "]}\n";

// A statement of an MT940 export in the ING layout.
struct Mt940Statement {
  std::string account;  // the ":25:" text
  int64_t opening = 0, closing = 0, entries = 0;
  int entryCount = 0;
  std::string summary;  // the "/SUM/" line
  bool operator==(const Mt940Statement&) const = default;
};

void PrintTo(const Mt940Statement& s, std::ostream* os) {
  *os << s.account << " " << s.opening << "->" << s.closing << " (" << s.entryCount << " entries " << s.entries
      << ") " << s.summary;
}

int64_t cents(std::string_view text) {
  std::string t(text);
  for (char& c : t)
    if (c == ',') c = '.';
  return std::llround(tallymar::leadingDouble(t) * 100);
}

std::vector<Mt940Statement> mt940Statements(const std::string& bytes) {
  std::vector<Mt940Statement> out;
  for (const std::string& line : tallymar::split(bytes, "\r\n")) {
    auto balance = [&] {
      const int64_t v = cents(line.substr(15));
      return line[5] == 'D' ? -v : v;
    };
    if (line.rfind(":25:", 0) == 0) {
      out.emplace_back();
      out.back().account = line.substr(4);
    }
    if (out.empty()) continue;
    if (line.rfind(":60F:", 0) == 0) out.back().opening = balance();
    if (line.rfind(":62F:", 0) == 0) out.back().closing = balance();
    if (line.rfind(":86:/SUM/", 0) == 0) out.back().summary = line.substr(4);
    if (line.rfind(":61:", 0) == 0) {
      size_t mark = 14;
      const int64_t v = cents(line.substr(mark + 1));
      out.back().entries += line[mark] == 'D' ? -v : v;
      ++out.back().entryCount;
    }
  }
  return out;
}

class StatementBalancesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    RIVIruFUNCT::bUSEvalDT = false;
    UseNumberedTexts();
    std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
    texts[420] = "T420 XXX YYY";
    texts[421] = "T421 XXX";
    RIVIruFUNCT::sTeksten.set(std::move(texts));
  }

  using Read = tallymar::Outcome (FormatCalls::*)();

  // Reads the files, in turn, into one fresh data set of the data folder.
  void importAll(const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path dataSet = FreshDataSetForReading(home());
    for (const auto& [name, bytes] : files) {
      FormatCalls job;
      job.fDatabase = dataSet;
      job.fFile = homeFile("in/" + name, bytes);
      const std::string ext = fs::path(name).extension().string();
      if (ext == ".sta") job.ReadMT940(false);
      if (ext == ".xml") job.ReadCAMT053();
      if (ext == ".json") job.ReadJSON();
      ASSERT_FALSE(ErrorModule::bIsError) << name << ": " << tallymar::join(ErrorModule::Rows(), "\n");
    }
    tallymar::CurrentJob().keepNotes(0);
  }

  // Writes the data set in `format` ("MT940", "CAMT", "OFX"; MT940 in `layout`)
  // and returns the file.
  fs::path exportAs(const std::string& format, int64_t layout = 1) {
    const fs::path out = home() / ("export." + format);
    CAMTMT940::fBankFiles = std::vector<fs::path>{out};
    ErrorModule::bIsError = false;
    ErrorModule::sErrorData.set({});
    if (format == "MT940") FormatCalls().WriteMT940(layout);
    if (format == "CAMT") FormatCalls().WriteCAMT053(99);
    if (format == "OFX") FormatCalls().WriteOFX();
    EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    return out;
  }

  // Reads the files in one import as the window runs it, with its checks; returns
  // the import's messages, one a line.
  std::vector<std::string> importAsAJob(const std::vector<std::pair<std::string, std::string>>& files) {
    fs::remove_all(home() / "in");
    std::vector<fs::path> paths;
    for (const auto& [name, bytes] : files) paths.push_back(homeFile("in/" + name, bytes));
    CAMTMT940::sBANKactie = std::string("READ");
    CAMTMT940::fBankFiles = paths;
    ErrorModule::ResetERROR();
    tallymar::CurrentJob().keepNotes(0);
    tallymar::jobs::JobRunner runner;
    EXPECT_EQ(runner.Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Done)
        << tallymar::join(ErrorModule::Rows(), "\n");
    std::vector<std::string> said;
    for (const std::string& line : tallymar::split(tallymar::CurrentJob().messages(), "\n"))
      if (!line.empty()) said.push_back(line);
    tallymar::CurrentJob().keepNotes(0);
    return said;
  }
};

// The balances the page writes after `label` ("Opening balance on", "Closing
// balance on"), in order.
std::vector<std::string> pageBalances(const std::string& html, const std::string& label) {
  std::vector<std::string> found;
  for (size_t at = html.find(label); at != std::string::npos; at = html.find(label, at + 1)) {
    const size_t value = html.find("alignR bold\">", at) + 13;
    found.push_back(html.substr(value, html.find('<', value) - value));
  }
  return found;
}

// The workbook's running balance after each row, sheet after sheet.
std::vector<double> runningBalances(const fs::path& book) {
  std::vector<double> running;
  for (const auto& sheet : tallymar::test::xlsx::read(book).sheets) {
    const auto* head = sheet.at(0, 13);
    if (!head || head->text != "Balance") continue;
    for (int r = 1; sheet.at(r, 13); ++r) running.push_back(sheet.at(r, 13)->number());
  }
  return running;
}

}  // namespace

TEST_F(StatementBalancesTest, ExportsOpenAndCloseWhereTheBankSays) {
  using S = Mt940Statement;
  const struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    bool byValueDate;
    std::string scope;
    std::vector<S> statements;
  } cases[] = {
      {"PRCD and OPBD statements in one import",
       {{"ing.sta", kMt940}, {"camt.xml", kCamtPrcdAndOpbd}},
       false,
       "",
       {{"NL20INGB0001234567EUR", 5000, 5500, 500, 1, "/SUM/0/1/0,00/5,00/"},
        {"NL69INGB0123456789EUR", 10000, 11000, 1000, 1, "/SUM/0/1/0,00/10,00/"},
        {"NL69INGB0123456789EUR", 11000, 11000, 0, 0, "/SUM/0/0/0,00/0,00/"},
        {"NL91ABNA0417164300EUR", 50000, 48000, -2000, 1, "/SUM/1/0/20,00/0,00/"}}},
      {"a period chosen by value date, rows without one on their booking date",
       {{"nov.xml", kCamtValueDates}},
       true,
       RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-11-10", "2024-11-20"),
       {{"NL91ABNA0417164300EUR", 105000, 112000, 7000, 2, "/SUM/1/1/30,00/100,00/"}}},
      {"the same period by booking date",
       {{"nov.xml", kCamtValueDates}},
       false,
       RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-11-10", "2024-11-20"),
       {{"NL91ABNA0417164300EUR", 115000, 112000, -3000, 1, "/SUM/1/0/30,00/0,00/"}}},
      {"a quiet day in the scope",
       {{"ing.sta", kMt940}},
       false,
       RIVIruFUNCT::MakeMainFilter({"NL69INGB0123456789"}, false, true, "2024-03-02", "2024-03-31"),
       {{"NL69INGB0123456789EUR", 11000, 11000, 0, 0, "/SUM/0/0/0,00/0,00/"}}},
      // By value date the period holds the entry valued 01-08 and opens after the
      // one valued 01-05, which the later statement books: 1000 -> 1100.
      {"a period by value date opens after an entry a later statement books",
       {{"jan.xml", kCamtValuedAcross}},
       true,
       RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-01-07", "2024-01-31"),
       {{"NL91ABNA0417164300EUR", 100000, 110000, 10000, 1, "/SUM/0/1/0,00/100,00/"},
        {"NL91ABNA0417164300EUR", 110000, 110000, 0, 0, "/SUM/0/0/0,00/0,00/"}}},
      {"a period by value date that holds the statements' days but none of their value days",
       {{"jan.xml", kCamtValuedAcross}},
       true,
       RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-01-09", "2024-01-10"),
       {{"NL91ABNA0417164300EUR", 110000, 110000, 0, 0, "/SUM/0/0/0,00/0,00/"},
        {"NL91ABNA0417164300EUR", 110000, 110000, 0, 0, "/SUM/0/0/0,00/0,00/"}}},
      {"the same period by booking date",
       {{"jan.xml", kCamtValuedAcross}},
       false,
       RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-01-09", "2024-01-10"),
       {{"NL91ABNA0417164300EUR", 90000, 100000, 10000, 1, "/SUM/0/1/0,00/100,00/"},
        {"NL91ABNA0417164300EUR", 100000, 110000, 10000, 1, "/SUM/0/1/0,00/100,00/"}}},
      {"two statements of one day in their chain",
       {{"day.xml", kCamtOneDay}},
       false,
       "",
       {{"NL26VAYB8060476890EUR", 1815, 2700, 885, 1, "/SUM/0/1/0,00/8,85/"},
        {"NL26VAYB8060476890EUR", 2700, 2000, -700, 1, "/SUM/1/0/7,00/0,00/"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    importAll(c.files);
    RIVIruFUNCT::bUSEvalDT = c.byValueDate;
    RIVIruFUNCT::sMainFilter = c.scope;
    EXPECT_EQ(mt940Statements(readFile(exportAs("MT940"))), c.statements);

    // The CAMT.053 export carries the same balances and passes the schema.
    const fs::path camt = exportAs("CAMT");
    std::string messages;
    EXPECT_TRUE(xmlValidates(camt, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;
    const std::string xml = readFile(camt);
    for (const S& s : c.statements) {
      EXPECT_THAT(xml, HasSubstr(tallymar::formatFixed(std::abs(s.opening) / 100.0, 2) + "</Amt>"));
      EXPECT_THAT(xml, HasSubstr(tallymar::formatFixed(std::abs(s.closing) / 100.0, 2) + "</Amt>"));
    }
    // And the OFX export a ledger balance per statement, its closing.
    const std::string ofx = readFile(exportAs("OFX"));
    std::vector<std::string> ledger;
    for (const std::string& line : tallymar::split(ofx, "\r\n"))
      if (tallymar::trim(line).rfind("<BALAMT>", 0) == 0) ledger.push_back(tallymar::trim(line).substr(8));
    std::vector<std::string> closings;
    for (const S& s : c.statements) closings.push_back(tallymar::formatFixed(s.closing / 100.0, 2));
    EXPECT_EQ(ledger, closings);
    EXPECT_EQ(tallymar::CurrentJob().messages(), "") << "a source with balances needs no assumption";
  }
}

TEST_F(StatementBalancesTest, TheDailyChartCountsByTheSameDateKindAsTheExports) {
  importAll({{"nov.xml", kCamtValueDates}});
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-11-10", "2024-11-20");
  for (bool byValueDate : {true, false}) {
    SCOPED_TRACE(byValueDate ? "value date" : "booking date");
    RIVIruFUNCT::bUSEvalDT = byValueDate;
    const tallymar::charts::DailyBalance series = tallymar::charts::DailyBalanceSeries();
    ASSERT_FALSE(series.points.empty()) << series.error;
    EXPECT_NEAR(series.points.front().balance, byValueDate ? 1050 : 1150, 1e-9);
    EXPECT_NEAR(series.points.back().balance, 1120, 1e-9);
  }
  // Without a period the chart ends where the bank's statement closes.
  RIVIruFUNCT::sMainFilter = std::string();
  RIVIruFUNCT::bUSEvalDT = true;
  EXPECT_NEAR(tallymar::charts::DailyBalanceSeries().points.back().balance, 1140, 1e-9);
}

// A period by value date opens at the balance before its first day and closes at
// the balance after its last, in the chart and the workbook as in the exports.
TEST_F(StatementBalancesTest, AValueDatePeriodOpensBeforeItsFirstDayAndClosesAfterItsLast) {
  importAll({{"jan.xml", kCamtValuedAcross}});
  RIVIruFUNCT::bUSEvalDT = true;
  const struct Case {
    const char* from;
    const char* to;
    double opening, closing;
  } cases[] = {{"2024-01-07", "2024-01-31", 1000, 1100},
               {"2024-01-09", "2024-01-10", 1100, 1100},
               {"2024-01-01", "2024-01-06", 900, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
    RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, c.from, c.to);
    const tallymar::charts::DailyBalance series = tallymar::charts::DailyBalanceSeries();
    ASSERT_FALSE(series.points.empty()) << series.error;
    EXPECT_EQ(series.points.front().date, c.from);
    EXPECT_EQ(series.points.back().date, c.to);
    EXPECT_NEAR(series.points.front().balance, c.opening, 1e-9);
    EXPECT_NEAR(series.points.back().balance, c.closing, 1e-9);
  }
  // The workbook's running balance of the period's one entry ends where the account
  // does; the second statement, whose day lies in the period but whose entry does
  // not, follows as a row of its balance, as MT940 writes it.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-01-07", "2024-01-31");
  const fs::path book = home() / "period.xlsx";
  CAMTMT940::fBankFiles = std::vector<fs::path>{book};
  FormatCalls().WriteExcel();
  ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  const tallymar::test::xlsx::Book read = tallymar::test::xlsx::read(book);
  const tallymar::test::xlsx::Sheet& sheet = read.sheet("Mutaties");
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    ASSERT_NE(sheet.at(row, 13), nullptr);
    EXPECT_EQ(sheet.at(row, 13)->number(), 1100);
  }
  EXPECT_EQ(sheet.text(2, 4), "2");
  EXPECT_EQ(sheet.at(2, 10), nullptr) << "a statement of balances only has no amount";
  EXPECT_EQ(sheet.at(3, 13), nullptr);
}

TEST_F(StatementBalancesTest, ASourceWithoutBalancesSaysWhatTheExportAssumed) {
  importAll({{"bank.json", kJson}});
  // CAMT.053 cannot hold the account-less entry; it is written for the account.
  for (const char* format : {"MT940", "OFX"}) {
    SCOPED_TRACE(format);
    tallymar::CurrentJob().keepNotes(0);
    const fs::path out = exportAs(format);
    const std::string messages = tallymar::CurrentJob().messages();
    EXPECT_THAT(messages, HasSubstr("T420 NL91ABNA0417164300 0.00"));
    EXPECT_THAT(messages, HasSubstr("T421 1"));
    if (std::string(format) == "MT940") {
      const auto statements = mt940Statements(readFile(out));
      ASSERT_EQ(statements.size(), 2u);
      // The account-less entry goes out under the currency alone, said above.
      EXPECT_EQ(statements[1], (Mt940Statement{"NL91ABNA0417164300EUR", 0, 154965, 154965, 3,
                                               "/SUM/2/1/950,35/2500,00/"}));
    }
  }
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL91ABNA0417164300"}, false, false, "", "");
  tallymar::CurrentJob().keepNotes(0);
  const fs::path camt = exportAs("CAMT");
  EXPECT_THAT(tallymar::CurrentJob().messages(), HasSubstr("T420 NL91ABNA0417164300 0.00"));
  std::string problems;
  EXPECT_TRUE(xmlValidates(camt, schemaFile("camt.053.001.02.xsd"), &problems)) << problems;
}

TEST_F(StatementBalancesTest, TwoBanksScopedExportedAndReadBackKeepTheirBalances) {
  importAll({{"ing.sta", kMt940}, {"camt.xml", kCamtPrcdAndOpbd}});
  RIVIruFUNCT::sMainFilter =
      RIVIruFUNCT::MakeMainFilter({"NL69INGB0123456789", "NL91ABNA0417164300"}, false, true, "2024-03-01", "2024-03-31");
  // Per account: its first opening and last closing balance, as the balances say.
  auto ends = [](const fs::path& dataSet) {
    std::map<std::string, std::pair<double, double>> out;
    tallymar::BalanceLookup lookup(dataSet, false);
    for (const tallymar::StatementBalances& s : lookup.statements()) {
      if (s.account == "NL20INGB0001234567") continue;
      auto [it, added] = out.try_emplace(s.account, s.opening, s.closing());
      if (!added) it->second.second = s.closing();
    }
    return out;
  };
  const auto before = ends(dataSet());
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before.at("NL69INGB0123456789"), std::make_pair(100.0, 110.0));
  EXPECT_EQ(before.at("NL91ABNA0417164300"), std::make_pair(500.0, 480.0));
  const struct {
    const char* format;
    const char* file;
  } targets[] = {{"MT940", "back.sta"}, {"CAMT", "back.xml"}, {"OFX", "back.ofx"}};
  for (const auto& t : targets) {
    SCOPED_TRACE(t.format);
    const std::string bytes = readFile(exportAs(t.format));
    TempDir again;
    FormatCalls job;
    job.fDatabase = FreshDataSetForReading(again.path());
    job.fFile = again / t.file;
    writeFile(job.fFile, bytes);
    if (std::string(t.format) == "MT940") job.ReadMT940(false);
    if (std::string(t.format) == "CAMT") job.ReadCAMT053();
    if (std::string(t.format) == "OFX") job.ReadOFX10();
    EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    auto after = ends(again / "data.sqlite");
    const bool ofx = std::string(t.format) == "OFX";
    for (auto& [account, pair] : after) {
      // OFX states closing balances only; what it opens at is derived on reading.
      pair.first = ofx ? before.at(account).first : std::round(pair.first * 100) / 100;
      pair.second = std::round(pair.second * 100) / 100;
    }
    EXPECT_EQ(after, before);
    RIVIruFUNCT::fappDATA = home();
  }
}

namespace {

// Each statement of a data set as the exports see it, in cents: opening, closing
// and rows, in the lookup's order.
std::vector<std::array<int64_t, 3>> statementsOf(const fs::path& dataSet) {
  std::vector<std::array<int64_t, 3>> out;
  tallymar::BalanceLookup lookup(dataSet, false);
  for (const tallymar::StatementBalances& s : lookup.statements())
    out.push_back({std::llround(s.opening * 100), std::llround(s.closing() * 100), s.rows});
  return out;
}

// Three statements 100 -> 110 -> 115 -> 116 of one account; the third, a year
// later, starts the numbering again.
const char* kNumberUsedAgain =
    ":20:A\r\n:25:NL69INGB0123456789\r\n:28C:00001/001\r\n:60F:C230301EUR100,00\r\n"
    ":61:2303020302C10,00NTRFNONREF\r\n:86:one\r\n:62F:C230302EUR110,00\r\n-\r\n"
    ":20:B\r\n:25:NL69INGB0123456789\r\n:28C:00002/001\r\n:60F:C230302EUR110,00\r\n"
    ":61:2303030303C5,00NTRFNONREF\r\n:86:two\r\n:62F:C230303EUR115,00\r\n-\r\n"
    ":20:C\r\n:25:NL69INGB0123456789\r\n:28C:00001/001\r\n:60F:C240301EUR115,00\r\n"
    ":61:2403020302C1,00NTRFNONREF\r\n:86:three\r\n:62F:C240302EUR116,00\r\n-\r\n";

}  // namespace

// Statements that share a number keep their own balances in the exports and the
// chart, whether they come in one file or in two.
TEST_F(StatementBalancesTest, StatementsThatShareANumberKeepTheirOwnBalances) {
  const std::string all = kNumberUsedAgain;
  const size_t third = all.find(":20:C");
  const std::vector<std::vector<std::pair<std::string, std::string>>> imports = {
      {{"one.sta", all}}, {{"one.sta", all.substr(0, third)}, {"two.sta", all.substr(third)}}};
  for (const auto& files : imports) {
    SCOPED_TRACE(files.size());
    importAll(files);
    std::vector<Mt940Statement> written = mt940Statements(readFile(exportAs("MT940")));
    std::vector<std::array<int64_t, 3>> got;
    for (const Mt940Statement& m : written) got.push_back({m.opening, m.closing, m.entries});
    EXPECT_EQ(got, (std::vector<std::array<int64_t, 3>>{{10000, 11000, 1000}, {11000, 11500, 500}, {11500, 11600, 100}}));
    // The page opens and closes each statement at its own balances.
    tallymar::platform::setUserNumberLocale(tallymar::platform::cNumberLocale());
    const fs::path page = home() / "page.html";
    CAMTMT940::fBankFiles = std::vector<fs::path>{page};
    FormatCalls().WriteHTML();
    const std::string html = readFile(page);
    EXPECT_EQ(pageBalances(html, "Opening balance on"), (std::vector<std::string>{"100.00 C", "110.00 C", "115.00 C"}));
    EXPECT_EQ(pageBalances(html, "Closing balance on"), (std::vector<std::string>{"110.00 C", "115.00 C", "116.00 C"}));
    // The workbook's running balance after each row.
    const fs::path book = home() / "book.xlsx";
    CAMTMT940::fBankFiles = std::vector<fs::path>{book};
    FormatCalls().WriteExcel();
    EXPECT_EQ(runningBalances(book), (std::vector<double>{110, 115, 116}));
    RIVIruFUNCT::sMainFilter = std::string();
    const tallymar::charts::DailyBalance series = tallymar::charts::DailyBalanceSeries();
    ASSERT_FALSE(series.points.empty()) << series.error;
    EXPECT_NEAR(series.points.back().balance, 116, 1e-9);
  }
}

// Statements that share a number keep their own balances in every export, and an
// export read back keeps every statement apart, in every layout and numbering
// setting: the numbers written are the setting's, the statements stay the bank's.
TEST_F(StatementBalancesTest, EveryExportReadBackKeepsEveryStatement) {
  std::vector<std::pair<std::string, std::string>> sources = {{"used again.sta", kNumberUsedAgain}};
  if (auto dir = corpusDir("mt940")) {
    for (const char* name : {"zilverline__sns.txt", "jejik__sparkasse.txt", "zilverline__rabobank.txt",
                             "zilverline__rabobank_mt940_structured.txt"})
      if (fs::exists(*dir / name)) sources.emplace_back(std::string(name) + ".sta", readFile(*dir / name));
  }
  struct Target {
    std::string label;
    std::function<void()> write;
    std::function<void(FormatCalls&)> read;
  };
  std::vector<Target> targets;
  for (const char* numbering : {"G", "A", "B"})
    for (int64_t layout : {1, 2, 3, 5, 6})
      targets.push_back({std::string("MT940 layout ") + std::to_string(layout) + " numbering " + numbering,
                         [=] {
                           RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", numbering);
                           RIVIruFUNCT::SetALGEMEEN("AFSCHRNR", "7");
                           FormatCalls().WriteMT940(layout);
                         },
                         [](FormatCalls& f) { f.ReadMT940(false); }});
  for (int64_t variant : {1, 2, 3, 4, 5, 7, 66, 99})
    targets.push_back({"CAMT.053 variant " + std::to_string(variant), [=] { FormatCalls().WriteCAMT053(variant); },
                       [](FormatCalls& f) { f.ReadCAMT053(); }});
  targets.push_back({"OFX", [] { FormatCalls().WriteOFX(); }, [](FormatCalls& f) { f.ReadOFX10(); }});

  for (const auto& [name, bytes] : sources) {
    SCOPED_TRACE(name);
    importAll({{name, bytes}});
    const auto bank = statementsOf(dataSet());
    if (name == "used again.sta") {
      EXPECT_EQ(bank, (std::vector<std::array<int64_t, 3>>{{10000, 11000, 1}, {11000, 11500, 1}, {11500, 11600, 1}}));
    }
    for (const Target& t : targets) {
      SCOPED_TRACE(t.label);
      RIVIruFUNCT::fappDATA = home();
      const fs::path out = home() / "export.out";
      CAMTMT940::fBankFiles = std::vector<fs::path>{out};
      ErrorModule::bIsError = false;
      ErrorModule::sErrorData.set({});
      t.write();
      ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
      TempDir again;
      FormatCalls job;
      job.fDatabase = FreshDataSetForReading(again.path());
      job.fFile = out;
      t.read(job);
      EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
      // Every statement comes back with its balances and rows, in the bank's chain:
      // MT940 and CAMT.053 date a statement's balances by its rows, so one whose rows
      // the bank dated before its own opening day comes back at that day, and still
      // stands where the bank's chain has it.
      EXPECT_EQ(statementsOf(again / "data.sqlite"), bank);
    }
    RIVIruFUNCT::fappDATA = home();
  }
}

namespace {

// An MT940 statement of NL69INGB0123456789 in the ING layout: its number, opening
// and closing balance lines (":60F:"/":62F:" after the tag) and its ":61:" lines.
std::string mt940Statement(const std::string& number, const std::string& opening, const std::string& closing,
                           const std::vector<std::string>& entries) {
  std::string text = ":20:S" + number + "\r\n:25:NL69INGB0123456789EUR\r\n:28C:" + number + "\r\n:60F:" + opening + "\r\n";
  for (const std::string& e : entries) text += ":61:" + e + "NTRFNONREF\r\n:86:payment " + e.substr(10) + "\r\n";
  return text + ":62F:" + closing + "\r\n-\r\n";
}

// Statement 1: 100 -> 110 on 2 January 2023; statement 2: 110 -> 115 that day
// (`secondDay` "0102") or the next ("0103").
std::string firstStatement(const std::string& number) {
  return mt940Statement(number, "C230101EUR100,00", "C230102EUR110,00", {"2301020102C10,00"});
}
std::string secondStatement(const std::string& number, const std::string& secondDay = "0102") {
  return mt940Statement(number, "C23" + secondDay + "EUR110,00", "C23" + secondDay + "EUR115,00",
                        {"23" + secondDay + secondDay + "C5,00"});
}

// An MT942 report of 4 January 2023 with its number, booking 7.00.
std::string intradayReport(const std::string& number) {
  return ":20:INTRADAY\r\n:25:NL69INGB0123456789EUR\r\n:28C:" + number +
         "\r\n:34F:EURD0,00\r\n:13D:2301041815+0100\r\n:61:230104C7,00NTRFNONREF\r\n:86:intraday\r\n"
         ":90D:0EUR0,00\r\n:90C:1EUR7,00\r\n-\r\n";
}

// The opening and closing balance (cents) of each statement a CAMT.053 export
// writes, in order.
std::vector<std::array<int64_t, 2>> camtBalances(const std::string& xml) {
  std::vector<std::array<int64_t, 2>> out;
  for (size_t at = xml.find("<Bal>"); at != std::string::npos; at = xml.find("<Bal>", at + 1)) {
    const size_t end = xml.find("</Bal>", at);
    const std::string bal = xml.substr(at, end - at);
    const size_t amount = bal.find('>', bal.find("<Amt")) + 1;
    int64_t cents = std::llround(tallymar::leadingDouble(bal.substr(amount)) * 100);
    if (bal.find("<CdtDbtInd>DBIT") != std::string::npos) cents = -cents;
    if (bal.find(">OPBD<") != std::string::npos || bal.find(">PRCD<") != std::string::npos) out.push_back({cents, 0});
    if (bal.find(">CLBD<") != std::string::npos && !out.empty()) out.back()[1] = cents;
  }
  return out;
}

}  // namespace

// Statements of one day in their chain, a report of a later day with a statement's
// number, the same statement read in two formats, two versions of one statement:
// each import walks through the exports, the page, the workbook, the chart and the
// day statements, and the money agrees with the bank's everywhere.
TEST_F(StatementBalancesTest, EveryStatementOnceAndInItsChainThroughEveryOutput) {
  // 100 -> 110 -> 115 on two days, and what the exports make of it.
  const std::string twoDays = firstStatement("00001/001") + secondStatement("00001/002", "0103");
  importAll({{"bank.sta", twoDays}});
  const std::string layout1 = readFile(exportAs("MT940"));
  const std::string camtCopy = readFile(exportAs("CAMT"));
  const std::string layout3 = readFile(exportAs("MT940", 3));
  const std::string camtOneDay = camtDocument(
      camtStatement("S131", "131", "NL69INGB0123456789",
                    camtBalance("OPBD", "110.00", "2023-01-02") + camtBalance("CLBD", "115.00", "2023-01-02") +
                        camtEntry("5.00", "CRDT", "2023-01-02", "2023-01-02", "second")) +
      camtStatement("S130", "130", "NL69INGB0123456789",
                    camtBalance("OPBD", "100.00", "2023-01-01") + camtBalance("CLBD", "110.00", "2023-01-02") +
                        camtEntry("10.00", "CRDT", "2023-01-02", "2023-01-02", "first")));
  using Pair = std::array<int64_t, 2>;
  const std::vector<Pair> oneDay = {{10000, 11000}, {11000, 11500}};
  const struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<Pair> statements;  // opening and closing of each statement written, in cents
    std::vector<Pair> days;        // of each day statement
    std::vector<std::string> said;  // the first words of each of the import's messages
  } cases[] = {
      {"a day's second statement in the file read first",
       {{"a.sta", secondStatement("00001/002")}, {"b.sta", firstStatement("00001/001")}},
       oneDay, {{10000, 11500}}, {}},
      {"a day's statements numbered 0 in two files",
       {{"a.sta", secondStatement("0")}, {"b.sta", firstStatement("0")}},
       oneDay, {{10000, 11500}}, {}},
      {"a CAMT.053 file listing 131 before 130", {{"a.xml", camtOneDay}}, oneDay, {{10000, 11500}}, {}},
      {"a report of a later day with the number of a statement",
       {{"a.sta", twoDays}, {"b.sta", intradayReport("00001/001")}},
       {{10000, 11000}, {11000, 11500}, {11500, 12200}},
       {{10000, 11000}, {11000, 11500}, {11500, 12200}},
       {}},
      {"a report of a later day, every number 0",
       {{"a.sta", firstStatement("0") + secondStatement("0", "0103")}, {"b.sta", intradayReport("0")}},
       {{10000, 11000}, {11000, 11500}, {11500, 12200}},
       {{10000, 11000}, {11000, 11500}, {11500, 12200}},
       {}},
      {"the statements and their CAMT.053 export",
       {{"a.sta", twoDays}, {"b.xml", camtCopy}},
       {{10000, 11000}, {11000, 11500}},
       {{10000, 11000}, {11000, 11500}},
       {"T473", "T473"}},
      // Our export in the Rabobank layout is ours too, though it copies the bank's
      // header: named as our export, not as the bank's statement read again.
      {"the statements and their MT940 export in another layout",
       {{"a.sta", twoDays}, {"b.sta", layout3}},
       {{10000, 11000}, {11000, 11500}},
       {{10000, 11000}, {11000, 11500}},
       {"T473", "T473"}},
      // What our writer writes marks the export ours: the bank's readings stay.
      {"an MT940 export read before the statements it was made of",
       {{"a.sta", layout1}, {"b.sta", twoDays}},
       {{10000, 11000}, {11000, 11500}},
       {{10000, 11000}, {11000, 11500}},
       {"T473", "T473"}},
      {"a provisional and a final version of one statement",
       {{"a.sta", firstStatement("00001/001")},
        {"b.sta", mt940Statement("00001/001", "C230101EUR100,00", "C230102EUR115,00",
                                 {"2301020102C10,00", "2301020102C5,00"})}},
       {{10000, 11500}}, {{10000, 11500}}, {"T425"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RIVIruFUNCT::sMainFilter = std::string();
    RIVIruFUNCT::bUSEvalDT = false;
    std::vector<std::string> said;
    for (const std::string& line : importAsAJob(c.files)) said.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(said, c.said);

    std::vector<Pair> written;
    for (const Mt940Statement& m : mt940Statements(readFile(exportAs("MT940")))) {
      EXPECT_EQ(m.opening + m.entries, m.closing);
      written.push_back({m.opening, m.closing});
    }
    EXPECT_EQ(written, c.statements);
    EXPECT_EQ(camtBalances(readFile(exportAs("CAMT"))), c.statements);
    std::vector<std::string> ledger, closings;
    for (const std::string& line : tallymar::split(readFile(exportAs("OFX")), "\r\n"))
      if (tallymar::trim(line).rfind("<BALAMT>", 0) == 0) ledger.push_back(tallymar::trim(line).substr(8));
    for (const Pair& p : c.statements) closings.push_back(tallymar::formatFixed(p[1] / 100.0, 2));
    EXPECT_EQ(ledger, closings);

    tallymar::platform::setUserNumberLocale(tallymar::platform::cNumberLocale());
    CAMTMT940::fBankFiles = std::vector<fs::path>{home() / "page.html"};
    FormatCalls().WriteHTML();
    std::vector<std::string> openings;
    closings.clear();
    for (const Pair& p : c.statements) {
      openings.push_back(tallymar::formatFixed(p[0] / 100.0, 2) + " C");
      closings.push_back(tallymar::formatFixed(p[1] / 100.0, 2) + " C");
    }
    const std::string html = readFile(home() / "page.html");
    EXPECT_EQ(pageBalances(html, "Opening balance on"), openings);
    EXPECT_EQ(pageBalances(html, "Closing balance on"), closings);

    const double last = c.statements.back()[1] / 100.0;
    CAMTMT940::fBankFiles = std::vector<fs::path>{home() / "book.xlsx"};
    FormatCalls().WriteExcel();
    const std::vector<double> running = runningBalances(home() / "book.xlsx");
    ASSERT_FALSE(running.empty());
    EXPECT_EQ(running.back(), last);

    const tallymar::charts::DailyBalance series = tallymar::charts::DailyBalanceSeries();
    ASSERT_FALSE(series.points.empty()) << series.error;
    EXPECT_NEAR(series.points.front().balance, 100, 1e-9);
    EXPECT_NEAR(series.points.back().balance, last, 1e-9);

    // Day statements open each day where the day before closed.
    CAMTMT940::mUPDATE_StmtElctrncSeqNb();
    std::vector<Pair> days;
    for (const auto& s : statementsOf(dataSet())) days.push_back({s[0], s[1]});
    EXPECT_EQ(days, c.days);
    const std::vector<Mt940Statement> afterDays = mt940Statements(readFile(exportAs("MT940")));
    ASSERT_FALSE(afterDays.empty());
    EXPECT_EQ(afterDays.back().closing, c.statements.back()[1]);
  }
}

// A real ING statement that does not add up (it opens at 0.00, its entries come to
// -45.59, it closes at 3.47): its last day statement closes at -45.59, and the
// renumbering names that day with both figures.
TEST_F(StatementBalancesTest, DayStatementsNameTheBankClosingTheyReplace) {
  const auto dir = corpusDir("mt940");
  if (!dir || !fs::exists(*dir / "wolph-mt940__ing.sta")) GTEST_SKIP() << "shared corpus not present";
  importAll({{"ing.sta", readFile(*dir / "wolph-mt940__ing.sta")}});
  const CAMTMT940::DayStatementsDone done = CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  ASSERT_EQ(done.replaced.size(), 1u);
  const CAMTMT940::ReplacedClosing& r = done.replaced[0];
  EXPECT_EQ(r.account, "0001234567");
  EXPECT_EQ(r.day, "2010-07-23");
  EXPECT_EQ(r.currency, "EUR");
  EXPECT_NEAR(r.bank, 3.47, 1e-9);
  EXPECT_NEAR(r.written, -45.59, 1e-9);
  EXPECT_EQ(query("SELECT Amt, CdtDbtInd FROM Balansen WHERE Tp = 'CLBD' AND Dt = '2010-07-23'"),
            (std::vector<std::vector<std::string>>{{"45.59", "DBIT"}}));
}

namespace {

// A Rabobank account that numbers every statement 0: 200.00 -> 150.00 on 1 October;
// balances only on 2 and 3 October; the statement of 3 to 4 October books one
// entry valued 1 October (-30.25); balances only on 5 October.
const char* kRabobankChain =
    ":940:\r\n"
    ":20:940A121001\r\n:25:2121.21.211EUR\r\n:28:00000/00\r\n:60F:C120928EUR200,00\r\n"
    ":61:121001D50,00N0701313131319      J. DOE\r\n:86:Incasso\r\n:62F:C121001EUR150,00\r\n"
    ":20:940A121002\r\n:25:2121.21.211EUR\r\n:28:00000/00\r\n:60F:C121001EUR150,00\r\n:62F:C121002EUR150,00\r\n"
    ":20:940A121003\r\n:25:2121.21.211EUR\r\n:28:00000/00\r\n:60F:C121002EUR150,00\r\n:62F:C121003EUR150,00\r\n"
    ":20:940A121004\r\n:25:2121.21.211EUR\r\n:28:00000/00\r\n:60F:C121003EUR150,00\r\n"
    ":61:121001D30,25N093NONREF\r\n:86:Kosten\r\n:62F:C121004EUR119,75\r\n"
    ":20:940A121005\r\n:25:2121.21.211EUR\r\n:28:00000/00\r\n:60F:C121004EUR119,75\r\n:62F:C121005EUR119,75\r\n";

}  // namespace

// Statements 1, 3, 4, 5 and 7 of a bank that never sent 2 and 6. Statement 5
// (110 -> 150) would mend the break after statement 1 (closing 110, then 3 opening
// 150), and 4 and 7 chain without it; but the bank dated its balances (it opens on
// the day 4 closes, not on the day before its entry), so it stays where its days
// put it.
TEST_F(StatementBalancesTest, AStatementTheBankDatedStaysByItsDaysThoughItFitsABreak) {
  RIVIruFUNCT::sMainFilter = std::string();
  RIVIruFUNCT::bUSEvalDT = false;
  importAll({{"bank.sta",
              ":20:A\r\n:25:NL69INGB0123456789\r\n:28C:00001/001\r\n:60F:C240304EUR100,00\r\n"
              ":61:2403050305C10,00NTRFNONREF\r\n:86:one\r\n:62F:C240305EUR110,00\r\n-\r\n"
              ":20:C\r\n:25:NL69INGB0123456789\r\n:28C:00003/001\r\n:60F:C240306EUR150,00\r\n"
              ":62F:C240307EUR150,00\r\n-\r\n"
              ":20:D\r\n:25:NL69INGB0123456789\r\n:28C:00004/001\r\n:60F:C240307EUR150,00\r\n"
              ":61:2403080308D40,00NTRFNONREF\r\n:86:four\r\n:62F:C240308EUR110,00\r\n-\r\n"
              ":20:E\r\n:25:NL69INGB0123456789\r\n:28C:00005/001\r\n:60F:C240308EUR110,00\r\n"
              ":61:2403110311C40,00NTRFNONREF\r\n:86:five\r\n:62F:C240311EUR150,00\r\n-\r\n"
              ":20:G\r\n:25:NL69INGB0123456789\r\n:28C:00007/001\r\n:60F:C240312EUR110,00\r\n"
              ":61:2403130313C10,00NTRFNONREF\r\n:86:seven\r\n:62F:C240313EUR120,00\r\n-\r\n"}});
  EXPECT_EQ(statementsOf(dataSet()),
            (std::vector<std::array<int64_t, 3>>{
                {10000, 11000, 1}, {15000, 15000, 0}, {15000, 11000, 1}, {11000, 15000, 1}, {11000, 12000, 1}}));
}

// Our MT940 and CAMT.053 exports date a statement's balances by its entries, so the
// statement of 3 to 4 October comes back dated 30 September to 1 October, before
// the quiet statements of 2 and 3 October. Read back, it stands in the bank's chain
// again: the exports, the chart and the day statements of the copy are the bank's.
TEST_F(StatementBalancesTest, AStatementOurExportDatedByItsEntryStaysInTheBanksChain) {
  RIVIruFUNCT::sMainFilter = std::string();
  RIVIruFUNCT::bUSEvalDT = false;
  importAll({{"bank.sta", kRabobankChain}});
  const auto bank = statementsOf(dataSet());
  ASSERT_EQ(bank, (std::vector<std::array<int64_t, 3>>{
                      {20000, 15000, 1}, {15000, 15000, 0}, {15000, 15000, 0}, {15000, 11975, 1}, {11975, 11975, 0}}));
  // The balances each export writes, in its order: the texts of the entries may
  // come back otherwise.
  auto written = [&] {
    std::vector<std::array<int64_t, 3>> out;
    for (const Mt940Statement& m : mt940Statements(readFile(exportAs("MT940"))))
      out.push_back({m.opening, m.closing, m.entries});
    return std::pair(out, camtBalances(readFile(exportAs("CAMT"))));
  };
  const std::string bankMt940 = readFile(exportAs("MT940"));
  const auto bankWritten = written();
  const tallymar::charts::DailyBalance bankChart = tallymar::charts::DailyBalanceSeries();
  ASSERT_FALSE(bankChart.points.empty()) << bankChart.error;
  const std::vector<std::pair<std::string, std::string>> copies = {{"copy.sta", bankMt940},
                                                                   {"copy.xml", readFile(exportAs("CAMT"))}};
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  const auto bankDays = statementsOf(dataSet());

  for (const auto& copy : copies) {
    SCOPED_TRACE(copy.first);
    importAll({copy});
    EXPECT_EQ(statementsOf(dataSet()), bank);
    EXPECT_EQ(written(), bankWritten);
    EXPECT_EQ(tallymar::charts::DailyBalanceSeries().points, bankChart.points);
    const CAMTMT940::DayStatementsDone done = CAMTMT940::mUPDATE_StmtElctrncSeqNb();
    EXPECT_TRUE(done.replaced.empty());
    EXPECT_EQ(statementsOf(dataSet()), bankDays);
  }
}
