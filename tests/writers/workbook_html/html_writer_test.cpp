// The statement page: a golden page worked out by hand, the amounts under another
// locale, escaping, the statement sections and the failure paths.
#include <pugixml.hpp>

#include "jobs/format_registry.h"
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tallymar::test::addBalance;
using tallymar::test::addTransaction;
using Row = std::map<std::string, std::string>;
namespace codes = tallymar::jobs::codes;

// Both row() and opening() default to this account, so a test's balances and transactions belong
// together unless it overrides StmtIBAN.
constexpr const char* kAccount = "NL20INGB0001234567";

// Fixture that points the exporter at one output path inside the test's home folder. Tests fill a
// data set, run the export through exportTo() or exportPage(), then look at the file and at the
// state of CurrentJob() and ErrorModule. The locale, bank type and file list it sets are
// process-wide, not members.
class HtmlTest : public tallymar::test::StoreTest {
 protected:
  // The base set-up runs first because home() is used right after it. The number locale is pinned
  // so that expected amounts such as 1000.00 do not depend on the machine's settings. A test that
  // wants another locale sets it afterwards, before exporting.
  void SetUp() override {
    StoreTest::SetUp();
    tallymar::platform::setUserNumberLocale(tallymar::platform::cNumberLocale());
    out_ = home() / "out";
    fs::create_directories(out_);
    CAMTMT940::sBANKtype = std::string(codes::kHtml);
  }
  fs::path target() const { return out_ / "page.html"; }
  // Marks the job unfinished before the call, so a later isFinished() shows that WriteHTML() ended
  // the job and is not left over from an earlier export. It checks nothing itself, which lets the
  // failure tests use it too.
  void exportTo(const fs::path& file) {
    CAMTMT940::fBankFiles = std::vector<fs::path>{file};
    tallymar::CurrentJob().unfinished();
    FormatCalls().WriteHTML();
  }
  // For exports that must succeed. It uses EXPECT, not ASSERT, because GoogleTest's fatal
  // assertions return without a value and so cannot be used in a function that returns a string.
  std::string exportPage() {
    exportTo(target());
    EXPECT_FALSE(ErrorModule::bIsError);
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    return tallymar::test::readFile(target());
  }
  // A complete credit of 2024-03-01 in statement 1, changed by the given fields. An entry in extra
  // replaces the default, so an empty value blanks a field and does not restore the default.
  static Row row(Row extra) {
    Row r{{"StmtIBAN", kAccount}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"}, {"BookgDt", "2024-03-01"},
          {"ValDt", "2024-03-01"}, {"CdtDbtInd", "CRDT"}};
    for (auto& [k, v] : extra) r[k] = v;
    return r;
  }
  // The amount is given without a sign and the direction supplies it: "5" with DBIT appears on the
  // page as -5.00 D.
  static Row opening(const std::string& sequence, const std::string& date, const std::string& amount,
                     const std::string& direction) {
    return {{"StmtIBAN", kAccount}, {"StmtElctrncSeqNb", sequence}, {"Tp", "OPBD"}, {"Dt", date},
            {"Amt", amount},        {"CdtDbtInd", direction}};
  }
  // Well-formed XML, checked by xmllint (without fetching the DTD).
  static void expectWellFormed(const fs::path& page) {
    auto r = tallymar::test::runProgram({"/usr/bin/xmllint", "--noout", "--nonet", page.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  }

  // The fixture the golden page is worked out from: two statements of one account.
  static void twoStatements() {
    // Statement 1 goes from 1000.00 + 1234.50 - 50.25 to 2184.25. Statement 2 has Details set, so
    // its row counts for the 112.5 of AmtDtlsAmt and not the 999 of Amt: 100.00 - 112.50 = -12.50,
    // a debit balance. A change to these rows has to be carried into the golden page and into the
    // amounts listed in the Dutch locale test.
    tallymar::test::createDataSet();
    addBalance(opening("1", "2024-03-01", "1000.00", "CRDT"));
    addBalance(opening("2", "2024-03-04", "100.00", "CRDT"));
    addTransaction(row({{"Amt", "1234.5"}, {"PartyIBAN", "NL91ABNA0417164300"}, {"PartyNm", "Jansen BV"},
                        {"AddtlNtryInf", "Factuur 2024-001"}, {"Ustrd", "Factuur 2024-001"}, {"PmtInfId", ""}}));
    addTransaction(row({{"BookgDt", "2024-03-02"}, {"ValDt", "2024-03-02"}, {"CdtDbtInd", "DBIT"}, {"Amt", "50.25"},
                        {"PartyIBAN", ""}, {"PartyNm", ""}, {"AddtlNtryInf", "Kaartbetaling"}, {"Ustrd", "Bakkerij"}}));
    addTransaction(row({{"StmtElctrncSeqNb", "2"}, {"BookgDt", "2024-03-04"}, {"ValDt", "2024-03-05"},
                        {"CdtDbtInd", "DBIT"}, {"Details", "true"}, {"Amt", "999"}, {"AmtDtlsAmt", "112.5"},
                        {"PartyIBAN", "DE89370400440532013000"}, {"PartyNm", "Müller GmbH"}, {"AddtlNtryInf", ""},
                        {"Ustrd", "Rechnung 77"}, {"PmtInfId", "PMT-1"}}));
  }

  fs::path out_;
};

TEST_F(HtmlTest, TwoStatementsGiveTheGoldenPage) {
  twoStatements();
  const std::string page = exportPage();
  // The whole page is compared, so whitespace and attribute spelling count as well as the values.
  EXPECT_EQ(page, tallymar::test::readFile(tallymar::test::fixture("workbook_html/two_statements.html")));
  expectWellFormed(target());
  EXPECT_EQ(tallymar::CurrentJob().phase(), "TRAN");
  // Progress is counted in transactions, three over both statements; the balances add nothing.
  EXPECT_EQ(tallymar::CurrentJob().announced(), 3);
  EXPECT_EQ(tallymar::CurrentJob().current(), 3);
}

TEST_F(HtmlTest, DutchLocaleChangesOnlyTheAmounts) {
  twoStatements();
  // The decimal sign comes first, then the thousands sign, as 1.000,00 below shows.
  tallymar::platform::setUserNumberLocale({",", "."});
  std::string expected = tallymar::test::readFile(tallymar::test::fixture("workbook_html/two_statements.html"));
  // The surrounding > and < tie each pattern to a whole cell text. Without them 12.50 would also
  // be found inside 112.50.
  for (auto [c, dutch] : {std::pair{">1000.00 C<", ">1.000,00 C<"}, {">2184.25 C<", ">2.184,25 C<"},
                          {">1234.50<", ">1.234,50<"}, {">50.25<", ">50,25<"}, {">100.00 C<", ">100,00 C<"},
                          {">-12.50 D<", ">-12,50 D<"}, {">112.50<", ">112,50<"}}) {
    // Each amount must be present exactly once. Otherwise a replacement could silently do nothing,
    // or change a second place, and the comparison below would mean something else.
    ASSERT_NE(expected.find(c), std::string::npos) << c;
    ASSERT_EQ(expected.find(c), expected.rfind(c)) << c << " occurs once";
    expected = tallymar::replaceAll(expected, c, dutch);
  }
  EXPECT_EQ(exportPage(), expected);
}

TEST_F(HtmlTest, EscapesEveryValue) {
  tallymar::test::createDataSet();
  // Each header field and text field gets characters that are special in XML. In "P\x01X" the hex
  // escape ends at X because that is no hex digit; a letter from A to F there would be read as
  // part of the escape.
  addTransaction(row({{"StmtIBAN", "NL&<1>"}, {"StmtElctrncSeqNb", "1'"}, {"StmtCcy", "E\"R"},
                      {"BookgDt", "2024-03-01<"}, {"Amt", "1"}, {"PartyNm", "Tom & Jerry <\"Ltd\"> 'x'"},
                      {"Ustrd", "regel1\nregel2\r\n"}, {"PmtInfId", "P\x01X"}}));
  const std::string page = exportPage();
  // Line breaks inside a value are expected as character references, since an XML parser turns a
  // literal CR LF into a single LF and the CR would be lost on reading back. The control character
  // is dropped, giving PX. The two spaces before regel1 surround the empty AddtlNtryInf.
  for (const char* line :
       {"\t<h1 class =\"alignC bold\">Bank statement 1&apos;</h1>\r\n",
        "\t<p class =\"alignC\">Bank account number NL&amp;&lt;1&gt;</p>\r\n",
        "\t<p class =\"alignC\">Currency: E&quot;R</p>\r\n",
        "<span class=\"bold\">2024-03-01&lt;</span></td>\r\n", "\t\t\t<td class =\"alignR\">2024-03-01&lt;</td>\r\n",
        "\t\t\t<td class =\"alignL\">Tom &amp; Jerry &lt;&quot;Ltd&quot;&gt; &apos;x&apos;  "
        "regel1&#xA;regel2&#xD;&#xA; PX</td>\r\n"})
    EXPECT_NE(page.find(line), std::string::npos) << line;
  expectWellFormed(target());

  // The page reads back as the stored values (less the character XML cannot carry).
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(target().c_str()));
  auto body = doc.child("html").child("body");
  EXPECT_STREQ(body.child("p").text().get(), "Bank account number NL&<1>");
  // find_node returns the first match in document order, here the details cell of the sole
  // transaction.
  auto details = body.find_node([](pugi::xml_node n) {
    return std::string(n.name()) == "td" && std::string(n.attribute("class").value()) == "alignL";
  });
  EXPECT_STREQ(details.text().get(), "Tom & Jerry <\"Ltd\"> 'x'  regel1\nregel2\r\n PX");
}

// A section of the page as a reader sees it.
struct Section {
  std::string title, openingDate, opening, closingDate, closing;
  std::vector<std::string> rows;  // "D/C amount | details"
  // Compares the texts and the rows in their order, so a section with the right rows in the wrong
  // order fails.
  bool operator==(const Section&) const = default;
};

// Lets GoogleTest print sections readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Section& s) {
  os << s.title << " [" << s.openingDate << " " << s.opening << " -> " << s.closingDate << " " << s.closing << "]";
  for (const auto& r : s.rows) os << " {" << r << "}";
  return os;
}

