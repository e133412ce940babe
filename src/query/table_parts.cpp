/*
 * Splits a table into rowid ranges and runs a callback on each range in parallel. rowidParts picks
 * the ranges, and runInParts gives each one a thread and a connection. An empty list means no
 * split: runInParts then never calls the work, so reading the table whole is left to the caller.
 */
#include "query/table_parts.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "platform/text_case.h"
#include "query/query_builder.h"

namespace tallymar::query {

namespace {
constexpr int64_t kRowsPerPart = 50000;
constexpr unsigned kMaxParts = 4;
}  // namespace

bool tableHasIndex(db::Connection& connection, const std::string& table) {
  db::Statement st =
      connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE");
  st.bind(1, table);
  return st.step();
}

bool declaredText(db::Connection& connection, const std::string& table, const std::string& column) {
  db::Statement info = connection.prepare("PRAGMA table_info(" + table + ")");  // a known table
  while (info.step()) {
    if (tallymar::textEqualsIgnoreCase(info.textView(1), column))
      return tallymar::textEqualsIgnoreCase(info.textView(2), "TEXT");
  }
  return false;
}

bool collationDeclared(db::Connection& connection, const std::string& table) {
  db::Statement st =
      connection.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND tbl_name = ?1 COLLATE NOCASE");
  st.bind(1, table);
  // A plain search of the whole lowercased CREATE statement: the word inside a name also counts,
  // which errs towards true.
  return st.step() && toLowerText(st.textView(0)).find("collate") != std::string::npos;
}

std::vector<RowidRange> rowidParts(db::Connection& connection, const std::string& table) {
  if (tableHasIndex(connection, table)) return {};
  // Each end on its own: asked together, the engine reads the whole table for them.
  db::Statement bounds =
      connection.prepare("SELECT (SELECT MIN(rowid) FROM " + table + "), (SELECT MAX(rowid) FROM " + table + ")");
  // MIN over no rows is NULL, so a null first column means an empty table.
  if (!bounds.step() || bounds.isNull(0)) return {};
  const int64_t first = bounds.integer(0), last = bounds.integer(1);
  const int64_t span = last - first + 1;
  // hardware_concurrency may return 0, hence the floor of 1. With 8 cores and a span of 120001,
  // min(4, 2) gives 2 parts.
  const int64_t parts =
      std::min<int64_t>(std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxParts)), span / kRowsPerPart);
  if (parts < 2) return {};
  std::vector<RowidRange> ranges;
  for (int64_t i = 0; i < parts; ++i) {
    // The last part takes the division's remainder: rowids 1 to 120001 in 2 parts become 1-60000
    // and 60001-120001.
    ranges.push_back({first + span / parts * i, i + 1 == parts ? last : first + span / parts * (i + 1) - 1});
  }
  return ranges;
}

void runInParts(const std::filesystem::path& file, const std::vector<RowidRange>& ranges,
                const std::atomic<bool>* cancel, const PartWork& work) {
  std::vector<std::exception_ptr> errors(ranges.size());
  std::atomic<bool> stop{false};
  {
    // Leaving this block joins the threads, so errors is read only after they end.
    std::vector<std::jthread> threads;
    for (size_t p = 0; p < ranges.size(); ++p) {
      threads.emplace_back([&, p] {
        try {
          db::Connection part;
          if (!part.open(file, /*create=*/false))
            throw QueryError("the data set cannot be opened: " + part.lastError());
          part.cancelWith(cancel);
          work(part, ranges[p], p, stop);
          part.cancelWith(nullptr);
        } catch (...) {
          errors[p] = std::current_exception();
          stop = true;
        }
      });
    }
  }
  for (auto& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace tallymar::query
