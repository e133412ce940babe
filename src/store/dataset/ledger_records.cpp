#include "store/dataset/ledger_records.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "store/database/scratch_database.h"
#include "store/dataset/statement_rows.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar {

namespace {

static_assert(std::is_trivially_copyable_v<RowidRuns::Run>);

// The name of one row of a reading: its place among the reading's rows and the
// digest of the bank's reference.
using RowName = StatementTally::LineName;
static_assert(std::is_trivially_copyable_v<RowName> && sizeof(RowName) == 24);

// A reading as one blob of the scratch store, written and read field by field in
// one order.
class Blob {
 public:
  // Written into `out`, emptied first: one room kept for every reading.
  explicit Blob(std::string& out) : out_(out) { out_.clear(); }
  template <class T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put(const std::string& text) {
    put(static_cast<uint64_t>(text.size()));
    out_.append(text);
  }
  template <class T>
  void put(const std::optional<T>& value) {
    put(static_cast<uint8_t>(value.has_value()));
    if (value) put(*value);
  }
  void put(const std::vector<RowidRuns::Run>& runs) {
    put(static_cast<uint64_t>(runs.size()));
    if (!runs.empty()) out_.append(reinterpret_cast<const char*>(runs.data()), runs.size() * sizeof(RowidRuns::Run));
  }
  void put(std::span<const RowName> names) {
    if (!names.empty()) out_.append(reinterpret_cast<const char*>(names.data()), names.size() * sizeof(RowName));
  }
  const std::string& bytes() const { return out_; }

 private:
  std::string& out_;
};

class BlobReader {
 public:
  explicit BlobReader(std::string_view bytes) : in_(bytes) {}
  template <class T>
  void get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    take(&value, sizeof value);
  }
  void get(std::string& text) {
    uint64_t n = 0;
    get(n);
    if (n > in_.size()) throw db::Error("a record of the import's checks is damaged", SQLITE_CORRUPT);
    text.assign(in_.substr(0, n));
    in_.remove_prefix(n);
  }
  template <class T>
  void get(std::optional<T>& value) {
    uint8_t has = 0;
    get(has);
    value.reset();
    if (has) {
      T v{};
      get(v);
      value = v;
    }
  }
  void get(std::vector<RowidRuns::Run>& runs) {
    uint64_t n = 0;
    get(n);
    if (n > in_.size() / sizeof(RowidRuns::Run)) throw db::Error("a record of the import's checks is damaged", SQLITE_CORRUPT);
    runs.resize(n);
    if (n != 0) take(runs.data(), n * sizeof(RowidRuns::Run));
  }
  size_t left() const { return in_.size(); }

 private:
  void take(void* to, size_t n) {
    if (n > in_.size()) throw db::Error("a record of the import's checks is damaged", SQLITE_CORRUPT);
    std::memcpy(to, in_.data(), n);
    in_.remove_prefix(n);
  }
  std::string_view in_;
};

// Every field of a kept reading, in one order for writing and reading.
template <class Io>
void fields(Io& io, auto& k) {
  auto& r = k.reading;
  io(r.file);
  io(r.kind);
  io(r.writer);
  io(k.account);
  io(r.currency);
  io(r.number);
  io(r.id);
  io(r.opening);
  io(r.closing);
  io(r.openingDerived);
  io(r.openingDay);
  io(r.closingDay);
  io(r.firstDay);
  io(r.lastDay);
  io(r.movements);
  io(r.rows);
  io(r.content);
  io(r.entries);
  io(r.referencesRead);
  io(r.booked);
  io(r.bookedByEntry);
  io(r.bookedByValue);
  io(r.bookedByDay);
  io(r.amounts);
  io(r.amountsByEntry);
  io(r.created);
  io(k.swift);
  io(k.recorded);
  io(k.rows);
  io(k.balanceRows);
  io(k.debitsThatAddUp);
  io(k.tag);
  io(k.inDayOrder);
}

// The reading's fields, then the names of its rows where they went in no block of
// their own (read back by the cursor that needs them, not with the reading), into `out`.
void blobOf(const KeptReading& k, std::span<const RowName> names, std::string& out) {
  Blob blob(out);
  auto io = [&](const auto& field) { blob.put(field); };
  fields(io, k);
  blob.put(names);
}

