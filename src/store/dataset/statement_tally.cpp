#include "store/dataset/statement_tally.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/number_text.h"
#include "store/database/db.h"
#include "store/database/schema.h"
#include "store/dataset/row_writer.h"
#include "store/statements/statements.h"

namespace tallymar {

namespace {

// A creation time as written ("2024-03-02T06:00:00", "2024-03-02 06:00"), as the
// number YYYYMMDDhhmmss; 0 for none or a text that is no time.
int64_t createdAt(std::string_view text) {
  int64_t n = 0;
  int digits = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      if (++digits == 14) break;
    } else if (c == '+' || c == 'Z' || (c == '-' && digits > 8)) {
      break;  // a zone after the time
    }
  }
  if (digits < 8) return 0;
  for (; digits < 14; ++digits) n *= 10;
  return n;
}
// A text SQLite takes for a number when its column is a number column: blanks
// around a sign, digits with at most one point, and an exponent (at least one
// digit before the exponent).
bool looksNumeric(std::string_view s, bool& whole) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t i = 0, n = s.size();
  while (i < n && blank(s[i])) ++i;
  while (n > i && blank(s[n - 1])) --n;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  whole = true;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    whole = false;
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    whole = false;
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == n;
}

// Columns that say where and when a statement was read, not what it holds: a
// statement sent again in another message or file is still the same statement.
// Its number and identification are no part of what its rows hold either: the
// ledger (store/statements/ledger.h) compares them on its own (a copy under another number
// holds the same rows). Known while compiling, so that a row the row writer hands
// over is hashed column by column without asking of each whether it counts
// (column names are ASCII).
constexpr bool describesTheReading(std::string_view column) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::string_view name :
       {"MsgId", "CreDtTm", "Nm", "StmtCreDtTm", "NTRYcount", "FileName", "StmtId", "StmtElctrncSeqNb"}) {
    if (name.size() != column.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = lower(name[i]) == lower(column[i]);
    if (same) return true;
  }
  return false;
}

// A text column's value; a missing one is the empty text.
std::string_view textOf(const StoredValue& v) { return v.type == StoredValue::Type::Text ? v.text : std::string_view(); }

double numberOf(const StoredValue& v) { return v.type == StoredValue::Type::Null ? 0.0 : v.number(); }

// A row's values fed to one Digester, each value with its type so that no two rows
// of other values feed it alike: a text as Digester::text feeds it (its first word
// is 0, a size of 1 to 7 in the top byte, or 4 and a size), a number as a word of
// its type and its bits, a NULL as a word of its own.
class ValueHash {
 public:
  void add(const StoredValue& v) {
    switch (v.type) {
      case StoredValue::Type::Null: digest_.word(1); break;
      case StoredValue::Type::Integer: integer(v.integer); break;
      case StoredValue::Type::Real: {
        const double d = v.real == 0 ? 0.0 : v.real;  // -0 and 0 are one value
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        digest_.word(3).word(bits);
        break;
      }
      case StoredValue::Type::Text: text(v.text); break;
    }
  }
  // The same as add() of a text. A row's texts are mostly short (or empty): those
  // are hashed where they are met.
  [[gnu::always_inline]] void text(std::string_view t) { digest_.text(t); }
  // Which columns of a row hold a value, one bit each, hashed before the values held.
  void columns(uint64_t set) { digest_.word(set); }
  // A text that is the text of a column hashed before: a word with which no value's
  // hashing begins.
  void sameAsBefore() { digest_.word(5); }
  // The same as add() of an INTEGER.
  void integer(int64_t i) { digest_.word(2).word(static_cast<uint64_t>(i)); }
  [[gnu::always_inline]] std::pair<uint64_t, uint64_t> finish() const {
    const TextDigest d = digest_.done();
    return {d.a, d.b};
  }

 private:
  Digester digest_;
};

template <size_t N>
constexpr std::array<bool, N> contentColumns(const std::array<std::string_view, N>& names) {
  std::array<bool, N> content{};
  for (size_t i = 0; i < N; ++i) content[i] = !describesTheReading(names[i]);
  return content;
}

void noteDay(StatementTally::Statement& s, std::string_view date) {
  if (date.size() < 10) return;
  const std::string_view d = date.substr(0, 10);
  if (s.firstDay.empty() || d < s.firstDay) s.firstDay.assign(d);
  if (s.lastDay.empty() || d > s.lastDay) s.lastDay.assign(d);
}

