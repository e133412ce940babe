#include "grid/grid_export.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/plain_text.h"
#include "store/program/modules.h"
#include "support/test_support.h"
#include "support/xlsx_read.h"
#include "xlsx/workbook.h"

namespace tallymar::grid {
namespace {

namespace rd = test::xlsx;

std::shared_ptr<Dataset> rowsOfNumbers(int rows) {
  auto d = std::make_shared<Dataset>();
  d->AddHead("Nr", kWholeNumber);
  d->AddHead("Nm", kText);
  for (int r = 1; r <= rows; ++r) {
    d->AppendCell(std::to_string(r));
    d->AppendCell("n" + std::to_string(r));
  }
  d->FinishBulk();
  return d;
}

class GridExportTest : public test::StoreTest {
 protected:
  std::atomic<int64_t> rowCount{-1};
};

TEST_F(GridExportTest, PartFilesFromTheSplitSizeOnEachWithTheHeader) {
  struct Case {
    int rows;
    std::string target;
    std::vector<std::string> files;
    std::vector<int> usedRows;  // per file, the header included
  };
  const Case cases[] = {
      {0, "Report.xlsx", {"Report.xlsx"}, {0}},
      {2, "Report.xlsx", {"Report.xlsx"}, {3}},
      {3, "Report.xlsx", {"Report_001.XLSX", "Report_002.XLSX"}, {4, 0}},
      {7, "Report", {"Report_001.XLSX", "Report_002.XLSX", "Report_003.XLSX"}, {4, 4, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    test::TempDir dir;
    auto data = rowsOfNumbers(c.rows);
    ExportOutcome out = XLSXcreate(*data, dir / c.target, 3, rowCount);
    ASSERT_TRUE(out.done()) << out.message;
    EXPECT_EQ(rowCount.load(), c.rows);
    std::vector<std::string> names;
    for (const auto& f : test::filesIn(dir.path())) names.push_back(f.filename().string());
    EXPECT_EQ(names, c.files);
    ASSERT_EQ(out.files.size(), c.files.size());
    int next = 1;
    for (size_t i = 0; i < c.files.size(); ++i) {
      const rd::Book book = rd::read(dir / c.files[i]);
      ASSERT_EQ(book.sheetNames(), std::vector<std::string>{"Mutaties"});
      const rd::Sheet& s = book.sheet("Mutaties");
      EXPECT_EQ(s.usedRows(), c.usedRows[i]);
      if (c.usedRows[i] > 0) {
        EXPECT_EQ(s.text(0, 1), "Nm");
        EXPECT_EQ(s.text(1, 1), "n" + std::to_string(next));
        next += c.usedRows[i] - 1;
      }
    }
  }
}

TEST_F(GridExportTest, CellsAreWrittenByColumnType) {
  auto d = std::make_shared<Dataset>();
  for (auto [h, t] : std::vector<std::pair<std::string, int64_t>>{
           {"Amt", kAmount}, {"N", kWholeNumber}, {"BookgDt", kDate}, {"Ustrd", kText}, {"Cd", kCode}, {"X", 0},
           {"Y", 6}}) {
    d->AddHead(h, t);
  }
  for (auto cell : {"-1234.5", "1200", "2024-03-31", "Huur", "DBIT", "x", "y"}) d->AppendCell(cell);
  for (auto cell : {"", "", "maart", "", "", "", ""}) d->AppendCell(cell);
  for (auto cell : {"", "", "", "", "", "", ""}) d->AppendCell(cell);
  d->FinishBulk();
  const std::filesystem::path file = home() / "ExportDetails.xlsx";
  ASSERT_TRUE(XLSXcreate(*d, file, 500000, rowCount).done());
  EXPECT_EQ(rowCount.load(), 3);
  const rd::Book book = rd::read(file);
  const rd::Sheet& s = book.sheet("Mutaties");
  EXPECT_TRUE(s.gridlines);
  EXPECT_DOUBLE_EQ(s.widths.at(0), 14);
  EXPECT_DOUBLE_EQ(s.widths.at(6), 14);
  EXPECT_EQ(s.text(0, 6), "Y");
  EXPECT_TRUE(book.style(*s.at(0, 0)).bold);

  const rd::Cell* amount = s.at(1, 0);
  ASSERT_TRUE(amount && amount->isNumber());
  EXPECT_DOUBLE_EQ(amount->number(), -1234.5);
  EXPECT_EQ(book.style(*amount).numFmtId, 4);
  EXPECT_EQ(book.style(*amount).align, "right");
  EXPECT_EQ(book.style(*s.at(1, 1)).numFmtId, 3);
  EXPECT_DOUBLE_EQ(s.at(1, 1)->number(), 1200);
  EXPECT_DOUBLE_EQ(s.at(1, 2)->number(), 45382);  // 2024-03-31
  EXPECT_EQ(book.style(*s.at(1, 2)).numFmtCode, "yyyy-mm-dd");
  EXPECT_DOUBLE_EQ(s.at(2, 2)->number(), 1);  // letters: 1900-01-01
  EXPECT_TRUE(s.at(1, 3)->isText());
  EXPECT_EQ(s.text(1, 4), "DBIT");
  EXPECT_EQ(book.style(*s.at(1, 4)).align, "left");
  EXPECT_EQ(s.at(1, 5), nullptr);  // other types: head only
  EXPECT_EQ(s.at(1, 6), nullptr);
  EXPECT_EQ(s.at(2, 0), nullptr);  // empty cells stay blank
  EXPECT_EQ(s.at(3, 2), nullptr);
}

// The part files of one export take their places together: a failure or a cancel
// leaves none of them (an earlier export's parts stay as they were), and a complete
// export replaces the earlier parts, those numbered past its own last one too, and
// all of them when it writes the chosen file whole. A file under a part's name that
// is no workbook of the export's one sheet (a text of the user's, a statement
// workbook) stays, and the export's notices name it.
TEST_F(GridExportTest, FailureAndCancelAreReportedAndPartsTakeTheirPlacesTogether) {
  auto d = rowsOfNumbers(5);
  ExportOutcome failed = XLSXcreate(*d, home() / "no such folder" / "x.xlsx", 500000, rowCount);
  EXPECT_EQ(failed.status, tallymar::Status::Failed);
  EXPECT_FALSE(failed.message.empty());
  EXPECT_TRUE(failed.files.empty());

  test::TempDir dir;
  const auto names = [&dir] {
    std::vector<std::string> found;
    for (const auto& f : test::filesIn(dir.path())) found.push_back(f.filename().string());
    return found;
  };
  const auto workbookOf = [](const std::filesystem::path& file, std::initializer_list<const char*> sheets) {
    xlsx::Workbook book(file);
    for (const char* sheet : sheets) book.addWorksheet(sheet);
    book.save();
  };
  test::UseNumberedTexts({{285, "T285<XXX>"}});
  for (const char* earlier : {"Big_001.XLSX", "Big_002.XLSX", "Big_003.XLSX", "Big_004.XLSX", "Big_006.XLSX"})
    workbookOf(dir / earlier, {"Mutaties"});
  workbookOf(dir / "Big_005.XLSX", {"Mutaties", "Bankmutatie info"});
  test::writeFile(dir / "Big_007.XLSX", "the user's own notes");
  std::map<std::string, std::string> before;
  for (const auto& f : test::filesIn(dir.path())) before[f.filename().string()] = test::readFile(f);
  int calls = 0;
  ExportOutcome cancelled = XLSXcreate(*d, dir / "Big.xlsx", 2, rowCount, [&] { return ++calls == 4; });
  EXPECT_EQ(cancelled.status, tallymar::Status::Cancelled);
  for (const auto& f : test::filesIn(dir.path())) EXPECT_EQ(test::readFile(f), before[f.filename().string()]);
  EXPECT_EQ(names().size(), before.size());

  ExportOutcome written = XLSXcreate(*d, dir / "Big.xlsx", 2, rowCount);
  ASSERT_EQ(written.status, tallymar::Status::Done) << written.message;
  // Parts 1 to 3 are this export's; 4 and 6 went with the earlier ones it replaced,
  // and 5, a statement workbook, and 7, the user's text, stay, named.
  EXPECT_EQ(names(), (std::vector<std::string>{"Big_001.XLSX", "Big_002.XLSX", "Big_003.XLSX", "Big_005.XLSX",
                                                "Big_007.XLSX"}));
  EXPECT_EQ(written.notices, (std::vector<std::string>{"T285<Big_005.XLSX>", "T285<Big_007.XLSX>"}));
  EXPECT_EQ(test::readFile(dir / "Big_007.XLSX"), "the user's own notes");
  EXPECT_EQ(rd::read(dir / "Big_003.XLSX").sheet("Mutaties").usedRows(), 2);

  // The chosen file written whole replaces the parts as well, and leaves the others.
  ASSERT_TRUE(XLSXcreate(*d, dir / "Big.xlsx", 500000, rowCount).done());
  EXPECT_EQ(names(), (std::vector<std::string>{"Big.xlsx", "Big_005.XLSX", "Big_007.XLSX"}));
}

// A text longer than a cell holds is cut to what it holds and named, as the
// statement workbook names it: the file it stands in, its row and column, and how
// much was left out; a text as long as a cell holds is whole and not named. Only a
// finished export tells: a failed one's files are gone.
TEST_F(GridExportTest, ATextLongerThanACellHoldsIsCutAndNamed) {
  std::vector<std::string> texts(501);
  texts[81] = "XXX|YYY|WWW|UUU";
  RIVIruFUNCT::sTeksten.set(std::move(texts));
  auto d = std::make_shared<Dataset>();
  d->AddHead("Nr", kWholeNumber);
  d->AddHead("Omschrijving", kText);
  d->AddHead("Code", kCode);
  for (const std::string& cell : {std::string("1"), std::string(40000, 'o'), std::string("c"), std::string("2"),
                                  std::string(32767, 'w'), std::string(32768, 'k')})
    d->AppendCell(cell);
  d->FinishBulk();
  struct Case {
    int64_t split;
    std::vector<std::string> told;
    std::string first, second;  // the files of the two rows
  };
  const Case cases[] = {
      {500000, {"Report.xlsx|2|Omschrijving|7233", "Report.xlsx|3|Code|1"}, "Report.xlsx", "Report.xlsx"},
      {1, {"Report_001.XLSX|2|Omschrijving|7233", "Report_002.XLSX|2|Code|1"}, "Report_001.XLSX", "Report_002.XLSX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.split);
    test::TempDir dir;
    TaskRunner runner;
    runner.start(exportTask(d, dir / "Report.xlsx", c.split));
    runner.wait();
    ASSERT_EQ(runner.status(), TaskStatus::Done) << runner.message();
    EXPECT_EQ(split(runner.notices(), "\n"), c.told);
    const int second = c.split == 1 ? 1 : 2;
    EXPECT_TRUE(rd::read(dir / c.first).sheet("Mutaties").text(1, 1) == std::string(32767, 'o'));
    EXPECT_TRUE(rd::read(dir / c.second).sheet("Mutaties").text(second, 1) == std::string(32767, 'w'));
    EXPECT_TRUE(rd::read(dir / c.second).sheet("Mutaties").text(second, 2) == std::string(32767, 'k'));
  }
  test::TempDir dir;
  TaskRunner failed;
  failed.start(exportTask(d, dir / "no such folder" / "Report.xlsx", 500000));
  failed.wait();
  EXPECT_EQ(failed.status(), TaskStatus::Failed);
  EXPECT_EQ(failed.notices(), "");
}

TEST_F(GridExportTest, AsATaskAFailedOrCancelledExportIsNeverASuccess) {
  auto d = rowsOfNumbers(3);
  test::TempDir dir;
  struct Case {
    std::filesystem::path target;
    bool cancel;
    TaskStatus status;
  };
  const Case cases[] = {
      {dir / "ok.xlsx", false, TaskStatus::Done},
      {dir / "no such folder" / "x.xlsx", false, TaskStatus::Failed},
      {dir / "stopped.xlsx", true, TaskStatus::Cancelled},
  };
  for (const Case& c : cases) {
    TaskRunner runner;
    if (c.cancel) runner.requestCancel();
    runner.start(exportTask(d, c.target, 500000));
    runner.wait();
    EXPECT_EQ(runner.phase(), kPhaseDone);
    EXPECT_EQ(runner.status(), c.status) << c.target;
    EXPECT_EQ(runner.message().empty(), c.status != TaskStatus::Failed) << runner.message();
    EXPECT_EQ(std::filesystem::exists(c.target), c.status == TaskStatus::Done) << c.target;
    if (c.status == TaskStatus::Done) {
      EXPECT_EQ(runner.total(), 3);
      EXPECT_EQ(runner.count(), 3);
      EXPECT_EQ(rd::read(c.target).sheet("Mutaties").usedRows(), 4);
    }
  }
}

}  // namespace
}  // namespace tallymar::grid
