#pragma once
// Grouping and summing rows the way the database's GROUP BY does, for analyses
// that read their rows in one plain pass and group them in memory: at a million
// rows the database's sort of every row costs more than the whole pass.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database/db.h"
#include "store/statements/statements.h"

namespace tallymar::analyses {

// The chosen amount of a row, as the balances and the exports count it: a detail
// row carries its own amount in AmtDtlsAmt.
inline const std::string kRowAmount = tallymar::sqlRowAmount();

// 1 when a row is a debit by its CdtDbtInd, as the balances and the exports count
// it (a direction beginning with "D" or "d"), else 0.
std::string isDebitSql();
// The sign of a row's amount by the same rule: -1 for a debit, else 1.
std::string rowSignSql();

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

// The name a group of rows of one counter-account shows (the names upper-cased).
// A group of an account shows the smallest of its names, a missing one passed
// over. The group of rows without an account (one for the missing account, one for
// the empty one) gathers every payee paid without one, card payments and cash
// alike: it shows a name only where all its rows carry that one name, never one
// payee's name over the sums of many.
struct GroupName {
  // From a row whose `column` holds UPPER(PartyNm).
  void add(const db::Statement& st, int column) {
    if (st.isNull(column)) {
      missing = true;
      return;
    }
    const std::string_view name = st.textView(column);
    if (!smallest) {
      smallest = std::string(name);
    } else if (name != *smallest) {
      differ = true;
      if (name < *smallest) smallest = std::string(name);
    }
  }
  std::string shown(bool hasAccount) const {
    if (!hasAccount && (missing || differ)) return "";
    return smallest.value_or("");
  }

 private:
  std::optional<std::string> smallest;
  bool missing = false, differ = false;
};

// The same name in SQL, for a query grouped by PartyIBAN.
inline constexpr const char* kGroupNameSql =
    "CASE WHEN COALESCE(PartyIBAN, '') <> '' OR (COUNT(PartyNm) = COUNT(*) AND MIN(UPPER(PartyNm)) = "
    "MAX(UPPER(PartyNm))) THEN MIN(UPPER(PartyNm)) END";

// The condition that picks the rows of one counter-account of a list: the account,
// or, for the empty cell that a missing and an empty account both show, the rows
// without one in either form.
struct AccountCondition {
  std::string sql;
  std::vector<db::Value> params;
  std::string shown;  // the condition with its value in place, for a title
};
AccountCondition accountCondition(const std::string& iban);

}  // namespace tallymar::analyses
