#include "store/dataset/reading_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "store/database/scratch_database.h"
#include "store/dataset/statement_rows.h"

namespace tallymar {

namespace {

// A day in ten characters, else none ("").
std::string tenCharacters(std::string_view text) { return text.size() == 10 ? std::string(text) : std::string(); }

// A statement's runs of rowids as the records keep them: pairs of 64-bit numbers,
// as a run lies in memory.
static_assert(sizeof(RowidRuns::Run) == 2 * sizeof(int64_t));
std::vector<RowidRuns::Run> runsOf(std::string_view bytes) {
  std::vector<RowidRuns::Run> runs(bytes.size() / sizeof(RowidRuns::Run));
  if (!runs.empty()) std::memcpy(runs.data(), bytes.data(), runs.size() * sizeof(RowidRuns::Run));
  return runs;
}

std::string_view blobOf(db::Statement& st, int column) {
  const void* bytes = sqlite3_column_blob(st.handle(), column);
  return bytes ? std::string_view(static_cast<const char*>(bytes),
                                  static_cast<size_t>(sqlite3_column_bytes(st.handle(), column)))
               : std::string_view();
}

// The rows go in as bound; each is bound again before the statement runs again.
void bound(sqlite3_stmt* st, int rc) {
  if (rc != SQLITE_OK) throw db::EngineError(sqlite3_db_handle(st), rc);
}
void bindValue(sqlite3_stmt* st, int parameter, int64_t value) { bound(st, sqlite3_bind_int64(st, parameter, value)); }
void bindValue(sqlite3_stmt* st, int parameter, uint64_t value) {
  bindValue(st, parameter, static_cast<int64_t>(value));
}
void bindValue(sqlite3_stmt* st, int parameter, uint32_t value) {
  bindValue(st, parameter, static_cast<int64_t>(value));
}
void bindValue(sqlite3_stmt* st, int parameter, int value) { bindValue(st, parameter, static_cast<int64_t>(value)); }
void bindValue(sqlite3_stmt* st, int parameter, bool value) { bindValue(st, parameter, int64_t{value}); }
void bindValue(sqlite3_stmt* st, int parameter, const std::optional<int64_t>& value) {
  bound(st, value ? sqlite3_bind_int64(st, parameter, *value) : sqlite3_bind_null(st, parameter));
}
// Bound where they are: the record stays until its group is run.
void bindValue(sqlite3_stmt* st, int parameter, const std::string& text) {
  bound(st, sqlite3_bind_text64(st, parameter, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}
void bindValue(sqlite3_stmt* st, int parameter, const std::vector<RowidRuns::Run>& runs) {
  bound(st, sqlite3_bind_blob64(st, parameter, runs.data(), runs.size() * sizeof(RowidRuns::Run), SQLITE_STATIC));
}

void readValue(db::Statement& st, int column, int64_t& value) { value = st.integer(column); }
void readValue(db::Statement& st, int column, uint64_t& value) { value = static_cast<uint64_t>(st.integer(column)); }
void readValue(db::Statement& st, int column, uint32_t& value) { value = static_cast<uint32_t>(st.integer(column)); }
void readValue(db::Statement& st, int column, int& value) { value = static_cast<int>(st.integer(column)); }
void readValue(db::Statement& st, int column, bool& value) { value = st.integer(column) != 0; }
void readValue(db::Statement& st, int column, std::optional<int64_t>& value) {
  value = st.isNull(column) ? std::nullopt : std::optional<int64_t>(st.integer(column));
}
void readValue(db::Statement& st, int column, std::string& text) { text = st.text(column); }
void readValue(db::Statement& st, int column, std::vector<RowidRuns::Run>& runs) { runs = runsOf(blobOf(st, column)); }

// One column of `kept` that holds a field of a KeptReading: its name, its type in
// the table, and how the field is bound to it and read from it.
struct KeptColumn {
  const char* name;
  const char* type;
  void (*bind)(sqlite3_stmt* st, int parameter, const KeptReading& k);
  void (*read)(db::Statement& st, int column, KeptReading& k);
};
// `field` gives the field of a KeptReading (of a const one, and of one to fill).
template <class Field>
constexpr KeptColumn keptColumn(const char* name, Field) {
  using Value = std::remove_cvref_t<decltype(Field{}(std::declval<KeptReading&>()))>;
  const char* type = std::is_same_v<Value, std::string>                      ? "TEXT"
                     : std::is_same_v<Value, std::vector<RowidRuns::Run>> ? "BLOB"
                                                                           : "INTEGER";
  return {name, type, [](sqlite3_stmt* st, int parameter, const KeptReading& k) { bindValue(st, parameter, Field{}(k)); },
          [](db::Statement& st, int column, KeptReading& k) { readValue(st, column, Field{}(k)); }};
}

// The columns of `kept` that hold a KeptReading, each declared once: the table is
// made, written and read by this list, in its order.
const KeptColumn kKeptColumns[] = {
    keptColumn("account", [](auto& k) -> auto& { return k.account; }),
    keptColumn("number", [](auto& k) -> auto& { return k.number; }),
    keptColumn("id", [](auto& k) -> auto& { return k.id; }),
    keptColumn("currency", [](auto& k) -> auto& { return k.currency; }),
    keptColumn("file", [](auto& k) -> auto& { return k.file; }),
    keptColumn("opening", [](auto& k) -> auto& { return k.opening; }),
    keptColumn("closing", [](auto& k) -> auto& { return k.closing; }),
    keptColumn("movements", [](auto& k) -> auto& { return k.movements; }),
    keptColumn("openingDay", [](auto& k) -> auto& { return k.openingDay; }),
    keptColumn("closingDay", [](auto& k) -> auto& { return k.closingDay; }),
    keptColumn("firstDay", [](auto& k) -> auto& { return k.firstDay; }),
    keptColumn("lastDay", [](auto& k) -> auto& { return k.lastDay; }),
    keptColumn("contentA", [](auto& k) -> auto& { return k.content.a; }),
    keptColumn("contentB", [](auto& k) -> auto& { return k.content.b; }),
    keptColumn("refs", [](auto& k) -> auto& { return k.references; }),
    keptColumn("dated", [](auto& k) -> auto& { return k.datedAsOurExport; }),
    keptColumn("swift", [](auto& k) -> auto& { return k.swift; }),
    keptColumn("kind", [](auto& k) -> auto& { return k.kind; }),
    keptColumn("rows", [](auto& k) -> auto& { return k.rows; }),
    keptColumn("balanceRows", [](auto& k) -> auto& { return k.balanceRows; }),
    keptColumn("rowCount", [](auto& k) -> auto& { return k.rowCount; }),
    keptColumn("debitsThatAddUp", [](auto& k) -> auto& { return k.debitsThatAddUp; }),
    keptColumn("entriesA", [](auto& k) -> auto& { return k.entries.a; }),
    keptColumn("entriesB", [](auto& k) -> auto& { return k.entries.b; }),
    keptColumn("banked", [](auto& k) -> auto& { return k.bankReferenced; }),
    keptColumn("referencesReadA", [](auto& k) -> auto& { return k.referencesRead.a; }),
    keptColumn("referencesReadB", [](auto& k) -> auto& { return k.referencesRead.b; }),
};
constexpr int kKeptColumnCount = static_cast<int>(std::size(kKeptColumns));

// The columns, each with its type, for the table's definition ("account TEXT, ...").
std::string keptColumnDefinitions() {
  std::string columns;
  for (const KeptColumn& c : kKeptColumns) columns.append(", ").append(c.name).append(" ").append(c.type);
  return columns;
}
// The columns of the row `alias` ("k.account, k.number, ..."); without one, as named.
std::string keptColumnsOf(std::string_view alias = {}) {
  std::string columns;
  for (const KeptColumn& c : kKeptColumns) {
    if (!columns.empty()) columns += ", ";
    if (!alias.empty()) columns.append(alias).append(".");
    columns.append(c.name);
  }
  return columns;
}

// The columns from `first` on of the row `st` stands on.
KeptReading readKept(db::Statement& st, int first) {
  KeptReading k;
  for (int c = 0; c < kKeptColumnCount; ++c) kKeptColumns[c].read(st, first + c, k);
  return k;
}

// Which keys the records may hold, in a fixed room whatever the import: a key it
// was never told of is surely not there, so most lookups of a statement (one read
// once, in one form, in one version) need no read of the records at all. A key it
// was told of may be there or not: that one is looked up. Two bits a key, of 2^21;
// past some hundred thousand statements more lookups go to the records, with the
// same answers.
class KeyFilter {
 public:
  // The room is taken as the keys come: pages of it never told of a key are never touched.
  KeyFilter() : words_(static_cast<uint64_t*>(std::calloc(kWords, sizeof(uint64_t)))) {
    if (!words_) throw std::bad_alloc();
  }
  bool mayHold(uint64_t table, int64_t day, const TextDigest& key) const {
    const auto [first, second] = bits(table, day, key);
    return (words_[first / 64] >> (first % 64) & 1) != 0 && (words_[second / 64] >> (second % 64) & 1) != 0;
  }
  void add(uint64_t table, int64_t day, const TextDigest& key) {
    const auto [first, second] = bits(table, day, key);
    words_[first / 64] |= uint64_t{1} << (first % 64);
    words_[second / 64] |= uint64_t{1} << (second % 64);
  }

 private:
  static constexpr size_t kBits = size_t{1} << 21;
  static constexpr size_t kWords = kBits / 64;
  static std::pair<size_t, size_t> bits(uint64_t table, int64_t day, const TextDigest& key) {
    const TextDigest d = Digester().number(table).number(static_cast<uint64_t>(day)).digest(key).done();
    return {static_cast<size_t>(d.a % kBits), static_cast<size_t>(d.b % kBits)};
  }
  struct Free {
    void operator()(uint64_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint64_t[], Free> words_;
};

// The filter's tables: the repeats, then the tables of ReadingRecords::Keys.
constexpr uint64_t kRepeats = 1;
uint64_t filterTable(ReadingRecords::Keys keys) { return 2 + static_cast<uint64_t>(keys); }

}  // namespace

KeptReading KeptReading::of(const StatementTally::Statement& s, const StatementReading& r, int kind, bool swift) {
  KeptReading k;
  static_cast<ReadingFigures&>(k) = r;
  k.account = r.account;
  k.number = r.number;
  k.id = r.id;
  k.openingDay = r.openingDay;
  k.closingDay = r.closingDay;
  k.firstDay = tenCharacters(r.firstDay);
  k.lastDay = tenCharacters(r.lastDay);
  k.currency = s.currency;
  k.swift = swift;
  k.kind = kind;
  k.rows.assign(s.rows.runs().begin(), s.rows.runs().end());
  k.balanceRows.assign(s.balanceRows.runs().begin(), s.balanceRows.runs().end());
  k.rowCount = static_cast<int64_t>(s.rows.size());
  return k;
}

StatementReading KeptReading::reading() const {
  StatementReading r;
  static_cast<ReadingFigures&>(r) = *this;
  r.account = account;
  r.number = number;
  r.id = id;
  r.currency = currency;
  r.openingDay = openingDay;
  r.closingDay = closingDay;
  r.firstDay = firstDay;
  r.lastDay = lastDay;
  return r;
}

void RemoveRows(db::Connection& db, const char* table, std::span<const RowidRuns::Run> runs) {
  if (runs.empty()) return;
  auto del = db.prepare(std::string("DELETE FROM ") + table + " WHERE rowid BETWEEN ? AND ?");
  for (const RowidRuns::Run& run : runs) {
    del.reset();
    del.bind(1, run.first).bind(2, run.last);
    del.run();
  }
  ForgetStatementRows(db, table, runs);
}

int64_t KeptReading::remove(db::Connection& db) const {
  RemoveRows(db, "Transactions", rows);
  RemoveRows(db, "Balansen", balanceRows);
  return rowCount;
}

// What is held back, and the statements of the engine over the records.
struct ReadingRecords::Held {
  // A key's row held back: its day, its digest and (but for a repeat) the
  // statement it leads to.
  struct KeyRow {
    int64_t day, a, b, place;
  };
  // Statements held back at the most; the groups written are powers of two up to it.
  static constexpr size_t kHeldBack = 8;
  static constexpr int kGroupSizes = 4;  // 1, 2, 4, ... kHeldBack
  using Groups = std::array<db::Statement, kGroupSizes>;

  KeyFilter written;
  std::vector<KeyRow> repeats;
  std::array<std::vector<KeyRow>, 2> keys;  // by ReadingRecords::Keys
  std::vector<std::pair<int64_t, KeptReading>> kept;
  // The statements that insert a group of rows, by the power of two of its size.
  Groups insertRepeats, insertKept;
  std::array<Groups, 2> insertKeys;
  db::Statement addRepeat, supersede, holdQuietDay, twin;
  std::array<db::Statement, 2> find;

  // Inserts `rows` in groups of the largest sizes that fit, then forgets them.
  template <class Row, class Bind>
  static void writeGroups(db::Connection& db, std::vector<Row>& rows, Groups& groups, const std::string& insert,
                          int columns, const Bind& bind) {
    size_t done = 0;
    while (done < rows.size()) {
      int size = kGroupSizes - 1;
      while ((size_t{1} << size) > rows.size() - done) --size;
      const size_t count = size_t{1} << size;
      db::Statement& st = groups[static_cast<size_t>(size)];
      if (!st.handle()) st = db.prepare(insert + db::ValueRows(static_cast<size_t>(columns), count));
      sqlite3_reset(st.handle());
      for (size_t r = 0; r < count; ++r) bind(st.handle(), static_cast<int>(r) * columns, rows[done + r]);
      st.run();
      done += count;
    }
    rows.clear();
  }
  void discard() {
    repeats.clear();
    for (auto& k : keys) k.clear();
    kept.clear();
  }
};

namespace {
// The table of each kind of key, and how a key there is written: SameStatements
// keeps the statement kept last under a key, Versions every one.
constexpr const char* kKeyTables[] = {"sameStatements", "versions"};
constexpr const char* kKeyInserts[] = {"INSERT OR REPLACE INTO sameStatements VALUES ", "INSERT INTO versions VALUES "};
constexpr size_t kKeyKinds = 2;
}  // namespace

ReadingRecords::ReadingRecords() : db_(db::OpenScratchDatabase()), held_(std::make_unique<Held>()) {
  // The tables are written out at once: a disk that refuses them is no failure of
  // the data set's disk.
  try {
    db_.executeOrThrow(
        // `place`: the order kept; whether a later reading superseded it and
        // whether its rows were removed; then the fields of its KeptReading
        // (kKeptColumns: `kind` a KeptReading::Kind, `rows` and `balanceRows` its
        // runs of rowids as pairs of 64-bit numbers).
        "CREATE TABLE scratch.kept(place INTEGER PRIMARY KEY,"
        " superseded INTEGER NOT NULL DEFAULT 0, removed INTEGER NOT NULL DEFAULT 0" +
        keptColumnDefinitions() +
        ");"
        // Each key leads with the statement's day (dayKey): statements come mostly
        // in the order of their days, so the lookups and inserts of a file stay on
        // the few pages of the days at hand, where keys of digests alone would land
        // anywhere in tables that outgrow the cache, a page read and written each.
        "CREATE TABLE scratch.repeats(day INTEGER, a INTEGER, b INTEGER, PRIMARY KEY(day, a, b)) WITHOUT ROWID;"
        "CREATE TABLE scratch.sameStatements(day INTEGER, a INTEGER, b INTEGER, place INTEGER,"
        " PRIMARY KEY(day, a, b)) WITHOUT ROWID;"
        "CREATE TABLE scratch.versions(day INTEGER, a INTEGER, b INTEGER, place INTEGER,"
        " PRIMARY KEY(day, a, b, place)) WITHOUT ROWID;"
        "CREATE TABLE scratch.covered(report INTEGER PRIMARY KEY, bySwift INTEGER);"
        // Quiet days kept until the end of the import (holdQuietDay): the later
        // statement and the earlier one it may be.
        "CREATE TABLE scratch.quietDays(later INTEGER PRIMARY KEY, earlier INTEGER);"
        // Readings taken for another, decided at the end of the import (twin).
        "CREATE TABLE scratch.twins(leftOut INTEGER PRIMARY KEY, kept INTEGER, leftOutNote TEXT, doubtNote TEXT);");
  } catch (...) {
    db::DisownRefusedWrite(db_);
    throw;
  }
  Held& h = *held_;
  h.addRepeat = db_.prepare("INSERT OR IGNORE INTO repeats VALUES (?1, ?2, ?3)");
  for (size_t t = 0; t < kKeyKinds; ++t)
    h.find[t] = db_.prepare("SELECT k.place, " + keptColumnsOf("k") + " FROM " + kKeyTables[t] +
                            " x JOIN kept k ON k.place = x.place"
                            " WHERE x.day = ?1 AND x.a = ?2 AND x.b = ?3 AND k.superseded = 0 AND k.removed = 0"
                            " ORDER BY x.place");
  h.supersede = db_.prepare("UPDATE kept SET superseded = 1 WHERE place = ?1");
  h.repeats.reserve(Held::kHeldBack);
  for (auto& k : h.keys) k.reserve(Held::kHeldBack);
  h.kept.reserve(Held::kHeldBack);
}

ReadingRecords::~ReadingRecords() = default;

void ReadingRecords::beginFile() {
  // The file's records go in at once: the scratch database writes its pages when
  // its cache is full, not at every statement.
  db_.begin();
}

void ReadingRecords::commitFile() { db_.commit(); }

void ReadingRecords::rollbackFile() {
  held_->discard();
  db_.rollback();
}

void ReadingRecords::flush() {
  Held& h = *held_;
  const auto keyRow = [](sqlite3_stmt* st, int first, const Held::KeyRow& r) {
    bindValue(st, first + 1, r.day);
    bindValue(st, first + 2, r.a);
    bindValue(st, first + 3, r.b);
    bindValue(st, first + 4, r.place);
  };
  Held::writeGroups(db_, h.repeats, h.insertRepeats, "INSERT OR IGNORE INTO repeats VALUES ", 3,
                    [](sqlite3_stmt* st, int first, const Held::KeyRow& r) {
                      bindValue(st, first + 1, r.day);
                      bindValue(st, first + 2, r.a);
                      bindValue(st, first + 3, r.b);
                    });
  for (size_t t = 0; t < kKeyKinds; ++t) Held::writeGroups(db_, h.keys[t], h.insertKeys[t], kKeyInserts[t], 4, keyRow);
  Held::writeGroups(db_, h.kept, h.insertKept,
                    "INSERT INTO kept(place, " + keptColumnsOf() + ") VALUES ", kKeptColumnCount + 1,
                    [](sqlite3_stmt* st, int first, const std::pair<int64_t, KeptReading>& row) {
                      bindValue(st, first + 1, row.first);
                      for (int c = 0; c < kKeptColumnCount; ++c) kKeptColumns[c].bind(st, first + 2 + c, row.second);
                    });
}

bool ReadingRecords::newRepeat(int64_t day, const TextDigest& key) {
  Held& h = *held_;
  if (!h.written.mayHold(kRepeats, day, key)) {
    h.written.add(kRepeats, day, key);
    h.repeats.push_back({day, static_cast<int64_t>(key.a), static_cast<int64_t>(key.b), 0});
    return true;
  }
  flush();
  h.addRepeat.reset();
  h.addRepeat.bind(1, day).bind(2, static_cast<int64_t>(key.a)).bind(3, static_cast<int64_t>(key.b)).run();
  return db_.changes() != 0;
}

std::vector<std::pair<int64_t, KeptReading>> ReadingRecords::keptUnder(Keys keys, int64_t day,
                                                                      const TextDigest& key) {
  Held& h = *held_;
  std::vector<std::pair<int64_t, KeptReading>> found;
  if (!h.written.mayHold(filterTable(keys), day, key)) return found;
  flush();
  db::Statement& st = h.find[static_cast<size_t>(keys)];
  st.reset();
  st.bind(1, day).bind(2, static_cast<int64_t>(key.a)).bind(3, static_cast<int64_t>(key.b));
  while (st.step()) found.emplace_back(st.integer(0), readKept(st, 1));
  return found;
}

std::optional<std::pair<int64_t, KeptReading>> ReadingRecords::lastKeptUnder(Keys keys, int64_t day,
                                                                            const TextDigest& key,
                                                                            const BookedSums& booked) {
  std::vector<std::pair<int64_t, KeptReading>> found = keptUnder(keys, day, key);
  if (found.empty()) return std::nullopt;
  found.back().second.booked = found.back().second.bookedByEntry = booked;
  return std::move(found.back());
}

void ReadingRecords::addKey(Keys keys, int64_t day, const TextDigest& key, int64_t place) {
  Held& h = *held_;
  h.written.add(filterTable(keys), day, key);
  h.keys[static_cast<size_t>(keys)].push_back(
      {day, static_cast<int64_t>(key.a), static_cast<int64_t>(key.b), place});
}

void ReadingRecords::keep(int64_t place, KeptReading&& kept) {
  Held& h = *held_;
  if (kept.kind == KeptReading::kReport || kept.kind == KeptReading::kNotification) anyReport_ = true;
  h.kept.emplace_back(place, std::move(kept));
  if (h.kept.size() >= Held::kHeldBack) flush();
}

void ReadingRecords::supersede(int64_t place) {
  flush();
  held_->supersede.reset();
  held_->supersede.bind(1, place).run();
  anySuperseded_ = true;
}

void ReadingRecords::holdQuietDay(int64_t later, int64_t earlier) {
  flush();
  if (!held_->holdQuietDay.handle()) held_->holdQuietDay = db_.prepare("INSERT OR IGNORE INTO quietDays VALUES (?1, ?2)");
  held_->holdQuietDay.reset();
  held_->holdQuietDay.bind(1, later).bind(2, earlier).run();
  anyQuietDay_ = true;
}

void ReadingRecords::eachQuietDay(
    const std::function<void(int64_t later, const KeptReading& kept, const KeptReading& earlier)>& visit) {
  if (!anyQuietDay_) return;
  flush();
  auto quiet = db_.prepare("SELECT q.later, " + keptColumnsOf("k") + ", " +
                           keptColumnsOf("e") +
                           " FROM quietDays q JOIN kept k ON k.place = q.later JOIN kept e ON e.place = q.earlier"
                           " WHERE k.superseded = 0 AND k.removed = 0 ORDER BY q.later");
  while (quiet.step()) visit(quiet.integer(0), readKept(quiet, 1), readKept(quiet, 1 + kKeptColumnCount));
}

void ReadingRecords::twin(int64_t leftOut, int64_t kept, const std::string& leftOutNote,
                          const std::string& doubtNote) {
  supersede(leftOut);
  if (!held_->twin.handle()) held_->twin = db_.prepare("INSERT OR REPLACE INTO twins VALUES (?1, ?2, ?3, ?4)");
  held_->twin.reset();
  held_->twin.bind(1, leftOut).bind(2, kept).bind(3, leftOutNote).bind(4, doubtNote).run();
  anyTwin_ = true;
}

void ReadingRecords::eachTwin(const std::function<void(bool stands, const std::string& note)>& visit) {
  if (!anyTwin_) return;
  flush();
  // Twins are as many as the statements of a file read twice: each is weighed by
  // the few statements of its account and day (by the index of their closing
  // days), and what stands is written to the scratch, not held in memory.
  db_.executeOrThrow(
      "CREATE INDEX IF NOT EXISTS scratch.keptByClosingDay ON kept(account, closingDay);"
      "CREATE INDEX IF NOT EXISTS scratch.twinsKept ON twins(kept);"
      "CREATE TABLE IF NOT EXISTS scratch.standing(leftOut INTEGER PRIMARY KEY)");
  auto pairs = db_.prepare("SELECT t.leftOut, t.kept, " + keptColumnsOf("l") + ", " + keptColumnsOf("k") +
                           " FROM twins t JOIN kept l ON l.place = t.leftOut JOIN kept k ON k.place = t.kept"
                           " WHERE l.removed = 0");
  // The day of the last statement of the account, other than the one taken for,
  // to close on or before their day: one the account has moved on from since is
  // not the one they would follow.
  auto latest = db_.prepare(
      "SELECT MAX(y.closingDay) FROM kept y WHERE y.account = ?1 AND y.closingDay <> '' AND y.closingDay <= ?2"
      " AND y.superseded = 0 AND y.removed = 0 AND y.place <> ?3");
  // The statements that may stand between: kept, of the account, closing on that
  // day or up to theirs, after one of the two in its file, the look-alike of none
  // in the other's file, closing where one of the two opens.
  auto between = db_.prepare(
      "SELECT z.place, " + keptColumnsOf("z") +
      " FROM kept z WHERE z.account = ?1 AND z.closingDay BETWEEN ?9 AND ?8"
      " AND ((z.file = ?2 AND z.place > ?3) OR (z.file = ?4 AND z.place > ?5))"
      " AND z.superseded = 0 AND z.removed = 0"
      // A statement that moves nothing makes no room: it stands wherever its
      // balance does.
      " AND z.movements <> 0"
      " AND IFNULL(z.closing, z.opening + z.movements) IN (?6, ?7)"
      // A statement with a look-alike in the other one's file stands in both files:
      // the two files then go alike, and it leaves no room between them.
      " AND NOT EXISTS (SELECT 1 FROM twins t JOIN kept o ON o.place = t.leftOut WHERE t.kept = z.place"
      " AND o.file = (CASE WHEN z.file = ?2 THEN ?4 ELSE ?2 END))"
      " AND NOT EXISTS (SELECT 1 FROM twins t JOIN kept o ON o.place = t.kept WHERE t.leftOut = z.place"
      " AND o.file = (CASE WHEN z.file = ?2 THEN ?4 ELSE ?2 END))"
      " ORDER BY z.place");
  auto stand = db_.prepare("INSERT OR IGNORE INTO standing VALUES (?1)");
  while (pairs.step()) {
    const int64_t leftOutPlace = pairs.integer(0), keptPlace = pairs.integer(1);
    const KeptReading leftOut = readKept(pairs, 2), kept = readKept(pairs, 2 + kKeptColumnCount);
    const StatementReading l = leftOut.reading(), k = kept.reading();
    const std::string day(dayOf(l));
    if (day.empty()) continue;
    latest.reset();
    latest.bind(1, leftOut.account).bind(2, day).bind(3, keptPlace);
    const std::string from = latest.step() && !latest.isNull(0) ? latest.text(0) : std::string();
    between.reset();
    between.bind(1, leftOut.account)
        .bind(2, static_cast<int64_t>(kept.file))
        .bind(3, keptPlace)
        .bind(4, static_cast<int64_t>(leftOut.file))
        .bind(5, leftOutPlace)
        .bind(6, openingOf(l).value_or(INT64_MIN))
        .bind(7, openingOf(k).value_or(INT64_MIN))
        .bind(8, day)
        .bind(9, from);
    bool stands = false;
    while (!stands && between.step()) {
      const int64_t at = between.integer(0);
      const KeptReading z = readKept(between, 1);
      stands = standsInTheChain(l, k, z.reading(), z.file == kept.file && at > keptPlace,
                                z.file == leftOut.file && at > leftOutPlace);
    }
    if (stands) {
      stand.reset();
      stand.bind(1, leftOutPlace).run();
    }
  }
  // Every verdict is made: those that stand are kept again, and each is told.
  db_.executeOrThrow("UPDATE kept SET superseded = 0 WHERE place IN (SELECT leftOut FROM standing)");
  auto told = db_.prepare(
      "SELECT s.leftOut IS NOT NULL, t.leftOutNote, t.doubtNote FROM twins t JOIN kept l ON l.place = t.leftOut"
      " LEFT JOIN standing s ON s.leftOut = t.leftOut WHERE l.removed = 0 ORDER BY MAX(t.leftOut, t.kept), t.leftOut");
  while (told.step()) {
    const bool stands = told.integer(0) != 0;
    visit(stands, told.text(stands ? 2 : 1));
  }
}

void ReadingRecords::eachSuperseded(const std::function<void(const KeptReading&)>& visit) {
  if (!anySuperseded_) return;
  flush();
  auto superseded = db_.prepare("SELECT " + keptColumnsOf("k") +
                                " FROM kept k WHERE k.superseded = 1 AND k.removed = 0 ORDER BY k.place");
  while (superseded.step()) visit(readKept(superseded, 0));
  db_.executeOrThrow("UPDATE kept SET removed = 1 WHERE superseded = 1");
}

void ReadingRecords::eachCoveredReport(const std::function<void(const KeptReading& report, bool bySwift)>& visit) {
  if (!anyReport_) return;
  flush();
  // A report is left out only when one statement of its account covers every day
  // it books or closes: a report of a day no statement holds keeps its entries.
  // The reports covered, each with the first statement read that covers it.
  db_.executeOrThrow(
      "DELETE FROM covered;"
      "CREATE INDEX IF NOT EXISTS scratch.statementsByAccount ON kept(account, place)"
      " WHERE kind = 2 AND firstDay <> ''");
  static_assert(KeptReading::kReport == 1 && KeptReading::kStatement == 2 && KeptReading::kNotification == 4);
  db_.executeOrThrow(std::string("INSERT INTO covered SELECT place, bySwift FROM (SELECT r.place AS place,"
                                 " (SELECT s.swift FROM kept s WHERE s.kind = 2 AND s.superseded = 0 AND ") +
                     kSqlCovers +
                     " ORDER BY s.place LIMIT 1) AS bySwift FROM kept r WHERE r.kind IN (1, 4) AND r.firstDay <> ''"
                     " AND r.removed = 0) WHERE bySwift IS NOT NULL");
  if (db_.changes() == 0) return;
  auto covered = db_.prepare("SELECT c.bySwift, " + keptColumnsOf("k") +
                             " FROM covered c JOIN kept k ON k.place = c.report ORDER BY c.report");
  while (covered.step()) visit(readKept(covered, 1), covered.integer(0) != 0);
  db_.executeOrThrow("UPDATE kept SET removed = 1 WHERE place IN (SELECT report FROM covered)");
}

void ReadingRecords::eachNotAddingUp(const std::function<void(const KeptReading&)>& visit) {
  flush();
  auto wrong = db_.prepare("SELECT " + keptColumnsOf("k") +
                           " FROM kept k WHERE k.removed = 0 AND k.opening IS NOT NULL AND k.closing IS NOT NULL"
                           " AND NOT " + sqlAddsUp("k.opening", "k.movements", "k.closing") + " ORDER BY k.place");
  while (wrong.step()) visit(readKept(wrong, 0));
}

}  // namespace tallymar
