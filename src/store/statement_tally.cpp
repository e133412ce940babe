#include "store/statement_tally.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include <malloc.h>

#include <sqlcipher/sqlite3.h>

#include "platform/number_text.h"
#include "platform/text_case.h"
#include "store/balance_lookup.h"
#include "store/dates.h"
#include "store/db.h"
#include "store/row_writer.h"
#include "store/schema.h"
#include "store/scratch_database.h"
#include "store/statements.h"

namespace tallymar {

namespace {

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
// Known while compiling, so that a row the row writer hands over is hashed column
// by column without asking of each whether it counts (column names are ASCII).
constexpr bool describesTheReading(std::string_view column) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::string_view name : {"MsgId", "CreDtTm", "Nm", "StmtCreDtTm", "NTRYcount", "FileName"}) {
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

// Two hashes at once over a row's values, each value taken with its type so that
// no two rows of other values feed them alike: a text by its size and bytes, a
// number by its bits. Two lanes of different mixing make the 128 bits of a row.
class ValueHash {
 public:
  void add(const StoredValue& v) {
    switch (v.type) {
      case StoredValue::Type::Null: word(1); break;
      case StoredValue::Type::Integer:
        word(2);
        word(static_cast<uint64_t>(v.integer));
        break;
      case StoredValue::Type::Real: {
        const double d = v.real == 0 ? 0.0 : v.real;  // -0 and 0 are one value
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        word(3);
        word(bits);
        break;
      }
      case StoredValue::Type::Text: text(v.text); break;
    }
  }
  // The same as add() of a NULL, and of a text.
  void null() { word(1); }
  // A row's texts are mostly short (or empty): those are hashed where they are met.
  [[gnu::always_inline]] void text(std::string_view t) {
    const size_t n = t.size();
    if (n < 8) {
      // A short text is one word: its bytes, and its size in the top byte (no
      // other value's first word has 1 to 7 there, nor is 0 but the empty text).
      word((static_cast<uint64_t>(n) << 56) | shortWord(t.data(), n));
      return;
    }
    longText(t.data(), n);
  }
  // The same as add() of an INTEGER.
  void integer(int64_t i) {
    word(2);
    word(static_cast<uint64_t>(i));
  }
  [[gnu::always_inline]] std::pair<uint64_t, uint64_t> finish() const { return {final(a_ ^ (b_ >> 17)), final(b_ + a_ * 0x9E3779B97F4A7C15ULL)}; }

 private:
  [[gnu::noinline]] void longText(const char* p, size_t n) {
    word(4 | (static_cast<uint64_t>(n) << 8));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      word(w);
    }
    if (i < n) {
      uint64_t w;
      std::memcpy(&w, p + n - 8, 8);  // the last eight bytes, overlapping the word before
      word(w >> (8 * (8 - (n - i))));
    }
  }
  // The bytes of a text of fewer than eight, the first in the low byte: most texts
  // of a row are that short, so they are loaded as two overlapping halves rather
  // than byte by byte (the bytes both halves hold are the same bytes in the same place).
  [[gnu::always_inline]] static uint64_t shortWord(const char* p, size_t n) {
    uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
      if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        return lo | (static_cast<uint64_t>(hi) << (8 * (n - 4)));
      }
    }
    for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return w;
  }
  [[gnu::always_inline]] void word(uint64_t w) {
    a_ = (a_ ^ w) * 0x100000001B3ULL * 0x9E3779B97F4A7C15ULL;
    a_ ^= a_ >> 29;
    b_ = (b_ + w) * 0xC2B2AE3D27D4EB4FULL;
    b_ = (b_ << 31) | (b_ >> 33);
  }
  static uint64_t final(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
  }
  uint64_t a_ = 0x243F6A8885A308D3ULL, b_ = 0x13198A2E03707344ULL;
};

template <size_t N>
constexpr std::array<bool, N> contentColumns(const std::array<std::string_view, N>& names) {
  std::array<bool, N> content{};
  for (size_t i = 0; i < N; ++i) content[i] = !describesTheReading(names[i]);
  return content;
}

// Takes `rowid` into the range first..last (0..0 for none yet).
void widen(int64_t& first, int64_t& last, int64_t rowid) {
  if (first == 0 || rowid < first) first = rowid;
  if (rowid > last) last = rowid;
}

void noteDay(StatementTally::Statement& s, std::string_view date) {
  if (date.size() < 10) return;
  const std::string_view d = date.substr(0, 10);
  if (s.firstDay.empty() || d < s.firstDay) s.firstDay.assign(d);
  if (s.lastDay.empty() || d > s.lastDay) s.lastDay.assign(d);
}

