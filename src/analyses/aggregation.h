#pragma once
// Grouping and summing rows the way the database's GROUP BY does, for analyses
// that read their rows in one plain pass and group them in memory: at a million
// rows the database's sort of every row costs more than the whole pass.
#include <cstdint>
#include <functional>
#include <string>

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

// The counter-party of a row as the analyses group rows: its account, or, for a row
// without one (card payments, cash; a missing account and an empty one alike), its
// upper-cased name, a missing name being the empty one. So payees without an account
// are never lumped together under one of them, and "no account" is never taken for
// an account of its own.
struct CounterParty {
  std::string iban;  // empty: the row has no account
  std::string name;  // empty for a row with an account

  // From a row whose `ibanColumn` holds PartyIBAN and `nameColumn` UPPER(PartyNm).
  void read(const db::Statement& st, int ibanColumn, int nameColumn) {
    iban.assign(st.textView(ibanColumn));
    if (iban.empty()) name.assign(st.textView(nameColumn));
    else name.clear();
  }
  bool hasAccount() const { return !iban.empty(); }
  bool operator==(const CounterParty&) const = default;
  // Rows without an account first, by name; then the accounts byte by byte.
  bool operator<(const CounterParty& o) const { return iban == o.iban ? name < o.name : iban < o.iban; }
};

struct CounterPartyHash {
  size_t operator()(const CounterParty& k) const {
    return std::hash<std::string>()(k.iban) * 31 + std::hash<std::string>()(k.name);
  }
};

// The SQL of the same grouping, over the columns PartyIBAN and PartyNm: the account,
// and the upper-cased name of a row without one (NULL for a row with an account).
inline constexpr const char* kCounterPartyAccountSql = "COALESCE(PartyIBAN, '')";
inline constexpr const char* kCounterPartyNameSql =
    "CASE WHEN COALESCE(PartyIBAN, '') = '' THEN COALESCE(UPPER(PartyNm), '') END";

// The condition that picks the rows of one counter-party of a list, with its value:
// the account, or, without one, the rows without an account under that name (as the
// list shows it, upper-cased).
struct CounterPartyCondition {
  std::string sql;
  std::string value;
  std::string shown;  // the condition with its value in place, for a title
};
CounterPartyCondition counterPartyCondition(const std::string& iban, const std::string& name);

}  // namespace tallymar::analyses