// What a balance gives its statement, in stored order; `follows`: the balance
// stored before it is of this statement too.
void takeBalance(StatementTally::Statement& s, bool follows, int64_t rowid, uint64_t hashA, uint64_t hashB,
                  std::string_view type, std::string_view date, std::string_view currency, double amount,
                  bool directionAssumed, bool derived) {
  s.balanceRows.add(rowid, follows);
  s.balances.add(hashA, hashB);
  if (isOpeningBalance(type)) {
    s.balanced = true;
    if (!s.hasOpening || date < s.openingDate) {
      s.hasOpening = true;
      s.openingDate = date;
      s.opening = thousandths(amount);
      s.openingType = type;
      s.openingAssumed = directionAssumed;
      s.openingDerived = derived;
    }
    if (s.currency.empty()) s.currency = currency;
  } else if (isClosingBalance(type)) {
    // A statement covers its closing day; no other balance (a forward available
    // balance dated days ahead) widens what it covers.
    s.balanced = true;
    s.hasClosing = true;
    s.closing = thousandths(amount);
    s.closingType = type;
    s.closingAssumed = directionAssumed;
    s.closingDate.assign(date.substr(0, 10));
    s.currency = currency;
    noteDay(s, date);
  }
}

}  // namespace

StoredValue StoredValue::ofText(std::string_view text, char affinity) {
  StoredValue v;
  v.type = Type::Text;
  v.text = text;
  if (text.empty() || (affinity != 'I' && affinity != 'R')) return v;
  // Most numbers are written plainly ("130.00", "12"): up to 15 digits make a whole
  // number exact in a double, and a quotient of two exact doubles is rounded as
  // the decimal number is, so the value is the one the general reading gives.
  if (PlainDigits p; readPlainDigits(text, p)) {
    const uint64_t m = p.mantissa;
    const int decimals = p.decimals;
    if (p.digits > 0 && p.digits <= 15) {
      static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      if (decimals < 0 && affinity == 'I') {
        v.type = Type::Integer;
        v.integer = static_cast<int64_t>(m);
        return v;
      }
      const double d = static_cast<double>(m) / kTens[decimals < 0 ? 0 : decimals];
      if (affinity == 'I' && d == std::trunc(d)) {
        v.type = Type::Integer;
        v.integer = static_cast<int64_t>(d);
      } else {
        v.type = Type::Real;
        v.real = d;
      }
      return v;
    }
  }
  bool whole = false;
  if (!looksNumeric(text, whole)) return v;
  if (whole) {
    if (auto i = parseInteger(text)) {
      if (affinity == 'I') {
        v.type = Type::Integer;
        v.integer = *i;
      } else {
        v.type = Type::Real;
        v.real = static_cast<double>(*i);
      }
      return v;
    }
  }
  const std::optional<double> d = parseDouble(text);
  if (!d || !std::isfinite(*d)) return v;
  v.type = Type::Real;
  v.real = *d;
  // An INTEGER column keeps a whole number as a whole number.
  if (affinity == 'I' && *d == std::trunc(*d) && std::fabs(*d) < 9.2e18) {
    v.type = Type::Integer;
    v.integer = static_cast<int64_t>(*d);
  }
  return v;
}

double StoredValue::number() const {
  switch (type) {
    case Type::Integer: return static_cast<double>(integer);
    case Type::Real: return real;
    case Type::Text: return leadingDouble(text);
    case Type::Null: break;
  }
  return 0;
}

[[gnu::always_inline]] inline void StatementTally::Day::assign(std::string_view v) {
  size = static_cast<uint8_t>(std::min<size_t>(v.size(), sizeof text));
  if (size != 0) std::memcpy(text, v.data(), size);
}

void RowidRuns::add(int64_t rowid, bool follows) {
  if (count_ == 0) {
    first_ = {rowid, rowid};
  } else if (follows) {
    (more_.empty() ? first_ : more_.back()).last = rowid;
  } else {
    if (more_.empty()) more_.push_back(first_);
    more_.push_back({rowid, rowid});
  }
  ++count_;
}


