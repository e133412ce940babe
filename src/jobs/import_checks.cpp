#include "jobs/import_checks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <system_error>

#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/database/scratch_database.h"
#include "store/dataset/statement_tally.h"
#include "store/job/statement_notes.h"
#include "store/program/modules.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

// The numbered texts of the import's messages.
constexpr int kSameFile = 460;
constexpr int kSameStatement = 461;
constexpr int kReportCovered = 462;
constexpr int kDoesNotAddUp = 463;
constexpr int kDifference = 466;
constexpr int kAddsUpAsDebits = 407;
constexpr int kFile = 467;
constexpr int kSameElsewhere = 423;
constexpr int kReadBefore = 424;
constexpr int kFullerVersionKept = 425;
constexpr int kBothVersionsKept = 426;
constexpr int kClosing = 427;
constexpr int kKept = 428;
constexpr int kLeftOut = 429;

using tallymar::StatementMessage;

// A 64-bit hash of a file's bytes, read in fixed pieces; nothing when it cannot be read.
std::optional<uint64_t> hashOfFile(const fs::path& file) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) return std::nullopt;
  std::string buffer(1 << 20, '\0');
  uint64_t hash = 1469598103934665603ULL;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0)
    hash = (hash ^ std::hash<std::string_view>{}(std::string_view(buffer.data(), n))) * 1099511628211ULL;
  if (std::ferror(in.get())) return std::nullopt;
  return hash;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> x(std::fopen(a.c_str(), "rb"), &std::fclose);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> y(std::fopen(b.c_str(), "rb"), &std::fclose);
  if (!x || !y) return false;
  std::string p(1 << 16, '\0'), q(1 << 16, '\0');
  for (;;) {
    const size_t n = std::fread(p.data(), 1, p.size(), x.get());
    const size_t m = std::fread(q.data(), 1, q.size(), y.get());
    if (n != m || std::memcmp(p.data(), q.data(), n) != 0) return false;
    if (n < p.size()) return !std::ferror(x.get()) && !std::ferror(y.get());
  }
}

// Removes rows by their runs of rowids: each range holds the statement's rows alone.
void deleteRows(tallymar::db::Connection& db, const char* table, std::span<const tallymar::RowidRuns::Run> runs) {
  if (runs.empty()) return;
  auto del = db.prepare(std::string("DELETE FROM ") + table + " WHERE rowid BETWEEN ? AND ?");
  for (const tallymar::RowidRuns::Run& run : runs) {
    del.reset();
    del.bind(1, run.first).bind(2, run.last);
    del.run();
  }
}

std::string amountText(int64_t thousandths) {
  const bool negative = thousandths < 0;
  uint64_t v = negative ? static_cast<uint64_t>(-thousandths) : static_cast<uint64_t>(thousandths);
  std::string text = std::to_string(v / 1000) + "." + tallymar::zeroPad(static_cast<int64_t>(v % 1000), 3);
  if (text.back() == '0') text.pop_back();  // two decimals unless the third is used
  return (negative ? "-" : "") + text;
}

using Tallied = tallymar::StatementTally::Statement;

// The day a statement stands for: its closing balance's, else the last it books on.
const std::string& dayOf(const Tallied& s) { return s.hasClosing ? s.closingDate : s.lastDay; }

// A statement's day as the keys of the checks' records lead with it: a day written
// "YYYY-MM-DD" as the number YYYYMMDD, in the order of the days; any other text as
// a number taken of it (the keys that follow tell such days apart).
int64_t dayKey(std::string_view day) {
  if (day.size() == 10 && day[4] == '-' && day[7] == '-') {
    int64_t number = 0;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
      if (day[i] < '0' || day[i] > '9') return static_cast<int64_t>(tallymar::TextDigest::of(day).a);
      number = number * 10 + (day[i] - '0');
    }
    return number;
  }
  return static_cast<int64_t>(tallymar::TextDigest::of(day).a);
}

// Where the bank's balances open and close a statement: the one it lacks from the
// one it has and its entries.
template <class S>
int64_t openingOf(const S& s) {
  return s.hasOpening ? s.opening : s.closing - s.movements;
}
template <class S>
int64_t closingOf(const S& s) {
  return s.hasClosing ? s.closing : s.opening + s.movements;
}

// A key of texts and numbers taken as 128 bits, all the checks keep of it: each
// text ends in a separator, each number is its eight bytes, so two keys of other
// parts never give the same bytes.
class Key {
 public:
  Key& text(std::string_view text) {
    bytes_.append(text);
    bytes_ += '\x1f';
    return *this;
  }
  Key& number(uint64_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    bytes_.append(bytes, sizeof bytes);
    return *this;
  }
  tallymar::TextDigest digest() const { return tallymar::TextDigest::of(bytes_); }

 private:
  std::string bytes_;
};

// What tells a statement from every other one read: its account, number and
// identification, and the digests of its rows and balances.
tallymar::TextDigest signatureOf(const Tallied& s) {
  Key key;
  key.text(s.account).text(s.sequence).text(s.id);
  for (uint64_t v : {s.entries.a, s.entries.b, static_cast<uint64_t>(s.entries.rows), s.balances.a, s.balances.b,
                     static_cast<uint64_t>(s.balances.rows)})
    key.number(v);
  return key.digest();
}

