// The ODS writer, read back with libzip and pugixml: package layout, fixed members,
// cell encoding by column type, the sheet split and the failure paths.
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <pugixml.hpp>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "store/program/modules.h"
#include "support/test_support.h"
#include "writers/ods/ods_write.h"

using namespace tallymar::test;

namespace {

// One archive entry as libzip reports it: the compression method is kept next to the uncompressed
// bytes, so a test can check how a member was stored as well as what it holds.
struct Member {
  std::string name;
  uint16_t method = 0;
  std::string bytes;
};

// Reads the whole package into memory in archive index order. That order is kept because one test
// compares the member names as a sequence. ZIP_CHECKCONS makes libzip apply extra consistency
// checks on opening, so a damaged archive ends in an exception here and not in a later comparison.
std::vector<Member> readPackage(const fs::path& file) {
  int code = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) throw std::runtime_error("not a readable ZIP archive: " + file.string());
  std::vector<Member> members;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    // The buffer gets the uncompressed size up front because zip_fread writes straight into it. A
    // folder entry such as META-INF/ has size 0 and ends up with an empty string.
    Member m{st.name, st.comp_method, std::string(st.size, '\0')};
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    // A short read counts as a failure too: zip_fread returns the number of bytes it delivered, or
    // -1 on an error, and both differ from the expected size.
    if (!f || zip_fread(f, m.bytes.data(), st.size) != static_cast<zip_int64_t>(st.size))
      throw std::runtime_error("cannot read member " + m.name);
    zip_fclose(f);
    members.push_back(std::move(m));
  }
  // Discarding closes the archive without writing anything back, which fits a read-only check.
  zip_discard(za);
  return members;
}

// Returns a reference into the caller's vector, so it is valid only as long as that vector. With a
// temporary from readPackage it may be used only within the same full expression. A missing name
// throws and fails the test.
const Member& member(const std::vector<Member>& members, const std::string& name) {
  for (const auto& m : members)
    if (m.name == name) return m;
  throw std::runtime_error("no member " + name);
}

// Cells go into the dataset as one flat sequence; the inner vectors of rows only make the tests
// readable. Row boundaries follow from the number of heads, so one row of four cells under three
// heads becomes a full row and a second row with one cell.
std::shared_ptr<Dataset> makeDataset(const std::vector<std::pair<std::string, int64_t>>& heads,
                                     const std::vector<std::vector<std::string>>& rows) {
  auto ds = std::make_shared<Dataset>();
  for (const auto& [head, type] : heads) ds->AddHead(head, type);
  for (const auto& row : rows)
    for (const auto& cell : row) ds->AppendCell(cell);
  ds->FinishBulk();
  return ds;
}

// Lines of a document whose every line, the last included, ends in CR LF.
std::vector<std::string> crlfLines(const std::string& doc) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < doc.size()) {
    size_t end = doc.find("\r\n", start);
    if (end == std::string::npos) throw std::runtime_error("last line without CR LF");
    std::string line = doc.substr(start, end - start);
    // The cut was made at the first CR LF, so a CR or LF still inside the line must stand alone.
    // Line breaks in cell text therefore have to be written as character references to pass.
    if (line.find_first_of("\r\n") != std::string::npos) throw std::runtime_error("bare line end in: " + line);
    lines.push_back(std::move(line));
    // Step over both characters of the line end. After the final CR LF start equals the document
    // size and the loop stops, so no empty last line is added.
    start = end + 2;
  }
  return lines;
}

// The tables of a content document as its lines: per sheet the name, the cell lines
// of each row (heading row first, fillers included) and the trailing row's repeat.
struct Sheet {
  std::string name;
  std::vector<std::vector<std::string>> rows;
  // Stays -1 when the sheet has no trailing repeated row, a value no expected count equals.
  int64_t trailingRepeat = -1;
};