namespace {

// A row as the row writer hands it over, its values as the table stores them: a
// text column keeps the text as it is; only number columns convert it.
template <int N, char (*Affinity)(int)>
struct WrittenRow {
  static constexpr std::array<char, N> kTypes = [] {
    std::array<char, N> types{};
    for (int c = 0; c < N; ++c) types[static_cast<size_t>(c)] = Affinity(c);
    return types;
  }();
  const rows::PendingRow<N>& row;
  StoredValue operator()(int c) const {
    StoredValue s;
    if (!row.isSet[c]) return s;
    const char type = kTypes[static_cast<size_t>(c)];
    if (type == 'I' || type == 'R') return StoredValue::ofText(row.text[c], type);
    s.type = StoredValue::Type::Text;
    s.text = row.text[c];
    return s;
  }
  // A REAL column's value, given the Amt column's `amt`: the amounts of a row are
  // mostly one text (an entry's amount, its detail's, the instructed one), made
  // into a number once.
  [[gnu::always_inline]] StoredValue number(int c, const StoredValue& amt) const {
    static_assert(kTypes[rows::tx::Amt] == 'R');
    if (!row.isSet[c]) return StoredValue();
    const std::string& t = row.text[c];
    const std::string& a = row.text[rows::tx::Amt];
    if (kTypes[static_cast<size_t>(c)] == 'R' && row.isSet[rows::tx::Amt] && t.size() == a.size() &&
        rows::sameBytes(t.data(), a.data(), t.size()))
      return amt;
    return StoredValue::ofText(t, kTypes[static_cast<size_t>(c)]);
  }
  // A text column's value as textOf gives it: a text column stores the text as written.
  template <int C>
  std::string_view text() const {
    static_assert(kTypes[static_cast<size_t>(C)] == 'T');
    return row.isSet[C] ? std::string_view(row.text[C]) : std::string_view();
  }
};

constexpr auto kTransactionContent = contentColumns(schema::kTransactionColumns);

// As the row writer wrote it: a text column's text is hashed as written (the
// column stores it unchanged), with no value made of it; which columns count and
// of what type each is are settled while compiling. Which columns hold a value is
// hashed first, as one word, and then only the values held: a row leaves most of
// its columns NULL. A reader that writes an entry's text both as its additional
// information and as its unstructured remittance (MT940 does) has the second
// hashed as a mark that it is the first again (a word no value begins with).
using WrittenTransaction = WrittenRow<rows::tx::kCount, &StatementTally::transactionAffinity>;
static_assert(rows::tx::kCount <= 64);
static_assert(WrittenTransaction::kTypes[rows::tx::AddtlNtryInf] == 'T' &&
              WrittenTransaction::kTypes[rows::tx::Ustrd] == 'T' && rows::tx::AddtlNtryInf < rows::tx::Ustrd);
constexpr uint64_t kTransactionContentMask = [] {
  uint64_t mask = 0;
  for (size_t c = 0; c < kTransactionContent.size(); ++c)
    if (kTransactionContent[c]) mask |= uint64_t{1} << c;
  return mask;
}();
// The columns set in a row, bit c for column c: eight at a time (a bool is one
// byte of 0 or 1, and the product gathers the low bits of eight bytes in its top byte).
[[gnu::always_inline]] inline uint64_t setColumns(const rows::TransactionRow& row) {
  constexpr size_t kN = rows::tx::kCount;
  uint64_t mask = 0;
  for (size_t w = 0; w < kN; w += 8) mask |= ((rows::flagBytes(row.isSet, w) * 0x0102040810204080ULL) >> 56) << w;
  return mask;
}
template <int C>
[[gnu::always_inline]] inline void hashWrittenColumn(ValueHash& hash, const WrittenTransaction& v, uint64_t set,
                                                     const StoredValue& amt, const StoredValue& detailAmt) {
  if constexpr (!kTransactionContent[static_cast<size_t>(C)]) {
    return;
  } else {
    if ((set >> C & 1) == 0) return;
    if constexpr (C == rows::tx::Amt) {
      hash.add(amt);
    } else if constexpr (C == rows::tx::AmtDtlsAmt) {
      hash.add(detailAmt);
    } else if constexpr (C == rows::tx::Ustrd) {
      const std::string& t = v.row.text[C];
      const std::string& info = v.row.text[rows::tx::AddtlNtryInf];
      if ((set >> rows::tx::AddtlNtryInf & 1) != 0 && t.size() == info.size() &&
          rows::sameBytes(t.data(), info.data(), t.size()))
        hash.sameAsBefore();
      else
        hash.text(t);
    } else if constexpr (WrittenTransaction::kTypes[static_cast<size_t>(C)] == 'T') {
      hash.text(v.row.text[C]);
    } else {
      hash.add(v.number(C, amt));
    }
  }
}
// Inlined where a row is added, as every column's hashing is.
[[gnu::always_inline]] inline void hashContent(ValueHash& hash, const WrittenTransaction& v, const StoredValue& amt,
                                               const StoredValue& detailAmt) {
  const uint64_t set = setColumns(v.row) & kTransactionContentMask;
  hash.columns(set);
  [&]<size_t... C>(std::index_sequence<C...>) __attribute__((always_inline)) {
    (hashWrittenColumn<static_cast<int>(C)>(hash, v, set, amt, detailAmt), ...);
  }
  (std::make_index_sequence<rows::tx::kCount>{});
}

}  // namespace

