#pragma once
// What the import's checks need of one file's statements: each statement's
// digests (its entries less the columns that say where and when it was read, and
// its balances), the sums of what it books whatever format wrote it, the bank's
// names of its bookings that no column holds, its opening and closing balances, the sum of its entries,
// the days it books on or closes, and where its rows are; and each row as the
// ledger compares it (store/statements/ledger.h), handed to the entry sink as it is
// stored. Built from the rows as the row writer stores them (values as the data set
// holds them after the columns' types applied), one at a time. Whether our own
// writers wrote the file is told from what its reader hands over of the file's
// lines (ourExports()), decided once the file was read whole (ours()).
//
// Which statement a row or balance is of, and where one statement ends, the file's
// divider decides as the rows come (StatementStream, store/statements/statements.h), by the
// one rule every user of statements asks. A statement's figures are added up as
// its rows come and it is handed on as soon as the divider finishes it: nothing of
// a row is kept, and only the few statements in the making are held, so what the
// tally holds does not grow with the file in any shape.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/dataset/row_writer.h"
#include "store/statements/ledger.h"
#include "store/statements/our_exports.h"
#include "store/statements/statements.h"

namespace tallymar {

namespace db {
class Connection;
class Statement;
}

// A stored value as the data set holds it: what a column's type makes of the text
// a reader hands over (a number column keeps a text that reads as a number as
// that number), or what a read of the column gives.
struct StoredValue {
  enum class Type : uint8_t { Null, Integer, Real, Text };
  Type type = Type::Null;
  int64_t integer = 0;
  double real = 0;
  std::string_view text;

  // A text handed over for a column of the given type ("INTEGER", "REAL" or a
  // text column), as SQLite stores it.
  static StoredValue ofText(std::string_view text, char affinity);
  // The value as a number, as SQLite reads one from it (a text: the number it begins with).
  double number() const;
};

// The rowids of a statement's rows, as runs of rows stored one after the other:
// a statement's rows are mostly one run, so they take no room per row. Every row
// stored in a run's range was stored as this statement's (a range holds no row of
// another statement), so the range alone removes them.
class RowidRuns {
 public:
  struct Run {
    int64_t first = 0, last = 0;
    bool operator==(const Run&) const = default;
  };
  // A rowid; `follows`: the row stored before it (in its table) is of this
  // statement too, so it goes on the last run.
  void add(int64_t rowid, bool follows);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::span<const Run> runs() const {
    if (!more_.empty()) return more_;
    return {&first_, count_ == 0 ? 0u : 1u};
  }
  bool operator==(const RowidRuns&) const = default;
  // Takes the runs and the count of rowids that runs() and size() gave: a
  // statement set aside and read again.
  void assign(std::span<const Run> runs, size_t count);

