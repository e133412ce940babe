#pragma once
// Decimal amounts exactly as a file writes them, and their two-decimal forms (the
// unit of the euro and of most currencies; other units in store/values/currency_units.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallymar {

// A decimal amount exactly as written: an optional sign, digits, and at most one
// decimal separator (one of `separators`) with digits around it. Blanks around
// the text are allowed. Nothing for what is not such a number (empty text, an
// exponent, "NaN", grouping such as "1.234,56") or for a number with more
// significant digits than a double holds exactly (15): such an amount could not
// be stored as written.
struct DecimalAmount {
  bool negative = false;
  std::string integer;   // digits, no leading zeros ("0" for none)
  std::string fraction;  // digits after the separator, as written
};
std::optional<DecimalAmount> parseDecimalAmount(std::string_view text, std::string_view separators = ".");
// An amount as nearly every file writes it - an optional sign, digits and at most
// one decimal separator (one of `separators`), nothing around it - that
// parseDecimalAmount takes and that has no digit other than 0 past the `decimals`
// of its currency, read in one pass without a text made: what roundedDecimals
// and signedMinorUnits (store/values/currency_units.h) give of it. A reader reads one
// amount for every entry. False for any other amount, which the full parse and its
// checks then judge.
struct PlainAmount {
  bool negative = false;
  bool separator = false;  // a decimal separator was written
  int64_t units = 0;       // signed, in minor units of `decimals`
  char text[24] = {};      // the stored text: no sign, "." as point, `decimals` decimals
  size_t size = 0;
  std::string_view stored() const { return {text, size}; }
};
bool readPlainAmount(std::string_view text, std::string_view separators, int decimals, PlainAmount& amount);
// The amount without its sign, rounded half up on its decimal digits to two
// decimals, with "." as point ("7.125" gives "7.13").
std::string twoDecimals(const DecimalAmount& amount);
// The signed amount in whole cents, its decimals rounded half up to two as
// twoDecimals does; amounts of at most 15 significant digits add up exactly.
int64_t signedCents(const DecimalAmount& amount);
// Cents as "0.00" text with "." as decimal point and a leading "-" when negative.
std::string centsText(int64_t cents);
// True when no digit past the second decimal is other than 0. Amounts are kept
// to two decimals in the data set and in every export, so only such an amount is
// stored as written ("12.500" is 12.50; "0.001" would silently become 0.00).
bool fitsTwoDecimals(const DecimalAmount& amount);
// The data set keeps an amount exactly below 10^13: thirteen digits before the
// point, with its minor unit within the fifteen digits a double holds exactly.
// Whatever the program reads or writes as an amount stays below it.
inline constexpr size_t kMaxWholeDigits = 13;
// Whether `text` is written as a decimal number of 10^13 or more (more than
// kMaxWholeDigits digits before the point, leading zeros aside).
bool TooLargeAmount(std::string_view text);
// Why an amount text as parsed cannot be stored as written ("geen decimaal bedrag /
// not a decimal amount", "negatief bedrag / negative amount", "meer dan twee
// decimalen / more than two decimals"), or nullptr when it can. A minus is refused
// unless `negativeAllowed`.
const char* AmountProblem(const std::optional<DecimalAmount>& amount, bool negativeAllowed);

}  // namespace tallymar

namespace RIVIruFUNCT {
// An amount with "." as decimal point from a text in either notation.
std::string NormalizeDecimalString(std::string_view text);
}  // namespace RIVIruFUNCT