// The entry number of a row as stored. A number column turns every number into a
// number, so a text is never the same as a number: type and value tell them apart.
[[gnu::always_inline]] inline bool StatementTally::EntryNumber::operator==(const EntryNumber& o) const {
  return type == o.type && (type == StoredValue::Type::Text ? text == o.text : bits == o.bits);
}

void StatementTally::EntryNumber::assign(const StoredValue& v) {
  type = v.type;
  bits = 0;
  text.clear();
  switch (v.type) {
    case StoredValue::Type::Null: break;
    case StoredValue::Type::Integer: bits = static_cast<uint64_t>(v.integer); break;
    case StoredValue::Type::Real: std::memcpy(&bits, &v.real, sizeof bits); break;
    case StoredValue::Type::Text: text.assign(v.text); break;
  }
}

void StatementTally::EntryNumber::swap(EntryNumber& o) {
  std::swap(type, o.type);
  std::swap(bits, o.bits);
  // Mostly a number, with no text to trade.
  if (!text.empty() || !o.text.empty()) text.swap(o.text);
}

bool StatementTally::EntryNumber::empty() const {
  return type == StoredValue::Type::Null || (type == StoredValue::Type::Text && text.empty());
}


std::pair<uint64_t, uint64_t> StatementTally::entryKey(int64_t amount, std::string_view day,
                                                      std::string_view valueDay) {
  // As add() of the amount as an INTEGER value and of the two days as texts.
  ValueHash hash;
  hash.integer(amount);
  hash.text(day);
  hash.text(valueDay);
  return hash.finish();
}

void StatementTally::closeEntry(Making& m) {
  if (m.entryOpen) {
    m.statement.bookedByEntry.add(m.entrySum == m.entryFirstAmount
                                      ? m.entryFirstKey
                                      : entryKey(m.entrySum, m.entryDay.view(), m.entryValueDay.view()));
    m.statement.amountsByEntry.add(m.entrySum == m.entryFirstAmount ? m.entryFirstAmountKey : amountKey(m.entrySum));
  }
  m.entryOpen = false;
  m.entrySum = 0;
}

void StatementTally::handOn(uint64_t number) {
  auto found = std::find_if(making_.begin(), making_.end(),
                            [number](const std::unique_ptr<Making>& m) { return m->number == number; });
  if (found == making_.end()) return;
  std::unique_ptr<Making> done = std::move(*found);
  making_.erase(found);
  if (last_ == done.get()) last_ = nullptr;
  Making& m = *done;
  closeEntry(m);
  Statement& s = m.statement;
  noteDay(s, m.firstDay.view());
  noteDay(s, m.lastDay.view());
  s.lastEntryDay.assign(m.lastDay.view());
  if (recorded_) recorded_(s);
  if (finished_) finished_(s);
}

LedgerReading StatementTally::Statement::ledgerReading(uint32_t file, ReadingKind kind, Writer writer) const {
  LedgerReading r;
  r.file = file;
  r.kind = kind;
  r.writer = writer;
  r.currency = currency;
  r.number = sequence;
  r.id = id;
  if (hasOpening) r.opening = opening;
  if (hasClosing) r.closing = closing;
  r.openingDerived = openingDerived;
  r.openingDay = dayNumber(openingDate).value_or(0);
  r.closingDay = dayNumber(closingDate).value_or(0);
  r.firstDay = dayNumber(firstDay).value_or(0);
  r.lastDay = dayNumber(lastDay).value_or(0);
  r.movements = movements;
  r.rows = static_cast<int64_t>(rows.size());
  r.content = contentKey(entries, balances);
  r.entries = contentKey(entries, RowsDigest());
  if (referencesRead.rows != 0) r.referencesRead = contentKey(referencesRead, RowsDigest());
  r.booked = booked;
  r.bookedByEntry = bookedByEntry;
  r.bookedByValue = bookedByValue;
  r.bookedByDay = bookedByDay;
  r.amounts = amounts;
  r.amountsByEntry = amountsByEntry;
  r.created = created;
  return r;
}

