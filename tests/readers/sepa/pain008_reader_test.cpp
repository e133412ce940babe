/*
 * Runs the pain.008 reader on small direct-debit files built in the tests and checks the resulting
 * rows. The roles are the reverse of a credit transfer: the block describes the creditor, whose
 * account becomes the statement account, each debit names the debtor as the other party, and the
 * rows are credits. Files pass through homeFile and ReadWith into Transactions, and the tests then
 * look at rows(), the job's done flag and row count, and the error flag. One test reads only the
 * group header, into a message object through readModel.
 */
#include "readers/sepa/pain_import_fixture.h"
#include "support/read_with.h"
#include "readers/sepa/sepa_formats.h"

#include "sepa/pain008.h"
#include "support/error_module.h"

using namespace tallymar::test;

namespace {

// The fractional count 2.7 is there for the header test, which expects it cut to 2. The sum fits
// the two debits of the first test, 48.00 + 12.50 = 60.5.
const char* kHeader =
    "<GrpHdr><MsgId>DD-1</MsgId><CreDtTm>2024-03-01T09:30:47</CreDtTm><NbOfTxs>2.7</NbOfTxs>"
    "<CtrlSum>60.5</CtrlSum><InitgPty><Nm>Club &amp; Co</Nm></InitgPty></GrpHdr>";

// Has to be placed before the debits, since block values reach only what follows them. It also
// carries values that must end up in no column, such as the creditor scheme's Id and the sequence
// type, and a collection date that must not replace the booking or value date.
const char* kBlockHead =
    "<PmtInfId>INC-1</PmtInfId><PmtMtd>DD</PmtMtd><BtchBookg>true</BtchBookg><NbOfTxs>2</NbOfTxs>"
    "<CtrlSum>60.50</CtrlSum><PmtTpInf><SvcLvl><Cd>SEPA</Cd></SvcLvl><LclInstrm><Cd>CORE</Cd></LclInstrm>"
    "<SeqTp>RCUR</SeqTp></PmtTpInf><ReqdColltnDt>2024-03-05</ReqdColltnDt>"
    "<Cdtr><Nm>Club &amp; Co</Nm></Cdtr><CdtrAcct><Id><IBAN>NL44RABO0123456789</IBAN></Id></CdtrAcct>"
    "<CdtrAgt><FinInstnId><BIC>RABONL2U</BIC></FinInstnId></CdtrAgt><ChrgBr>SLEV</ChrgBr>"
    "<CdtrSchmeId><Id><PrvtId><Othr><Id>NL00ZZZ123456780000</Id><SchmeNm><Prtry>SEPA</Prtry></SchmeNm>"
    "</Othr></PrvtId></Id></CdtrSchmeId>";

}  // namespace

class Pain008ReaderTest : public PainImportTest {};