KeptReading keptOf(std::string_view bytes) {
  KeptReading k;
  BlobReader reader(bytes);
  auto io = [&](auto& field) { reader.get(field); };
  fields(io, k);
  if (reader.left() % sizeof(RowName) != 0) throw db::Error("a record of the import's checks is damaged", SQLITE_CORRUPT);
  k.namesAt = bytes.size() - reader.left();
  k.namesInline = reader.left() / sizeof(RowName);
  return k;
}

std::string_view blobView(db::Statement& st, int column) {
  const void* bytes = sqlite3_column_blob(st.handle(), column);
  return bytes ? std::string_view(static_cast<const char*>(bytes),
                                  static_cast<size_t>(sqlite3_column_bytes(st.handle(), column)))
               : std::string_view();
}

// The reading kept in the records' row `record`, read through `one` (the reading
// of a row, left reset), with the names of its rows kept with it into `names`
// where asked.
KeptReading readBack(db::Statement& one, int64_t record, std::vector<RowName>* names = nullptr) {
  one.reset();
  one.bind(1, record);
  if (!one.step()) throw db::Error("a record of the import's checks is missing", SQLITE_CORRUPT);
  const std::string_view bytes = blobView(one, 0);
  KeptReading k = keptOf(bytes);
  k.record = record;
  if (names) {
    names->resize(k.namesInline);
    if (k.namesInline != 0) std::memcpy(names->data(), bytes.data() + k.namesAt, k.namesInline * sizeof(RowName));
  }
  one.reset();
  return k;
}

}  // namespace

RowRemoval::RowRemoval(db::Connection& db)
    : rows_(db.prepare("DELETE FROM Transactions WHERE rowid BETWEEN ?1 AND ?2")),
      balances_(db.prepare("DELETE FROM Balansen WHERE rowid BETWEEN ?1 AND ?2")),
      opening_(db.prepare("UPDATE Balansen SET Amt = ?1, CdtDbtInd = ?2, Dt = IFNULL(?5, Dt)"
                          " WHERE rowid BETWEEN ?3 AND ?4 AND UPPER(Tp) IN ('OPBD', 'PRCD')")),
      closing_(db.prepare("UPDATE Balansen SET Amt = ?1, CdtDbtInd = ?2, Dt = IFNULL(?5, Dt)"
                          " WHERE rowid BETWEEN ?3 AND ?4 AND UPPER(Tp) = 'CLBD'")),
      forget_(db) {}

void RowRemoval::remove(const char* table, std::span<const RowidRuns::Run> runs) {
  db::Statement& st = std::string_view(table) == "Balansen" ? balances_ : rows_;
  for (const RowidRuns::Run& run : runs) {
    st.reset();
    st.bind(1, run.first).bind(2, run.last).run();
  }
  forget_.forget(table, runs);
}

int64_t RowRemoval::remove(const KeptReading& kept) {
  remove("Transactions", kept.rows);
  remove("Balansen", kept.balanceRows);
  return kept.reading.rows;
}

int64_t RowRemoval::shorten(const KeptReading& kept, const LedgerVerdict& verdict) {
  std::vector<RowidRuns::Run> runs;
  runs.reserve(verdict.rowsLeftOut.size());
  for (const RowRun& run : verdict.rowsLeftOut) runs.push_back({run.first, run.last});
  remove("Transactions", runs);
  if (!kept.reading.closing) return verdict.rowsLeftOutCount;
  auto set = [&](db::Statement& st, int64_t balance, int32_t day) {
    for (const RowidRuns::Run& run : kept.balanceRows) {
      st.reset();
      st.bind(1, static_cast<double>(balance < 0 ? -balance : balance) / 1000.0)
          .bind(2, std::string_view(balance < 0 ? "DBIT" : "CRDT"))
          .bind(3, run.first)
          .bind(4, run.last);
      if (day != 0)
        st.bind(5, DayText(day).view());
      else
        st.bindNull(5);
      st.run();
    }
  };
  if (verdict.opening) set(opening_, *verdict.opening, verdict.openingDay);
  if (verdict.closing) set(closing_, *verdict.closing, verdict.closingDay);
  return verdict.rowsLeftOutCount;
}