StatementTally::Making& StatementTally::making(uint64_t number, std::string_view account, std::string_view sequence,
                                               std::string_view id, std::string_view file) {
  for (uint64_t done : stream_.finished()) handOn(done);
  if (last_ && last_->number == number) return *last_;
  for (const std::unique_ptr<Making>& m : making_)
    if (m->number == number) return *(last_ = m.get());
  auto made = std::make_unique<Making>();
  made->number = number;
  Statement& s = made->statement;
  s.making = number;
  s.account.assign(account);
  s.sequence.assign(sequence);
  s.id.assign(id);
  s.fileName.assign(file);
  last_ = made.get();
  making_.push_back(std::move(made));
  return *last_;
}

void StatementTally::transaction(int64_t rowid, const rows::TransactionRow& row) {
  namespace tx = rows::tx;
  const WrittenTransaction v{row};
  ++handed_;
  const std::string_view account = v.text<tx::StmtIBAN>(), sequence = v.text<tx::StmtElctrncSeqNb>(),
                         id = v.text<tx::StmtId>(), file = v.text<tx::FileName>();
  const uint64_t number = stream_.row({account, sequence, id, file});
  Making& m = making(number, account, sequence, id, file);
  Statement& s = m.statement;

  const StoredValue amt = v(tx::Amt), detailAmt = v.number(tx::AmtDtlsAmt, amt);
  const std::string_view details = v.text<tx::Details>(), direction = v.text<tx::CdtDbtInd>();
  const std::string_view booking = v.text<tx::BookgDt>(), value = v.text<tx::ValDt>(),
                         created = v.text<tx::StmtCreDtTm>();
  const int64_t amount = thousandths(signedAmount(direction, rowAmount(details, numberOf(amt), numberOf(detailAmt))));
  std::string_view day, valueDay;
  rowDays(booking, value, created, day, valueDay);
  // Rows mostly come a day at a time: a day met by the row before is not read again.
  if (!m.rowDay.is(day)) {
    m.rowDay.assign(day);
    m.rowDayNumber = dayNumber(day).value_or(0);
  }
  if (!m.valueDay.is(valueDay)) {
    m.valueDay.assign(valueDay);
    m.valueDayNumber = dayNumber(valueDay).value_or(0);
  }
  // The references of a statement line that no column holds: hashed with the
  // row's place among the statement's rows, where one of them is a reference; the
  // bank's (after "//") is the name of the booking that no column holds (the
  // ledger's records read the others from their columns).
  std::string_view name;
  if (!row.lineReferences.empty()) {
    const std::string_view line = row.lineReferences;
    const size_t bank = line.find("//");
    // The bank's reference first: most lines carry one, behind a customer's "NONREF".
    if (bank != std::string_view::npos && isReference(line.substr(bank + 2))) name = line.substr(bank + 2);
    if (!name.empty() || isReference(line.substr(0, bank))) {
      ValueHash read;
      read.integer(static_cast<int64_t>(s.rows.size()));
      read.text(line);
      const auto [readA, readB] = read.finish();
      s.referencesRead.add(readA, readB);
    }
  }
  // A balance names the statement's currency; a statement of rows alone, its rows.
  if (s.currency.empty() && !s.balanced) s.currency.assign(v.text<tx::StmtCcy>());

  // A detail row counts its own amount in its own direction; a detail without an
  // amount of its own counts its entry's amount, once per entry (its rows share the
  // entry's number and follow each other).
  const StoredValue* counted = &amt;
  entryNumber_.assign(StoredValue());
  bool countedOnce = false;
  if (isDetailRow(details)) {
    entryNumber_.assign(v(tx::NTRYcount));
    if (detailAmt.type != StoredValue::Type::Null)
      counted = &detailAmt;
    else
      countedOnce = !entryNumber_.empty();
  }
  const bool continuesEntry = !entryNumber_.empty() && entryNumber_ == lastEntry_ && lastRowStatement_ == number;
  lastEntry_.swap(entryNumber_);
  const int64_t countedAmount = counted->type == StoredValue::Type::Null ? 0 : thousandths(counted->number());

  ValueHash hash;
  hashContent(hash, v, amt, detailAmt);
  const auto [hashA, hashB] = hash.finish();

  s.rows.add(rowid, lastRowStatement_ == number);
  lastRowStatement_ = number;
  s.entries.add(hashA, hashB);
  const std::pair<uint64_t, uint64_t> key = entryKey(amount, day, valueDay);
  s.booked.add(key);
  const std::pair<uint64_t, uint64_t> amountOnly = amountKey(amount);
  s.amounts.add(amountOnly);
  s.bookedByValue.add(day == valueDay ? key : entryKey(amount, valueDay, valueDay));
  s.bookedByDay.add(day == valueDay ? key : entryKey(amount, day, day));
  if (booking.size() >= 10) {
    const std::string_view booked = booking.substr(0, 10);
    if (m.firstDay.size == 0 || booked < m.firstDay.view()) m.firstDay.assign(booked);
    if (m.lastDay.size == 0 || booked > m.lastDay.view()) m.lastDay.assign(booked);
  }
  if (s.rows.size() == 1) s.created = createdAt(created);
  const bool newEntry = !continuesEntry || !m.entryOpen;
  if (newEntry) {
    closeEntry(m);
    m.entryOpen = true;
    m.entryCounted = false;
    m.entryDay.assign(day);
    m.entryValueDay.assign(valueDay);
    m.entryFirstAmount = amount;
    m.entryFirstKey = key;
    m.entryFirstAmountKey = amountOnly;
  }
  if (!name.empty() && names_) {
    if (s.lineNames.empty()) s.lineNames.reserve(kLineNameBlock);
    s.lineNames.push_back({s.rows.size() - 1, TextDigest::of(name)});
    if (s.lineNames.size() >= kLineNameBlock) {
      names_(s);
      s.lineNames.clear();
    }
  }
  if (m.rowDayNumber < m.lastRowDay) s.inDayOrder = false;
  m.lastRowDay = m.rowDayNumber;
  if (countedOnce) {
    if (m.entryCounted) return;
    m.entryCounted = true;
  }
  const int64_t signedCount = isDebit(direction) ? -countedAmount : countedAmount;
  s.movements += signedCount;
  m.entrySum += signedCount;
}