// Scans line by line instead of through an XML parser, so that the tests can compare the exact
// text of each cell line. It relies on the writer putting each table, row and cell tag at the
// start of its own line.
std::vector<Sheet> sheetsOf(const std::string& doc) {
  std::vector<Sheet> sheets;
  // True only between the opening and closing line of an ordinary row. The trailing repeated row
  // does not set it, so lines within that row are not collected as cells.
  bool inRow = false;
  for (const auto& line : crlfLines(doc)) {
    const std::string tableStart = "<table:table table:name=\"";
    const std::string trailing = "<table:table-row table:number-rows-repeated=\"";
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    if (line.rfind(tableStart, 0) == 0) {
      // The name runs from the end of the prefix up to the next double quote.
      sheets.push_back({line.substr(tableStart.size(), line.find('"', tableStart.size()) - tableStart.size()), {}, -1});
    } else if (line == "<table:table-row table:style-name=\"ro1\">") {
      sheets.back().rows.emplace_back();
      inRow = true;
    } else if (line.rfind(trailing, 0) == 0) {
      // stoll stops at the first character that is not a digit, here the quote closing the
      // attribute, so the rest of the line need not be cut off.
      sheets.back().trailingRepeat = std::stoll(line.substr(trailing.size()));
    } else if (line == "</table:table-row>") {
      inRow = false;
    } else if (inRow) {
      sheets.back().rows.back().push_back(line);
    }
  }
  return sheets;
}

// The line expected for the run of empty cells that ends each row. In these tests the column count
// and the filler add up to 16383: one column gives 16382, three give 16380.
std::string filler(int64_t n) {
  return "<table:table-cell table:number-columns-repeated=\"" + std::to_string(n) + "\"/>";
}

bool wellFormed(const std::string& xml) {
  pugi::xml_document doc;
  return static_cast<bool>(doc.load_buffer(xml.data(), xml.size()));
}

class OdsWriterTest : public StoreTest {
 protected:
  void TearDown() override {
    // Clears the clock that the meta stamp test sets. Doing it here covers a test that an
    // assertion ended early as well.
    tallymar::platform::setClockForTesting({});
    StoreTest::TearDown();
  }
  fs::path target() const { return home() / "export.ods"; }
};

// A small dataset with every column type.
std::shared_ptr<Dataset> mixedDataset() {
  // Three rows of five columns make 15 cells, a number the memory limit test depends on. The last
  // row holds an invalid date and empty cells, so each route through the writer meets those as
  // well. Adding a row or column means adapting that limit and the expected CSV.
  return makeDataset({{"Naam & co", kText}, {"Bedrag", kAmount}, {"Datum", kDate}, {"Code", kCode}, {"Aantal", kWholeNumber}},
                     {{"Jansen", "-1234.5", "2024-03-05", "00123", "42"},
                      {"Café <b>", "7", "2023-12-31", "", "3"},
                      {"", "0.5", "niet", "X", ""}});
}

}  // namespace

