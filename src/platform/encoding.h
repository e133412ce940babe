#pragma once
// Text-encoding conversions at the edges of the program. Inside, text is UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace tallymar::platform {

// Converts between encodings named as iconv knows them ("UTF-8", "ISO-8859-1",
// "WINDOWS-1252", ...). Returns nothing when the input is not valid in `from`
// or cannot be represented in `to`.
std::optional<std::string> convertEncoding(std::string_view text, const char* from, const char* to);

// True when no byte is above 127 (statement files are nearly all ASCII, so this
// is asked of every line they hold).
bool isAscii(std::string_view bytes);

// True when the bytes form valid UTF-8 (strict: no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Latin-1 / Windows-1252 to UTF-8. Bytes undefined in Windows-1252 (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) are taken as Latin-1 control characters, so this never fails.
std::string windows1252ToUtf8(std::string_view bytes);

// UTF-8 when valid, else read as Windows-1252.
std::string toUtf8(std::string_view bytes);

// UTF-8 to Windows-1252; characters it lacks become '?'. Invalid UTF-8 bytes are
// taken as Windows-1252 already.
std::string utf8ToWindows1252(std::string_view utf8);

// Decodes one UTF-8 code point at `pos` (advancing it); returns U+FFFD for a bad byte
// and advances by one.
char32_t decodeUtf8(std::string_view s, size_t& pos);
void appendUtf8(std::string& out, char32_t cp);

// One ASCII character for a code point: the letter without its accent where there is
// one ("é" -> 'e', "ß" -> 's'), '?' otherwise. ASCII stays itself.
char asciiFold(char32_t cp);

// Every non-ASCII character of UTF-8 text replaced by asciiFold().
std::string foldToAscii(std::string_view utf8);

}  // namespace tallymar::platform

namespace tallymar {
// Valid UTF-8 from any text. `sourceEncoding` names the encoding the bytes are
// marked with ("" for none, as for text read from a file without one); with
// `zeroTranslate` the pair C0 80 becomes a zero byte.
std::string MakeValidUTF8(std::string_view text, bool zeroTranslate, const char* sourceEncoding = "");
}  // namespace tallymar
