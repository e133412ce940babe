/*
 * Folds, searches, splits and parses text, repairs broken UTF-8, scores how alike two strings are,
 * collects files from a folder tree and rescales pictures. The functions keep no state between
 * calls; results are returned, except that the folder walk appends to a list its caller passes in.
 * Number parsing comes in two kinds: the strict parsers trim the text and return nullopt unless
 * the whole of it is a number, while the leading-number readers take what they find at the start
 * and give 0 when there is nothing. Conversions between text and double go through from_chars and
 * to_chars, so the locale never changes the decimal point.
 */
#include "store/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

#include "platform/encoding.h"
#include "store/currency_units.h"
#include "store/xml_text.h"

namespace tallymar {

using platform::appendUtf8;
using platform::decodeUtf8;

using platform::foldLetterCase;

// ASCII bytes are folded directly; anything else is decoded, folded as a code point and encoded
// again. The result can therefore differ in byte length from the input when a letter's lower-case
// form is encoded with more or fewer bytes.
std::string toLowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      out += static_cast<char>(foldLetterCase(b));
      ++pos;
      continue;
    }
    size_t start = pos;
    char32_t cp = decodeUtf8(s, pos);
    // U+FFFD alone does not prove bad input, since the text may really contain that character. A
    // real one takes three bytes, so only an advance of a single byte marks a byte that could not
    // be decoded.
    if (cp == 0xFFFD && pos == start + 1) {
      out += s[start];  // keep bytes that are not UTF-8 as they are
      continue;
    }
    appendUtf8(out, foldLetterCase(cp));
  }
  return out;
}

std::string toUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

size_t findIgnoreCase(std::string_view haystack, std::string_view needle, size_t from) {
  // An empty needle matches at from itself, as long as that is not past the end of the haystack.
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  std::string h = toLowerText(haystack);
  std::string n = toLowerText(needle);
  // Lower-casing keeps byte lengths for the letters it folds, so positions match.
  if (h.size() != haystack.size()) {
    // Offsets in the folded copy would not be offsets in haystack here, so the search runs on the
    // original text and upper and lower case count as different.
    return haystack.find(needle, from);
  }
  return h.find(n, from);
}