// Runs a complete export and checks the archive twice, through libzip and as raw bytes. The raw
// check is needed because libzip does not show where in the file a member's data begins.
TEST_F(OdsWriterTest, PackageHasMimetypeFirstAndStoredThenDeflatedWellFormedMembers) {
  ODSwrite ods;
  ods.datasetIN = mixedDataset();
  ods.fODSfileOUT = target();
  ASSERT_TRUE(ods.maakODSbestand()) << ods.sLastError;
  EXPECT_EQ(ods.sLastError, "");
  EXPECT_FALSE(ods.CONTENTinFILE);

  auto members = readPackage(target());
  std::vector<std::string> names;
  for (const auto& m : members) names.push_back(m.name);
  // The order is part of the check: "mimetype" has to come first for its bytes to stand at the
  // fixed offset tested below.
  EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/", "META-INF/manifest.xml", "meta.xml",
                                             "styles.xml", "content.xml"}));
  for (const auto& m : members) {
    if (m.name == "mimetype" || m.name == "META-INF/") {
      EXPECT_EQ(m.method, ZIP_CM_STORE) << m.name;
    } else {
      EXPECT_EQ(m.method, ZIP_CM_DEFLATE) << m.name;
      EXPECT_TRUE(wellFormed(m.bytes)) << m.name;
    }
  }
  EXPECT_EQ(member(members, "META-INF/").bytes, "");
  EXPECT_EQ(member(members, "mimetype").bytes, "application/vnd.oasis.opendocument.spreadsheet");
  // The content is generated once more after the export, so this also requires that a second call
  // on the same object gives the same bytes.
  EXPECT_EQ(member(members, "content.xml").bytes, ods.ODSmaakContent());

  // The file starts with the local header of "mimetype", without extra field, and
  // its uncompressed bytes: what tools read to recognise the type.
  std::string bytes = readFile(target());
  // Guards the direct indexing below; reading past the end of a short string would be undefined.
  ASSERT_GT(bytes.size(), 76u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(bytes[8], 0);   // method: stored
  EXPECT_EQ(bytes[28], 0);  // extra field length
  EXPECT_EQ(bytes[29], 0);
  // The fixed part of a local header is 30 bytes. With no extra field, the 8 bytes of the name and
  // the 46 bytes of the type follow at once, together 54.
  EXPECT_EQ(bytes.substr(30, 54), "mimetypeapplication/vnd.oasis.opendocument.spreadsheet");

  // The manifest lists every member.
  pugi::xml_document manifest;
  ASSERT_TRUE(manifest.load_string(member(members, "META-INF/manifest.xml").bytes.c_str()));
  std::vector<std::string> paths;
  // pugixml does not resolve namespaces, so the prefix is simply part of the name and the path
  // must use the same prefix as the document.
  for (auto entry : manifest.select_nodes("/manifest:manifest/manifest:file-entry"))
    paths.push_back(entry.node().attribute("manifest:full-path").value());
  // The folder entry META-INF/ is not listed, while "/" stands for the package itself.
  EXPECT_EQ(paths, (std::vector<std::string>{"/", "styles.xml", "content.xml", "meta.xml", "mimetype",
                                             "META-INF/manifest.xml"}));
}

// Calls the three generators directly, without a dataset or output file, so these documents must
// not depend on either.
TEST_F(OdsWriterTest, FixedMembersUseCrLfAndEndWithoutLineEnd) {
  ODSwrite ods;
  const std::vector<std::pair<std::string, std::string>> docs{
      {ods.ODSmaakManifest(), "</manifest:manifest>"},
      {ods.ODSmaakMetaXML(), "</office:document-meta>"},
      {ods.ODSmaakStyles(), "</office:document-styles>"}};
  for (const auto& [doc, lastLine] : docs) {
    EXPECT_TRUE(wellFormed(doc)) << lastLine;
    // Without this check the subtraction in the next line would wrap around for a document shorter
    // than its closing tag, and substr would throw.
    ASSERT_GE(doc.size(), lastLine.size());
    EXPECT_EQ(doc.substr(doc.size() - lastLine.size()), lastLine);
    // crlfLines demands a line end after the last line, which these documents leave out, so one is
    // added before the check.
    EXPECT_NO_THROW(crlfLines(doc + "\r\n")) << lastLine;
    EXPECT_EQ(doc.find('*'), std::string::npos);
  }
  // Two separate objects must give the same text: nothing from a particular instance may end up in
  // the styles.
  EXPECT_EQ(ods.ODSmaakStyles(), ODSwrite().ODSmaakStyles());
}