struct LedgerRecords::Writing {
  // A statement in the making whose names filled a block: the tag its blocks go
  // under, and how many it wrote.
  struct Making {
    int64_t tag = -1;
    int64_t blocks = 0;
  };
  std::unordered_map<uint64_t, Making> making;
  int64_t tags = 0;
  db::Statement addNames, addReading, addSaid;
  db::Statement one;  // the reading of one row of the records (readBack)
  std::string blob;  // the bytes of the reading being written

  void write(Making& m, std::span<const RowName> names) {
    if (names.empty()) return;
    addNames.reset();
    addNames.bind(1, m.tag).bind(2, m.blocks++);
    if (int rc = sqlite3_bind_blob64(addNames.handle(), 3, names.data(), names.size() * sizeof(RowName),
                                     SQLITE_STATIC);
        rc != SQLITE_OK)
      throw db::EngineError(sqlite3_db_handle(addNames.handle()), rc);
    addNames.run();
  }
};

LedgerRecords::LedgerRecords() : db_(db::OpenScratchDatabase()), writing_(std::make_unique<Writing>()) {
  // The tables are written out at once: a disk that refuses them is no failure of
  // the data set's disk.
  try {
    db_.executeOrThrow(
        // `place`: the order read.
        // Their accounts and where each began are in memory (Kept).
        "CREATE TABLE scratch.readings(place INTEGER PRIMARY KEY, data BLOB);"
        // The names of a reading's rows no column holds, in blocks in the order written.
        "CREATE TABLE scratch.names(tag INTEGER, block INTEGER, data BLOB, PRIMARY KEY(tag, block)) WITHOUT ROWID;"
        // What the import says of its readings, in the order it is told.
        "CREATE TABLE scratch.said(grp INTEGER, place INTEGER, seq INTEGER, text TEXT,"
        " PRIMARY KEY(grp, place, seq)) WITHOUT ROWID;");
  } catch (...) {
    db::DisownRefusedWrite(db_);
    throw;
  }
  writing_->addNames = db_.prepare("INSERT INTO names VALUES (?1, ?2, ?3)");
  writing_->addReading = db_.prepare("INSERT INTO readings(place, data) VALUES (?1, ?2)");
  writing_->addSaid = db_.prepare("INSERT INTO said VALUES (?1, ?2, ?3, ?4)");
  writing_->one = db_.prepare("SELECT data FROM readings WHERE place = ?1");
}

LedgerRecords::~LedgerRecords() = default;

void LedgerRecords::beginFile() {
  db_.begin();
  fileStart_ = places_;
  keptAtFileStart_ = kept_.size();
  oursReach_.clear();
}

void LedgerRecords::commitFile(bool ours) {
  db_.commit();
  if (ours)
    for (size_t i = keptAtFileStart_; i < kept_.size(); ++i) {
      kept_[i].first = oursReach_[i - keptAtFileStart_].first;
      kept_[i].last = oursReach_[i - keptAtFileStart_].last;
    }
  oursReach_.clear();
}

void LedgerRecords::rollbackFile() {
  writing_->making.clear();
  places_ = fileStart_;
  kept_.resize(keptAtFileStart_);
  oursReach_.clear();
  db_.rollback();
}

void LedgerRecords::lineNames(const StatementTally::Statement& statement) {
  Writing::Making& m = writing_->making[statement.making];
  if (m.tag < 0) m.tag = writing_->tags++;
  writing_->write(m, statement.lineNames);
}

