// The statement workbook, read back from the written XLSX files.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <optional>
#include <thread>

#include "jobs/format_registry.h"
#include "platform/plain_text.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/locale_support.h"
#include "support/test_support.h"
#include "support/xlsx_read.h"
#include "writers/workbook_html/export_support.h"
#include "xlsx/workbook.h"

namespace {

namespace fs = std::filesystem;
namespace rx = tallymar::test::xlsx;
using tallymar::test::addBalance;
using tallymar::test::addTransaction;
using tallymar::test::errorReportHas;
using Row = std::map<std::string, std::string>;
namespace codes = tallymar::jobs::codes;

constexpr const char* kAccount = "NL20INGB0001234567";
constexpr double kSerial20240301 = 45352;  // Excel's day number of 2024-03-01

class WorkbookTest : public tallymar::test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    tallymar::exports::setQueryPause(std::chrono::milliseconds(0));
    out_ = home() / "out";
    fs::create_directories(out_);
    CAMTMT940::sBANKtype = std::string(codes::kWorkbook);
  }
  void TearDown() override {
    tallymar::exports::setQueryPause(std::chrono::milliseconds(1000));
    StoreTest::TearDown();
  }
  fs::path target() const { return out_ / "output.xlsx"; }
  void exportTo(const fs::path& file) {
    CAMTMT940::fBankFiles = std::vector<fs::path>{file};
    tallymar::CurrentJob().unfinished();
    FormatCalls().WriteExcel();
  }
  std::vector<std::string> outputNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A statement row of kAccount, statement 1, dated 2024-03-01, with `extra` on top.
  static Row row(Row extra) {
    Row r{{"StmtIBAN", kAccount}, {"StmtElctrncSeqNb", "1"}, {"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-01"}};
    for (auto& [k, v] : extra) r[k] = v;
    return r;
  }

  fs::path out_;
};

