#include "store/statement_tally.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/db.h"
#include "store/row_writer.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::StatementTally;
using tallymar::rows::BalanceRow;
using tallymar::rows::RowWriter;
using tallymar::rows::TransactionRow;
namespace tx = tallymar::rows::tx;
namespace bal = tallymar::rows::bal;

namespace {

// A row to write: a balance where `isBalance` is set, else a transaction.
struct Written {
  bool isBalance = false;
  TransactionRow row;
  BalanceRow balance;
};

class StatementTallyTest : public StoreTest {
 protected:
  // Writes the rows through a row writer that feeds `tally`, in the order given.
  void write(const std::vector<Written>& rows, StatementTally& tally) {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
    db.execute("BEGIN TRANSACTION");
    RowWriter writer(db, &tally);
    for (const Written& w : rows) {
      if (w.isBalance) writer.balance(w.balance);
      else writer.transaction(w.row);
    }
    writer.finish();
    db.execute("COMMIT");
  }
  StatementTally readBack() {
    tallymar::db::Connection db;
    EXPECT_TRUE(db.open(dataSet(), /*create=*/false));
    StatementTally read;
    read.readBack(db, 0, 1 << 30, 0, 1 << 30);
    return read;
  }
};

Written balance(const std::string& account, const std::string& type, const std::string& amount,
                const std::string& direction, const std::string& date, const std::string& ccy = "EUR") {
  Written w;
  w.isBalance = true;
  w.balance.put(bal::StmtIBAN, account);
  w.balance.put(bal::StmtId, "S-" + account);
  w.balance.put(bal::StmtElctrncSeqNb, "1");
  w.balance.put(bal::FileName, "in.xml");
  w.balance.put(bal::Tp, type);
  w.balance.put(bal::Amt, amount);
  w.balance.put(bal::Ccy, ccy);
  w.balance.put(bal::CdtDbtInd, direction);
  w.balance.put(bal::Dt, date);
  return w;
}

Written entry(const std::string& account, const std::string& number, const std::string& amount,
              const std::string& direction, const std::string& booked) {
  Written w;
  TransactionRow& r = w.row;
  r.put(tx::StmtIBAN, account);
  r.put(tx::StmtId, "S-" + account);
  r.put(tx::StmtElctrncSeqNb, "1");
  r.put(tx::FileName, "in.xml");
  r.put(tx::MsgId, "MSG-1");
  r.put(tx::NTRYcount, number);
  r.put(tx::Amt, amount);
  r.put(tx::CdtDbtInd, direction);
  r.put(tx::BookgDt, booked);
  r.put(tx::Details, "false");
  r.put(tx::Ustrd, "payment " + number);
  return w;
}

Written detail(Written w, const std::string& detailAmount, const std::string& direction) {
  w.row.put(tx::Details, "true");
  if (detailAmount != "none") w.row.put(tx::AmtDtlsAmt, detailAmount);
  else w.row.unset(tx::AmtDtlsAmt);
  w.row.put(tx::CdtDbtInd, direction);
  return w;
}

void expectSame(const StatementTally::Statement& a, const StatementTally::Statement& b) {
  EXPECT_EQ(a.account, b.account);
  EXPECT_EQ(a.sequence, b.sequence);
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.fileName, b.fileName);
  EXPECT_TRUE(a.entries == b.entries);
  EXPECT_TRUE(a.booked == b.booked);
  EXPECT_TRUE(a.bookedByEntry == b.bookedByEntry);
  EXPECT_TRUE(a.balances == b.balances);
  EXPECT_EQ(a.firstDay, b.firstDay);
  EXPECT_EQ(a.lastDay, b.lastDay);
  EXPECT_EQ(a.balanced, b.balanced);
  EXPECT_EQ(a.hasOpening, b.hasOpening);
  EXPECT_EQ(a.hasClosing, b.hasClosing);
  EXPECT_EQ(a.openingDate, b.openingDate);
  EXPECT_EQ(a.closingDate, b.closingDate);
  EXPECT_EQ(a.currency, b.currency);
  EXPECT_EQ(a.opening, b.opening);
  EXPECT_EQ(a.closing, b.closing);
  EXPECT_EQ(a.movements, b.movements);
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.balanceRows, b.balanceRows);
  EXPECT_EQ(std::tie(a.firstRow, a.lastRow, a.firstBalanceRow, a.lastBalanceRow),
            std::tie(b.firstRow, b.lastRow, b.firstBalanceRow, b.lastBalanceRow));
}

}  // namespace

