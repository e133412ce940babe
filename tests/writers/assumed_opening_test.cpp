// A source without balances (JSON, pain, MT942) makes every export assume an
// opening: each of the five says so, naming the opening it writes in its
// currency's unit, and a CAMT.053 is written only when it is valid.
#include <gmock/gmock.h>

#include "platform/plain_text.h"
#include "readers/sepa/pain_import.h"
#include "readers/sepa/sepa_formats.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/read_with.h"
#include "support/test_support.h"

using namespace tallymar::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// One JSON element of `account` (a JSON text, or null) in `currency` ("" for none).
std::string element(const std::string& day, const std::string& value, const std::string& account,
                    const std::string& currency) {
  const std::string owner =
      account == "null" ? "null"
                        : R"({"BankEntity":{"AccountIdentification":)" + account +
                              (currency.empty() ? "" : R"(,"Currency":")" + currency + "\"") + "}}";
  return R"({"TransactionDate":")" + day + R"(","RawData":"","CounterParty":null,"Owner":)" + owner +
         R"(,"Amounts":[{"Value":")" + value + R"(","Date":null}]})";
}

std::string jsonFile(const std::vector<std::string>& elements) {
  return R"({"Transactions":[)" + tallymar::join(elements, ",") + "]}";
}

const char* kEuro = R"("NL91ABNA0417164300")";
const char* kYen = R"("JP0012345678")";

class AssumedOpeningTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    RIVIruFUNCT::bUSEvalDT = false;
    UseNumberedTexts({{420, "T420 XXX YYY"},
                      {430, "T430 XXX (ZZZ) YYY"},
                      {431, "T431 XXX (ZZZ) YYY"},
                      {421, "T421 XXX"},
                      {383, "T383"},
                      {384, "T384"},
                      {385, "T385 XXX YYY"},
                      {379, "T379 XXX YYY"}});
  }

  void importJson(const std::string& text) {
    FormatCalls job;
    job.fDatabase = FreshDataSetForReading(home());
    job.fFile = homeFile("in/bank.json", text);
    ASSERT_TRUE(job.ReadJSON().done()) << tallymar::join(ErrorModule::Rows(), "\n");
  }

  // Adds a pain.008 file to the data set.
  void importPain008(const std::string& xml) {
    ASSERT_TRUE(tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(homeFile("in/debits.xml", xml))).done())
        << tallymar::join(ErrorModule::Rows(), "\n");
  }

  // Writes the data set as `format` into `out`; the job's messages.
  std::string exportAs(const std::string& format, const fs::path& out, bool& done) {
    const tallymar::Outcome outcome = ExportAs(format, out);
    done = outcome.done();
    return tallymar::CurrentJob().messages() + "\n" + outcome.message;
  }
};

const char* kFormats[] = {"MT940", "CAMT", "OFX", "XLSX", "HTML"};

}  // namespace

