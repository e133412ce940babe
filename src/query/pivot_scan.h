#pragma once
// A pivot read in one pass over its table. The statement of buildQuery makes SQLite
// sort every row of the table by the row field (a GROUP BY without an index) after
// a first full pass for the column field's values; over a million rows that sort is
// most of the time. Here one scan in table order feeds the column values and every
// group's aggregates in memory, and only the groups are sorted.
//
// The result equals the statement's cell for cell: groups in the same order (NULL
// first, then by bytes), the same first 255 column values, sums added in the same
// order with SQLite's own rules for integers, reals and NULLs, numbers rendered by
// SQLite's own formatting. Where that equality is not assured the pass gives up and
// the caller runs the statement.
#include <memory>

#include "query/query_builder.h"

namespace tallymar::query {

// The pivot's result, or nullptr when the one pass does not apply: a row or column
// field not declared TEXT, a value field holding text, an integer sum that
// overflows, an index on the table (SQLite could then read in another order).
// Throws like Uitvoeren (a cancel included).
std::shared_ptr<Dataset> pivotInOnePass(const FilterDescription& filter, const KnownColumns& known,
                                        db::Connection& connection, grid::TaskContext& context);

}  // namespace tallymar::query
