#pragma once
// Small stateless text, number and file helpers shared across the program.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/number_locale.h"
#include "platform/text_case.h"

namespace tallymar {

// Lower-case copy (ASCII and Latin letters of UTF-8 text).
std::string toLowerText(std::string_view s);
std::string toUpperAscii(std::string_view s);
// Substring search ignoring case; npos when absent.
size_t findIgnoreCase(std::string_view haystack, std::string_view needle, size_t from = 0);
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix);

std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);
std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// Numbers, independent of the process locale.
// formatFixed lives with the number locale in platform/number_locale.h.
// Shortest text that reads back as the same double ("12.5", "100", "-0.01").
std::string formatShortest(double value);
// A whole decimal number (leading/trailing blanks allowed); nothing when not one.
std::optional<int64_t> parseInteger(std::string_view s);
// A decimal number with "." as point; nothing when the whole text is not one.
std::optional<double> parseDouble(std::string_view s);
// The number a text begins with, fraction dropped toward zero; 0 when it begins with none.
int64_t leadingInteger(std::string_view s);
// The number a text begins with (as Val() reads it); 0 when it begins with none.
double leadingDouble(std::string_view s);

// A decimal amount exactly as written: an optional sign, digits, and at most one
// decimal separator (one of `separators`) with digits around it. Blanks around
// the text are allowed. Nothing for what is not such a number (empty text, an
// exponent, "NaN", grouping such as "1.234,56") or for a number with more
// significant digits than a double holds exactly (15): such an amount could not
// be stored as written.
struct DecimalAmount {
  bool negative = false;
  std::string integer;   // digits, no leading zeros ("0" for none)
  std::string fraction;  // digits after the separator, as written
};
std::optional<DecimalAmount> parseDecimalAmount(std::string_view text, std::string_view separators = ".");
// The amount without its sign, rounded half up on its decimal digits to two
// decimals, with "." as point ("7.125" gives "7.13").
std::string twoDecimals(const DecimalAmount& amount);
// The signed amount in whole cents, its decimals rounded half up to two as
// twoDecimals does; amounts of at most 15 significant digits add up exactly.
int64_t signedCents(const DecimalAmount& amount);
// Cents as "0.00" text with "." as decimal point and a leading "-" when negative.
std::string centsText(int64_t cents);
// True when no digit past the second decimal is other than 0. Amounts are kept
// to two decimals in the data set and in every export, so only such an amount is
// stored as written ("12.500" is 12.50; "0.001" would silently become 0.00).
bool fitsTwoDecimals(const DecimalAmount& amount);
// Why an amount text as parsed cannot be stored as written ("geen decimaal bedrag /
// not a decimal amount", "negatief bedrag / negative amount", "meer dan twee
// decimalen / more than two decimals"), or nullptr when it can. A minus is refused
// unless `negativeAllowed`.
const char* AmountProblem(const std::optional<DecimalAmount>& amount, bool negativeAllowed);

// Zero-padded decimal digits of `value` to at least `width` digits.
std::string zeroPad(int64_t value, int width);

// True when the text has the BIC form the payment schemas give
// ([A-Z]{6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3})?).
bool looksLikeBic(std::string_view text);

// A value from a file as a message quotes it: in single quotes, each control
// character shown as "?" so the message stays one harmless line.
std::string quotedValue(std::string_view text);

}  // namespace tallymar

namespace RIVIruFUNCT {

// Every byte above 127 becomes a blank; same byte length.
std::string NonASCIIReplace(std::string_view text);
// Keeps TAB, LF, CR and bytes 32 to 127; everything else is left out.
std::string sCleanUFT8(std::string_view text);
// An amount with "." as decimal point from a text in either notation.
std::string NormalizeDecimalString(std::string_view text);
// Jaro-Winkler similarity from 0 to 1, ignoring case.
double JaroWinkler(std::string_view a, std::string_view b);
// Appends the statement files of a folder tree (depth first) to `files`: those whose
// ending, in lower case, occurs in the list of `extensions` joined by ";".
void ListAllFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files,
                  const std::vector<std::string>& extensions);

// A picture as 32-bit pixels 0xAARRGGBB, row by row.
struct Picture {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int64_t x, int64_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};
// A resampled copy of the given size, or nothing for a missing or empty picture.
std::optional<Picture> ScalePicture(const Picture* picture, int64_t width, int64_t height);

}  // namespace RIVIruFUNCT

namespace SEPAtoolsMOD {
// The text repeated `count` times (empty for count <= 0).
std::string Repeat(std::string_view text, int64_t count);
}  // namespace SEPAtoolsMOD

namespace tallymar {
// Valid UTF-8 from any text. `sourceEncoding` names the encoding the bytes are
// marked with ("" for none, as for text read from a file without one); with
// `zeroTranslate` the pair C0 80 becomes a zero byte.
std::string MakeValidUTF8(std::string_view text, bool zeroTranslate, const char* sourceEncoding = "");
// XML entities for & " < > ' LF CR; character 26 removed.
std::string escapeXMLdata(std::string_view text);
// `count` TAB characters.
std::string sTabs(int64_t count);
}  // namespace tallymar
