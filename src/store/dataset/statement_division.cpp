#include "store/dataset/statement_division.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/plain_text.h"
#include "store/database/row_visit.h"
#include "store/dataset/statement_rows.h"
#include "store/statements/rows_among_statements.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar {

namespace {

constexpr const char* kSchema[] = {
    "CREATE TABLE scratch.stmt (n INTEGER PRIMARY KEY, account TEXT, sequence TEXT, sid TEXT, file TEXT, "
    "currency TEXT, hasOpening INTEGER, opening REAL, openingDate TEXT, hasClosing INTEGER, closing REAL, "
    "closingDate TEXT, otherTypes TEXT, otherDate TEXT, firstBalance INTEGER, read INTEGER)",
    // Each source's statements made by its balances: n from `first`, `count` of them.
    "CREATE TABLE scratch.src (account TEXT, sequence TEXT, sid TEXT, file TEXT, first INTEGER, count INTEGER, "
    "PRIMARY KEY (account, sequence, sid, file)) WITHOUT ROWID",
    "CREATE TABLE scratch.bal (rowid INTEGER PRIMARY KEY, n INTEGER)",
    "CREATE TABLE scratch.runs (first INTEGER PRIMARY KEY, n INTEGER)",
    // What the rows of a statement add up to, in parts as they came.
    "CREATE TABLE scratch.part (n INTEGER, firstRow INTEGER, rows INTEGER, movements REAL, currency TEXT, "
    "lastDay INTEGER)",
    "CREATE TABLE scratch.pday (n INTEGER, day INTEGER, sum REAL)",
    // A source set aside while its rows were divided, to pick up where it was.
    "CREATE TABLE scratch.own (key TEXT PRIMARY KEY, first INTEGER, count INTEGER, n INTEGER, at INTEGER, "
    "sum INTEGER, past INTEGER, after INTEGER) WITHOUT ROWID",
    // Rows among statements of balances that name no identification and no file.
    "CREATE TABLE scratch.vrow (account TEXT, sequence TEXT, valueDay TEXT, rowid INTEGER, day TEXT, "
    "amount INTEGER, value REAL, dayByKind INTEGER, currency TEXT)",
    // Rows of a source waiting for their statement past what is held in memory:
    // queue q's rows in the order of seq.
    "CREATE TABLE scratch.wait (q INTEGER, seq INTEGER, rowid INTEGER, value REAL, day INTEGER, currency TEXT, "
    "runHead INTEGER, cutDay TEXT, amount INTEGER, read INTEGER, PRIMARY KEY (q, seq)) WITHOUT ROWID",
    "CREATE TABLE scratch.ncur (account TEXT, sequence TEXT, currency TEXT, PRIMARY KEY (account, sequence)) "
    "WITHOUT ROWID",
    "CREATE TABLE scratch.agg (n INTEGER PRIMARY KEY, firstRow INTEGER, rows INTEGER, movements REAL, currency TEXT, "
    "lastDay TEXT)",
    "CREATE TABLE scratch.days (n INTEGER, day INTEGER, sum REAL, PRIMARY KEY (n, day)) WITHOUT ROWID",
};

void createSchema(db::Connection& store) {
  for (const char* sql : kSchema) store.executeOrThrow(sql);
}

// Calls `f` with each type of the ", "-joined `types` until it answers true;
// whether one did.
template <class F>
bool anyType(std::string_view types, F&& f) {
  for (size_t at = 0; at < types.size();) {
    const size_t end = std::min(types.find(", ", at), types.size());
    if (f(types.substr(at, end - at))) return true;
    at = end + 2;
  }
  return false;
}

// Adds `type` to the ", "-joined `types` where it is not there yet (nor empty).
void addType(std::string& types, std::string_view type) {
  if (type.empty() || anyType(types, [type](std::string_view t) { return t == type; })) return;
  if (!types.empty()) types += ", ";
  types += type;
}

// A row waiting for its statement, with what its statement counts of it and what
// its division goes by.
struct WaitingRow {
  int64_t rowid = 0;
  double value = 0;  // signed
  int32_t day = 0;   // by the date kind, YYYYMMDD; 0 for none
  std::string currency;
  bool runHead = false;  // the row stored before it is another source's
  std::string cutDay;    // the day its division goes by, YYYY-MM-DD or empty
  int64_t amount = 0;    // thousandths
  int64_t read = -1;     // the statement it was read in, where recorded
};

// What the waiting rows of every source share: the scratch store the rows that do
// not fit in memory wait in, and how many are held in memory in all.
class Waiting {
 public:
  // Rows written to, or read from, the scratch store at a time.
  static constexpr size_t kChunk = 1024;

