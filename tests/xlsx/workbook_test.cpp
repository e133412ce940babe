// The XLSX layer: what the file format cannot hold is refused loudly, and a workbook
// that is not saved leaves nothing behind.
#include "xlsx/workbook.h"

#include <functional>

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
  };
  const Case cases[] = {
      {"text longer than a cell holds", [](Workbook&, Worksheet& s) { s.writeString(0, 0, std::string(32768, 'x'), {}); }},
      {"row beyond the last", [](Workbook&, Worksheet& s) { s.writeNumber(1048576, 0, 1, {}); }},
      {"date before 1900", [](Workbook&, Worksheet& s) { s.writeDate(0, 0, {1899, 12, 31}, {}); }},
      {"sheet name with a slash", [](Workbook& b, Worksheet&) { b.addWorksheet("a/b"); }},
      {"sheet name used twice", [](Workbook& b, Worksheet&) { b.addWorksheet("Data"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Workbook book(dir / "book.xlsx");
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
