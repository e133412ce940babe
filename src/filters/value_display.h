#pragma once
// How the value picker shows a stored value: an amount as a bookkeeper reads it,
// with its currency's decimals, everything else as stored. The value handed back
// stays the stored one, so the filter finds the rows that hold it.
#include <string>
#include <string_view>

#include "platform/number_locale.h"

namespace tallymar::filters {

// The decimals of a currency's amounts (ISO 4217's minor unit): 0 for the yen, 3
// for the dinars of Bahrain or Kuwait, 2 for every other code, an unknown one included.
int currencyDecimals(std::string_view code);

// Whether `column` of `table` holds amounts (letter case ignored).
bool isAmountColumn(std::string_view table, std::string_view column);

// A stored amount with `decimals` decimals, or more where it has more (a value must
// not look like its neighbour), in the user's separators; a text that is not wholly
// a number as stored.
std::string amountDisplayText(const std::string& stored, int decimals, const platform::NumberLocale& locale);

}  // namespace tallymar::filters
