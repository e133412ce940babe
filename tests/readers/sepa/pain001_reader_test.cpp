/*
 * Runs the pain.001 reader on small credit-transfer files built in the tests and checks the rows
 * it leaves in Transactions. A test puts XML together from kHeader and transfer(), saves it
 * through homeFile, hands it to ReadWith with Pain001Format, and then compares what rows() or a
 * query returns. Outcome also shows in shared state: the done flag and iDETAILcount of the current
 * job, and the error flag of ErrorModule. Tests that read several files therefore have to clear
 * the done flag or rebuild the data set between reads when they depend on either. The last test
 * goes through readModel instead, which fills a message object from the group header.
 */
#include "readers/sepa/pain_import_fixture.h"
#include "support/read_with.h"
#include "readers/sepa/sepa_formats.h"

#include "platform/encoding.h"
#include "sepa/pain001.h"
#include "support/error_module.h"

using namespace tallymar::test;

namespace {

// The values come back in many expectations: the date part of CreDtTm becomes both BookgDt and
// ValDt (2024-03-01). The sum fits the three transfers of the first test, 1234.50 + 50.75 + 15 =
// 1300.25. Other tests use the same header with a different number of transfers, so they also rely
// on the reader not comparing NbOfTxs and CtrlSum with what follows.
const char* kHeader =
    "<GrpHdr><MsgId>MSG-1</MsgId><CreDtTm>2024-03-01T09:30:47</CreDtTm><NbOfTxs>3</NbOfTxs>"
    "<CtrlSum>1300.25</CtrlSum><InitgPty><Nm>Acme BV</Nm></InitgPty></GrpHdr>";

// Leaves out the creditor's account, bank, address and remittance, so such a value in the row of
// one of these transfers can only have leaked from elsewhere. The arguments go into the XML
// unescaped: a name with & or < would break the document.
std::string transfer(const std::string& e2e, const std::string& amount, const std::string& name) {
  return "<CdtTrfTxInf><PmtId><EndToEndId>" + e2e + "</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">" + amount +
         "</InstdAmt></Amt><Cdtr><Nm>" + name + "</Nm></Cdtr></CdtTrfTxInf>";
}

}  // namespace

class Pain001ReaderTest : public PainImportTest {};