// The first debit is complete and the second has just an id and an amount, which shows what is
// shared through the block and what belongs to one debit.
TEST_F(Pain008ReaderTest, EveryDirectDebitGivesOneCreditRowOfItsBlock) {
  std::string xml = pain008Doc(
      std::string(kHeader) + "<PmtInf>" + kBlockHead +
      "<DrctDbtTxInf><PmtId><EndToEndId>LID-17</EndToEndId></PmtId><InstdAmt Ccy=\"EUR\">48.00</InstdAmt>"
      "<DrctDbtTx><MndtRltdInf><MndtId>M-17</MndtId><DtOfSgntr>2020-01-31</DtOfSgntr></MndtRltdInf></DrctDbtTx>"
      "<DbtrAgt><FinInstnId><BIC>INGBNL2A</BIC></FinInstnId></DbtrAgt>"
      "<Dbtr><Nm>P. de Boer</Nm><PstlAdr><Ctry>BE</Ctry><AdrLine>Kerkweg 2</AdrLine><AdrLine>Gent</AdrLine>"
      "</PstlAdr></Dbtr>"
      "<DbtrAcct><Id><IBAN>BE68539007547034</IBAN></Id></DbtrAcct>"
      "<RmtInf><Ustrd>Contributie 2024</Ustrd><Ustrd/></RmtInf></DrctDbtTxInf>"
      "<DrctDbtTxInf><PmtId><EndToEndId>LID-18</EndToEndId></PmtId><InstdAmt Ccy=\"EUR\">12.50</InstdAmt>"
      "</DrctDbtTxInf></PmtInf>");
  // Starts at 1 so that the expected 3 shows two rows being added to the count, not the count
  // being set to 2.
  tallymar::CurrentJob().run().iDETAILcount = 1;
  tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(homeFile("incasso.xml", xml)));

  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 3);
  auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  // The columns that must have a value; the loop below requires NULL for the rest. The country
  // comes from the postal address here, and the two address lines are joined with a space.
  const std::map<std::string, std::string> first = {
      {"MsgId", "DD-1"},
      {"CreDtTm", "2024-03-01T09:30:47"},
      {"StmtCreDtTm", "2024-03-01T09:30:47"},
      {"Nm", "Club & Co"},
      {"BtchNbOfTxs", "2"},
      {"BtchTtlAmt", "60.5"},
      {"PmtInfId", "INC-1"},
      {"StmtId", "INC-1"},
      {"StmtIBAN", "NL44RABO0123456789"},
      {"StmtBIC", "RABONL2U"},
      {"StmtCcy", "EUR"},
      {"BookgDt", "2024-03-01"},
      {"ValDt", "2024-03-01"},
      {"AmtDtlsAmt", "48.0"},
      {"Amt", "48.0"},
      {"CdtDbtInd", "CRDT"},
      {"RefsEndToEndId", "LID-17"},
      {"PartyType", "Dbtr"},
      {"PartyNm", "P. de Boer"},
      {"PartyIBAN", "BE68539007547034"},
      {"PartyBIC", "INGBNL2A"},
      {"PartyCtry", "BE"},
      {"PartyAdress", "Kerkweg 2 Gent"},
      {"Ustrd", "Contributie 2024"},  // the second Ustrd is empty
      {"FileName", "incasso.xml"},
  };
  // Goes through the row's own columns, so a value that turns up in an unexpected column fails as
  // well.
  for (const auto& [column, value] : r[0]) {
    auto it = first.find(column);
    if (it == first.end())
      EXPECT_FALSE(value.has_value()) << column << " should be NULL";  // RefsMndtId too: the mandate reaches no column
    else
      EXPECT_EQ(value.value_or("<NULL>"), it->second) << column;
  }
  // The second debit has no debtor and no remittance: empty texts, not the first one's.
  EXPECT_EQ(r[1]["Amt"], "12.5");
  // The account belongs to the block, so the second debit has it too, while the debtor's values
  // checked next are empty.
  EXPECT_EQ(r[1]["StmtIBAN"], "NL44RABO0123456789");
  EXPECT_EQ(r[1]["PartyNm"], "");
  EXPECT_EQ(r[1]["PartyAdress"], "");
  EXPECT_EQ(r[1]["Ustrd"], "");
}

// The document has a header and no payment block, so whatever the message object holds can only
// come from GrpHdr.
TEST_F(Pain008ReaderTest, ReadFillsTheGroupHeaderOfTheMessage) {
  SepaPain008 message;
  message.fSEPAfile = homeFile("header.xml", pain008Doc(kHeader));
  readModel(message);
  EXPECT_EQ(message.HEADid, "DD-1");
  EXPECT_EQ(message.HEADcrtdateTime, "2024-03-01T09:30:47");
  EXPECT_EQ(message.HEADinitpartyNM, "Club & Co");
  // 2.7 in the file: the fraction is dropped, not rounded up to 3.
  EXPECT_EQ(message.TRANitotalitems, 2);
  EXPECT_DOUBLE_EQ(message.TRANctrlSUM, 60.5);
  // Reading into the message object must leave the database alone.
  EXPECT_TRUE(rows().empty());
}

// Only the children of the debit vary, and one column of the single row is compared. The name
// becomes part of the test name, so it must be unique and made of letters, digits and underscores.
struct DebitCase {
  const char* name;
  std::string debitChildren;
  const char* column;
  const char* expected;
};
void PrintTo(const DebitCase& c, std::ostream* os) { *os << c.name; }

