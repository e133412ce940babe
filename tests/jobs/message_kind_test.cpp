// What kind of message the import's checks take a file for (a CAMT.052 report, a
// CAMT.053 statement, SWIFT messages, anything else) is its format entry's answer
// for the same first bytes detection read, so text that only looks like another
// format's marks in a file's free text does not change what the file is.
#include <string>
#include <string_view>

#include "jobs/format_detection.h"
#include "jobs/format_registry.h"
#include "jobs/job_runner.h"
#include "store/program/modules.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::MessageKind;
namespace codes = tallymar::jobs::codes;

namespace {

const std::string kIban = "NL91ABNA0417164300";

// A CAMT.054 notification of one booked credit on 1 March, its times those a bank
// writes: 10:20:05, 11:25:40, 12:28:00 hold ":20:", ":25:" and ":28", the marks of
// SWIFT messages.
std::string notification() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.054.001.02\">\n<BkToCstmrDbtCdtNtfctn>\n"
         "<GrpHdr><MsgId>NTF-1</MsgId><CreDtTm>2024-03-01T10:20:05</CreDtTm></GrpHdr>\n"
         "<Ntfctn><Id>NTF-0301</Id><CreDtTm>2024-03-01T11:25:40</CreDtTm>\n"
         "<Acct><Id><IBAN>" + kIban + "</IBAN></Id><Ccy>EUR</Ccy></Acct>\n"
         "<Ntry><NtryRef>N-1</NtryRef><Amt Ccy=\"EUR\">30.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>\n"
         "<BookgDt><DtTm>2024-03-01T12:28:00</DtTm></BookgDt><ValDt><Dt>2024-03-01</Dt></ValDt>\n"
         "<NtryDtls><TxDtls><RmtInf><Ustrd>rent</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n"
         "</Ntfctn>\n</BkToCstmrDbtCdtNtfctn></Document>\n";
}

// The CAMT.053 statement of the same account and day: 100.00 + 30.00 = 130.00.
std::string statement() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\n<BkToCstmrStmt>\n"
         "<GrpHdr><MsgId>ST-1</MsgId><CreDtTm>2024-03-02T06:00:00</CreDtTm></GrpHdr>\n"
         "<Stmt><Id>ST-0301</Id><ElctrncSeqNb>61</ElctrncSeqNb><CreDtTm>2024-03-02T06:00:00</CreDtTm>\n"
         "<Acct><Id><IBAN>" + kIban + "</IBAN></Id><Ccy>EUR</Ccy></Acct>\n"
         "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">100.00</Amt>"
         "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-02-29</Dt></Dt></Bal>\n"
         "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">130.00</Amt>"
         "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-03-01</Dt></Dt></Bal>\n"
         "<Ntry><NtryRef>S-1</NtryRef><Amt Ccy=\"EUR\">30.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>\n"
         "<BookgDt><Dt>2024-03-01</Dt></BookgDt><ValDt><Dt>2024-03-01</Dt></ValDt>\n"
         "<NtryDtls><TxDtls><RmtInf><Ustrd>rent</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n"
         "</Stmt>\n</BkToCstmrStmt></Document>\n";
}

const char* nameOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Report: return "Report";
    case MessageKind::Statement: return "Statement";
    case MessageKind::Swift: return "Swift";
    case MessageKind::Notification: return "Notification";
    case MessageKind::Other: break;
  }
  return "Other";
}

class MessageKindTest : public StoreTest {};

TEST_F(MessageKindTest, EachFileIsTheKindItsOwnFormatTakesItFor) {
  const struct {
    const char* label;
    std::string bytes;
    std::string_view code;
    MessageKind kind;
  } cases[] = {
      {"a CAMT.053 statement", statement(), codes::kCamt053, MessageKind::Statement},
      {"a CAMT.052 report", "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.052.001.02\">\n<BkToCstmrAcctRpt>",
       codes::kCamt053, MessageKind::Report},
      {"a CAMT.054 notification whose clock times hold SWIFT marks", notification(), codes::kCamt053,
       MessageKind::Notification},
      {"MT940 statements", ":20:STATEMENT\r\n:25:" + kIban + "EUR\r\n:28C:00061/001\r\n:60F:C240229EUR100,00\r\n",
       codes::kMt940, MessageKind::Swift},
      {"an MT942 report", ":20:INTRADAY\r\n:25:" + kIban + "\r\n:28C:1/1\r\n:34F:EURD0,00\r\n", codes::kMt942,
       MessageKind::Swift},
      {"an OFX statement whose memo names a CAMT.053 and holds clock times",
       "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n<OFX><MEMO>camt.053. 10:20:05 11:25:40 12:28:00</MEMO>",
       codes::kOfx, MessageKind::Other},
      {"a JSON statement that quotes a CAMT.052 root", "[{\"BankAccountId\":\"x\",\"Text\":\"BkToCstmrAcctRpt\"}]",
       codes::kJson, MessageKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const tallymar::jobs::Recognised recognised =
        tallymar::jobs::RecogniseFile(tallymar::jobs::StandardFormats(), homeFile("in.file", c.bytes));
    EXPECT_EQ(tallymar::jobs::CodeOf(recognised.format), c.code);
    EXPECT_STREQ(nameOf(recognised.kind), nameOf(c.kind));
  }
}

// A notification books what the statement of its day books as well: like a report
// the statement covers, it is left out and named, whatever times it was written
// at, and in either order of the files; without the statement it is kept.
TEST_F(MessageKindTest, ANotificationTheStatementOfItsDayBooksIsLeftOut) {
  UseNumberedTexts();
  CAMTMT940::sBANKactie = std::string("READ");
  for (const bool notificationFirst : {false, true}) {
    SCOPED_TRACE(notificationFirst ? "the notification first" : "the statement first");
    fs::remove_all(home() / "in");
    CAMTMT940::fBankFiles = std::vector<fs::path>{homeFile(notificationFirst ? "in/b.xml" : "in/a.xml", statement()),
                                                  homeFile(notificationFirst ? "in/a.xml" : "in/b.xml", notification())};
    tallymar::CurrentJob().keepNotes(0);
    tallymar::jobs::JobRunner runner;
    ASSERT_EQ(runner.Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Done);
    EXPECT_EQ(query("SELECT NtryRef, Amt FROM Transactions"), (std::vector<std::vector<std::string>>{{"S-1", "30.0"}}));
    EXPECT_EQ(tallymar::CurrentJob().messages(), "T462 T464 " + kIban + ", T465 NTF-0301, T467 " +
                                                     (notificationFirst ? "a.xml" : "b.xml"));
  }
  CAMTMT940::fBankFiles = std::vector<fs::path>{homeFile("in/b.xml", notification())};
  tallymar::jobs::JobRunner runner;
  ASSERT_EQ(runner.Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Done);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE NtryRef = 'N-1'"), "1");
}

}  // namespace