TEST_F(WorkbookTest, WritesHeadingsCellsAndRunningBalancePerStatement) {
  tallymar::test::createDataSet();
  addBalance({{"StmtIBAN", kAccount}, {"StmtElctrncSeqNb", "1"}, {"Tp", "OPBD"}, {"Dt", "2024-03-01"}, {"Amt", "100"},
              {"CdtDbtInd", "CRDT"}});
  addBalance({{"StmtIBAN", kAccount}, {"StmtElctrncSeqNb", "2"}, {"Tp", "OPBD"}, {"Dt", "2024-03-05"}, {"Amt", "500"},
              {"CdtDbtInd", "DBIT"}});
  addTransaction(row({{"MsgId", "MSG-1"}, {"CreDtTm", "2024-03-02T08:15:00"}, {"Nm", "Acme Bank"}, {"StmtId", "STMT-1"},
                      {"StmtCreDtTm", "2024-03-02"}, {"StmtCcy", "EUR"}, {"StmtBIC", "INGBNL2A"}, {"Ustrd", "Invoice 17"},
                      {"Amt", "250.00"}, {"CdtDbtInd", "CRDT"}, {"PartyNm", "Jansen"}, {"InstdAmt", "250"},
                      {"XchgRate", "1.0825"}, {"BtchNbOfTxs", "3"}, {"BtchTtlAmt", "300.5"}, {"BtchCdtDbtInd", "DBIT"},
                      {"FileName", "in|put.xml"}}));
  addTransaction(row({{"Amt", "40"}, {"CdtDbtInd", "DBIT"}, {"Details", "true"}, {"AmtDtlsAmt", "15"},
                      {"BookgDt", "2024-03-02"}, {"ValDt", "2024-03-02"}}));
  addTransaction(row({{"StmtElctrncSeqNb", "2"}, {"Amt", "1000"}, {"CdtDbtInd", "DBIT"}, {"BookgDt", "2024-03-05"},
                      {"ValDt", "2024-03-05"}}));

  exportTo(target());

  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_EQ(tallymar::CurrentJob().phase(), "TRAN");
  EXPECT_EQ(tallymar::CurrentJob().announced(), 3);
  EXPECT_EQ(tallymar::CurrentJob().current(), 3);
  ASSERT_EQ(outputNames(), std::vector<std::string>{"output.xlsx"});

  rx::Book book = rx::read(target());
  EXPECT_EQ(book.sheetNames(), (std::vector<std::string>{"Mutaties", "Bankmutatie info"}));
  const rx::Sheet& m = book.sheet("Mutaties");
  EXPECT_TRUE(m.gridlines);

  const std::vector<std::string> heads = {
      "MsgId", "CreDtTm", "CompanyName", "StmtId", "StmtElctrncSeqNb", "StmtCreDtTm", "StmtIBAN", "StmtCcy",
      "StmtBIC", "Ustrd", "(Batch)amount", "DtlsAmt", "CdtDbt", "Balance", "BookgDt", "ValDt", "NtryRef", "DomnCd",
      "FmlyCd", "SubFmlyCd", "AddtlNtryInf", "PrtryCd", "PrtryIssr", "RefsMsgId", "RefsAcctSvcrRef",
      "RefsEndToEndId", "RefsMndtId", "PartyType", "PartyNm", "PartyIBAN", "PartyBIC", "PartyCtry", "PartyAdress",
      "PartyUltmtNm", "PmtInfId", "PrtryTp", "PrvtId", "InitgPtyNm", "InstdAmt", "SrcCcy", "TrgtCcy", "UnitCcy",
      "XchgRate", "PrtryAmtTp", "BtchPmtInfId", "BtchNbOfTxs", "BtchTtlAmt", "FileName"};
  for (int c = 0; c < 48; ++c) {
    const rx::Cell* h = m.at(0, c);
    ASSERT_NE(h, nullptr) << c;
    EXPECT_EQ(h->text, heads[static_cast<size_t>(c)]);
    EXPECT_TRUE(h->isText());
    EXPECT_TRUE(book.style(*h).bold);
    EXPECT_EQ(book.style(*h).align, "left");
  }
  EXPECT_EQ(m.at(0, 48), nullptr);
  EXPECT_EQ(m.widths.count(0), 0u);
  for (int c = 1; c <= 52; ++c) EXPECT_EQ(m.widths.at(c), 14) << c;

  // Text cells: regular, left aligned.
  const rx::Cell* msg = m.at(1, 0);
  ASSERT_NE(msg, nullptr);
  EXPECT_TRUE(msg->isText());
  EXPECT_EQ(msg->text, "MSG-1");
  EXPECT_FALSE(book.style(*msg).bold);
  EXPECT_EQ(book.style(*msg).align, "left");
  EXPECT_EQ(m.text(1, 4), "1");  // the sequence number stays text
  EXPECT_TRUE(m.at(1, 4)->isText());
  EXPECT_EQ(m.text(1, 47), "in|put.xml");
  EXPECT_EQ(m.at(2, 0), nullptr);  // empty texts are not written

  // Date cells: day numbers in the "yyyy-mm-dd" format; a date with a time gives its date.
  for (auto [r, c, serial] : {std::tuple{1, 1, kSerial20240301 + 1}, {1, 5, kSerial20240301 + 1},
                              {1, 14, kSerial20240301}, {1, 15, kSerial20240301}, {2, 14, kSerial20240301 + 1}}) {
    const rx::Cell* d = m.at(r, c);
    ASSERT_NE(d, nullptr) << r << "," << c;
    EXPECT_TRUE(d->isNumber());
    EXPECT_EQ(d->number(), serial) << r << "," << c;
    EXPECT_EQ(book.style(*d).numFmtCode, "yyyy-mm-dd");
  }

  // Number cells: signed by direction, right aligned in built-in format 4; the
  // balance runs on within a statement and restarts from the second statement's
  // own opening balance.
  struct Expect {
    int row, column;
    double value;
  };
  for (Expect e : {Expect{1, 10, 250}, {1, 11, 250}, {1, 13, 350}, {1, 38, 250}, {1, 42, 1.0825}, {1, 45, 3},
                   {1, 46, -300.5}, {2, 10, -40}, {2, 11, -15}, {2, 13, 335}, {3, 10, -1000}, {3, 11, -1000},
                   {3, 13, -1500}}) {
    const rx::Cell* n = m.at(e.row, e.column);
    ASSERT_NE(n, nullptr) << e.row << "," << e.column;
    EXPECT_TRUE(n->isNumber());
    EXPECT_DOUBLE_EQ(n->number(), e.value) << e.row << "," << e.column;
    EXPECT_EQ(book.style(*n).numFmtId, 4);
    EXPECT_EQ(book.style(*n).align, "right");
  }
  EXPECT_EQ(m.text(1, 12), "CRDT");
  EXPECT_EQ(m.text(2, 12), "DBIT");
}

