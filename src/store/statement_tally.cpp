#include "store/statement_tally.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include <sqlcipher/sqlite3.h>

#include "platform/number_text.h"
#include "platform/text_case.h"
#include "store/balance_lookup.h"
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
bool describesTheReading(std::string_view column) {
  for (std::string_view name : {"MsgId", "CreDtTm", "Nm", "StmtCreDtTm", "NTRYcount", "FileName"})
    if (tallymar::textEqualsIgnoreCase(column, name)) return true;
  return false;
}

// A text column's value; a missing one is the empty text.
std::string_view textOf(const StoredValue& v) { return v.type == StoredValue::Type::Text ? v.text : std::string_view(); }

double numberOf(const StoredValue& v) { return v.type == StoredValue::Type::Null ? 0.0 : v.number(); }

// A 64-bit hash of bytes, eight at a time.
uint64_t hashBytes(const std::string& bytes, uint64_t seed) {
  uint64_t h = seed ^ (bytes.size() * 0x9E3779B97F4A7C15ULL);
  size_t i = 0;
  auto mix = [&h](uint64_t w) {
    w *= 0xBF58476D1CE4E5B9ULL;
    w ^= w >> 31;
    h = (h ^ w) * 0x94D049BB133111EBULL;
    h ^= h >> 29;
  };
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    mix(w);
  }
  uint64_t tail = 0;
  for (size_t k = 0; i < bytes.size(); ++i, ++k) tail |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * k);
  mix(tail ^ 0xFF);
  return h;
}

// Appends a value in a form no other value shares: its type, then its bytes.
void appendValue(std::string& out, const StoredValue& v) {
  switch (v.type) {
    case StoredValue::Type::Null: out += 'n'; break;
    case StoredValue::Type::Integer: {
      out += 'i';
      out.append(reinterpret_cast<const char*>(&v.integer), sizeof v.integer);
      break;
    }
    case StoredValue::Type::Real: {
      const double d = v.real == 0 ? 0.0 : v.real;  // -0 and 0 are one value
      out += 'r';
      out.append(reinterpret_cast<const char*>(&d), sizeof d);
      break;
    }
    case StoredValue::Type::Text: {
      const uint32_t size = static_cast<uint32_t>(v.text.size());
      out += 't';
      out.append(reinterpret_cast<const char*>(&size), sizeof size);
      out.append(v.text);
      break;
    }
  }
}

