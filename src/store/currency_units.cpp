/*
 * Looks up a currency's decimals by binary search in a sorted table of exceptions, with 2 as the
 * fallback.
 */
#include "store/currency_units.h"

#include <algorithm>
#include <array>

#include "store/text_helpers.h"

namespace tallymar {

namespace {

struct Unit {
  std::string_view code;
  int decimals;
};

// Every ISO 4217 currency whose minor unit is not the hundredth, sorted by code.
constexpr std::array<Unit, 26> kUnits = {{
    {"BHD", 3}, {"BIF", 0}, {"CLF", 4}, {"CLP", 0}, {"DJF", 0}, {"GNF", 0}, {"IQD", 3},
    {"ISK", 0}, {"JOD", 3}, {"JPY", 0}, {"KMF", 0}, {"KRW", 0}, {"KWD", 3}, {"LYD", 3},
    {"OMR", 3}, {"PYG", 0}, {"RWF", 0}, {"TND", 3}, {"UGX", 0}, {"UYI", 0}, {"UYW", 4},
    {"VND", 0}, {"VUV", 0}, {"XAF", 0}, {"XOF", 0}, {"XPF", 0},
}};

}  // namespace

int CurrencyDecimals(std::string_view code) {
  const std::string upper = toUpperAscii(trim(code));
  // Needs the table in ascending code order: an entry out of place could be missed and silently
  // get 2.
  const auto it = std::lower_bound(kUnits.begin(), kUnits.end(), upper,
                                   [](const Unit& unit, const std::string& c) { return unit.code < c; });
  // The search stops at the first code not below the one sought: "EUR" lands on "GNF", differs,
  // and gets 2; "ZAR" runs off the end.
  return it != kUnits.end() && it->code == upper ? it->decimals : 2;
}

}  // namespace tallymar