void StatementTally::balance(int64_t rowid, const rows::BalanceRow& row, bool directionAssumed, bool derived) {
  namespace bal = rows::bal;
  const WrittenRow<bal::kCount, &balanceAffinity> v{row};
  ++handed_;
  const StoredValue account = v(bal::StmtIBAN), sequence = v(bal::StmtElctrncSeqNb), id = v(bal::StmtId),
                    file = v(bal::FileName);
  const StoredValue type = v(bal::Tp), amount = v(bal::Amt), currency = v(bal::Ccy), direction = v(bal::CdtDbtInd),
                    date = v(bal::Dt);
  ValueHash hash;
  for (const StoredValue* value : {&type, &amount, &currency, &direction, &date}) hash.add(*value);
  const auto [hashA, hashB] = hash.finish();
  const StatementSource source{textOf(account), textOf(sequence), textOf(id), textOf(file)};
  const uint64_t number = stream_.balance(source, textOf(type));
  Making& m = making(number, source.account, source.sequence, source.id, source.file);
  takeBalance(m.statement, lastBalanceStatement_ == number, rowid, hashA, hashB, textOf(type), textOf(date),
              textOf(currency), signedAmount(textOf(direction), numberOf(amount)), directionAssumed, derived);
  lastBalanceStatement_ = number;
}

void StatementTally::finish() {
  ourExports_.finish();
  for (uint64_t done : stream_.finished()) handOn(done);
  for (uint64_t done : stream_.finishAll()) handOn(done);
}

void StatementTally::clear() {
  Finished recorded = std::move(recorded_), finished = std::move(finished_);
  NameSink names = std::move(names_);
  const Writer writer = writer_;
  *this = StatementTally();
  recorded_ = std::move(recorded);
  finished_ = std::move(finished);
  names_ = std::move(names);
  setWriter(writer);
}

}  // namespace tallymar
