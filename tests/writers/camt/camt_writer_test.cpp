// The CAMT.053 export: golden files per bank variant, schema validity, escaping,
// balances and summary, statement grouping, scope, time-stamps and failures.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "camt_writer_support.h"
#include "platform/number_locale.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/generiek.h"
#include "writers/camt/camt_xml_text.h"

using namespace tallymar::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The accounts differ in what the BIC list of the set-up knows. Its code "BE539" is the country
// plus the digits after the check digits of BE68 539 0075 47034, while it has no code for ABNA,
// the bank of the first account.
const char* kAccountA = "NL91ABNA0417164300";
const char* kAccountB = "BE68539007547034";

// Two statements, four rows: a credit with every reference and party field, a debit
// whose bank is found in the BIC list, a detail row, and a foreign debit on the
// second account (which sorts first).
void addFixtureRows() {
  // Rows go in through the store, not through a reader, so each column holds exactly the text
  // given here. The golden files depend on these values and on the order of insertion: changing a
  // row means renewing every golden file built on this data.
  createDataSet();
  // Columns shared by the rows of account A. Message, statement id, account and number are the
  // same on all three, which is what keeps them together in one statement.
  std::map<std::string, std::string> a = {{"MsgId", "MSG-2024-001"}, {"StmtId", "A-1"},
                                          {"StmtIBAN", kAccountA},    {"StmtElctrncSeqNb", "1"},
                                          {"StmtCcy", "EUR"},         {"Details", "false"}};
  // The base map comes in by value, so a row's own columns never leak into the next one. A column
  // given in both takes the later value: the third row turns "Details" from "false" into "true"
  // that way.
  auto row = [](std::map<std::string, std::string> base, std::map<std::string, std::string> more) {
    for (auto& [k, v] : more) base[k] = v;
    addTransaction(base);
  };
  // This row brings its own PartyBIC, so its bank needs no look-up. The ampersand, angle brackets
  // and quotes in the name and the remittance text put escaping into the golden files as well.
  row(a, {{"NtryRef", "REF-A1"}, {"Amt", "100.00"}, {"CdtDbtInd", "CRDT"}, {"BookgDt", "2024-03-01"},
          {"ValDt", "2024-03-01"}, {"DomnCd", "PMNT"}, {"FmlyCd", "RCDT"}, {"SubFmlyCd", "ESCT"},
          {"RefsEndToEndId", "E2E-A1"}, {"PartyType", "Dbtr"}, {"PartyNm", "Jansen & Zn. <BV>"},
          {"PartyIBAN", "NL20INGB0001234567"}, {"PartyBIC", "INGBNL2A"}, {"Ustrd", "Factuur 2024-001 'maart'"},
          {"AddtlNtryInf", "Overboeking"}});
  // No PartyBIC here: NL39RABO0300065264 has to be matched with the list's "NLRABO" to give
  // RABONL2U. The booking date (2 March) and value date (3 March) differ on purpose for the tests
  // on scope and dates, the amount "25.5" has to come out as 25.50, and the text starts with a
  // field tag that has to go.
  row(a, {{"NtryRef", "REF-A2"}, {"Amt", "25.5"}, {"CdtDbtInd", "DBIT"}, {"BookgDt", "2024-03-02"},
          {"ValDt", "2024-03-03"}, {"DomnCd", "PMNT"}, {"FmlyCd", "ICDT"}, {"SubFmlyCd", "DMCT"},
          {"RefsAcctSvcrRef", "SVC-9"}, {"RefsMndtId", "MNDT-7"}, {"PartyNm", "Eneco"},
          {"PartyIBAN", "NL39RABO0300065264"}, {"Ustrd", ":86:Termijn maart"}});
  // On a detail row Amt repeats the amount of the whole booking and AmtDtlsAmt holds the row's
  // own. What counts is 20.00, not 50.00, so account A moves by 100.00 - 25.50 + 20.00 = 94.50.
  row(a, {{"Amt", "50.00"}, {"AmtDtlsAmt", "20.00"}, {"Details", "true"}, {"CdtDbtInd", "CRDT"},
          {"BookgDt", "2024-03-03"}, {"ValDt", "2024-03-03"}});
  // Stored last, yet written first, since "BE" sorts before "NL". The accented name is UTF-8 and
  // shows that text of several bytes a character passes through unchanged.
  addTransaction({{"MsgId", "MSG-2024-001"}, {"StmtId", "B-2"}, {"StmtIBAN", kAccountB}, {"StmtElctrncSeqNb", "2"},
                  {"StmtCcy", "EUR"}, {"Details", "false"}, {"NtryRef", "REF-B1"}, {"Amt", "7.25"},
                  {"CdtDbtInd", "DBIT"}, {"BookgDt", "2024-03-05"}, {"ValDt", "2024-03-05"},
                  {"PartyNm", "Société Générale"}, {"PartyIBAN", "FR1420041010050500013M02606"}});
  // Opening balances are tied to their statement by account and sequence number, so "1" here has
  // to match the StmtElctrncSeqNb of account A's rows.
  addBalance({{"StmtIBAN", kAccountA}, {"Tp", "PRCD"}, {"Amt", "1000.00"}, {"CdtDbtInd", "CRDT"},
              {"Dt", "2024-02-29"}, {"StmtElctrncSeqNb", "1"}});
  // An overdrawn opening: the debit of 7.25 takes the account from -50.00 further down to -57.25.
  // The amount is stored without a sign, and the indicator carries the direction.
  addBalance({{"StmtIBAN", kAccountB}, {"Tp", "PRCD"}, {"Amt", "50.00"}, {"CdtDbtInd", "DBIT"},
              {"Dt", "2024-03-05"}, {"StmtElctrncSeqNb", "2"}});
}

// The lines of the file (without CR LF), for checks on the order of elements.
std::vector<std::string> linesOf(const std::string& xml) {
  // Trimming removes the indent, so callers can compare a whole element whatever its depth. Tests
  // that care about the depth search the raw text with its tabs instead.
  std::vector<std::string> out;
  for (const std::string& l : tallymar::split(xml, "\r\n"))
    if (!l.empty()) out.push_back(std::string(tallymar::trimView(l)));
  return out;
}

// The texts of every <tag>...</tag> line, in file order.
std::vector<std::string> valuesOf(const std::string& xml, const std::string& tag) {
  // Works on single lines, so an element that spans lines is passed over, and so is one with
  // attributes: "<Amt Ccy=...>" does not begin with "<Amt>". The texts come back as written, with
  // their escapes.
  std::vector<std::string> out;
  std::string open = "<" + tag + ">", close = "</" + tag + ">";
  // The length test has to come before the comparison with the closing tag. A bare "<Dt>" that
  // opens a block starts with the tag too; with 4 characters against the 9 of both tags it stops
  // here, where the unsigned subtraction below would otherwise wrap round.
  for (const std::string& l : linesOf(xml))
    if (l.rfind(open, 0) == 0 && l.size() >= open.size() + close.size() &&
        l.compare(l.size() - close.size(), close.size(), close) == 0)
      out.push_back(l.substr(open.size(), l.size() - open.size() - close.size()));
  return out;
}

}  // namespace

// Every test starts from the base set-up: the clock at 07:08:09 local time on 5 March 2026, value
// dates switched on and output_ as the target file. A test that changes the filter, the target or
// a switch has to do so after that and before its export.
class CamtWriterTest : public CamtExportTest {};

// Compares the exported text byte for byte with a stored file per variant. That works because the
// set-up pins the clock and the time zone, as the files carry time-stamps and identifications made
// from them.
TEST_F(CamtWriterTest, ReachableVariantsMatchTheirGoldenFilesAndTheSchema) {
  addFixtureRows();
  for (int64_t variant : {1, 2, 3, 5, 6, 99}) {
    SCOPED_TRACE("variant " + std::to_string(variant));
    std::string xml = exportAs(variant);
    // exportAs deletes the earlier file first, so a variant that wrote nothing gives "" here and
    // cannot pass on the output of the variant before it.
    EXPECT_EQ(xml, readFile(fixture("writers/camt/fixture_variant_" + std::to_string(variant) + ".xml")));
    std::string messages;
    // The validator reads output_ from disk, so it has to run before the next export replaces the
    // file.
    EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_EQ(tallymar::CurrentJob().phase(), "TRAN");
    // Four rows were stored, so four entries are announced, and the counter has to end on that
    // same number. A detail row counts as an entry of its own.
    EXPECT_EQ(tallymar::CurrentJob().announced(), 4);
    EXPECT_EQ(tallymar::CurrentJob().current(), 4);
    EXPECT_FALSE(ErrorModule::bIsError);
  }
}

TEST_F(CamtWriterTest, NumbersWithoutABankOfTheirOwnWriteTheGeneralForms) {
  // 6 (ABN AMRO with structured descriptions) has no forms of its own in CAMT.053;
  // neither has a number no bank stands for.
  addFixtureRows();
  // One golden file serves all the numbers below: if the general forms change, this file changes
  // with them, and a number that gained forms of its own would show up as a difference.
  const std::string general = readFile(fixture("writers/camt/fixture_variant_6.xml"));
  // The values lie below, between and just above the numbers in use: -1 and 0 under the first one,
  // 98 and 100 on either side of 99. None may fail or fall into a neighbour's layout.
  for (int64_t variant : {-1, 0, 8, 42, 98, 100}) EXPECT_EQ(exportAs(variant), general) << variant;
}