// The first transfer is filled in completely and the two after it are sparse, so one file shows
// both where each value lands and that nothing is carried over to the next row.
TEST_F(Pain001ReaderTest, OneBlockOfThreeTransfersGivesThreeDebitRowsInDocumentOrder) {
  std::string xml = pain001Doc(
      std::string(kHeader) +
      "<PmtInf><PmtInfId>PMT-1</PmtInfId><PmtMtd>TRF</PmtMtd><NbOfTxs>3</NbOfTxs><CtrlSum>1300.25</CtrlSum>"
      "<ReqdExctnDt>2024-03-05</ReqdExctnDt><Dbtr><Nm>Acme BV</Nm></Dbtr>"
      "<DbtrAcct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></DbtrAcct>"
      "<DbtrAgt><FinInstnId><BIC>ABNANL2A</BIC></FinInstnId></DbtrAgt><ChrgBr>SLEV</ChrgBr>"
      "<CdtTrfTxInf><PmtId><EndToEndId>E2E-1</EndToEndId></PmtId>"
      "<Amt><InstdAmt Ccy=\"EUR\">1234.50</InstdAmt></Amt>"
      "<CdtrAgt><FinInstnId><BIC>INGBNL2A</BIC></FinInstnId></CdtrAgt>"
      "<Cdtr><Nm>Jansen &amp; Zn</Nm><PstlAdr><AdrLine>Dorpsstraat 1</AdrLine><AdrLine/>"
      "<AdrLine>1234 AB Ergens</AdrLine></PstlAdr><CtryOfRes>NL</CtryOfRes></Cdtr>"
      "<CdtrAcct><Id><IBAN>NL20INGB0001234567</IBAN></Id></CdtrAcct>"
      "<RmtInf><Ustrd>Factuur 17</Ustrd></RmtInf></CdtTrfTxInf>" +
      transfer("E2E-2", "50.75", "Bakker") + transfer("E2E-3", "15", "Visser") + "</PmtInf>");
  // Starts at 5 instead of 0 so that the 8 below proves the reader adds its three rows to the
  // running count; a reader that set the count would leave 3.
  tallymar::CurrentJob().run().iDETAILcount = 5;
  tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(homeFile("betaling.xml", xml)));

  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 8);
  auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  // Holds the columns that must have a value; the loop below requires NULL for the others. StmtCcy
  // comes from the Ccy attribute of the amount, since the account names no currency. The address
  // lines are joined with one space and the empty AdrLine adds none. Amounts are REAL, so 1234.50
  // reads back as 1234.5. The requested execution date, 2024-03-05, appears nowhere.
  const std::map<std::string, std::string> first = {
      {"MsgId", "MSG-1"},
      {"CreDtTm", "2024-03-01T09:30:47"},
      {"StmtCreDtTm", "2024-03-01T09:30:47"},
      {"Nm", "Acme BV"},
      {"BtchNbOfTxs", "3"},
      {"BtchTtlAmt", "1300.25"},
      {"PmtInfId", "PMT-1"},
      {"StmtId", "PMT-1"},
      {"StmtIBAN", "NL91ABNA0417164300"},
      {"StmtBIC", "ABNANL2A"},
      {"StmtCcy", "EUR"},
      {"BookgDt", "2024-03-01"},
      {"ValDt", "2024-03-01"},
      {"AmtDtlsAmt", "1234.5"},
      {"Amt", "1234.5"},
      {"CdtDbtInd", "DBIT"},
      {"RefsEndToEndId", "E2E-1"},
      {"PartyType", "Cdtr"},
      {"PartyNm", "Jansen & Zn"},
      {"PartyIBAN", "NL20INGB0001234567"},
      {"PartyBIC", "INGBNL2A"},
      {"PartyCtry", "NL"},
      {"PartyAdress", "Dorpsstraat 1 1234 AB Ergens"},
      {"Ustrd", "Factuur 17"},
      {"FileName", "betaling.xml"},
  };
  // Walks the columns of the row rather than the map, so a column that is filled unexpectedly
  // fails too. The "<NULL>" fallback keeps a missing value apart from an empty text.
  for (const auto& [column, value] : r[0]) {
    auto it = first.find(column);
    if (it == first.end())
      EXPECT_FALSE(value.has_value()) << column << " should be NULL";
    else
      EXPECT_EQ(value.value_or("<NULL>"), it->second) << column;
  }
  // An optional without a value never equals a string, so the comparisons with "" below demand an
  // empty text and fail on NULL.
  EXPECT_EQ(r[1]["RefsEndToEndId"], "E2E-2");
  EXPECT_EQ(r[1]["Amt"], "50.75");
  // The debtor's account stands once in the block and must reach each transfer after it, while
  // creditor values start afresh per transfer.
  EXPECT_EQ(r[1]["StmtIBAN"], "NL91ABNA0417164300");
  EXPECT_EQ(r[1]["PartyAdress"], "");  // not the first transfer's address
  EXPECT_EQ(r[2]["RefsEndToEndId"], "E2E-3");
  EXPECT_EQ(r[2]["PartyNm"], "Visser");
  // Numbers are stored as numbers, not as text.
  EXPECT_EQ(queryValue("SELECT typeof(Amt) || typeof(BtchNbOfTxs) || typeof(BtchTtlAmt) FROM Transactions LIMIT 1"),
            "realintegerreal");
}