void LedgerRecords::keep(const StatementTally::Statement& statement, uint32_t file, MessageKind kind, Writer writer) {
  KeptReading kept;
  kept.reading = statement.ledgerReading(file, readingKindOf(kind, statement.balanced), writer);
  kept.account = statement.account;
  kept.swift = kind == MessageKind::Swift;
  kept.recorded = statement.recorded;
  kept.rows.assign(statement.rows.runs().begin(), statement.rows.runs().end());
  kept.balanceRows.assign(statement.balanceRows.runs().begin(), statement.balanceRows.runs().end());
  WrittenBalances written;
  if (statement.hasOpening) written.opening = statement.opening;
  if (statement.hasClosing) written.closing = statement.closing;
  written.movements = statement.movements;
  written.openingType = statement.openingType;
  written.closingType = statement.closingType;
  written.openingAssumed = statement.openingAssumed;
  written.closingAssumed = statement.closingAssumed;
  kept.debitsThatAddUp = debitsThatAddUp(written);
  // A statement that filled no block has its names in its reading's row: most
  // statements, for one write of the scratch store each.
  std::span<const RowName> inlineNames = statement.lineNames;
  auto found = writing_->making.find(statement.making);
  if (found != writing_->making.end()) {
    writing_->write(found->second, statement.lineNames);
    inlineNames = {};
    kept.tag = found->second.tag;
    writing_->making.erase(found);
  }
  kept.inDayOrder = statement.inDayOrder;
  Writing& h = *writing_;
  blobOf(kept, inlineNames, h.blob);
  h.addReading.reset();
  h.addReading.bind(1, places_++);
  // The bytes stay where they are until the next reading is bound.
  if (int rc = sqlite3_bind_blob64(h.addReading.handle(), 2, h.blob.data(), h.blob.size(), SQLITE_STATIC); rc != SQLITE_OK)
    throw db::EngineError(db_.handle(), rc);
  h.addReading.run();
  auto [account, added] = accounts_.try_emplace(kept.account, static_cast<uint32_t>(accounts_.size()));
  const LedgerReach reach = ledgerReach(kept.reading, false);
  oursReach_.push_back(ledgerReach(kept.reading, true));
  kept_.push_back({account->second, reach.first, reach.last, kept.reading.file,
                   static_cast<uint32_t>(statement.making), static_cast<uint32_t>(places_ - 1)});
}

namespace {

// The columns of a row the ledger compares, in the order fromRows reads them.
constexpr const char* kEntryColumns =
    "SELECT rowid, IFNULL(CdtDbtInd,''), IFNULL(Details,''), Amt, AmtDtlsAmt, IFNULL(BookgDt,''),"
    " IFNULL(ValDt,''), IFNULL(StmtCreDtTm,''), IFNULL(NtryRef,''), IFNULL(RefsAcctSvcrRef,''), NTRYcount,"
    " IFNULL(RefsEndToEndId,''), IFNULL(PartyNm,''), IFNULL(Ustrd,'') FROM Transactions WHERE ";

// Statements of the engine prepared once for the cursors of every window, not once
// a cursor: preparing one costs as much as reading a small statement's rows, and a
// window's census opens every reading in it. A cursor takes one while it reads and
// gives it back when it ends.
class StatementPool {
 public:
  StatementPool(db::Connection& db, std::string sql) : db_(db), sql_(std::move(sql)) {}
  db::Statement take() {
    if (idle_.empty()) return db_.prepare(sql_);
    db::Statement st = std::move(idle_.back());
    idle_.pop_back();
    return st;
  }
  void give(db::Statement& st) noexcept {
    if (!st.handle()) return;
    st.reset();
    try {
      idle_.push_back(std::move(st));
    } catch (...) {
      // Not kept: the next cursor prepares one anew.
    }
  }

 private:
  db::Connection& db_;
  std::string sql_;
  std::vector<db::Statement> idle_;
};

// The entries of kept readings as the ledger compares them: their rows read back from
// the data set, run by run, with the names the records hold of them.
class RecordedEntries final : public EntrySource {
 public:
  // `one` reads a reading's row of the records (readBack); `rows` and `names` give
  // the statements a cursor reads a run of rows and a block of names with.
  RecordedEntries(db::Connection& data, db::Statement& one, StatementPool& rows, StatementPool& names,
                  const std::vector<WindowPlace>& places)
      : data_(data), one_(one), rows_(rows), names_(names), places_(places) {}

  std::unique_ptr<EntryCursor> open(size_t reading) override {
    std::vector<RowName> names;
    KeptReading k = readBack(one_, places_.at(reading).record, &names);
    auto cursor = std::make_unique<Cursor>(*this, k, std::move(names));
    if (!k.inDayOrder && !cursor->orderedByTheEngine(*this, k)) cursor->sortByDay(k.reading.rows);
    return cursor;
  }