template <size_t N>
std::array<bool, N> contentColumns(const std::array<std::string_view, N>& names) {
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
  if (affinity != 'I' && affinity != 'R') return v;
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

void RowsDigest::add(uint64_t rowA, uint64_t rowB) {
  a = (a ^ rowA) * 1099511628211ULL;
  b = (b ^ rowB) * 0x100000001B3ULL + 0x9E37ULL;
  b ^= b >> 29;
  ++rows;
}

char StatementTally::transactionAffinity(int column) {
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

char StatementTally::balanceAffinity(int column) { return column == rows::bal::Amt ? 'R' : 'T'; }

void StatementTally::Day::assign(std::string_view v) {
  size = static_cast<uint8_t>(std::min<size_t>(v.size(), sizeof text));
  if (size != 0) std::memcpy(text, v.data(), size);
}

uint32_t StatementTally::sourceOf(std::string_view account, std::string_view sequence, std::string_view id,
                                  std::string_view file) {
  // Rows come in runs of one statement: only a change of source is looked up.
  for (size_t back = 0; back < 2 && back < sources_.size(); ++back) {
    const Source& s = sources_[sources_.size() - 1 - back];
    if (s.account == account && s.sequence == sequence && s.id == id && s.file == file)
      return static_cast<uint32_t>(sources_.size() - 1 - back);
  }
  sources_.push_back({std::string(account), std::string(sequence), std::string(id), std::string(file)});
  return static_cast<uint32_t>(sources_.size() - 1);
}

void StatementTally::transaction(int64_t rowid, const StoredValue* v) {
  namespace tx = rows::tx;
  static const auto content = contentColumns(schema::kTransactionColumns);
  Row r;
  r.rowid = rowid;
  r.source = sourceOf(textOf(v[tx::StmtIBAN]), textOf(v[tx::StmtElctrncSeqNb]), textOf(v[tx::StmtId]),
                      textOf(v[tx::FileName]));
  const std::string_view details = textOf(v[tx::Details]), direction = textOf(v[tx::CdtDbtInd]);
  const std::string_view booking = textOf(v[tx::BookgDt]), value = textOf(v[tx::ValDt]),
                         created = textOf(v[tx::StmtCreDtTm]);
  r.amount = signedAmount(direction, rowAmount(details, numberOf(v[tx::Amt]), numberOf(v[tx::AmtDtlsAmt])));
  r.day.assign(rowDay(false, booking, value, created));
  r.valueDay.assign(rowDay(true, booking, value, created));
  if (booking.size() >= 10) r.booked.assign(booking.substr(0, 10));

  // A detail row counts its own amount in its own direction; a detail without an
  // amount of its own counts its entry's amount, once per entry (its rows share the
  // entry's number).
  r.entry = kNoEntry;
  const StoredValue* counted = &v[tx::Amt];
  std::string entryNumber;
  if (isDetailRow(details)) {
    if (const StoredValue& entry = v[tx::NTRYcount]; entry.type != StoredValue::Type::Null)
      entryNumber = entry.type == StoredValue::Type::Integer ? std::to_string(entry.integer)
                    : entry.type == StoredValue::Type::Real  ? formatShortest(entry.real)
                                                             : std::string(entry.text);
    if (v[tx::AmtDtlsAmt].type != StoredValue::Type::Null)
      counted = &v[tx::AmtDtlsAmt];
    else if (!entryNumber.empty())
      r.entry = entries_.try_emplace(entryNumber, static_cast<uint32_t>(entries_.size())).first->second;
  }
  // The details of one entry follow each other.
  r.continuesEntry = !entryNumber.empty() && entryNumber == lastEntry_ && r.source == lastEntrySource_;
  lastEntry_ = std::move(entryNumber);
  lastEntrySource_ = r.source;
  const int64_t amount = counted->type == StoredValue::Type::Null ? 0 : thousandths(counted->number());
  r.counted = isDebit(direction) ? -amount : amount;

  scratch_.clear();
  for (int c = 0; c < tx::kCount; ++c)
    if (content[static_cast<size_t>(c)]) appendValue(scratch_, v[c]);
  r.hashA = hashBytes(scratch_, 0x243F6A8885A308D3ULL);
  r.hashB = hashBytes(scratch_, 0x13198A2E03707344ULL);
  rows_.push_back(r);
}

void StatementTally::balance(int64_t rowid, const StoredValue* v) {
  namespace bal = rows::bal;
  Balance b;
  b.rowid = rowid;
  b.source = sourceOf(textOf(v[bal::StmtIBAN]), textOf(v[bal::StmtElctrncSeqNb]), textOf(v[bal::StmtId]),
                      textOf(v[bal::FileName]));
  b.type.assign(textOf(v[bal::Tp]));
  b.date.assign(textOf(v[bal::Dt]));
  b.currency.assign(textOf(v[bal::Ccy]));
  b.amount = signedAmount(textOf(v[bal::CdtDbtInd]), numberOf(v[bal::Amt]));
  scratch_.clear();
  for (int c : {bal::Tp, bal::Amt, bal::Ccy, bal::CdtDbtInd, bal::Dt}) appendValue(scratch_, v[c]);
  b.hashA = hashBytes(scratch_, 0x243F6A8885A308D3ULL);
  b.hashB = hashBytes(scratch_, 0x13198A2E03707344ULL);
  balances_.push_back(std::move(b));
}

void StatementTally::readBack(db::Connection& db, int64_t transactionsFrom, int64_t transactionsTo,
                              int64_t balancesFrom, int64_t balancesTo) {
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
  std::string bytes(reinterpret_cast<const char*>(&amount), sizeof amount);
  for (std::string_view part : {day, valueDay}) {
    bytes += static_cast<char>(part.size());
    bytes.append(part);
  }
  return {hashBytes(bytes, 0x452821E638D01377ULL), hashBytes(bytes, 0xBE5466CF34E90C6CULL)};
}

const char* const StatementTally::kRowsOf =
    " WHERE rowid BETWEEN ?1 AND ?2 AND IFNULL(StmtIBAN,'') = ?3 AND IFNULL(StmtElctrncSeqNb,'') = ?4 AND "
    "IFNULL(StmtId,'') = ?5 AND IFNULL(FileName,'') = ?6";

void StatementTally::bindRowsOf(db::Statement& st, int64_t from, int64_t to, const Statement& statement) {
  st.bind(1, from).bind(2, to).bind(3, statement.account).bind(4, statement.sequence);
  st.bind(5, statement.id).bind(6, statement.fileName);
}

std::vector<std::pair<uint64_t, uint64_t>> StatementTally::storedEntryKeys(db::Connection& db,
                                                                           const Statement& statement) {
  std::vector<std::pair<uint64_t, uint64_t>> keys;
  auto st = db.prepare(
      std::string("SELECT IFNULL(CdtDbtInd,''), IFNULL(Details,''), Amt, AmtDtlsAmt, IFNULL(BookgDt,''), "
                  "IFNULL(ValDt,''), IFNULL(StmtCreDtTm,'') FROM Transactions") +
      kRowsOf);
  bindRowsOf(st, statement.firstRow, statement.lastRow, statement);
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

void StatementTally::clear() {
  sources_.clear();
  lastEntry_.clear();
  rows_.clear();
  rows_.shrink_to_fit();
  balances_.clear();
  entries_.clear();
}

void StatementTally::forgetLast(size_t rows, size_t balances, std::vector<int64_t>& rowids,
                                std::vector<int64_t>& balanceRowids) {
  rows = std::min(rows, rows_.size());
  balances = std::min(balances, balances_.size());
  for (size_t i = rows_.size() - rows; i < rows_.size(); ++i) rowids.push_back(rows_[i].rowid);
  for (size_t i = balances_.size() - balances; i < balances_.size(); ++i) balanceRowids.push_back(balances_[i].rowid);
  rows_.resize(rows_.size() - rows);
  balances_.resize(balances_.size() - balances);
}

std::vector<StatementTally::Statement> StatementTally::statements() const {
  StatementDivider divider;
  std::vector<Statement> found;
  std::vector<std::unordered_set<uint32_t>> countedEntries;
  auto foundOf = [&](size_t index) -> Statement& {
    while (found.size() <= index) {
      const StatementDivider::Key& key = divider.key(found.size());
      Statement s;
      s.account = key.account;
      s.sequence = key.sequence;
      s.id = key.id;
      s.fileName = key.file;
      found.push_back(std::move(s));
      countedEntries.emplace_back();
    }
    return found[index];
  };
  auto sourceView = [this](uint32_t i) {
    const Source& s = sources_[i];
    return StatementSource{s.account, s.sequence, s.id, s.file};
  };

  for (const Balance& b : balances_) {
    Statement& s = foundOf(divider.addBalance(sourceView(b.source), b.type, b.date, b.amount));
    s.balanceRows.push_back(b.rowid);
    widen(s.firstBalanceRow, s.lastBalanceRow, b.rowid);
    s.balances.add(b.hashA, b.hashB);
    if (isOpeningBalance(b.type)) {
      s.balanced = true;
      if (!s.hasOpening || b.date < s.openingDate) {
        s.hasOpening = true;
        s.openingDate = b.date;
        s.opening = thousandths(b.amount);
      }
    } else if (isClosingBalance(b.type)) {
      // A statement covers its closing day; no other balance (a forward available
      // balance dated days ahead) widens what it covers.
      s.balanced = true;
      s.hasClosing = true;
      s.closing = thousandths(b.amount);
      s.closingDate.assign(std::string_view(b.date).substr(0, 10));
      s.currency = b.currency;
      noteDay(s, b.date);
    }
  }

  // Which statement each row is of, in stored order.
  std::vector<size_t> rowStatements;
  rowStatements.reserve(rows_.size());
  for (const Row& r : rows_)
    rowStatements.push_back(divider.addRow(sourceView(r.source), r.rowid, r.day.view(), r.valueDay.view(), r.amount));
  const std::vector<StatementDivider::Settled> settled = divider.settle();
  size_t next = 0;
  for (size_t& statement : rowStatements)
    if (statement == StatementDivider::kPending) statement = settled[next++].statement;

  // An entry with its details together, as a format that writes no details
  // books it: what its rows count, on the days of its first row.
  struct OpenEntry {
    size_t statement = StatementDivider::kPending;
    int64_t sum = 0;
    const Row* first = nullptr;
  } open;
  auto closeEntry = [&] {
    if (open.first)
      found[open.statement].bookedByEntry.add(entryKey(open.sum, open.first->day.view(), open.first->valueDay.view()));
    open = OpenEntry();
  };
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& r = rows_[i];
    Statement& s = foundOf(rowStatements[i]);
    s.rows.push_back(r.rowid);
    widen(s.firstRow, s.lastRow, r.rowid);
    s.entries.add(r.hashA, r.hashB);
    s.booked.add(entryKey(thousandths(r.amount), r.day.view(), r.valueDay.view()));
    noteDay(s, r.booked.view());
    if (!r.continuesEntry || open.statement != rowStatements[i]) {
      closeEntry();
      open.statement = rowStatements[i];
      open.first = &r;
    }
    if (r.entry != kNoEntry && !countedEntries[rowStatements[i]].insert(r.entry).second) continue;
    s.movements += r.counted;
    open.sum += r.counted;
  }
  closeEntry();
  return found;
}

}  // namespace tallymar
