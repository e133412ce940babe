#pragma once
// The data-set summary (Generiek) as people read it: the label of each field the
// summary window shows, in its order, and the key it is stored under. The
// workbook's information sheet shows the same fields under the same labels, less
// the two it leaves out.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace tallymar {

struct SummaryField {
  const char* label;
  const char* key;  // null for "MUTATION Amnt": the credit total less the debit total, worked out
  bool onSheet;     // the workbook's information sheet shows it too
};

inline constexpr std::array<SummaryField, 11> kSummaryFields = {{
    {"IBAN(s)", "IBAN", true},
    {"TOTAL transactions", "transactions", true},
    {"CREDIT transactions", "transactionsCdt", true},
    {"DEBIT transactions", "transactionsDbt", true},
    {"CREDIT Amnt total", "TOTamtCdt", true},
    {"DEBIT Amnt total", "TOTamtDbt", true},
    {"MUTATION Amnt", nullptr, false},
    {"Start date", "StartDate", true},
    {"End date", "EndDate", true},
    {"File count", "FileCount", true},
    {"FileType", "FileType", false},
}};

// The information sheet's rows, as label and key, in order.
inline constexpr auto kSheetSummaryFields = [] {
  constexpr size_t count = static_cast<size_t>(std::count_if(
      kSummaryFields.begin(), kSummaryFields.end(), [](const SummaryField& f) { return f.onSheet; }));
  std::array<std::pair<const char*, const char*>, count> rows{};
  size_t next = 0;
  for (const SummaryField& f : kSummaryFields)
    if (f.onSheet) rows[next++] = {f.label, f.key};
  return rows;
}();
// The sheet reads how many files to list from its last row.
static_assert(std::string_view(kSheetSummaryFields.back().second) == "FileCount");

}  // namespace tallymar
