#include "store/statements/statements.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "platform/text_case.h"

namespace tallymar {

using platform::equalsAsciiIgnoreCase;

int compareStatementNumbers(std::string_view a, std::string_view b) {
  if (a.empty() != b.empty()) return a.empty() ? 1 : -1;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      // Runs of digits by their value: leading zeros aside, the longer run is the
      // larger, and runs of one length compare as text.
      size_t x = i, y = j;
      while (x < a.size() && a[x] == '0') ++x;
      while (y < b.size() && b[y] == '0') ++y;
      size_t xe = x, ye = y;
      while (xe < a.size() && digit(a[xe])) ++xe;
      while (ye < b.size() && digit(b[ye])) ++ye;
      if (xe - x != ye - y) return xe - x < ye - y ? -1 : 1;
      if (const int c = a.substr(x, xe - x).compare(b.substr(y, ye - y)); c != 0) return c;
      i = xe;
      j = ye;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  // Equal as read ("01" and "1"): as written, so that the order is a strict one.
  return a.compare(b);
}

std::vector<size_t> chainOrder(const std::vector<DayStatement>& day, std::optional<int64_t>& carry) {
  const size_t n = day.size();
  auto moveOn = [&carry](const DayStatement& s) {
    if (s.closing)
      carry = s.closing;
    else if (carry)
      *carry += s.movements;
  };
  if (n == 1) {
    moveOn(day.front());
    return {0};
  }
  std::vector<size_t> byNumber(n);
  for (size_t i = 0; i < n; ++i) byNumber[i] = i;
  std::stable_sort(byNumber.begin(), byNumber.end(), [&day](size_t a, size_t b) {
    return compareStatementNumbers(day[a].sequence, day[b].sequence) < 0;
  });
  // Where the statements not yet placed close, and which of them open at an amount
  // (in the order of their numbers): a day holds few statements, but nothing here
  // grows with the square of their number but the search past a break in the chain.
  std::unordered_map<int64_t, size_t> closings;
  std::unordered_map<int64_t, std::vector<size_t>> openings;
  for (size_t i : byNumber) {
    if (day[i].closing) ++closings[*day[i].closing];
    if (day[i].opening) openings[*day[i].opening].push_back(i);
  }
  std::vector<bool> placed(n, false);
  // A statement that another one not yet placed closes at its opening follows that one.
  auto led = [&](size_t i) {
    const DayStatement& s = day[i];
    if (!s.opening) return false;
    auto found = closings.find(*s.opening);
    if (found == closings.end()) return false;
    const size_t own = s.closing && *s.closing == *s.opening ? 1 : 0;
    return found->second > own;
  };
  // The first of `candidates` (in the order of their numbers) not placed that none
  // leads to, else the first not placed; npos for none.
  auto choose = [&](const std::vector<size_t>& candidates, size_t from) {
    size_t first = std::string::npos;
    for (size_t k = from; k < candidates.size(); ++k) {
      const size_t i = candidates[k];
      if (placed[i]) continue;
      if (!led(i)) return i;
      if (first == std::string::npos) first = i;
    }
    return first;
  };
  std::vector<size_t> order;
  order.reserve(n);
  size_t cursor = 0;  // byNumber before it is placed
  while (order.size() < n) {
    size_t next = std::string::npos;
    if (carry)
      if (auto found = openings.find(*carry); found != openings.end()) next = choose(found->second, 0);
    while (placed[byNumber[cursor]]) ++cursor;
    if (next == std::string::npos) next = choose(byNumber, cursor);
    placed[next] = true;
    order.push_back(next);
    if (day[next].closing) --closings[*day[next].closing];
    moveOn(day[next]);
  }
  return order;
}

namespace {

void appendPart(std::string& key, std::string_view part) {
  key.append(part);
  key += '\x1f';
}

std::string groupKey(const StatementSource& s) {
  std::string key;
  appendPart(key, s.account);
  appendPart(key, s.sequence);
  return key;
}

std::string sourceKey(const StatementSource& s) {
  std::string key;
  appendPart(key, s.id);
  appendPart(key, s.file);
  return key;
}

}  // namespace

bool beginsNextStatement(const StatementSoFar& s, std::string_view type) {
  if (isOpeningBalance(type)) return (s.opening && s.closing) || (s.rows && !s.closing);
  return isClosingBalance(type) && s.closing;
}

bool rowBeginsNextStatement(const StatementSoFar& s) { return s.closing && s.rowsBeforeClosing; }

void addBalanceTo(StatementSoFar& s, std::string_view type) {
  if (isOpeningBalance(type)) {
    s.opening = true;
  } else if (isClosingBalance(type)) {
    s.closing = true;
    s.rowsBeforeClosing = s.rows;
  }
}

namespace {
bool sameSource(const std::string& account, const std::string& sequence, const std::string& id,
                const std::string& file, const StatementSource& s) {
  return sequence == s.sequence && id == s.id && account == s.account && file == s.file;
}
}  // namespace

StatementStream::Making* StatementStream::find(const StatementSource& source) {
  auto same = [&source](const Making& m) { return sameSource(m.account, m.sequence, m.id, m.file, source); };
  if (last_ < making_.size() && same(making_[last_])) return &making_[last_];
  for (size_t i = 0; i < making_.size(); ++i)
    if (same(making_[i])) {
      last_ = i;
      return &making_[i];
    }
  return nullptr;
}

StatementStream::Making& StatementStream::begin(const StatementSource& source, Making* previous) {
  finished_.clear();
  Making* m = previous;
  if (m) {
    finished_.push_back(m->number);
  } else if (making_.size() < kInMaking) {
    m = &making_.emplace_back();
    m->account.assign(source.account);
    m->sequence.assign(source.sequence);
    m->id.assign(source.id);
    m->file.assign(source.file);
  } else {
    // The one met least recently is done: its place is this one's.
    m = &*std::min_element(making_.begin(), making_.end(),
                           [](const Making& a, const Making& b) { return a.lastMet < b.lastMet; });
    finished_.push_back(m->number);
    m->account.assign(source.account);
    m->sequence.assign(source.sequence);
    m->id.assign(source.id);
    m->file.assign(source.file);
  }
  m->soFar = StatementSoFar();
  m->number = next_++;
  last_ = static_cast<size_t>(m - making_.data());
  return *m;
}

uint64_t StatementStream::balance(const StatementSource& source, std::string_view type) {
  Making* m = find(source);
  if (m && !beginsNextStatement(m->soFar, type))
    finished_.clear();
  else
    m = &begin(source, m);
  addBalanceTo(m->soFar, type);
  m->lastMet = ++clock_;
  return m->number;
}

uint64_t StatementStream::row(const StatementSource& source) {
  Making* m = find(source);
  if (m && !rowBeginsNextStatement(m->soFar)) {
    if (!finished_.empty()) finished_.clear();
  } else {
    m = &begin(source, m);
  }
  addRowTo(m->soFar);
  m->lastMet = ++clock_;
  return m->number;
}

std::vector<uint64_t> StatementStream::finishAll() {
  std::vector<uint64_t> all;
  all.reserve(making_.size());
  for (const Making& m : making_) all.push_back(m.number);
  std::sort(all.begin(), all.end());
  making_.clear();
  finished_.clear();
  return all;
}

size_t StatementDivider::make(const StatementSource& source) {
  Statement s;
  s.key =
      Key{std::string(source.account), std::string(source.sequence), std::string(source.id), std::string(source.file)};
  statements_.push_back(std::move(s));
  return statements_.size() - 1;
}

size_t StatementDivider::addBalance(const StatementSource& source, std::string_view type, std::string_view date,
                                    double amount) {
  Group& group = groups_[groupKey(source)];
  const bool opening = isOpeningBalance(type), closing = isClosingBalance(type);
  std::vector<size_t>& ofSource = group.bySource[sourceKey(source)];
  size_t current = kPending;
  if (!ofSource.empty()) {
    // The last statement of its source, unless the balance begins the next one.
    // (Stored balances come without the rows between them.)
    const Statement& s = statements_[ofSource.back()];
    StatementSoFar soFar;
    soFar.opening = s.hasOpening;
    soFar.closing = s.hasClosing;
    if (!beginsNextStatement(soFar, type)) current = ofSource.back();
  }
  if (current == kPending) {
    current = make(source);
    statements_[current].fromBalances = true;
    ofSource.push_back(current);
    if (source.id.empty() && source.file.empty()) group.unnamed.push_back(current);
  }
  Statement& s = statements_[current];
  const std::string day(date.substr(0, 10));
  if (opening && (!s.hasOpening || day < s.openingDate)) {
    s.hasOpening = true;
    s.opening = thousandths(amount);
    s.openingDate = day;
  } else if (closing) {
    s.hasClosing = true;
    s.closing = thousandths(amount);
    s.closingDate = day;
    const std::optional<CivilDate> closed = parseIsoDate(day);
    s.lastReportDay = closed ? formatIsoDate(addDays(*closed, kReportDays)) : std::string();
  }
  return current;
}

bool StatementDivider::pastItsEnd(const Statement& s, int64_t sum, std::string_view day) {
  return s.hasOpening && s.hasClosing && sum == s.closing - s.opening && !day.empty() && !s.closingDate.empty() &&
         day > s.closingDate && day <= s.lastReportDay;
}

size_t StatementDivider::onlyStatement(size_t statement, const StatementSource& source, std::string_view day,
                                       double amount) {
  if (statements_[statement].after != kPending) return statements_[statement].after;
  if (pastItsEnd(statements_[statement], statements_[statement].rowSum, day)) {
    const size_t after = make(source);
    statements_[statement].after = after;
    return after;
  }
  statements_[statement].rowSum += thousandths(amount);
  return statement;
}

size_t StatementDivider::addRow(const StatementSource& source, int64_t rowid, std::string_view day,
                                std::string_view valueDay, double amount) {
  if (lastStatement_ != kPending && source.account == lastSource_.account && source.sequence == lastSource_.sequence &&
      source.id == lastSource_.id && source.file == lastSource_.file)
    return lastOnly_ ? onlyStatement(lastStatement_, source, day, amount) : lastStatement_;
  Group& group = groups_[groupKey(source)];
  size_t result = kPending;
  const std::string key = sourceKey(source);
  auto found = group.bySource.find(key);
  std::vector<size_t>* among = found != group.bySource.end() ? &found->second
                               : group.unnamed.empty()       ? nullptr
                                                             : &group.unnamed;
  if (!among) {
    // No balance of its own and none made afresh: a statement of its own (a report,
    // or a source without balances).
    auto [it, added] = group.withoutBalances.try_emplace(key, 0);
    if (added) it->second = make(source);
    result = it->second;
  } else {
    if (among->size() == 1) {
      result = among->front();
    } else {
      Pending p;
      p.row.rowid = rowid;
      p.row.day.assign(day);
      p.row.valueDay.assign(valueDay);
      p.row.amount = amount;
      p.amount = thousandths(amount);
      p.among = among;
      p.byValueDay = found == group.bySource.end();
      pending_.push_back(std::move(p));
    }
  }
  lastSource_ =
      Key{std::string(source.account), std::string(source.sequence), std::string(source.id), std::string(source.file)};
  lastStatement_ = result;
  // Rows of the one statement their own balances made: those past its end are not its.
  lastOnly_ = among && among->size() == 1 && found != group.bySource.end();
  return lastOnly_ ? onlyStatement(result, source, day, amount) : result;
}

void StatementDivider::cut(std::vector<Pending*>& rows, const std::vector<size_t>& among, bool byValueDay) {
  auto dayOf = [byValueDay](const Pending* p) -> const std::string& {
    return byValueDay ? p->row.valueDay : p->row.day;
  };
  const size_t n = rows.size();
  size_t start = 0;
  for (size_t i = 0; i + 1 < among.size(); ++i) {
    const Statement& s = statements_[among[i]];
    const Statement& next = statements_[among[i + 1]];
    const bool target = s.hasOpening && s.hasClosing;
    const int64_t wanted = s.closing - s.opening;
    // Rows up to the statement's closing day are its own, later ones the next's.
    const std::string& boundary = !s.closingDate.empty() ? s.closingDate : next.openingDate;
    // Rows after the next statement's closing day are beyond both.
    const std::string beyond =
        boundary.empty() || next.closingDate.empty() ? std::string() : std::max(boundary, next.closingDate);
    int64_t sum = 0, score = 0, bestSumScore = 0, bestDayScore = 0;
    size_t bestSum = kPending, bestDay = start;
    for (size_t k = start;; ++k) {
      // The score counts the rows on the wrong side of the closing day; of equal
      // places the later one keeps a row of the closing day in its statement.
      if (target && sum == wanted && (bestSum == kPending || score <= bestSumScore)) {
        bestSum = k;
        bestSumScore = score;
      }
      if (k == start || score <= bestDayScore) {
        bestDay = k;
        bestDayScore = score;
      }
      if (k == n) break;
      const std::string& day = dayOf(rows[k]);
      if (!beyond.empty() && !day.empty() && day > beyond) break;
      sum += rows[k]->amount;
      if (!boundary.empty() && !day.empty()) score += day > boundary ? 1 : (day < boundary ? -1 : 0);
    }
    // The amounts decide where they can (banks date rows before a statement's own
    // opening day); the days alone only for a statement that does not add up.
    const size_t end = bestSum != kPending ? bestSum : bestDay;
    for (size_t k = start; k < end; ++k) rows[k]->row.statement = among[i];
    start = end;
  }
  // Rows past where they carry the last statement to its closing balance, dated
  // after its closing day within a month of it, are a statement of their own (a
  // report after it in its file, pastItsEnd); rows made afresh per day have no such end.
  size_t end = n;
  if (!byValueDay) {
    int64_t sum = 0;
    for (size_t k = start; k < n; ++k) {
      if (pastItsEnd(statements_[among.back()], sum, dayOf(rows[k]))) {
        end = k;
        break;
      }
      sum += rows[k]->amount;
    }
  }
  for (size_t k = start; k < end; ++k) rows[k]->row.statement = among.back();
  if (end == n) return;
  const Key& last = statements_[among.back()].key;
  const size_t after = make(StatementSource{last.account, last.sequence, last.id, last.file});
  for (size_t k = end; k < n; ++k) rows[k]->row.statement = after;
}

std::vector<StatementDivider::Key> StatementDivider::takeKeys() {
  std::vector<Key> keys;
  keys.reserve(statements_.size());
  for (Statement& s : statements_) keys.push_back(std::move(s.key));
  return keys;
}

std::vector<StatementDivider::Settled> StatementDivider::settle() {
  std::vector<std::vector<size_t>*> order;
  std::unordered_map<std::vector<size_t>*, std::vector<Pending*>> buckets;
  for (Pending& p : pending_) {
    auto [it, added] = buckets.try_emplace(p.among);
    if (added) order.push_back(p.among);
    it->second.push_back(&p);
  }
  for (std::vector<size_t>* among : order) {
    std::vector<Pending*>& rows = buckets[among];
    const bool byValueDay = rows.front()->byValueDay;
    if (!byValueDay) {
      cut(rows, *among, false);
      continue;
    }
    // Rows that no balance of their source names go by their days, and so do the
    // statements they fall among.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Pending* a, const Pending* b) { return a->row.valueDay < b->row.valueDay; });
    std::vector<size_t> byDay = *among;
    std::stable_sort(byDay.begin(), byDay.end(),
                     [this](size_t a, size_t b) { return statements_[a].closingDate < statements_[b].closingDate; });
    cut(rows, byDay, true);
  }
  std::vector<Settled> settled;
  settled.reserve(pending_.size());
  for (Pending& p : pending_) settled.push_back(std::move(p.row));
  pending_.clear();
  return settled;
}

}  // namespace tallymar