// What the row writer hands over gives the very figures a read of the stored rows
// gives: number columns keep a number however it was written (a plus sign,
// blanks, trailing zeros, an exponent, a whole number in a REAL column), and a
// text that is no number stays that text. Balances may come after the entries
// (as MT940 writes its closing balance).
TEST_F(StatementTallyTest, WhatTheWriterHandsOverEqualsWhatIsReadBack) {
  createDataSet();
  const std::string a = "NL91ABNA0417164300", b = "DE89370400440532013000";
  std::vector<Written> rows = {
      balance(a, "OPBD", "100.00", "CRDT", "2024-02-29"),
      entry(a, "1", "30.00", "CRDT", "2024-03-01"),
      entry(a, "2", "+12.50", "DBIT", "2024-03-01T10:00:00"),
      entry(a, "003", " 7 ", "CRDT", "2024-03-01"),
      entry(a, "4", "1e1", "DBIT", "2024-03-01"),
      entry(a, "5", "5.", "CRDT", "2024-03-01"),
      entry(a, "6", ".5", "CRDT", "2024-03-01"),
      entry(a, "7", "12", "CRDT", "2024-03-01"),
      entry(a, "8", "abc", "CRDT", "2024-03-01"),
      entry(a, "9", "", "CRDT", "2024-03-01"),
      entry(a, "x", "1.000000000000000001", "CRDT", "2024-03-01"),
      detail(entry(a, "10", "20.00", "CRDT", "2024-03-01"), "8.00", "CRDT"),
      detail(entry(a, "10", "20.00", "CRDT", "2024-03-01"), "none", "CRDT"),
      detail(entry(a, "10", "20.00", "CRDT", "2024-03-01"), "none", "CRDT"),
      detail(entry(a, "11", "20.00", "DBIT", "2024-03-01"), "", "DBIT"),
      balance(a, "CLBD", "150.5", "CRDT", "2024-03-01"),
      balance(a, "FWAV", "1e2", "CRDT", "2024-03-09"),
      entry(b, "12", "1.10", "DBIT", ""),
      balance(b, "CLBD", "3", "DBIT", "2024-03-02", ""),
  };
  rows[3].row.put(tx::BtchNbOfTxs, "2.0");
  rows[4].row.put(tx::XchgRate, "1.0850000");
  rows[5].row.put(tx::InstdAmt, "-0");
  rows[17].row.unset(tx::BookgDt);
  rows[17].row.put(tx::ValDt, "2024-03-02");

  StatementTally written;
  write(rows, written);
  ASSERT_TRUE(written.fed());
  const std::vector<StatementTally::Statement> fromWriter = written.statements();
  const StatementTally read = readBack();
  ASSERT_TRUE(read.fed());
  const std::vector<StatementTally::Statement> fromRead = read.statements();
  ASSERT_EQ(fromWriter.size(), 2u);
  ASSERT_EQ(fromRead.size(), fromWriter.size());
  for (size_t i = 0; i < fromRead.size(); ++i) {
    SCOPED_TRACE(i);
    expectSame(fromWriter[i], fromRead[i]);
  }

  // The figures themselves: 30 - 12.50 + 7 - 10 + 5 + 0.5 + 12 + 1 (a detail of
  // its own 8.00 and the entry's 20.00 once for its details without an amount; an
  // empty detail amount counts as nothing).
  const StatementTally::Statement& s = fromWriter[0];
  EXPECT_EQ(s.account, a);
  EXPECT_EQ(s.opening, 100000);
  EXPECT_EQ(s.closing, 150500);
  EXPECT_EQ(s.movements, 30000 - 12500 + 7000 - 10000 + 5000 + 500 + 12000 + 1000 + 8000 + 20000);
  EXPECT_EQ(s.currency, "EUR");
  EXPECT_EQ(s.firstDay, "2024-03-01");
  EXPECT_EQ(s.lastDay, "2024-03-01");  // the forward balance's day widens nothing
  EXPECT_EQ(s.rows.size(), 14u);
  EXPECT_EQ(s.balanceRows.size(), 3u);
  EXPECT_EQ(fromWriter[1].closing, -3000);
  EXPECT_EQ(fromWriter[1].firstDay, "2024-03-02");

  // What it books: every row, and every entry with its details as one; the keys
  // read back from the data set (between its first and last rowid, of its source
  // alone) sum to the same.
  EXPECT_EQ(s.booked.rows, 14);
  EXPECT_EQ(s.bookedByEntry.rows, 12);
  EXPECT_EQ(s.closingDate, "2024-03-01");
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
  for (const StatementTally::Statement& statement : fromWriter) {
    tallymar::BookedSums stored;
    for (const auto& key : StatementTally::storedEntryKeys(db, statement)) stored.add(key);
    EXPECT_TRUE(stored == statement.booked) << statement.account;
  }
}