// Sets a zone that is an hour ahead of UTC in March, so a stamp made from local time would differ:
// the second case would read 01:00:00 instead of 00:00:00.
TEST_F(OdsWriterTest, MetaStampIsUtcEndingInZ) {
  const char* oldTz = std::getenv("TZ");
  // Copied because the text behind the getenv pointer may change once setenv is called. Afterwards
  // the pointer serves only to tell whether the variable was set.
  std::string savedTz = oldTz ? oldTz : "";
  ::setenv("TZ", "Europe/Amsterdam", 1);
  ::tzset();
  struct Case {
    int64_t epochSeconds;
    const char* stamp;
  };
  for (const Case& c : {Case{1709626023, "2024-03-05T08:07:03Z"},  // 09:07:03 in Amsterdam
                        Case{1709596800, "2024-03-05T00:00:00Z"}}) {
    // The seconds are captured by value because the clock function stays installed after this
    // round of the loop, when c no longer exists.
    tallymar::platform::setClockForTesting(
        [t = c.epochSeconds] { return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(t)); });
    pugi::xml_document meta;
    ASSERT_TRUE(meta.load_string(ODSwrite().ODSmaakMetaXML().c_str()));
    EXPECT_STREQ(meta.select_node("//meta:creation-date").node().text().get(), c.stamp);
    EXPECT_STREQ(meta.select_node("//dc:date").node().text().get(), c.stamp);
    EXPECT_STREQ(meta.select_node("//meta:generator").node().text().get(), "Merrowdale");
  }
  // An unset variable is unset again and not made empty, because an empty TZ does not mean the
  // same as no TZ. The tzset call then makes the C library read the restored value.
  if (oldTz) ::setenv("TZ", savedTz.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

// Puts each value alone in a dataset of one column and compares the complete cell line, so
// attributes, style and display text are all fixed.
TEST_F(OdsWriterTest, CellsAreEncodedByColumnType) {
  struct Case {
    int64_t type;
    std::string text;
    std::string line;
  };
  const std::string s = "<table:table-cell office:value-type=\"string\" table:style-name=\"ce1\"><text:p>";
  const std::string end = "</text:p></table:table-cell>";
  const std::string empty = "<table:table-cell/>";
  // The length 10 in the control character case takes in the literal's closing NUL, which must be
  // dropped with the others, while the tab stays. Some literals are split so that a hex escape
  // does not swallow the letter after it. Unreadable amounts become 0.00, whereas invalid dates,
  // empty values and the types 0 and 6 give an empty cell. Whole numbers are rounded, not cut off:
  // -17.6 becomes -18.
  const std::vector<Case> cases{
      {kText, "a<b & 'c\"\r\n>", s + "a&lt;b &amp; &apos;c&quot;&#xD;&#xA;&gt;" + end},
      {kText, "&amp;", s + "&amp;amp;" + end},
      {kText, std::string("x\x1Ay\x01z\x0B\x1F\tw", 10), s + "xyz\tw" + end},
      {kText, "A\xFF" "B\xEF\xBF\xBF" "C", s + "ABC" + end},
      {kText, "\xFF\xFE", s + end},  // dropped entirely: still a string cell
      {kText, "Caf\xC3\xA9", s + "Caf\xC3\xA9" + end},
      {kCode, "00123", s + "00123" + end},
      {kAmount, "-1234.5",
       "<table:table-cell office:value-type=\"float\" office:value=\"-1234.50\" table:style-name=\"ce1\"><text:p>-1234.50" + end},
      {kAmount, "7", "<table:table-cell office:value-type=\"float\" office:value=\"7.00\" table:style-name=\"ce1\"><text:p>7.00" + end},
      {kAmount, "abc", "<table:table-cell office:value-type=\"float\" office:value=\"0.00\" table:style-name=\"ce1\"><text:p>0.00" + end},
      {kWholeNumber, "42", "<table:table-cell office:value-type=\"float\" office:value=\"42\" table:style-name=\"ce1\"><text:p>42" + end},
      {kWholeNumber, "-17.6", "<table:table-cell office:value-type=\"float\" office:value=\"-18\" table:style-name=\"ce1\"><text:p>-18" + end},
      {kDate, "2024-03-05",
       "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-05\" table:style-name=\"ce1\"><text:p>05-03-2024" + end},
      {kDate, "2024-02-30", empty},
      {kDate, "05-03-2024", empty},
      {kText, "", empty},
      {kAmount, "", empty},
      {kDate, "", empty},
      {0, "x", empty},
      {6, "x", empty},
  };
  for (const auto& c : cases) {
    ODSwrite ods;
    ods.datasetIN = makeDataset({{"H", c.type}}, {{c.text}});
    std::string doc = ods.ODSmaakContent();
    EXPECT_TRUE(wellFormed(doc)) << c.text;
    auto sheets = sheetsOf(doc);
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].rows.size(), 2u) << c.text;
    // Row 0 is the heading, so row 1 holds the value under test, followed by the filler for the
    // remaining columns.
    EXPECT_EQ(sheets[0].rows[1], (std::vector<std::string>{c.line, filler(16382)})) << "type " << c.type << " text " << c.text;
  }
}

