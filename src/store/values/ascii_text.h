#pragma once
// Texts made plain ASCII for the places that take nothing else.
#include <string>
#include <string_view>

namespace RIVIruFUNCT {

// Every byte above 127 becomes a blank; same byte length.
std::string NonASCIIReplace(std::string_view text);
// Keeps TAB, LF, CR and bytes 32 to 127; everything else is left out.
std::string sCleanUFT8(std::string_view text);

}  // namespace RIVIruFUNCT