// A statement is the same statement wherever and whenever it was read (message,
// entry numbers, file) and another one where any value it holds differs, down to
// how a text is written; a number is the same number however it is written.
TEST_F(StatementTallyTest, DigestsTellStatementsApartByWhatTheyHold) {
  struct Case {
    const char* what;
    int column;
    std::string value;
    bool same;
    bool booksTheSame;  // what it books, whatever format wrote it
  };
  const Case cases[] = {
      {"another message", tx::MsgId, "MSG-2", true, true},
      {"another entry number", tx::NTRYcount, "99", true, true},
      {"another file", tx::FileName, "again.xml", true, true},
      {"an amount written otherwise", tx::Amt, "30.000", true, true},
      {"another amount", tx::Amt, "30.01", false, false},
      {"another direction", tx::CdtDbtInd, "DBIT", false, false},
      {"another text", tx::Ustrd, "payment 1 ", false, true},
      {"a text left out", tx::Ustrd, "", false, true},
      {"another booking day", tx::BookgDt, "2024-03-02", false, false},
      {"another value day", tx::ValDt, "2024-03-04", false, false},
  };
  createDataSet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatementTally first, second;
    Written w = entry("NL91ABNA0417164300", "1", "30.00", "CRDT", "2024-03-01");
    write({w}, first);
    w.row.put(c.column, c.value);
    write({w}, second);
    const auto one = first.statements(), other = second.statements();
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(one[0].entries == other[0].entries, c.same);
    EXPECT_EQ(one[0].booked == other[0].booked, c.booksTheSame);
    EXPECT_EQ(one[0].bookedByEntry == other[0].bookedByEntry, c.booksTheSame);
  }
}

// A row handed over by the writer takes shortcuts the stored row does not: a
// number column written as the Amt text takes Amt's value, a value date that is
// the booking date is checked once, an entry whose details sum to its first row's
// amount is booked by that row's key, a short text is loaded a word at a time.
// Each gives the figures of the stored rows read back, and a text that differs
// in any one byte, at any size under a word, is another row.
TEST_F(StatementTallyTest, WrittenRowsShortcutsGiveTheStoredRowsFigures) {
  createDataSet();
  const std::string a = "NL91ABNA0417164300";
  std::vector<Written> rows;
  for (const char* amount : {" 7 ", "1e1", "abc", "-0", "", "30.00", "12"}) {
    Written w = entry(a, "1", amount, "CRDT", "2024-03-01");
    w.row.put(tx::InstdAmt, amount);
    w.row.put(tx::BtchTtlAmt, amount);
    w.row.put(tx::BtchNbOfTxs, amount);  // an INTEGER column keeps a whole number whole
    w.row.put(tx::ValDt, "2024-03-01");
    rows.push_back(w);
  }
  rows[1].row.put(tx::BookgDt, "2024-02-30");  // no day: the same text as value date is none either
  rows[1].row.put(tx::ValDt, "2024-02-30");
  rows[2].row.put(tx::ValDt, "2024-03-01T09:00");
  rows[3].row.unset(tx::BookgDt);
  // Details that sum to the first one's amount, and details that do not.
  rows.push_back(detail(entry(a, "20", "10.00", "CRDT", "2024-03-02"), "10.00", "CRDT"));
  rows.push_back(detail(entry(a, "20", "10.00", "CRDT", "2024-03-02"), "2.50", "CRDT"));
  rows.push_back(detail(entry(a, "20", "10.00", "CRDT", "2024-03-02"), "2.50", "DBIT"));
  rows.push_back(detail(entry(a, "21", "4.00", "CRDT", "2024-03-03"), "4.00", "CRDT"));
  rows.push_back(detail(entry(a, "21", "4.00", "CRDT", "2024-03-03"), "1.00", "CRDT"));
  rows.back().row.put(tx::ValDt, "2024-03-05");

  StatementTally written;
  write(rows, written);
  const std::vector<StatementTally::Statement> fromWriter = written.statements();
  const std::vector<StatementTally::Statement> fromRead = readBack().statements();
  ASSERT_EQ(fromWriter.size(), 1u);
  ASSERT_EQ(fromRead.size(), 1u);
  expectSame(fromWriter[0], fromRead[0]);
  EXPECT_EQ(fromWriter[0].bookedByEntry.rows, 9);

  // One byte changed, at each place of each size of a short text.
  std::vector<tallymar::RowsDigest> seen;
  for (const std::string text : {"q", "qr", "qrs", "qrst", "qrstu", "qrstuv", "qrstuvw"}) {
    for (size_t at = 0; at <= text.size(); ++at) {
      std::string changed = text;
      if (at < text.size()) changed[at] = 'z';
      Written w = entry(a, "1", "1.00", "CRDT", "2024-03-01");
      w.row.put(tx::Ustrd, changed);
      StatementTally tally;
      write({w}, tally);
      const auto found = tally.statements();
      ASSERT_EQ(found.size(), 1u);
      for (const tallymar::RowsDigest& other : seen) EXPECT_FALSE(other == found[0].entries) << changed;
      seen.push_back(found[0].entries);
    }
  }
}