bool containsIgnoreCase(std::string_view haystack, std::string_view needle) {
  return findIgnoreCase(haystack, needle) != std::string_view::npos;
}

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && textEqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// The result points into the caller's text and is valid only as long as that text lives; trim
// gives an owned copy instead.
std::string_view trimView(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::string trim(std::string_view s) { return std::string(trimView(s)); }

// Empty parts are kept, so the result has one part more than there are separators: "a;;b" split at
// ";" gives "a", "" and "b", and an empty text gives one empty part. An empty separator returns
// the text whole, because find would match it at the same place forever.
std::vector<std::string> split(std::string_view s, std::string_view separator) {
  std::vector<std::string> out;
  if (separator.empty()) {
    out.emplace_back(s);
    return out;
  }
  size_t start = 0;
  while (true) {
    size_t p = s.find(separator, start);
    if (p == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      break;
    }
    out.emplace_back(s.substr(start, p - start));
    start = p + separator.size();
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// Matches are taken from left to right without overlap, and inserted text is not searched again:
// replacing "aa" by "b" in "aaa" gives "ba". This also keeps the loop finite when the replacement
// contains the searched text.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  while (true) {
    size_t p = s.find(from, start);
    if (p == std::string_view::npos) break;
    out.append(s.substr(start, p - start));
    out.append(to);
    start = p + from.size();
  }
  out.append(s.substr(start));
  return out;
}

std::string formatShortest(double value) {
  if (!std::isfinite(value)) return "0";
  // Catches negative zero too, which to_chars would write as "-0".
  if (value == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // Fixed notation of a very large or very small number can need more than the 64 characters of
  // the buffer. The second call lets to_chars pick the shorter notation, so 1e100 comes out with
  // an exponent instead of 101 digits.
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::optional<int64_t> parseInteger(std::string_view s) {
  s = trimView(s);
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Both checks are needed: ec reports a missing number or one outside int64_t, while ptr shows
  // whether characters were left over, as in "12x".
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> parseDouble(std::string_view s) {
  s = trimView(s);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // The sign has already been taken off, and from_chars would accept another minus. Without this
  // test "--5" would be read as 5.
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return neg ? -v : v;
}

// Length of the numeric prefix of s (after optional blanks): sign, digits, point, digits, exponent.
static size_t numericPrefix(std::string_view s, size_t& start) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts digits on both sides of the point together, so "5." and ".5" are numbers but a lone "."
  // or sign is not.
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t ed = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++ed;
    // The exponent belongs to the number only if at least one digit follows it. For "12em" the
    // prefix stays "12", and the "e" is left as ordinary text.
    if (ed) i = j;
  }
  return i - start;
}

// Reads an optional sign, digits and at most one character out of separators followed by more
// digits. Grouped amounts are refused, because the scan stops at the second separator: "1.234,56"
// is no amount even if both characters are allowed. The digits stay text, so no binary rounding
// takes place. "0012,50" with "," gives integer "12" and fraction "50".
std::optional<DecimalAmount> parseDecimalAmount(std::string_view text, std::string_view separators) {
  std::string_view s = trimView(text);
  DecimalAmount a;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) a.negative = s[i++] == '-';
  const size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::string_view integer = s.substr(intStart, i - intStart);
  std::string_view fraction;
  if (i < s.size() && separators.find(s[i]) != std::string_view::npos) {
    const size_t fracStart = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fraction = s.substr(fracStart, i - fracStart);
  }
  // Either side of the separator may be empty, so "5," and ",5" pass, but a sign or separator
  // without any digit does not.
  if (i != s.size() || (integer.empty() && fraction.empty())) return std::nullopt;
  while (integer.size() > 1 && integer[0] == '0') integer.remove_prefix(1);
  if (integer.empty()) integer = "0";
  std::string_view significantFraction = fraction;
  while (!significantFraction.empty() && significantFraction.back() == '0') significantFraction.remove_suffix(1);
  // Leading zeros, a lone integer zero and trailing zeros of the fraction do not count towards the
  // limit: "12,50" has 3 significant digits. Zeros directly after the separator do count, so
  // "0,005" has 3 as well. The fraction that is stored keeps its trailing zeros.
  const size_t significant = (integer == "0" ? 0 : integer.size()) + significantFraction.size();
  if (significant > 15) return std::nullopt;
  a.integer.assign(integer);
  a.fraction.assign(fraction);
  return a;
}

// Two decimals: the unit of the euro and of most currencies (store/currency_units.h).
int64_t signedCents(const DecimalAmount& amount) { return signedMinorUnits(amount, 2); }
std::string centsText(int64_t cents) { return minorUnitsText(cents, 2); }
std::string twoDecimals(const DecimalAmount& amount) { return roundedDecimals(amount, 2); }
bool fitsTwoDecimals(const DecimalAmount& amount) { return fitsDecimals(amount, 2); }
const char* AmountProblem(const std::optional<DecimalAmount>& amount, bool negativeAllowed) {
  return AmountProblem(amount, negativeAllowed, 2);
}

// Reads the number at the start of the text and ignores the rest, so "12,5" gives 12 because only
// a point continues the number. The sign is handled here since from_chars refuses a plus.
double leadingDouble(std::string_view s) {
  size_t start = 0;
  size_t n = numericPrefix(s, start);
  if (n == 0) return 0;
  std::string_view num = s.substr(start, n);
  bool neg = false;
  if (num[0] == '+' || num[0] == '-') {
    neg = num[0] == '-';
    num.remove_prefix(1);
  }
  double v = 0;
  std::from_chars(num.data(), num.data() + num.size(), v, std::chars_format::general);
  return neg ? -v : v;
}

// Goes through double, so whole numbers are exact only up to 2^53. The fraction is cut off towards
// zero: "-3.9" gives -3.
int64_t leadingInteger(std::string_view s) {
  double d = leadingDouble(s);
  if (!std::isfinite(d)) return 0;
  // Converting a double outside the int64_t range is undefined behaviour, so large values are
  // clamped before the cast. The bound lies a little below 2^63, and values between the two are
  // clamped as well.
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(std::trunc(d));
}

std::string quotedValue(std::string_view text) {
  std::string out("'");
  // The cast matters where char is signed: without it the bytes of a non-ASCII letter would be
  // negative, fall below 0x20 and turn into question marks.
  for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out += "'";
}

// The width counts digits only and the sign comes on top: -5 with width 3 gives "-005". Longer
// numbers are never cut.
std::string zeroPad(int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

// Checks length and the characters allowed at each position, not whether the code exists.
// Lower-case letters and surrounding blanks make it fail, so the caller has to normalise the text
// first.
bool looksLikeBic(std::string_view t) {
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (t.size() != 8 && t.size() != 11) return false;
  for (size_t i = 0; i < 6; ++i)
    if (!upper(t[i])) return false;
  if (!(upper(t[6]) || (t[6] >= '2' && t[6] <= '9'))) return false;
  if (!((upper(t[7]) && t[7] != 'O') || digit(t[7]))) return false;
  for (size_t i = 8; i < t.size(); ++i)
    if (!(upper(t[i]) || digit(t[i]))) return false;
  return true;
}

// Strict validity of one announced sequence.
static bool validSequence(std::string_view seq) {
  size_t pos = 0;
  char32_t cp = decodeUtf8(seq, pos);
  // The position must reach the end of seq, so a sequence whose lead byte announces more bytes
  // than the decoder used is refused. A real U+FFFD still passes, because it moves pos by more
  // than one.
  return !(cp == 0xFFFD && pos == 1) && pos == seq.size();
}

// Works in three stages: conversion from the named encoding, then a plain copy if the text is
// already valid, and only then a repair byte by byte. A null or empty encoding name, or a failed
// conversion, leads to the text being treated as UTF-8.
std::string MakeValidUTF8(std::string_view text, bool zeroTranslate, const char* sourceEncoding) {
  if (text.empty()) return {};
  std::string enc = sourceEncoding ? toUpperAscii(sourceEncoding) : "";
  if (!enc.empty() && enc != "UTF-8" && enc != "UTF8") {
    if (auto converted = platform::convertEncoding(text, enc.c_str(), "UTF-8")) return *converted;
  }
  if (platform::isValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // The lead byte alone announces the length. Lengths 5 and 6 come from an older form of UTF-8;
    // such a sequence still has to pass validSequence before it is kept.
    size_t len = 0;
    if (b >= 192 && b <= 223)
      len = 2;
    else if (b >= 224 && b <= 239)
      len = 3;
    else if (b >= 240 && b <= 247)
      len = 4;
    else if (b >= 248 && b <= 251)
      len = 5;
    else if (b >= 252 && b <= 253)
      len = 6;
    if (len == 0 || i + len > text.size()) {
      ++i;  // cannot start a sequence, or runs past the end: drop the lead byte
      continue;
    }
    // The pair C0 80 is an overlong spelling of the zero character that strict UTF-8 forbids. It
    // has to be caught before validSequence, which would otherwise cause it to be dropped.
    if (zeroTranslate && len == 2 && b == 192 && static_cast<unsigned char>(text[i + 1]) == 128) {
      out += '\0';
      i += 2;
      continue;
    }
    std::string_view seq = text.substr(i, len);
    if (validSequence(seq)) {
      out.append(seq);
      i += len;
    } else {
      // Only the lead byte is dropped, so the bytes after it are looked at again on their own.
      // With C3 41 the C3 goes and the "A" survives.
      ++i;
    }
  }
  return out;
}

std::string escapeXMLdata(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // The end-of-file mark (Ctrl-Z) is left out; every other byte is kept.
  size_t from = 0;
  while (true) {
    const size_t mark = text.find('\x1A', from);
    // Each stretch between two marks is escaped separately; after the last mark, npos as the
    // length takes everything that remains.
    appendXmlEscaped(out, text.substr(from, mark == std::string_view::npos ? mark : mark - from),
                     {/*quotes=*/true, /*lineBreaks=*/true, XmlChars::Any});
    if (mark == std::string_view::npos) break;
    from = mark + 1;
  }
  return out;
}

std::string sTabs(int64_t count) { return SEPAtoolsMOD::Repeat("\t", count); }

}  // namespace tallymar

namespace SEPAtoolsMOD {
std::string Repeat(std::string_view text, int64_t count) {
  // Must come before the cast below, where a negative count would become an enormous size.
  if (count <= 0 || text.empty()) return {};
  std::string out;
  out.reserve(text.size() * static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) out.append(text);
  return out;
}
}  // namespace SEPAtoolsMOD

namespace RIVIruFUNCT {

// Works on bytes, not characters: a letter of two bytes in UTF-8 becomes two spaces, and the byte
// length of the text stays the same.
std::string NonASCIIReplace(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) > 127) c = ' ';
  return out;
}

