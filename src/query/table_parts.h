#pragma once
// A large table read in parts by rowid range, each part on a connection and thread
// of its own. Joined in part order, the parts give the rows in table order: used
// only where SQLite reads the table in rowid order anyway (no index it could
// choose instead).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/database/db.h"

namespace tallymar::query {

struct RowidRange {
  int64_t first = 0, last = 0;  // both included
};

// True when the table has an index: SQLite could then read its rows in another
// order than by rowid.
bool tableHasIndex(db::Connection& connection, const std::string& table);

// True when the column is declared TEXT: it then holds texts (or NULL) only.
bool declaredText(db::Connection& connection, const std::string& table, const std::string& column);
// True when the table declares a collation: it would group and sort other than by
// bytes.
bool collationDeclared(db::Connection& connection, const std::string& table);

// The ranges of the parts; empty when the table is too small to pay for threads,
// has an index, or has no rows.
std::vector<RowidRange> rowidParts(db::Connection& connection, const std::string& table);

// Runs work(connection, range, part) for every range at once, each on its own
// connection to `file` (opened without a key, as the data set is). `stop` is set
// once a part fails, so the others can end early; the first failing part's
// exception is rethrown after all have ended. The connections stop a running
// statement when `cancel` is set.
using PartWork = std::function<void(db::Connection&, const RowidRange&, size_t part, const std::atomic<bool>& stop)>;
void runInParts(const std::filesystem::path& file, const std::vector<RowidRange>& ranges,
                const std::atomic<bool>* cancel, const PartWork& work);

}  // namespace tallymar::query