// What a balance gives its statement, in stored order; `follows`: the balance
// stored before it is of this statement too.
void addBalanceTo(StatementTally::Statement& s, bool follows, int64_t rowid, uint64_t hashA, uint64_t hashB,
                  std::string_view type, std::string_view date, std::string_view currency, double amount) {
  s.balanceRows.add(rowid, follows);
  widen(s.firstBalanceRow, s.lastBalanceRow, rowid);
  s.balances.add(hashA, hashB);
  if (isOpeningBalance(type)) {
    s.balanced = true;
    if (!s.hasOpening || date < s.openingDate) {
      s.hasOpening = true;
      s.openingDate = date;
      s.opening = thousandths(amount);
    }
  } else if (isClosingBalance(type)) {
    // A statement covers its closing day; no other balance (a forward available
    // balance dated days ahead) widens what it covers.
    s.balanced = true;
    s.hasClosing = true;
    s.closing = thousandths(amount);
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

TextDigest TextDigest::of(std::string_view text) {
  // Two lanes of different mixing over the text's bytes, each mixed again at the end.
  uint64_t a = 1469598103934665603ULL ^ text.size(), b = 0x9E3779B97F4A7C15ULL;
  for (unsigned char c : text) {
    a = (a ^ c) * 1099511628211ULL;
    b = (b + c) * 0xC2B2AE3D27D4EB4FULL;
    b = (b << 31) | (b >> 33);
  }
  auto finish = [](uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 33);
  };
  return {finish(a), finish(b ^ a)};
}

uint32_t InternedTexts::of(std::string_view text) {
  auto [it, added] = index_.try_emplace(TextDigest::of(text), static_cast<uint32_t>(texts_.size()));
  if (added) texts_.emplace_back(text);
  return it->second;
}

void RowsDigest::add(uint64_t rowA, uint64_t rowB) {
  a = (a ^ rowA) * 1099511628211ULL;
  b = (b ^ rowB) * 0x100000001B3ULL + 0x9E37ULL;
  b ^= b >> 29;
  ++rows;
}



[[gnu::always_inline]] inline void StatementTally::Day::assign(std::string_view v) {
  size = static_cast<uint8_t>(std::min<size_t>(v.size(), sizeof text));
  if (size != 0) std::memcpy(text, v.data(), size);
}

namespace {
bool same(const std::string& kept, std::string_view text) {
  return kept.size() == text.size() && rows::sameBytes(kept.data(), text.data(), text.size());
}
}  // namespace

uint32_t StatementTally::sourceOf(std::string_view account, std::string_view sequence, std::string_view id,
                                  std::string_view file) {
  // Rows come in runs of one statement: only a change of source is looked up.
  for (size_t back = 0; back < 2 && back < sources_.size(); ++back) {
    const Source& s = sources_[sources_.size() - 1 - back];
    if (same(s.sequence, sequence) && same(s.id, id) && same(texts_[s.account], account) && same(texts_[s.file], file))
      return static_cast<uint32_t>(sources_.size() - 1 - back);
  }
  std::string key;
  for (std::string_view part : {account, sequence, id, file}) {
    key.append(part);
    key += '\x1f';
  }
  auto [it, added] = sourceIndex_.try_emplace(TextDigest::of(key), static_cast<uint32_t>(sources_.size()));
  if (added) {
    Source s;
    s.account = texts_.of(account);
    s.sequence.assign(sequence);
    s.id.assign(id);
    s.file = texts_.of(file);
    sources_.push_back(std::move(s));
  }
  return it->second;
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

// A stored row's values by column: as read back from the data set.
struct StoredRow {
  const StoredValue* v;
  const StoredValue& operator()(int c) const { return v[c]; }
  // A text column's value as textOf gives it.
  template <int C>
  std::string_view text() const {
    return textOf(v[C]);
  }
  const StoredValue& number(int c, const StoredValue&) const { return v[c]; }
};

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

// The content columns of a Transactions row into `hash`, in table order, the
// amounts as already made. Read back, every value is as stored.
void hashContent(ValueHash& hash, const StoredRow& v, const StoredValue& amt, const StoredValue& detailAmt) {
  namespace tx = rows::tx;
  for (int c = 0; c < tx::kCount; ++c) {
    if (!kTransactionContent[static_cast<size_t>(c)]) continue;
    if (c == tx::Amt)
      hash.add(amt);
    else if (c == tx::AmtDtlsAmt)
      hash.add(detailAmt);
    else
      hash.add(v(c));
  }
}

// As the row writer wrote it: a text column's text is hashed as written (the
// column stores it unchanged), with no value made of it; which columns count and
// of what type each is are settled while compiling. Gives what the stored row gives.
using WrittenTransaction = WrittenRow<rows::tx::kCount, &StatementTally::transactionAffinity>;
template <int C>
void hashWrittenColumn(ValueHash& hash, const WrittenTransaction& v, const StoredValue& amt,
                       const StoredValue& detailAmt) {
  if constexpr (!kTransactionContent[static_cast<size_t>(C)]) {
    return;
  } else if constexpr (C == rows::tx::Amt) {
    hash.add(amt);
  } else if constexpr (C == rows::tx::AmtDtlsAmt) {
    hash.add(detailAmt);
  } else if constexpr (WrittenTransaction::kTypes[static_cast<size_t>(C)] == 'T') {
    if (v.row.isSet[C])
      hash.text(v.row.text[C]);
    else
      hash.null();
  } else if (!v.row.isSet[C]) {
    hash.null();
  } else {
    hash.add(v.number(C, amt));
  }
}
// Inlined where a row is added, as every column's hashing is.
[[gnu::always_inline]] inline void hashContent(ValueHash& hash, const WrittenTransaction& v, const StoredValue& amt,
                                               const StoredValue& detailAmt) {
  [&]<size_t... C>(std::index_sequence<C...>) __attribute__((always_inline)) {
    (hashWrittenColumn<static_cast<int>(C)>(hash, v, amt, detailAmt), ...);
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

std::string StatementTally::EntryNumber::str() const {
  switch (type) {
    case StoredValue::Type::Null: break;
    case StoredValue::Type::Integer: return std::to_string(static_cast<int64_t>(bits));
    case StoredValue::Type::Real: {
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return formatShortest(d);
    }
    case StoredValue::Type::Text: return text;
  }
  return {};
}

bool StatementTally::EntryNumber::empty() const {
  return type == StoredValue::Type::Null || (type == StoredValue::Type::Text && text.empty());
}

[[gnu::always_inline]] inline StatementTally::OpenSource* StatementTally::rowSource(std::string_view account, std::string_view sequence,
                                                      std::string_view id, std::string_view file) {
  OpenSource* open = readBackNeeded_ ? nullptr : openSourceOf(account, sequence, id, file);
  // The rows of a source whose balances made several statements are divided among
  // them by their amounts and days.
  if (open && open->made.size() <= 1) return open;
  giveUpStreaming();
  return nullptr;
}

template <class Values>
void StatementTally::addTransaction(int64_t rowid, const Values& v) {
  namespace tx = rows::tx;
  const StoredValue amt = v(tx::Amt), detailAmt = v.number(tx::AmtDtlsAmt, amt);
  ++handed_;
  if (firstRowid_ == 0) firstRowid_ = rowid;
  Row r;
  r.rowid = rowid;
  OpenSource* open = nullptr;
  if (keepRows_)
    r.source = sourceOf(v.template text<tx::StmtIBAN>(), v.template text<tx::StmtElctrncSeqNb>(),
                        v.template text<tx::StmtId>(), v.template text<tx::FileName>());
  else if ((open = rowSource(v.template text<tx::StmtIBAN>(), v.template text<tx::StmtElctrncSeqNb>(),
                             v.template text<tx::StmtId>(), v.template text<tx::FileName>())))
    r.source = open->serial;
  else
    return;
  const std::string_view details = v.template text<tx::Details>(), direction = v.template text<tx::CdtDbtInd>();
  const std::string_view booking = v.template text<tx::BookgDt>(), value = v.template text<tx::ValDt>(),
                         created = v.template text<tx::StmtCreDtTm>();
  r.amount = signedAmount(direction, rowAmount(details, numberOf(amt), numberOf(detailAmt)));
  std::string_view day, valueDay;
  rowDays(booking, value, created, day, valueDay);
  r.day.assign(day);
  r.valueDay.assign(valueDay);
  if (booking.size() >= 10) r.booked.assign(std::string_view(booking.data(), 10));

  // A detail row counts its own amount in its own direction; a detail without an
  // amount of its own counts its entry's amount, once per entry (its rows share the
  // entry's number).
  r.entry = kNoEntry;
  const StoredValue* counted = &amt;
  entryNumber_.assign(StoredValue());
  bool countedOnce = false;
  int64_t number = 0;
  if (isDetailRow(details)) {
    entryNumber_.assign(v(tx::NTRYcount));
    if (detailAmt.type != StoredValue::Type::Null) {
      counted = &detailAmt;
    } else if (!entryNumber_.empty()) {
      countedOnce = true;
      if (keepRows_)
        r.entry = entries_.try_emplace(entryNumber_.str(), static_cast<uint32_t>(entries_.size())).first->second;
      else if (entryNumber_.type == StoredValue::Type::Integer)
        number = static_cast<int64_t>(entryNumber_.bits);
      else
        readBackNeeded_ = true;  // a number that tells no order
    }
  }
  // The details of one entry follow each other.
  r.continuesEntry = !entryNumber_.empty() && entryNumber_ == lastEntry_ && r.source == lastEntrySource_;
  lastEntry_.swap(entryNumber_);
  lastEntrySource_ = r.source;
  const int64_t amount = counted->type == StoredValue::Type::Null ? 0 : thousandths(counted->number());
  r.counted = isDebit(direction) ? -amount : amount;

  ValueHash hash;
  hashContent(hash, v, amt, detailAmt);
  std::tie(r.hashA, r.hashB) = hash.finish();
  if (keepRows_)
    rows_.push_back(r);
  else
    addToSource(open->source.rows, r, countedOnce, number);
}

void StatementTally::closeEntry(SourceRows& s) {
  if (s.entryOpen)
    s.bookedByEntry.add(s.entrySum == s.entryFirstAmount
                            ? s.entryFirstKey
                            : entryKey(s.entrySum, s.entryDay.view(), s.entryValueDay.view()));
  s.entryOpen = false;
  s.entrySum = 0;
}

// What statementsFromRows() does with a row, done as it comes to the one statement
// its source will be.
void StatementTally::addToSource(SourceRows& s, const Row& r, bool countedOnce, int64_t number) {
  s.rows.add(r.rowid, lastRowSource_ == r.source);
  lastRowSource_ = r.source;
  widen(s.firstRow, s.lastRow, r.rowid);
  s.entries.add(r.hashA, r.hashB);
  const int64_t amount = thousandths(r.amount);
  const std::pair<uint64_t, uint64_t> key = entryKey(amount, r.day.view(), r.valueDay.view());
  s.booked.add(key);
  if (r.booked.size != 0) {
    if (s.firstDay.size == 0 || r.booked.view() < s.firstDay.view()) s.firstDay = r.booked;
    if (s.lastDay.size == 0 || r.booked.view() > s.lastDay.view()) s.lastDay = r.booked;
  }
  // A row that goes on an entry follows a row of its own source.
  if (!r.continuesEntry || !s.entryOpen) {
    closeEntry(s);
    s.entryOpen = true;
    s.entryDay = r.day;
    s.entryValueDay = r.valueDay;
    s.entryFirstAmount = amount;
    s.entryFirstKey = key;
  }
  if (countedOnce) {
    if (s.counted && number == s.lastCounted) return;
    // A number below the last one counted may be one counted before: only the
    // stored rows tell.
    if (s.counted && number < s.lastCounted) readBackNeeded_ = true;
    s.counted = true;
    s.lastCounted = number;
  }
  s.movements += r.counted;
  s.entrySum += r.counted;
}

void StatementTally::transaction(int64_t rowid, const StoredValue* v) { addTransaction(rowid, StoredRow{v}); }

void StatementTally::transaction(int64_t rowid, const rows::TransactionRow& row) {
  addTransaction(rowid, WrittenRow<rows::tx::kCount, &transactionAffinity>{row});
}

StatementTally::OpenStatement StatementTally::newStatement(const Source& source, int64_t order) const {
  OpenStatement made;
  made.order = order;
  made.statement.account = texts_[source.account];
  made.statement.sequence = source.sequence;
  made.statement.id = source.id;
  made.statement.fileName = texts_[source.file];
  return made;
}

template <class Values>
void StatementTally::addBalance(int64_t rowid, const Values& v) {
  namespace bal = rows::bal;
  ++handed_;
  if (firstBalanceRowid_ == 0) firstBalanceRowid_ = rowid;
  Balance b;
  b.rowid = rowid;
  const StoredValue account = v(bal::StmtIBAN), sequence = v(bal::StmtElctrncSeqNb), id = v(bal::StmtId),
                    file = v(bal::FileName);
  const StoredValue type = v(bal::Tp), amount = v(bal::Amt), currency = v(bal::Ccy), direction = v(bal::CdtDbtInd),
                    date = v(bal::Dt);
  b.amount = signedAmount(textOf(direction), numberOf(amount));
  ValueHash hash;
  for (const StoredValue* value : {&type, &amount, &currency, &direction, &date}) hash.add(*value);
  std::tie(b.hashA, b.hashB) = hash.finish();
  if (keepRows_) {
    b.source = sourceOf(textOf(account), textOf(sequence), textOf(id), textOf(file));
    b.type = texts_.of(textOf(type));
    b.date.assign(textOf(date));
    b.currency = texts_.of(textOf(currency));
    balances_.push_back(std::move(b));
    return;
  }
  // Balances that name neither an identification nor a file take the rows of
  // other sources of their number, wherever they are in the file.
  if (readBackNeeded_ || (textOf(id).empty() && textOf(file).empty())) return giveUpStreaming();
  OpenSource* open = openSourceOf(textOf(account), textOf(sequence), textOf(id), textOf(file));
  if (!open) return giveUpStreaming();

  // The statement it joins, as store/statements.h divides balances: the source's
  // last one, unless another of its number was made since, or it is an opening
  // balance after both balances of that one, or a second closing balance.
  const std::string_view typeText = textOf(type);
  const bool opening = isOpeningBalance(typeText), closing = isClosingBalance(typeText);
  OpenStatement* joined = nullptr;
  if (open->madeLast) {
    OpenStatement& last = open->made.back();
    const Statement& s = last.statement;
    if (!(opening && s.hasOpening && s.hasClosing) && !(closing && s.hasClosing)) joined = &last;
  }
  if (!joined) {
    open->made.push_back(newStatement(open->source, madeByBalances_++));
    joined = &open->made.back();
    for (const std::unique_ptr<OpenSource>& other : open_)
      if (other->source.account == open->source.account && other->source.sequence == open->source.sequence)
        other->madeLast = false;
    open->madeLast = true;
    if (open->made.size() > 1 && open->source.rows.firstRow != 0) return giveUpStreaming();
  }
  addBalanceTo(joined->statement, joined->order == lastBalanceOrder_, rowid, b.hashA, b.hashB, typeText,
               textOf(date), textOf(currency), b.amount);
  lastBalanceOrder_ = joined->order;
}

void StatementTally::balance(int64_t rowid, const StoredValue* v) { addBalance(rowid, StoredRow{v}); }

void StatementTally::balance(int64_t rowid, const rows::BalanceRow& row) {
  addBalance(rowid, WrittenRow<rows::bal::kCount, &balanceAffinity>{row});
}

void StatementTally::readBack(db::Connection& db, int64_t transactionsFrom, int64_t transactionsTo,
                              int64_t balancesFrom, int64_t balancesTo) {
  keepRows_ = true;
  auto read = [&](const auto& columns, const char* table, int64_t from, int64_t to, auto hand) {
    std::string sql = "SELECT rowid";
    for (std::string_view column : columns) sql += ", " + std::string(column);
    sql += std::string(" FROM ") + table + " WHERE rowid > ? AND rowid <= ? ORDER BY rowid";
    auto st = db.prepare(sql);
    st.bind(1, from).bind(2, to);
    sqlite3_stmt* h = st.handle();
    std::vector<StoredValue> values(columns.size());
    while (st.step()) {
      for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        StoredValue& v = values[static_cast<size_t>(c)];
        v = StoredValue();
        switch (sqlite3_column_type(h, c + 1)) {
          case SQLITE_NULL: break;
          case SQLITE_INTEGER:
            v.type = StoredValue::Type::Integer;
            v.integer = sqlite3_column_int64(h, c + 1);
            break;
          case SQLITE_FLOAT:
            v.type = StoredValue::Type::Real;
            v.real = sqlite3_column_double(h, c + 1);
            break;
          default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(h, c + 1));
            v.type = StoredValue::Type::Text;
            v.text = std::string_view(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(h, c + 1)));
          }
        }
      }
      hand(sqlite3_column_int64(h, 0), values.data());
    }
  };
  read(schema::kBalanceColumns, "Balansen", balancesFrom, balancesTo,
       [&](int64_t rowid, const StoredValue* v) { balance(rowid, v); });
  read(schema::kTransactionColumns, "Transactions", transactionsFrom, transactionsTo,
       [&](int64_t rowid, const StoredValue* v) { transaction(rowid, v); });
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

const char* const StatementTally::kRowsOf =
    " WHERE rowid BETWEEN ?1 AND ?2 AND IFNULL(StmtIBAN,'') = ?3 AND IFNULL(StmtElctrncSeqNb,'') = ?4 AND "
    "IFNULL(StmtId,'') = ?5 AND IFNULL(FileName,'') = ?6";

void StatementTally::bindRowsOf(db::Statement& st, int64_t from, int64_t to, const StatementSource& source) {
  st.bind(1, from).bind(2, to).bind(3, source.account).bind(4, source.sequence);
  st.bind(5, source.id).bind(6, source.file);
}

std::vector<std::pair<uint64_t, uint64_t>> StatementTally::storedEntryKeys(db::Connection& db,
                                                                           const Statement& statement) {
  return storedEntryKeys(db, statement.firstRow, statement.lastRow,
                         StatementSource{statement.account, statement.sequence, statement.id, statement.fileName});
}

std::vector<std::pair<uint64_t, uint64_t>> StatementTally::storedEntryKeys(db::Connection& db, int64_t from,
                                                                           int64_t to, const StatementSource& source) {
  std::vector<std::pair<uint64_t, uint64_t>> keys;
  auto st = db.prepare(
      std::string("SELECT IFNULL(CdtDbtInd,''), IFNULL(Details,''), Amt, AmtDtlsAmt, IFNULL(BookgDt,''), "
                  "IFNULL(ValDt,''), IFNULL(StmtCreDtTm,'') FROM Transactions") +
      kRowsOf);
  bindRowsOf(st, from, to, source);
  while (st.step()) {
    const double amount =
        signedAmount(st.textView(0), rowAmount(st.textView(1), st.isNull(2) ? 0.0 : st.real(2),
                                               st.isNull(3) ? 0.0 : st.real(3)));
    std::string_view day, valueDay;
    rowDays(st.textView(4), st.textView(5), st.textView(6), day, valueDay);
    keys.push_back(entryKey(thousandths(amount), day, valueDay));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

void StatementTally::clear() { *this = StatementTally(); }

void StatementTally::forgetLast(size_t rows, size_t balances) {
  if (rows == 0 && balances == 0) return;
  if (!keepRows_) return giveUpStreaming();
  rows_.resize(rows_.size() - std::min(rows, rows_.size()));
  balances_.resize(balances_.size() - std::min(balances, balances_.size()));
}

// The file's statements as the divider makes them, in the order first met, and
// what its balances give each.
class StatementTally::Assembly {
 public:
  // The keys of every statement the divider made, once it was given every balance and row.
  explicit Assembly(std::vector<StatementDivider::Key> keys) : keys_(std::move(keys)) { found.reserve(keys_.size()); }

  std::vector<StatementTally::Statement> found;

  StatementTally::Statement& of(size_t index) {
    while (found.size() <= index) {
      StatementDivider::Key& key = keys_[found.size()];
      StatementTally::Statement s;
      s.account = std::move(key.account);
      s.sequence = std::move(key.sequence);
      s.id = std::move(key.id);
      s.fileName = std::move(key.file);
      found.push_back(std::move(s));
    }
    return found[index];
  }

  // A balance of the statement `index`, in stored order.
  void balance(size_t index, int64_t rowid, uint64_t hashA, uint64_t hashB, const std::string& type,
               const std::string& date, const std::string& currency, double amount) {
    addBalanceTo(of(index), index == lastBalance_, rowid, hashA, hashB, type, date, currency, amount);
    lastBalance_ = index;
  }

 private:
  std::vector<StatementDivider::Key> keys_;
  size_t lastBalance_ = StatementDivider::kPending;
};

namespace {

// A statement as a record of the scratch database: numbers as their bytes, texts
// and runs of rowids after their sizes.
class RecordWriter {
 public:
  explicit RecordWriter(std::string& out) : out_(out) { out_.clear(); }
  template <class T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void text(std::string_view t) {
    value(static_cast<uint32_t>(t.size()));
    out_.append(t);
  }
  void runs(const RowidRuns& r) {
    value(static_cast<uint64_t>(r.size()));
    value(static_cast<uint32_t>(r.runs().size()));
    for (const RowidRuns::Run& run : r.runs()) value(run);
  }

 private:
  std::string& out_;
};

class RecordReader {
 public:
  RecordReader(const void* data, size_t size)
      : at_(static_cast<const char*>(data)), end_(static_cast<const char*>(data) + size) {}
  template <class T>
  void value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    take(&v, sizeof v);
  }
  void text(std::string& t) {
    uint32_t n = 0;
    value(n);
    if (static_cast<size_t>(end_ - at_) < n) throw std::runtime_error("a statement set aside was cut short");
    t.assign(at_, n);
    at_ += n;
  }
  void runs(RowidRuns& r) {
    uint64_t count = 0;
    uint32_t n = 0;
    value(count);
    value(n);
    runs_.resize(n);
    for (RowidRuns::Run& run : runs_) value(run);
    r.assign(runs_, static_cast<size_t>(count));
  }

 private:
  void take(void* to, size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) throw std::runtime_error("a statement set aside was cut short");
    std::memcpy(to, at_, n);
    at_ += n;
  }
  const char* at_;
  const char* end_;
  std::vector<RowidRuns::Run> runs_;
};

// Every field of a statement, in one order for writing and reading.
template <class Io>
void eachField(Io& io, auto& s) {
  for (auto* text : {&s.account, &s.sequence, &s.id, &s.fileName, &s.firstDay, &s.lastDay, &s.openingDate,
                     &s.closingDate, &s.currency})
    io.text(*text);
  for (auto* digest : {&s.entries, &s.balances}) {
    io.value(digest->a), io.value(digest->b), io.value(digest->rows);
  }
  for (auto* sums : {&s.booked, &s.bookedByEntry}) {
    io.value(sums->a), io.value(sums->b), io.value(sums->rows);
  }
  for (auto* flag : {&s.balanced, &s.hasOpening, &s.hasClosing}) io.value(*flag);
  for (auto* number : {&s.opening, &s.closing, &s.movements, &s.firstRow, &s.lastRow, &s.firstBalanceRow,
                       &s.lastBalanceRow})
    io.value(*number);
  io.runs(s.rows);
  io.runs(s.balanceRows);
}

}  // namespace

void RowidRuns::assign(std::span<const Run> runs, size_t count) {
  first_ = runs.empty() ? Run{} : runs.front();
  more_.clear();
  if (runs.size() > 1) more_.assign(runs.begin(), runs.end());
  count_ = count;
}

// The statements of the sources finished, until the file ends: in a scratch
// database, in one transaction that is never committed, so its pages go to disk
// only once they outgrow the cache. Where no scratch file can be made, they are
// held in memory: the file is still read, in more memory.
class StatementTally::Scratch {
 public:
  Scratch() : db_(db::OpenScratchDatabase()) {
    db_.executeOrThrow("BEGIN; CREATE TABLE scratch.Statements (ord INTEGER PRIMARY KEY, body BLOB NOT NULL)");
    insert_ = db_.prepare("INSERT INTO Statements (ord, body) VALUES (?, ?)");
  }

  void put(int64_t order, const Statement& s) {
    RecordWriter writer(record_);
    eachField(writer, s);
    sqlite3_stmt* st = insert_.handle();
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, order);
    sqlite3_bind_blob64(st, 2, record_.data(), record_.size(), SQLITE_STATIC);
    if (const int rc = sqlite3_step(st); rc != SQLITE_DONE) {
      // Runs on the row writer's thread: a write the temporary folder's disk
      // refused must not read as one the data set's disk refused.
      db::Error failure = db::EngineError(db_.handle(), rc);
      db::DisownRefusedWrite(db_);
      throw failure;
    }
    ++count_;
  }
  size_t size() const { return count_; }
  // Its statements by their order: the statement's rowid, so no sort.
  db::Statement read() { return db_.prepare("SELECT ord, body FROM Statements ORDER BY ord"); }
  static void get(db::Statement& cursor, Statement& s) {
    sqlite3_stmt* st = cursor.handle();
    RecordReader reader(sqlite3_column_blob(st, 1), static_cast<size_t>(sqlite3_column_bytes(st, 1)));
    eachField(reader, s);
  }

 private:
  db::Connection db_;
  db::Statement insert_;
  std::string record_;
  size_t count_ = 0;
};

