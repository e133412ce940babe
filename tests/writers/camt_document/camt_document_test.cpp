// The in-memory camt.053.001.02 document: header, balances, entries with their
// details, parties and agents, checked by XPath on the tree and against the schema.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <pugixml.hpp>
#include <sstream>

#include "platform/clock.h"
#include "store/database/db.h"
#include "store/program/modules.h"
#include "support/test_support.h"
#include "writers/camt_document/camt_document.h"

using namespace tallymar::test;

namespace {

using Row = std::map<std::string, std::string>;

// Switches the process to another time zone for one scope and puts the earlier one back when the
// scope ends, also when a failed ASSERT returns early. TZ is process-wide, so without the restore
// a later test would compute its local times in this zone.
class ScopedTimeZone {
 public:
  // The old value is copied into a string before setenv, because the pointer from getenv may no
  // longer be valid once the variable changes. tzset makes the C library take over the new zone.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // A TZ that was not set is removed again rather than set to an empty string, since an empty TZ
  // is a setting of its own and not the system's default zone.
  ~ScopedTimeZone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, which differs from a TZ that held an empty string.
  std::optional<std::string> old_;
};

// The lambda takes the time by value because it outlives this call; the clock stays pinned until
// TearDown clears it. A time_t has whole seconds, which is why the expected stamps end in .000.
void pinClock(std::time_t t) {
  tallymar::platform::setClockForTesting([t] { return std::chrono::system_clock::from_time_t(t); });
}

// Joins the names of the direct child elements in document order, repeats included, so one string
// checks order, number and absence together: two balances read as "Bal,Bal". A null node has no
// children and gives an empty string.
std::string childNames(pugi::xml_node node) {
  std::string names;
  for (pugi::xml_node child : node.children()) {
    // Text nodes are children too in pugixml and would add empty names to the list.
    if (child.type() != pugi::node_element) continue;
    if (!names.empty()) names += ",";
    names += child.name();
  }
  return names;
}

// Reads the first match in document order. A path without a match gives "<missing>", so an absent
// element cannot pass for an empty one. The path must select nodes; a count() yields a number and
// has to go through xpath_query instead.
std::string valueAt(const pugi::xml_document& doc, const std::string& xpath) {
  pugi::xpath_node n = doc.select_node(xpath.c_str());
  if (!n) return "<missing>";
  // An XPath result holds either an attribute or a node, so paths such as "Amt/@Ccy" take the
  // first branch. An element without text reads as an empty string.
  return n.attribute() ? n.attribute().value() : n.node().text().get();
}

std::string serialise(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

// A detail row of the debtor branch that satisfies the schema.
Row detailRow(Row overrides = {}) {
  Row row{{"MsgId", "MSG-1"}, {"StmtId", "STMT-1"}, {"StmtElctrncSeqNb", "7"}, {"StmtIBAN", "NL91ABNA0417164300"},
          {"StmtCcy", "EUR"}, {"StmtBIC", "ABNANL2A"}, {"BookgDt", "2024-01-02"}, {"ValDt", "2024-01-03"},
          {"NTRYcount", "1"}, {"Amt", "1234.5"}, {"CdtDbtInd", "CRDT"}, {"DomnCd", "PMNT"}, {"FmlyCd", "RCDT"},
          {"SubFmlyCd", "ESCT"}, {"PrtryCd", "N100"}, {"PrtryIssr", "ABNAMRO"}, {"Details", "true"},
          {"RefsMsgId", "M1"}, {"RefsAcctSvcrRef", "A1"}, {"RefsEndToEndId", "E1"}, {"AmtDtlsAmt", "1234.5"},
          {"PartyType", "Dbtr"}, {"PartyNm", "J. Jansen"}, {"PartyCtry", "NL"},
          {"PartyAdress", "Dorpsstraat 1|1234 AB Ergens"}, {"PartyIBAN", "NL20INGB0001234567"},
          {"PartyUltmtNm", "Jansen BV"}, {"PartyBIC", "INGBNL2A"}, {"Ustrd", "Factuur 2024-001"},
          {"AddtlNtryInf", "SEPA Overboeking"}};
  // Overrides replace the default of the same column and add a column the defaults lack.
  for (const auto& [k, v] : overrides) row[k] = v;
  return row;
}

class CamtDocumentTest : public StoreTest {
 protected:
  // The pinned clock is shared by the whole process, so it is cleared here, or the next test would
  // still see this test's time.
  void TearDown() override {
    tallymar::platform::setClockForTesting({});
    StoreTest::TearDown();
  }
  // A new data set holding the given rows.
  void dataSetWith(const std::vector<Row>& transactions, const std::vector<Row>& balances = {}) {
    // Removing the old file first lets a test call this in a loop: each build sees just the rows
    // given here. A file that does not exist is no error for fs::remove.
    fs::remove(dataSet());
    createDataSet();
    for (const auto& t : transactions) addTransaction(t);
    for (const auto& b : balances) addBalance(b);
  }
  // The document built from one detail row with these changes.
  std::shared_ptr<pugi::xml_document> buildOne(const Row& overrides) {
    // Throws instead of using ASSERT, which needs a function returning void. The returned
    // shared_ptr keeps the document alive after the local builder is gone.
    dataSetWith({detailRow(overrides)});
    CAMTWRITER builder;
    if (!builder.maakbestand(dataSet())) throw std::runtime_error("build failed");
    return builder.CAMTXML;
  }
};

}  // namespace

// The rows go in out of order on purpose. Entries must come out by booking date and then entry
// number, and the header must come from the first row in that order (MSG-1), not from the first
// one inserted (MSG-2).
TEST_F(CamtDocumentTest, FixtureDataSetGivesTheStatementAndValidates) {
  // Set before the build, because the creation time is turned into local time there: 08:04:07 UTC
  // becomes 09:04:07+01:00 in March.
  ScopedTimeZone tz("Europe/Amsterdam");
  pinClock(1741161847);  // 2025-03-05 08:04:07 UTC
  // Of each balance type one row survives: the earliest PRCD (2023-12-31, inserted second) and the
  // latest CLBD (2024-02-01, inserted first). Insertion order alone could not give both.
  dataSetWith(
      {
          // Same booking date as the next row but a higher entry number: second entry.
          detailRow({{"NTRYcount", "2"}, {"Details", "false"}, {"MsgId", "MSG-2"}, {"Amt", "0"},
                     {"CdtDbtInd", "DBIT"}, {"RefsAcctSvcrRef", "A2"}, {"Ustrd", "not written"},
                     {"AddtlNtryInf", "second"}}),
          // The header row: earliest booking date, lowest entry number.
          detailRow({{"Details", "TRUE"}, {"PartyType", "dbtr"}, {"AddtlNtryInf", "first"}}),
          // Creditor: its address, country and ultimate name stay out of the document.
          detailRow({{"NTRYcount", "3"}, {"BookgDt", "2024-01-05"}, {"PartyType", "Cdtr"},
                     {"PartyBIC", "RABONL2U"}, {"AmtDtlsAmt", "12"}, {"AddtlNtryInf", "third"}}),
          // Another account in another currency, later.
          detailRow({{"NTRYcount", "1"}, {"BookgDt", "2024-02-01"}, {"StmtIBAN", "NL02RABO0123456789"},
                     {"StmtCcy", "USD"}, {"StmtId", "OTHER"}, {"Details", "false"}, {"AddtlNtryInf", "fourth"}}),
      },
      {
          {{"Tp", "PRCD"}, {"Dt", "2024-01-01"}, {"Amt", "100"}, {"Ccy", "EUR"}, {"CdtDbtInd", "CRDT"}},
          {{"Tp", "PRCD"}, {"Dt", "2023-12-31"}, {"Amt", "50.1"}, {"Ccy", "USD"}, {"CdtDbtInd", "DBIT"}},
          {{"Tp", "CLBD"}, {"Dt", "2024-02-01"}, {"Amt", "987654.32"}, {"Ccy", "EUR"}, {"CdtDbtInd", "CRDT"}},
          {{"Tp", "CLBD"}, {"Dt", "2024-01-05"}, {"Amt", "1"}, {"Ccy", "EUR"}, {"CdtDbtInd", "CRDT"}},
      });

  CAMTWRITER builder;
  ASSERT_TRUE(builder.maakbestand(dataSet()));
  ASSERT_TRUE(builder.CAMTXML);
  const pugi::xml_document& doc = *builder.CAMTXML;
  const std::string s = "/Document/BkToCstmrStmt/Stmt";
  const std::string n1 = s + "/Ntry[1]";
  const std::string tx1 = n1 + "/NtryDtls/TxDtls";
  const std::string tx3 = s + "/Ntry[3]/NtryDtls/TxDtls";
  // Amounts have the whole part padded with zeros to 15 digits and two decimals, so 50.1 reads
  // 000000000000050.10. A balance carries its own row's currency, USD here, while the entries take
  // the header row's: the fourth row is stored as USD and still gives EUR.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"/Document/BkToCstmrStmt/GrpHdr/MsgId", "MSG-1"},
      {"/Document/BkToCstmrStmt/GrpHdr/CreDtTm", "2025-03-05T09:04:07.000+01:00"},
      {"/Document/BkToCstmrStmt/GrpHdr/MsgPgntn/PgNb", "1"},
      {"/Document/BkToCstmrStmt/GrpHdr/MsgPgntn/LastPgInd", "true"},
      {s + "/Id", "STMT-1"},
      {s + "/ElctrncSeqNb", "7"},
      {s + "/CreDtTm", "2025-03-05T09:04:07.000+01:00"},
      {s + "/Acct/Id/IBAN", "NL91ABNA0417164300"},
      {s + "/Acct/Ccy", "EUR"},
      {s + "/Acct/Svcr/FinInstnId/BIC", "ABNANL2A"},
      {s + "/Bal[1]/Tp/CdOrPrtry/Cd", "PRCD"},
      {s + "/Bal[1]/Amt", "000000000000050.10"},
      {s + "/Bal[1]/Amt/@Ccy", "USD"},
      {s + "/Bal[1]/CdtDbtInd", "DBIT"},
      {s + "/Bal[1]/Dt/Dt", "2023-12-31"},
      {s + "/Bal[2]/Tp/CdOrPrtry/Cd", "CLBD"},
      {s + "/Bal[2]/Amt", "000000000987654.32"},
      {s + "/Bal[2]/Dt/Dt", "2024-02-01"},
      {"count(" + s + "/Ntry)", "4"},
      {s + "/Ntry[1]/AddtlNtryInf", "first"},
      {s + "/Ntry[2]/AddtlNtryInf", "second"},
      {s + "/Ntry[3]/AddtlNtryInf", "third"},
      {s + "/Ntry[4]/AddtlNtryInf", "fourth"},
      {n1 + "/Amt", "000000000001234.50"},
      {s + "/Ntry[2]/Amt", "000000000000000.00"},
      {s + "/Ntry[4]/Amt/@Ccy", "EUR"},
      {n1 + "/CdtDbtInd", "CRDT"},
      {n1 + "/Sts", "BOOK"},
      {n1 + "/BookgDt/Dt", "2024-01-02"},
      {n1 + "/ValDt/Dt", "2024-01-03"},
      {n1 + "/AcctSvcrRef", "A1"},
      {tx1 + "/Refs/AcctSvcrRef", "A1"},
      {s + "/Ntry[2]/AcctSvcrRef", "A2"},
      {n1 + "/BkTxCd/Domn/Cd", "PMNT"},
      {n1 + "/BkTxCd/Domn/Fmly/Cd", "RCDT"},
      {n1 + "/BkTxCd/Domn/Fmly/SubFmlyCd", "ESCT"},
      {n1 + "/BkTxCd/Prtry/Cd", "N100"},
      {n1 + "/BkTxCd/Prtry/Issr", "ABNAMRO"},
      {tx1 + "/Refs/MsgId", "M1"},
      {tx1 + "/Refs/EndToEndId", "E1"},
      {tx1 + "/AmtDtls/TxAmt/Amt", "000000000001234.50"},
      {tx1 + "/AmtDtls/TxAmt/Amt/@Ccy", "EUR"},
      {tx1 + "/RltdPties/Dbtr/Nm", "J. Jansen"},
      {tx1 + "/RltdPties/Dbtr/PstlAdr/Ctry", "NL"},
      {tx1 + "/RltdPties/Dbtr/PstlAdr/AdrLine[1]", "Dorpsstraat 1"},
      {tx1 + "/RltdPties/Dbtr/PstlAdr/AdrLine[2]", "1234 AB Ergens"},
      {tx1 + "/RltdPties/DbtrAcct/Id/IBAN", "NL20INGB0001234567"},
      {tx1 + "/RltdPties/UltmtDbtr/Nm", "Jansen BV"},
      {tx1 + "/RltdAgts/DbtrAgt/FinInstnId/BIC", "INGBNL2A"},
      {tx1 + "/RltdAgts/CdtrAgt/FinInstnId/BIC", "ABNANL2A"},
      {tx1 + "/RmtInf/Ustrd", "Factuur 2024-001"},
      {tx3 + "/Refs/AcctSvcrRef", "A1"},
      {tx3 + "/AmtDtls/TxAmt/Amt", "000000000000012.00"},
      {tx3 + "/RltdPties/Cdtr/Nm", "J. Jansen"},
      {tx3 + "/RltdPties/CdtrAcct/Id/IBAN", "NL20INGB0001234567"},
      {tx3 + "/RltdAgts/DbtrAgt/FinInstnId/BIC", "ABNANL2A"},
      {tx3 + "/RltdAgts/CdtrAgt/FinInstnId/BIC", "RABONL2U"},
  };
  EXPECT_STREQ(doc.document_element().attribute("xmlns").value(), "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02");
  EXPECT_STREQ(doc.document_element().attribute("xsi:schemaLocation").value(),
               "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02 camt.053.001.02.xsd");
  for (const auto& [xpath, value] : expected) {
    // A count() expression gives a number and not nodes, so valueAt cannot read it; such rows are
    // evaluated and compared as numbers.
    if (xpath.rfind("count(", 0) == 0)
      EXPECT_EQ(pugi::xpath_query(xpath.c_str()).evaluate_number(doc), std::stod(value)) << xpath;
    else
      EXPECT_EQ(valueAt(doc, xpath), value) << xpath;
  }