// An amount is written twice in a cell: office:value is meant for programs and always has a point
// here, the paragraph is what the user sees. No thousands separator appears in either, although
// the locale supplies one.
TEST_F(OdsWriterTest, AmountDisplayFollowsTheUsersDecimalSeparatorAndTheValueKeepsThePoint) {
  // The number locale is shared by the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  const auto saved = tallymar::platform::userNumberLocale();
  const std::pair<tallymar::platform::NumberLocale, std::string> cases[] = {
      {{",", "."}, "-1234,50"}, {{".", ","}, "-1234.50"}};
  for (const auto& [locale, display] : cases) {
    tallymar::platform::setUserNumberLocale(locale);
    ODSwrite ods;
    ods.datasetIN = makeDataset({{"H", kAmount}, {"N", kWholeNumber}}, {{"-1234.5", "1234"}});
    auto sheets = sheetsOf(ods.ODSmaakContent());
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].rows.size(), 2u);
    EXPECT_EQ(sheets[0].rows[1][0], "<table:table-cell office:value-type=\"float\" office:value=\"-1234.50\" "
                                    "table:style-name=\"ce1\"><text:p>" + display + "</text:p></table:table-cell>");
    EXPECT_EQ(sheets[0].rows[1][1], "<table:table-cell office:value-type=\"float\" office:value=\"1234\" "
                                    "table:style-name=\"ce1\"><text:p>1234</text:p></table:table-cell>");
  }
  tallymar::platform::setUserNumberLocale(saved);
}

TEST_F(OdsWriterTest, ContentDocumentLayout) {
  struct Case {
    std::vector<std::pair<std::string, int64_t>> heads;
    std::vector<std::vector<std::string>> rows;
    // 16383 less the number of columns, so a dataset without columns still gets rows made up of
    // the filler alone.
    int64_t fillerCount;
    // 1048574 less the number of data rows: two rows leave 1048572. Together with the heading row
    // each sheet adds up to 1048575 rows.
    int64_t trailingRepeat;
  };
  // The second and third cases have no data, yet the in-memory route still writes one sheet with
  // its heading row. The content file route differs here and writes no sheet for zero rows.
  const std::vector<Case> cases{
      {{{"A & B", kText}, {"N", kWholeNumber}, {"D", kDate}}, {{"x", "1", "2024-01-01"}, {"y", "2", ""}}, 16380, 1048572},
      {{{"A", kText}, {"B", kText}}, {}, 16381, 1048574},
      {{}, {}, 16383, 1048574},
  };
  for (const auto& c : cases) {
    ODSwrite ods;
    ods.datasetIN = makeDataset(c.heads, c.rows);
    std::string doc = ods.ODSmaakContent();
    ASSERT_TRUE(wellFormed(doc));
    EXPECT_EQ(doc.substr(0, 5), "<?xml");
    auto lines = crlfLines(doc);
    EXPECT_EQ(lines.back(), "</office:document-content>");

    auto sheets = sheetsOf(doc);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Blad1");
    EXPECT_EQ(sheets[0].trailingRepeat, c.trailingRepeat);
    // iRowCount counts data rows only; the heading row is left out, hence the + 1 in the next
    // check.
    EXPECT_EQ(ods.iRowCount, static_cast<int64_t>(c.rows.size()));
    ASSERT_EQ(sheets[0].rows.size(), c.rows.size() + 1);
    const auto& heading = sheets[0].rows[0];
    ASSERT_EQ(heading.size(), c.heads.size() + 1);
    for (size_t i = 0; i < c.heads.size(); ++i)
      EXPECT_NE(heading[i].find("table:style-name=\"ce2\"><text:p>" + ODSwrite::escapeXMLdata(c.heads[i].first) + "</text:p>"),
                std::string::npos);
    for (const auto& row : sheets[0].rows) {
      ASSERT_EQ(row.size(), c.heads.size() + 1);
      EXPECT_EQ(row.back(), filler(c.fillerCount));
    }
  }
}