// The row writer's rows are added to their source as they come; where a source is
// not one statement, the statements are made from the stored rows read back. In
// every shape the figures, and the runs of rowids by which a statement's rows are
// removed, are those of the stored rows read back, and each run holds that
// statement's rows alone.
TEST_F(StatementTallyTest, EveryShapeGivesTheFiguresOfTheStoredRows) {
  const std::string a = "NL91ABNA0417164300", b = "DE89370400440532013000";
  auto unnamed = [](Written w) {
    w.balance.unset(bal::StmtId);
    w.balance.unset(bal::FileName);
    return w;
  };
  auto fromFile = [](Written w, const std::string& file) {
    w.row.put(tx::FileName, file);
    return w;
  };
  struct Case {
    const char* what;
    std::vector<Written> rows;
    size_t statements;
    size_t forgetRows = 0, forgetBalances = 0;  // taken back by the reader at the end
  };
  const Case cases[] = {
      {"statements whose rows alternate",
       {balance(a, "OPBD", "100", "CRDT", "2024-03-01"), balance(b, "OPBD", "5", "CRDT", "2024-03-01"),
        entry(a, "1", "30", "CRDT", "2024-03-01"), entry(b, "2", "1", "DBIT", "2024-03-01"),
        detail(entry(a, "3", "20", "CRDT", "2024-03-01"), "none", "CRDT"),
        detail(entry(a, "3", "20", "CRDT", "2024-03-01"), "none", "CRDT"), entry(b, "4", "2", "DBIT", "2024-03-01"),
        detail(entry(a, "3", "20", "CRDT", "2024-03-01"), "5", "CRDT"), balance(a, "CLBD", "150", "CRDT", "2024-03-01"),
        balance(b, "CLBD", "2", "CRDT", "2024-03-01")},
       2},
      {"two statements of one number and file told apart by their balances",
       {balance(a, "OPBD", "100", "CRDT", "2024-03-01"), balance(a, "CLBD", "130", "CRDT", "2024-03-01"),
        entry(a, "1", "30", "CRDT", "2024-03-01"), balance(a, "OPBD", "130", "CRDT", "2024-03-02"),
        balance(a, "CLBD", "120", "CRDT", "2024-03-02"), entry(a, "2", "10", "DBIT", "2024-03-02")},
       2},
      {"balances naming no identification and file, rows of two files",
       {unnamed(balance(a, "OPBD", "100", "CRDT", "2024-03-01")), entry(a, "1", "30", "CRDT", "2024-03-01"),
        fromFile(entry(a, "2", "10", "DBIT", "2024-03-01"), "other.xml"),
        unnamed(balance(a, "CLBD", "120", "CRDT", "2024-03-01"))},
       1},
      {"a detail's entry number again after another",
       {detail(entry(a, "5", "20", "CRDT", "2024-03-01"), "none", "CRDT"),
        detail(entry(a, "6", "10", "CRDT", "2024-03-01"), "none", "CRDT"),
        detail(entry(a, "5", "20", "CRDT", "2024-03-01"), "none", "CRDT")},
       1},
      {"a detail's entry number that is no number",
       {detail(entry(a, "x5", "20", "CRDT", "2024-03-01"), "none", "CRDT"),
        detail(entry(a, "x5", "20", "CRDT", "2024-03-01"), "none", "CRDT")},
       1},
      {"rows the reader took back",
       {balance(a, "OPBD", "100", "CRDT", "2024-03-01"), entry(a, "1", "30", "CRDT", "2024-03-01"),
        balance(a, "CLBD", "130", "CRDT", "2024-03-01"), balance(b, "OPBD", "5", "CRDT", "2024-03-01"),
        entry(b, "2", "1", "DBIT", "2024-03-01"), entry(b, "3", "1", "DBIT", "2024-03-01")},
       1, 2, 1},
  };
  createDataSet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatementTally written;
    write(c.rows, written);
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
    if (c.forgetRows + c.forgetBalances != 0) {
      written.forgetLast(c.forgetRows, c.forgetBalances);
      db.execute("DELETE FROM Transactions WHERE rowid > (SELECT MAX(rowid) FROM Transactions) - " +
                 std::to_string(c.forgetRows));
      db.execute("DELETE FROM Balansen WHERE rowid > (SELECT MAX(rowid) FROM Balansen) - " +
                 std::to_string(c.forgetBalances));
    }
    const std::vector<StatementTally::Statement> fromWriter = written.statements(db);
    const std::vector<StatementTally::Statement> fromRead = readBack().statements();
    ASSERT_EQ(fromWriter.size(), c.statements);
    ASSERT_EQ(fromRead.size(), c.statements);
    for (size_t i = 0; i < fromRead.size(); ++i) {
      SCOPED_TRACE(i);
      expectSame(fromWriter[i], fromRead[i]);
      for (const auto& [table, runs] : {std::pair{"Transactions", &fromWriter[i].rows},
                                        std::pair{"Balansen", &fromWriter[i].balanceRows}}) {
        int64_t inRuns = 0;
        for (const tallymar::RowidRuns::Run& run : runs->runs()) {
          auto count = db.prepare(std::string("SELECT COUNT(*), SUM(StmtIBAN <> ?) FROM ") + table +
                                  " WHERE rowid BETWEEN ? AND ?");
          count.bind(1, fromWriter[i].account).bind(2, run.first).bind(3, run.last);
          ASSERT_TRUE(count.step());
          inRuns += count.integer(0);
          EXPECT_EQ(count.integer(1), 0) << table;  // no row of another statement
        }
        EXPECT_EQ(inRuns, static_cast<int64_t>(runs->size())) << table;
      }
    }
    db.execute("DELETE FROM Transactions");
    db.execute("DELETE FROM Balansen");
  }
}