StatementTally::Taken::Taken(std::shared_ptr<Scratch> scratch, std::vector<Held> held)
    : scratch_(std::move(scratch)), held_(std::move(held)) {
  size_ = held_.size();
  if (scratch_) {
    size_ += scratch_->size();
    cursor_ = scratch_->read();
    cursorRow_ = cursor_.step();
    if (cursorRow_) cursorOrder_ = cursor_.integer(0);
  }
}

void StatementTally::Taken::advance() {
  const bool held = next_ < held_.size();
  if (!held && !cursorRow_) {
    done_ = true;
    return;
  }
  if (cursorRow_ && (!held || cursorOrder_ < held_[next_].order)) {
    Scratch::get(cursor_, current_);
    cursorRow_ = cursor_.step();
    if (cursorRow_) cursorOrder_ = cursor_.integer(0);
  } else {
    current_ = std::move(held_[next_++].statement);
  }
}

bool StatementTally::KeySet::insert(uint64_t key) {
  if (key == 0) key = 1;
  if ((size_ + 1) * 2 > slots_.size()) {
    std::vector<uint64_t> old(std::max<size_t>(1024, slots_.size() * 2), 0);
    old.swap(slots_);
    size_ = 0;
    for (uint64_t k : old)
      if (k != 0) insert(k);
  }
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(key) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == key) return false;
    if (slots_[i] == 0) {
      slots_[i] = key;
      ++size_;
      return true;
    }
  }
}

