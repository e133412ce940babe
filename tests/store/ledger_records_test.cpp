// What the import keeps of each statement for the ledger, read back at the end: the
// readings of each account in order, and the bank's names of their rows, whether a
// statement held fewer names than a block (kept with its reading) or more (written
// a block at a time while it was read).
#include "store/dataset/ledger_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tallymar::KeptReading;
using tallymar::LedgerEntry;
using tallymar::LedgerReading;
using tallymar::LedgerRecords;
using tallymar::StatementTally;
using tallymar::TextDigest;
using tallymar::WindowPlace;

constexpr size_t kBlock = StatementTally::kLineNameBlock;

// The bank's name of row `row` of the statement made `making`, or none.
TextDigest nameOf(uint64_t making, uint64_t row) {
  return TextDigest::of("REF-" + std::to_string(making) + "-" + std::to_string(row));
}

// The columns of Transactions the ledger's records read.
void makeTransactions(tallymar::db::Connection& data) {
  data.executeOrThrow(
      "CREATE TABLE Transactions(CdtDbtInd TEXT, Details TEXT, Amt REAL, AmtDtlsAmt REAL, BookgDt TEXT, ValDt TEXT,"
      " StmtCreDtTm TEXT, NtryRef TEXT, RefsAcctSvcrRef TEXT, NTRYcount TEXT, RefsEndToEndId TEXT, PartyNm TEXT,"
      " Ustrd TEXT)");
}

struct Made {
  std::string account;
  uint64_t making;  // its number in its file
  int64_t first;    // its rows' rowids: first, first + 1, ...
  uint64_t rows;
  uint64_t nameEvery;  // row r is named where r % nameEvery == 0
};

// Hands the statement's rows to `records` as the tally would: its names held until
// a block is full, each full block handed on, the rest kept with it.
void read(LedgerRecords& records, uint32_t file, const Made& m) {
  StatementTally::Statement s;
  s.making = m.making;
  s.account = m.account;
  for (uint64_t r = 0; r < m.rows; ++r) {
    s.rows.add(m.first + static_cast<int64_t>(r), r != 0);
    if (r % m.nameEvery != 0) continue;
    s.lineNames.push_back({r, nameOf(m.making, r)});
    if (s.lineNames.size() >= kBlock) {
      records.lineNames(s);
      s.lineNames.clear();
    }
  }
  records.keep(s, file, tallymar::MessageKind::Statement, tallymar::Writer::Mt940);
}

// Each account's readings as visited (account, making), and every name read back
// against the one written.
struct Visited {
  std::vector<std::pair<std::string, uint64_t>> readings;
  int64_t named = 0;
  std::vector<std::string> wrong;
};

Visited visit(LedgerRecords& records, tallymar::db::Connection& data, const std::vector<Made>& made) {
  Visited out;
  records.eachWindow(data, [&](const std::string& account, std::vector<LedgerReading>& readings,
                               const std::vector<WindowPlace>& places, tallymar::EntrySource& entries,
                               const std::vector<LedgerReading>&) {
    for (size_t i = 0; i < readings.size(); ++i) {
      const Made* m = nullptr;
      const KeptReading kept = records.kept(places[i], readings[i]);
      for (const Made& candidate : made)
        if (candidate.account == account && candidate.account == kept.account &&
            candidate.first == kept.rows.at(0).first)
          m = &candidate;
      if (!m) {
        out.wrong.push_back("a reading never kept");
        continue;
      }
      out.readings.emplace_back(m->account, m->making);
      auto cursor = entries.open(i);
      LedgerEntry e;
      uint64_t row = 0;
      while (cursor->next(e)) {
        const TextDigest expected = row % m->nameEvery == 0 ? nameOf(m->making, row) : TextDigest{};
        if (e.reference == expected)
          out.named += expected == TextDigest{} ? 0 : 1;
        else
          out.wrong.push_back(m->account + " " + std::to_string(m->making) + " row " + std::to_string(row));
        ++row;
      }
      if (row != m->rows) out.wrong.push_back(m->account + " " + std::to_string(m->making) + " rows read");
    }
  });
  return out;
}

// Statements of a few names, of exactly a block, and of two blocks and a part, in
// two accounts read in turn, and a file taken back: each reading is visited once,
// by account and then in the order begun, and every row has its own name back (no
// name for a row that had none), whichever way its statement's names were kept.
TEST(LedgerRecords, EveryRowHasItsOwnNameBackWhateverTheStatementsSize) {
  const std::vector<Made> made = {
      {"NL02B", 0, 1, 5, 2},                   // rows 0, 2, 4 named: kept with the reading
      {"NL01A", 1, 6, kBlock, 1},              // a block exactly
      {"NL02B", 2, kBlock + 6, 2 * kBlock + 300, 1},  // two blocks and a part
      {"NL01A", 3, 3 * kBlock + 306, kBlock + 10, 3},  // fewer names than rows, past a block of rows
      {"NL01A", 0, 5 * kBlock, 7, 1},          // the second file's
  };
  tallymar::db::Connection data;
  ASSERT_TRUE(data.open(":memory:", true)) << data.lastError();
  makeTransactions(data);
  auto insert = data.prepare(
      "INSERT INTO Transactions(rowid, CdtDbtInd, Amt, BookgDt, ValDt) VALUES (?1, 'CRDT', 1.5, '2024-03-05', "
      "'2024-03-05')");
  data.begin();
  for (const Made& m : made)
    for (uint64_t r = 0; r < m.rows; ++r) {
      insert.reset();
      insert.bind(1, m.first + static_cast<int64_t>(r)).run();
    }
  data.commit();

  LedgerRecords records;
  records.beginFile();
  // Statements are not always finished in the order they began.
  for (const size_t k : {0, 3, 2, 1}) read(records, 0, made[k]);
  records.commitFile();
  // A file taken back takes its readings and their names along.
  records.beginFile();
  read(records, 1, {"NL01A", 0, 1, 2 * kBlock + 1, 1});
  records.rollbackFile();
  records.beginFile();
  read(records, 1, made[4]);
  records.commitFile();

  const Visited v = visit(records, data, made);
  EXPECT_EQ(v.wrong, std::vector<std::string>{});
  const std::vector<std::pair<std::string, uint64_t>> order = {
      {"NL01A", 1}, {"NL01A", 3}, {"NL01A", 0}, {"NL02B", 0}, {"NL02B", 2}};
  EXPECT_EQ(v.readings, order);
  int64_t named = 0;
  for (const Made& m : made) named += static_cast<int64_t>((m.rows + m.nameEvery - 1) / m.nameEvery);
  EXPECT_EQ(v.named, named);
}