TEST_F(WorkbookTest, SignsAmountsByDirectionAndDetails) {
  struct Case {
    const char* name;
    Row columns;
    std::optional<double> amount, detailsAmount;  // nothing: no cell
    const char* direction;
    double balance;
    std::optional<double> batchTotal;
  };
  const Case cases[] = {
      {"debit", {{"Amt", "12.50"}, {"CdtDbtInd", "DBIT"}}, -12.5, -12.5, "DBIT", -12.5, {}},
      {"debit in lower case", {{"Amt", "12.50"}, {"CdtDbtInd", "dbit"}}, -12.5, -12.5, "DBIT", -12.5, {}},
      {"empty direction", {{"Amt", "12.50"}, {"CdtDbtInd", ""}}, 12.5, 12.5, "CRDT", 12.5, {}},
      {"other direction", {{"Amt", "12.50"}, {"CdtDbtInd", "XYZ"}}, 12.5, 12.5, "CRDT", 12.5, {}},
      {"debit detail row",
       {{"Amt", "12.50"}, {"CdtDbtInd", "DBIT"}, {"Details", "TRUE"}, {"AmtDtlsAmt", "3.00"}},
       -12.5, -3, "DBIT", -3, {}},
      {"credit with details false", {{"Amt", "7"}, {"Details", "false"}, {"AmtDtlsAmt", "3"}}, 7, 7, "CRDT", 7, {}},
      {"debit without amount", {{"CdtDbtInd", "DBIT"}}, 0, 0, "DBIT", 0, {}},
      {"credit without amount", {{"CdtDbtInd", "CRDT"}}, {}, {}, "CRDT", 0, {}},
      {"batch debit", {{"Amt", "1"}, {"BtchTtlAmt", "300.5"}, {"BtchCdtDbtInd", "dbit"}}, 1, 1, "CRDT", 1, -300.5},
      {"batch credit", {{"Amt", "1"}, {"BtchTtlAmt", "300.5"}, {"BtchCdtDbtInd", "CRDT"}}, 1, 1, "CRDT", 1, 300.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dataSet());
    tallymar::test::createDataSet();
    addTransaction(row(c.columns));
    exportTo(target());
    ASSERT_FALSE(ErrorModule::bIsError);
    const rx::Sheet m = rx::read(target()).sheet("Mutaties");
    auto number = [&](int column) -> std::optional<double> {
      const rx::Cell* cell = m.at(1, column);
      if (!cell) return std::nullopt;
      EXPECT_TRUE(cell->isNumber());
      return cell->number();
    };
    EXPECT_EQ(number(10), c.amount);
    EXPECT_EQ(number(11), c.detailsAmount);
    EXPECT_EQ(m.text(1, 12), c.direction);
    EXPECT_EQ(number(13), c.balance);
    EXPECT_EQ(number(46), c.batchTotal);
  }
}

TEST_F(WorkbookTest, RunningBalanceIsWrittenToTheCent) {
  // Sums of binary fractions (0.1 + 0.2, -100.1 - 715.21) are written as the cent
  // amounts they stand for, not as 0.30000000000000004 or -815.3099999999999.
  const struct {
    std::vector<std::pair<const char*, const char*>> rows;  // amount, direction
    double closing;
  } cases[] = {
      {{{"0.1", "CRDT"}, {"0.2", "CRDT"}}, 0.3},
      {{{"100.1", "DBIT"}, {"715.21", "DBIT"}}, -815.31},
      {{{"0.004", "DBIT"}, {"0.001", "CRDT"}}, 0},
  };
  for (const auto& c : cases) {
    fs::remove(dataSet());
    tallymar::test::createDataSet();
    for (const auto& [amount, direction] : c.rows) addTransaction(row({{"Amt", amount}, {"CdtDbtInd", direction}}));
    exportTo(target());
    ASSERT_FALSE(ErrorModule::bIsError);
    const rx::Sheet m = rx::read(target()).sheet("Mutaties");
    const rx::Cell* cell = m.at(static_cast<int>(c.rows.size()), 13);
    ASSERT_TRUE(cell && cell->isNumber());
    EXPECT_EQ(cell->number(), c.closing) << c.rows[1].first;
    if (c.closing == 0) {
      EXPECT_FALSE(std::signbit(cell->number()));  // no "-0.00"
    }
  }
}

TEST_F(WorkbookTest, UnreadableDatesBecome1900AndEmptyDatesStayEmpty) {
  RIVIruFUNCT::bUSEvalDT = false;
  tallymar::test::createDataSet();
  addTransaction(row({{"Amt", "1"}, {"CreDtTm", "gisteren"}, {"StmtCreDtTm", "2024-02-30"}, {"ValDt", ""},
                      {"MsgId", "0999-01-01"}}));
  addTransaction(row({{"Amt", "1"}, {"CreDtTm", "0999-01-01"}}));
  exportTo(target());
  ASSERT_FALSE(ErrorModule::bIsError);
  rx::Book book = rx::read(target());
  const rx::Sheet& m = book.sheet("Mutaties");
  for (auto [r, c] : {std::pair{1, 1}, {1, 5}, {2, 1}}) {
    const rx::Cell* d = m.at(r, c);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->number(), 1) << r << "," << c;  // 1900-01-01
    EXPECT_EQ(book.style(*d).numFmtCode, "yyyy-mm-dd");
  }
  EXPECT_EQ(m.at(1, 15), nullptr);
  EXPECT_EQ(m.at(1, 14)->number(), kSerial20240301);
}