TEST_F(CamtWriterTest, SwissLayoutsAreWellFormedWithTheirOwnNamespaces) {
  // Both layouts are written from the same four rows, so the differences between the two files
  // come from the layout alone.
  addFixtureRows();
  struct Case {
    int64_t variant;
    const char* ns;
    const char* addtlInf;
  };
  // Pairs each number with the schema version and the text it has to announce in AddtlInf. The two
  // belong together: a reader of the file picks its rules by the namespace.
  for (const Case& c : {Case{4, "camt.053.001.04", "SPS/1.7/PROD"}, Case{66, "camt.053.001.08", "SPS/2.0/PROD"}}) {
    SCOPED_TRACE(c.variant);
    std::string xml = exportAs(c.variant);
    // Whole, as the recogniser of our exports is told it (tests/store/our_exports_test.cpp).
    EXPECT_EQ(xml, readFile(fixture("writers/camt/fixture_variant_" + std::to_string(c.variant) + ".xml")));
    EXPECT_THAT(xml, HasSubstr(std::string("<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:") + c.ns));
    EXPECT_THAT(xml, HasSubstr(std::string("\t\t\t<AddtlInf>") + c.addtlInf + "</AddtlInf>\r\n"));
    // Ordinal sequence numbers, the reversal indicator, and amount and direction at
    // the end of the transaction details.
    EXPECT_THAT(xml, HasSubstr("\t\t\t<ElctrncSeqNb>002</ElctrncSeqNb>\r\n"));
    // The count of tabs is part of the check: four tabs place the element directly under the
    // entry, not inside its details.
    EXPECT_THAT(xml, HasSubstr("\t\t\t\t<RvslInd>false</RvslInd>\r\n"));
    // The closing </TxDtls> is part of the expected text, which proves that amount and direction
    // are the last children. The stored "25.5" is written with two decimals.
    EXPECT_THAT(xml, HasSubstr("\t\t\t\t\t\t<Amt Ccy=\"EUR\">25.50</Amt>\r\n\t\t\t\t\t\t<CdtDbtInd>DBIT</CdtDbtInd>\r\n"
                               "\t\t\t\t\t</TxDtls>\r\n"));
    // Without a schema this proves well-formedness alone. The newer of the two layouts is also
    // held against its schema at the end of the test.
    auto r = runProgram({"/usr/bin/xmllint", "--noout", output_.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  // Only the newest layout writes a three-line status and no related parties.
  std::string v66 = exportAs(66);
  EXPECT_THAT(v66, HasSubstr("\t\t\t\t<Sts>\r\n\t\t\t\t\t<Cd>BOOK</Cd>\r\n\t\t\t\t</Sts>\r\n"));
  EXPECT_THAT(v66, Not(HasSubstr("<RltdPties>")));
  EXPECT_THAT(v66, HasSubstr("<AcctSvcrRef>0000000000000001</AcctSvcrRef>"));
  // The last export was variant 66, so output_ holds that layout at this point. Another export
  // placed in between would have the wrong file checked against this schema.
  std::string messages;
  EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.08.xsd"), &messages)) << messages;
}

TEST_F(CamtWriterTest, TriodosLayoutHasItsLegalSequenceAndRemittanceInAdditionalInformation) {
  addFixtureRows();
  // Variant 7 shares the schema of the general layouts, but fills it differently, so it has a
  // golden file plus separate checks that say which differences matter.
  std::string xml = exportAs(7);
  EXPECT_EQ(xml, readFile(fixture("writers/camt/fixture_variant_7.xml")));
  // The stamp 2026030507080 is the first thirteen digits of 20260305070809, the pinned local time.
  // The statement identification checked next is built on the same stamp.
  EXPECT_THAT(xml, HasSubstr("<MsgId>TRIODOS/NL/2026030507080</MsgId>"));
  EXPECT_THAT(xml, HasSubstr("\t\t\t<Id>2026030507080/1</Id>\r\n\t\t\t<LglSeqNb>1</LglSeqNb>\r\n"));
  // The remittance text has moved to another element, yet is escaped as elsewhere: the quotes
  // round "maart" become &apos;.
  EXPECT_THAT(xml, HasSubstr("<AddtlTxInf>Factuur 2024-001 &apos;maart&apos;</AddtlTxInf>"));
  // "Overboeking" is stored as AddtlNtryInf on the first row, so the element is missing because of
  // the layout and not for lack of data.
  EXPECT_THAT(xml, Not(HasSubstr("<AddtlNtryInf>")));
  EXPECT_THAT(xml, HasSubstr("\t\t\t\t\t<Prtry>\r\n\t\t\t\t\t\t<Cd>ET</Cd>\r\n\t\t\t\t\t</Prtry>\r\n"));
  std::string messages;
  EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;
}

TEST_F(CamtWriterTest, EveryStoredTextIsEscapedAndCharactersXmlForbidsAreDropped) {
  createDataSet();
  // One row with a troublesome character in nearly every text column. The party name is glued
  // together from pieces because a hex escape in C++ takes all hex digits that follow: "\x1aC" and
  // "\xffD" would each be read as one number, not as a byte and a letter.
  addTransaction({{"MsgId", "M&S<1>"}, {"StmtId", "S\"1'"}, {"StmtIBAN", "NL91ABNA0417164300"},
                  {"StmtElctrncSeqNb", "1'a"}, {"StmtCcy", "EUR"}, {"Amt", "1"}, {"CdtDbtInd", "CRDT"},
                  {"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-01"}, {"NtryRef", "R<1>"},
                  {"RefsMsgId", "MSG'1"}, {"RefsEndToEndId", "E&E"}, {"PartyNm", std::string("A&B <\"Q\"> \x01\x0b\x1a") + "C\xff" + "D"},
                  {"PartyIBAN", "NL20INGB0001234567"},
                  {"Ustrd", "line1\r\nline2 'x' & <y>\x02"}, {"AddtlNtryInf", "a\tb\x1f"}});
  // This variant shows the identifications, references, party and additional information. The
  // remittance text is checked further down with variant 1.
  std::string v99 = exportAs(99);
  EXPECT_THAT(v99, HasSubstr("<MsgId>M&amp;S&lt;1&gt;</MsgId>"));
  EXPECT_THAT(v99, HasSubstr("<Id>S&quot;1&apos;</Id>"));
  EXPECT_THAT(v99, HasSubstr("<NtryRef>R&lt;1&gt;</NtryRef>"));
  // The message reference opens the references as their first child.
  EXPECT_THAT(v99, HasSubstr("<Refs>\r\n\t\t\t\t\t\t\t<MsgId>MSG&apos;1</MsgId>\r\n"
                             "\t\t\t\t\t\t\t<EndToEndId>E&amp;E</EndToEndId>\r\n"));
  // A quote in the statement key does not disturb the summary.
  EXPECT_THAT(v99, HasSubstr("<TtlCdtNtries>\r\n\t\t\t\t\t<NbOfNtries>1</NbOfNtries>\r\n\t\t\t\t\t<Sum>1.00</Sum>"));
  // The bytes 01, 0B and 1A are control characters XML 1.0 does not allow, and FF never occurs in
  // UTF-8. They vanish without a substitute, so the blank before them stays and "C" and "D" close
  // up to "CD".
  EXPECT_THAT(v99, HasSubstr("<Nm>A&amp;B &lt;&quot;Q&quot;&gt; CD</Nm>"));
  // A tab is one of the few control characters XML 1.0 allows, so it stays, while the byte 1F
  // behind the "b" is dropped.
  EXPECT_THAT(v99, HasSubstr("<AddtlNtryInf>a\tb</AddtlNtryInf>"));
  std::string messages;
  EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;

  // The line break has to be written as character references: an XML parser turns a literal CR LF
  // into a single LF, and the reader would get back another text than was stored. The byte 02 at
  // the end of the stored text is dropped.
  std::string v1 = exportAs(1);
  EXPECT_THAT(v1, HasSubstr("<Ustrd>line1&#xD;&#xA;line2 &apos;x&apos; &amp; &lt;y&gt;</Ustrd>"));
  EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;
}

TEST_F(CamtWriterTest, RemittanceTextIsCutBeforeEscapingAndLosesItsFirstFieldTag) {
  // A stored remittance text and what has to stand between the Ustrd tags, already escaped.
  struct Case {
    std::string ustrd;
    std::string written;  // "" for no RmtInf
  };
  // Exactly 140 characters, the last of which takes five once escaped. Cutting after escaping
  // would chop the entity in the middle and leave a file that is not well-formed.
  std::string amp140 = std::string(139, 'x') + "&";
  // The order of steps is cut, remove the tag, escape. With 137 times "y" and ":86:" the text is
  // 141 characters; the cut to 140 leaves ":86", which is no full tag and stays. Removing the tag
  // first would give the 137 letters alone. The last two cases show that characters are counted,
  // not bytes: 139 letters and one two-byte character fit, though they take 141 bytes.
  const Case cases[] = {
      {std::string(200, 'a'), std::string(140, 'a')},
      {amp140, std::string(139, 'x') + "&amp;"},
      {std::string(150, 'x') + "&", std::string(140, 'x')},
      {":86:Huur :86:april", "Huur :86:april"},
      {":86:", ""},
      {std::string(137, 'y') + ":86:", std::string(137, 'y') + ":86"},
      {std::string(140, 'e') + "\xc3\xa9", std::string(140, 'e')},
      {std::string(139, 'e') + "\xc3\xa9" + "z", std::string(139, 'e') + "\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ustrd);
    std::error_code ec;
    // Each case needs a data set with its own row alone. A row left from the case before could
    // satisfy the search for the expected text or break the check that RmtInf is missing.
    std::filesystem::remove(dataSet(), ec);
    createDataSet();
    addTransaction({{"StmtId", "S"}, {"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"},
                    {"StmtCcy", "EUR"}, {"Amt", "1"}, {"CdtDbtInd", "CRDT"}, {"ValDt", "2024-03-01"},
                    {"Ustrd", c.ustrd}});
    std::string xml = exportAs(1);
    // When nothing is left after the tag is removed, as with ":86:" alone, the whole block has to
    // stay away and not appear as an empty element.
    if (c.written.empty())
      EXPECT_THAT(xml, Not(HasSubstr("<RmtInf>")));
    else
      EXPECT_THAT(xml, HasSubstr("\t\t\t\t\t\t\t<Ustrd>" + c.written + "</Ustrd>\r\n"));
  }
}

TEST_F(CamtWriterTest, PartyRoleComesFromAStoredDebtorOrCreditorElseFromTheDirection) {
  // What is stored (type and direction) and the element name the party has to get.
  struct Case {
    const char* partyType;
    const char* indicator;
    const char* role;
  };
  // On a credit the other side paid and is the debtor, on a debit it is the creditor; a missing
  // direction falls to the creditor. A stored type wins whatever its case, so "dbtr" makes a
  // debtor of a debit's party. "UltmtDbtr" and "Foo" are neither of the two known types, so the
  // direction decides for them.
  const Case cases[] = {{"", "CRDT", "Dbtr"}, {"", "DBIT", "Cdtr"},     {"", "", "Cdtr"},
                        {"Cdtr", "CRDT", "Cdtr"}, {"dbtr", "DBIT", "Dbtr"}, {"UltmtDbtr", "CRDT", "Dbtr"},
                        {"Foo", "DBIT", "Cdtr"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.partyType) + "/" + c.indicator);
    std::error_code ec;
    std::filesystem::remove(dataSet(), ec);
    createDataSet();
    addTransaction({{"StmtId", "S"}, {"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"},
                    {"StmtCcy", "EUR"}, {"Amt", "1"}, {"CdtDbtInd", c.indicator}, {"ValDt", "2024-03-01"},
                    {"PartyType", c.partyType}, {"PartyNm", "N"}, {"PartyIBAN", "NL39RABO0300065264"}});
    std::string role = c.role;
    // The export has to write three elements from one role: the party, its account and its bank.
    // They are checked separately below, so a role that reaches only some of them is noticed.
    std::string xml = exportAs(99);
    EXPECT_THAT(xml, HasSubstr("\t\t\t\t\t\t\t<" + role + ">\r\n\t\t\t\t\t\t\t\t<Nm>N</Nm>\r\n"));
    EXPECT_THAT(xml, HasSubstr("\t\t\t\t\t\t\t<" + role + "Acct>\r\n"));
    // The row stores no PartyBIC, so the bank comes from matching the account with "NLRABO" in the
    // list. A wrong role would put the right bank under the wrong element.
    EXPECT_THAT(xml, HasSubstr("\t\t\t\t\t\t\t<" + role + "Agt>\r\n\t\t\t\t\t\t\t\t<FinInstnId>\r\n"
                               "\t\t\t\t\t\t\t\t\t<BIC>RABONL2U</BIC>\r\n"));
  }
}

TEST_F(CamtWriterTest, PartyWithAnAccountOnlyKeepsItsAccountAndBank) {
  createDataSet();
  // Neither a name nor a type is stored. The role still follows from the credit, and the party
  // element is written empty so that the account and the bank are not lost with the missing name.
  addTransaction({{"StmtId", "S"}, {"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                  {"Amt", "1"}, {"CdtDbtInd", "CRDT"}, {"ValDt", "2024-03-01"}, {"PartyIBAN", "NL39RABO0300065264"}});
  std::string xml = exportAs(1);
  EXPECT_THAT(xml, HasSubstr("\t\t\t\t\t\t<RltdPties>\r\n\t\t\t\t\t\t\t<Dbtr>\r\n\t\t\t\t\t\t\t</Dbtr>\r\n"
                             "\t\t\t\t\t\t\t<DbtrAcct>\r\n\t\t\t\t\t\t\t\t<Id>\r\n"
                             "\t\t\t\t\t\t\t\t\t<IBAN>NL39RABO0300065264</IBAN>\r\n"));
  EXPECT_THAT(xml, HasSubstr("<BIC>RABONL2U</BIC>"));
  // Confirms that the schema accepts a party element without content.
  std::string messages;
  EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;
}

TEST_F(CamtWriterTest, BalancesFollowTheOpeningBalanceAndTheStatementMovements) {
  // An opening balance with its movements, and the two balances the file has to show. Amount and
  // indicator are joined by a bar, as in "49.75|CRDT".
  struct Case {
    const char* name;
    const char* openingAmt;
    const char* openingInd;
    std::vector<std::pair<const char*, const char*>> rows;  // amount, direction
    const char* prcd;     // amount and indicator of the opening block
    const char* clbd;     // amount and indicator of the closing block
  };
  // Worked out: -150.25 + 250 - 50 = 49.75, so the sign turns from debit to credit. 0 + 10 - 10 =
  // 0, written as a credit, and this works out because the lower-case "dbit" counts as a debit.
  // 1234567.891 + 0.01 = 1234567.901 is written as 1234567.90, without separators between the
  // thousands.
  const Case cases[] = {
      {"debit opening, credit closing", "150.25", "DBIT", {{"250", "CRDT"}, {"50", "DBIT"}}, "150.25|DBIT",
       "49.75|CRDT"},
      {"worked sign change", "12.3", "DBIT", {{"20", "CRDT"}}, "12.30|DBIT", "7.70|CRDT"},
      {"zero stays credit", "0", "CRDT", {{"10", "CRDT"}, {"10", "dbit"}}, "0.00|CRDT", "0.00|CRDT"},
      {"no grouping", "1234567.891", "CRDT", {{"0.01", "CRDT"}}, "1234567.89|CRDT", "1234567.90|CRDT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    std::filesystem::remove(dataSet(), ec);
    createDataSet();
    // One date per row, so a case can have two rows at most; a third would read past the end of
    // this array.
    const char* dates[] = {"2024-03-04", "2024-03-08"};
    for (size_t i = 0; i < c.rows.size(); ++i)
      addTransaction({{"StmtId", "S"}, {"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "7"},
                      {"StmtCcy", "EUR"}, {"Amt", c.rows[i].first}, {"CdtDbtInd", c.rows[i].second},
                      {"ValDt", dates[i]}});
    // Stored under 4 March, the day of the first row, while the file has to show the opening
    // balance on 3 March, as an opening is the state at the end of the day before.
    addBalance({{"StmtIBAN", "NL91ABNA0417164300"}, {"Tp", "PRCD"}, {"Amt", c.openingAmt},
                {"CdtDbtInd", c.openingInd}, {"Dt", "2024-03-04"}, {"StmtElctrncSeqNb", "7"}});
    std::string xml = exportAs(2);
    // Builds one unbroken stretch of the file from the balance code to its date. Searching for the
    // parts one by one would also pass if the amount of one balance stood beside the sign or the
    // date of the other.
    auto block = [](const std::string& code, const std::string& amountAndInd, const std::string& date) {
      auto bar = amountAndInd.find('|');
      return "\t\t\t\t\t\t<Cd>" + code + "</Cd>\r\n\t\t\t\t\t</CdOrPrtry>\r\n\t\t\t\t</Tp>\r\n\t\t\t\t<Amt Ccy=\"EUR\">" +
             amountAndInd.substr(0, bar) + "</Amt>\r\n\t\t\t\t<CdtDbtInd>" + amountAndInd.substr(bar + 1) +
             "</CdtDbtInd>\r\n\t\t\t\t<Dt>\r\n\t\t\t\t\t<Dt>" + date + "</Dt>\r\n";
    };
    // The closing balance stands on the date of the last row: 8 March with two rows, 4 March with
    // one.
    std::string lastDate = c.rows.size() > 1 ? "2024-03-08" : "2024-03-04";
    EXPECT_THAT(xml, HasSubstr(block("PRCD", c.prcd, "2024-03-03")));
    EXPECT_THAT(xml, HasSubstr(block("CLBD", c.clbd, lastDate)));
  }
}

TEST_F(CamtWriterTest, BalancesUseTheBookingDateWhenTheValueDateSettingIsOff) {
  createDataSet();
  // Booked on 1 March and valued on 10 March, so the two settings give clearly different periods.
  addTransaction({{"StmtId", "S"}, {"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                  {"Amt", "5"}, {"CdtDbtInd", "CRDT"}, {"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-10"}});
  // The opening balance is of type OPBD here, where other tests use PRCD. It has to serve as the
  // opening just the same.
  addBalance({{"StmtIBAN", "NL91ABNA0417164300"}, {"Tp", "OPBD"}, {"Amt", "100"}, {"CdtDbtInd", "CRDT"},
              {"Dt", "2024-03-01"}, {"StmtElctrncSeqNb", "1"}});
  // Set after the base set-up, which switches value dates on, and before the export, which has to
  // see the change.
  RIVIruFUNCT::bUSEvalDT = false;
  std::string xml = exportAs(1);
  // The day before 1 March 2024 is 29 February, as 2024 is a leap year. With value dates the
  // period would run from 9 to 10 March instead.
  EXPECT_THAT(xml, HasSubstr("<FrDtTm>2024-02-29T00:00:00</FrDtTm>"));
  EXPECT_THAT(xml, HasSubstr("<ToDtTm>2024-03-01T23:59:59</ToDtTm>"));
  // 100 + 5: the movement counts towards the closing balance although its value date lies nine
  // days later.
  EXPECT_THAT(xml, HasSubstr("<Amt Ccy=\"EUR\">105.00</Amt>"));
}

TEST_F(CamtWriterTest, SummaryCountsAndSumsEachStatementKey) {
  createDataSet();
  // Adds one row of the same account and day, so the sequence number is what tells the statements
  // apart. Columns in "more" overrule the standard ones.
  auto add = [](const char* seq, const char* amt, const char* ind, std::map<std::string, std::string> more = {}) {
    std::map<std::string, std::string> r = {{"StmtId", "S"},   {"StmtIBAN", "NL91ABNA0417164300"},
                                            {"StmtCcy", "EUR"}, {"Amt", amt},
                                            {"CdtDbtInd", ind}, {"ValDt", "2024-03-01"}};
    // A null pointer leaves the column out, so the stored value is missing and not an empty text.
    if (seq) r["StmtElctrncSeqNb"] = seq;
    for (auto& [k, v] : more) r[k] = v;
    addTransaction(r);
  };
  // Statement 1: the worked example. Statement 2: detail rows and a lower-case
  // direction, which is a credit as much as an upper-case one. Rows without a
  // sequence number form a statement of their own.
  for (auto [amt, ind] : {std::pair{"10.00", "CRDT"}, {"20.00", "CRDT"}, {"0.50", "CRDT"}, {"5.00", "DBIT"},
                          {"7.25", "DBIT"}})
    add("1", amt, ind);
  // Both detail rows repeat the 99 of their booking in Amt. Their own 40 and 59, with the 3 of the
  // next row, make 102.00; summing Amt would give 201.
  add("2", "99", "CRDT", {{"Details", "true"}, {"AmtDtlsAmt", "40"}});
  add("2", "99", "CRDT", {{"Details", "true"}, {"AmtDtlsAmt", "59"}});
  add("2", "3", "crdt");
  add(nullptr, "4", "CRDT");
  add(nullptr, "6", "DBIT");

  std::string xml = exportAs(99);
  // Per statement (statements of one day in stored order): total, credit, debit.
  EXPECT_EQ(valuesOf(xml, "NbOfNtries"),
            (std::vector<std::string>{"5", "3", "2", "3", "3", "0", "2", "1", "1"}));
  // The first figure of a statement is a gross total, not a net one: 30.50 + 12.25 = 42.75, and
  // 4.00 + 6.00 = 10.00 for the rows without a number. A direction without entries is still
  // written, as 0.00.
  EXPECT_EQ(valuesOf(xml, "Sum"), (std::vector<std::string>{"42.75", "30.50", "12.25", "102.00", "102.00", "0.00",
                                                            "10.00", "4.00", "6.00"}));
  EXPECT_THAT(xml, Not(HasSubstr("TtlNtriesPerBkTxCd")));

  std::string v3 = exportAs(3);
  // In this variant a group holds one direction, so its net amount equals its sum and the
  // indicator says which way it goes.
  EXPECT_THAT(v3, HasSubstr("<NbOfNtries>2</NbOfNtries>\r\n\t\t\t\t\t<Sum>12.25</Sum>\r\n\t\t\t\t\t<TtlNetNtryAmt>12.25"
                            "</TtlNetNtryAmt>\r\n\t\t\t\t\t<CdtDbtInd>DBIT</CdtDbtInd>\r\n"));
  EXPECT_THAT(v3, HasSubstr("<NbOfNtries>3</NbOfNtries>\r\n\t\t\t\t\t<Sum>30.50</Sum>\r\n\t\t\t\t\t<TtlNetNtryAmt>30.50"
                            "</TtlNetNtryAmt>\r\n\t\t\t\t\t<CdtDbtInd>CRDT</CdtDbtInd>\r\n"));
  // Two groups for the first statement, one for the second, which has credits alone, and two for
  // the rows without a number: 2 + 1 + 2 = 5.
  EXPECT_EQ(occurrences(v3, "<TtlNtriesPerBkTxCd>"), 5u);
  for (int64_t variant : {2, 5, 6}) EXPECT_THAT(exportAs(variant), Not(HasSubstr("TxsSummry")));
}

TEST_F(CamtWriterTest, StatementsFollowAccountThenDayThenNumberAndBreakOnEveryKeyChange) {
  // One stored entry. A null "seq" means the row has no sequence number, which is not the same as
  // an empty one.
  struct Row {
    const char* iban;
    const char* seq;
    const char* date;
    const char* id;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> statements;  // statement ids in file order
    std::vector<std::string> entries;     // entry references in file order
  };
  // In the first case A1 has rows on 1 and 2 January and so counts as a statement of the 2nd: it
  // follows A2, which ends on the 1st, although 1 is the lower number. B9 and B10 end on the same
  // day, so there the number decides, compared as a number and not as text. An empty list of
  // entries means that their order is not checked for that case.
  const Case cases[] = {
      {"accounts, then by day, one day's statements without balances by their numbers, 9 before 10",
       {{"NL02B", "10", "2024-01-01", "B10"}, {"NL01A", "2", "2024-01-01", "A2"}, {"NL02B", "9", "2024-01-01", "B9"},
        {"NL01A", "1", "2024-01-02", "A1"}, {"NL01A", "1", "2024-01-01", "A1"}},
       {"A2", "A1", "B9", "B10"},
       {"A2@2024-01-01", "A1@2024-01-01", "A1@2024-01-02", "B9@2024-01-01", "B10@2024-01-01"}},
      {"7 and 07 are two numbers, and one number's two identifications two statements, each by its day",
       {{"NL01A", "7", "2024-01-01", "x"}, {"NL01A", "07", "2024-01-02", "y"}, {"NL01A", "7", "2024-01-03", "z"}},
       {"x", "y", "z"},
       {"x@2024-01-01", "y@2024-01-02", "z@2024-01-03"}},
      {"one statement's rows stay whole, by its last day",
       {{"NL01A", "7", "2024-01-01", "x"}, {"NL01A", "07", "2024-01-02", "y"}, {"NL01A", "7", "2024-01-03", "x"}},
       {"y", "x"},
       {"y@2024-01-02", "x@2024-01-01", "x@2024-01-03"}},
      {"keys differing in case are two statements",
       {{"nl01a", "1", "2024-01-01", "lower"}, {"NL01A", "1", "2024-01-02", "upper"}},
       {"upper", "lower"},
       {}},
      {"rows stored in export order, equal keys in stored order",
       {{"NL01A", "1", "2024-01-01", "t1"}, {"NL01A", "1", "2024-01-01", "t2"}, {"NL01A", "2", "2024-01-01", "u"},
        {"NL02B", "1", "2024-01-01", "v"}},
       {"t1", "t2", "u", "v"},
       {"t1@2024-01-01", "t2@2024-01-01", "u@2024-01-01", "v@2024-01-01"}},
      {"stored in order up to the last row",
       {{"NL01A", "2", "2024-01-02", "p"}, {"NL01A", "1", "2024-01-01", "q"}, {"NL01A", "2", "2024-01-01", "r"}},
       {"q", "r", "p"},
       {"q@2024-01-01", "r@2024-01-01", "p@2024-01-02"}},
      {"a day's statements of two accounts stored in turn, one statement's days stored backwards",
       {{"NL02B", "1", "2024-01-01", "b1"}, {"NL01A", "1", "2024-01-01", "a1"}, {"NL02B", "1", "2024-01-02", "b1"},
        {"NL01A", "1", "2024-01-02", "a1"}, {"NL01A", "2", "2024-01-05", "a2"}, {"NL01A", "2", "2024-01-04", "a2"}},
       {"a1", "a2", "b1"},
       {"a1@2024-01-01", "a1@2024-01-02", "a2@2024-01-04", "a2@2024-01-05", "b1@2024-01-01", "b1@2024-01-02"}},
      {"rows without a sequence number are one statement",
       {{"NL01A", nullptr, "2024-01-02", "n"}, {"NL01A", nullptr, "2024-01-01", "n"}},
       {"n"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    std::filesystem::remove(dataSet(), ec);
    createDataSet();
    for (const Row& r : c.rows) {
      // The entry reference joins the statement id and the date, as in "A1@2024-01-02". One list
      // of references thus shows both which statement an entry went to and in what order the days
      // came.
      std::map<std::string, std::string> cols = {{"StmtIBAN", r.iban}, {"StmtCcy", "EUR"}, {"Amt", "1"},
                                                 {"CdtDbtInd", "CRDT"}, {"ValDt", r.date}, {"StmtId", r.id},
                                                 {"NtryRef", std::string(r.id) + "@" + r.date}};
      // The test for null is needed because building a string from a null pointer is undefined.
      if (r.seq) cols["StmtElctrncSeqNb"] = r.seq;
      addTransaction(cols);
    }
    std::string xml = exportAs(99);
    std::vector<std::string> ids;
    // Statement ids are the <Id> lines directly under <Stmt>.
    std::vector<std::string> lines = linesOf(xml);
    // "<Id>" has 4 characters and "</Id>" has 5, so a line <Id>A2</Id> of 11 gives substr(4, 2),
    // "A2". Writing the bound as i + 1 < size keeps the look at the next line inside the list and
    // also holds for an empty file, where size - 1 would wrap.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == "<Stmt>") ids.push_back(lines[i + 1].substr(4, lines[i + 1].size() - 9));
    EXPECT_EQ(ids, c.statements);
    if (!c.entries.empty()) {
      EXPECT_EQ(valuesOf(xml, "NtryRef"), c.entries);
    }
    // No row may be lost or written twice when rows are regrouped, also in the cases that skip the
    // check on order.
    EXPECT_EQ(occurrences(xml, "<Ntry>"), c.rows.size());
  }
}

TEST_F(CamtWriterTest, ScopeSelectsAccountsAndBookingDates) {
  addFixtureRows();
  // The period selects by booking date although value dates are switched on. Of account A the row
  // booked on 1 March falls out; the one booked on the 2nd and the detail row of the 3rd remain.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccountA}, false, true, "2024-03-02", "2024-03-31");
  std::string xml = exportAs(99);
  EXPECT_EQ(occurrences(xml, "<Stmt>"), 1u);
  EXPECT_EQ(valuesOf(xml, "IBAN")[0], kAccountA);
  EXPECT_EQ(occurrences(xml, "<Ntry>"), 2u);
  // The announced number has to count the rows in scope, not the four of the data set, or progress
  // would never reach its end.
  EXPECT_EQ(tallymar::CurrentJob().announced(), 2);
  // The summary covers the statement's rows inside the period only.
  EXPECT_EQ(valuesOf(xml, "NbOfNtries"), (std::vector<std::string>{"2", "1", "1"}));
  // 20.00 is the detail row's own amount and 25.50 the debit; together 45.50. The opening credit
  // of 100.00 was booked before the period and takes no part.
  EXPECT_EQ(valuesOf(xml, "Sum"), (std::vector<std::string>{"45.50", "20.00", "25.50"}));
  // The period starts the day before the first row date in scope.
  EXPECT_THAT(xml, HasSubstr("<Dt>2024-03-02</Dt>"));

  // A scope without any statement is nothing to export: said, and no file.
  UseNumberedTexts();
  // Moves the period to a year in which no row was booked. The data set itself stays filled, so it
  // is the scope that is empty.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, "2025-01-01", "2025-12-31");
  // A fresh path: output_ still holds the file of the export above, which would make the check on
  // a missing file fail.
  const fs::path none = home() / "none.xml";
  CAMTMT940::fBankFiles = std::vector<fs::path>{none};
  FormatCalls().WriteCAMT053(99);
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_TRUE(errorReportHas("T422"));
  EXPECT_FALSE(fs::exists(none));
  EXPECT_EQ(tallymar::CurrentJob().announced(), 0);
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
}

TEST_F(CamtWriterTest, TimeStampsCarryTheRealLocalOffset) {
  addFixtureRows();
  // A moment in UTC, the stamp it has to give in Central European time, and the statement
  // identification made from it.
  struct Case {
    tallymar::platform::SystemTime moment;
    const char* stamp;
    const char* variant1Id;
  };
  // 12:30 UTC in July is 14:30 with +02:00, and 16:05:09 in December is 17:05:09 with +01:00. The
  // third moment passes midnight into 29 March 2026, the day summer time begins; the change comes
  // at two o'clock, so seven seconds past midnight is still +01:00. The first fourteen digits of
  // each identification are the same local time.
  const Case cases[] = {
      {utc(2026, 7, 1, 12, 30, 0), "2026-07-01T14:30:00.000+02:00", "202607011430000130000001"},
      {utc(2026, 12, 13, 16, 5, 9), "2026-12-13T17:05:09.000+01:00", "202612131705090130000001"},
      {utc(2026, 3, 28, 23, 0, 7), "2026-03-29T00:00:07.000+01:00", "202603290000070130000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    // Replaces the clock of the base set-up. The tear-down resets it, so a failing case cannot
    // hand a wrong time to the next test.
    setClock(c.moment);
    std::string xml = exportAs(1);
    // Three stamps: one in the message header and one in each of the two statements. All have to
    // show the same moment.
    EXPECT_EQ(occurrences(xml, std::string("<CreDtTm>") + c.stamp + "</CreDtTm>"), 3u);
    EXPECT_THAT(xml, HasSubstr(std::string("<Id>") + c.variant1Id + "</Id>"));
  }
}

TEST_F(CamtWriterTest, RowsShapedLikeEveryReaderStoresThemGiveValidFiles) {
  // What the readers leave behind that the schema is strict about: no message or
  // statement identification (MT940, OFX, CODA, JSON), account numbers that are no
  // IBAN, over-long identifiers, date-times in date columns (JSON), a date that is
  // no calendar date, a padded or malformed BIC, no bank transaction code, long free
  // texts, and no balance rows.
  createDataSet();
  // One character more than the 35 the schema allows for an identification, so it tests the cut
  // exactly at the limit.
  std::string longId(36, '7');
  // This account has 36 characters and no IBAN form. It has to be written as another kind of
  // identification, cut to the 34 characters that element may hold, so the last two digits
  // disappear.
  addTransaction({{"StmtIBAN", "11111111-UUID-UUID-UUID-111111111111"}, {"StmtElctrncSeqNb", "1"},
                  {"StmtId", longId}, {"StmtCcy", "USD"}, {"NtryRef", longId}, {"Amt", "12.5"},
                  {"CdtDbtInd", "DBIT"}, {"BookgDt", "2024-01-31"}, {"ValDt", "2024-01-31"},
                  {"PartyType", "Cdtr"}, {"PartyNm", std::string(150, 'n')}, {"Ustrd", "memo"}});
  // No statement id and no sequence number, dates with a time behind them, a BIC padded with
  // blanks and a party account that is just a number. Each of these would break the schema if
  // copied as stored.
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtCcy", "EUR"}, {"Amt", "3"}, {"CdtDbtInd", "CRDT"},
                  {"BookgDt", "2023-01-15T00:00:00"}, {"ValDt", "2023-01-16T10:11:12"}, {"PartyNm", "Json"},
                  {"PartyIBAN", "123456789"}, {"PartyBIC", "RABONL2U   "}, {"RefsEndToEndId", longId}});
  // 31 February cannot be written as a booking date, and the value date of 1 February is what
  // remains. The transaction code lacks its middle part; the schema wants it complete, so the
  // whole Domn block is left out and no gap is filled with an empty element.
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtId", "00012/001"}, {"StmtElctrncSeqNb", "00012/001"},
                  {"StmtCcy", "EUR"}, {"Amt", "4"}, {"CdtDbtInd", "DBIT"}, {"BookgDt", "2024-02-31"},
                  {"ValDt", "2024-02-01"}, {"PartyNm", "Mt"}, {"PartyIBAN", "NL39RABO0300065264"},
                  {"PartyBIC", "not a bic"}, {"DomnCd", "PMNT"}, {"FmlyCd", ""}, {"SubFmlyCd", "ESCT"},
                  {"AddtlNtryInf", std::string(600, 'i')}});
  // CAMT statements without an account currency (their balances name it, or the
  // reader took it from their entries), an entry with a booking date only, a
  // notification entry without any date.
  addTransaction({{"StmtIBAN", "LT625883379695428516"}, {"StmtId", "LT-1"}, {"StmtElctrncSeqNb", "LT-1"},
                  {"Amt", "9"}, {"CdtDbtInd", "CRDT"}, {"BookgDt", "2024-03-06"}});
  // The entry of LT-1 names no currency, so the EUR in its file has to come from this balance row.
  addBalance({{"StmtIBAN", "LT625883379695428516"}, {"Tp", "CLBD"}, {"Amt", "9"}, {"CdtDbtInd", "CRDT"},
              {"Ccy", "EUR"}, {"Dt", "2024-03-06"}, {"StmtElctrncSeqNb", "LT-1"}});
  // The one date here is the creation time of the statement, which puts the statement on 7 March.
  addTransaction({{"StmtIBAN", "LT625883379695428516"}, {"StmtId", "LT-2"}, {"StmtElctrncSeqNb", "LT-2"},
                  {"StmtCcy", "EUR"}, {"Amt", "8"}, {"CdtDbtInd", "CRDT"},
                  {"StmtCreDtTm", "2024-03-07T10:00:00+02:00"}});
  addTransaction({{"StmtIBAN", "LT625883379695428516"}, {"StmtId", "LT-3"}, {"StmtElctrncSeqNb", "LT-3"},
                  {"StmtCcy", "EUR"}, {"Amt", "7"}, {"CdtDbtInd", "CRDT"}});
  // The same awkward rows go through each of the variants that share this schema, since they write
  // different elements and so meet different limits.
  for (int64_t variant : {1, 2, 3, 5, 6, 99}) {
    SCOPED_TRACE(variant);
    std::string xml = exportAs(variant);
    std::string messages;
    EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;
  }
  std::string v1 = exportAs(1);
  // LT-1 has a booking date of 6 March and no value date, so the period ends on the 6th and starts
  // the day before. The next check is for LT-2, dated one day later by its creation time.
  EXPECT_THAT(v1, HasSubstr("<FrDtTm>2024-03-05T00:00:00</FrDtTm>\r\n\t\t\t\t<ToDtTm>2024-03-06T23:59:59</ToDtTm>"));
  EXPECT_THAT(v1, HasSubstr("<FrDtTm>2024-03-06T00:00:00</FrDtTm>\r\n\t\t\t\t<ToDtTm>2024-03-07T23:59:59</ToDtTm>"));
  EXPECT_THAT(v1, HasSubstr("<Amt Ccy=\"EUR\">9.00</Amt>"));
  // Without any date the statement stands at the day of the export.
  EXPECT_THAT(v1, HasSubstr("<FrDtTm>2026-03-04T00:00:00</FrDtTm>\r\n\t\t\t\t<ToDtTm>2026-03-05T23:59:59</ToDtTm>"));
  std::string xml = exportAs(99);
  // No row stores a message id, so one is made from the pinned local time, 20260305070809,
  // followed by zeros.
  EXPECT_THAT(xml, HasSubstr("<MsgId>20260305070809000000000</MsgId>"));
  // The order of accounts is "1111...", the three LT statements, then NL91. The row of 2023
  // without an identification is therefore the fifth, and its number follows the time in the
  // made-up id.
  EXPECT_THAT(xml, HasSubstr("<Id>2026030507080900005</Id>"));  // the fifth statement has no id
  EXPECT_THAT(xml, HasSubstr("<Othr>\r\n\t\t\t\t\t\t<Id>11111111-UUID-UUID-UUID-1111111111</Id>"));
  EXPECT_THAT(xml, HasSubstr("<Othr>\r\n\t\t\t\t\t\t\t\t\t\t<Id>123456789</Id>"));
  EXPECT_THAT(xml, HasSubstr("<NtryRef>" + std::string(35, '7') + "</NtryRef>"));
  // The value date 2023-01-16T10:11:12 loses its time, as this element takes a date alone.
  EXPECT_THAT(xml, HasSubstr("<Dt>2023-01-16</Dt>"));
  EXPECT_THAT(xml, Not(HasSubstr("2024-02-31")));
  EXPECT_THAT(xml, HasSubstr("<BIC>RABONL2U</BIC>"));
  EXPECT_THAT(xml, Not(HasSubstr("not a bic")));
  EXPECT_THAT(xml, Not(HasSubstr("<Domn>")));
  // 600 characters are stored and 500 may be written.
  EXPECT_THAT(xml, HasSubstr("<AddtlNtryInf>" + std::string(500, 'i') + "</AddtlNtryInf>"));
}

TEST_F(CamtWriterTest, WithoutDataSetNothingIsWrittenAndTheFailureIsReported) {
  // This test makes no data set, so the export has to stop before it touches the target. The text
  // stands for an earlier export that must survive.
  writeFile(output_, "keep");
  FormatCalls facade;
  // The outcome has to be a failure and not a cancellation: the next checks expect an error
  // report, which a cancelled export does not leave.
  EXPECT_TRUE(facade.WriteCAMT053(99).failed());
  EXPECT_EQ(readFile(output_), "keep");
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_TRUE(errorReportHas("Geen gegevens / no data set")) << tallymar::join(ErrorModule::Rows(), "\n");
}

// A row whose date of the export's kind cannot be read is dated by its next
// readable date, as the balances count it: its statement is written on that day,
// opening where the balances say, and the entry leaves the unreadable date out.
TEST_F(CamtWriterTest, ARowWhoseDateCannotBeReadIsDatedByItsNextReadableOne) {
  addFixtureRows();
  RIVIruFUNCT::bUSEvalDT = true;
  // Readable to a person, but not in the year-month-day order the store uses, so it counts as no
  // date at all.
  tallymar::test::query("UPDATE Transactions SET ValDt='31-12-2024' WHERE StmtIBAN='" + std::string(kAccountB) + "'");
  // The right form, but a day that does not exist. The two updates cover the two ways in which a
  // date can be unreadable.
  tallymar::test::query("UPDATE Transactions SET ValDt='2024-02-30' WHERE NtryRef='REF-A2'");
  const std::string xml = exportAs(99);
  EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  std::string messages;
  EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;
  // B's one entry is valued on no readable day: booked on 5 March, its statement
  // stands there; A's second entry counts on its booking day, 2 March.
  const std::vector<std::string> values = valuesOf(xml, "Dt");
  // Neither text may reach the file as a date. The schema check above would refuse them as well,
  // but this names the culprit when the test fails.
  EXPECT_EQ(std::count(values.begin(), values.end(), "31-12-2024"), 0);
  EXPECT_EQ(std::count(values.begin(), values.end(), "2024-02-30"), 0);
  EXPECT_NE(xml.find("<Dt>2024-03-05</Dt>"), std::string::npos);
  // Asks the store for the closing balances independently of the writer. If the two dated a row
  // differently, a movement could land in another statement or period and the amounts would part.
  tallymar::BalanceLookup lookup(dataSet(), true);
  // The file writes amounts without a sign and puts the direction in its own element, so the
  // absolute value is what can be searched for. Account B is overdrawn and needs this.
  for (const tallymar::StatementBalances& s : lookup.statements())
    EXPECT_NE(xml.find(tallymar::formatFixed(std::fabs(s.closing()), 2) + "</Amt>"), std::string::npos) << s.account;
}

TEST_F(CamtWriterTest, FailuresAreReportedAndLeaveNoFileBehind) {
  addFixtureRows();
  // What to break before the export, and the parts of the error report that follow from it.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;  // the start of the report's error row
    std::string row;
    std::string explanation;  // the start of report row 6
  };
  const std::string outputAdvice = "Er is een fout ontstaan bij het schrijven naar het outputbestand.";
  // The folder does not exist, so the system answers ENOENT. The number is taken from the
  // platform's own constant and not written out as a figure.
  const Case cases[] = {
      {"output folder missing",
       [this] { CAMTMT940::fBankFiles = std::vector<fs::path>{home() / "missing" / "out.xml"}; },
       "Foutcode / naam        : " + std::to_string(ENOENT) + "  --->  folder does not exist", "0", outputAdvice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Error flag and report are shared by the whole program, so a case starts by clearing both;
    // otherwise it could pass on what an earlier export reported.
    ErrorModule::bIsError = false;
    ErrorModule::sErrorData.set({});
    c.arrange();
    tallymar::CurrentJob().unfinished();
    FormatCalls facade;
    facade.WriteCAMT053(99);
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    // Rows are checked by position because the report has a fixed shape: heading, blank, error,
    // entry reached, blank, explanation, blank, line of dashes. The count comes first as an
    // assertion, since the indexing below relies on it.
    auto rows = ErrorModule::Rows();
    // Eight rows, as every writer writes them.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "WRITE, BANKTYPE : 10");
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2].rfind(c.error, 0), 0u) << rows[2];
    // Row 0 means that no entry had been reached: the target could not be opened, so writing never
    // began.
    EXPECT_EQ(rows[3], "Regel / row                   : " + c.row);
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(rows[5].rfind(c.explanation, 0), 0u) << rows[5];
    EXPECT_EQ(rows[6], "");
    EXPECT_EQ(rows[7], std::string(78, '-'));
    // The data set has to be the one file left in the folder. A temporary file the writer made and
    // did not remove would count as a second.
    EXPECT_TRUE(filesIn(home()).size() == 1 && filesIn(home())[0] == dataSet()) << "a file was left behind";
    // Puts the normal target back, so a case added later does not inherit the broken path.
    CAMTMT940::fBankFiles = std::vector<fs::path>{output_};
  }
}

// A refusal worded for the user says what to do itself: the explanation of a failure
// reading the data would send the user after a fault the data set does not have.
TEST_F(CamtWriterTest, AWordedRefusalIsReportedInItsOwnWordsAlone) {
  // Loads the real texts, as the report is compared with the wording a user sees. Without them the
  // comparison below would have nothing to look for, hence the assertion.
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  // "text" is the number under which the wording of the refusal is kept.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int64_t text;
  };
  const Case cases[] = {
      {"rows without an account",
       [] {
         // A sound row comes first, so the refusal is due to the second row alone, and it shows
         // that the export does not write the part that would be fine.
         addTransaction({{"StmtIBAN", kAccountA}, {"StmtId", "S"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                         {"Amt", "5"}, {"CdtDbtInd", "CRDT"}, {"ValDt", "2024-03-01"}});
         addTransaction({{"StmtCcy", "EUR"}, {"Amt", "1"}, {"CdtDbtInd", "DBIT"}, {"ValDt", "2024-03-02"}});
       },
       384},
      {"a scope that holds no statement",
       [] {
         addTransaction({{"StmtIBAN", kAccountA}, {"StmtId", "S"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                         {"Amt", "5"}, {"CdtDbtInd", "CRDT"}, {"ValDt", "2024-03-01"}});
         // Selects an account that has no rows here. The data set itself holds a statement.
         RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL20INGB0001234567"}, false, false, "", "");
       },
       422},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dataSet());
    createDataSet();
    // Has to come before the case is arranged: the second case sets a filter of its own, and
    // clearing it afterwards would undo the very thing under test.
    RIVIruFUNCT::sMainFilter = std::string();
    c.arrange();
    ErrorModule::bIsError = false;
    ErrorModule::sErrorData.set({});
    // "" means that no file stands at the target, since exportAs removes an earlier one first.
    EXPECT_EQ(exportAs(99), "");
    EXPECT_TRUE(ErrorModule::bIsError);
    const std::vector<std::string> rows = ErrorModule::Rows();
    const std::string report = tallymar::join(rows, "\n");
    const std::string refusal = RIVIruFUNCT::Tekst(c.text);
    ASSERT_FALSE(refusal.empty());
    // Error number 0 marks a refusal by the program itself, where a failure of the system would
    // carry the system's number.
    EXPECT_THAT(rows, ::testing::Contains("Foutcode / naam        : 0  --->  " + refusal)) << report;
    EXPECT_THAT(report, Not(HasSubstr(ErrorModule::kDataFailureHint)));
    EXPECT_THAT(report, Not(HasSubstr(ErrorModule::kWriteFailureHint)));
    // The block closes right after the entry the export reached: nothing is added to the refusal.
    ASSERT_GE(rows.size(), 2u);
    // Together with the last row this proves where the report ends: a hint, if added, would stand
    // between the entry reached and the line of dashes. The size check above keeps the index from
    // wrapping on an empty report.
    EXPECT_EQ(rows[rows.size() - 2].rfind("Regel / row", 0), 0u) << report;
    EXPECT_EQ(rows.back(), std::string(78, '-'));
  }
}

TEST_F(CamtWriterTest, WriteFailureKeepsThePreviousFileAndNamesTheEntry) {
  createDataSet();
  {
    // The connection lives in a block of its own, so it is closed before the export opens the same
    // file.
    tallymar::db::Connection c;
    ASSERT_TRUE(c.open(dataSet(), false));
    c.begin();
    tallymar::db::RowInserter ins(c, "Transactions",
                                  {"StmtIBAN", "StmtElctrncSeqNb", "StmtId", "StmtCcy", "Amt", "CdtDbtInd", "ValDt",
                                   "PartyNm", "Ustrd"});
    // The limit set below is 100 * 1024 = 102400 bytes, or 256 for each of the 400 entries. The
    // text added to each row takes 100 of those and the markup round it takes the rest and more,
    // so the limit is met after some entries and before the last.
    for (int i = 0; i < 400; ++i) {
      for (auto [k, v] : {std::pair{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtId", "S"},
                          {"StmtCcy", "EUR"}, {"Amt", "1"}, {"CdtDbtInd", "CRDT"}, {"ValDt", "2024-03-01"},
                          {"PartyNm", "Name"}})
        ins.set(k, v);
      ins.set("Ustrd", std::string(100, 'u'));
      ins.insert();
    }
    c.commit();
  }
  writeFile(output_, "previous export");
  // Files of this process may not grow beyond 100 kB: the export fails part-way.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Growing past the limit raises SIGXFSZ, which ends the process by default. Ignoring it makes
  // the write return the error EFBIG instead, which is what the writer has to handle.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Lowers the soft limit alone. The hard limit stays as it was, so the process may raise the soft
  // one again afterwards.
  small.rlim_cur = 100 * 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  FormatCalls facade;
  facade.WriteCAMT053(1);
  // Limit and handler go back before the first check: an assertion that fails leaves the test at
  // once, and the tests after it would otherwise run under the small limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(ErrorModule::bIsError);
  auto rows = ErrorModule::Rows();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[2].rfind("Foutcode / naam        : " + std::to_string(EFBIG) + "  --->  ", 0), 0u) << rows[2];
  ASSERT_EQ(rows[3].rfind("Regel / row                   : ", 0), 0u) << rows[3];
  // Reads the number behind the colon and the blank. The assertion above guarantees that the colon
  // is there.
  int64_t entry = tallymar::leadingInteger(rows[3].substr(rows[3].find(':') + 2));
  EXPECT_GT(entry, 0);
  // Strictly between 0 and 400: the failure came while entries were being written, not at the
  // opening or after the last one. Which entry it is depends on buffering, so no exact number is
  // expected.
  EXPECT_LT(entry, 400);
  // The report and the job's progress counter have to name the same entry.
  EXPECT_EQ(entry, tallymar::CurrentJob().current());
  EXPECT_EQ(readFile(output_), "previous export");
  // The two files are the data set and the earlier export.
  EXPECT_EQ(filesIn(home()).size(), 2u) << "a temporary file was left behind";
}

TEST_F(CamtWriterTest, CancelStopsWithoutFileOrReport) {
  addFixtureRows();
  writeFile(output_, "previous export");
  // The request stands before the export begins, so the writer has to notice it by itself and
  // stop. The flag is shared by the program and is cleared right after the call, or later exports
  // would stop too.
  CAMTMT940::bCancel = true;
  tallymar::CurrentJob().unfinished();
  FormatCalls facade;
  EXPECT_TRUE(facade.WriteCAMT053(1).cancelled());
  CAMTMT940::bCancel = false;
  EXPECT_EQ(readFile(output_), "previous export");
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  // Stopping on request is no error: the outcome says "cancelled", the job still ends, and the
  // error flag stays down.
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_EQ(filesIn(home()).size(), 2u);
}

TEST(CamtXmlText, SchemaFormsAndCharacterRules) {
  using namespace tallymar::camt;
  // Each accented letter is two bytes in UTF-8. Counting bytes would return one letter here
  // instead of two, and with an odd count it would split a letter.
  EXPECT_EQ(leftChars("\xc3\xa9\xc3\xa9x", 2), "\xc3\xa9\xc3\xa9");
  EXPECT_EQ(rightChars("ab\xc3\xa9", 2), "b\xc3\xa9");
  EXPECT_EQ(rightChars("ab", 10), "ab");

  struct Iban {
    const char* text;
    bool iban;
  };
  // The form asks for two capitals, two digits and something after them, without blanks. The last
  // text has 35 characters, one more than an IBAN can have.
  for (const Iban& c : {Iban{"NL91ABNA0417164300", true}, Iban{"DE89370400440532013000", true},
                        Iban{"nl91ABNA0417164300", false}, Iban{"NL9XABNA0417164300", false},
                        Iban{"NL91 ABNA 0417 1643 00", false}, Iban{"123456789", false}, Iban{"NL91", false},
                        Iban{"NL91ABNA041716430012345678901234567", false}})
    EXPECT_EQ(looksLikeIban(c.text), c.iban) << c.text;
  EXPECT_EQ(datePart("2023-01-15T00:00:00"), "2023-01-15");
  EXPECT_EQ(datePart("2023-01-15 09:00"), "2023-01-15");
  EXPECT_EQ(datePart("2017-04-11+02:00"), "2017-04-11");
  EXPECT_EQ(datePart("2017-04-11Z"), "2017-04-11");
  // The part before the "T" looks like a date but is not one, so the text comes back whole and is
  // not cut to a false date.
  EXPECT_EQ(datePart("2023-02-30T00:00:00"), "2023-02-30T00:00:00");
  EXPECT_EQ(datePart("2023-01-15"), "2023-01-15");
  // A date may keep its zone, with or without digits, as the XML date type allows it. With a time
  // in between, the time and the zone both go. What is no real date in this form gives "", on
  // which the caller can leave the element out.
  for (auto [stored, written] : {std::pair{"2017-04-11", "2017-04-11"}, {"2017-04-11+02:00", "2017-04-11+02:00"},
                                 {"2017-04-11Z", "2017-04-11Z"}, {"2017-04-11T10:00:00+02:00", "2017-04-11"},
                                 {"2017-02-30", ""}, {"11-04-2017", ""}, {"2017-04-11xyz", ""}, {"", ""}})
    EXPECT_EQ(entryDate(stored), written) << stored;

  // Escaping and the character budget where a plain run meets a character that is
  // escaped, dropped or several bytes long, and where the budget ends in each.
  constexpr size_t all = std::string_view::npos;
  struct Escaped {
    std::string_view text;
    size_t maxChars;
    std::string_view written;
  };
  // The budget counts characters of the source, not of the result: with 8, "Bakker &" is complete
  // and the ampersand costs one although it writes five. Dropped bytes cost nothing: "a", the byte
  // 01, "b" and the quote fit in a budget of 3. "Société G" cut at 6 ends after the "t", with its
  // accented letter counted once.
  for (const Escaped& c : {Escaped{"Jansen BV", all, "Jansen BV"}, Escaped{"Jansen BV", 6, "Jansen"},
                           Escaped{"Bakker & Zn.", all, "Bakker &amp; Zn."}, Escaped{"Bakker & Zn.", 7, "Bakker "},
                           Escaped{"Bakker & Zn.", 8, "Bakker &amp;"}, Escaped{"Bakker & Zn.", 9, "Bakker &amp; "},
                           Escaped{"a\x01" "b'c", 3, "ab&apos;"}, Escaped{"x\ny", all, "x&#xA;y"},
                           Escaped{"Soci\xc3\xa9t\xc3\xa9 G", 6, "Soci\xc3\xa9t"}, Escaped{"\xff" "ab", 1, "a"},
                           Escaped{"", 5, ""}, Escaped{"abc", 0, ""}, Escaped{"\"q\"", all, "&quot;q&quot;"}})
    EXPECT_EQ(xmlTextMax(c.text, c.maxChars), c.written) << c.text << " / " << c.maxChars;
  struct Free {
    std::string_view text;
    size_t maxChars;
    std::string_view cleaned;
  };
  // One tag is removed wherever it stands, and a second one stays. Nothing is escaped here, so the
  // ampersand comes out as it went in. As above, a dropped byte does not use up the budget, and an
  // accented letter counts as one: five characters of the "Café" text keep the blank after it.
  for (const Free& c : {Free{"ORDER 12 :86:/EREF/x", all, "ORDER 12 /EREF/x"}, Free{"Nota 2024", 4, "Nota"},
                        Free{"a&b\x02" "c", all, "a&bc"}, Free{"ab\x02" "cdef", 4, "abcd"},
                        Free{"Caf\xc3\xa9 :86:", 5, "Caf\xc3\xa9 "}, Free{":86::86:", all, ":86:"}})
    EXPECT_EQ(([&] {
                // The output string starts with old content, which shows that the function
                // replaces it and does not append to it.
                std::string out = "left over";
                cleanFreeText(out, c.text, c.maxChars);
                return out;
              }()),
              c.cleaned)
        << c.text;
}

namespace {

// Per statement of a written file: its account, currency, opening and closing
// balance, the signed sum of its entries and its summary's net sum.
struct WrittenStatement {
  // The account is the IBAN or, when there is none, the other identification.
  std::string account, currency;
  // Starting at zero matters: the entries are added up one by one, and a balance the file lacks
  // stays 0, so it shows up as a difference.
  double opening = 0, closing = 0, entries = 0, summary = 0;
  std::vector<std::string> entryCurrencies;
};

// Works for a balance and for an entry alike, as both hold Amt and CdtDbtInd as direct children.
// DBIT gives a negative value; another or a missing indicator counts as positive.
double signedValue(const pugi::xml_node& parent) {
  double v = tallymar::leadingDouble(parent.child("Amt").text().get());
  return std::string_view(parent.child_value("CdtDbtInd")) == "DBIT" ? -v : v;
}

std::vector<WrittenStatement> statementsOf(const fs::path& file) {
  pugi::xml_document doc;
  // Does not stop the caller: a file that cannot be parsed gives an empty list, which is why
  // callers check the number of statements before they index it.
  EXPECT_TRUE(doc.load_file(file.c_str()));
  std::vector<WrittenStatement> out;
  for (auto stmt : doc.child("Document").child("BkToCstmrStmt").children("Stmt")) {
    WrittenStatement s;
    auto id = stmt.child("Acct").child("Id");
    // An absent child is an empty node in pugixml, which tests as false, so the choice needs no
    // further check.
    s.account = id.child("IBAN") ? id.child_value("IBAN") : id.child("Othr").child_value("Id");
    s.currency = stmt.child("Acct").child_value("Ccy");
    for (auto bal : stmt.children("Bal")) {
      std::string code = bal.child("Tp").child("CdOrPrtry").child_value("Cd");
      if (code == "PRCD") s.opening = signedValue(bal);
      if (code == "CLBD") s.closing = signedValue(bal);
    }
    auto summary = stmt.child("TxsSummry");
    // Credits minus debits gives the signed movement, which can be compared directly with the
    // entries and with closing minus opening.
    s.summary = tallymar::leadingDouble(summary.child("TtlCdtNtries").child_value("Sum")) -
                tallymar::leadingDouble(summary.child("TtlDbtNtries").child_value("Sum"));
    for (auto entry : stmt.children("Ntry")) {
      s.entries += signedValue(entry);
      s.entryCurrencies.push_back(entry.child("Amt").attribute("Ccy").value());
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace

TEST_F(CamtWriterTest, BatchDetailsAreEntriesOfTheirOwnAmountAndCurrenciesComeFromTheStatement) {
  // A batch of 8326 booked as one entry with three details, stored as three detail
  // rows (the batch amount in Amt on each); the statement names its currency in its
  // balance only. A second statement names it on its second row only. The data set's
  // currency record says EUR, which is neither statement's.
  createDataSet();
  const char* ch = "CH9300762011623852957";
  const char* se = "SE4550000000058398257466";
  // The parts add up to the booking: 4400 + 2000 + 1926 = 8326.
  const char* details[][2] = {{"4400", "Huur"}, {"2000", "Lonen"}, {"1926", "Verzekering"}};
  // Each row stores the full 8326 in Amt. A writer that took that column would book the batch
  // three times, 24978 in all.
  for (auto& [amount, text] : details)
    addTransaction({{"StmtIBAN", ch}, {"StmtId", "CH-1"}, {"StmtElctrncSeqNb", "1"}, {"Amt", "8326"},
                    {"AmtDtlsAmt", amount}, {"Details", "true"}, {"CdtDbtInd", "DBIT"}, {"BookgDt", "2024-04-02"},
                    {"ValDt", "2024-04-02"}, {"Ustrd", text}, {"AddtlNtryInf", "SEPA batch 3 posten"}});
  addTransaction({{"StmtIBAN", ch}, {"StmtId", "CH-1"}, {"StmtElctrncSeqNb", "1"}, {"Amt", "100.5"},
                  {"Details", "false"}, {"CdtDbtInd", "CRDT"}, {"BookgDt", "2024-04-03"}, {"ValDt", "2024-04-03"}});
  // Dated the day before the first booking. It supplies the currency for all four rows of this
  // account, none of which names one.
  addBalance({{"StmtIBAN", ch}, {"Tp", "PRCD"}, {"Amt", "10000"}, {"CdtDbtInd", "CRDT"}, {"Ccy", "CHF"},
              {"Dt", "2024-04-01"}, {"StmtElctrncSeqNb", "1"}});
  // This row comes first and has no currency; the next one brings SEK. The whole statement has to
  // be in SEK, so the currency must be settled before the first entry is written.
  addTransaction({{"StmtIBAN", se}, {"StmtId", "SE-2"}, {"StmtElctrncSeqNb", "2"}, {"Amt", "10"},
                  {"CdtDbtInd", "CRDT"}, {"ValDt", "2024-04-05"}});
  addTransaction({{"StmtIBAN", se}, {"StmtId", "SE-2"}, {"StmtElctrncSeqNb", "2"}, {"StmtCcy", "SEK"}, {"Amt", "2.5"},
                  {"CdtDbtInd", "DBIT"}, {"ValDt", "2024-04-06"}});
  // A decoy: the working currency is the last resort, and no statement here should need it. EUR
  // anywhere in the file means that a better source was passed over.
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");

  std::string xml = exportAs(99);
  std::string messages;
  EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;
  EXPECT_EQ(valuesOf(xml, "Ccy"), (std::vector<std::string>{"CHF", "SEK"}));
  EXPECT_THAT(xml, Not(HasSubstr("EUR")));
  EXPECT_EQ(occurrences(xml, ">8326.00</Amt>"), 0u);
  EXPECT_THAT(xml, HasSubstr("<Amt Ccy=\"CHF\">4400.00</Amt>"));

  // Entries, summary and balances say the same about the money.
  const auto written = statementsOf(output_);
  ASSERT_EQ(written.size(), 2u);
  // Three details and the credit make four entries, each with the currency of the statement.
  EXPECT_EQ(written[0].entryCurrencies, (std::vector<std::string>{"CHF", "CHF", "CHF", "CHF"}));
  EXPECT_EQ(written[1].entryCurrencies, (std::vector<std::string>{"SEK", "SEK"}));
  // -8326 + 100.5 = -8225.5 for the first account, and 10 - 2.5 = 7.5 for the second.
  const double movements[] = {-8326 + 100.5, 7.5};
  for (size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(written[i].account);
    // The same movement is taken from three places in the file: the entries, the summary and the
    // difference of the balances. A small tolerance is needed, as the amounts are summed as
    // floating-point numbers.
    EXPECT_NEAR(written[i].entries, movements[i], 0.001);
    EXPECT_NEAR(written[i].summary, movements[i], 0.001);
    EXPECT_NEAR(written[i].closing - written[i].opening, movements[i], 0.001);
  }

  // Read back, every account keeps its currency and its signed total.
  const std::string totals =
      "SELECT StmtIBAN, StmtCcy, printf('%.2f', SUM(CASE WHEN CdtDbtInd='DBIT' THEN -1 ELSE 1 END * "
      "CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)) FROM Transactions GROUP BY StmtIBAN, StmtCcy "
      "ORDER BY 1, 2";
  // The state before the export: the first account has no currency at all, and the second falls
  // into two groups because one of its rows names none. After reading back, each account is one
  // group.
  EXPECT_EQ(query(totals), (std::vector<std::vector<std::string>>{{ch, "", "-8225.50"}, {se, "", "10.00"},
                                                                  {se, "SEK", "-2.50"}}));
  // A second folder keeps the data set read back apart from the one it came from, which would
  // otherwise be mixed with it.
  TempDir again;
  RIVIruFUNCT::fappDATA = again.path();
  FormatCalls reader;
  reader.fDatabase = again / "data.sqlite";
  reader.CreateDatabase();
  reader.fFile = output_;
  // Clears the counts of the export, so the import starts as a new job would.
  tallymar::CurrentJob().run() = tallymar::RunTotals();
  reader.ReadCAMT053();
  // 10.00 and -2.50 have become one total of 7.50 in SEK: the export gave the row without a
  // currency that of its statement.
  EXPECT_EQ(query(totals, again / "data.sqlite"),
            (std::vector<std::vector<std::string>>{{ch, "CHF", "-8225.50"}, {se, "SEK", "7.50"}}));
}

TEST_F(CamtWriterTest, StatementWithoutACurrencyTakesTheDataSetsAndOneWithoutAccountIsNotWritten) {
  // Neither balances nor rows name a currency: the statement is written in the data
  // set's working currency, valid, and the job's messages say so. Rows without an
  // account stop the export: no account can be made up for them.
  UseNumberedTexts();
  // Takes a copy of the loaded texts, changes one and puts the whole list back, as the list is
  // shared.
  std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
  // The numbered text has no places to fill in. XXX and YYY are replaced by the account and the
  // currency, which the check on "T385 NL91ABNA0417164300 JPY" relies on.
  texts[385] = "T385 XXX YYY";
  RIVIruFUNCT::sTeksten.set(std::move(texts));
  createDataSet();
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtId", "S"}, {"StmtElctrncSeqNb", "1"}, {"Amt", "5"},
                  {"CdtDbtInd", "CRDT"}, {"ValDt", "2024-03-01"}});
  addTransaction({{"StmtIBAN", "NL20INGB0001234567"}, {"StmtId", "T"}, {"StmtElctrncSeqNb", "1"},
                  {"StmtCcy", "USD"}, {"Amt", "5"}, {"CdtDbtInd", "CRDT"}, {"ValDt", "2024-03-01"}});
  // Yen, so that the assumed currency differs from the USD of the other account and also has no
  // decimals.
  CAMTMT940::SetBANKalgemeen("Currency", "JPY");
  // Starts the notes afresh, so the counts of T385 below concern this export alone.
  tallymar::CurrentJob().keepNotes(0);
  const std::string both = exportAs(99);
  EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(occurrences(both, "Ccy=\"JPY\""), 3u);  // PRCD, CLBD and the entry of the account without one
  EXPECT_EQ(occurrences(both, "Ccy=\"USD\""), 3u);
  // The yen has no smaller unit, so the amount is written as 5 and not as 5.00.
  EXPECT_NE(both.find("<Amt Ccy=\"JPY\">5</Amt>"), std::string::npos) << "the yen's unit";
  EXPECT_EQ(occurrences(tallymar::CurrentJob().messages(), "T385"), 1u);
  // The account that names USD must not appear in a note: nothing was assumed for it.
  EXPECT_EQ(occurrences(tallymar::CurrentJob().messages(), "T385 NL91ABNA0417164300 JPY\n"), 1u);
  std::string problems;
  EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.02.xsd"), &problems)) << problems;

  // The account with its currency alone is written, and nothing is assumed.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL20INGB0001234567"}, false, false, "", "");
  tallymar::CurrentJob().keepNotes(0);
  const std::string xml = exportAs(99);
  EXPECT_EQ(occurrences(xml, "Ccy=\"USD\""), 3u);  // PRCD, CLBD and the entry
  EXPECT_EQ(occurrences(tallymar::CurrentJob().messages(), "T385"), 0u);
  EXPECT_TRUE(xmlValidates(output_, schemaFile("camt.053.001.02.xsd"), &problems)) << problems;

  // A row without an account, added after the exports that had to succeed, since it blocks each
  // export whose scope takes it in.
  addTransaction({{"StmtCcy", "USD"}, {"Amt", "1"}, {"CdtDbtInd", "DBIT"}, {"ValDt", "2024-03-02"}});
  // The filter still selects one account, which would keep the new row out of sight. Clearing it
  // brings the whole data set back into scope.
  RIVIruFUNCT::sMainFilter = std::string();
  ErrorModule::bIsError = false;
  ErrorModule::sErrorData.set({});
  // Nothing is written, not even the two statements that were exported before: a file without the
  // unplaced row would be incomplete without saying so.
  EXPECT_EQ(exportAs(99), "");
  EXPECT_TRUE(errorReportHas("T384")) << tallymar::join(ErrorModule::Rows(), "\n");
}