  // The schema fixes the sequence of elements, and the value checks above would not notice a
  // swapped or extra one. Ntry[2] has Details "false" and so no NtryDtls; in the third entry the
  // creditor carries a name only.
  const std::vector<std::pair<std::string, std::string>> order{
      {s, "Id,ElctrncSeqNb,CreDtTm,Acct,Bal,Bal,Ntry,Ntry,Ntry,Ntry"},
      {n1, "Amt,CdtDbtInd,Sts,BookgDt,ValDt,AcctSvcrRef,BkTxCd,NtryDtls,AddtlNtryInf"},
      {s + "/Ntry[2]", "Amt,CdtDbtInd,Sts,BookgDt,ValDt,AcctSvcrRef,BkTxCd,AddtlNtryInf"},
      {tx1, "Refs,AmtDtls,RltdPties,RltdAgts,RmtInf"},
      {tx1 + "/Refs", "MsgId,AcctSvcrRef,EndToEndId"},
      {tx1 + "/RltdPties", "Dbtr,DbtrAcct,UltmtDbtr"},
      {tx1 + "/RltdPties/Dbtr/PstlAdr", "Ctry,AdrLine,AdrLine"},
      {tx3 + "/RltdPties", "Cdtr,CdtrAcct"},
      {tx3 + "/RltdPties/Cdtr", "Nm"},
      {tx3 + "/RltdAgts", "DbtrAgt,CdtrAgt"},
  };
  // A path that matches nothing gives an empty list, which differs from every expected one and so
  // fails.
  for (const auto& [xpath, names] : order) EXPECT_EQ(childNames(doc.select_node(xpath.c_str()).node()), names) << xpath;
  // This text is the Ustrd of the row without details. Searching the whole output shows that it
  // did not end up in some other element either.
  EXPECT_EQ(serialise(doc).find("not written"), std::string::npos);