// The column is an amount, yet its heading must come out as a string cell with its own style. The
// byte count of 6 covers exactly the visible text and the three bytes that have to disappear.
TEST_F(OdsWriterTest, HeadingsAreCleanedLikeTextCells) {
  ODSwrite ods;
  ods.datasetIN = makeDataset({{std::string("a<b\x01\xFF\x1A", 6), kAmount}}, {});
  std::string doc = ods.ODSmaakContent();
  ASSERT_TRUE(wellFormed(doc));
  EXPECT_EQ(sheetsOf(doc)[0].rows[0][0],
            "<table:table-cell office:value-type=\"string\" table:style-name=\"ce2\"><text:p>a&lt;b</text:p></table:table-cell>");
}

// Four cells under three heads leave one cell for the second row, which must be padded to full
// width before the filler.
TEST_F(OdsWriterTest, ShortLastRowIsCompletedWithEmptyCells) {
  ODSwrite ods;
  ods.datasetIN = makeDataset({{"A", kText}, {"B", kText}, {"C", kText}}, {{"1", "2", "3", "4"}});
  std::string doc = ods.ODSmaakContent();
  ASSERT_TRUE(wellFormed(doc));
  auto sheets = sheetsOf(doc);
  ASSERT_EQ(sheets[0].rows.size(), 3u);
  EXPECT_EQ(sheets[0].rows[2].size(), 4u);
  EXPECT_EQ(sheets[0].rows[2][1], "<table:table-cell/>");
  EXPECT_EQ(sheets[0].rows[2][2], "<table:table-cell/>");
  // An incomplete row counts as a whole one: four cells in three columns make two rows.
  EXPECT_EQ(ods.iRowCount, 2);
}

// Lowers the limit to two data rows per sheet so that splitting can be tested with a handful of
// rows. The heading row is repeated on each sheet and does not count towards the limit.
TEST_F(OdsWriterTest, ContentFileSplitsSheetsAtTheRowLimit) {
  struct Case {
    int rows;
    std::vector<size_t> rowsPerSheet;
    std::vector<int64_t> trailing;
  };
  // Four rows fill two sheets exactly and still produce a third one with only a heading, whereas
  // no rows at all produce no sheet. The trailing repeat is again 1048574 less the sheet's own
  // rows, so 1048573 for the single fifth row.
  for (const Case& c : {Case{5, {2, 2, 1}, {1048572, 1048572, 1048573}},
                        Case{4, {2, 2, 0}, {1048572, 1048572, 1048574}},
                        Case{1, {1}, {1048573}},
                        Case{0, {}, {}}}) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r <= c.rows; ++r) rows.push_back({"r" + std::to_string(r), std::to_string(r)});
    ODSwrite ods;
    ods.iMaxRowsPerSheet = 2;
    ods.datasetIN = makeDataset({{"Naam", kText}, {"Nr", kWholeNumber}}, rows);
    // Set by hand because the content file method is called directly here, outside maakODSbestand.
    ods.fContentFile = home() / "content.xml";
    writeFile(ods.fContentFile, "an older and much longer content file that must not survive anywhere in the new one");
    ods.ODSmaakContentfile();
    std::string doc = readFile(ods.fContentFile);
    ASSERT_TRUE(wellFormed(doc)) << c.rows;
    EXPECT_EQ(doc.substr(0, 5), "<?xml");
    EXPECT_EQ(ods.iRowCount, c.rows);

    auto sheets = sheetsOf(doc);
    ASSERT_EQ(sheets.size(), c.rowsPerSheet.size()) << c.rows;
    // Runs on across the sheets instead of restarting, so a row lost or written twice at a split
    // shifts the numbers and fails the test.
    int next = 1;
    for (size_t s = 0; s < sheets.size(); ++s) {
      EXPECT_EQ(sheets[s].name, "Blad" + std::to_string(s + 1));
      EXPECT_EQ(sheets[s].trailingRepeat, c.trailing[s]);
      ASSERT_EQ(sheets[s].rows.size(), c.rowsPerSheet[s] + 1);
      EXPECT_NE(sheets[s].rows[0][0].find(">Naam<"), std::string::npos);  // every sheet has the heading row
      for (size_t r = 1; r < sheets[s].rows.size(); ++r, ++next)
        EXPECT_NE(sheets[s].rows[r][0].find(">r" + std::to_string(next) + "<"), std::string::npos);
    }
    EXPECT_EQ(next, c.rows + 1);
  }
}

