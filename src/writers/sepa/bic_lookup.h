#pragma once
// The BIC of the bank that holds a Dutch account, from the bank code in its IBAN.
#include <string>
#include <string_view>

namespace SEPAtoolsMOD {

// What sBIClookup gives when the IBAN is not Dutch or its bank code is unknown.
inline constexpr std::string_view kNoBIC = "ZZZZZZ";

// The BIC for characters 5 to 8 of a Dutch IBAN (country and bank code compared
// ignoring letter case; nothing else of the IBAN is looked at), else kNoBIC.
std::string sBIClookup(std::string_view iban);

}  // namespace SEPAtoolsMOD