 private:
  // Most statements are one run, kept here; only a second run takes room of its
  // own (more_ then holds every run, this one first).
  Run first_;
  std::vector<Run> more_;
  size_t count_ = 0;
};

class StatementTally {
 public:
  // The bank's name of one row that no column holds: the row's place among its
  // statement's rows and the digest of the name.
  struct LineName {
    uint64_t row = 0;
    TextDigest name;
  };
  static constexpr size_t kLineNameBlock = 1024;
  // One statement of the file.
  struct Statement {
    std::string account, sequence, id, fileName;
    RowsDigest entries, balances;
    // What it books row by row, and entry by entry (an entry's details summed as
    // one, as a format without details writes it).
    BookedSums booked, bookedByEntry;
    BookedSums bookedByValue;  // each row's value day taken for its booking day (ledger.h)
    BookedSums bookedByDay;    // each row's booking day taken for its value day (ledger.h)
    BookedSums amounts, amountsByEntry;  // what it books by amount alone, row by row and entry by entry
    std::string firstDay, lastDay;       // the days it books on or closes, "" when none
    std::string lastEntryDay;       // the last day its rows book on, "" when none
    bool balanced = false;          // it has a balance that opens or closes it
    bool hasOpening = false, hasClosing = false;
    std::string openingDate, closingDate, currency;
    int64_t opening = 0, closing = 0, movements = 0;  // thousandths
    // The types of the balances taken as its opening and closing, and whether the
    // file left out their direction (the reader took them as credits).
    std::string openingType, closingType;
    bool openingAssumed = false, closingAssumed = false;
    bool openingDerived = false;  // the reader made its opening balance (OFX)
    RowidRuns rows, balanceRows;                      // its Transactions and Balansen rows
    // The bank's names of its rows that no column holds (see onLineNames), in the
    // order of its rows, not yet handed on: those of its last rows once finished.
    std::vector<LineName> lineNames;
    // The references its rows carry beyond the data set (an MT940 statement line's,
    // rows::PendingRow::lineReferences), each with its row's place; no rows where
    // none carries one.
    RowsDigest referencesRead;
    // Its number in the file (the divider's), under which the names of its rows
    // that no column holds went to the tally's name sink; and whether its rows came
    // in the order of their days.
    uint64_t making = 0;
    bool inDayOrder = true;
    // The number the data set's record of statements gives it (statement_rows.h);
    // -1 where none was recorded.
    int64_t recorded = -1;
    // When the bank made it, as its first row says (LedgerReading::created).
    int64_t created = 0;

    // The statement as the ledger compares it (store/statements/ledger.h), its file at
    // place `file` of the import, of `kind`, written by `writer`. Whether our own
    // writers wrote it is known only once its file was read whole (ours()): the
    // record of the file's statements keeps that, and the reading takes it from there.
    LedgerReading ledgerReading(uint32_t file, ReadingKind kind, Writer writer) const;
  };
  // What is done with each statement as soon as it is finished, on the thread that
  // hands the rows over (the row writer's), in the order finished.
  using Finished = std::function<void(Statement&)>;

  // The key of one row in BookedSums: its signed amount in thousandths, its booking
  // day and its value day (each as rowDay gives it).
  static std::pair<uint64_t, uint64_t> entryKey(int64_t amount, std::string_view day, std::string_view valueDay);
  // Each statement goes to `recorded` and then to `finished` as soon as it is
  // finished; without them, it goes nowhere. The read frame records where each
  // statement was read (statement_rows.h); the import's checks keep what the
  // ledger needs of it.
  void onRecorded(Finished recorded) { recorded_ = std::move(recorded); }
  void onFinished(Finished finished) { finished_ = std::move(finished); }
  // The bank's names of rows that no column holds (an MT940 statement line's bank
  // reference, CAMT's entry AcctSvcrRef, CODA's bank reference: the "//" part of
  // rows::PendingRow::lineReferences) are gathered only where a sink is set: each
  // statement holds them (Statement::lineNames) until it is finished, and hands
  // them on a full block (kLineNameBlock) at a time while it is still being read, so
  // that a statement of any size holds no more. The sink takes the statement whose
  // block is full; its names are cleared after.
  using NameSink = std::function<void(const Statement& statement)>;
  void onLineNames(NameSink sink) { names_ = std::move(sink); }
  // A new file, of the format `writer` writes: whether our own writers wrote it is
  // told by what its reader hands over of it (ourExports()).
  void setWriter(Writer writer) {
    writer_ = writer;
    ourExports_.begin(writer);
  }
  // What the file's reader hands over of what the file says, line by line, on the
  // reader's thread (store/job/statement_sink.h): nothing of the rows.
  OurExports& ourExports() { return ourExports_; }
  // Once finish() ran: whether our own writers wrote the file, every line of it
  // (store/statements/our_exports.h). Then every statement of it is ours: the one
  // rule of our exports, which the record of the file's statements keeps
  // (store/dataset/statement_rows.h) and the ledger's readings take.
  bool ours() const { return ourExports_.ours(); }