bool StatementTally::KeySet::contains(uint64_t key) const {
  if (key == 0) key = 1;
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(key) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == key) return true;
    if (slots_[i] == 0) return false;
  }
}

StatementTally::OpenSource* StatementTally::openSourceOf(std::string_view account, std::string_view sequence,
                                                         std::string_view id, std::string_view file) {
  // Rows come in runs of one statement: the source met last is asked first. The
  // open sources stand in the order last met.
  for (size_t k = open_.size(); k-- > 0;) {
    const Source& s = open_[k]->source;
    if (!same(s.sequence, sequence) || !same(s.id, id) || !same(texts_[s.account], account) ||
        !same(texts_[s.file], file))
      continue;
    if (k + 1 != open_.size()) std::rotate(open_.begin() + static_cast<std::ptrdiff_t>(k),
                                           open_.begin() + static_cast<std::ptrdiff_t>(k) + 1, open_.end());
    return open_.back().get();
  }
  std::string key;
  for (std::string_view part : {account, sequence, id, file}) {
    key.append(part);
    key += '\x1f';
  }
  const uint64_t digest = TextDigest::of(key).a;
  // A source finished comes back: its statements may be other than those set aside.
  if (finished_.contains(digest)) return nullptr;
  if (open_.size() == kOpenSources) {
    finish(std::move(*open_.front()));
    open_.erase(open_.begin());
  }
  auto o = std::make_unique<OpenSource>();
  o->serial = serials_++;
  o->key = digest;
  o->source.account = texts_.of(account);
  o->source.sequence.assign(sequence);
  o->source.id.assign(id);
  o->source.file = texts_.of(file);
  open_.push_back(std::move(o));
  return open_.back().get();
}

