// The XLSX layer: what the file format cannot hold is refused loudly, and a workbook
// that is not saved leaves nothing behind.
#include "xlsx/workbook.h"

#include <cmath>
#include <functional>
#include <random>

#include "support/test_support.h"
#include "support/xlsx_read.h"

namespace {

namespace fs = std::filesystem;
using tallymar::xlsx::Workbook;
using tallymar::xlsx::Worksheet;

TEST(XlsxWorkbookTest, RefusesWhatTheFormatCannotHold) {
  tallymar::test::TempDir dir;
  struct Case {
    const char* name;
    std::function<void(Workbook&, Worksheet&)> write;
    bool constantMemory = false;
  };
  const Case cases[] = {
      {"row beyond the last", [](Workbook&, Worksheet& s) { s.writeNumber(1048576, 0, 1, {}); }},
      {"column beyond the last", [](Workbook&, Worksheet& s) { s.writeString(0, 16384, "x", {}); }},
      {"number that is none", [](Workbook&, Worksheet& s) { s.writeNumber(0, 0, std::nan(""), {}); }},
      {"date before 1900", [](Workbook&, Worksheet& s) { s.writeDate(0, 0, {1899, 12, 31}, {}); }},
      {"sheet name with a slash", [](Workbook& b, Worksheet&) { b.addWorksheet("a/b"); }},
      {"sheet name used twice", [](Workbook& b, Worksheet&) { b.addWorksheet("DATA"); }},
      {"sheet name of 32 characters", [](Workbook& b, Worksheet&) { b.addWorksheet(std::string(32, 'n')); }},
      {"row before one written, in constant memory",
       [](Workbook&, Worksheet& s) {
         s.writeNumber(5, 0, 1, {});
         s.writeNumber(4, 0, 1, {});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Workbook book(dir / "book.xlsx", {.constantMemory = c.constantMemory});
      Worksheet sheet = book.addWorksheet("Data");
      EXPECT_THROW(c.write(book, sheet), tallymar::xlsx::Error);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));  // the unsaved book left no temporary file
  }
}

TEST(XlsxWorkbookTest, SavesUnderTheTargetNameOnly) {
  tallymar::test::TempDir dir;
  tallymar::test::writeFile(dir / "book.xlsx", "old");
  {
    Workbook book(dir / "book.xlsx", {.constantMemory = true});
    Worksheet sheet = book.addWorksheet("Data");
    sheet.writeString(0, 0, "kept", book.addFormat({}));
    EXPECT_EQ(tallymar::test::readFile(dir / "book.xlsx"), "old");  // untouched until saved
    book.save();
  }
  EXPECT_EQ(tallymar::test::filesIn(dir.path()), std::vector<fs::path>{dir / "book.xlsx"});
  EXPECT_EQ(tallymar::test::xlsx::read(dir / "book.xlsx").sheet("Data").text(0, 0), "kept");
}

// What a spreadsheet program reads back: texts with markup characters, control
// characters and spaces at their ends, numbers to their last bit, dates as the day
// numbers spreadsheets count (with their 29 February 1900), blanks that carry a
// style, styles, and cells written out of order within a row (or, outside constant
// memory, rows out of order), the last write of a cell winning.
TEST(XlsxWorkbookTest, WritesCellsAsSpreadsheetProgramsReadThem) {
  tallymar::test::TempDir dir;
  for (const bool constantMemory : {true, false}) {
    SCOPED_TRACE(constantMemory ? "constant memory" : "in memory");
    const fs::path file = dir / (constantMemory ? "constant.xlsx" : "memory.xlsx");
    {
      Workbook book(file, {.constantMemory = constantMemory});
      using tallymar::xlsx::Align;
      const auto spec = [](Align align, bool bold, int builtin, std::string custom) {
        return tallymar::xlsx::FormatSpec{align, bold, builtin, std::move(custom)};
      };
      const auto bold = book.addFormat(spec(Align::Center, true, 0, ""));
      const auto date = book.addFormat(spec(Align::General, false, 0, "yyyy-mm-dd"));
      const auto amount = book.addFormat(spec(Align::Right, false, 4, ""));
      const auto quoted = book.addFormat(spec(Align::General, false, 0, "\"EUR\" #,##0.00"));
      const auto sameDate = book.addFormat(spec(Align::General, false, 0, "yyyy-mm-dd"));
      Worksheet first = book.addWorksheet("R&D <1>");
      Worksheet sheet = book.addWorksheet("Data");
      first.writeString(0, 0, "first", bold);
      sheet.showGridlines(false);
      sheet.setColumnWidth(0, 3, 10);
      sheet.setColumnWidth(2, 2, 30);  // a part of the range set before
      sheet.writeString(0, 2, "overwritten", bold);
      sheet.writeString(0, 0, "a & b <c> d", bold);
      sheet.writeString(0, 2, "c", bold);
      sheet.writeString(0, 1, " padded\t", {});
      sheet.writeString(1, 0, std::string("bell\x07 and\nline"), {});
      sheet.writeNumber(1, 1, 0.1 + 0.2, amount);
      sheet.writeNumber(1, 2, -1e20, quoted);
      sheet.writeString(1, 3, "", amount);  // a styled blank
      sheet.writeString(1, 4, "", {});      // no cell
      if (!constantMemory) sheet.writeString(0, 5, "row 1 after row 2", {});
      const tallymar::CivilDate dates[] = {{1900, 1, 1}, {1900, 2, 28}, {1900, 3, 1}, {2023, 1, 3}, {9999, 12, 31}};
      for (uint16_t c = 0; c < 5; ++c) sheet.writeDate(2, c, dates[c], c == 4 ? sameDate : date);
      book.save();
    }
    const auto book = tallymar::test::xlsx::read(file);
    EXPECT_EQ(book.sheetNames(), (std::vector<std::string>{"R&D <1>", "Data"}));
    const auto& s = book.sheet("Data");
    EXPECT_FALSE(s.gridlines);
    EXPECT_EQ(s.widths, (std::map<int, double>{{0, 10}, {1, 10}, {2, 30}, {3, 10}}));
    EXPECT_EQ(s.text(0, 0), "a & b <c> d");
    EXPECT_EQ(book.style(*s.at(0, 0)).bold, true);
    EXPECT_EQ(book.style(*s.at(0, 0)).align, "center");
    EXPECT_EQ(s.text(0, 1), " padded\t");
    EXPECT_EQ(s.text(0, 2), "c");
    EXPECT_EQ(s.text(1, 0), "bell_x0007_ and\nline");  // the file format's form of a control character
    EXPECT_EQ(s.at(1, 1)->number(), 0.1 + 0.2);
    EXPECT_EQ(book.style(*s.at(1, 1)).numFmtId, 4);
    EXPECT_EQ(book.style(*s.at(1, 1)).align, "right");
    EXPECT_EQ(s.at(1, 2)->number(), -1e20);
    EXPECT_EQ(book.style(*s.at(1, 2)).numFmtCode, "\"EUR\" #,##0.00");
    ASSERT_NE(s.at(1, 3), nullptr);
    EXPECT_FALSE(s.at(1, 3)->hasValue);
    EXPECT_EQ(book.style(*s.at(1, 3)).numFmtId, 4);
    EXPECT_EQ(s.at(1, 4), nullptr);
    const double serials[] = {1, 59, 61, 44929, 2958465};
    for (int c = 0; c < 5; ++c) {
      EXPECT_EQ(s.at(2, c)->number(), serials[c]) << c;
      EXPECT_EQ(s.at(2, c)->style, s.at(2, 0)->style);  // one style for one format
    }
    EXPECT_EQ(book.style(*s.at(2, 0)).numFmtCode, "yyyy-mm-dd");
    if (!constantMemory) {
      EXPECT_EQ(s.text(0, 5), "row 1 after row 2");
    }
    EXPECT_EQ(book.sheet("R&D <1>").text(0, 0), "first");
  }
}

// A sheet of more rows than are held in memory: its compressed rows wait in a
// temporary file that leaves nothing behind, and the part joins its head, those
// rows and the last ones into one stream whose every cell reads back.
TEST(XlsxWorkbookTest, ALargeSheetReadsBackWhole) {
  tallymar::test::TempDir dir;
  std::mt19937 random(59);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::string> texts(40000);
  for (std::string& t : texts)
    for (int i = 0; i < 64; ++i) t.push_back(letters[random() % letters.size()]);
  {
    Workbook book(dir / "large.xlsx", {.constantMemory = true});
    Worksheet sheet = book.addWorksheet("Large");
    for (uint32_t r = 0; r < texts.size(); ++r) {
      sheet.writeString(r, 0, texts[r], {});
      sheet.writeNumber(r, 1, r * 0.01, {});
    }
    book.save();
  }
  EXPECT_EQ(tallymar::test::filesIn(dir.path()), std::vector<fs::path>{dir / "large.xlsx"});
  EXPECT_GT(fs::file_size(dir / "large.xlsx"), 2u << 20);  // past what waits in memory
  const auto book = tallymar::test::xlsx::read(dir / "large.xlsx");
  const auto& s = book.sheet("Large");
  ASSERT_EQ(s.usedRows(), static_cast<int>(texts.size()));
  for (uint32_t r = 0; r < texts.size(); ++r) {
    ASSERT_EQ(s.text(static_cast<int>(r), 0), texts[r]) << r;
    ASSERT_EQ(s.at(static_cast<int>(r), 1)->number(), r * 0.01) << r;
  }
}

// A text longer than the 32,767 characters a cell holds is cut there, counted as
// spreadsheet programs count (a character beyond U+FFFF as two UTF-16 units),
// never in the middle of a character, and the characters left out are told.
TEST(XlsxWorkbookTest, ATextLongerThanACellHoldsIsCutBetweenCharacters) {
  tallymar::test::TempDir dir;
  const std::string euro = "\u20AC", emoji = "\U0001F600", e = "\u00E9";
  const auto times = [](const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    const char* name;
    std::string text;
    std::string kept;
    size_t leftOut;
  };
  const Case cases[] = {
      {"as long as a cell holds", std::string(32767, 'x'), std::string(32767, 'x'), 0},
      {"one letter more", std::string(32768, 'x'), std::string(32767, 'x'), 1},
      {"more bytes than a cell holds characters, fewer characters", times(e, 20000), times(e, 20000), 0},
      {"a three-byte character the last that fits", std::string(32766, 'a') + euro + "bc",
       std::string(32766, 'a') + euro, 2},
      {"a character counted twice that would pass the limit", std::string(32766, 'a') + emoji + "b",
       std::string(32766, 'a'), 3},
      {"characters counted twice up to the limit", times(emoji, 16383) + "ab" + emoji, times(emoji, 16383) + "a", 3},
  };
  const fs::path file = dir / "cut.xlsx";
  std::vector<size_t> told;
  {
    Workbook book(file, {.constantMemory = true});
    Worksheet sheet = book.addWorksheet("Data");
    for (uint32_t r = 0; r < std::size(cases); ++r) told.push_back(sheet.writeString(r, 0, cases[r].text, {}));
    book.save();
  }
  const auto book = tallymar::test::xlsx::read(file);
  for (uint32_t r = 0; r < std::size(cases); ++r) {
    SCOPED_TRACE(cases[r].name);
    EXPECT_EQ(told[r], cases[r].leftOut);
    EXPECT_TRUE(book.sheet("Data").text(static_cast<int>(r), 0) == cases[r].kept);
  }
}

// Every text reads back in a spreadsheet program as it was written: one that holds
// what looks like the file format's _xHHHH_ form keeps it (its underscore is
// written in that form itself), and stays apart from the control character the
// form names.
TEST(XlsxWorkbookTest, TextsThatLookLikeAnEscapeReadBackAsWritten) {
  tallymar::test::TempDir dir;
  const std::string texts[] = {"A_x0001_B", "A\x01" "B",   "_x0041_B", "_x005F_",  "_X0041_",  "__x0041__",
                               "_x004_",    "_x00G1_", "_x0041",   "a_x0041_b_x0042_", "_"};
  const fs::path file = dir / "escapes.xlsx";
  {
    Workbook book(file, {.constantMemory = true});
    Worksheet sheet = book.addWorksheet("Data");
    for (uint32_t r = 0; r < std::size(texts); ++r) sheet.writeString(r, 0, texts[r], {});
    book.save();
  }
  const auto book = tallymar::test::xlsx::read(file);
  const auto& sheet = book.sheet("Data");
  for (uint32_t r = 0; r < std::size(texts); ++r)
    EXPECT_EQ(tallymar::test::xlsx::shown(sheet.text(static_cast<int>(r), 0)), texts[r]) << r;
  EXPECT_NE(sheet.text(0, 0), sheet.text(1, 0));
  // Texts without such a form are written as they are.
  EXPECT_EQ(sheet.text(6, 0), "_x004_");
}

TEST(PartFileNameTest, RemovesFirstXlsxAndNumbersFromOne) {
  const fs::path dir = "/data/exports";
  struct Case {
    const char* target;
    int64_t part;
    const char* expected;
  };
  const Case cases[] = {
      {"output.xlsx", 1, "output_001.XLSX"},        {"Export.XLSX", 2, "Export_002.XLSX"},
      {"export.dat", 1, "export.dat_001.XLSX"},     {"a.xlsx.old.xlsx", 3, "a.old.xlsx_003.XLSX"},
      {"big.xlsx", 1234, "big_1234.XLSX"},          {"Mixed.XlSx", 10, "Mixed_010.XLSX"},
  };
  for (const Case& c : cases) EXPECT_EQ(tallymar::xlsx::partFilePath(dir / c.target, c.part), dir / c.expected);
}

}  // namespace