// The reader works in document order: a row gets the account and bank read so far in its own
// block. The accounts are therefore placed between the transfers, and each row tells which one was
// in force when its transfer was read.
TEST_F(Pain001ReaderTest, ValuesBelongToTheirOwnBlockAndTransferAndToWhatPrecedesThem) {
  std::string xml = pain001Doc(
      std::string(kHeader) + "<PmtInf><PmtInfId>A</PmtInfId>" + transfer("A1-before-account", "1", "X") +
      "<DbtrAcct><Id><IBAN>NL01FIRST</IBAN></Id></DbtrAcct>"
      "<DbtrAgt><FinInstnId><BIC>FIRSTNL2A</BIC></FinInstnId></DbtrAgt>" +
      transfer("A2", "2", "Y") +
      "<DbtrAcct><Id><IBAN>NL02SECOND</IBAN></Id></DbtrAcct>"
      "<DbtrAcct><Id><IBAN/></Id></DbtrAcct>" +  // written empty: the second IBAN stays in force
      transfer("A3", "3", "Z") + "</PmtInf>" +
      "<PmtInf><PmtInfId>B</PmtInfId><DbtrAcct><IBAN>NL03NOTUNDERID</IBAN></DbtrAcct>"
      "<CdtTrfTxInf><PmtId><EndToEndId>B1</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">4</InstdAmt></Amt>"
      "</CdtTrfTxInf></PmtInf>");
  tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(homeFile("blocks.xml", xml)));
  auto r = rows();
  ASSERT_EQ(r.size(), 4u);
  // A1 comes before the first DbtrAcct, so it gets empty texts; the account that follows is not
  // applied backwards.
  EXPECT_EQ(r[0]["StmtIBAN"], "");
  EXPECT_EQ(r[0]["StmtBIC"], "");
  EXPECT_EQ(r[1]["StmtIBAN"], "NL01FIRST");
  // Two accounts precede A3. NL02SECOND replaced the first one, and the empty IBAN after it did
  // not wipe it.
  EXPECT_EQ(r[2]["StmtIBAN"], "NL02SECOND");
  // The second block: its own id, the header values, nothing of the first block.
  EXPECT_EQ(r[3]["PmtInfId"], "B");
  // Header values outlive the end of a block, unlike the block's own values checked next.
  EXPECT_EQ(r[3]["MsgId"], "MSG-1");
  EXPECT_EQ(r[3]["ValDt"], "2024-03-01");
  // Guards two things at once: NL02SECOND of block A must be gone, and the IBAN of block B must be
  // ignored because it stands directly under DbtrAcct instead of under Id.
  EXPECT_EQ(r[3]["StmtIBAN"], "");
  EXPECT_EQ(r[3]["StmtBIC"], "");
  // A transfer with only its amount still gives a row.
  EXPECT_EQ(r[3]["Amt"], "4.0");
  // B1 has no creditor, so "Z" here would mean that the last transfer of block A was still
  // remembered.
  EXPECT_EQ(r[3]["PartyNm"], "");
  EXPECT_EQ(r[3]["CdtDbtInd"], "DBIT");
}

// One value to follow from the XML to a column: the two fragments are pasted into a file with a
// single block and a single transfer, and one column of the resulting row is compared.
struct ValueCase {
  // Becomes the last part of the test name, so it must be unique within the suite and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  std::string blockChildren;     // children of PmtInf before the transfer
  std::string transferChildren;  // children of the one CdtTrfTxInf
  const char* column;
  // The text the query gives back, so a REAL shows its decimal part ("1000.0"); "<NULL>" would
  // stand for no value.
  const char* expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ValueCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class Pain001ValueTest : public PainImportTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(Pain001ValueTest, StoresTheValueAsItReadsIt) {
  const ValueCase& c = GetParam();
  // A transfer needs an amount; a case about something else has one of its own.
  const std::string amount =
      c.transferChildren.find("<Amt>") == std::string::npos ? "<Amt><InstdAmt Ccy=\"EUR\">1</InstdAmt></Amt>" : "";
  // blockChildren go before the transfer because the reader only applies block values to transfers
  // that come later.
  std::string xml = pain001Doc(std::string(kHeader) + "<PmtInf>" + c.blockChildren + "<CdtTrfTxInf>" + amount +
                               c.transferChildren + "</CdtTrfTxInf></PmtInf>");
  tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(homeFile("value.xml", xml)));
  ASSERT_FALSE(ErrorModule::bIsError);
  auto r = rows();
  // Must stop the test when it fails, as r[0] is used right after.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][c.column].value_or("<NULL>"), c.expected);
}