// A download that lists its newest booking first, read back as the checks read it
// (their removals' transaction already open on the data set): its entries come in
// the order of their days, one day's in the order stored, and the engine's sort of
// them may spill to files (the library keeps temporary data in memory unless told
// otherwise, and such a sort grew with the download: 130 MiB for two of 270,000).
TEST(LedgerRecords, ADownloadNewestFirstComesBackInDayOrderSortedOnDisk) {
  constexpr int64_t kRows = 3000, kADay = 7;
  tallymar::db::Connection data;
  ASSERT_TRUE(data.open(":memory:", true)) << data.lastError();
  makeTransactions(data);
  auto insert = data.prepare(
      "INSERT INTO Transactions(rowid, CdtDbtInd, Amt, BookgDt) VALUES (?1, 'CRDT', ?2, date('2024-01-01', ?3))");
  data.begin();
  // Row r books on day (kRows - r) / kADay: the last day first.
  for (int64_t r = 1; r <= kRows; ++r) {
    insert.reset();
    insert.bind(1, r).bind(2, static_cast<double>(r)).bind(3, "+" + std::to_string((kRows - r) / kADay) + " days").run();
  }
  data.commit();

  LedgerRecords records;
  records.beginFile();
  StatementTally::Statement s;
  s.account = "NL01A";
  s.inDayOrder = false;
  for (int64_t r = 1; r <= kRows; ++r) s.rows.add(r, r != 1);
  records.keep(s, 0, tallymar::MessageKind::Statement, tallymar::Writer::Ofx);
  records.commitFile();

  data.begin();
  std::vector<LedgerEntry> read;
  int64_t tempStore = -1;
  records.eachWindow(data, [&](const std::string&, std::vector<LedgerReading>& readings,
                               const std::vector<WindowPlace>&, tallymar::EntrySource& entries,
                               const std::vector<LedgerReading>&) {
    ASSERT_EQ(readings.size(), 1u);
    auto cursor = entries.open(0);
    for (LedgerEntry e; cursor->next(e);) read.push_back(e);
    auto store = data.prepare("PRAGMA temp_store");
    if (store.step()) tempStore = store.integer(0);
  });
  data.rollback();
  ASSERT_EQ(static_cast<int64_t>(read.size()), kRows);
  std::string outOfOrder;
  for (size_t i = 1; i < read.size(); ++i) {
    const LedgerEntry &a = read[i - 1], &b = read[i];
    if (a.day > b.day || (a.day == b.day && a.rowid > b.rowid)) {
      outOfOrder = std::to_string(a.rowid) + " before " + std::to_string(b.rowid);
      break;
    }
  }
  EXPECT_EQ(outOfOrder, "");
  EXPECT_EQ(read.front().day, 20240101);
  EXPECT_EQ(read.front().rowid, kRows - kADay + 1);
  // 1: a file, not memory.
  EXPECT_EQ(tempStore, 1);
}

// Whether a file is ours is known once it was read whole; a statement of ours is
// matched against the bank's a few days either side, so committed as ours it
// reaches those days: our statement of 8 March and the bank's of 5 March are judged
// in one window, two statements of the bank's three days apart in two.
TEST(LedgerRecords, AFileCommittedAsOursReachesTheDaysItsStatementsAreMatchedOn) {
  const auto statement = [](uint64_t making, const std::string& day) {
    StatementTally::Statement s;
    s.making = making;
    s.account = "NL91ABNA0417164300";
    s.currency = "EUR";
    s.hasOpening = s.hasClosing = s.balanced = true;
    s.opening = s.closing = 100000;
    s.openingDate = s.closingDate = s.firstDay = s.lastDay = day;
    return s;
  };
  for (const bool ours : {false, true}) {
    SCOPED_TRACE(ours ? "the second file ours" : "both files the bank's");
    tallymar::db::Connection data;
    ASSERT_TRUE(data.open(":memory:", true)) << data.lastError();
    makeTransactions(data);
    LedgerRecords records;
    records.beginFile();
    records.keep(statement(1, "2024-03-05"), 0, tallymar::MessageKind::Statement, tallymar::Writer::Mt940);
    records.commitFile();
    records.beginFile();
    records.keep(statement(1, "2024-03-08"), 1, tallymar::MessageKind::Statement, tallymar::Writer::Mt940);
    records.commitFile(ours);
    std::vector<size_t> windows;
    records.eachWindow(data, [&](const std::string&, std::vector<LedgerReading>& readings,
                                 const std::vector<WindowPlace>&, tallymar::EntrySource&,
                                 const std::vector<LedgerReading>&) {
      windows.push_back(readings.size());
    });
    const std::vector<size_t> expected = ours ? std::vector<size_t>{2} : std::vector<size_t>{1, 1};
    EXPECT_EQ(windows, expected);
  }
}

}  // namespace