 private:
  class Cursor final : public EntryCursor {
   public:
    // Of `k`, its runs of rows are taken; `names`: those kept with it (fewer than a block).
    Cursor(RecordedEntries& from, KeptReading& k, std::vector<RowName> names)
        : from_(from), runs_(std::move(k.rows)), block_(std::move(names)) {
      rows_ = from.rows_.take();
      if (k.tag >= 0) {
        names_ = from.names_.take();
        names_.bind(1, k.tag);
      }
    }
    ~Cursor() override {
      if (rowsPooled_) from_.rows_.give(rows_);
      from_.names_.give(names_);
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    // A reading that gave its rows out of the order of their days (a download that
    // lists its newest booking first) is read in that order by the engine, which
    // sorts in room of its own on disk, not in memory: where its rows are few runs
    // and the records hold no name of them that no column holds (those are found
    // by the row's place in the order stored). False where it cannot be.
    bool orderedByTheEngine(RecordedEntries& from, const KeptReading& k) {
      constexpr size_t kMostRuns = 64;
      if (runs_.empty() || runs_.size() > kMostRuns || k.tag >= 0 || k.namesInline != 0) return false;
      std::string sql = kEntryColumns;
      for (size_t r = 0; r < runs_.size(); ++r)
        sql += (r == 0 ? "" : " OR ") + std::string("rowid BETWEEN ?") + std::to_string(2 * r + 1) + " AND ?" +
               std::to_string(2 * r + 2);
      sql += " ORDER BY " + sqlRowDate(false) + ", rowid";
      from.rows_.give(rows_);
      rowsPooled_ = false;
      rows_ = from.data_.prepare(sql);
      for (size_t r = 0; r < runs_.size(); ++r)
        rows_.bind(static_cast<int>(2 * r + 1), runs_[r].first).bind(static_cast<int>(2 * r + 2), runs_[r].last);
      run_ = runs_.size();  // every run is in the one query
      open_ = true;
      return true;
    }
    // Reads them all and puts them in the order of their days (a reading that
    // gave them otherwise: few, and small; a download that lists its newest
    // booking first, of as many as it holds), in room made once for its `rows`: a
    // vector grown as it fills would hold up to twice as much, and the old and new
    // room at once while it moves.
    void sortByDay(int64_t rows) {
      std::vector<LedgerEntry> all;
      all.reserve(static_cast<size_t>(std::max<int64_t>(rows, 0)));
      LedgerEntry e;
      bool ascending = true;  // rowids in the order read, as a file's rows are stored
      while (fromRows(e)) {
        ascending = ascending && (all.empty() || all.back().rowid < e.rowid);
        all.push_back(e);
      }
      // Entries of one day keep the order read: by their rowids where those follow
      // it, a sort that needs no second room of half their size as a stable one does.
      if (ascending)
        std::sort(all.begin(), all.end(), [](const LedgerEntry& a, const LedgerEntry& b) {
          return a.day != b.day ? a.day < b.day : a.rowid < b.rowid;
        });
      else
        std::stable_sort(all.begin(), all.end(), [](const LedgerEntry& a, const LedgerEntry& b) { return a.day < b.day; });
      sorted_ = std::move(all);
      sortedAt_ = 0;
      isSorted_ = true;
    }
    bool next(LedgerEntry& e) override {
      if (!isSorted_) return fromRows(e);
      if (sortedAt_ >= sorted_.size()) return false;
      e = sorted_[sortedAt_++];
      return true;
    }

   private:
    bool fromRows(LedgerEntry& e) {
      while (!open_ || !rows_.step()) {
        if (run_ >= runs_.size()) return false;
        rows_.reset();
        rows_.bind(1, runs_[run_].first).bind(2, runs_[run_].last);
        ++run_;
        open_ = true;
      }
      e = LedgerEntry{};
      e.rowid = rows_.integer(0);
      const std::string_view details = rows_.textView(2);
      const double amount = rowAmount(details, rows_.isNull(3) ? 0.0 : rows_.real(3), rows_.isNull(4) ? 0.0 : rows_.real(4));
      e.amount = thousandths(signedAmount(rows_.textView(1), amount));
      std::string_view day, valueDay;
      rowDays(rows_.textView(5), rows_.textView(6), rows_.textView(7), day, valueDay);
      e.day = dayNumber(day).value_or(0);
      e.valueDay = dayNumber(valueDay).value_or(0);
      // A detail of the entry before shares its entry (the rows of one entry share
      // its number and follow each other).
      const std::string number = rows_.isNull(10) ? std::string() : rows_.text(10);
      if (!(isDetailRow(details) && lastDetail_ && !number.empty() && number == lastNumber_)) ++entry_;
      lastDetail_ = isDetailRow(details);
      lastNumber_ = number;
      e.entry = entry_;
      if (!rows_.textView(11).empty() || !rows_.textView(12).empty() || !rows_.textView(13).empty())
        e.said = Digester().text(rows_.textView(11)).text(rows_.textView(12)).text(rows_.textView(13)).done();
      // The bank's name: one no column holds, else the account servicer's
      // reference, else the entry's.
      if (const std::optional<TextDigest> held = nameOf(row_)) {
        e.reference = *held;
      } else if (isReference(rows_.textView(9))) {
        e.reference = TextDigest::of(rows_.textView(9));
      } else if (isReference(rows_.textView(8))) {
        e.reference = TextDigest::of(rows_.textView(8));
      }
      ++row_;
      return true;
    }
    // The name the records hold of the reading's row at `row`, if any.
    std::optional<TextDigest> nameOf(uint64_t row) {
      while (true) {
        while (at_ < block_.size() && block_[at_].row < row) ++at_;
        if (at_ < block_.size()) return block_[at_].row == row ? std::optional<TextDigest>(block_[at_].name) : std::nullopt;
        if (!names_.handle() || !names_.step()) return std::nullopt;
        const std::string_view bytes = blobView(names_, 0);
        block_.resize(bytes.size() / sizeof(RowName));
        if (!block_.empty()) std::memcpy(block_.data(), bytes.data(), block_.size() * sizeof(RowName));
        at_ = 0;
      }
    }

    RecordedEntries& from_;
    const std::vector<RowidRuns::Run> runs_;
    db::Statement rows_, names_;
    bool rowsPooled_ = true;  // rows_ is the pool's, given back at the end
    size_t run_ = 0;
    bool open_ = false;
    uint64_t row_ = 0;
    uint32_t entry_ = 0;
    bool lastDetail_ = false;
    std::string lastNumber_;
    std::vector<RowName> block_;
    size_t at_ = 0;
    std::vector<LedgerEntry> sorted_;
    size_t sortedAt_ = 0;
    bool isSorted_ = false;
  };

