#pragma once
// The minor unit of a currency: how many decimals its amounts carry (ISO 4217),
// and decimal amounts kept to it. Every amount is read, stored and written with
// its currency's decimals; a digit past them would be lost, so it is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/values/amounts.h"

namespace tallymar {

// The decimals of the currency `code` (letter case and blanks around it ignored):
// 0 for the yen, the won and the like, 3 for the dinars of Bahrain, Iraq, Jordan,
// Kuwait, Libya and Tunisia and the Omani rial, 4 for the two accounting units
// that have them, and 2 for every other code, an unknown or empty one included.
int CurrencyDecimals(std::string_view code);

// A currency code as the data set keeps it: three letters A to Z, in capitals
// ("eur" gives "EUR"), blanks around them left out. Nothing for any other text
// ("EURO", "E1R", "€", an empty one): such a code would split one account's rows
// over two currencies and write exports no bank reads. The letters are not held
// against today's list of codes: a file may carry a code no longer in use (DEM,
// NLG), whose amounts read as well as any other's.
std::optional<std::string> CurrencyCode(std::string_view text);
// The two-language reason of a refusal for a text that is no currency code.
inline constexpr const char* kNoCurrencyCode = "geen valutacode van drie letters / no currency code of three letters";

// The amount without its sign, rounded half up on its decimal digits to
// `decimals` decimals, with "." as point ("7.125" gives "7.13" to two, "100" to none).
std::string roundedDecimals(const DecimalAmount& amount, int decimals);
// The signed amount in whole minor units (hundredths for two decimals), rounded
// half up as roundedDecimals does; amounts of at most 15 significant digits add
// up exactly.
int64_t signedMinorUnits(const DecimalAmount& amount, int decimals);
// Minor units as text with `decimals` decimals ("0.00" for two, "0" for none),
// "." as point and a leading "-" when negative.
std::string minorUnitsText(int64_t units, int decimals);
// A signed balance as a message writes it: rounded to the unit of `currency`, as
// minorUnitsText ("-45.59" in euros, "5000" in yen).
std::string unitText(double amount, std::string_view currency);
// True when no digit past the `decimals`-th decimal is other than 0: only such an
// amount is stored and exported as written ("12.500" is 12.50 in a currency of two
// decimals; "0.001" would silently become 0.00).
bool fitsDecimals(const DecimalAmount& amount, int decimals);
// The unit in words for the Dutch and English halves of a message: "twee
// decimalen" and "two decimals" for 2 ("nul decimalen", "zero decimals" for 0).
const char* decimalsNl(int decimals);
const char* decimalsEn(int decimals);
// Why an amount text as parsed cannot be stored as written in a currency of
// `decimals` decimals ("geen decimaal bedrag / not a decimal amount", "negatief
// bedrag / negative amount", "meer dan drie decimalen / more than three
// decimals"), or nullptr when it can. A minus is refused unless `negativeAllowed`.
const char* AmountProblem(const std::optional<DecimalAmount>& amount, bool negativeAllowed, int decimals);

}  // namespace tallymar