// The day of a statement's entries: the last day it books on, else (a statement
// without entries) its own day. A writer may date a statement's balances by its
// entries or by the day it was made; its entries keep their days.
const std::string& entriesDayOf(const Tallied& s) { return s.lastEntryDay.empty() ? dayOf(s) : s.lastEntryDay; }

// What makes one statement whatever format wrote it: its account, opening and
// closing balance and what it books (amounts, directions, days), row by row or entry
// by entry (`booked`), on the day of its entries. A statement without a balance of
// its own (a report) is told by its entries alone, which only a repeat in its own
// file shares (sameInAnyFile); one with neither has no such identity.
std::optional<tallymar::TextDigest> sameStatementKey(const Tallied& s, const tallymar::BookedSums& booked) {
  const bool balances = s.hasOpening || s.hasClosing;
  if (!balances && booked.rows == 0) return std::nullopt;
  Key key;
  key.text(s.account).text(entriesDayOf(s)).number(balances ? 1 : 0);
  for (uint64_t v : {static_cast<uint64_t>(openingOf(s)), static_cast<uint64_t>(closingOf(s)), booked.a, booked.b,
                     static_cast<uint64_t>(booked.rows)})
    key.number(v);
  return key.digest();
}

// Whether the same statement (sameStatementKey) read from another file counts as
// this one: one with a balance of its own does; a report, whose entries another
// file's statement of the day books too, is left to the check of covered reports.
bool sameInAnyFile(const Tallied& s) { return s.hasOpening || s.hasClosing; }

// What makes two versions of one statement: its account, number, day and opening
// balance; none for a statement without an opening balance.
std::optional<tallymar::TextDigest> versionKey(const Tallied& s) {
  if (!s.hasOpening) return std::nullopt;
  return Key().text(s.account).text(s.sequence).text(dayOf(s)).number(static_cast<uint64_t>(s.opening)).digest();
}

// "file NAME, closing balance AMOUNT CCY"
std::string versionText(const std::string& file, int64_t closing, const std::string& currency) {
  std::string text = RIVIruFUNCT::Tekst(kFile) + " " + file + ", " + RIVIruFUNCT::Tekst(kClosing) + " " +
                     amountText(closing);
  if (!currency.empty()) text += " " + currency;
  return text;
}

// Of a statement that does not add up, with balances whose direction its file left
// out (read as credits): the types of those that, read as debits, make it add up
// ("OPBD, CLBD"); empty where none do. The fewest are named: the opening alone,
// the closing alone, then both.
std::string debitsThatAddUp(const Tallied& s) {
  if (!s.hasOpening || !s.hasClosing || s.opening + s.movements == s.closing) return {};
  const bool flips[][2] = {{true, false}, {false, true}, {true, true}};
  for (const auto& [opening, closing] : flips) {
    if ((opening && !s.openingAssumed) || (closing && !s.closingAssumed)) continue;
    if ((opening ? -s.opening : s.opening) + s.movements != (closing ? -s.closing : s.closing)) continue;
    if (!opening) return s.closingType;
    return closing ? s.openingType + ", " + s.closingType : s.openingType;
  }
  return {};
}

// A statement's runs of rowids as the scratch database keeps them.
std::string runsBlob(const tallymar::RowidRuns& rows) {
  std::string bytes;
  for (const tallymar::RowidRuns::Run& run : rows.runs()) {
    const int64_t pair[2] = {run.first, run.last};
    bytes.append(reinterpret_cast<const char*>(pair), sizeof pair);
  }
  return bytes;
}
std::vector<tallymar::RowidRuns::Run> runsOf(std::string_view bytes) {
  std::vector<tallymar::RowidRuns::Run> runs(bytes.size() / (2 * sizeof(int64_t)));
  for (size_t i = 0; i < runs.size(); ++i) {
    int64_t pair[2];
    std::memcpy(pair, bytes.data() + i * sizeof pair, sizeof pair);
    runs[i] = {pair[0], pair[1]};
  }
  return runs;
}

std::string_view blobOf(tallymar::db::Statement& st, int column) {
  const void* bytes = sqlite3_column_blob(st.handle(), column);
  return bytes ? std::string_view(static_cast<const char*>(bytes),
                                  static_cast<size_t>(sqlite3_column_bytes(st.handle(), column)))
               : std::string_view();
}

}  // namespace

// What the checks read back of a statement kept (the columns of kColumns, in that
// order).
struct ImportChecks::Kept {
  static constexpr const char* kColumns =
      "k.account, k.sequence, k.id, k.currency, k.file, k.opening, k.closing, k.movements, k.hasOpening, "
      "k.hasClosing, k.swift, k.rows, k.balanceRows, k.rowCount, k.debitsThatAddUp";
  std::string account, sequence, id, currency;
  uint32_t file = 0;                                // its file's place in fileNames_
  int64_t opening = 0, closing = 0, movements = 0;  // thousandths
  bool hasOpening = false, hasClosing = false;
  bool swift = false;  // read from an MT940/MT942 file, else from a CAMT one
  std::vector<tallymar::RowidRuns::Run> rows, balanceRows;  // its rows and balances
  int64_t rowCount = 0;
  std::string debitsThatAddUp;  // see debitsThatAddUp()