  db::Connection& data_;
  db::Statement& one_;
  StatementPool& rows_;
  StatementPool& names_;
  const std::vector<WindowPlace>& places_;
};

}  // namespace

void LedgerRecords::eachWindow(db::Connection& data, const Window& visit) {
  // A reading read in the order of its days is sorted by the engine on `data` (a
  // download listed newest first, as many entries as it holds, two at once where
  // two such are compared): held in memory, as the library keeps temporary data,
  // the sort grew with the download (130 MiB for two of 270,000 entries). It
  // spills to files past the connection's page cache instead, left as it is
  // (the checks remove rows through it): a larger one only holds more.
  db::spillSorts(data);
  // Every file is committed by now: the room kept for a file's reaches as ours (as
  // many as the largest file's readings) is not needed again.
  std::vector<LedgerReach>().swap(oursReach_);
  // By account (in the order of their texts), then by the first day each reaches,
  // then where each began: the order in memory, a few bytes a reading, and each
  // reading's row found by its place.
  std::vector<uint32_t> rank(accounts_.size());
  std::vector<const std::string*> accountText(accounts_.size());
  {
    std::vector<std::pair<std::string_view, uint32_t>> names;
    names.reserve(accounts_.size());
    for (const auto& [name, index] : accounts_) names.emplace_back(name, index);
    std::sort(names.begin(), names.end());
    for (size_t r = 0; r < names.size(); ++r) rank[names[r].second] = static_cast<uint32_t>(r);
    // Each account's text by its number, given once a window.
    for (const auto& [name, index] : accounts_) accountText[index] = &name;
  }
  std::sort(kept_.begin(), kept_.end(), [&](const Kept& a, const Kept& b) {
    if (a.account != b.account) return rank[a.account] < rank[b.account];
    if (a.first != b.first) return a.first < b.first;
    return a.ord() != b.ord() ? a.ord() < b.ord() : a.place < b.place;
  });
  // One read of the records for them all, not one a statement run, in one
  // transaction with what is said of them (say()): kept where the visits end.
  db_.begin();
  struct End {
    db::Connection& db;
    bool done = false;
    ~End() {
      if (!done) db.rollback();
    }
  } end{db_};
  db::Statement& one = writing_->one;
  StatementPool rows(data, std::string(kEntryColumns) + "rowid BETWEEN ?1 AND ?2");
  StatementPool names(db_, "SELECT data FROM names WHERE tag = ?1 ORDER BY block");
  // Whether our own writers wrote a reading's file, as the data set recorded it
  // when it stored the file.
  ReadStatements recorded(data);
  // The window from `from` on: its readings in the order they began; returns where
  // the next begins.
  struct Window {
    std::vector<LedgerReading> readings;
    std::vector<WindowPlace> places;
  };
  auto windowAt = [&](size_t from, Window& w) {
    w.readings.clear();
    w.places.clear();
    if (from >= kept_.size()) return from;
    size_t to = from;
    int32_t reach = kept_[from].last;
    while (to < kept_.size() && kept_[to].account == kept_[from].account && (to == from || kept_[to].first <= reach)) {
      reach = std::max(reach, kept_[to].last);
      ++to;
    }
    std::sort(kept_.begin() + static_cast<std::ptrdiff_t>(from), kept_.begin() + static_cast<std::ptrdiff_t>(to),
              [](const Kept& a, const Kept& b) { return a.ord() != b.ord() ? a.ord() < b.ord() : a.place < b.place; });
    // Room made once for them all: grown as they come, a window of many readings
    // would hold up to twice as much, and the old and new room at once while it moves.
    w.readings.reserve(to - from);
    w.places.reserve(to - from);
    for (size_t i = from; i < to; ++i) {
      KeptReading k = readBack(one, kept_[i].place);
      k.reading.ours = recorded.ours(k.recorded);
      w.readings.push_back(std::move(k.reading));
      w.places.push_back({kept_[i].ord(), static_cast<int64_t>(kept_[i].place), k.swift});
    }
    return to;
  };
  Window window, next;
  size_t at = windowAt(0, window);
  while (!window.readings.empty()) {
    const uint32_t account = kept_[at - 1].account;
    const size_t after = at < kept_.size() && kept_[at].account == account ? windowAt(at, next) : at;
    if (after == at) {
      next.readings.clear();
      next.places.clear();
    }
    {
      RecordedEntries entries(data, one, rows, names, window.places);
      visit(*accountText[account], window.readings, window.places, entries, next.readings);
    }
    if (!next.readings.empty()) {
      std::swap(window, next);
      at = after;
    } else {
      at = windowAt(at, window);
    }
  }
  one.reset();
  end.done = true;
  db_.commit();
}

KeptReading LedgerRecords::kept(const WindowPlace& at, const LedgerReading& reading) {
  KeptReading k = readBack(writing_->one, at.record);
  k.reading.ours = reading.ours;
  k.place = at.place;
  return k;
}

void LedgerRecords::say(int group, int64_t place, std::string_view text) {
  Writing& h = *writing_;
  h.addSaid.reset();
  h.addSaid.bind(1, static_cast<int64_t>(group)).bind(2, place).bind(3, said_++).bind(4, text);
  h.addSaid.run();
}

void LedgerRecords::eachSaid(const std::function<void(std::string_view)>& visit) {
  auto all = db_.prepare("SELECT text FROM said ORDER BY grp, place, seq");
  while (all.step()) visit(all.textView(0));
}

}  // namespace tallymar