  // A Transactions row as the row writer stored it (its texts, which the table's
  // column types make into the stored values), and its rowid.
  void transaction(int64_t rowid, const rows::TransactionRow& row);
  // A Balansen row as the row writer stored it, and its rowid; `directionAssumed`:
  // its direction is the reader's, the file gave none.
  void balance(int64_t rowid, const rows::BalanceRow& row, bool directionAssumed = false, bool derived = false);
  // The file has been read whole: every statement still in the making is finished,
  // and whether our own writers wrote the file is decided.
  void finish();

  // Whether any row was handed over.
  bool fed() const { return handed_ != 0; }
  // Forgets every row handed over and every statement not yet handed on: the
  // file's rows were not kept. What it hands statements to stays.
  void clear();

  // Column types, in table order: 'I' INTEGER, 'R' REAL, 'T' text.
  static constexpr char transactionAffinity(int column) {
    switch (column) {
      case rows::tx::NTRYcount:
      case rows::tx::BtchNbOfTxs: return 'I';
      case rows::tx::Amt:
      case rows::tx::AmtDtlsAmt:
      case rows::tx::InstdAmt:
      case rows::tx::XchgRate:
      case rows::tx::BtchTtlAmt: return 'R';
      default: return 'T';
    }
  }
  static constexpr char balanceAffinity(int column) { return column == rows::bal::Amt ? 'R' : 'T'; }

 private:
  struct Day {
    char text[10];
    uint8_t size = 0;
    void assign(std::string_view v);
    std::string_view view() const { return {text, size}; }
    // Whether it holds `v` (a day of ten characters at most), without a call.
    bool is(std::string_view v) const { return v.size() == size && rows::sameBytes(v.data(), text, size); }
  };
  // An entry number as stored (NTRYcount): what tells the details of one entry.
  struct EntryNumber {
    StoredValue::Type type = StoredValue::Type::Null;
    uint64_t bits = 0;  // an integer's, or a real's
    std::string text;
    void assign(const StoredValue& v);
    bool empty() const;
    void swap(EntryNumber& o);
    bool operator==(const EntryNumber& o) const;
  };
  // A statement in the making: what its balances and rows give it so far.
  struct Making {
    uint64_t number = 0;  // the divider's
    Statement statement;
    Day firstDay, lastDay;  // the days its rows book on
    // The days of its last row (rowDays) as texts and as the ledger's day numbers.
    Day rowDay, valueDay;
    int32_t rowDayNumber = 0, valueDayNumber = 0;
    // The entry whose rows are being added: what they count, and its days.
    bool entryOpen = false, entryCounted = false;
    int32_t lastRowDay = 0;  // the day of the row before, as the ledger's day number
    int64_t entrySum = 0;
    Day entryDay, entryValueDay;
    // Its first row's amount and key, on the entry's days: an entry of one row (or
    // whose rows sum to that amount) is booked by that key, not hashed again.
    int64_t entryFirstAmount = 0;
    std::pair<uint64_t, uint64_t> entryFirstKey{}, entryFirstAmountKey{};
  };

  // The statement in the making the divider gave `number`, begun where new; the
  // statements the divider finished meanwhile are handed on first.
  Making& making(uint64_t number, std::string_view account, std::string_view sequence, std::string_view id,
                 std::string_view file);
  void handOn(uint64_t number);
  static void closeEntry(Making& m);

  StatementStream stream_;
  std::vector<std::unique_ptr<Making>> making_;  // at most StatementStream::kInMaking
  Making* last_ = nullptr;                       // the one the last row or balance went to
  Finished recorded_, finished_;
  NameSink names_;
  Writer writer_ = Writer::Other;
  OurExports ourExports_;
  int64_t handed_ = 0;
  // The statement of the last Transactions row and of the last balance, and the
  // entry number of the last row, if it was a detail.
  uint64_t lastRowStatement_ = UINT64_MAX, lastBalanceStatement_ = UINT64_MAX;
  EntryNumber lastEntry_, entryNumber_;
};

}  // namespace tallymar