  // The columns from `first` on of the row `st` stands on.
  static Kept read(tallymar::db::Statement& st, int first) {
    Kept k;
    k.account = st.text(first);
    k.sequence = st.text(first + 1);
    k.id = st.text(first + 2);
    k.currency = st.text(first + 3);
    k.file = static_cast<uint32_t>(st.integer(first + 4));
    k.opening = st.integer(first + 5);
    k.closing = st.integer(first + 6);
    k.movements = st.integer(first + 7);
    k.hasOpening = st.integer(first + 8) != 0;
    k.hasClosing = st.integer(first + 9) != 0;
    k.swift = st.integer(first + 10) != 0;
    k.rows = runsOf(blobOf(st, first + 11));
    k.balanceRows = runsOf(blobOf(st, first + 12));
    k.rowCount = st.integer(first + 13);
    k.debitsThatAddUp = st.text(first + 14);
    return k;
  }

  // Removes the rows and balances of the statement; how many rows.
  int64_t remove(tallymar::db::Connection& db) const {
    deleteRows(db, "Transactions", rows);
    deleteRows(db, "Balansen", balanceRows);
    return rowCount;
  }
};

// Which keys the checks' records may hold, in a fixed room whatever the import:
// a key it was never told of is surely not there, so most lookups of a statement
// (one read once, in one form, in one version) need no read of the records at all.
// A key it was told of may be there or not: that one is looked up. Two bits a key,
// of 2^21; past some hundred thousand statements more lookups go to the records,
// with the same answers.
class KeyFilter {
 public:
  enum Table : uint64_t { Signatures = 1, SameStatements = 2, Versions = 3 };
  // The room is taken as the keys come: pages of it never told of a key are never touched.
  KeyFilter() : words_(static_cast<uint64_t*>(std::calloc(kWords, sizeof(uint64_t)))) {
    if (!words_) throw std::bad_alloc();
  }
  bool mayHold(Table table, int64_t day, const tallymar::TextDigest& key) const {
    const auto [first, second] = bits(table, day, key);
    return (words_[first / 64] >> (first % 64) & 1) != 0 && (words_[second / 64] >> (second % 64) & 1) != 0;
  }
  void add(Table table, int64_t day, const tallymar::TextDigest& key) {
    const auto [first, second] = bits(table, day, key);
    words_[first / 64] |= uint64_t{1} << (first % 64);
    words_[second / 64] |= uint64_t{1} << (second % 64);
  }

 private:
  static constexpr size_t kBits = size_t{1} << 21;
  static constexpr size_t kWords = kBits / 64;
  static std::pair<size_t, size_t> bits(Table table, int64_t day, const tallymar::TextDigest& key) {
    // The digest's halves are well mixed already; the day and the table are mixed in.
    uint64_t h = (key.a ^ (static_cast<uint64_t>(day) * 0x9E3779B97F4A7C15ULL) ^ (table * 0xC2B2AE3D27D4EB4FULL)) *
                 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    uint64_t g = (key.b ^ h) * 0xC4CEB9FE1A85EC53ULL;
    g ^= g >> 29;
    return {static_cast<size_t>(h % kBits), static_cast<size_t>(g % kBits)};
  }
  struct Free {
    void operator()(uint64_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint64_t[], Free> words_;
};

// The records of the statements kept, in a scratch database, out of memory: an
// import of many statements keeps them on disk. The lookups, a few per statement,
// go by a statement's day and the 128-bit digest of a key (two integers); the
// scratch's small page cache is enough, as a file's lookups need the pages of the
// days at hand. What a statement adds is held back, up to eight statements' worth,
// and written in groups of rows, one statement of the engine for many: a lookup
// that may need a row held back writes them all first, and so do the end of the
// file and the checks at the end of the import, so every read of the records finds
// them as if each was written at once. (A statement left out looked up a record
// first, so what is held back stays within a few statements' rows.)
struct ImportChecks::Scratch {
  tallymar::db::Connection db;
  // A statement's signature (kept the first time only); the statement kept by what
  // makes one statement whatever format wrote it (the last one kept); the versions
  // kept of one statement (in the order read); a version superseded.
  tallymar::db::Statement addSignature, findSame, findVersions, supersede;
  KeyFilter written;