  // The validator reads a file, so the tree is written out first; this also covers the escaping
  // and encoding of the saved form.
  fs::path xml = home() / "built.xml";
  writeFile(xml, serialise(doc));
  std::string messages;
  EXPECT_TRUE(xmlValidates(xml, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;
}

// The same instant is shown in zones east and west of UTC, in summer time and with a half-hour
// offset. 1753999199 is 21:59:59 UTC, which at +02:00 is the last second of the local day;
// 08:04:07 UTC in Kolkata gives 13:34:07+05:30.
TEST_F(CamtDocumentTest, CreationTimestampCarriesTheRealLocalOffset) {
  struct Case {
    const char* tz;
    std::time_t utc;
    const char* stamp;
  };
  for (const Case& c : {Case{"Europe/Amsterdam", 1741161847, "2025-03-05T09:04:07.000+01:00"},
                        Case{"Europe/Amsterdam", 1753999199, "2025-07-31T23:59:59.000+02:00"},
                        Case{"America/New_York", 1741161847, "2025-03-05T03:04:07.000-05:00"},
                        Case{"Asia/Kolkata", 1741161847, "2025-03-05T13:34:07.000+05:30"}}) {
    // Declared inside the loop, so each case restores the zone before the next one sets its own.
    ScopedTimeZone tz(c.tz);
    pinClock(c.utc);
    auto doc = buildOne({});
    EXPECT_EQ(valueAt(*doc, "/Document/BkToCstmrStmt/GrpHdr/CreDtTm"), c.stamp) << c.tz;
    EXPECT_EQ(valueAt(*doc, "/Document/BkToCstmrStmt/Stmt/CreDtTm"), c.stamp) << c.tz;
  }
}

// Each "|" ends a line and blank lines are kept, so n separators give n + 1 AdrLine elements:
// "a||b" gives "a", "" and "b". Spaces do not split. An empty address is the exception and gives
// no line instead of one blank line.
TEST_F(CamtDocumentTest, AddressLinesFollowTheSeparators) {
  struct Case {
    std::string stored;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"a|b", {"a", "b"}},   {"a||b", {"a", "", "b"}}, {"|a", {"", "a"}}, {"a|", {"a", ""}},
      {"a b c", {"a b c"}},  {"", {}},
      {"1|2|3|4|5|6|7|8|9|10", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
  };
  for (const auto& c : cases) {
    auto doc = buildOne({{"PartyAdress", c.stored}});
    // PstlAdr must be there even for an empty address, because it still holds the country, which
    // comes before the lines.
    pugi::xml_node address = doc->select_node("//Dbtr/PstlAdr").node();
    ASSERT_TRUE(address) << c.stored;
    std::vector<std::string> lines;
    for (pugi::xml_node line : address.children("AdrLine")) lines.push_back(line.text().get());
    EXPECT_EQ(lines, c.lines) << c.stored;
    EXPECT_STREQ(address.first_child().name(), "Ctry");
  }
}

// Only "dbtr", in whatever case, picks the debtor branch; the other values tried, an empty one and
// "Debtor" among them, fall to the creditor. The party's BIC goes to the agent on its own side and
// the account's BIC to the other, so the two swap with the branch.
TEST_F(CamtDocumentTest, PartyTypeChoosesTheBranchIgnoringCase) {
  struct Case {
    const char* type;
    const char* parties;
    const char* debtorAgent;
    const char* creditorAgent;
  };
  for (const Case& c : {Case{"Dbtr", "Dbtr,DbtrAcct,UltmtDbtr", "INGBNL2A", "ABNANL2A"},
                        Case{"DBTR", "Dbtr,DbtrAcct,UltmtDbtr", "INGBNL2A", "ABNANL2A"},
                        Case{"Cdtr", "Cdtr,CdtrAcct", "ABNANL2A", "INGBNL2A"},
                        Case{"", "Cdtr,CdtrAcct", "ABNANL2A", "INGBNL2A"},
                        Case{"Debtor", "Cdtr,CdtrAcct", "ABNANL2A", "INGBNL2A"}}) {
    auto doc = buildOne({{"PartyType", c.type}});
    EXPECT_EQ(childNames(doc->select_node("//TxDtls/RltdPties").node()), c.parties) << c.type;
    EXPECT_EQ(valueAt(*doc, "//RltdAgts/DbtrAgt/FinInstnId/BIC"), c.debtorAgent) << c.type;
    EXPECT_EQ(valueAt(*doc, "//RltdAgts/CdtrAgt/FinInstnId/BIC"), c.creditorAgent) << c.type;
  }
}

// Each case builds a document from one row with a few columns changed. Most empty values keep
// their element; the three under Refs are left out instead, though a single space counts as a
// value there.
TEST_F(CamtDocumentTest, ValuesGoInAsStoredAndEmptyOnesStillGiveTheirElements) {
  // Longer than 140 characters and with markup characters, quotes and a line break: it must arrive
  // as one Ustrd element, neither cut nor split. The tree holds the plain text; escaping comes
  // only when it is saved.
  const std::string longText = std::string(150, 'x') + " & <tag> 'q' \"d\"\nline";
  struct Case {
    Row row;
    std::string xpath;
    std::string value;
  };
  // The 8 elements under BkTxCd are Domn, its Cd, Fmly, its Cd, SubFmlyCd, Prtry, its Cd and Issr.
  // An amount loses its sign, so -5.5 gives 5.50. The 16-digit amount passes the padding uncut,
  // but a double of that size moves in steps of 0.25, so .78 becomes .75.
  const std::vector<Case> cases{
      {{{"Ustrd", longText}}, "count(//RmtInf/Ustrd)", "1"},
      {{{"Ustrd", longText}}, "//RmtInf/Ustrd", longText},
      {{{"Ustrd", ""}}, "//RmtInf/Ustrd", ""},
      {{{"AddtlNtryInf", ""}}, "//Ntry/AddtlNtryInf", ""},
      {{{"PartyUltmtNm", ""}}, "//UltmtDbtr/Nm", ""},
      {{{"PartyBIC", ""}}, "//DbtrAgt/FinInstnId/BIC", ""},
      {{{"PartyBIC", ""}}, "//CdtrAgt/FinInstnId/BIC", "ABNANL2A"},
      {{{"DomnCd", ""}, {"FmlyCd", ""}, {"SubFmlyCd", ""}, {"PrtryCd", ""}, {"PrtryIssr", ""}},
       "count(//BkTxCd//*)", "8"},
      {{{"RefsMsgId", ""}, {"RefsAcctSvcrRef", ""}, {"RefsEndToEndId", ""}}, "count(//Refs/*)", "0"},
      {{{"RefsMsgId", " "}}, "//Refs/MsgId", " "},
      {{{"RefsAcctSvcrRef", ""}}, "count(//Refs/AcctSvcrRef)", "0"},
      {{{"RefsAcctSvcrRef", ""}}, "//Refs/EndToEndId", "E1"},
      {{{"RefsAcctSvcrRef", ""}}, "//Ntry/AcctSvcrRef", ""},
      {{{"StmtBIC", ""}}, "/Document/BkToCstmrStmt/Stmt/Acct/Svcr/FinInstnId/BIC", ""},
      {{{"StmtId", "S-9"}, {"StmtElctrncSeqNb", "12"}}, "/Document/BkToCstmrStmt/Stmt/ElctrncSeqNb", "12"},
      {{{"AmtDtlsAmt", ""}}, "//TxAmt/Amt", "000000000000000.00"},
      {{{"Amt", "-5.5"}}, "//Ntry/Amt", "000000000000005.50"},
      {{{"Amt", "1234567890123456.78"}}, "//Ntry/Amt", "1234567890123456.75"},
      {{{"Details", "false"}}, "count(//NtryDtls | //RltdPties | //RltdAgts | //RmtInf)", "0"},
      {{{"Details", ""}}, "count(//NtryDtls)", "0"},
  };
  for (const auto& c : cases) {
    auto doc = buildOne(c.row);
    if (c.xpath.rfind("count(", 0) == 0)
      EXPECT_EQ(pugi::xpath_query(c.xpath.c_str()).evaluate_number(*doc), std::stod(c.value)) << c.xpath;
    else
      EXPECT_EQ(valueAt(*doc, c.xpath), c.value) << c.xpath;
  }
}

// A data set without rows is still a successful build: the statement keeps its four leading
// elements with empty values and gets no Bal or Ntry.
TEST_F(CamtDocumentTest, EmptyDataSetGivesHeaderWithEmptyValuesOnly) {
  dataSetWith({});
  CAMTWRITER builder;
  ASSERT_TRUE(builder.maakbestand(dataSet()));
  ASSERT_TRUE(builder.CAMTXML);
  const auto& doc = *builder.CAMTXML;
  EXPECT_EQ(childNames(doc.select_node("/Document/BkToCstmrStmt/Stmt").node()), "Id,ElctrncSeqNb,CreDtTm,Acct");
  EXPECT_EQ(valueAt(doc, "/Document/BkToCstmrStmt/GrpHdr/MsgId"), "");
  EXPECT_EQ(valueAt(doc, "/Document/BkToCstmrStmt/Stmt/Acct/Id/IBAN"), "");
}

// CAMTXML changes only when a build completes. A cancelled build and a missing data set return
// false, a database error throws, and in each case the pointer must still be the one from the last
// good build.
TEST_F(CamtDocumentTest, UnfinishedBuildsLeaveTheEarlierDocument) {
  dataSetWith({detailRow()});
  CAMTWRITER builder;
  ASSERT_TRUE(builder.maakbestand(dataSet()));
  // Holding this copy keeps the first document alive, so its memory cannot be reused for the
  // second one and the pointer comparison below is meaningful.
  const auto first = builder.CAMTXML;
  ASSERT_TRUE(first);

  // A second build replaces the document.
  ASSERT_TRUE(builder.maakbestand(dataSet()));
  EXPECT_NE(builder.CAMTXML, first);
  const auto second = builder.CAMTXML;

  // A static flag shared by the whole process; it is put back right after the call, or the builds
  // that follow would be cancelled too.
  CAMTMT940::bCancel = true;
  EXPECT_FALSE(builder.maakbestand(dataSet()));
  CAMTMT940::bCancel = false;
  EXPECT_EQ(builder.CAMTXML, second);

  // A database without the columns a detail row needs: the failure reaches the caller.
  fs::remove(dataSet());
  {
    // Lives in its own block, so the connection is destroyed before the builder opens the same
    // file.
    tallymar::db::Connection c;
    ASSERT_TRUE(c.open(dataSet(), true));
    // Both tables exist and the columns that order the entries are present, so the build fails on
    // missing columns and not on a missing table.
    c.executeOrThrow(
        "CREATE TABLE Transactions (BookgDt TEXT, NTRYcount INTEGER, Amt REAL, Details TEXT);"
        "CREATE TABLE Balansen (Tp TEXT, Dt TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT);"
        "INSERT INTO Transactions VALUES ('2024-01-01', 1, 5, 'true');");
  }
  // The cast drops the result on purpose, as only the exception matters here.
  EXPECT_THROW((void)builder.maakbestand(dataSet()), std::runtime_error);
  EXPECT_EQ(builder.CAMTXML, second);

  // No data set: nothing is built and none is created.
  fs::remove(dataSet());
  EXPECT_FALSE(builder.maakbestand(dataSet()));
  // SQLite creates an absent file by default when it opens one, so this checks that the builder
  // leaves no empty database behind.
  EXPECT_FALSE(fs::exists(dataSet()));
  EXPECT_EQ(builder.CAMTXML, second);
  // A builder that has not built yet holds a null document, so callers have to test the pointer
  // before using it.
  EXPECT_FALSE(CAMTWRITER().CAMTXML);
}
