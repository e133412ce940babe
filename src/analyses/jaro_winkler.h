#pragma once
// How alike two names are, for the search for double transactions.
#include <string_view>

namespace RIVIruFUNCT {

// Jaro-Winkler similarity from 0 to 1, ignoring case.
double JaroWinkler(std::string_view a, std::string_view b);

}  // namespace RIVIruFUNCT
