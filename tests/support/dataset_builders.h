#pragma once
// Result lists built in memory for the grid tests: columns with their types, then
// the cells row by row.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store/values/grid_dataset.h"

namespace tallymar::test {

inline std::shared_ptr<Dataset> makeData(std::vector<std::pair<std::string, int64_t>> heads,
                                         std::vector<std::vector<std::string>> rows) {
  auto d = std::make_shared<Dataset>();
  for (auto& [h, t] : heads) d->AddHead(h, t);
  for (auto& row : rows)
    for (auto& cell : row) d->AppendCell(cell);
  d->FinishBulk();
  return d;
}

// `rows` rows of a whole number (0, 1, ...) and the text "row".
inline std::shared_ptr<Dataset> numberedRows(int64_t rows) {
  auto d = std::make_shared<Dataset>();
  d->AddHead("N", kWholeNumber);
  d->AddHead("Tekst", kText);
  for (int64_t r = 0; r < rows; ++r) {
    d->AppendCell(std::to_string(r));
    d->AppendCell("row");
  }
  d->FinishBulk();
  return d;
}

}  // namespace tallymar::test