// Both routes must give identical bytes, since the user cannot see which one an export took; only
// the number of cells decides.
TEST_F(OdsWriterTest, MemoryAndContentFileRoutesGiveTheSameBytes) {
  ODSwrite memory;
  memory.datasetIN = mixedDataset();
  const std::string inMemory = memory.ODSmaakContent();

  // Through the package: the content file route, chosen by lowering the memory limit.
  ODSwrite ods;
  ods.datasetIN = mixedDataset();
  ods.fODSfileOUT = target();
  ods.iLastMemoryCellIndex = 14;  // 15 cells: the last index is 14, so still memory
  ASSERT_TRUE(ods.maakODSbestand()) << ods.sLastError;
  // Still empty, which shows that the first export never chose a content file.
  EXPECT_EQ(ods.fContentFile, fs::path());
  EXPECT_FALSE(fs::exists(home() / "content.xml"));

  // One lower than the last index of 14, so the same 15 cells now go through the content file. The
  // same object exports again over its earlier target.
  ods.iLastMemoryCellIndex = 13;
  ASSERT_TRUE(ods.maakODSbestand()) << ods.sLastError;
  // The flag is back to false after the export, so it does not tell afterwards which route was
  // used; fContentFile does.
  EXPECT_FALSE(ods.CONTENTinFILE);
  EXPECT_EQ(ods.fContentFile, home() / "content.xml");
  EXPECT_EQ(readFile(home() / "content.xml"), inMemory);  // left behind in the data folder
  EXPECT_EQ(member(readPackage(target()), "content.xml").bytes, inMemory);
}

TEST_F(OdsWriterTest, ExistingTargetIsReplacedWhole) {
  writeFile(target(), "an older file at the target, not an archive");
  ODSwrite ods;
  ods.datasetIN = makeDataset({{"Alleen", kText}}, {{"\xC3\xA9\xC3\xA9n"}});
  ods.fODSfileOUT = target();
  ASSERT_TRUE(ods.maakODSbestand()) << ods.sLastError;
  auto members = readPackage(target());
  EXPECT_EQ(members.size(), 6u);
  EXPECT_EQ(member(members, "content.xml").bytes, ods.ODSmaakContent());
}

