#pragma once
// What the import's checks need of one file's statements: each statement's
// digests (its entries less the columns that say where and when it was read, and
// its balances), the sums of what it books whatever format wrote it, its opening
// and closing balances, the sum of its entries, the days it books on or closes,
// and its rows. Built from the rows as they are
// stored: the row writer hands over every row it writes (values as the data set
// holds them after the columns' types applied), or a read of the file's stored
// rows hands them over (readBack). Both give the very same figures for the same
// stored rows.
//
// Statements are told apart as everywhere else (store/statements.h). The row
// writer's rows are not kept: each is added, as it comes, to what its source
// (account, number, identification and file) books, and a source is one statement
// in the shapes banks write (its balances and its rows, one after the other). So a
// source is finished as soon as the file has moved on from it (a few sources are
// kept open, for files whose statements alternate): its statements are made as
// the whole file's balances would make them, and set aside in a scratch database
// on disk until the file ends, so the memory does not grow with the statements of
// a file. What is kept of a finished source is 64 bits of its key, to notice one
// that comes back. Where a source is not one statement (several statements of one
// number and file told apart by their balances), where a finished source comes
// back, where balances name no identification and file (they gather the rows of
// other sources), where a detail's entry number comes again after others, or where
// the reader took rows back, the figures are made from the stored rows read back
// (statements(db)), each row kept in a compact form: those shapes are rare.
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/row_writer.h"

namespace tallymar {

namespace db {
class Connection;
class Statement;
}
class StatementDivider;
struct StatementSource;

// The digits of a number written plainly ("130.00", "17"): digits with at most one
// point, sixteen characters at the most. Such a text the data set reads as the
// quotient of its digits and a power of ten, which callers can compute exactly
// within their own limits of digits and decimals. False for anything else.
struct PlainDigits {
  uint64_t mantissa = 0;
  int digits = 0;
  int decimals = -1;  // -1: no point
};
inline bool readPlainDigits(std::string_view text, PlainDigits& out) {
  if (text.empty() || text.size() > 16) return false;
  PlainDigits p;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      p.mantissa = p.mantissa * 10 + static_cast<uint64_t>(c - '0');
      ++p.digits;
      if (p.decimals >= 0) ++p.decimals;
    } else if (c == '.' && p.decimals < 0) {
      p.decimals = 0;
    } else {
      return false;
    }
  }
  out = p;
  return true;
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

// A text as 128 bits, where only equality counts: many statements are told apart
// by such keys, and two different texts are never taken for one.
struct TextDigest {
  uint64_t a = 0, b = 0;
  static TextDigest of(std::string_view text);
  bool operator==(const TextDigest&) const = default;
  struct Hash {
    size_t operator()(const TextDigest& k) const { return static_cast<size_t>(k.a); }
  };
};

// Texts that many statements share (an account, a file's name, a balance's type or
// currency), each kept once and named by its number.
class InternedTexts {
 public:
  uint32_t of(std::string_view text);
  const std::string& operator[](uint32_t i) const { return texts_[i]; }

 private:
  std::vector<std::string> texts_;
  std::unordered_map<TextDigest, uint32_t, TextDigest::Hash> index_;
};

// Two running hashes over the rows of a statement, in their stored order: 128 bits,
// so that two different statements are never taken for one.
struct RowsDigest {
  uint64_t a = 1469598103934665603ULL;
  uint64_t b = 0x9E3779B97F4A7C15ULL;
  int64_t rows = 0;
  void add(uint64_t rowA, uint64_t rowB);
  bool operator==(const RowsDigest&) const = default;
};

// What a statement books, whatever format wrote it: of each row (or each entry)
// its signed amount and its booking and value days (entryKey), summed in two lanes,
// so that the order of the rows does not count. A statement read from an MT940 file
// and the same statement read from a CAMT.053 file have the same sums.
struct BookedSums {
  uint64_t a = 0, b = 0;
  int64_t rows = 0;
  void add(std::pair<uint64_t, uint64_t> key) {
    a += key.first;
    b += key.second;
    ++rows;
  }
  bool operator==(const BookedSums&) const = default;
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
  // Where the statements of finished sources wait for the file's end.
  class Scratch;