// Cases that pin a choice: a count of 2.9 is cut to 2, not rounded to 3. The two equivalent-amount
// cases share one fragment and show that amount and currency both come from the inner Amt (110.00,
// USD) and not from CcyOfTrf. Of two Ustrd elements the later one stays. Element names match
// whatever their prefix or letter case, and text keeps its spaces and line breaks.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pain001ValueTest,
    ::testing::Values(
        ValueCase{"CountCutTowardZero", "<NbOfTxs>2.9</NbOfTxs>", "", "BtchNbOfTxs", "2"},
        ValueCase{"ControlSumTrailingZero", "<CtrlSum>100.10</CtrlSum>", "", "BtchTtlAmt", "100.1"},
        ValueCase{"EquivalentAmountIsWhatLeavesTheAccount", "",
                  "<Amt><EqvtAmt><Amt Ccy=\"USD\">110.00</Amt><CcyOfTrf>EUR</CcyOfTrf></EqvtAmt></Amt>", "Amt",
                  "110.0"},
        ValueCase{"EquivalentAmountInTheAccountsCurrency", "",
                  "<Amt><EqvtAmt><Amt Ccy=\"USD\">110.00</Amt><CcyOfTrf>EUR</CcyOfTrf></EqvtAmt></Amt>", "StmtCcy",
                  "USD"},
        ValueCase{"YenInWholeUnits", "", "<Amt><InstdAmt Ccy=\"JPY\">1000</InstdAmt></Amt>", "Amt", "1000.0"},
        ValueCase{"CreditorBicAsNewerVersionsWriteIt", "",
                  "<CdtrAgt><FinInstnId><BICFI>INGBNL2A</BICFI></FinInstnId></CdtrAgt>", "PartyBIC", "INGBNL2A"},
        ValueCase{"DebtorBicAsNewerVersionsWriteIt", "<DbtrAgt><FinInstnId><BICFI>ABNANL2A</BICFI></FinInstnId></DbtrAgt>",
                  "", "StmtBIC", "ABNANL2A"},
        ValueCase{"AmountWithoutCurrencyAttribute", "", "<Amt><InstdAmt>7.25</InstdAmt></Amt>", "Amt", "7.25"},
        ValueCase{"SecondRemittanceWins", "", "<RmtInf><Ustrd>one</Ustrd><Ustrd>two</Ustrd></RmtInf>", "Ustrd",
                  "two"},
        ValueCase{"SpacesAndLineBreaksKept", "", "<Cdtr><Nm>  Jan\n de Vries </Nm></Cdtr>", "PartyNm",
                  "  Jan\n de Vries "},
        ValueCase{"CharacterData", "", "<RmtInf><Ustrd><![CDATA[a <b> & c]]></Ustrd></RmtInf>", "Ustrd",
                  "a <b> & c"},
        ValueCase{"NamespacePrefixAndLetterCase", "",
                  "<p:cdtr xmlns:p=\"urn:x\"><p:NM>Prefixed</p:NM></p:cdtr>", "PartyNm", "Prefixed"},
        ValueCase{"NameDirectlyUnderBlockIsIgnored", "<Nm>Block name</Nm><BtchBookg>true</BtchBookg>", "",
                  "PartyNm", ""},
        ValueCase{"ExecutionDateIsNotTheBookingDate", "<ReqdExctnDt>2024-03-05</ReqdExctnDt>", "", "BookgDt",
                  "2024-03-01"},
        ValueCase{"OtherAccountIdIsNoIBAN", "", "<CdtrAcct><Id><Othr><Id>12345</Id></Othr></Id></CdtrAcct>",
                  "PartyIBAN", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Nm travels through the group header and PartyNm through the transfer, so both routes are checked
// for the conversion.
TEST_F(Pain001ReaderTest, TextIsStoredAsUtf8WhateverTheFileEncoding) {
  // "é" as the single byte E9: once declared as Windows-1252, once undeclared.
  std::string body = "<GrpHdr><CreDtTm>2024-03-01</CreDtTm><InitgPty><Nm>Caf\xE9</Nm></InitgPty></GrpHdr><PmtInf>"
                     "<CdtTrfTxInf><Amt><InstdAmt Ccy=\"EUR\">1</InstdAmt></Amt><Cdtr><Nm>Ren\xE9</Nm></Cdtr>"
                     "</CdtTrfTxInf></PmtInf>";
  std::string declared = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><Document><CstmrCdtTrfInitn>" + body +
                         "</CstmrCdtTrfInitn></Document>";
  // Without a declaration XML means UTF-8, but E9 followed by "<" is not valid UTF-8, so the
  // reader has to fall back to a single-byte reading to get the é.
  std::string undeclared = "<Document><CstmrCdtTrfInitn>" + body + "</CstmrCdtTrfInitn></Document>";
  // The same in UTF-8 with its byte-order mark, and in UTF-16 with and without one.
  const std::string utf8 = *tallymar::platform::convertEncoding(undeclared, "WINDOWS-1252", "UTF-8");
  // Encodes the text with a declaration that says only "UTF-16"; the byte order has to be found
  // from the mark or from the bytes themselves.
  const auto utf16 = [&](const char* form) {
    return *tallymar::platform::convertEncoding("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + utf8, "UTF-8", form);
  };
  // The little-endian file gets its mark FF FE by hand, the big-endian one has none.
  const std::string files[] = {declared, undeclared, "\xEF\xBB\xBF" + utf8, "\xFF\xFE" + utf16("UTF-16LE"),
                               utf16("UTF-16BE")};
  // The files go into the same data set under one name, and the five equal payments must still
  // give five rows.
  for (const std::string& file : files)
    ASSERT_TRUE(tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(homeFile("text.xml", file)))
                    .done())
        << ::testing::PrintToString(ErrorModule::Rows());
  auto r = rows();
  ASSERT_EQ(r.size(), 5u);
  for (auto& row : r) {
    EXPECT_EQ(row["Nm"], "Caf\xC3\xA9");
    EXPECT_EQ(row["PartyNm"], "Ren\xC3\xA9");
  }
}

// The file is read a block at a time (64 KiB): a payment whose start tag, attribute,
// value or end tag the end of a block cuts is read whole.
TEST_F(Pain001ReaderTest, APaymentCutByTheEndOfABlockIsReadWhole) {
  // Has to equal the block size of the reader. With another value the cuts below would fall inside
  // a block and the test would no longer exercise the seam.
  constexpr size_t kBlock = size_t{64} << 10;
  // Ends inside an open comment, so the filler added later moves the second payment without adding
  // data.
  const std::string before = "<?xml version=\"1.0\"?>\n<Document><CstmrCdtTrfInitn>" + std::string(kHeader) +
                             "<PmtInf><PmtInfId>P</PmtInfId>" + transfer("E2E-1", "1.25", "Visser") + "<!--";
  const std::string second = transfer("E2E-2", "2.50", "Bakker");
  std::vector<size_t> cuts;  // the bytes of the second payment before the end of the first block
  // Cuts after each of the 13 bytes of the start tag, from "<" alone up to the complete tag.
  for (size_t k = 1; k <= std::string("<CdtTrfTxInf>").size(); ++k) cuts.push_back(k);
  // Two bytes into each of these places: "EUR" is split as EU and R, "2.50" as "2." and "50", the
  // end tags right after "</".
  for (const char* at : {"E2E-2", "Ccy", "EUR", "2.50", "Bakker", "</Nm>", "</CdtTrfTxInf>"})
    cuts.push_back(second.find(at) + 2);
  cuts.push_back(second.size() - 1);
  for (size_t cut : cuts) {
    SCOPED_TRACE(second.substr(0, cut) + " | " + second.substr(cut));
    // Each cut needs an empty data set, or the query below would also return the payments of
    // earlier cuts. The order matters: the old set is taken down before a new one is made, and
    // GoogleTest's own TearDown closes the last one.
    TearDown();
    SetUp();
    // The filler makes the text before the second payment exactly kBlock - cut bytes long; the 3
    // is the closing "-->". With cut 13 the payment starts at offset 65523 and its first 13 bytes
    // end the block. The sizes are unsigned, so `before` has to stay well below 64 KiB.
    const std::string xml = before + std::string(kBlock - cut - before.size() - 3, 'c') + "-->" + second +
                            "</PmtInf></CstmrCdtTrfInitn></Document>";
    // Checks the arithmetic itself, so a change to the texts above cannot quietly move the cut.
    ASSERT_EQ(xml.find(second), kBlock - cut);
    ASSERT_TRUE(tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(homeFile("cut.xml", xml)))
                    .done())
        << ::testing::PrintToString(ErrorModule::Rows());
    // printf keeps two decimals, so the amounts compare as written in the XML. PmtInfId proves
    // that the block's values survive the seam as well.
    EXPECT_EQ(query("SELECT RefsEndToEndId, printf('%.2f', Amt), StmtCcy, PartyNm, PmtInfId FROM Transactions "
                    "ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"E2E-1", "1.25", "EUR", "Visser", "P"},
                                                     {"E2E-2", "2.50", "EUR", "Bakker", "P"}}));
  }
}