// Each case starts from a setup that would succeed and breaks one thing. The export must then
// return false with a message, and the folder must hold just what it held before.
TEST_F(OdsWriterTest, FailuresAreReportedAndLeaveTheTargetAlone) {
  const std::string oldBytes = "the previous export";
  struct Case {
    const char* what;
    std::function<void(ODSwrite&)> arrange;
    // Whether an older export is placed at the target first; if so, its bytes must survive the
    // failure unchanged.
    bool targetHadFile;
  };
  const std::vector<Case> cases{
      {"missing folder", [&](ODSwrite& o) { o.fODSfileOUT = home() / "nope" / "x.ods"; }, false},
      {"target is a folder", [&](ODSwrite& o) { fs::create_directory(o.fODSfileOUT); }, false},
      {"cancelled", [&](ODSwrite& o) { o.bCancel = true; }, true},
      {"no dataset", [&](ODSwrite& o) { o.datasetIN.reset(); }, true},
      {"cells without columns", [&](ODSwrite& o) { o.datasetIN = std::make_shared<Dataset>(); o.datasetIN->sData = {"x"}; }, true},
      {"content file cannot be made",
       [&](ODSwrite& o) {
         // With a limit of 0 the 15 cells must take the content file route, and the data folder
         // then points to a place that does not exist.
         o.iLastMemoryCellIndex = 0;
         RIVIruFUNCT::fappDATA = home() / "gone";
       },
       true},
  };
  for (const auto& c : cases) {
    // A new folder per case, so that the count of entries below sees only what this case left
    // behind.
    TempDir dir;
    ODSwrite ods;
    ods.datasetIN = mixedDataset();
    ods.fODSfileOUT = dir / "export.ods";
    if (c.targetHadFile) writeFile(ods.fODSfileOUT, oldBytes);
    // Runs last, after the target path is set and the old file written, because some cases read or
    // replace those settings.
    c.arrange(ods);
    EXPECT_FALSE(ods.maakODSbestand()) << c.what;
    EXPECT_NE(ods.sLastError, "") << c.what;
    EXPECT_FALSE(ods.CONTENTinFILE) << c.what;
    if (c.targetHadFile) {
      EXPECT_EQ(readFile(ods.fODSfileOUT), oldBytes) << c.what;
    }
    // Nothing half-written is left beside the target.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    // The one entry allowed is the old export, or the folder the case itself created at the target
    // path. The missing folder case writes elsewhere and must leave this one empty.
    EXPECT_EQ(entries, c.targetHadFile || std::string(c.what) == "target is a folder" ? 1u : 0u) << c.what;
    // Shared by all writers in the process, so the next case and later tests need the real data
    // folder back.
    RIVIruFUNCT::fappDATA = home();
  }
}

namespace {

// Tries the PATH folders in order, as a shell does, and returns the first executable match. An
// empty PATH entry stands for the current folder.
std::optional<fs::path> findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  for (const auto& dir : tallymar::split(path ? path : "/usr/bin", ":")) {
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Rows of a comma-separated text with optional double-quoted fields.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote and the extra increment skips its twin,
      // so "a""b" reads as a"b. A single quote ends the quoted part.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      // A moved-from string has no guaranteed content, so it is cleared before the next field is
      // collected.
      field.clear();
    } else if (c == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else if (c != '\r') {
      field += c;
    }
  }
  // Adds a last row that has no line end. When the text does end in a newline both are empty here
  // and no extra row appears.
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// Another spreadsheet program reads the package: LibreOffice, when installed,
// converts it to CSV with raw values in a pinned locale.
TEST_F(OdsWriterTest, LibreOfficeReadsTheCells) {
  auto soffice = findOnPath("soffice");
  if (!soffice) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  TempDir work;
  ODSwrite ods;
  ods.datasetIN = mixedDataset();
  ods.fODSfileOUT = work / "export.ods";
  ASSERT_TRUE(ods.maakODSbestand()) << ods.sLastError;

  // The profile and HOME both lie in the temporary folder, so the user's own settings cannot
  // influence the conversion and are not touched by it.
  ProgramResult r = runProgram(
      {soffice->string(), "--headless", "--norestore", "-env:UserInstallation=file://" + (work / "profile").string(),
       "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,false", "--outdir",
       work.path().string(), ods.fODSfileOUT.string()},
      {{"HOME", work.path().string()}});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Checked apart from the exit code, so a run that ends normally without producing a file is
  // reported with the program's output.
  ASSERT_TRUE(fs::exists(work / "export.csv")) << r.out << r.err;
  // Raw values show what was really stored: -1234.5 and not the displayed -1234.50, and a full
  // date with time. The code 00123 keeps its zeros because it is a string cell, and the invalid
  // date comes back empty.
  EXPECT_EQ(parseCsv(readFile(work / "export.csv")),
            (std::vector<std::vector<std::string>>{
                {"Naam & co", "Bedrag", "Datum", "Code", "Aantal"},
                {"Jansen", "-1234.5", "03/05/2024 00:00:00", "00123", "42"},
                {"Caf\xC3\xA9 <b>", "7", "12/31/2023 00:00:00", "", "3"},
                {"", "0.5", "", "X", ""}}));
}
