#pragma once
// Rows of the Transactions and Balansen tables as a reader fills them, and the
// writer that stores them on a thread of its own, so that the database work of an
// import overlaps the parsing of its file. Any reader that produces statement rows
// can hand them over here; the caller owns the transaction around them.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "store/database/db.h"
#include "store/database/schema.h"

namespace tallymar {
class StatementTally;
struct RowTotals;
}

namespace tallymar::rows {

// Indices of the Transactions columns, in table order.
namespace tx {
enum : int {
  MsgId, CreDtTm, Nm, StmtId, StmtElctrncSeqNb, StmtCreDtTm, StmtIBAN, StmtCcy, StmtBIC, NTRYcount, NtryRef, Amt,
  CdtDbtInd, BookgDt, ValDt, DomnCd, FmlyCd, SubFmlyCd, AddtlNtryInf, PrtryCd, PrtryIssr, RefsMsgId,
  RefsAcctSvcrRef, RefsEndToEndId, RefsMndtId, AmtDtlsAmt, RmtInfRef, AddtlRmtInf, PartyType, PartyNm, PartyIBAN,
  PartyBIC, PartyCtry, PartyAdress, PartyUltmtNm, Ustrd, Details, InitgPtyNm, PmtInfId, PrtryTp, PrvtId, InstdAmt,
  SrcCcy, TrgtCcy, UnitCcy, XchgRate, PrtryAmtTp, BtchPmtInfId, BtchNbOfTxs, BtchTtlAmt, BtchCdtDbtInd, FileName,
  kCount
};
}  // namespace tx
static_assert(tx::kCount == schema::kTransactionColumns.size());
static_assert(schema::kTransactionColumns[tx::Amt] == "Amt");
static_assert(schema::kTransactionColumns[tx::AmtDtlsAmt] == "AmtDtlsAmt");
static_assert(schema::kTransactionColumns[tx::Ustrd] == "Ustrd");
static_assert(schema::kTransactionColumns[tx::PmtInfId] == "PmtInfId");
static_assert(schema::kTransactionColumns[tx::BtchCdtDbtInd] == "BtchCdtDbtInd");

namespace bal {
enum : int { StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId, StmtElctrncSeqNb, FileName, kCount };
}
static_assert(bal::kCount == schema::kBalanceColumns.size());
static_assert(schema::kBalanceColumns[bal::Dt] == "Dt");
static_assert(schema::kBalanceColumns[bal::FileName] == "FileName");

// Copying and comparing short texts without a call: the texts of a row are mostly
// a few bytes, and every row's texts are copied and compared once or twice.
inline void copyBytes(char* to, const char* from, size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}
inline bool sameBytes(const char* x, const char* y, size_t n) {
  if (n >= 16) return std::memcmp(x, y, n) == 0;
  if (n >= 8) {
    uint64_t a, b, c, d;
    std::memcpy(&a, x, 8);
    std::memcpy(&b, y, 8);
    std::memcpy(&c, x + n - 8, 8);
    std::memcpy(&d, y + n - 8, 8);
    return a == b && c == d;
  }
  if (n >= 4) {
    uint32_t a, b, c, d;
    std::memcpy(&a, x, 4);
    std::memcpy(&b, y, 4);
    std::memcpy(&c, x + n - 4, 4);
    std::memcpy(&d, y + n - 4, 4);
    return a == b && c == d;
  }
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

// A row's isSet is read eight columns at a time, the k-th of them bit 8k.
static_assert(std::endian::native == std::endian::little);

// The flags of columns `w` to `w` + 7 (those there are at the end), a byte each,
// as one word: a load of a size the compiler knows, not a call.
template <size_t N>
[[gnu::always_inline]] inline uint64_t flagBytes(const std::array<bool, N>& flags, size_t w) {
  constexpr size_t kTail = N % 8, kTailAt = N - kTail;
  uint64_t bytes = 0;
  if (kTail == 0 || w < kTailAt)
    std::memcpy(&bytes, flags.data() + w, 8);
  else
    std::memcpy(&bytes, flags.data() + kTailAt, kTail);
  return bytes;
}

// One row being filled; a column never set is written as NULL.
template <int N>
struct PendingRow {
  std::array<std::string, N> text;
  std::array<bool, N> isSet{};
  // What the reader read of the entry that no column holds, and so is never
  // stored: the references of an MT940 statement line as written after its type
  // ("customer//bank"), or the bank's own reference of an entry that another
  // format writes where no column takes it ("//" and CAMT's entry AcctSvcrRef or
  // CODA's bank reference). The import's checks tell bookings and statements apart
  // by them (store/dataset/statement_tally.h). Empty for every other reader.
  std::string lineReferences;

  PendingRow() = default;
  PendingRow(const PendingRow&) = default;
  PendingRow(PendingRow&&) noexcept = default;
  PendingRow& operator=(PendingRow&&) noexcept = default;
  // A text of the same size is copied over the one there, without a call.
  PendingRow& operator=(const PendingRow& o) {
    if (this == &o) return *this;
    for (size_t c = 0; c < static_cast<size_t>(N); ++c) copyText(text[c], o.text[c]);
    isSet = o.isSet;
    copyText(lineReferences, o.lineReferences);
    return *this;
  }

  // Takes `o`'s values into a row that holds no text in a column it does not set
  // (as put, putEmpty and unset keep it), and keeps it so: only the columns set in
  // either row are touched, and a row sets a few of its columns.
  void assignSetColumns(const PendingRow& o) {
    for (size_t w = 0; w < static_cast<size_t>(N); w += 8) {
      // A bool is one byte of 0 or 1: a column a byte.
      const uint64_t from = flagBytes(o.isSet, w), to = flagBytes(isSet, w);
      for (uint64_t left = from | to; left != 0; left &= left - 1) {
        const size_t c = w + static_cast<size_t>(std::countr_zero(left)) / 8;
        if (o.isSet[c])
          copyText(text[c], o.text[c]);
        else
          text[c].clear();
      }
    }
    isSet = o.isSet;
    if (!o.lineReferences.empty() || !lineReferences.empty()) copyText(lineReferences, o.lineReferences);
  }

  void put(int c, std::string_view v) {
    text[c].assign(v);
    isSet[c] = true;
  }
  // Sets a column from a text outside the row, never its own: one of the size of
  // the column's text is copied over it without a call, any other replaces it.
  // Readers set a dozen columns an entry, mostly to values of one size.
  void putInPlace(int c, std::string_view v) {
    copyText(text[c], v);
    isSet[c] = true;
  }
  // An empty text, without a text to copy.
  void putEmpty(int c) {
    text[c].clear();
    isSet[c] = true;
  }
  void unset(int c) {
    text[c].clear();
    isSet[c] = false;
  }
  void unsetAll() {
    for (int c = 0; c < N; ++c) unset(c);
    lineReferences.clear();
  }
  bool empty(int c) const { return !isSet[c] || text[c].empty(); }
  void copy(int to, int from) {
    text[to] = text[from];
    isSet[to] = isSet[from];
  }
  static void copyText(std::string& to, std::string_view from) {
    if (to.size() == from.size())
      copyBytes(to.data(), from.data(), from.size());
    else
      to.assign(from);
  }
  void append(int c, std::string_view v, std::string_view separator) {
    if (empty(c)) {
      put(c, v);
    } else {
      text[c] += separator;
      text[c] += v;
    }
  }
};

using TransactionRow = PendingRow<tx::kCount>;
using BalanceRow = PendingRow<bal::kCount>;

// Writes the rows into the data set on a thread of its own. Rows are written in the
// order they were handed over; the first database failure stops the writing and is
// raised again by finish(). With a tally, every row written is handed to it as
// stored, with its rowid, on the writer's thread and in written order: the tally
// may be read once finish() has returned. With totals, every Transactions row
// written is added to them in the same way.
class RowWriter {
 public:
  // How the writer's thread takes up the work of whoever made the writer: `entry`
  // runs `body` as part of that maker's job (its refused writes, its cancel, its
  // messages). Without one, the thread records the writes its disk refuses in the
  // maker's thread's record (db::ThreadWriteRefusals).
  using ThreadEntry = std::function<void(const std::function<void()>& body)>;
  explicit RowWriter(db::Connection& db, StatementTally* tally = nullptr, RowTotals* totals = nullptr,
                     ThreadEntry entry = {});
  ~RowWriter() { abandon(); }
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // The row as it will be written, for the caller to complete.
  TransactionRow& transaction(const TransactionRow& row) {
    Task& t = next(Kind::Transaction);
    t.row.assignSetColumns(row);
    return t.row;
  }
  // `directionAssumed`: its CdtDbtInd is the reader's, the file gave none; `derived`:
  // the reader made the balance, the file wrote none (both for the tally).
  void balance(const BalanceRow& row, bool directionAssumed = false, bool derived = false) {
    Task& t = next(Kind::Balance);
    t.balance = row;
    t.directionAssumed = directionAssumed;
    t.derived = derived;
  }
  // The rows of one entry stay in the writer's hands until the entry ends, so text
  // that follows the entry's details (its AddtlNtryInf) is put on every one of
  // them before they are written, and no row is written twice.
  void holdEntry() {
    holding_ = true;
    entryFirst_ = current_->used;
  }
  // The entry's additional information for its rows handed over so far.
  void entryInfo(std::string_view text) {
    forEachEntryTransaction([&](TransactionRow& row) { row.put(tx::AddtlNtryInf, text); });
  }
  // Calls `f` with each transaction row of the held entry handed over so far, in
  // order, to complete them before they are written.
  template <class F>
  void forEachEntryTransaction(F&& f) {
    for (size_t i = entryFirst_; i < current_->used; ++i) {
      Task& t = current_->tasks[i];
      if (t.kind == Kind::Transaction) f(t.row);
    }
  }
  // The rows of the held entry handed over so far are not written after all (the
  // reader hands the entry over as one row instead); how many they were.
  size_t dropEntryRows() {
    const size_t dropped = current_->used - entryFirst_;
    current_->used = entryFirst_;
    return dropped;
  }
  // The entry has ended: its rows may go. A full batch goes at once, so a file of
  // entries with details is written while it is read, in batches of its size, and
  // the batch never grows with the file (which stalled the reading, and the job
  // window's counter, each time it had to double).
  void releaseEntry() {
    holding_ = false;
    if (current_->used >= kBatchSize) submit();
  }
  // Rows handed over that wait in the batch being filled.
  size_t rowsInFill() const { return current_->used; }

  bool failed() const { return failed_; }

  // Writes what is still queued and waits for it; raises the writer's failure.
  void finish();
  // Drops what is still queued and waits for the thread.
  void abandon();

 private:
  enum class Kind : uint8_t { Transaction, Balance };
  struct Task {
    Kind kind = Kind::Transaction;
    TransactionRow row;
    BalanceRow balance;
    bool directionAssumed = false, derived = false;
  };
  struct Batch {
    std::vector<Task> tasks;
    size_t used = 0;
  };
  static constexpr size_t kBatchSize = 128;
  static constexpr size_t kMaxQueued = 4;

  static std::unique_ptr<Batch> newBatch();

  // A batch grows past its size while an entry is held: the entry's rows go out
  // together once it has ended.
  Task& next(Kind kind) {
    if (current_->used >= kBatchSize && !holding_) submit();
    if (current_->used == current_->tasks.size()) current_->tasks.emplace_back();
    Task& t = current_->tasks[current_->used++];
    t.kind = kind;
    return t;
  }

  void submit();
  void close();
  void run();

  // The values of one row's parameters of an insert, as last bound: each is a copy
  // the statement reads in place (SQLITE_STATIC), so a value that stays as it was
  // for the next row it takes is not bound again, however long ago it was bound.
  template <int N>
  struct Bound {
    std::array<std::string, N> value;
    std::array<bool, N> null;  // NULL, as a prepared statement begins
    Bound() { null.fill(true); }
    // Binds `values` to the parameters after the first `offset`.
    void bind(sqlite3_stmt* statement, int offset, const PendingRow<N>& values);
  };
  // An insert of `rows` rows at once, and what each of its rows is bound to.
  template <int N>
  struct Insert {
    db::Statement statement;
    std::vector<Bound<N>> rows;
  };
  // Up to kMaxGroup transaction rows that follow one another in a batch go in one
  // statement: a statement's own work (starting, halting, resetting, its registers
  // freed) then counts once for all of them rather than once per row, which is a
  // fifth of a row's insert. Groups are of 1, 2, 4, 8 or 16 rows, each with its
  // statement prepared when first needed.
  static constexpr size_t kMaxGroup = 16;
  static constexpr size_t kGroupSizes = 5;
  void writeTransactions(const Task* tasks, size_t count);
  void writeBalance(const Task& t);
  Insert<tx::kCount>& insertTransaction(size_t group);

  db::Connection& db_;
  StatementTally* tally_ = nullptr;
  RowTotals* totals_ = nullptr;
  std::array<Insert<tx::kCount>, kGroupSizes> insertTransactions_;
  Insert<bal::kCount> insertBalance_;
  // The largest group the engine takes parameters for (1 where rows inserted
  // together might not take consecutive rowids).
  size_t maxGroup_ = 1;
  bool holding_ = false;
  size_t entryFirst_ = 0;  // the held entry's first task in the current batch

  std::mutex mutex_;
  std::condition_variable work_;  // a batch is queued, or the writer is to close
  std::condition_variable room_;  // the queue has room again, or the writer failed
  std::deque<std::unique_ptr<Batch>> queued_;
  std::vector<std::unique_ptr<Batch>> spare_;
  std::unique_ptr<Batch> current_;
  bool closing_ = false;
  std::atomic<bool> dropping_{false};
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace tallymar::rows