namespace {

// `w` as a row or balance of the statement numbered `sequence` of its account
// (an identification of its own, as each statement of a CAMT file has).
Written numbered(Written w, const std::string& sequence, const std::string& id = "") {
  const std::string account = w.isBalance ? w.balance.text[bal::StmtIBAN] : w.row.text[tx::StmtIBAN];
  const std::string identification = id.empty() ? "S-" + account + "-" + sequence : id;
  if (w.isBalance) {
    w.balance.put(bal::StmtElctrncSeqNb, sequence);
    w.balance.put(bal::StmtId, identification);
  } else {
    w.row.put(tx::StmtElctrncSeqNb, sequence);
    w.row.put(tx::StmtId, identification);
  }
  return w;
}

// The same statements, one by one.
void expectSameStatements(const std::vector<StatementTally::Statement>& a,
                          const std::vector<StatementTally::Statement>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    expectSame(a[i], b[i]);
  }
}

// How many files in `folder` this process holds open: the scratch database's
// name is removed at once, so only its open descriptor tells it is there.
int openFilesIn(const std::filesystem::path& folder) {
  int found = 0;
  const std::string prefix = std::filesystem::canonical(folder).string() + "/";
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), ec);
    if (!ec && target.string().rfind(prefix, 0) == 0) ++found;
  }
  return found;
}