  Waiting(db::Connection& store, size_t inMemory)
      : limit(inMemory),
        add_(store.prepare("INSERT INTO wait (q, seq, rowid, value, day, currency, runHead, cutDay, amount, read) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
        read_(store.prepare("SELECT rowid, value, day, currency, runHead, cutDay, amount, read FROM wait "
                            "WHERE q = ? AND seq >= ? AND seq < ? ORDER BY seq")),
        drop_(store.prepare("DELETE FROM wait WHERE q = ? AND seq >= ? AND seq < ?")) {}

  int64_t newQueue() { return queues_++; }
  const size_t limit;  // rows held in memory, of all sources together
  size_t inMemory = 0;

  void write(int64_t q, int64_t seq, const WaitingRow& row) {
    add_.reset();
    add_.bind(1, q).bind(2, seq).bind(3, row.rowid).bind(4, row.value).bind(5, static_cast<int64_t>(row.day));
    add_.bind(6, row.currency).bind(7, row.runHead ? 1 : 0).bind(8, row.cutDay).bind(9, row.amount).bind(10, row.read);
    add_.run();
  }
  // Calls `f` with queue q's rows of seq `from` up to `to`, in order, until it answers false.
  template <class F>
  void read(int64_t q, int64_t from, int64_t to, F&& f) {
    read_.reset();
    read_.bind(1, q).bind(2, from).bind(3, to);
    while (read_.step()) {
      WaitingRow row;
      row.rowid = read_.integer(0);
      row.value = read_.real(1);
      row.day = static_cast<int32_t>(read_.integer(2));
      row.currency.assign(read_.textView(3));
      row.runHead = read_.integer(4) != 0;
      row.cutDay.assign(read_.textView(5));
      row.amount = read_.integer(6);
      row.read = read_.integer(7);
      if (!f(row)) break;
    }
    read_.reset();
  }
  void drop(int64_t q, int64_t from, int64_t to) {
    drop_.reset();
    drop_.bind(1, q).bind(2, from).bind(3, to);
    drop_.run();
  }

 private:
  db::Statement add_, read_, drop_;
  int64_t queues_ = 0;
};

// The rows of one source waiting for their statement, oldest first: those that
// came while the sources held fewer rows in memory than the limit, then
// those that wait in the scratch store, then the newest few on their way there.
// Rows mostly wait a statement or two; a source whose rows' days never pass a
// statement's end (undated balances, rows out of the order of their days) waits
// to the end in the scratch store instead of in memory.
class HeldQueue final : public HeldRows {
 public:
  HeldQueue() = default;
  HeldQueue(const HeldQueue&) = delete;
  HeldQueue& operator=(const HeldQueue&) = delete;
  ~HeldQueue() {
    if (waiting_) waiting_->inMemory -= front_.size();
  }

  void use(Waiting& waiting) {
    waiting_ = &waiting;
    q_ = waiting.newQueue();
  }
  size_t size() const override { return front_.size() + static_cast<size_t>(storedEnd_ - storedFirst_) + back_.size(); }
  bool empty() const { return size() == 0; }

  void scan(const std::function<bool(std::string_view day, int64_t amount, int64_t read)>& f) const override {
    for (const WaitingRow& row : front_)
      if (!f(row.cutDay, row.amount, row.read)) return;
    bool more = true;
    if (storedEnd_ > storedFirst_)
      waiting_->read(q_, storedFirst_, storedEnd_,
                     [&](const WaitingRow& row) { return more = f(row.cutDay, row.amount, row.read); });
    if (!more) return;
    for (const WaitingRow& row : back_)
      if (!f(row.cutDay, row.amount, row.read)) return;
  }

  void push(WaitingRow row) {
    if (storedEnd_ == storedFirst_ && back_.empty() && waiting_->inMemory < waiting_->limit) {
      front_.push_back(std::move(row));
      ++waiting_->inMemory;
      return;
    }
    back_.push_back(std::move(row));
    if (back_.size() < Waiting::kChunk) return;
    for (const WaitingRow& waiting : back_) waiting_->write(q_, storedEnd_++, waiting);
    back_.clear();
  }

  const WaitingRow& front() {
    if (front_.empty()) refill();
    return front_.front();
  }
  void pop() {
    if (front_.empty()) refill();
    front_.pop_front();
    --waiting_->inMemory;
  }

 private:
  // The oldest rows that wait elsewhere into memory.
  void refill() {
    if (storedEnd_ > storedFirst_) {
      const int64_t to = std::min(storedEnd_, storedFirst_ + static_cast<int64_t>(Waiting::kChunk));
      waiting_->read(q_, storedFirst_, to, [this](const WaitingRow& row) {
        front_.push_back(row);
        return true;
      });
      waiting_->drop(q_, storedFirst_, to);
      storedFirst_ = to;
    } else {
      std::move(back_.begin(), back_.end(), std::back_inserter(front_));
      back_.clear();
    }
    waiting_->inMemory += front_.size();
  }

  Waiting* waiting_ = nullptr;
  int64_t q_ = -1;
  std::deque<WaitingRow> front_, back_;
  int64_t storedFirst_ = 0, storedEnd_ = 0;  // seq of the rows in the scratch store
};

class Division {
 public:
  Division(db::Connection& data, db::Connection& store, bool byValueDate, size_t rowsInMemory)
      : data_(data),
        store_(store),
        byValueDate_(byValueDate),
        waiting_((createSchema(store), store), rowsInMemory),
        reads_(data) {
    addStatement_ = store_.prepare(
        "INSERT INTO stmt (n, account, sequence, sid, file, currency, hasOpening, opening, openingDate, hasClosing, "
        "closing, closingDate, otherTypes, otherDate, firstBalance, read) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    addRun_ = store_.prepare("INSERT INTO runs (first, n) VALUES (?, ?)");
    addPart_ = store_.prepare(
        "INSERT INTO part (n, firstRow, rows, movements, currency, lastDay) VALUES (?, ?, ?, ?, ?, ?)");
    addDay_ = store_.prepare("INSERT INTO pday (n, day, sum) VALUES (?, ?, ?)");
    balanced_ = store_.prepare(
        "SELECT hasOpening, opening, hasClosing, closing, openingDate, closingDate, read FROM stmt WHERE n = ?");
    saved_ = store_.prepare("SELECT first, count, n, at, sum, past, after FROM own WHERE key = ?");
    among_ = store_.prepare("SELECT first, count FROM src WHERE account = ? AND sequence = ? AND sid = ? AND file = ?");
    keep_ = store_.prepare(
        "INSERT OR REPLACE INTO own (key, first, count, n, at, sum, past, after) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  }

  void balances();
  void rows();
  void aggregate();

 private:
  // A source whose rows are being divided.
  struct Source {
    std::string account, sequence, sid, file;
    enum class Kind { Own, Unnamed, Without } kind = Kind::Without;
    int64_t first = 0;  // Own, Unnamed: the n of the first of its statements
    size_t count = 0;
    int64_t n = -1;      // Without, and Unnamed of one statement: its statement
    int64_t after = -1;  // Own: the statement of its rows past the last one's end
    std::optional<RowsAmongStatements> cut;
    HeldQueue held;
    int64_t settled = -1;  // the statement of its row settled last
    uint64_t lastUsed = 0;
  };
  // What a statement's rows add up to since they last came from elsewhere.
  struct Part {
    int64_t n = -1, firstRow = 0, rows = 0;
    double movements = 0;
    std::string currency;
    std::vector<std::pair<int32_t, double>> days;  // in day order
  };
  static constexpr size_t kActive = 64;

  BalancedStatement balanced(int64_t n);
  int64_t makeStatement(const Source& s);
  Source& source(std::string_view account, std::string_view sequence, std::string_view sid, std::string_view file);
  void setAside();
  void assign(Source& s, const WaitingRow& row, int64_t n);
  void settle(Source& s, size_t rows, size_t index);
  void flushPart();
  void divideByValueDays();

  db::Connection& data_;
  db::Connection& store_;
  bool byValueDate_;
  int64_t next_ = 0;  // the next statement's n
  db::Statement addStatement_, addRun_, addPart_, addDay_, balanced_, saved_, among_, keep_;
  Waiting waiting_;
  ReadStatements reads_;
  std::unordered_map<std::string, Source> active_;
  Source* last_ = nullptr;  // the source of the row before
  uint64_t clock_ = 0;
  Part part_;
  std::string currencyAccount_, currencySequence_;  // the last account and number a currency was noted for
  bool currencyNoted_ = false;
};

BalancedStatement Division::balanced(int64_t n) {
  balanced_.reset();
  balanced_.bind(1, n);
  BalancedStatement b;
  if (!balanced_.step()) return b;
  b.hasOpening = balanced_.integer(0) != 0;
  b.opening = thousandths(balanced_.real(1));
  b.hasClosing = balanced_.integer(2) != 0;
  b.closing = thousandths(balanced_.real(3));
  b.openingDate.assign(balanced_.textView(4));
  b.closingDate.assign(balanced_.textView(5));
  b.read = balanced_.integer(6);
  balanced_.reset();
  return b;
}

int64_t Division::makeStatement(const Source& s) {
  const int64_t n = next_++;
  addStatement_.reset();
  addStatement_.bind(1, n).bind(2, s.account).bind(3, s.sequence).bind(4, s.sid).bind(5, s.file).bind(6, "");
  addStatement_.bind(7, 0).bind(8, 0.0).bind(9, "").bind(10, 0).bind(11, 0.0).bind(12, "").bind(13, "").bind(14, "");
  addStatement_.bindNull(15).bind(16, -1);
  addStatement_.run();
  return n;
}

void Division::balances() {
  // Each source's balances together, in stored order: its statements follow one
  // another only among themselves.
  auto st = data_.prepare(
      "SELECT rowid, IFNULL(StmtIBAN,''), IFNULL(StmtElctrncSeqNb,''), IFNULL(StmtId,''), IFNULL(FileName,''), "
      "IFNULL(Tp,''), Amt, IFNULL(CdtDbtInd,''), IFNULL(Dt,''), IFNULL(TRIM(Ccy),'') FROM Balansen "
      "ORDER BY 2, 3, 4, 5, 1");
  auto addBalance = store_.prepare("INSERT INTO bal (rowid, n) VALUES (?, ?)");
  auto addSource = store_.prepare("INSERT INTO src (account, sequence, sid, file, first, count) VALUES (?, ?, ?, ?, ?, ?)");
  struct Making {
    int64_t n = -1, firstBalance = 0, read = -1;
    bool hasOpening = false, hasClosing = false;
    double opening = 0, closing = 0;
    std::string openingDate, closingDate, currency, otherTypes, otherDate;
  } m;
  std::string account, sequence, sid, file;
  int64_t first = 0, count = 0;
  bool anySource = false;
  auto finishStatement = [&] {
    if (m.n < 0) return;
    addStatement_.reset();
    addStatement_.bind(1, m.n).bind(2, account).bind(3, sequence).bind(4, sid).bind(5, file).bind(6, m.currency);
    addStatement_.bind(7, m.hasOpening ? 1 : 0).bind(8, m.opening).bind(9, m.openingDate);
    addStatement_.bind(10, m.hasClosing ? 1 : 0).bind(11, m.closing).bind(12, m.closingDate);
    addStatement_.bind(13, m.otherTypes).bind(14, m.otherDate).bind(15, m.firstBalance).bind(16, m.read);
    addStatement_.run();
    m = Making();
  };
  auto finishSource = [&] {
    finishStatement();
    if (!anySource) return;
    addSource.reset();
    addSource.bind(1, account).bind(2, sequence).bind(3, sid).bind(4, file).bind(5, first).bind(6, count);
    addSource.run();
  };
  while (st.step()) {
    if (!anySource || st.textView(1) != account || st.textView(2) != sequence || st.textView(3) != sid ||
        st.textView(4) != file) {
      finishSource();
      anySource = true;
      account.assign(st.textView(1));
      sequence.assign(st.textView(2));
      sid.assign(st.textView(3));
      file.assign(st.textView(4));
      first = next_;
      count = 0;
    }
    const std::string_view type = st.textView(5);
    StatementSoFar soFar;
    soFar.opening = m.hasOpening;
    soFar.closing = m.hasClosing;
    // A balance read in another statement of the file than the one in the making
    // begins the next, as the import divided them.
    const int64_t read = reads_.ofBalance(st.integer(0));
    if (m.n < 0 || beginsNextStatement(soFar, type) || (read >= 0 && m.read >= 0 && read != m.read)) {
      finishStatement();
      m.n = next_++;
      m.firstBalance = st.integer(0);
      m.read = read;
      ++count;
    }
    addBalance.reset();
    addBalance.bind(1, st.integer(0)).bind(2, m.n);
    addBalance.run();
    const std::string_view date = dayPart(st.textView(8));
    if (m.currency.empty()) m.currency.assign(st.textView(9));
    if (m.otherDate.empty()) m.otherDate.assign(date);
    // A balance of another type (an available or an information balance of a
    // balance report) makes the statement, but neither opens nor closes it. Of
    // several openings the earliest opens it (the first stored of equal dates).
    const double amount = signedAmount(st.textView(7), st.isNull(6) ? 0.0 : st.real(6));
    if (isOpeningBalance(type)) {
      if (m.hasOpening && !(date < m.openingDate)) continue;
      m.hasOpening = true;
      m.opening = amount;
      m.openingDate.assign(date);
    } else if (isClosingBalance(type)) {
      m.hasClosing = true;
      m.closing = amount;
      m.closingDate.assign(date);
    } else {
      addType(m.otherTypes, trimView(type));
    }
  }
  finishSource();
}

Division::Source& Division::source(std::string_view account, std::string_view sequence, std::string_view sid,
                                   std::string_view file) {
  std::string key;
  for (std::string_view part : {account, sequence, sid, file}) {
    key.append(part);
    key += '\x1f';
  }
  if (auto found = active_.find(key); found != active_.end()) return found->second;
  if (active_.size() >= kActive) setAside();
  Source& s = active_[key];
  s.held.use(waiting_);
  s.account.assign(account);
  s.sequence.assign(sequence);
  s.sid.assign(sid);
  s.file.assign(file);
  auto fetch = [this](int64_t first) {
    return [this, first](size_t i) { return balanced(first + static_cast<int64_t>(i)); };
  };
  // A source set aside before picks up where it was.
  db::Statement& saved = saved_;
  saved.reset();
  saved.bind(1, key);
  if (saved.step()) {
    s.first = saved.integer(0);
    s.count = static_cast<size_t>(saved.integer(1));
    s.n = saved.integer(2);
    s.after = saved.integer(6);
    const RowsAmongStatements::Saved at{static_cast<size_t>(saved.integer(3)), saved.integer(4), saved.integer(5) != 0};
    saved.reset();
    if (s.count > 0) {
      s.kind = Source::Kind::Own;
      s.cut.emplace(s.count, fetch(s.first), s.held, at);
    }
    return s;
  }
  saved.reset();
  db::Statement& among = among_;
  among.reset();
  // Bound from the source's own texts: a missing value reads as the empty text, as
  // the balances' sources were stored.
  among.bind(1, s.account).bind(2, s.sequence).bind(3, s.sid).bind(4, s.file);
  if (among.step()) {
    s.kind = Source::Kind::Own;
    s.first = among.integer(0);
    s.count = static_cast<size_t>(among.integer(1));
    among.reset();
    s.cut.emplace(s.count, fetch(s.first), s.held, false);
    return s;
  }
  // No balance of its own: among the statements of balances made afresh per day
  // (naming no identification and no file), by the days it is valued on; else a
  // statement of its own (a report, or a source without balances).
  among.reset();
  among.bind(1, s.account).bind(2, s.sequence).bind(3, "").bind(4, "");
  if (among.step()) {
    s.kind = Source::Kind::Unnamed;
    s.first = among.integer(0);
    s.count = static_cast<size_t>(among.integer(1));
    among.reset();
    if (s.count == 1) s.n = s.first;
    return s;
  }
  among.reset();
  s.kind = Source::Kind::Without;
  s.n = makeStatement(s);
  return s;
}

void Division::setAside() {
  // The source met least recently that holds no row; one holding rows stays.
  auto victim = active_.end();
  for (auto it = active_.begin(); it != active_.end(); ++it) {
    const Source& s = it->second;
    if (&s == last_ || !s.held.empty()) continue;
    if (victim == active_.end() || s.lastUsed < victim->second.lastUsed) victim = it;
  }
  if (victim == active_.end()) return;
  const Source& s = victim->second;
  if (s.kind != Source::Kind::Unnamed) {
    db::Statement& keep = keep_;
    keep.reset();
    const RowsAmongStatements::Saved saved = s.cut ? s.cut->saved() : RowsAmongStatements::Saved();
    keep.bind(1, victim->first).bind(2, s.first).bind(3, static_cast<int64_t>(s.kind == Source::Kind::Own ? s.count : 0));
    keep.bind(4, s.n).bind(5, static_cast<int64_t>(saved.at)).bind(6, saved.sum).bind(7, saved.past ? 1 : 0);
    keep.bind(8, s.after);
    keep.run();
  }
  active_.erase(victim);
}

void Division::flushPart() {
  if (part_.n < 0) return;
  addPart_.reset();
  addPart_.bind(1, part_.n).bind(2, part_.firstRow).bind(3, part_.rows).bind(4, part_.movements);
  addPart_.bind(5, part_.currency);
  if (part_.days.empty())
    addPart_.bindNull(6);
  else
    addPart_.bind(6, static_cast<int64_t>(part_.days.back().first));
  addPart_.run();
  for (const auto& [day, sum] : part_.days) {
    addDay_.reset();
    addDay_.bind(1, part_.n).bind(2, static_cast<int64_t>(day)).bind(3, sum);
    addDay_.run();
  }
  part_ = Part();
}

void Division::assign(Source& s, const WaitingRow& row, int64_t n) {
  // A run begins where the row before in stored order is of another statement.
  if (row.runHead || n != s.settled) {
    addRun_.reset();
    addRun_.bind(1, row.rowid).bind(2, n);
    addRun_.run();
  }
  s.settled = n;
  if (n != part_.n) {
    flushPart();
    part_.n = n;
    part_.firstRow = row.rowid;
  }
  ++part_.rows;
  part_.movements += row.value;
  if (part_.currency.empty()) part_.currency = row.currency;
  // A row without any date counts in the statement's movements, but on no day.
  if (row.day == 0) return;
  auto& days = part_.days;
  // Rows mostly come in day order: the latest day first.
  if (!days.empty() && days.back().first == row.day) {
    days.back().second += row.value;
  } else if (days.empty() || days.back().first < row.day) {
    days.emplace_back(row.day, row.value);
  } else {
    auto it = std::lower_bound(days.begin(), days.end(), row.day,
                               [](const std::pair<int32_t, double>& d, int32_t v) { return d.first < v; });
    if (it->first == row.day)
      it->second += row.value;
    else
      days.insert(it, {row.day, row.value});
  }
}

void Division::settle(Source& s, size_t rows, size_t index) {
  int64_t n = s.first + static_cast<int64_t>(index);
  if (index == s.count) {
    if (s.after < 0) s.after = makeStatement(s);
    n = s.after;
  }
  for (size_t k = 0; k < rows; ++k) {
    assign(s, s.held.front(), n);
    s.held.pop();
  }
}

void Division::rows() {
  auto addValued = store_.prepare(
      "INSERT INTO vrow (account, sequence, valueDay, rowid, day, amount, value, dayByKind, currency) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto noteCurrency = store_.prepare("INSERT OR IGNORE INTO ncur (account, sequence, currency) VALUES (?, ?, ?)");
  auto visit = [&](sqlite3_value** row) {
    const std::string_view account = db::valueText(row[1]), sequence = db::valueText(row[2]),
                           sid = db::valueText(row[3]), file = db::valueText(row[4]);
    Source* s = last_;
    if (!s || account != s->account || sequence != s->sequence || sid != s->sid || file != s->file)
      s = &source(account, sequence, sid, file);
    const bool runHead = s != last_;
    last_ = s;
    s->lastUsed = ++clock_;
    WaitingRow held;
    held.rowid = sqlite3_value_int64(row[0]);
    held.value = signedAmount(db::valueText(row[8]), rowAmount(db::valueText(row[9]), sqlite3_value_double(row[10]),
                                                               sqlite3_value_double(row[11])));
    std::string_view booked, valued;
    rowDays(db::valueText(row[5]), db::valueText(row[6]), db::valueText(row[7]), booked, valued);
    held.day = dayNumber(byValueDate_ ? valued : booked).value_or(0);
    held.currency.assign(db::valueText(row[12]));
    held.runHead = runHead;
    // The first currency any row of an account and number names, for a statement
    // whose own balances and rows name none.
    if (!currencyNoted_ || account != currencyAccount_ || sequence != currencySequence_) {
      currencyAccount_.assign(account);
      currencySequence_.assign(sequence);
      currencyNoted_ = false;
    }
    if (!currencyNoted_ && !held.currency.empty()) {
      noteCurrency.reset();
      noteCurrency.bind(1, s->account).bind(2, s->sequence).bind(3, held.currency);
      noteCurrency.run();
      currencyNoted_ = true;
    }
    switch (s->kind) {
      case Source::Kind::Own: {
        held.cutDay.assign(booked);
        held.amount = thousandths(held.value);
        held.read = reads_.ofRow(held.rowid);
        const int64_t amount = held.amount, read = held.read;
        s->held.push(std::move(held));
        s->cut->add(booked, valued, amount, read, [this, s](size_t rows, size_t index) { settle(*s, rows, index); });
        return;
      }
      case Source::Kind::Unnamed:
        if (s->count > 1) {
          addValued.reset();
          addValued.bind(1, s->account).bind(2, s->sequence).bind(3, std::string(valued)).bind(4, held.rowid);
          addValued.bind(5, std::string(booked));
          addValued.bind(6, thousandths(held.value)).bind(7, held.value).bind(8, static_cast<int64_t>(held.day));
          addValued.bind(9, held.currency);
          addValued.run();
          return;
        }
        [[fallthrough]];
      case Source::Kind::Without:
        assign(*s, held, s->n);
        return;
    }
  };
  db::visitRows(data_,
                "SELECT visit_rows(rowid, StmtIBAN, StmtElctrncSeqNb, StmtId, FileName, BookgDt, ValDt, StmtCreDtTm, "
                "CdtDbtInd, Details, Amt, AmtDtlsAmt, TRIM(StmtCcy)) FROM Transactions",
                visit);
  for (auto& entry : active_) {
    Source& s = entry.second;
    if (s.cut) s.cut->finish([this, &s](size_t rows, size_t index) { settle(s, rows, index); });
  }
  last_ = nullptr;
  active_.clear();
  divideByValueDays();
  flushPart();
}

void Division::divideByValueDays() {
  // The rows that fall among statements of balances made afresh per day go by
  // their value days, and so do the statements they fall among.
  auto st = store_.prepare(
      "SELECT v.account, v.sequence, v.valueDay, v.rowid, v.day, v.amount, v.value, v.dayByKind, v.currency, s.first, "
      "s.count FROM vrow v JOIN src s ON s.account = v.account AND s.sequence = v.sequence AND s.sid = '' AND "
      "s.file = '' ORDER BY v.account, v.sequence, v.valueDay, v.rowid");
  auto byDay = store_.prepare("SELECT n FROM stmt WHERE n BETWEEN ? AND ? ORDER BY closingDate, n");
  std::unique_ptr<Source> s;
  std::vector<int64_t> statements;
  std::optional<RowsAmongStatements> cut;
  auto settleDay = [this, &s, &statements](size_t rows, size_t index) {
    for (size_t k = 0; k < rows; ++k) {
      assign(*s, s->held.front(), statements[index]);
      s->held.pop();
    }
  };
  while (st.step()) {
    if (!cut || st.textView(0) != s->account || st.textView(1) != s->sequence) {
      if (cut) cut->finish(settleDay);
      cut.reset();
      s = std::make_unique<Source>();
      s->held.use(waiting_);
      s->account.assign(st.textView(0));
      s->sequence.assign(st.textView(1));
      statements.clear();
      byDay.reset();
      byDay.bind(1, st.integer(9)).bind(2, st.integer(9) + st.integer(10) - 1);
      while (byDay.step()) statements.push_back(byDay.integer(0));
      cut.emplace(statements.size(), [this, &statements](size_t i) { return balanced(statements[i]); }, s->held, true);
    }
    WaitingRow held;
    held.rowid = st.integer(3);
    held.value = st.real(6);
    held.day = static_cast<int32_t>(st.integer(7));
    held.currency.assign(st.textView(8));
    held.runHead = true;
    held.cutDay.assign(st.textView(2));
    held.amount = st.integer(5);
    s->held.push(std::move(held));
    cut->add(st.textView(4), st.textView(2), st.integer(5), -1, settleDay);
  }
  if (cut) cut->finish(settleDay);
}

void Division::aggregate() {
  {
    auto parts = store_.prepare(
        "SELECT n, firstRow, rows, movements, currency, lastDay FROM part ORDER BY n, firstRow");
    auto add = store_.prepare(
        "INSERT INTO agg (n, firstRow, rows, movements, currency, lastDay) VALUES (?, ?, ?, ?, ?, ?)");
    int64_t n = -1, firstRow = 0, rows = 0, lastDay = 0;
    double movements = 0;
    std::string currency;
    auto finish = [&] {
      if (n < 0) return;
      add.reset();
      add.bind(1, n).bind(2, firstRow).bind(3, rows).bind(4, movements).bind(5, currency);
      if (lastDay > 0)
        add.bind(6, DayText(static_cast<int32_t>(lastDay)).view());
      else
        add.bindNull(6);
      add.run();
    };
    while (parts.step()) {
      if (parts.integer(0) != n) {
        finish();
        n = parts.integer(0);
        firstRow = parts.integer(1);
        rows = 0;
        movements = 0;
        currency.clear();
        lastDay = 0;
      }
      rows += parts.integer(2);
      movements += parts.real(3);
      if (currency.empty()) currency.assign(parts.textView(4));
      if (!parts.isNull(5)) lastDay = std::max(lastDay, parts.integer(5));
    }
    finish();
  }
  auto days = store_.prepare("SELECT n, day, sum FROM pday ORDER BY n, day, rowid");
  auto add = store_.prepare("INSERT INTO days (n, day, sum) VALUES (?, ?, ?)");
  int64_t n = -1, day = 0;
  double sum = 0;
  auto finish = [&] {
    if (n < 0) return;
    add.reset();
    add.bind(1, n).bind(2, day).bind(3, sum);
    add.run();
  };
  while (days.step()) {
    if (days.integer(0) != n || days.integer(1) != day) {
      finish();
      n = days.integer(0);
      day = days.integer(1);
      sum = 0;
    }
    sum += days.real(2);
  }
  finish();
  store_.executeOrThrow("DROP TABLE part; DROP TABLE pday; DROP TABLE vrow; DROP TABLE own; DROP TABLE wait");
}

}  // namespace

void DivideStoredStatements(db::Connection& dataSet, db::Connection& store, bool byValueDate, size_t rowsInMemory) {
  Division division(dataSet, store, byValueDate, rowsInMemory);
  division.balances();
  division.rows();
  division.aggregate();
}

}  // namespace tallymar