  // A key's row held back: its day, its digest and (but for a signature) the
  // statement it leads to.
  struct KeyRow {
    int64_t day, a, b, place;
  };
  // A statement kept, held back: the columns of `kept` in the order of kKeptColumns.
  struct KeptRow {
    int64_t place = 0;
    std::string account, sequence, id, currency;
    int64_t file = 0, opening = 0, closing = 0, movements = 0, hasOpening = 0, hasClosing = 0, swift = 0;
    std::string firstDay, lastDay;
    int64_t kind = 0;
    std::string rows, balanceRows;
    int64_t rowCount = 0;
    std::string debitsThatAddUp;
  };
  static constexpr const char* kKeptColumns =
      "place, account, sequence, id, currency, file, opening, closing, movements, hasOpening, hasClosing, swift,"
      " firstDay, lastDay, kind, rows, balanceRows, rowCount, debitsThatAddUp";
  static constexpr int kKeptColumnCount = 19;
  // Statements held back at the most; the groups written are powers of two up to it.
  static constexpr size_t kHeldBack = 8;
  static constexpr int kGroupSizes = 4;  // 1, 2, 4, ... kHeldBack
  std::vector<KeyRow> newSignatures, newSame, newVersions;
  std::vector<KeptRow> newKept;
  // The statements that insert a group of rows, by the power of two of its size.
  std::array<tallymar::db::Statement, kGroupSizes> insertSignatures, insertSame, insertVersions, insertKept;

  Scratch() : db(tallymar::db::OpenScratchDatabase()) {
    // The tables are written out at once: a disk that refuses them is no failure of
    // the data set's disk.
    try {
      db.executeOrThrow(
        // `place`: the order read; `kind` a MessageKind; `rows`, `balanceRows` its
        // runs of rowids (pairs of 64-bit numbers), `rowCount` its rows.
        "CREATE TABLE scratch.kept(place INTEGER PRIMARY KEY, account TEXT, sequence TEXT, id TEXT,"
        " currency TEXT, file INTEGER, opening INTEGER, closing INTEGER, movements INTEGER,"
        " hasOpening INTEGER, hasClosing INTEGER, swift INTEGER, firstDay TEXT, lastDay TEXT, kind INTEGER,"
        " superseded INTEGER NOT NULL DEFAULT 0, removed INTEGER NOT NULL DEFAULT 0,"
        " rows BLOB, balanceRows BLOB, rowCount INTEGER, debitsThatAddUp TEXT);"
        // Each key leads with the statement's day (`dayKey`): statements come mostly
        // in the order of their days, so the lookups and inserts of a file stay on
        // the few pages of the days at hand, where keys of digests alone would land
        // anywhere in tables that outgrow the cache, a page read and written each.
        "CREATE TABLE scratch.signatures(day INTEGER, a INTEGER, b INTEGER, PRIMARY KEY(day, a, b)) WITHOUT ROWID;"
        "CREATE TABLE scratch.sameStatements(day INTEGER, a INTEGER, b INTEGER, place INTEGER,"
        " PRIMARY KEY(day, a, b)) WITHOUT ROWID;"
        "CREATE TABLE scratch.versions(day INTEGER, a INTEGER, b INTEGER, place INTEGER,"
        " PRIMARY KEY(day, a, b, place)) WITHOUT ROWID;"
        "CREATE TABLE scratch.covered(report INTEGER PRIMARY KEY, bySwift INTEGER);");
    } catch (...) {
      tallymar::db::DisownRefusedWrite(db);
      throw;
    }
    addSignature = db.prepare("INSERT OR IGNORE INTO signatures VALUES (?1, ?2, ?3)");
    findSame = db.prepare(
        "SELECT k.file, k.superseded OR k.removed FROM sameStatements s JOIN kept k ON k.place = s.place "
        "WHERE s.day = ?1 AND s.a = ?2 AND s.b = ?3");
    findVersions = db.prepare(std::string("SELECT k.superseded OR k.removed, k.place, ") + Kept::kColumns +
                              " FROM versions v JOIN kept k ON k.place = v.place"
                              " WHERE v.day = ?1 AND v.a = ?2 AND v.b = ?3 ORDER BY v.place");
    supersede = db.prepare("UPDATE kept SET superseded = 1 WHERE place = ?1");
    for (auto* rows : {&newSignatures, &newSame, &newVersions}) rows->reserve(kHeldBack);
    newKept.reserve(kHeldBack);
  }

  // Binds a key, its day (dayKey) and its digest, to the first three parameters
  // of `st`, reset first.
  static tallymar::db::Statement& withKey(tallymar::db::Statement& st, int64_t day, const tallymar::TextDigest& key) {
    st.reset();
    return st.bind(1, day).bind(2, static_cast<int64_t>(key.a)).bind(3, static_cast<int64_t>(key.b));
  }
  // Whether a lookup of the key in `table` may find a row: where it may, every
  // row held back is written first.
  bool mayFind(KeyFilter::Table table, int64_t day, const tallymar::TextDigest& key) {
    if (!written.mayHold(table, day, key)) return false;
    flush();
    return true;
  }
  // Keeps a statement's signature; false when it was kept before.
  bool newSignature(int64_t day, const tallymar::TextDigest& key) {
    if (!mayFind(KeyFilter::Signatures, day, key)) {
      written.add(KeyFilter::Signatures, day, key);
      newSignatures.push_back({day, static_cast<int64_t>(key.a), static_cast<int64_t>(key.b), 0});
      return true;
    }
    withKey(addSignature, day, key).run();
    return db.changes() != 0;
  }
  // The statement kept at `place` by what makes one statement (sameStatements),
  // and among the versions of one statement.
  void addSame(int64_t day, const tallymar::TextDigest& key, int64_t place) {
    written.add(KeyFilter::SameStatements, day, key);
    newSame.push_back({day, static_cast<int64_t>(key.a), static_cast<int64_t>(key.b), place});
  }
  void addVersion(int64_t day, const tallymar::TextDigest& key, int64_t place) {
    written.add(KeyFilter::Versions, day, key);
    newVersions.push_back({day, static_cast<int64_t>(key.a), static_cast<int64_t>(key.b), place});
  }
  // A statement kept; the rows held back are written once there are enough of them.
  void keep(KeptRow&& row) {
    newKept.push_back(std::move(row));
    if (newKept.size() >= kHeldBack) flush();
  }

