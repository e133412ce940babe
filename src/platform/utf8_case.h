#pragma once
// Upper case for UTF-8 text beyond ASCII. SQLite's own upper() changes only the 26
// ASCII letters, so "Café" and "CAFÉ" stayed two names ("CAFé" and "CAFÉ") in every
// grouping by upper-cased counter-party name.
#include <string>
#include <string_view>

namespace tallymar::platform {

// The text with every letter of the Latin (ASCII, Latin-1, Latin Extended-A), Greek
// and Cyrillic alphabets in upper case; other characters, and bytes that are not
// valid UTF-8, are kept as they are. One character always stays one character
// ("ß" stays "ß").
std::string utf8Upper(std::string_view text);

}  // namespace tallymar::platform
