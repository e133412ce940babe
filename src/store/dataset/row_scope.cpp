/*
 * Turns the text of the account and period selection into a typed scope, and that scope into SQL
 * fragments whose values are bound separately. read() accepts only the exact form it knows;
 * inForce() throws on any other text, while ExportScope keeps the message and throws when its rows
 * are asked for. bound() builds the fragments, and the order of its value lists must match the
 * placeholders, since bindAll() numbers them by position.
 */
#include "store/dataset/row_scope.h"

#include <algorithm>
#include <utility>

#include "platform/outcome.h"
#include "store/program/modules.h"

namespace tallymar {

namespace {

// Moves `i` only on a match, so a caller can try a literal and go on from the same place. `i` must
// not lie past the end of `s`, or substr throws.
bool consume(std::string_view s, size_t& i, std::string_view literal) {
  if (s.substr(i, literal.size()) != literal) return false;
  i += literal.size();
  return true;
}

// A value between single quotes, a quote inside doubled.
bool quoted(std::string_view s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '\'') return false;
  out.clear();
  for (++i; i < s.size(); ++i) {
    if (s[i] != '\'') {
      out += s[i];
      continue;
    }
    // A doubled quote stands for one: 'a''b' reads as a'b, and only a single quote ends the value.
    if (i + 1 < s.size() && s[i + 1] == '\'') {
      out += '\'';
      ++i;
      continue;
    }
    ++i;
    return true;
  }
  return false;
}

int bindAll(db::Statement& statement, const std::vector<std::string>& values, int index) {
  for (const std::string& v : values) statement.bind(index++, v);
  return index;
}

}  // namespace

int BoundScope::bindWhere(db::Statement& statement, int first) const { return bindAll(statement, whereValues, first); }

int BoundScope::bindPeriod(db::Statement& statement, int first) const {
  return bindAll(statement, periodValues, first);
}

std::optional<RowScope> RowScope::read(std::string_view text) {
  RowScope scope;
  // Read front to back, so that a "|" inside an account's quotes is part of the
  // account and not the bar between the two conditions.
  size_t i = 0;
  if (!text.empty() && text[0] != '|') {
    if (!consume(text, i, "StmtIBAN IN (")) return std::nullopt;
    std::string value;
    // At least one value is required, so an empty list "StmtIBAN IN ()" is refused.
    do {
      if (!quoted(text, i, value)) return std::nullopt;
      scope.accounts.push_back(value);
    } while (consume(text, i, ","));
    if (!consume(text, i, ")")) return std::nullopt;
  }
  if (i == text.size()) return scope;
  if (!consume(text, i, "|")) return std::nullopt;
  if (i == text.size()) return scope;
  // Text after the closing bracket is refused too, so nothing unread is silently dropped from the
  // scope.
  if (!consume(text, i, "(BookgDt BETWEEN ") || !quoted(text, i, scope.from) || !consume(text, i, " AND ") ||
      !quoted(text, i, scope.to) || !consume(text, i, ")") || i != text.size())
    return std::nullopt;
  scope.period = true;
  return scope;
}

namespace {

std::string unreadableScope(const std::string& text) {
  return "Onleesbare selectie / Unreadable account and period selection: " + text;
}

}  // namespace

RowScope RowScope::inForce() {
  const std::string text = RIVIruFUNCT::sMainFilter.get();
  std::optional<RowScope> scope = read(text);
  if (!scope) throw Failure(0, unreadableScope(text), false);
  return std::move(*scope);
}

std::string scopeDateColumn(bool byValueDate) {
  // NULLIF makes an empty ValDt NULL, so that COALESCE falls back to BookgDt for it as well.
  return byValueDate ? "COALESCE(NULLIF(ValDt,''), BookgDt)" : "BookgDt";
}

bool RowScope::admits(std::string_view account, std::string_view day) const {
  if (!accounts.empty() && std::find(accounts.begin(), accounts.end(), account) == accounts.end()) return false;
  // Days compare as text, which is date order for YYYY-MM-DD; both ends are included, and whatever
  // follows the first ten characters of a bound is ignored.
  return !period || (day >= std::string_view(from).substr(0, 10) && day <= std::string_view(to).substr(0, 10));
}

BoundScope RowScope::bound(bool byValueDate) const {
  BoundScope b;
  std::string accountTerm;
  if (!accounts.empty()) {
    accountTerm = "StmtIBAN IN (";
    for (size_t i = 0; i < accounts.size(); ++i) accountTerm += i ? ",?" : "?";
    accountTerm += ")";
    b.whereValues = accounts;
  }
  if (period) {
    b.periodTerm = " AND (" + scopeDateColumn(byValueDate) + " BETWEEN ? AND ?)";
    b.periodValues = {from, to};
  }
  // The account term comes first, as in the text form.
  if (!accountTerm.empty())
    b.where = " WHERE " + accountTerm + b.periodTerm;
  else if (period)
    b.where = " WHERE" + b.periodTerm.substr(4);
  // Two accounts and a period give four values: the accounts, then from and to.
  b.whereValues.insert(b.whereValues.end(), b.periodValues.begin(), b.periodValues.end());
  return b;
}

BoundScope boundScopeInForce() { return RowScope::inForce().bound(); }

ExportScope ExportScope::inForce() {
  const std::string text = RIVIruFUNCT::sMainFilter.get();
  std::optional<RowScope> scope = RowScope::read(text);
  if (scope) return ExportScope(std::move(*scope));
  ExportScope unreadable;
  unreadable.unreadable_ = unreadableScope(text);
  return unreadable;
}

BoundScope ExportScope::bound(bool byValueDate) const { return rows().bound(byValueDate); }

const RowScope& ExportScope::rows() const {
  // Without this check an unreadable scope would pass for the default one, which selects every
  // row.
  if (!unreadable_.empty()) throw Failure(0, unreadable_, false);
  return rows_;
}

}  // namespace tallymar