class Pain008ValueTest : public PainImportTest, public ::testing::WithParamInterface<DebitCase> {};

TEST_P(Pain008ValueTest, StoresTheValueAsItReadsIt) {
  const DebitCase& c = GetParam();
  // A debit needs an amount; a case about something else has one of its own.
  const std::string amount =
      c.debitChildren.find("<InstdAmt") == std::string::npos ? "<InstdAmt Ccy=\"EUR\">1</InstdAmt>" : "";
  // The block has no account or bank of its own, and the header announces two debits where there
  // is one; neither may cause an error.
  tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(
      homeFile("value.xml", pain008Doc(std::string(kHeader) + "<PmtInf><DrctDbtTxInf>" + amount + c.debitChildren +
                                    "</DrctDbtTxInf></PmtInf>"))));
  ASSERT_FALSE(ErrorModule::bIsError);
  auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][c.column].value_or("<NULL>"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pain008ValueTest,
    ::testing::Values(
        DebitCase{"CountryOfResidenceAfterAddressWins",
                  "<Dbtr><PstlAdr><Ctry>DE</Ctry></PstlAdr><CtryOfRes>NL</CtryOfRes></Dbtr>", "PartyCtry", "NL"},
        DebitCase{"AddressCountryAfterResidenceWins",
                  "<Dbtr><CtryOfRes>NL</CtryOfRes><PstlAdr><Ctry>DE</Ctry></PstlAdr></Dbtr>", "PartyCtry", "DE"},
        DebitCase{"YenInWholeUnits", "<InstdAmt Ccy=\"JPY\">1000</InstdAmt>", "Amt", "1000.0"},
        DebitCase{"DebtorBicAsNewerVersionsWriteIt", "<DbtrAgt><FinInstnId><BICFI>INGBNL2A</BICFI></FinInstnId></DbtrAgt>",
                  "PartyBIC", "INGBNL2A"},
        DebitCase{"LowerCaseNames", "<dbtr><nm>lower</nm></dbtr>", "PartyNm", "lower"},
        DebitCase{"SpacedLowerCaseIbanKept", "<DbtrAcct><Id><IBAN>nl91 abna 0417</IBAN></Id></DbtrAcct>", "PartyIBAN",
                  "nl91 abna 0417"},
        DebitCase{"StructuredRemittanceOnly", "<RmtInf><Strd><CdtrRefInf><Ref>RF18</Ref></CdtrRefInf></Strd></RmtInf>",
                  "Ustrd", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Three equal debits, told apart only by position: before the account, after it, and in a second
// block without one. Only the middle one may get the IBAN, so the account works neither backwards
// nor past the end of its block.
TEST_F(Pain008ReaderTest, CreditorAccountReachesOnlyTheDebitsAfterIt) {
  std::string debit = "<DrctDbtTxInf><InstdAmt Ccy=\"EUR\">1</InstdAmt></DrctDbtTxInf>";
  tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(homeFile(
      "order.xml",
      pain008Doc(std::string(kHeader) + "<PmtInf>" + debit +
                 "<CdtrAcct><Id><IBAN>NL44RABO0123456789</IBAN></Id></CdtrAcct>" + debit + "</PmtInf><PmtInf>" +
                 debit + "</PmtInf>"))));
  auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0]["StmtIBAN"], "");
  EXPECT_EQ(r[1]["StmtIBAN"], "NL44RABO0123456789");
  EXPECT_EQ(r[2]["StmtIBAN"], "");
}

// A DrctDbtTxInf does stand in this file, but inside a transfer message. The enclosing message
// decides, so the reader must find nothing and still finish the job without an error.
TEST_F(Pain008ReaderTest, ACreditTransferFileAddsNothing) {
  tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(homeFile(
      "transfer.xml", pain001Doc(std::string(kHeader) + "<PmtInf><CdtTrfTxInf/><DrctDbtTxInf/></PmtInf>"))));
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
}