 public:
  // One statement of the file.
  struct Statement {
    std::string account, sequence, id, fileName;
    RowsDigest entries, balances;
    // What it books row by row, and entry by entry (an entry's details summed as
    // one, as a format without details writes it).
    BookedSums booked, bookedByEntry;
    std::string firstDay, lastDay;  // the days it books on or closes, "" when none
    bool balanced = false;          // it has a balance that opens or closes it
    bool hasOpening = false, hasClosing = false;
    std::string openingDate, closingDate, currency;
    int64_t opening = 0, closing = 0, movements = 0;  // thousandths
    RowidRuns rows, balanceRows;                      // its Transactions and Balansen rows
    // The first and last rowid of its Transactions and Balansen rows (0 for none):
    // between them, the rows of its account, number, identification and file are
    // its own (rowsOf).
    int64_t firstRow = 0, lastRow = 0, firstBalanceRow = 0, lastBalanceRow = 0;
  };

  // The key of one row in BookedSums: its signed amount in thousandths, its booking
  // day and its value day (each as rowDay gives it).
  static std::pair<uint64_t, uint64_t> entryKey(int64_t amount, std::string_view day, std::string_view valueDay);
  // The condition, for Transactions or Balansen, of the rows of one statement:
  // rowids from ?1 to ?2, account ?3, number ?4, identification ?5, file ?6 (bound
  // by bindRowsOf).
  static const char* const kRowsOf;
  static void bindRowsOf(db::Statement& st, int64_t from, int64_t to, const StatementSource& source);
  // The entry keys of a statement's rows as the data set holds them, sorted: its
  // source's rows from the rowid `from` to `to`.
  static std::vector<std::pair<uint64_t, uint64_t>> storedEntryKeys(db::Connection& db, int64_t from, int64_t to,
                                                                    const StatementSource& source);
  static std::vector<std::pair<uint64_t, uint64_t>> storedEntryKeys(db::Connection& db, const Statement& statement);

  // A Transactions row as stored, its values in the table's column order
  // (schema::kTransactionColumns), and its rowid.
  void transaction(int64_t rowid, const StoredValue* values);
  // A Transactions row as the row writer stored it (its texts, which the table's
  // column types make into the stored values), and its rowid.
  void transaction(int64_t rowid, const rows::TransactionRow& row);
  // A Balansen row as stored (schema::kBalanceColumns), and its rowid.
  void balance(int64_t rowid, const StoredValue* values);
  void balance(int64_t rowid, const rows::BalanceRow& row);

  // Hands over the stored rows of Transactions and Balansen after the rowids
  // `transactionsFrom` and `balancesFrom` up to `transactionsTo` and `balancesTo`,
  // read back from the data set in stored order, each value as stored (a number
  // as a number): for rows that no row writer handed over.
  void readBack(db::Connection& db, int64_t transactionsFrom, int64_t transactionsTo, int64_t balancesFrom,
                int64_t balancesTo);

  // Whether any row was handed over.
  bool fed() const { return handed_ != 0; }
  // Forgets every row handed over: the file's rows were not kept.
  void clear();
  // The last `rows` Transactions rows and `balances` Balansen rows handed over
  // are taken out of the data set (the reader took them back; they are the
  // tables' last rows): the statements are then made from the rows read back.
  void forgetLast(size_t rows, size_t balances);

  // The file's statements, handed over one at a time, in the order they are first
  // met (balances first): those set aside on disk are read as they are needed.
  // Gone through once; what it holds (the scratch database too) goes with it.
  class Taken {
   public:
    Taken() = default;
    size_t size() const { return size_; }
    class iterator {
     public:
      using value_type = Statement;
      using difference_type = std::ptrdiff_t;
      Statement& operator*() const { return taken_->current_; }
      iterator& operator++() {
        taken_->advance();
        return *this;
      }
      void operator++(int) { taken_->advance(); }
      bool operator==(std::default_sentinel_t) const { return taken_->done_; }

