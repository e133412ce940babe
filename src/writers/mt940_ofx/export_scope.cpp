/*
 * Turns the text of an account and period selection into SQL with placeholders and a list of
 * values, so that no value from the selection becomes part of the SQL itself. The part before the
 * bar lists accounts, the part after it gives a date range, and either may be empty. A small
 * parser walks each part with a running position and rejects any form it does not match exactly.
 */
#include "writers/mt940_ofx/export_scope.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "store/dates.h"
#include "store/modules.h"
#include "store/text_helpers.h"
#include "support/error_module.h"

namespace tallymar::writers {

using tallymar::db::Connection;

// ---- scope ----

namespace {

[[noreturn]] void badScope(const std::string& filter) {
  throw tallymar::Failure(0, "Onleesbare selectie / Unreadable account and period selection: " + filter, false);
}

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
    // A doubled quote stands for one: 'a''b' gives a'b. A single one ends the value, and running
    // out of text first is a failure.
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

}  // namespace

BoundScope bindScope(const std::string& filter) {
  BoundScope scope;
  // An empty selection leaves the clause empty, which means no restriction.
  if (filter.empty() || filter == "|") return scope;
  size_t bar = filter.find('|');
  std::string_view accounts = std::string_view(filter).substr(0, bar);
  std::string_view period = bar == std::string::npos ? std::string_view() : std::string_view(filter).substr(bar + 1);

  std::string accountTerm;
  if (!accounts.empty()) {
    size_t i = 0;
    if (!consume(accounts, i, "StmtIBAN IN (")) badScope(filter);
    accountTerm = "StmtIBAN IN (";
    std::string value;
    while (true) {
      if (!quoted(accounts, i, value)) badScope(filter);
      scope.whereValues.push_back(value);
      accountTerm += "?";
      if (consume(accounts, i, ",")) {
        accountTerm += ",";
        continue;
      }
      if (!consume(accounts, i, ")") || i != accounts.size()) badScope(filter);
      accountTerm += ")";
      break;
    }
  }
  if (!period.empty()) {
    size_t i = 0;
    std::string from, to;
    if (!consume(period, i, "(BookgDt BETWEEN ") || !quoted(period, i, from) || !consume(period, i, " AND ") ||
        !quoted(period, i, to) || !consume(period, i, ")") || i != period.size())
      badScope(filter);
    scope.periodTerm = " AND (BookgDt BETWEEN ? AND ?)";
    scope.periodValues = {from, to};
  }

  if (!accountTerm.empty()) {
    scope.where = " WHERE " + accountTerm;
    if (!scope.periodTerm.empty()) scope.where += " AND (BookgDt BETWEEN ? AND ?)";
  } else if (!scope.periodTerm.empty()) {
    scope.where = " WHERE (BookgDt BETWEEN ? AND ?)";
  }
  // Accounts come first and dates last, as the placeholders stand in the clause. Two accounts and
  // a period give IN (?,?) AND (BookgDt BETWEEN ? AND ?) with four values in that order.
  scope.whereValues.insert(scope.whereValues.end(), scope.periodValues.begin(), scope.periodValues.end());
  return scope;
}

}  // namespace tallymar::writers