std::vector<StatementTally::OpenStatement> StatementTally::statementsOf(OpenSource o) const {
  std::vector<OpenStatement> made = std::move(o.made);
  if (o.source.rows.firstRow == 0) return made;
  // Its rows are the statement its balances made, or one of their own where it has no balance.
  if (made.empty()) {
    made.push_back(newStatement(o.source, kRowsAlone + o.source.rows.firstRow));
  }
  SourceRows& rows = o.source.rows;
  Statement& s = made.front().statement;
  closeEntry(rows);
  s.rows = std::move(rows.rows);
  widen(s.firstRow, s.lastRow, rows.firstRow);
  widen(s.firstRow, s.lastRow, rows.lastRow);
  s.entries = rows.entries;
  s.booked = rows.booked;
  s.bookedByEntry = rows.bookedByEntry;
  s.movements = rows.movements;
  noteDay(s, rows.firstDay.view());
  noteDay(s, rows.lastDay.view());
  return made;
}

void StatementTally::finish(OpenSource&& o) {
  if (!scratch_) scratch_ = std::make_shared<Scratch>();
  finished_.insert(o.key);
  for (const OpenStatement& made : statementsOf(std::move(o))) scratch_->put(made.order, made.statement);
}

void StatementTally::giveUpStreaming() {
  readBackNeeded_ = true;
  if (open_.empty() && !scratch_) return;
  open_ = std::vector<std::unique_ptr<OpenSource>>();
  finished_ = KeySet();
  scratch_.reset();
}