// The temporary folder is a fresh one while it lives.
class TemporaryFolder {
 public:
  // `missing`: the temporary folder named is not there.
  explicit TemporaryFolder(bool missing = false) {
    if (const char* before = std::getenv("TMPDIR")) previous_ = before;
    setenv("TMPDIR", (missing ? folder_.path() / "gone" : folder_.path()).c_str(), 1);
  }
  ~TemporaryFolder() {
    if (previous_)
      setenv("TMPDIR", previous_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TempDir folder_;
  std::optional<std::string> previous_;
};

// Statements of the shapes files have, one after the other, more of them than the
// tally keeps open: the days `first` to `last` (of March) of two accounts.
std::vector<Written> manyStatements(int first, int last) {
  const std::string accounts[] = {"NL91ABNA0417164300", "DE89370400440532013000"};
  std::vector<Written> rows;
  for (int day = first; day <= last; ++day) {
    const std::string date = "2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    for (const std::string& a : accounts) {
      const std::string number = std::to_string(day);
      const Written opening = numbered(balance(a, "OPBD", "100", "CRDT", date), number),
                    closing = numbered(balance(a, "CLBD", "125", "CRDT", date), number);
      std::vector<Written> entries;
      for (const char* amount : {"30", "5"})
        entries.push_back(numbered(entry(a, number, amount, amount[0] == '5' ? "DBIT" : "CRDT", date), number));
      switch (day % 4) {
        case 0:  // both balances, then the entries (CAMT)
          rows.insert(rows.end(), {opening, closing});
          rows.insert(rows.end(), entries.begin(), entries.end());
          break;
        case 1:  // the entries between the balances (MT940)
          rows.push_back(opening);
          rows.insert(rows.end(), entries.begin(), entries.end());
          rows.push_back(closing);
          break;
        case 2:  // a report: entries alone
          rows.insert(rows.end(), entries.begin(), entries.end());
          break;
        default:  // the balances after the entries
          rows.insert(rows.end(), entries.begin(), entries.end());
          rows.insert(rows.end(), {opening, closing});
      }
    }
  }
  return rows;
}

}  // namespace

// Statements are made while the file is read and set aside until it ends, then
// handed over one at a time: in every shape the very statements, in the very
// order, that the stored rows read back give. Among them sources that alternate,
// one finished before another made earlier, a source of balances alone that makes
// two statements, two sources of one number whose balances interleave (each
// balance after the other's begins a statement), reports without balances (which
// come after every statement of balances). The scratch database leaves no name
// in the temporary folder, and goes with the statements handed over.
TEST_F(StatementTallyTest, StatementsSetAsideWhileTheFileIsReadAreThoseOfTheStoredRowsInTheirOrder) {
  createDataSet();
  TemporaryFolder temporary;
  const std::string a = "NL91ABNA0417164300", b = "DE89370400440532013000", c = "BE68539007547034";
  std::vector<Written> rows = manyStatements(1, 5);
  const std::vector<Written> shapes = {
      // Alternating sources, and a source finished before one made earlier than it.
      numbered(balance(c, "OPBD", "10", "CRDT", "2024-04-01"), "P"),
      numbered(balance(c, "OPBD", "20", "CRDT", "2024-04-01"), "Q"),
      numbered(entry(c, "1", "1", "CRDT", "2024-04-01"), "P"),
      numbered(entry(c, "2", "2", "CRDT", "2024-04-01"), "Q"),
      numbered(entry(c, "3", "3", "DBIT", "2024-04-01"), "P"),
      numbered(balance(c, "CLBD", "22", "CRDT", "2024-04-01"), "Q"),
      numbered(balance(c, "CLBD", "8", "CRDT", "2024-04-01"), "P"),
      // Balances alone, two statements of one source.
      numbered(balance(c, "OPBD", "1", "CRDT", "2024-04-02"), "R"),
      numbered(balance(c, "CLBD", "2", "CRDT", "2024-04-02"), "R"),
      numbered(balance(c, "OPBD", "2", "CRDT", "2024-04-03"), "R"),
      numbered(balance(c, "CLBD", "3", "CRDT", "2024-04-03"), "R"),
      // Two sources of one number whose balances interleave.
      numbered(balance(b, "OPBD", "1", "CRDT", "2024-04-04"), "7", "X"),
      numbered(balance(b, "OPBD", "5", "CRDT", "2024-04-04"), "7", "Y"),
      numbered(balance(b, "CLBD", "2", "CRDT", "2024-04-04"), "7", "X"),
      numbered(balance(b, "CLBD", "6", "CRDT", "2024-04-04"), "7", "Y"),
  };
  rows.insert(rows.begin() + 9, shapes.begin(), shapes.end());
  const std::vector<Written> more = manyStatements(6, 9);
  rows.insert(rows.end(), more.begin(), more.end());

  StatementTally written;
  write(rows, written);
  EXPECT_EQ(openFilesIn(temporary.path()), 1);  // what it set aside
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
  const std::vector<StatementTally::Statement> fromRead = readBack().statements();
  const std::vector<StatementTally::Statement> again = written.statements(db);
  ASSERT_EQ(again.size(), fromRead.size());
  {
    StatementTally::Taken taken = written.takeStatements(db);
    EXPECT_FALSE(written.fed());
    ASSERT_EQ(taken.size(), fromRead.size());
    size_t i = 0;
    for (StatementTally::Statement& s : taken) {
      SCOPED_TRACE(i);
      ASSERT_LT(i, fromRead.size());
      expectSame(s, fromRead[i]);
      expectSame(again[i], fromRead[i]);
      ++i;
    }
    EXPECT_EQ(i, fromRead.size());
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  }
  EXPECT_EQ(openFilesIn(temporary.path()), 0);
  // The shapes' statements are there: 9 days of two accounts, and P, Q, R twice,
  // X twice and Y twice.
  EXPECT_EQ(fromRead.size(), 18u + 2 + 2 + 4);
}