// Headings and tables are siblings under body, so a section is rebuilt by position: an h1 starts
// one and the tables after it fill the latest. A table therefore needs an h1 before it, or
// out.back() has no element to refer to.
std::vector<Section> sectionsOf(const fs::path& page) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(page.c_str()));
  std::vector<Section> out;
  for (auto n : doc.child("html").child("body").children()) {
    std::string name = n.name(), cls = n.attribute("class").value();
    if (name == "h1") out.push_back({n.text().get(), "", "", "", "", {}});
    if (name == "table" && cls == "balance") {
      // The first row of the balance table is the opening balance, the second the closing one. In
      // each, the date is the span in the first cell and the amount is the second cell.
      auto open = n.child("tr"), close = open.next_sibling("tr");
      out.back().openingDate = open.child("td").child("span").text().get();
      out.back().opening = open.child("td").next_sibling("td").text().get();
      out.back().closingDate = close.child("td").child("span").text().get();
      out.back().closing = close.child("td").next_sibling("td").text().get();
    }
    if (name == "table" && cls == "trx") {
      for (auto tr : n.children("tr")) {
        if (std::string(tr.attribute("class").value()) == "thead") continue;
        std::vector<std::string> td;
        // By default pugixml drops text that is only whitespace, so a details cell holding just
        // spaces reads as empty.
        for (auto c : tr.children("td")) td.push_back(c.text().get());
        // Cells 2, 3 and 4, counted from zero, are direction, amount and details. at() throws on a
        // row with too few cells, which fails the test instead of reading past the end.
        out.back().rows.push_back(td.at(2) + " " + td.at(3) + " | " + td.at(4));
      }
    }
  }
  return out;
}