StatementTally::Taken StatementTally::gather(db::Connection* db) const {
  auto inOrder = [](std::vector<Statement> found) {
    std::vector<Taken::Held> held(found.size());
    for (size_t i = 0; i < found.size(); ++i) held[i] = {static_cast<int64_t>(i), std::move(found[i])};
    return Taken(nullptr, std::move(held));
  };
  if (keepRows_) return inOrder(statementsFromRows());
  if (!readBackNeeded_) {
    // The sources still open, each with the statements set aside, by their order.
    std::vector<Taken::Held> held;
    for (const std::unique_ptr<OpenSource>& o : open_)
      for (OpenStatement& made : statementsOf(*o)) held.push_back({made.order, std::move(made.statement)});
    std::sort(held.begin(), held.end(), [](const Taken::Held& a, const Taken::Held& b) { return a.order < b.order; });
    return Taken(scratch_, std::move(held));
  }
  if (!db) throw std::logic_error("the file's statements are told by its stored rows alone");
  // The file's rows are the tables' last: those from the first one handed over.
  constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();
  StatementTally read;
  read.readBack(*db, firstRowid_ == 0 ? kEnd : firstRowid_ - 1, kEnd,
                firstBalanceRowid_ == 0 ? kEnd : firstBalanceRowid_ - 1, kEnd);
  return inOrder(read.statementsFromRows());
}