  // Writes every row held back.
  void flush() {
    writeGroups(newSignatures, insertSignatures, "INSERT OR IGNORE INTO signatures VALUES ", 3,
                [](sqlite3_stmt* st, int first, const KeyRow& r) {
                  bindInteger(st, first + 1, r.day);
                  bindInteger(st, first + 2, r.a);
                  bindInteger(st, first + 3, r.b);
                });
    const auto keyRow = [](sqlite3_stmt* st, int first, const KeyRow& r) {
      bindInteger(st, first + 1, r.day);
      bindInteger(st, first + 2, r.a);
      bindInteger(st, first + 3, r.b);
      bindInteger(st, first + 4, r.place);
    };
    writeGroups(newSame, insertSame, "INSERT OR REPLACE INTO sameStatements VALUES ", 4, keyRow);
    writeGroups(newVersions, insertVersions, "INSERT INTO versions VALUES ", 4, keyRow);
    writeGroups(newKept, insertKept, std::string("INSERT INTO kept(") + kKeptColumns + ") VALUES ", kKeptColumnCount,
                [](sqlite3_stmt* st, int first, const KeptRow& r) {
                  bindInteger(st, first + 1, r.place);
                  bindText(st, first + 2, r.account);
                  bindText(st, first + 3, r.sequence);
                  bindText(st, first + 4, r.id);
                  bindText(st, first + 5, r.currency);
                  bindInteger(st, first + 6, r.file);
                  bindInteger(st, first + 7, r.opening);
                  bindInteger(st, first + 8, r.closing);
                  bindInteger(st, first + 9, r.movements);
                  bindInteger(st, first + 10, r.hasOpening);
                  bindInteger(st, first + 11, r.hasClosing);
                  bindInteger(st, first + 12, r.swift);
                  bindText(st, first + 13, r.firstDay);
                  bindText(st, first + 14, r.lastDay);
                  bindInteger(st, first + 15, r.kind);
                  bindBlob(st, first + 16, r.rows);
                  bindBlob(st, first + 17, r.balanceRows);
                  bindInteger(st, first + 18, r.rowCount);
                  bindText(st, first + 19, r.debitsThatAddUp);
                });
  }
  // Forgets the rows held back: the file they are of is taken back.
  void discard() {
    newSignatures.clear();
    newSame.clear();
    newVersions.clear();
    newKept.clear();
  }