// A source the file moved on from that comes back (more of its rows, a balance
// that still belongs to it) can make other statements than those set aside: the
// statements are then those of the stored rows read back, and what was set aside
// is given up at once. So is it when the tally is cleared (a file that failed) or goes.
TEST_F(StatementTallyTest, ASourceThatComesBackGivesTheStatementsOfTheStoredRows) {
  const std::string a = "NL91ABNA0417164300";
  struct Case {
    const char* what;
    std::vector<Written> before, after;  // the first statement's, around ten others
    size_t statements;
  };
  const Case cases[] = {
      {"rows",
       {numbered(balance(a, "OPBD", "100", "CRDT", "2024-01-01"), "0"),
        numbered(entry(a, "1", "30", "CRDT", "2024-01-01"), "0"),
        numbered(balance(a, "CLBD", "120", "CRDT", "2024-01-01"), "0")},
       {numbered(entry(a, "2", "10", "DBIT", "2024-01-01"), "0")},
       11},
      {"its closing balance",
       {numbered(balance(a, "OPBD", "100", "CRDT", "2024-01-01"), "0"),
        numbered(entry(a, "1", "30", "CRDT", "2024-01-01"), "0")},
       {numbered(balance(a, "CLBD", "130", "CRDT", "2024-01-01"), "0")},
       11},
      {"a report's rows",
       {numbered(entry(a, "1", "30", "CRDT", "2024-01-01"), "0")},
       {numbered(entry(a, "2", "10", "DBIT", "2024-01-01"), "0")},
       11},
  };
  createDataSet();
  TemporaryFolder temporary;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Written> rows = c.before;
    const std::vector<Written> others = manyStatements(1, 5);
    rows.insert(rows.end(), others.begin(), others.end());
    rows.insert(rows.end(), c.after.begin(), c.after.end());
    StatementTally written;
    write(rows, written);
    EXPECT_EQ(openFilesIn(temporary.path()), 0);
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
    EXPECT_THROW(written.statements(), std::logic_error);  // only the stored rows tell
    const std::vector<StatementTally::Statement> fromRead = readBack().statements();
    EXPECT_EQ(fromRead.size(), c.statements);
    expectSameStatements(written.statements(db), fromRead);
    db.execute("DELETE FROM Transactions");
    db.execute("DELETE FROM Balansen");
  }

  // Cleared, or gone, before its statements were taken.
  for (const bool clear : {true, false}) {
    std::optional<StatementTally> tally(std::in_place);
    write(manyStatements(1, 6), *tally);
    EXPECT_EQ(openFilesIn(temporary.path()), 1);
    if (clear) {
      tally->clear();
      EXPECT_FALSE(tally->fed());
    } else {
      tally.reset();
    }
    EXPECT_EQ(openFilesIn(temporary.path()), 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

// Where no scratch file can be made in the temporary folder, the statements set
// aside are held in memory: the file is read all the same, to the same statements.
TEST_F(StatementTallyTest, WithoutATemporaryFolderTheStatementsAreSetAsideInMemory) {
  createDataSet();
  TemporaryFolder missing(/*missing=*/true);
  StatementTally written;
  write(manyStatements(1, 9), written);
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
  const std::vector<StatementTally::Statement> fromRead = readBack().statements();
  EXPECT_EQ(fromRead.size(), 18u);
  expectSameStatements(written.statements(db), fromRead);
}