namespace {
std::vector<StatementTally::Statement> listOf(StatementTally::Taken taken) {
  std::vector<StatementTally::Statement> found;
  found.reserve(taken.size());
  for (StatementTally::Statement& s : taken) found.push_back(std::move(s));
  return found;
}
}  // namespace

std::vector<StatementTally::Statement> StatementTally::statements(db::Connection& db) const {
  return listOf(gather(&db));
}

std::vector<StatementTally::Statement> StatementTally::statements() const { return listOf(gather(nullptr)); }

StatementTally::Taken StatementTally::takeStatements(db::Connection& db) {
  Taken taken = gather(&db);
  clear();
  // The rows were added on the row writer's thread, whose allocator keeps what was
  // freed for that thread: given back, the checks' statements can take its place.
  malloc_trim(0);
  return taken;
}

std::vector<size_t> StatementTally::divideBalances(StatementDivider& divider) const {
  std::vector<size_t> statements;
  statements.reserve(balances_.size());
  for (const Balance& b : balances_)
    statements.push_back(divider.addBalance(sourceView(b.source), texts_[b.type], b.date, b.amount));
  return statements;
}

void StatementTally::addBalances(Assembly& assembly, const std::vector<size_t>& statements) const {
  for (size_t i = 0; i < balances_.size(); ++i) {
    const Balance& b = balances_[i];
    assembly.balance(statements[i], b.rowid, b.hashA, b.hashB, texts_[b.type], b.date, texts_[b.currency], b.amount);
  }
}

