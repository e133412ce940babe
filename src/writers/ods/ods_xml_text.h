#pragma once
// Text that XML 1.0 accepts as character data.
#include <string>

namespace tallymar::ods {

// Valid UTF-8 without the characters XML 1.0 does not allow: the control
// characters other than TAB, LF and CR, and U+FFFE and U+FFFF. Everything else
// stays byte for byte.
std::string dropNonXmlChars(std::string text);

}  // namespace tallymar::ods