TEST_F(AssumedOpeningTest, EveryExportNamesTheOpeningItWritesInItsCurrencysUnit) {
  importJson(jsonFile({element("2024-03-01", "2000.00", kEuro, "EUR"), element("2024-03-05", "-10.00", kEuro, "EUR"),
                       element("2024-03-06", "-5.25", kEuro, "EUR"), element("2024-03-01", "5000", kYen, "JPY"),
                       element("2024-03-05", "-300", kYen, "JPY")}));
  // Collections of a pound account, read as its credits.
  const std::string debit = "<DrctDbtTxInf><InstdAmt Ccy=\"GBP\">7.50</InstdAmt></DrctDbtTxInf>";
  importPain008(
      "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\"><CstmrDrctDbtInitn><GrpHdr><CreDtTm>"
      "2024-03-08T10:00:00</CreDtTm></GrpHdr><PmtInf><CdtrAcct><Id><IBAN>GB29NWBK60161331926819</IBAN></Id>"
      "</CdtrAcct>" + debit + debit + "</PmtInf></CstmrDrctDbtInitn></Document>");
  const struct {
    const char* label;
    std::string scope;
    std::vector<std::string> told, notTold;
  } cases[] = {
      {"everything",
       "",
       {"T420 GB29NWBK60161331926819 0.00\n", "T420 JP0012345678 0\n", "T420 NL91ABNA0417164300 0.00\n"},
       {"T420 JP0012345678 0.00"}},
      // A period opens at the balance before its first day.
      {"from 4 March",
       RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-03-04", "2024-03-31"),
       {"T420 GB29NWBK60161331926819 0.00\n", "T420 JP0012345678 5000\n", "T420 NL91ABNA0417164300 2000.00\n"},
       {"T420 NL91ABNA0417164300 0.00", "T420 JP0012345678 5000.00"}},
  };
  for (const auto& c : cases) {
    for (const char* format : kFormats) {
      SCOPED_TRACE(std::string(c.label) + " " + format);
      RIVIruFUNCT::sMainFilter = c.scope;
      bool done = false;
      const fs::path out = home() / (std::string("out.") + format);
      const std::string messages = exportAs(format, out, done);
      EXPECT_TRUE(done) << messages;
      std::string problems;
      if (std::string(format) == "CAMT") {
        EXPECT_TRUE(xmlValidates(out, schemaFile("camt.053.001.02.xsd"), &problems)) << problems;
      }
      for (const std::string& text : c.told) EXPECT_THAT(messages, HasSubstr(text));
      for (const std::string& text : c.notTold) EXPECT_THAT(messages, Not(HasSubstr(text)));
    }
  }
  // The period's MT940 opens where the message says.
  RIVIruFUNCT::sMainFilter = cases[1].scope;
  bool done = false;
  exportAs("MT940", home() / "period.sta", done);
  EXPECT_THAT(readFile(home() / "period.sta"), HasSubstr(":60F:C240304EUR2000,00"));
}

TEST_F(AssumedOpeningTest, ACamtStatementNeedsAnAccountAndACurrency) {
  importJson(jsonFile({element("2024-03-01", "20", kYen, "JPY"), element("2024-03-02", "-1.00", "null", ""),
                       element("2024-03-03", "3.00", R"("NL20INGB0001234567")", "")}));
  const fs::path camt = home() / "out.xml";
  bool done = true;
  // The account-less entry stops the export, said clearly; nothing is written.
  std::string messages = exportAs("CAMT", camt, done);
  EXPECT_FALSE(done);
  EXPECT_THAT(messages, HasSubstr("T384"));
  EXPECT_FALSE(fs::exists(camt));
  // The other exports name the entry's statement for what it is.
  messages = exportAs("MT940", home() / "out.sta", done);
  EXPECT_TRUE(done);
  EXPECT_THAT(messages, HasSubstr("T420 T383 0.00"));
  EXPECT_THAT(messages, HasSubstr("T421 1"));

  // An account whose source names no currency is written in the data set's working
  // currency by all three statement formats, which say so, naming the account and
  // the currency: here EUR, since the summary names no currency once a row lacks one.
  // EUR is then only the default, not the currency of this data set of yen, and the
  // message says no more than that it is assumed.
  RIVIruFUNCT::sMainFilter =
      RIVIruFUNCT::MakeMainFilter({"NL20INGB0001234567", "JP0012345678"}, false, false, "", "");
  for (const char* format : {"CAMT", "MT940", "OFX"}) {
    SCOPED_TRACE(format);
    const fs::path out = home() / (std::string("assumed.") + format);
    messages = exportAs(format, out, done);
    ASSERT_TRUE(done) << messages;
    EXPECT_THAT(messages, HasSubstr("T379 NL20INGB0001234567 EUR\n"));
    EXPECT_THAT(messages, Not(HasSubstr("T385")));
    EXPECT_THAT(messages, Not(HasSubstr("T379 JP0012345678")));
    const std::string written = readFile(out);
    if (std::string(format) == "CAMT") {
      std::string problems;
      EXPECT_TRUE(xmlValidates(out, schemaFile("camt.053.001.02.xsd"), &problems)) << problems;
      EXPECT_THAT(written, HasSubstr("<IBAN>NL20INGB0001234567</IBAN>"));
    }
    if (std::string(format) == "MT940") {
      EXPECT_THAT(written, HasSubstr(":25:NL20INGB0001234567EUR"));
    }
    if (std::string(format) == "OFX") {
      EXPECT_THAT(written, HasSubstr("<CURDEF>EUR\r\n"));
    }
  }
  // The data set's working currency is the one its summary names.
  CAMTMT940::SetBANKalgemeen("Currency", "USD");
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL20INGB0001234567"}, false, false, "", "");
  messages = exportAs("MT940", home() / "usd.sta", done);
  ASSERT_TRUE(done) << messages;
  EXPECT_THAT(messages, HasSubstr("T385 NL20INGB0001234567 USD\n"));
  EXPECT_THAT(readFile(home() / "usd.sta"), HasSubstr(":25:NL20INGB0001234567USD"));
}