// Three ways of having nothing to import: another kind of message, the right elements at the wrong
// depth, and a block without transfers. Each must end as a finished job without an error.
TEST_F(Pain001ReaderTest, AFileWithoutCreditTransfersAddsNothingAndIsNoFailure) {
  const std::string direct = pain008Doc(std::string(kHeader) + "<PmtInf><DrctDbtTxInf/></PmtInf>");
  const std::string nested = "<Document><Wrapper><CstmrCdtTrfInitn><PmtInf>" + transfer("X", "1", "Y") +
                             "</PmtInf></CstmrCdtTrfInitn></Wrapper></Document>";  // one level too deep
  const std::string noTransfers = pain001Doc(std::string(kHeader) + "<PmtInf><PmtInfId>P</PmtInfId></PmtInf>");
  for (const std::string& xml : {direct, nested, noTransfers}) {
    // Clears the flag left by the previous file; otherwise the second and third check would pass
    // on the result of the first.
    tallymar::CurrentJob().unfinished();
    tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(homeFile("none.xml", xml)));
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  }
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
}

// The file does hold a block with one transfer, so the two empty lists show that readModel passes
// it by, not that there was nothing to collect.
TEST_F(Pain001ReaderTest, ReadFillsTheGroupHeaderButCollectsNoBatchesOrTransfers) {
  SepaPain001 message;
  message.fSEPAfile =
      homeFile("header.xml", pain001Doc(std::string(kHeader) + "<PmtInf>" + transfer("E", "1", "N") + "</PmtInf>"));
  readModel(message);
  EXPECT_EQ(message.HEADid, "MSG-1");
  EXPECT_EQ(message.HEADcrtdateTime, "2024-03-01T09:30:47");
  EXPECT_EQ(message.HEADinitpartyNM, "Acme BV");
  // Taken from NbOfTxs in the header, not counted: the file has one transfer.
  EXPECT_EQ(message.TRANitotalitems, 3);
  EXPECT_DOUBLE_EQ(message.TRANctrlSUM, 1300.25);
  EXPECT_TRUE(message.BATCHES.empty());
  EXPECT_TRUE(message.TRANSACTIONS.empty());
}
