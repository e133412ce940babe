#pragma once
// The form of a BIC (business identifier code of a bank).
#include <string_view>

namespace tallymar {

// True when the text has the BIC form the payment schemas give
// ([A-Z]{6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3})?).
bool looksLikeBic(std::string_view text);

}  // namespace tallymar