StatementSource StatementTally::sourceView(uint32_t i) const {
  const Source& s = sources_[i];
  return StatementSource{texts_[s.account], s.sequence, s.id, texts_[s.file]};
}

std::vector<StatementTally::Statement> StatementTally::statementsFromRows() const {
  StatementDivider divider;
  const std::vector<size_t> balanceStatements = divideBalances(divider);
  // Which statement each row is of, in stored order.
  std::vector<size_t> rowStatements;
  rowStatements.reserve(rows_.size());
  for (const Row& r : rows_)
    rowStatements.push_back(divider.addRow(sourceView(r.source), r.rowid, r.day.view(), r.valueDay.view(), r.amount));
  const std::vector<StatementDivider::Settled> settled = divider.settle();
  size_t next = 0;
  for (size_t& statement : rowStatements)
    if (statement == StatementDivider::kPending) statement = settled[next++].statement;

  std::vector<std::unordered_set<uint32_t>> countedEntries(divider.count());
  Assembly assembly(divider.takeKeys());
  addBalances(assembly, balanceStatements);
  std::vector<Statement>& found = assembly.found;
  auto foundOf = [&](size_t index) -> Statement& { return assembly.of(index); };

  // An entry with its details together, as a format that writes no details
  // books it: what its rows count, on the days of its first row.
  struct OpenEntry {
    size_t statement = StatementDivider::kPending;
    int64_t sum = 0;
    const Row* first = nullptr;
  } open;
  auto closeOpenEntry = [&] {
    if (open.first)
      found[open.statement].bookedByEntry.add(entryKey(open.sum, open.first->day.view(), open.first->valueDay.view()));
    open = OpenEntry();
  };
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& r = rows_[i];
    Statement& s = foundOf(rowStatements[i]);
    s.rows.add(r.rowid, i > 0 && rowStatements[i - 1] == rowStatements[i]);
    widen(s.firstRow, s.lastRow, r.rowid);
    s.entries.add(r.hashA, r.hashB);
    s.booked.add(entryKey(thousandths(r.amount), r.day.view(), r.valueDay.view()));
    noteDay(s, r.booked.view());
    if (!r.continuesEntry || open.statement != rowStatements[i]) {
      closeOpenEntry();
      open.statement = rowStatements[i];
      open.first = &r;
    }
    if (r.entry != kNoEntry && !countedEntries[rowStatements[i]].insert(r.entry).second) continue;
    s.movements += r.counted;
    open.sum += r.counted;
  }
  closeOpenEntry();
  return std::move(assembly.found);
}

}  // namespace tallymar
