#pragma once
// CODA records built for tests: 128 characters each, fields placed at the
// character positions the format counts from 1, and the trailer record that
// states what a coded file holds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"

namespace tallymar::test::coda {

// A 128-character record with texts placed at character positions counted from 1.
inline std::string record(const std::vector<std::pair<int, std::string>>& fields) {
  std::vector<std::string> cells(128, " ");
  for (const auto& [position, text] : fields) {
    size_t pos = 0;
    for (int p = position; pos < text.size(); ++p) {
      size_t start = pos;
      tallymar::platform::decodeUtf8(text, pos);
      cells.at(static_cast<size_t>(p - 1)) = text.substr(start, pos - start);
    }
  }
  return tallymar::join(cells, "");
}

// An unsigned amount ("12.35", "7") in the fifteen digits of a CODA record: twelve
// whole and three decimals.
inline std::string amount(const std::string& text) {
  const size_t dot = text.find('.');
  std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  fraction.resize(3, '0');
  std::string digits = whole + fraction;
  return std::string(15 - digits.size(), '0') + digits;
}

// A trailer record (9) stating a record count and debit and credit totals in thousandths.
inline std::string trailer(int64_t count, int64_t debit, int64_t credit) {
  return record({{1, "9"},
                 {17, tallymar::zeroPad(count, 6)},
                 {23, tallymar::zeroPad(debit, 15)},
                 {38, tallymar::zeroPad(credit, 15)},
                 {128, "2"}});
}

// The trailer that states what `lines` hold: the records other than 0, 4 and 9,
// and the totals of the movement records with detail number 0000.
inline std::string trailerFor(const std::vector<std::string>& lines) {
  int64_t count = 0, debit = 0, credit = 0;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '0' || line[0] == '4' || line[0] == '9') continue;
    ++count;
    if (line.starts_with("21") && line.substr(6, 4) == "0000")
      (line[31] == '0' ? credit : debit) += tallymar::leadingInteger(line.substr(32, 15));
  }
  return trailer(count, debit, credit);
}

}  // namespace tallymar::test::coda