std::string sCleanUFT8(std::string_view text) {
  // A character outside ASCII has a first byte above 127 in any encoding this
  // program meets, and so do its other bytes: dropping every such byte drops it whole.
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // Of the control characters below 32 only tab, line feed and carriage return are kept; 127 is
    // kept too.
    if (c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 127)) out += ch;
  }
  return out;
}

// The third character from the end decides the notation. "1,234.56" has a point there, so commas
// are grouping; otherwise the comma is the decimal mark and points are removed, so "1.234,56"
// gives "1234.56" too, and "1.234" gives "1234". Nothing is validated: other characters pass
// through, and the result need not be a number.
std::string NormalizeDecimalString(std::string_view text) {
  std::string s = tallymar::trim(text);
  char dec = ',';
  char thousands = '.';
  if (s.size() >= 3 && s[s.size() - 3] == '.') {
    dec = '.';
    thousands = ',';
  }
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == thousands || c == ' ') continue;
    out += (c == dec) ? '.' : c;
  }
  return out;
}

// Gives 1 for texts equal after case folding, two empty ones included, and 0 if no character
// matches. For "MARTHA" and "MARHTA" all 6 characters match and 2 stand in a different order, so
// jaro is (1 + 1 + 5/6) / 3 = 0.944; the common prefix of 3 raises it to 0.961.
double JaroWinkler(std::string_view a, std::string_view b) {
  std::u32string s1 = tallymar::platform::foldedCodePoints(a);
  std::u32string s2 = tallymar::platform::foldedCodePoints(b);
  if (s1 == s2) return 1.0;
  if (s1.empty() || s2.empty()) return 0.0;
  const int64_t l1 = static_cast<int64_t>(s1.size());
  const int64_t l2 = static_cast<int64_t>(s2.size());
  // Signed on purpose: for two texts of one character this is -1, which leaves the search window
  // empty. Such texts differ here, so 0 is the right result.
  const int64_t distance = std::max(l1, l2) / 2 - 1;
  std::vector<bool> matched1(s1.size(), false), matched2(s2.size(), false);
  int64_t m = 0;
  for (int64_t i = 0; i < l1; ++i) {
    int64_t lo = std::max<int64_t>(0, i - distance);
    int64_t hi = std::min<int64_t>(l2 - 1, i + distance);
    for (int64_t j = lo; j <= hi; ++j) {
      // Each character of s2 can be used once, so repeated letters in s1 cannot all match the same
      // one. The first free match in the window wins.
      if (!matched2[static_cast<size_t>(j)] && s2[static_cast<size_t>(j)] == s1[static_cast<size_t>(i)]) {
        matched1[static_cast<size_t>(i)] = true;
        matched2[static_cast<size_t>(j)] = true;
        ++m;
        break;
      }
    }
  }
  if (m == 0) return 0.0;
  int64_t t = 0;
  size_t k = 0;
  // Walks the matched characters of both texts in step. Both sides have exactly m marks, so the
  // search for the next mark in matched2 cannot run past its end. A swapped pair adds 2 to t,
  // which is why the formula halves it.
  for (size_t i = 0; i < s1.size(); ++i) {
    if (!matched1[i]) continue;
    while (!matched2[k]) ++k;
    if (s1[i] != s2[k]) ++t;
    ++k;
  }
  const double dm = static_cast<double>(m);
  const double jaro =
      (dm / static_cast<double>(l1) + dm / static_cast<double>(l2) + (dm - static_cast<double>(t) / 2.0) / dm) / 3.0;
  int64_t prefix = 0;
  // With at most 4 prefix characters the bonus closes no more than 0.4 of the gap to 1, so the
  // score cannot exceed 1.
  const int64_t maxPrefix = std::min<int64_t>(4, std::min(l1, l2));
  while (prefix < maxPrefix && s1[static_cast<size_t>(prefix)] == s2[static_cast<size_t>(prefix)]) ++prefix;
  return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}

