/*
 * Builds SQL fragments for a row's debit sign and account filter, and totals a column in memory.
 * Sum::add carries an exact integer and a double side by side. Sum::text gives the integer unless
 * approximate was set.
 */
#include "analyses/aggregation.h"

#include "platform/plain_text.h"
#include "store/statements/statements.h"

namespace tallymar::analyses {

std::string isDebitSql() { return tallymar::sqlIsDebit("CdtDbtInd"); }

std::string rowSignSql() { return "(CASE WHEN " + isDebitSql() + " THEN -1 ELSE 1 END)"; }

std::string realText(double value) {
  char buffer[64];
  // The ! flag keeps a decimal point in whole results: 5 becomes 5.0.
  sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", value);
  return buffer;
}

void Sum::add(const db::Statement& st, int column) {
  switch (st.columnType(column)) {
    case SQLITE_NULL: return;
    case SQLITE_INTEGER: {
      const int64_t v = st.integer(column);
      // The real total runs from the first term, so switching over needs no earlier rows: 2, 3 and
      // 0.5 give 5.5.
      real += static_cast<double>(v);
      // Past the range of whole numbers the sum goes on as a real.
      if (!approximate && __builtin_add_overflow(whole, v, &whole)) approximate = true;
      break;
    }
    default:
      real += st.real(column);
      approximate = true;
      break;
  }
  ++terms;
}

std::string Sum::text(const char* none) const {
  if (terms == 0) return none;
  return approximate ? realText(real) : std::to_string(whole);
}

AccountCondition accountCondition(const std::string& iban) {
  AccountCondition c;
  if (iban.empty()) {
    c.sql = "(PartyIBAN IS NULL OR PartyIBAN = '')";
    c.shown = c.sql;
  } else {
    c.sql = "PartyIBAN = ?";
    c.params.emplace_back(iban);
    c.shown = "PartyIBAN = '" + replaceAll(iban, "'", "''") + "'";
  }
  return c;
}

}  // namespace tallymar::analyses