// A text longer than a cell holds (a reader takes up to a megabyte) does not fail
// the workbook: its cell holds the first 32,767 characters, and the export names
// the file, the row, the entry's account and statement, the column and what was
// left out, in one file or in part files alike.
TEST_F(WorkbookTest, ATextLongerThanACellHoldsIsCutAndNamed) {
  std::vector<std::string> texts(501);
  for (size_t n = 0; n < texts.size(); ++n) texts[n] = "T" + std::to_string(n);
  texts[80] = "XXX|YYY|ZZZ|VVV|WWW|UUU";
  RIVIruFUNCT::sTeksten.set(std::move(texts));
  struct Case {
    int64_t split;
    std::vector<std::string> files;
    std::vector<std::string> told;
  };
  const std::string account = kAccount;
  const Case cases[] = {
      {0, {"output.xlsx", "output.xlsx"}, {"output.xlsx|2|" + account + "|1|Ustrd|7233", "output.xlsx|3|" + account + "|1|PartyNm|1"}},
      {1,
       {"output_001.XLSX", "output_002.XLSX"},
       {"output_001.XLSX|2|" + account + "|1|Ustrd|7233", "output_002.XLSX|2|" + account + "|1|PartyNm|1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.split);
    RIVIruFUNCT::ISplitSET = c.split;
    fs::remove_all(out_);
    fs::create_directories(out_);
    fs::remove(dataSet());
    tallymar::test::createDataSet();
    addBalance({{"StmtIBAN", kAccount}, {"StmtElctrncSeqNb", "1"}, {"Tp", "OPBD"}, {"Dt", "2024-03-01"},
                {"Amt", "10"}, {"CdtDbtInd", "CRDT"}});
    addTransaction(row({{"Amt", "1"}, {"Ustrd", std::string(40000, 'u')}}));
    addTransaction(row({{"Amt", "2"}, {"PartyNm", std::string(32768, 'p')}, {"AddtlNtryInf", std::string(32767, 'a')}}));
    tallymar::CurrentJob().keepNotes(0);
    exportTo(target());
    ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(tallymar::CurrentJob().notes(), c.told);
    const rx::Book first = rx::read(out_ / c.files[0]);
    EXPECT_TRUE(first.sheet("Mutaties").text(1, 9) == std::string(32767, 'u'));
    const rx::Book second = rx::read(out_ / c.files[1]);
    const int row = c.split == 1 ? 1 : 2;
    EXPECT_TRUE(second.sheet("Mutaties").text(row, 28) == std::string(32767, 'p'));
    EXPECT_TRUE(second.sheet("Mutaties").text(row, 20) == std::string(32767, 'a'));  // as long as a cell holds: whole
  }
}

TEST_F(WorkbookTest, StatementDatesFallBackToTheBookingDateAndKeepTheirDatePart) {
  RIVIruFUNCT::bUSEvalDT = true;
  tallymar::test::createDataSet();
  addBalance({{"StmtIBAN", kAccount}, {"StmtElctrncSeqNb", "1"}, {"Tp", "OPBD"}, {"Dt", "2024-03-01"}, {"Amt", "100"},
              {"CdtDbtInd", "CRDT"}});
  // No value date (a notification): the booking date dates the statement.
  addTransaction(row({{"Amt", "5"}, {"CdtDbtInd", "CRDT"}, {"ValDt", ""}}));
  // A value date with a time zone is the date it names.
  addTransaction(row({{"StmtElctrncSeqNb", "2"}, {"Amt", "7"}, {"CdtDbtInd", "CRDT"}, {"ValDt", "2024-03-01+02:00"}}));
  exportTo(target());
  ASSERT_FALSE(ErrorModule::bIsError);
  rx::Book book = rx::read(target());
  const rx::Sheet& m = book.sheet("Mutaties");
  EXPECT_EQ(m.at(1, 13)->number(), 105);
  ASSERT_NE(m.at(2, 15), nullptr);
  EXPECT_EQ(m.at(2, 15)->number(), kSerial20240301);
}

// A period's first row of a statement whose booking date cannot be read starts the
// running balance on the day the balances count that row on (its value date, else
// its statement's creation date), so the statement's entries before the period
// stand in it: 100 + 10 before the period, + 5.
TEST_F(WorkbookTest, TheRunningBalanceStartsOnTheDayTheFirstRowCountsOn) {
  struct Case {
    const char* name;
    const char *value, *created;
  };
  const Case cases[] = {{"its value date", "2024-03-05", ""}, {"its statement's creation", "", "2024-03-06T09:00:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dataSet());
    tallymar::test::createDataSet();
    RIVIruFUNCT::bUSEvalDT = false;
    RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({kAccount}, false, true, "2024-03-02", "2024-03-31");
    addBalance({{"StmtIBAN", kAccount}, {"StmtElctrncSeqNb", "1"}, {"Tp", "OPBD"}, {"Dt", "2024-02-29"},
                {"Amt", "100"}, {"CdtDbtInd", "CRDT"}});
    addTransaction(row({{"Amt", "10"}, {"CdtDbtInd", "CRDT"}}));
    addTransaction(row({{"Amt", "5"}, {"CdtDbtInd", "CRDT"}, {"BookgDt", "2024-03-1x"}, {"ValDt", c.value},
                        {"StmtCreDtTm", c.created}}));
    exportTo(target());
    ASSERT_FALSE(ErrorModule::bIsError);
    rx::Book book = rx::read(target());
    const rx::Sheet& m = book.sheet("Mutaties");
    ASSERT_NE(m.at(1, 13), nullptr);
    EXPECT_EQ(m.at(1, 13)->number(), 115);
    EXPECT_EQ(m.at(2, 13), nullptr);
  }
  RIVIruFUNCT::sMainFilter = std::string();
}

TEST_F(WorkbookTest, SplitsIntoPartFilesDecidedBeforeWriting) {
  struct Case {
    int rows;
    // Per file: its name, its first sheet and the number of transaction rows.
    std::vector<std::tuple<std::string, std::string, int>> files;
  };
  const Case cases[] = {
      {1, {{"output.xlsx", "Mutaties", 1}}},
      // Rows that fill the parts exactly (as 500,000 rows fill one): one more part
      // follows with a "Mutaties" without rows and the information sheet.
      {2, {{"output_001.XLSX", "Bankmutatie info", 2}, {"output_002.XLSX", "Mutaties", 0}}},
      {4,
       {{"output_001.XLSX", "Bankmutatie info", 2},
        {"output_002.XLSX", "Bankmutatie info", 2},
        {"output_003.XLSX", "Mutaties", 0}}},
      {5,
       {{"output_001.XLSX", "Bankmutatie info", 2},
        {"output_002.XLSX", "Bankmutatie info", 2},
        {"output_003.XLSX", "Mutaties", 1}}},
  };
  RIVIruFUNCT::ISplitSET = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    fs::remove_all(out_);
    fs::create_directories(out_);
    fs::remove(dataSet());
    tallymar::test::createDataSet();
    CAMTMT940::SetBANKalgemeen("IBAN", kAccount);
    addBalance({{"StmtIBAN", kAccount}, {"StmtElctrncSeqNb", "1"}, {"Tp", "OPBD"}, {"Dt", "2024-03-01"},
                {"Amt", "10"}, {"CdtDbtInd", "CRDT"}});
    for (int i = 0; i < c.rows; ++i)
      addTransaction(row({{"Amt", "1"}, {"NtryRef", "E" + std::to_string(i)}, {"BookgDt", "2024-03-0" + std::to_string(i + 1)},
                          {"ValDt", "2024-03-0" + std::to_string(i + 1)}}));
    exportTo(target());
    ASSERT_FALSE(ErrorModule::bIsError);

    std::vector<std::string> expectedNames;
    for (const auto& f : c.files) expectedNames.push_back(std::get<0>(f));
    ASSERT_EQ(outputNames(), expectedNames);

    // One statement over all files: the balance and the entry order run on across them.
    int entry = 0;
    for (const auto& [name, first, rows] : c.files) {
      SCOPED_TRACE(name);
      rx::Book book = rx::read(out_ / name);
      EXPECT_EQ(book.sheets.size(), 2u);
      EXPECT_EQ(book.sheets.front().name, first);
      EXPECT_EQ(book.sheet("Bankmutatie info").text(4, 1), kAccount);
      const rx::Sheet& m = book.sheet("Mutaties");
      EXPECT_EQ(m.usedRows(), rows == 0 ? 0 : rows + 1);
      if (rows > 0) {
        EXPECT_EQ(m.text(0, 0), "MsgId");
      }
      for (int r = 1; r <= rows; ++r, ++entry) {
        EXPECT_EQ(m.text(r, 16), "E" + std::to_string(entry));
        EXPECT_EQ(m.at(r, 13)->number(), 10 + entry + 1);
      }
    }
    EXPECT_EQ(entry, c.rows);
    EXPECT_EQ(tallymar::CurrentJob().current(), c.rows);
  }
}

// A workbook of these sheets, as an earlier export or another program left it.
void writeWorkbookOf(const fs::path& file, std::initializer_list<const char*> sheets) {
  tallymar::xlsx::Workbook book(file);
  for (const char* sheet : sheets) book.addWorksheet(sheet);
  book.save();
}

// An export replaces the part files an earlier export to its target left, in the
// commit that puts its own files in place, whether it comes in parts itself or
// whole: the folder never shows this export beside parts of another. Files that
// are no part of that series (another name, a number past a gap) stay; so does a
// file under a part's name that is no workbook of the export's two sheets (a text
// of the user's, a result list's workbook), named in the messages.
TEST_F(WorkbookTest, AnExportReplacesTheEarlierExportsPartFilesWhateverItsShape) {
  tallymar::test::UseNumberedTexts({{285, "T285<XXX>"}});
  struct Case {
    const char* label;
    int64_t split;
    std::vector<std::string> names;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"whole",
       0,
       {"other_001.XLSX", "output.xlsx", "output_002.XLSX", "output_004.XLSX", "output_006.XLSX"},
       {"T285<output_002.XLSX>", "T285<output_004.XLSX>"}},
      {"in two parts",
       3,
       {"other_001.XLSX", "output_001.XLSX", "output_002.XLSX", "output_004.XLSX", "output_006.XLSX"},
       {"T285<output_004.XLSX>"}},
  };
  tallymar::test::createDataSet();
  for (int i = 0; i < 4; ++i) addTransaction(row({{"Amt", "1"}, {"NtryRef", "E" + std::to_string(i)}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(out_);
    fs::create_directories(out_);
    // Parts 1 and 3 an earlier export's, in either order of their sheets; 2 a
    // text of the user's; 4 a result list's workbook; 6 past a gap.
    writeWorkbookOf(out_ / "output_001.XLSX", {"Bankmutatie info", "Mutaties"});
    tallymar::test::writeFile(out_ / "output_002.XLSX", "the user's own notes");
    writeWorkbookOf(out_ / "output_003.XLSX", {"Mutaties", "Bankmutatie info"});
    writeWorkbookOf(out_ / "output_004.XLSX", {"Mutaties"});
    writeWorkbookOf(out_ / "output_006.XLSX", {"Mutaties", "Bankmutatie info"});
    writeWorkbookOf(out_ / "other_001.XLSX", {"Mutaties", "Bankmutatie info"});
    RIVIruFUNCT::ISplitSET = c.split;
    tallymar::CurrentJob().keepNotes(0);
    exportTo(target());
    ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(outputNames(), c.names);
    std::vector<std::string> told = tallymar::CurrentJob().notes();
    std::erase_if(told, [](const std::string& note) { return !note.starts_with("T285"); });
    EXPECT_EQ(told, c.told);
    if (c.split == 0) {
      EXPECT_EQ(tallymar::test::readFile(out_ / "output_002.XLSX"), "the user's own notes");
    }
    EXPECT_EQ(rx::read(out_ / "output_004.XLSX").sheet("Mutaties").usedRows(), 0);
    int rows = 0;
    for (const std::string& name : c.names)
      if (name == "output.xlsx" || (c.split != 0 && (name == "output_001.XLSX" || name == "output_002.XLSX")))
        rows += rx::read(out_ / name).sheet("Mutaties").usedRows() - 1;
    EXPECT_EQ(rows, 4);
  }
}

// Part files are written side by side; together they hold the cells one file
// holds, in the same order: rows stored out of the export's order (two accounts,
// statements split over parts), detail rows, each statement's running balance
// carried over a part boundary, and the rows of statements of balances only
// (before, between and after the others) in their places.
TEST_F(WorkbookTest, PartFilesHoldTheRowsOfOneFileInOrder) {
  tallymar::test::createDataSet();
  const char* accounts[] = {"NL91ABNA0417164300", "NL20INGB0001234567"};
  for (const char* account : accounts)
    for (int seq = 1; seq <= 3; ++seq)
      addBalance({{"StmtIBAN", account},
                  {"StmtElctrncSeqNb", std::to_string(seq)},
                  {"Tp", "PRCD"},
                  {"Dt", "2024-03-0" + std::to_string(seq)},
                  {"Amt", std::to_string(100 * seq)},
                  {"CdtDbtInd", "CRDT"}});
  // Statements of balances only: a quiet day before and after each account's
  // statements, and one on the day of NL91's second.
  const std::tuple<const char*, const char*, const char*> quiet[] = {
      {"NL91ABNA0417164300", "0", "2024-02-29"}, {"NL91ABNA0417164300", "4", "2024-03-04"},
      {"NL20INGB0001234567", "0", "2024-02-29"}, {"NL20INGB0001234567", "4", "2024-03-04"},
      {"NL91ABNA0417164300", "9", "2024-03-02"}};
  for (const auto& [account, seq, day] : quiet)
    addBalance({{"StmtIBAN", account}, {"StmtElctrncSeqNb", seq}, {"Tp", "CLBD"}, {"Dt", day}, {"Amt", "7"},
                {"CdtDbtInd", "CRDT"}, {"Ccy", "EUR"}});
  // Statement by statement, the accounts taking turns: not the export's order.
  int n = 0;
  for (int seq = 1; seq <= 3; ++seq)
    for (const char* account : accounts)
      for (int i = 0; i < 5; ++i, ++n) {
        const std::string day = "2024-03-0" + std::to_string(seq);
        Row r{{"StmtIBAN", account},
              {"StmtElctrncSeqNb", std::to_string(seq)},
              {"BookgDt", day},
              {"ValDt", day},
              {"NtryRef", "E" + std::to_string(n)},
              {"Amt", std::to_string(n + 1) + ".25"},
              {"CdtDbtInd", n % 3 == 0 ? "DBIT" : "CRDT"}};
        if (n % 4 == 0) {
          r["Details"] = "true";
          r["AmtDtlsAmt"] = "0.5";
        }
        addTransaction(r);
      }

  auto cellsOf = [](const rx::Sheet& sheet, int fromRow, std::vector<std::vector<std::string>>& rows) {
    for (int r = fromRow; r < sheet.usedRows(); ++r) {
      std::vector<std::string> cells;
      for (int c = 0; c < 48; ++c) {
        const rx::Cell* cell = sheet.at(r, c);
        cells.push_back(cell ? cell->type + ":" + cell->text : "-");
      }
      rows.push_back(cells);
    }
  };
  RIVIruFUNCT::ISplitSET = 0;
  exportTo(target());
  ASSERT_FALSE(ErrorModule::bIsError);
  std::vector<std::vector<std::string>> whole;
  const rx::Book one = rx::read(target());
  cellsOf(one.sheet("Mutaties"), 1, whole);
  ASSERT_EQ(whole.size(), 35u);
  // The accounts' first rows are their quiet days before the others: the
  // statement, its balance and its day, without amount or direction.
  for (size_t at : {0u, 17u}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(whole[at][4], "inlineStr:0");
    EXPECT_EQ(whole[at][10], "-");
    EXPECT_EQ(whole[at][12], "-");
    EXPECT_EQ(whole[at][13], ":7");
    EXPECT_NE(whole[at][14], "-");
  }
  EXPECT_EQ(whole.front()[6], "inlineStr:NL20INGB0001234567");
  EXPECT_EQ(whole[16][4], "inlineStr:4");
  EXPECT_EQ(whole[28][4], "inlineStr:9");
  EXPECT_EQ(whole.back()[4], "inlineStr:4");

  fs::remove(target());
  RIVIruFUNCT::ISplitSET = 7;
  exportTo(target());
  ASSERT_FALSE(ErrorModule::bIsError);
  std::vector<std::vector<std::string>> parts;
  for (int p = 1; p <= 5; ++p) {
    SCOPED_TRACE(p);
    const fs::path file = tallymar::xlsx::partFilePath(target(), p);
    ASSERT_TRUE(fs::exists(file));
    const rx::Book book = rx::read(file);
    const rx::Sheet& m = book.sheet("Mutaties");
    EXPECT_EQ(m.usedRows(), 8);
    cellsOf(m, 1, parts);
  }
  // The rows fill five parts exactly: a sixth follows without rows.
  const rx::Book last = rx::read(tallymar::xlsx::partFilePath(target(), 6));
  EXPECT_EQ(last.sheets.front().name, "Mutaties");
  EXPECT_EQ(last.sheet("Mutaties").usedRows(), 0);
  EXPECT_FALSE(fs::exists(tallymar::xlsx::partFilePath(target(), 7)));
  EXPECT_EQ(parts, whole);
  // Progress counts the transactions.
  EXPECT_EQ(tallymar::CurrentJob().current(), 30);
}

TEST_F(WorkbookTest, InformationSheetShowsSummaryAndFileRecords) {
  tallymar::test::createDataSet();
  const std::vector<std::pair<std::string, std::string>> summary = {
      {"IBAN", "NL01 | NL02"},   {"transactions", "3"},      {"transactionsCdt", "2"},
      {"transactionsDbt", "1"},  {"TOTamtCdt", "12.50"},     {"TOTamtDbt", "3.00"},
      {"StartDate", "2024-03-01"}, {"EndDate", "2024-03-31"}, {"FileCount", "3"}};
  for (const auto& [k, v] : summary) CAMTMT940::SetBANKalgemeen(k, v);
  addTransaction(row({{"Amt", "1"}, {"CdtDbtInd", "CRDT"}}));  // an export writes only what holds rows
  CAMTMT940::SetBANKalgemeen("FILE000", "jan|feb.xml|CAMT|2");  // a name holding "|"
  CAMTMT940::SetBANKalgemeen("FILE002", "mrt.sta|MT940|1");     // FILE001: a file that was not recognised
  exportTo(target());
  ASSERT_FALSE(ErrorModule::bIsError);

  rx::Book book = rx::read(target());
  const rx::Sheet& info = book.sheet("Bankmutatie info");
  EXPECT_EQ(info.widths.at(0), 35);
  EXPECT_EQ(info.widths.at(1), 100);
  for (auto [r, c, text] : {std::tuple{0, 0, "Bank info"}, {3, 0, "Veld"}, {3, 1, "Info"}, {14, 0, "File nr."},
                            {14, 1, "File name"}}) {
    ASSERT_NE(info.at(r, c), nullptr);
    EXPECT_EQ(info.text(r, c), text);
    EXPECT_TRUE(book.style(*info.at(r, c)).bold) << text;
  }
  EXPECT_EQ(info.text(14, 2), "Transactions");
  EXPECT_FALSE(book.style(*info.at(14, 2)).bold);

  const char* labels[] = {"IBAN(s)",           "TOTAL transactions", "CREDIT transactions",
                          "DEBIT transactions", "CREDIT Amnt total", "DEBIT Amnt total",
                          "Start date",        "End date",           "File count"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(info.text(4 + i, 0), labels[i]);
    EXPECT_EQ(info.text(4 + i, 1), summary[static_cast<size_t>(i)].second);
    EXPECT_TRUE(info.at(4 + i, 1)->isText());  // counts, amounts and dates as stored text
    EXPECT_FALSE(book.style(*info.at(4 + i, 1)).bold);
    EXPECT_EQ(book.style(*info.at(4 + i, 1)).align, "left");
  }
  EXPECT_EQ(info.text(15, 0), "1");
  EXPECT_EQ(info.text(15, 1), "jan|feb.xml");
  EXPECT_EQ(info.text(15, 2), "2");
  EXPECT_EQ(info.text(16, 0), "2");
  EXPECT_EQ(info.text(16, 1), "");
  EXPECT_EQ(info.text(17, 0), "3");
  EXPECT_EQ(info.text(17, 1), "mrt.sta");
  EXPECT_EQ(info.text(17, 2), "1");
  EXPECT_EQ(info.usedRows(), 1 + 1 + 9 + 1 + 3);

  CAMTMT940::SetBANKalgemeen("FileCount", "");
  exportTo(target());
  const rx::Sheet again = rx::read(target()).sheet("Bankmutatie info");
  EXPECT_EQ(again.text(14, 1), "File name");
  EXPECT_EQ(again.at(15, 0), nullptr);
}

TEST_F(WorkbookTest, DataFailuresAreReportedAndKeepTheOldTarget) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* report;
  };
  const Case cases[] = {
      {"query fails", [] { tallymar::test::query("DROP TABLE Transactions"); }, "no such table: Transactions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dataSet());
    tallymar::test::createDataSet();
    c.prepare();
    tallymar::test::writeFile(target(), "old");
    ErrorModule::sErrorData.set({});
    ErrorModule::bIsError = false;
    exportTo(target());
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(errorReportHas(c.report));
    EXPECT_EQ(tallymar::test::readFile(target()), "old");
    EXPECT_EQ(outputNames(), std::vector<std::string>{"output.xlsx"});
  }
}

TEST_F(WorkbookTest, NoDataSetWritesNothingReportsItAndEndsTheJob) {
  exportTo(target());
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_TRUE(tallymar::test::errorReportHas("Geen gegevens / no data set"));
  EXPECT_TRUE(outputNames().empty());
}

TEST_F(WorkbookTest, CancelledExportLeavesNoFile) {
  tallymar::test::createDataSet();
  addTransaction(row({{"Amt", "1"}}));
  CAMTMT940::bCancel = true;
  exportTo(target());
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_TRUE(outputNames().empty());
}

// Only a job window shows the query phase: without one nothing waits for it, however
// long a window could hold it. A wait would run into the cancel that ends the test's
// patience, and leave no file.
TEST_F(WorkbookTest, WithoutAWindowTheQueryPhaseIsNotHeld) {
  tallymar::test::createDataSet();
  addTransaction(row({{"Amt", "1"}}));
  tallymar::exports::setQueryPause(std::chrono::hours(1));
  std::promise<void> done;
  std::thread patience([ended = done.get_future()] {
    if (ended.wait_for(std::chrono::seconds(30)) != std::future_status::ready) CAMTMT940::bCancel = true;
  });
  exportTo(target());
  done.set_value();
  patience.join();
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_EQ(outputNames(), std::vector<std::string>{"output.xlsx"});
}

TEST_F(WorkbookTest, NumbersStayNumbersUnderADecimalCommaLocale) {
  tallymar::test::DutchLocale dutch;
  if (!dutch.get()) GTEST_SKIP() << "nl_NL.UTF-8 cannot be compiled here";
  tallymar::test::createDataSet();
  addTransaction(row({{"Amt", "12.5"}}));
  {
    tallymar::test::ThreadLocale onThisThread(dutch.get());
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 12.5);
    ASSERT_STREQ(probe, "12,5");  // the library's printf would write a comma here
    exportTo(target());
  }
  ASSERT_FALSE(ErrorModule::bIsError);
  const rx::Sheet m = rx::read(target()).sheet("Mutaties");
  EXPECT_EQ(m.text(1, 10), "12.5");
  EXPECT_EQ(m.widths.at(1), 14);
}

}  // namespace