// A Swiss firm's transfers from its CHF account, one of them in EUR: every
// export writes a statement per currency, each opening at its own assumed 0.00
// (the EUR payments never carry on from the CHF balance), and the MT940 file
// read back holds the same money per currency.
TEST_F(AssumedOpeningTest, AnAccountOfTwoCurrenciesGoesOutAStatementPerCurrency) {
  const std::string ch = "CH5481230000001998736";
  const auto transfer = [](const std::string& currency, const std::string& amount) {
    return "<CdtTrfTxInf><Amt><InstdAmt Ccy=\"" + currency + "\">" + amount + "</InstdAmt></Amt></CdtTrfTxInf>";
  };
  FormatCalls job;
  job.fDatabase = FreshDataSetForReading(home());
  ASSERT_TRUE(tallymar::test::ReadWith(
                  tallymar::readers::Pain001Format(),
                  ProgramJobReading(homeFile(
                      "in/swiss.xml",
                      "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\"><CstmrCdtTrfInitn><GrpHdr>"
                      "<CreDtTm>2024-03-01T10:00:00</CreDtTm></GrpHdr><PmtInf><PmtInfId>B1</PmtInfId><DbtrAcct><Id>"
                      "<IBAN>" + ch + "</IBAN></Id></DbtrAcct>" + transfer("CHF", "100.00") + transfer("EUR", "20.00") +
                          transfer("CHF", "5.00") + "</PmtInf></CstmrCdtTrfInitn></Document>")))
                  .done())
      << tallymar::join(ErrorModule::Rows(), "\n");

  bool done = false;
  std::string messages = exportAs("MT940", home() / "out.sta", done);
  ASSERT_TRUE(done) << messages;
  const std::string mt940 = readFile(home() / "out.sta");
  for (const char* line : {":25:CH5481230000001998736CHF\r\n", ":60F:C240229CHF0,00\r\n", ":62F:D240301CHF105,00\r\n",
                           ":25:CH5481230000001998736EUR\r\n", ":60F:C240229EUR0,00\r\n", ":62F:D240301EUR20,00\r\n"})
    EXPECT_THAT(mt940, HasSubstr(line));

  messages = exportAs("OFX", home() / "out.ofx", done);
  ASSERT_TRUE(done) << messages;
  const std::string ofx = readFile(home() / "out.ofx");
  for (const char* line : {"<CURDEF>CHF", "<BALAMT>-105.00", "<CURDEF>EUR", "<BALAMT>-20.00"})
    EXPECT_THAT(ofx, HasSubstr(line));

  const fs::path camt = home() / "out.xml";
  messages = exportAs("CAMT", camt, done);
  ASSERT_TRUE(done) << messages;
  std::string problems;
  EXPECT_TRUE(xmlValidates(camt, schemaFile("camt.053.001.02.xsd"), &problems)) << problems;
  EXPECT_THAT(readFile(camt), HasSubstr("<Amt Ccy=\"EUR\">20.00</Amt>"));

  // Read back, the MT940 file holds each currency's money in its own statement.
  FormatCalls again;
  again.fDatabase = FreshDataSetForReading(home() / "again");
  again.fFile = home() / "out.sta";
  ASSERT_TRUE(again.ReadMT940(false).done()) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(query("SELECT StmtCcy, printf('%.2f', SUM(Amt)) FROM Transactions GROUP BY 1 ORDER BY 1",
                  home() / "again" / "data.sqlite"),
            (std::vector<std::vector<std::string>>{{"CHF", "105.00"}, {"EUR", "20.00"}}));
  EXPECT_EQ(query("SELECT Ccy, Tp, printf('%.2f', Amt) FROM Balansen WHERE Tp='CLBD' ORDER BY 1",
                  home() / "again" / "data.sqlite"),
            (std::vector<std::vector<std::string>>{{"CHF", "CLBD", "105.00"}, {"EUR", "CLBD", "20.00"}}));
}