// Walks the tree depth first and appends matching files. A folder that cannot be resolved or
// opened is skipped without a report, so the list may be incomplete.
static void listFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files,
                      std::set<std::filesystem::path>& visited, std::string_view kExtensions) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  // Resolving links gives each folder one spelling, so that visited recognises it by whatever
  // route it is reached.
  fs::path canonical = fs::canonical(folder, ec);
  if (ec || !visited.insert(canonical).second) return;  // a link back into the tree ends here
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const auto& entry : it) {
    const fs::path& p = entry.path();
    if (fs::is_directory(p, ec)) {
      listFiles(p, files, visited, kExtensions);
      continue;
    }
    std::string name = p.filename().string();
    size_t dot = name.rfind('.');
    // A name without a dot is used whole as its own ending. Only the file's side is lower-cased
    // here, so the wanted extensions must already be in lower case to match.
    std::string ext = tallymar::toLowerText(dot == std::string::npos ? name : name.substr(dot + 1));
    // A name ending in "." has no extension and is not a statement file.
    if (!ext.empty() && kExtensions.find(ext) != std::string_view::npos) files.push_back(p);
  }
}

void ListAllFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files,
                  const std::vector<std::string>& extensions) {
  // Lives for one call only: files is not cleared, and a second call on the same folder adds its
  // files again.
  std::set<std::filesystem::path> visited;
  // The ending is looked for anywhere in the joined list, so parts of an ending ("co",
  // "40") are taken too: the walk offers a file too many rather than one too few, and
  // detection passes over what is not a statement.
  listFiles(folder, files, visited, tallymar::join(extensions, ";"));
}