 private:
  // The rows go in as bound; each is bound again before the statement runs again.
  static void bound(sqlite3_stmt* st, int rc) {
    if (rc != SQLITE_OK) throw tallymar::db::EngineError(sqlite3_db_handle(st), rc);
  }
  static void bindInteger(sqlite3_stmt* st, int parameter, int64_t value) {
    bound(st, sqlite3_bind_int64(st, parameter, value));
  }
  static void bindText(sqlite3_stmt* st, int parameter, const std::string& text) {
    bound(st, sqlite3_bind_text64(st, parameter, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
  }
  static void bindBlob(sqlite3_stmt* st, int parameter, const std::string& bytes) {
    bound(st, sqlite3_bind_blob64(st, parameter, bytes.data(), bytes.size(), SQLITE_STATIC));
  }
  // Inserts `rows` in groups of the largest sizes that fit, then forgets them.
  template <class Row, class Bind>
  void writeGroups(std::vector<Row>& rows, std::array<tallymar::db::Statement, kGroupSizes>& groups,
                   const std::string& insert, int columns, const Bind& bind) {
    size_t done = 0;
    while (done < rows.size()) {
      int size = kGroupSizes - 1;
      while ((size_t{1} << size) > rows.size() - done) --size;
      const size_t count = size_t{1} << size;
      tallymar::db::Statement& st = groups[static_cast<size_t>(size)];
      if (!st.handle()) st = db.prepare(insert + tallymar::db::ValueRows(static_cast<size_t>(columns), count));
      sqlite3_reset(st.handle());
      for (size_t r = 0; r < count; ++r) bind(st.handle(), static_cast<int>(r) * columns, rows[done + r]);
      st.run();
      done += count;
    }
    rows.clear();
  }
};


ImportChecks::ImportChecks(const tallymar::JobContext& job)
    : job_(&job), skipped_(std::getenv("TALLYMAR_SKIP_IMPORT_CHECKS") != nullptr) {}

ImportChecks::~ImportChecks() = default;

void ImportChecks::failed(const std::exception& e) {
  failure_ = e.what();
  if (scratch_) tallymar::db::DisownRefusedWrite(scratch_->db);
}

ImportChecks::Scratch& ImportChecks::scratch() {
  if (!scratch_) scratch_ = std::make_unique<Scratch>();
  return *scratch_;
}

bool ImportChecks::sameAsEarlierFile(const fs::path& file) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) return false;
  std::vector<SeenFile>& sameSize = filesBySize_[size];
  SeenFile current{file, 0, false};
  // Only a file of the very same size can hold the same bytes: most files are never hashed.
  if (!sameSize.empty()) {
    auto hash = hashOfFile(file);
    if (hash) {
      current.hash = *hash;
      current.hashed = true;
      for (SeenFile& earlier : sameSize) {
        if (!earlier.hashed) {
          auto h = hashOfFile(earlier.path);
          if (!h) continue;
          earlier.hash = *h;
          earlier.hashed = true;
        }
        if (earlier.hash == current.hash && sameBytes(earlier.path, file)) {
          job_->note(RIVIruFUNCT::Tekst(kSameFile) + " " + file.filename().string() + " = " +
                     earlier.path.filename().string());
          return true;
        }
      }
    }
  }
  sameSize.push_back(std::move(current));
  return false;
}

void ImportChecks::beginFile(tallymar::db::Connection& db, const fs::path& file, MessageKind kind,
                             tallymar::StatementTally& tally, std::vector<std::string>& notes) {
  removed_ = 0;
  stopped_ = nullptr;
  if (skipped_) return;
  // A file that failed before its end took its rows back; its records go too.
  if (fileOpen_) {
    if (scratch_) {
      scratch_->discard();
      scratch_->db.rollback();
    }
    fileNames_.pop_back();
  }
  fileNames_.push_back(file.filename().string());
  fileOpen_ = true;
  try {
    // The file's records go in at once: the scratch database writes its pages when
    // its cache is full, not at every statement.
    scratch().db.begin();
  } catch (const std::exception& e) {
    failed(e);
    return;
  }
  const uint32_t place = static_cast<uint32_t>(fileNames_.size() - 1);
  tally.onFinished([this, &db, kind, place, &notes](Tallied& found) {
    if (!failure_.empty() || stopped_) return;
    try {
      removed_ += checkStatement(db, found, kind, place, notes);
    } catch (const tallymar::db::Error& e) {
      if (e.interrupted())
        stopped_ = std::current_exception();  // the job was cancelled: the file ends so, not as failed
      else
        failed(e);
    } catch (const std::exception& e) {
      failed(e);
    }
  });
}

int64_t ImportChecks::endFile() {
  if (skipped_ || !fileOpen_) return 0;
  fileOpen_ = false;
  if (!stopped_ && failure_.empty()) {
    // The records its last statements held back go in with the file's (a write
    // that fails here fails the file as one while it was read would).
    try {
      scratch_->flush();
    } catch (const tallymar::db::Error& e) {
      if (e.interrupted())
        stopped_ = std::current_exception();
      else
        failed(e);
    } catch (const std::exception& e) {
      failed(e);
    }
  }
  if (stopped_ || !failure_.empty()) {
    // The file is rolled back: so are the records its statements left here.
    if (scratch_) {
      scratch_->discard();
      scratch_->db.rollback();
    }
    fileNames_.pop_back();
    if (stopped_) std::rethrow_exception(stopped_);
    return 0;
  }
  try {
    scratch_->db.commit();
  } catch (const std::exception& e) {
    failed(e);
    fileNames_.pop_back();
    return 0;
  }
  return removed_;
}

std::map<size_t, int64_t> ImportChecks::finish(const fs::path& dataSet) {
  if (skipped_) return {};
  try {
    return checkAll(dataSet);
  } catch (const std::exception& e) {
    failed(e);
    return {};
  }
}

int64_t ImportChecks::checkStatement(tallymar::db::Connection& db, Tallied& found, MessageKind kind, uint32_t file,
                                     std::vector<std::string>& notes) {
  Scratch& records = *scratch_;
  const std::string& name = fileNames_[file];
  auto leaveOut = [&] {
    deleteRows(db, "Transactions", found.rows.runs());
    deleteRows(db, "Balansen", found.balanceRows.runs());
    return static_cast<int64_t>(found.rows.size());
  };
  const int64_t day = dayKey(dayOf(found));
  if (!records.newSignature(day, signatureOf(found))) {
    // Read before, in this file or an earlier one.
    const int64_t removed = leaveOut();
    notes.push_back(StatementMessage(kSameStatement, found.account, found.id, found.sequence, name));
    return removed;
  }

  // The same statement read before, written in another format or layout (or
  // under another transaction id): the same account, balances and entries, on
  // the days of its entries. One format may write an entry's details as entries
  // of their own, so both ways of counting are asked (once where they agree).
  const int64_t entriesDay = dayKey(entriesDayOf(found));
  // Where its entries have no details, both ways count alike: one key.
  std::optional<tallymar::TextDigest> same[2] = {
      sameStatementKey(found, found.booked),
      found.bookedByEntry == found.booked ? std::nullopt : sameStatementKey(found, found.bookedByEntry)};
  if (same[1] == same[0]) same[1].reset();
  for (const std::optional<tallymar::TextDigest>& key : same) {
    if (!key || !records.mayFind(KeyFilter::SameStatements, entriesDay, *key)) continue;
    tallymar::db::Statement& find = Scratch::withKey(records.findSame, entriesDay, *key);
    // The statement kept last by this key, if it is still kept.
    if (find.step() && find.integer(1) == 0 && (sameInAnyFile(found) || find.integer(0) == file)) {
      const auto earlier = static_cast<uint32_t>(find.integer(0));
      const int64_t removed = leaveOut();
      if (earlier == file)
        notes.push_back(StatementMessage(kSameStatement, found.account, found.id, found.sequence, name));
      else
        notes.push_back(StatementMessage(kSameElsewhere, found.account, found.id, found.sequence, name) + ", " +
                        RIVIruFUNCT::Tekst(kReadBefore) + " " + fileNames_.at(earlier));
      return removed;
    }
  }
  // Another version of it read before: the same account, number, day and opening
  // balance.
  const std::optional<tallymar::TextDigest> version = versionKey(found);
  if (version && compareVersions(db, found, *version, name, notes) == Versions::LeftOut) return leaveOut();

  const int64_t kept = keptCount_++;
  for (const std::optional<tallymar::TextDigest>& key : same)
    if (key) records.addSame(entriesDay, *key, kept);
  if (version) records.addVersion(day, *version, kept);
  // An MT940 statement has a balance that opens or closes it; an MT942 report has none.
  const MessageKind keptKind =
      kind == MessageKind::Swift ? (found.balanced ? MessageKind::Statement : MessageKind::Report) : kind;
  // A day in ten characters, else none ("").
  auto tenCharacters = [](const std::string& text) {
    return text.size() == 10 ? std::string_view(text) : std::string_view("");
  };
  Scratch::KeptRow row;
  row.place = kept;
  row.account = found.account;
  row.sequence = found.sequence;
  row.id = found.id;
  row.currency = found.currency;
  row.file = file;
  row.opening = found.opening;
  row.closing = found.closing;
  row.movements = found.movements;
  row.hasOpening = found.hasOpening ? 1 : 0;
  row.hasClosing = found.hasClosing ? 1 : 0;
  row.swift = kind == MessageKind::Swift ? 1 : 0;
  row.firstDay = tenCharacters(found.firstDay);
  row.lastDay = tenCharacters(found.lastDay);
  row.kind = static_cast<int>(keptKind);
  row.rows = runsBlob(found.rows);
  row.balanceRows = runsBlob(found.balanceRows);
  row.rowCount = static_cast<int64_t>(found.rows.size());
  row.debitsThatAddUp = debitsThatAddUp(found);
  if (keptKind == MessageKind::Report) anyReport_ = true;
  records.keep(std::move(row));
  return 0;
}

ImportChecks::Versions ImportChecks::compareVersions(tallymar::db::Connection& db, const Tallied& found,
                                                     const tallymar::TextDigest& version, const std::string& name,
                                                     std::vector<std::string>& notes) {
  using tallymar::StatementTally;
  // The versions kept, in the order read (few: read whole before any is marked
  // superseded). One that closes where this one opens, or opens where it closes,
  // is no version but the statement before or after it in their day's chain,
  // whatever entries the two share.
  std::vector<std::pair<int64_t, Kept>> others;
  const int64_t day = dayKey(dayOf(found));
  if (!scratch_->mayFind(KeyFilter::Versions, day, version)) return Versions::Kept;
  tallymar::db::Statement& find = Scratch::withKey(scratch_->findVersions, day, version);
  while (find.step()) {
    Kept k = Kept::read(find, 2);
    if (find.integer(0) != 0 || closingOf(k) == openingOf(found) || openingOf(k) == closingOf(found)) continue;
    others.emplace_back(find.integer(1), std::move(k));
  }
  std::vector<std::pair<uint64_t, uint64_t>> mine;
  bool mineRead = false;
  for (const auto& [place, earlier] : others) {
    if (!mineRead) {
      mine = StatementTally::storedEntryKeys(db, found.rows.runs());
      mineRead = true;
    }
    const std::vector<std::pair<uint64_t, uint64_t>> theirs = StatementTally::storedEntryKeys(db, earlier.rows);
    auto heading = [&](int text) { return StatementMessage(text, found.account, found.id, found.sequence, ""); };
    const std::string earlierText = versionText(fileNames_[earlier.file], closingOf(earlier), earlier.currency);
    const std::string foundText = versionText(name, closingOf(found), found.currency);
    auto fuller = [&](const std::string& kept, const std::string& leftOut) {
      notes.push_back(heading(kFullerVersionKept) + "; " + RIVIruFUNCT::Tekst(kKept) + " " + kept + "; " +
                      RIVIruFUNCT::Tekst(kLeftOut) + " " + leftOut);
    };
    if (theirs.size() < mine.size() && std::includes(mine.begin(), mine.end(), theirs.begin(), theirs.end())) {
      scratch_->supersede.reset();
      scratch_->supersede.bind(1, place).run();
      anySuperseded_ = true;
      fuller(foundText, earlierText);
    } else if (mine.size() < theirs.size() && std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end())) {
      fuller(earlierText, foundText);
      return Versions::LeftOut;
    } else {
      notes.push_back(heading(kBothVersionsKept) + "; " + earlierText + "; " + foundText);
    }
  }
  return Versions::Kept;
}

std::map<size_t, int64_t> ImportChecks::checkAll(const fs::path& dataSet) {
  std::map<size_t, int64_t> removedPerFile;
  std::error_code ec;
  if (!fs::exists(dataSet, ec)) return removedPerFile;
  if (!scratch_) return removedPerFile;  // no file was checked
  scratch_->flush();
  tallymar::db::Connection& records = scratch_->db;

  // A report is left out only when one statement of its account covers every day
  // it books or closes: a report of a day no statement holds keeps its entries.
  // The reports covered, each with the first statement read that covers it.
  bool anyCovered = false;
  if (anyReport_) {
    records.executeOrThrow(
        "DELETE FROM covered;"
        "CREATE INDEX IF NOT EXISTS scratch.statementsByAccount ON kept(account, place)"
        " WHERE kind = 2 AND firstDay <> ''");
    static_assert(static_cast<int>(MessageKind::Report) == 1 && static_cast<int>(MessageKind::Statement) == 2);
    records.executeOrThrow(
        "INSERT INTO covered SELECT place, bySwift FROM (SELECT r.place AS place, (SELECT s.swift FROM kept s"
        " WHERE s.kind = 2 AND s.firstDay <> '' AND s.account = r.account AND s.superseded = 0"
        " AND s.firstDay <= r.firstDay AND r.lastDay <= s.lastDay ORDER BY s.place LIMIT 1) AS bySwift"
        " FROM kept r WHERE r.kind = 1 AND r.firstDay <> '') WHERE bySwift IS NOT NULL");
    anyCovered = records.changes() > 0;
  }
  if (anyCovered || anySuperseded_) {
    // Every file is committed by now. What goes here needs all of them, so it cannot
    // go with any one file: the run keeps the previous data set aside until this
    // step and the summary are done, and puts it back on any stop before (a kill:
    // at the next start), so these removals are never left undone in a data set the
    // user keeps.
    tallymar::db::Connection db;
    if (!db.open(dataSet, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime))
      return removedPerFile;
    db.begin();
    // Named when the later version was read.
    if (anySuperseded_) {
      auto superseded = records.prepare(std::string("SELECT ") + Kept::kColumns +
                                        " FROM kept k WHERE k.superseded = 1 AND k.removed = 0 ORDER BY k.place");
      while (superseded.step()) {
        const Kept s = Kept::read(superseded, 0);
        removedPerFile[s.file] += s.remove(db);
      }
      records.executeOrThrow("UPDATE kept SET removed = 1 WHERE superseded = 1");
    }
    if (anyCovered) {
      auto covered = records.prepare(std::string("SELECT c.bySwift, ") + Kept::kColumns +
                                     " FROM covered c JOIN kept k ON k.place = c.report ORDER BY c.report");
      while (covered.step()) {
        const Kept report = Kept::read(covered, 1);
        removedPerFile[report.file] += report.remove(db);
        // The message names the formats of the files at hand: an MT942 report under
        // an MT940 statement, a CAMT.052 report under a CAMT.053 one, or a mix.
        const std::string heading =
            replaceAll(replaceAll(RIVIruFUNCT::Tekst(kReportCovered), "XXX", report.swift ? "MT942" : "CAMT.052"),
                       "YYY", covered.integer(0) != 0 ? "MT940" : "CAMT.053");
        job_->note(StatementMessage(heading, report.account, report.id, report.sequence, fileNames_[report.file]));
      }
      records.executeOrThrow("UPDATE kept SET removed = 1 WHERE place IN (SELECT report FROM covered)");
    }
    db.commit();
  }

  // Each statement kept: its first opening balance plus its entries against its
  // closing balance.
  auto wrong = records.prepare(std::string("SELECT ") + Kept::kColumns +
                               " FROM kept k WHERE k.removed = 0 AND k.hasOpening = 1 AND k.hasClosing = 1"
                               " AND k.closing <> k.opening + k.movements ORDER BY k.place");
  while (wrong.step()) {
    const Kept s = Kept::read(wrong, 0);
    const int64_t difference = s.closing - (s.opening + s.movements);
    std::string text = StatementMessage(kDoesNotAddUp, s.account, s.id, s.sequence, "") + ", " +
                       RIVIruFUNCT::Tekst(kDifference) + " " + amountText(difference);
    if (!s.currency.empty()) text += " " + s.currency;
    if (!s.debitsThatAddUp.empty())
      text += ", " + replaceAll(RIVIruFUNCT::Tekst(kAddsUpAsDebits), "XXX", s.debitsThatAddUp);
    job_->note(text);
  }
  return removedPerFile;
}

}  // namespace tallymar::jobs