// A source whose statements hold balances, though none that opens or closes one,
// is not called a source without balances: each export names what it holds (a
// report's interim booked balance; a US bank's balances of its own types, stored
// as the bank typed them) before the opening it assumes. The report's pending
// debit stays out: its interim balance is booked.
TEST_F(AssumedOpeningTest, BalancesThatNeitherOpenNorCloseAreNamedBeforeTheOpeningAssumed) {
  const fs::path dataSet = FreshDataSetForReading(home());
  for (const char* file : {"camt/report_interim_pending.xml", "camt/report_own_balance_types.xml"}) {
    FormatCalls job;
    job.fDatabase = dataSet;
    job.fFile = fixture(file);
    ASSERT_TRUE(job.ReadCAMT053().done()) << tallymar::join(ErrorModule::Rows(), "\n");
  }
  EXPECT_EQ(query("SELECT StmtIBAN, group_concat(Tp, ',') FROM Balansen GROUP BY 1 ORDER BY 1"),
            (std::vector<std::vector<std::string>>{{"4012345678", "DLOD,ABAL,AVLD"},
                                                   {"SE4550000000058398257466", "ITBD"}}));
  EXPECT_EQ(query("SELECT NtryRef FROM Transactions ORDER BY 1"),
            (std::vector<std::vector<std::string>>{{"SE-0614-1"}, {"US-0311-1"}}));
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    bool done = false;
    const std::string messages = exportAs(format, home() / (std::string("out.") + format), done);
    EXPECT_TRUE(done) << messages;
    EXPECT_THAT(messages, HasSubstr("T430 SE4550000000058398257466 (ITBD) 0.00\n"));
    EXPECT_THAT(messages, HasSubstr("T431 4012345678 (DLOD, ABAL, AVLD) 0.00\n"));
    EXPECT_THAT(messages, Not(HasSubstr("T420")));
  }
}

// A statement that does not add up (it opens at 0.00, its entries come to -45.59, the
// bank closes it at 3.47) goes out of every export that closes a statement closing
// at its opening plus its entries, and each says so with both figures, as the day
// statements do; a statement that adds up is not named.
TEST_F(AssumedOpeningTest, AnExportNamesTheBankClosingItReplaces) {
  UseNumberedTexts({{433, "T433 XXX, YYY: ZZZ VVV"}});
  FormatCalls job;
  job.fDatabase = FreshDataSetForReading(home());
  job.fFile = homeFile("in/bank.sta",
                       ":20:STMT1\r\n:25:0001234567\r\n:28C:00001/001\r\n:60F:C100722EUR0,00\r\n"
                       ":61:1007230723D50,00NTRFNONREF\r\n:86:Huur\r\n"
                       ":61:1007230723C4,41NTRFNONREF\r\n:86:Rente\r\n:62F:C100723EUR3,47\r\n"
                       ":20:STMT2\r\n:25:0001234567\r\n:28C:00002/001\r\n:60F:C100723EUR3,47\r\n"
                       ":61:1007240724C1,00NTRFNONREF\r\n:86:Terug\r\n:62F:C100724EUR4,47\r\n");
  ASSERT_TRUE(job.ReadMT940(false).done()) << tallymar::join(ErrorModule::Rows(), "\n");
  const struct {
    const char* format;
    bool told;
    const char* written;  // what the statement closes at in the file
  } cases[] = {{"MT940", true, ":62F:D100723EUR45,59"},
               {"CAMT", true, "<Amt Ccy=\"EUR\">45.59</Amt>"},
               {"OFX", true, "<BALAMT>-45.59"},
               {"HTML", true, "-45.59"},
               {"XLSX", false, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    bool done = false;
    const fs::path out = home() / (std::string("out.") + c.format);
    const std::string messages = exportAs(c.format, out, done);
    ASSERT_TRUE(done) << messages;
    if (c.told) {
      EXPECT_THAT(messages, HasSubstr("T433 0001234567, 00001/001: 3.47 EUR -45.59 EUR\n"));
    } else {
      EXPECT_THAT(messages, Not(HasSubstr("T433")));
    }
    EXPECT_THAT(messages, Not(HasSubstr("00002/001:")));
    if (c.written) {
      EXPECT_THAT(readFile(out), HasSubstr(c.written));
    }
  }
}
