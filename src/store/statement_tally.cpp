#include "store/statement_tally.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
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
  std::pair<uint64_t, uint64_t> finish() const { return {final(a_ ^ (b_ >> 17)), final(b_ + a_ * 0x9E3779B97F4A7C15ULL)}; }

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



void StatementTally::Day::assign(std::string_view v) {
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
  StoredValue number(int c, const StoredValue& amt) const {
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
void hashContent(ValueHash& hash, const WrittenTransaction& v, const StoredValue& amt, const StoredValue& detailAmt) {
  [&]<size_t... C>(std::index_sequence<C...>) {
    (hashWrittenColumn<static_cast<int>(C)>(hash, v, amt, detailAmt), ...);
  }
  (std::make_index_sequence<rows::tx::kCount>{});
}

// What rowDay gives by booking date (`day`) and by value date (`valueDay`), each
// date checked once.
void rowDays(std::string_view booking, std::string_view value, std::string_view created, std::string_view& day,
             std::string_view& valueDay) {
  auto dated = [](std::string_view date) {
    const std::string_view d = date.substr(0, 10);
    return !date.empty() && parseIsoDate(d) ? d : std::string_view();
  };
  const std::string_view b = dated(booking);
  // Mostly the value date is the booking date: checked once.
  const std::string_view v = !b.empty() && value.size() >= 10 && rows::sameBytes(value.data(), b.data(), 10)
                                 ? value.substr(0, 10)
                                 : dated(value);
  const std::string_view c = b.empty() && v.empty() ? dated(created) : std::string_view();
  day = !b.empty() ? b : !v.empty() ? v : c;
  valueDay = !v.empty() ? v : !b.empty() ? b : c;
}

}  // namespace

// The entry number of a row as stored. A number column turns every number into a
// number, so a text is never the same as a number: type and value tell them apart.
bool StatementTally::EntryNumber::operator==(const EntryNumber& o) const {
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

template <class Values>
void StatementTally::addTransaction(int64_t rowid, const Values& v) {
  namespace tx = rows::tx;
  const StoredValue amt = v(tx::Amt), detailAmt = v.number(tx::AmtDtlsAmt, amt);
  Row r;
  r.rowid = rowid;
  r.source = sourceOf(v.template text<tx::StmtIBAN>(), v.template text<tx::StmtElctrncSeqNb>(),
                      v.template text<tx::StmtId>(), v.template text<tx::FileName>());
  const std::string_view details = v.template text<tx::Details>(), direction = v.template text<tx::CdtDbtInd>();
  const std::string_view booking = v.template text<tx::BookgDt>(), value = v.template text<tx::ValDt>(),
                         created = v.template text<tx::StmtCreDtTm>();
  r.amount = signedAmount(direction, rowAmount(details, numberOf(amt), numberOf(detailAmt)));
  std::string_view day, valueDay;
  rowDays(booking, value, created, day, valueDay);
  r.day.assign(day);
  r.valueDay.assign(valueDay);
  if (booking.size() >= 10) r.booked.assign(booking.substr(0, 10));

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
  ++handed_;
  if (firstRowid_ == 0) firstRowid_ = rowid;
  if (keepRows_)
    rows_.push_back(r);
  else
    addToSource(r, countedOnce, number);
}

void StatementTally::closeEntry(SourceRows& s) {
  if (s.entryOpen)
    s.bookedByEntry.add(s.entrySum == s.entryFirstAmount
                            ? s.entryFirstKey
                            : entryKey(s.entrySum, s.entryDay.view(), s.entryValueDay.view()));
  s.entryOpen = false;
  s.entrySum = 0;
}

// What statements() does with a row, done as it comes to the one statement its
// source will be.
void StatementTally::addToSource(const Row& r, bool countedOnce, int64_t number) {
  SourceRows& s = sources_[r.source].rows;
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

template <class Values>
void StatementTally::addBalance(int64_t rowid, const Values& v) {
  namespace bal = rows::bal;
  Balance b;
  b.rowid = rowid;
  const StoredValue account = v(bal::StmtIBAN), sequence = v(bal::StmtElctrncSeqNb), id = v(bal::StmtId),
                    file = v(bal::FileName);
  b.source = sourceOf(textOf(account), textOf(sequence), textOf(id), textOf(file));
  const StoredValue type = v(bal::Tp), amount = v(bal::Amt), currency = v(bal::Ccy), direction = v(bal::CdtDbtInd),
                    date = v(bal::Dt);
  b.type = texts_.of(textOf(type));
  b.date.assign(textOf(date));
  b.currency = texts_.of(textOf(currency));
  b.amount = signedAmount(textOf(direction), numberOf(amount));
  ValueHash hash;
  for (const StoredValue* value : {&type, &amount, &currency, &direction, &date}) hash.add(*value);
  std::tie(b.hashA, b.hashB) = hash.finish();
  ++handed_;
  if (firstBalanceRowid_ == 0) firstBalanceRowid_ = rowid;
  balances_.push_back(std::move(b));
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
    keys.push_back(entryKey(thousandths(amount), rowDay(false, st.textView(4), st.textView(5), st.textView(6)),
                            rowDay(true, st.textView(4), st.textView(5), st.textView(6))));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

void StatementTally::clear() { *this = StatementTally(); }

void StatementTally::forgetLast(size_t rows, size_t balances) {
  if (rows == 0 && balances == 0) return;
  if (!keepRows_) {
    readBackNeeded_ = true;
    return;
  }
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
    StatementTally::Statement& s = of(index);
    s.balanceRows.add(rowid, index == lastBalance_);
    lastBalance_ = index;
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
      s.closingDate.assign(std::string_view(date).substr(0, 10));
      s.currency = currency;
      noteDay(s, date);
    }
  }

 private:
  std::vector<StatementDivider::Key> keys_;
  size_t lastBalance_ = StatementDivider::kPending;
};

std::vector<StatementTally::Statement> StatementTally::statements() const {
  std::vector<Statement> found;
  if (keepRows_) return statementsFromRows();
  if (!readBackNeeded_ && statementsBySource(found)) return found;
  throw std::logic_error("the file's statements are told by its stored rows alone");
}

std::vector<StatementTally::Statement> StatementTally::statements(db::Connection& db) const {
  std::vector<Statement> found;
  if (keepRows_) return statementsFromRows();
  if (!readBackNeeded_ && statementsBySource(found)) return found;
  // The file's rows are the tables' last: those from the first one handed over.
  constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();
  StatementTally read;
  read.readBack(db, firstRowid_ == 0 ? kEnd : firstRowid_ - 1, kEnd,
                firstBalanceRowid_ == 0 ? kEnd : firstBalanceRowid_ - 1, kEnd);
  return read.statementsFromRows();
}

std::vector<StatementTally::Statement> StatementTally::takeStatements(db::Connection& db) {
  std::vector<Statement> found = statements(db);
  clear();
  // The rows were added on the row writer's thread, whose allocator keeps what was
  // freed for that thread: given back, the checks' statements can take its place.
  malloc_trim(0);
  return found;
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

bool StatementTally::statementsBySource(std::vector<Statement>& found) const {
  std::optional<StatementDivider> divider(std::in_place);
  const std::vector<size_t> balanceStatements = divideBalances(*divider);

  // Each source with rows, in the order of its first row, is one statement, which
  // no other source's rows join.
  std::vector<uint32_t> withRows;
  for (uint32_t i = 0; i < sources_.size(); ++i)
    if (sources_[i].rows.firstRow != 0) withRows.push_back(i);
  std::sort(withRows.begin(), withRows.end(),
            [this](uint32_t a, uint32_t b) { return sources_[a].rows.firstRow < sources_[b].rows.firstRow; });
  std::vector<size_t> rowStatements;
  rowStatements.reserve(withRows.size());
  for (uint32_t i : withRows) {
    const size_t index = divider->addRow(sourceView(i), sources_[i].rows.firstRow, "", "", 0);
    if (index == StatementDivider::kPending) return false;
    rowStatements.push_back(index);
  }
  std::vector<bool> taken(divider->count(), false);
  for (size_t index : rowStatements) {
    if (taken[index]) return false;
    taken[index] = true;
  }

  // The divider is done with before the statements take their room.
  std::vector<StatementDivider::Key> keys = divider->takeKeys();
  divider.reset();
  Assembly assembly(std::move(keys));
  addBalances(assembly, balanceStatements);
  for (size_t k = 0; k < withRows.size(); ++k) {
    SourceRows rows = sources_[withRows[k]].rows;
    Statement& s = assembly.of(rowStatements[k]);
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
  }
  found = std::move(assembly.found);
  return true;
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