// Each target pixel is the average of four source pixels, taken at two columns and two rows.
// Returns nullopt for a null picture, for sizes that are not positive and for a pixel buffer
// smaller than its dimensions claim.
std::optional<Picture> ScalePicture(const Picture* picture, int64_t width, int64_t height) {
  if (!picture || picture->width <= 0 || picture->height <= 0 || width <= 0 || height <= 0 ||
      picture->pixels.size() < static_cast<size_t>(picture->width * picture->height))
    return std::nullopt;
  struct Axis {
    // r is the number of source pixels per target pixel, o is subtracted from the start position,
    // and d is the distance to the second sample.
    double r, d, o;
  };
  auto axis = [](int64_t source, int64_t target) {
    double scale = static_cast<double>(target) / static_cast<double>(source);
    double r = static_cast<double>(source) / static_cast<double>(target);
    // At exactly half size the samples are neighbours: target 1 reads source 2 and 3, a plain 2 by
    // 2 average. Stronger reduction spreads them: from 100 to 25, target 1 starts at 4 - 0.75 =
    // 3.25 and reads 3 and 5. Otherwise they lie half a pixel apart and often fall on the same
    // source pixel.
    if (scale > 0.5) return Axis{r, 0.5, 0.45};
    if (scale < 0.5) return Axis{r, 2.0, 0.75};
    return Axis{r, 1.0, 0.0};
  };
  const Axis ax = axis(picture->width, width);
  const Axis ay = axis(picture->height, height);
  auto clampIndex = [](double pos, int64_t size) {
    auto i = static_cast<int64_t>(pos);  // truncation toward zero
    // The offset makes the first position negative, and the second sample can pass the far edge;
    // both are pulled back to a valid index.
    return std::clamp<int64_t>(i, 0, size - 1);
  };
  std::vector<double> xs(static_cast<size_t>(width));
  for (int64_t x = 0; x < width; ++x) xs[static_cast<size_t>(x)] = static_cast<double>(x) * ax.r - ax.o;
  Picture out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width * height));
  for (int64_t y = 0; y < height; ++y) {
    double Y = static_cast<double>(y) * ay.r - ay.o;
    int64_t y0 = clampIndex(Y, picture->height), y1 = clampIndex(Y + ay.d, picture->height);
    for (int64_t x = 0; x < width; ++x) {
      double X = xs[static_cast<size_t>(x)];
      int64_t x0 = clampIndex(X, picture->width), x1 = clampIndex(X + ax.d, picture->width);
      uint32_t p[4] = {picture->at(x0, y0), picture->at(x1, y0), picture->at(x0, y1), picture->at(x1, y1)};
      uint32_t rgb = 0;
      // The channels are averaged one at a time so that no sum carries into its neighbour. The
      // division rounds down.
      for (int shift : {16, 8, 0}) {
        uint32_t sum = 0;
        for (uint32_t px : p) sum += (px >> shift) & 0xFF;
        rgb |= (sum / 4) << shift;
      }
      // The alpha of the source is not read; every target pixel is fully opaque.
      out.pixels[static_cast<size_t>(y * width + x)] = 0xFF000000u | rgb;
    }
  }
  return out;
}

}  // namespace RIVIruFUNCT
