#pragma once
// The account and period scope of an export as bound SQL.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/outcome.h"
#include "store/db.h"

namespace tallymar::writers {

// The account and period scope as bound SQL: the WHERE clause over Transactions and,
// apart, the period term alone (" AND (BookgDt BETWEEN ? AND ?)") with their values.
struct BoundScope {
  std::string where;
  std::vector<std::string> whereValues;
  std::string periodTerm;
  std::vector<std::string> periodValues;
};
// Reads the scope condition in the form the account and period dialog writes it
// (accounts and dates quoted, a quote inside doubled). Throws tallymar::Failure for any
// other form: its values could not be bound.
BoundScope bindScope(const std::string& mainFilter);

}  // namespace tallymar::writers