TEST_F(HtmlTest, SectionsBalancesAndRows) {
  struct Scenario {
    const char* name;
    // An empty or unknown direction counts as credit, and dbit is accepted in lower case. Details
    // is also matched regardless of case: 1 + 2 + 3 (not 100) - 6 (not 99) gives the 0.00 C of the
    // second scenario.
    std::vector<Row> transactions;
    // Without any balance the first statement opens at 0.00. A later statement without its own
    // balance opens where the previous one closed, as 07 closing at 1.00 and 7 opening at 1.00
    // show.
    std::vector<Row> balances;
    // Picks the date that orders the rows and gives the closing date. The opening date is the
    // booking date of the first row in that order, hence 2024-03-02 in the value date scenario.
    bool byValueDate;
    // A filter on the rows shown; empty shows them all. Rows before the period still count in the
    // opening balance: 100 + 50 = 150.00, then the visible 20 makes 170.00.
    std::string scope;
    // The sign is taken from the unrounded balance: 0.001 - 0.004 = -0.003 is expected as -0.00 D,
    // not 0.00 C.
    std::vector<Section> expected;
  };
  const Scenario scenarios[] = {
      {"one-row statement with a negative opening balance",
       {row({{"CdtDbtInd", "dbit"}, {"Amt", "2.5"}, {"AddtlNtryInf", "pin"}, {"Ustrd", "PIN"}})},
       {opening("1", "2024-03-01", "5", "DBIT")},
       true, "",
       {{"Bank statement 1", "2024-03-01", "-5.00 D", "2024-03-01", "-7.50 D", {"D 2.50 | PIN"}}}},
      {"directions, detail amounts and a zero balance",
       {row({{"CdtDbtInd", ""}, {"Amt", "1"}, {"PartyNm", "A"}, {"Ustrd", "u"}, {"PmtInfId", "p"}}),
        row({{"CdtDbtInd", "XYZ"}, {"Amt", "2"}, {"BookgDt", "2024-03-02"}, {"ValDt", "2024-03-02"}}),
        row({{"Details", "TRUE"}, {"Amt", "100"}, {"AmtDtlsAmt", "3"}, {"BookgDt", "2024-03-03"},
             {"ValDt", "2024-03-03"}}),
        row({{"CdtDbtInd", "DBIT"}, {"Details", "false"}, {"Amt", "6"}, {"AmtDtlsAmt", "99"},
             {"BookgDt", "2024-03-04"}, {"ValDt", "2024-03-04"}})},
       {},
       true, "",
       {{"Bank statement 1", "2024-03-01", "0.00 C", "2024-03-04", "0.00 C",
         {"C 1.00 | A  u p", "C 2.00 | ", "C 3.00 | ", "D 6.00 | "}}}},
      {"sequence numbers 7 and 07 are two statements, each whole, by their last day",
       {row({{"StmtElctrncSeqNb", "7"}, {"Amt", "1"}}),
        row({{"StmtElctrncSeqNb", "07"}, {"Amt", "1"}, {"BookgDt", "2024-03-02"}, {"ValDt", "2024-03-02"}}),
        row({{"StmtElctrncSeqNb", "7"}, {"Amt", "1"}, {"BookgDt", "2024-03-03"}, {"ValDt", "2024-03-03"}})},
       {},
       true, "",
       {{"Bank statement 07", "2024-03-02", "0.00 C", "2024-03-02", "1.00 C", {"C 1.00 | "}},
        {"Bank statement 7", "2024-03-01", "1.00 C", "2024-03-03", "3.00 C", {"C 1.00 | ", "C 1.00 | "}}}},
      {"value dates order and date the statement",
       {row({{"BookgDt", "2024-03-02"}, {"ValDt", "2024-03-01"}, {"Amt", "1"}}),
        row({{"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-03"}, {"Amt", "2"}})},
       {opening("1", "2024-03-01", "10", "CRDT")},
       true, "",
       {{"Bank statement 1", "2024-03-02", "10.00 C", "2024-03-03", "13.00 C", {"C 1.00 | ", "C 2.00 | "}}}},
      {"booking dates order and date the statement",
       {row({{"BookgDt", "2024-03-02"}, {"ValDt", "2024-03-01"}, {"Amt", "1"}}),
        row({{"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-03"}, {"Amt", "2"}})},
       {opening("1", "2024-03-01", "10", "CRDT")},
       false, "",
       {{"Bank statement 1", "2024-03-01", "10.00 C", "2024-03-02", "13.00 C", {"C 2.00 | ", "C 1.00 | "}}}},
      {"a scope that cuts off the statement's first rows",
       {row({{"Amt", "50"}}), row({{"Amt", "20"}, {"BookgDt", "2024-03-10"}, {"ValDt", "2024-03-10"}})},
       {opening("1", "2024-03-01", "100", "CRDT")},
       true, RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-03-05", "2024-03-31"),
       {{"Bank statement 1", "2024-03-10", "150.00 C", "2024-03-10", "170.00 C", {"C 20.00 | "}}}},
      {"a quiet day between two statements is a section of its balances, without rows",
       {row({{"Amt", "1"}}),
        row({{"StmtElctrncSeqNb", "3"}, {"Amt", "2"}, {"BookgDt", "2024-03-05"}, {"ValDt", "2024-03-05"}})},
       {opening("1", "2024-03-01", "10", "CRDT"),
        {{"StmtIBAN", kAccount}, {"StmtElctrncSeqNb", "2"}, {"Tp", "CLBD"}, {"Dt", "2024-03-03"}, {"Amt", "11"},
         {"CdtDbtInd", "CRDT"}}},
       true, "",
       {{"Bank statement 1", "2024-03-01", "10.00 C", "2024-03-01", "11.00 C", {"C 1.00 | "}},
        {"Bank statement 2", "2024-03-03", "11.00 C", "2024-03-03", "11.00 C", {}},
        {"Bank statement 3", "2024-03-05", "11.00 C", "2024-03-05", "13.00 C", {"C 2.00 | "}}}},
      {"a balance just below zero keeps its sign",
       {row({{"CdtDbtInd", "DBIT"}, {"Amt", "0.004"}})},
       {opening("1", "2024-03-01", "0.001", "CRDT")},
       true, "",
       {{"Bank statement 1", "2024-03-01", "0.00 C", "2024-03-01", "-0.00 D", {"D 0.00 | "}}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // Each scenario starts from a new data set, otherwise earlier rows would count in its
    // balances. On the first pass there is nothing to remove, which fs::remove accepts.
    fs::remove(dataSet());
    tallymar::test::createDataSet();
    for (const Row& b : s.balances) addBalance(b);
    for (const Row& t : s.transactions) addTransaction(t);
    // Both globals are set on every pass, also to an empty scope, so that the filter of one
    // scenario does not carry over into the next.
    RIVIruFUNCT::bUSEvalDT = s.byValueDate;
    RIVIruFUNCT::sMainFilter = s.scope;
    const std::string page = exportPage();
    EXPECT_EQ(sectionsOf(target()), s.expected);
    // The job must announce and reach the number of rows shown. A row outside the scope and a
    // section with balances only add nothing: the scope scenario counts 1, the quiet day 2.
    size_t rows = 0;
    for (const Section& sec : s.expected) rows += sec.rows.size();
    EXPECT_EQ(tallymar::CurrentJob().announced(), static_cast<int64_t>(rows));
    EXPECT_EQ(tallymar::CurrentJob().current(), static_cast<int64_t>(rows));
  }
}

// A statement closes on the day its last row counts on, by the balances' rule: the
// chosen date, else the other one, else its statement's creation date; a
// notification without any date still exports, its closing date empty.
TEST_F(HtmlTest, AStatementClosesOnTheDayItsLastRowCountsOn) {
  struct Case {
    const char* name;
    bool byValueDate;
    const char *booking, *value, *created, *closing;
  };
  // 2024-03-1x is rejected as a date, so the next candidate is used. Of a creation timestamp only
  // the day is shown.
  const Case cases[] = {
      {"no value date", true, "2024-03-05", "", "", "2024-03-05"},
      {"a booking date that is no date", false, "2024-03-1x", "2024-03-06", "", "2024-03-06"},
      {"only the statement's creation", false, "2024-03-1x", "", "2024-03-07T10:15:00", "2024-03-07"},
      {"no date at all", true, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dataSet());
    tallymar::test::createDataSet();
    RIVIruFUNCT::bUSEvalDT = c.byValueDate;
    addTransaction(row({{"Amt", "1"}, {"BookgDt", c.booking}, {"ValDt", c.value}, {"StmtCreDtTm", c.created}}));
    const std::string page = exportPage();
    // With no date at all this looks for an empty span, so the label and its markup must still be
    // there.
    EXPECT_NE(page.find("Closing balance on <span class=\"bold\">" + std::string(c.closing) + "</span>"),
              std::string::npos)
        << page;
    expectWellFormed(target());
  }
}

TEST_F(HtmlTest, NoDataSetWritesNothingReportsItAndEndsTheJob) {
  // No data set was created here. exportTo() is called directly because exportPage() expects
  // success and a page to read.
  exportTo(target());
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_TRUE(tallymar::test::errorReportHas("Geen gegevens / no data set"));
  // SetUp() left the folder empty, so this also rules out a partial page or a temporary file
  // beside the target.
  EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(HtmlTest, CancelledExportLeavesNoFile) {
  twoStatements();
  // The flag is set before the export starts, with valid data present, so cancelling is the only
  // reason for the missing page. It ends the job but is not reported as an error.
  CAMTMT940::bCancel = true;
  exportTo(target());
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_TRUE(fs::is_empty(out_));
}

}  // namespace
