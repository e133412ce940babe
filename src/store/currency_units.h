#pragma once
// The minor unit of a currency: how many decimals its amounts carry (ISO 4217).
#include <string_view>

namespace tallymar {

// The decimals of the currency `code` (letter case and blanks around it ignored):
// 0 for the yen, the won and the like, 3 for the dinars of Bahrain, Iraq, Jordan,
// Kuwait, Libya and Tunisia and the Omani rial, 4 for the two accounting units
// that have them, and 2 for every other code, an unknown or empty one included.
int CurrencyDecimals(std::string_view code);

}  // namespace tallymar