     private:
      friend class Taken;
      explicit iterator(Taken* taken) : taken_(taken) {}
      Taken* taken_ = nullptr;
    };
    iterator begin() {
      advance();
      return iterator(this);
    }
    std::default_sentinel_t end() const { return {}; }

   private:
    friend class StatementTally;
    struct Held {
      int64_t order = 0;
      Statement statement;
    };
    Taken(std::shared_ptr<Scratch> scratch, std::vector<Held> held);
    void advance();

    std::shared_ptr<Scratch> scratch_;
    db::Statement cursor_;  // the scratch's statements by their order
    bool cursorRow_ = false;
    int64_t cursorOrder_ = 0;
    std::vector<Held> held_;  // the others, by their order
    size_t next_ = 0;
    size_t size_ = 0;
    Statement current_;
    bool done_ = false;
  };

  // `db`: the connection the rows were stored on, for the shapes whose figures
  // only the stored rows give (see above); without it, such a tally raises
  // std::logic_error.
  std::vector<Statement> statements(db::Connection& db) const;
  std::vector<Statement> statements() const;
  // The statements, as statements(db), and the tally forgets the file: what it
  // held is given up before whoever keeps the statements takes room for them.
  Taken takeStatements(db::Connection& db);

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
  };
  struct Row {
    int64_t rowid = 0;
    uint32_t source = 0;
    uint32_t entry = 0;  // a detail without an amount of its own: its entry's number, else kNoEntry
    bool continuesEntry = false;  // a detail of the entry of the row stored before it
    uint64_t hashA = 0, hashB = 0;
    double amount = 0;    // signed, as statements are told apart by
    int64_t counted = 0;  // signed thousandths it adds to its statement's movements
    Day day, valueDay, booked;
  };
  struct Balance {
    int64_t rowid = 0;
    uint32_t source = 0;
    uint32_t type = 0, currency = 0;  // in texts_
    uint64_t hashA = 0, hashB = 0;
    std::string date;
    double amount = 0;  // signed
  };
  class Assembly;
  // What the rows of one source book so far, in stored order (the row writer's rows).
  struct SourceRows {
    RowsDigest entries;
    BookedSums booked, bookedByEntry;
    Day firstDay, lastDay;
    int64_t movements = 0;
    RowidRuns rows;
    int64_t firstRow = 0, lastRow = 0;
    // The entry whose details are being added: what they count, and its days.
    bool entryOpen = false;
    int64_t entrySum = 0;
    Day entryDay, entryValueDay;
    // Its first row's amount and key, on the entry's days: an entry of one row (or
    // whose rows sum to that amount) is booked by that key, not hashed again.
    int64_t entryFirstAmount = 0;
    std::pair<uint64_t, uint64_t> entryFirstKey{};
    // The highest entry number counted of its details without an amount of their
    // own: numbers come in rising order, so one met before is this one.
    int64_t lastCounted = 0;
    bool counted = false;
  };
  struct Source {
    uint32_t account = 0, file = 0;  // in texts_: a file's sources share them
    std::string sequence, id;
    SourceRows rows;
  };
  static constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

  // An entry number as stored (NTRYcount): what tells the details of one entry.
  struct EntryNumber {
    StoredValue::Type type = StoredValue::Type::Null;
    uint64_t bits = 0;  // an integer's, or a real's
    std::string text;
    void assign(const StoredValue& v);
    bool empty() const;
    void swap(EntryNumber& o);
    std::string str() const;  // as a text, as the number reads
    bool operator==(const EntryNumber& o) const;
  };

  // A statement of a source the file is still at.
  struct OpenStatement {
    // Its place among the file's statements: one made by balances by when it was
    // made, one of rows alone after all those, by its first row.
    int64_t order = 0;
    Statement statement;
  };
  // A source of the row writer's rows the file is still at: what its rows book so
  // far, and the statements its balances made (in the order made).
  struct OpenSource {
    uint32_t serial = 0;  // no other source of the file has it
    uint64_t key = 0;     // 64 bits of its account, number, identification and file
    Source source;
    std::vector<OpenStatement> made;
    // Its last statement is the last one made for its account and number, which a
    // balance of it may still join.
    bool madeLast = false;
  };
  // A statement of `source` in the making, at `order` among the file's statements.
  OpenStatement newStatement(const Source& source, int64_t order) const;
  // The keys of the sources finished: a set of 64-bit numbers, open addressing.
  // A new source taken for a finished one (alike in those bits) only makes the
  // statements be read back, which gives the same statements.
  class KeySet {
   public:
    // False when `key` was in the set already.
    bool insert(uint64_t key);
    bool contains(uint64_t key) const;

   private:
    std::vector<uint64_t> slots_;  // 0: empty (a key of 0 is kept as 1)
    size_t size_ = 0;
  };
  static constexpr size_t kOpenSources = 8;
  static constexpr int64_t kRowsAlone = int64_t{1} << 62;

  uint32_t sourceOf(std::string_view account, std::string_view sequence, std::string_view id, std::string_view file);
  // The open source of these texts, opened when the file had none (the one met
  // least recently is then finished if too many are open); nullptr where the
  // statements are to be read back.
  OpenSource* openSourceOf(std::string_view account, std::string_view sequence, std::string_view id,
                           std::string_view file);
  void addToSource(SourceRows& s, const Row& r, bool countedOnce, int64_t number);
  static void closeEntry(SourceRows& s);
  // The statements of an open source, as the file's balances and rows make them.
  std::vector<OpenStatement> statementsOf(OpenSource o) const;
  void finish(OpenSource&& o);
  // The open source of a row, as openSourceOf; nullptr where the statements are
  // to be read back.
  OpenSource* rowSource(std::string_view account, std::string_view sequence, std::string_view id,
                        std::string_view file);
  // The statements are read back: what the row writer's rows built is given up.
  void giveUpStreaming();
  Taken gather(db::Connection* db) const;
  StatementSource sourceView(uint32_t source) const;
  // Each balance's statement, the balances given to `divider` in stored order.
  std::vector<size_t> divideBalances(StatementDivider& divider) const;
  void addBalances(Assembly& assembly, const std::vector<size_t>& statements) const;
  std::vector<Statement> statementsFromRows() const;
  template <class Values>
  void addTransaction(int64_t rowid, const Values& v);
  template <class Values>
  void addBalance(int64_t rowid, const Values& v);

  // Rows read back are kept (rows_, balances_, every source in sources_) and
  // divided by the divider; the row writer's are added to their open source.
  std::deque<Source> sources_;
  std::unordered_map<TextDigest, uint32_t, TextDigest::Hash> sourceIndex_;  // a source's account, number, id and file
  InternedTexts texts_;
  bool keepRows_ = false;
  // Only the stored rows read back give the figures (see the top).
  bool readBackNeeded_ = false;
  int64_t handed_ = 0;
  int64_t firstRowid_ = 0, firstBalanceRowid_ = 0;  // the first handed over, 0 for none
  uint32_t lastRowSource_ = 0xFFFFFFFFu;            // the source of the last Transactions row
  std::vector<Row> rows_;
  std::deque<Balance> balances_;
  std::unordered_map<std::string, uint32_t> entries_;  // entry numbers of details without their own amount
  EntryNumber lastEntry_;  // the entry number of the last detail row, if it was one
  EntryNumber entryNumber_;
  uint32_t lastEntrySource_ = 0;
  // The row writer's sources: those open, the one met last at the end, and the
  // keys of those finished, whose statements wait in scratch_.
  std::vector<std::unique_ptr<OpenSource>> open_;
  uint32_t serials_ = 0;
  KeySet finished_;
  std::shared_ptr<Scratch> scratch_;
  int64_t madeByBalances_ = 0;   // statements the balances made so far
  int64_t lastBalanceOrder_ = -1;  // the statement of the last balance
};

}  // namespace tallymar
