/*
 * Finds how many decimals a currency carries and rounds, checks and writes amounts to that number.
 * CurrencyDecimals supplies the `decimals` the other functions take. Rounding is done once, on the
 * digit text in roundedDecimals, and signedMinorUnits goes through it whenever digits must be
 * dropped, so text and units agree. The sign lives apart from the digits until the units are made,
 * which makes halves round away from zero for negative amounts too.
 */
#include "store/values/currency_units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/values/amounts.h"

namespace tallymar {

namespace {

// The codes in kUnits must be three capitals in sorted order, because CurrencyDecimals searches
// them by halves. An entry out of place could be missed, and its currency would then count as
// having two decimals.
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
  // Every code of the table has three letters; a code is looked up in capitals as
  // one number, with no text made (this runs for every amount read).
  const std::string_view t = trimView(code);
  if (t.size() != 3) return 2;
  auto packed = [](char a, char b, char c) {
    auto upper = [](char x) { return static_cast<uint32_t>(static_cast<unsigned char>(x >= 'a' && x <= 'z' ? x - 32 : x)); };
    return upper(a) << 16 | upper(b) << 8 | upper(c);
  };
  // Built once, on the first call, with each key at the index of its kUnits entry. The first
  // letter sits in the highest byte, so the numbers sort as the codes do: "JPY" is 0x4A5059.
  static const std::array<uint32_t, kUnits.size()> keys = [&] {
    std::array<uint32_t, kUnits.size()> k{};
    for (size_t i = 0; i < kUnits.size(); ++i) k[i] = packed(kUnits[i].code[0], kUnits[i].code[1], kUnits[i].code[2]);
    return k;
  }();
  const uint32_t key = packed(t[0], t[1], t[2]);
  const auto it = std::lower_bound(keys.begin(), keys.end(), key);
  return it != keys.end() && *it == key ? kUnits[static_cast<size_t>(it - keys.begin())].decimals : 2;
}

std::optional<std::string> CurrencyCode(std::string_view text) {
  const std::string_view t = trimView(text);
  // The size is in bytes, so "€" in UTF-8 also has three; the letter test below is what refuses
  // it.
  if (t.size() != 3) return std::nullopt;
  for (char c : t)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
  return toUpperAscii(t);
}

int64_t signedMinorUnits(const DecimalAmount& amount, int decimals) {
  int64_t units = 0;
  const size_t places = static_cast<size_t>(std::max(decimals, 0));
  if (amount.fraction.size() <= places) {
    // Nothing to round: the digits as written, the fraction filled up with zeros.
    for (char c : amount.integer) units = units * 10 + (c - '0');
    for (char c : amount.fraction) units = units * 10 + (c - '0');
    for (size_t k = amount.fraction.size(); k < places; ++k) units *= 10;
  } else {
    // "7.125" at two decimals comes back as "7.13" and gives 713; skipping the point turns the
    // text into units.
    for (char c : roundedDecimals(amount, decimals))
      if (c != '.') units = units * 10 + (c - '0');
  }
  return amount.negative ? -units : units;
}

std::string minorUnitsText(int64_t units, int decimals) {
  const bool negative = units < 0;
  // Adding 1 before negating keeps the lowest int64_t value from overflowing, as its magnitude
  // does not fit the signed type.
  const uint64_t magnitude = negative ? static_cast<uint64_t>(-(units + 1)) + 1 : static_cast<uint64_t>(units);
  std::string digits = std::to_string(magnitude);
  const size_t places = static_cast<size_t>(std::max(decimals, 0));
  // Leaves at least one digit before the point: 5 units at two decimals become "005", then "0.05".
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  if (places > 0) digits.insert(digits.size() - places, 1, '.');
  return negative ? "-" + digits : digits;
}

std::string unitText(double amount, std::string_view currency) {
  const int decimals = CurrencyDecimals(currency);
  // The sign is taken from the rounded units, so -0.004 euro gives "0.00" without a minus. The
  // scaled amount must fit int64_t.
  return minorUnitsText(static_cast<int64_t>(std::llround(amount * std::pow(10.0, decimals))), decimals);
}

std::string roundedDecimals(const DecimalAmount& amount, int decimals) {
  const size_t places = static_cast<size_t>(std::max(decimals, 0));
  std::string digits = amount.integer;
  std::string kept = amount.fraction.substr(0, std::min(places, amount.fraction.size()));
  kept.resize(places, '0');
  digits += kept;  // the value in minor units
  // Only the first dropped digit decides. The carry runs left over nines: "9.995" at two decimals
  // starts as "999", turns to "000", gains a leading 1 and ends as "10.00".
  if (amount.fraction.size() > places && amount.fraction[places] >= '5') {
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[k - 1];
  }
  std::string whole = digits.substr(0, digits.size() - places);
  const size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  return places == 0 ? whole : whole + "." + digits.substr(digits.size() - places);
}

// The order of the tests decides which reason is given: "-1.234" with no minus allowed reports the
// sign, not the decimals. A parsed "-0" keeps its minus and is refused as well.
const char* AmountProblem(const std::optional<DecimalAmount>& amount, bool negativeAllowed, int decimals) {
  if (!amount) return "geen decimaal bedrag / not a decimal amount";
  if (amount->negative && !negativeAllowed) return "negatief bedrag / negative amount";
  if (fitsDecimals(*amount, decimals)) return nullptr;
  switch (decimals) {
    case 0: return "meer dan nul decimalen / more than zero decimals";
    case 3: return "meer dan drie decimalen / more than three decimals";
    case 4: return "meer dan vier decimalen / more than four decimals";
    default: return "meer dan twee decimalen / more than two decimals";
  }
}

// The cases match the values CurrencyDecimals can return, 0, 2, 3 and 4; a unit with another
// number of decimals needs its own case here, in decimalsEn and in AmountProblem.
const char* decimalsNl(int decimals) {
  switch (decimals) {
    case 0: return "nul decimalen";
    case 3: return "drie decimalen";
    case 4: return "vier decimalen";
    default: return "twee decimalen";
  }
}

const char* decimalsEn(int decimals) {
  switch (decimals) {
    case 0: return "zero decimals";
    case 3: return "three decimals";
    case 4: return "four decimals";
    default: return "two decimals";
  }
}

bool fitsDecimals(const DecimalAmount& amount, int decimals) {
  const size_t places = static_cast<size_t>(std::max(decimals, 0));
  // The size test comes first, so the search starts inside the fraction: "12.500" has only a zero
  // from index 2 on and fits, "0.001" has a 1 there and does not.
  return amount.fraction.size() <= places || amount.fraction.find_first_not_of('0', places) == std::string::npos;
}

}  // namespace tallymar
