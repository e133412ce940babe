#pragma once
// Grouping and summing rows the way the database's GROUP BY does, for analyses
// that read their rows in one plain pass and group them in memory: at a million
// rows the database's sort of every row costs more than the whole pass.
#include <cstdint>
#include <functional>
#include <string>

#include "store/db.h"

namespace tallymar::analyses {

// The chosen amount of a row: a detail row carries its own amount in AmtDtlsAmt.
inline constexpr const char* kRowAmount = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";

// The database's own text of a real number, as it writes a REAL value out.
std::string realText(double value);

// The database's SUM of one result column over some rows, added in the order the
// rows arrive: whole numbers as an exact integer, any other term makes the sum a
// real, NULL terms are passed over and a sum of none is NULL.
struct Sum {
  double real = 0;
  int64_t whole = 0;
  int64_t terms = 0;
  bool approximate = false;

  void add(const db::Statement& st, int column);
  // The text the database gives for the sum; `none` for a sum of no terms (NULL).
  std::string text(const char* none) const;
};

// One text value as a grouping key: NULL is a value of its own, before every text;
// texts compare byte by byte (the database's BINARY collation).
struct TextKey {
  bool isNull = true;
  std::string text;

  void read(const db::Statement& st, int column) {
    isNull = st.isNull(column);
    text.assign(st.textView(column));
  }
  bool operator==(const TextKey&) const = default;
  bool operator<(const TextKey& o) const {
    if (isNull != o.isNull) return isNull;
    return text < o.text;
  }
};

struct TextKeyHash {
  size_t operator()(const TextKey& k) const { return std::hash<std::string>()(k.text) * 2 + (k.isNull ? 1 : 0); }
};

}  // namespace tallymar::analyses
