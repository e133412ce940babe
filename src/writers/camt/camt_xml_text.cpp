/*
 * Turns stored text into values that fit CAMT.053 elements. Escaping runs through appendXml, which
 * copies runs of plain bytes whole and takes the remaining characters one at a time; cleanFreeText
 * walks text the same way but leaves it unescaped. The cutting and date functions return views
 * into their input, so the caller must keep that text alive. No state is kept between calls.
 */
#include "writers/camt/camt_xml_text.h"

#include <algorithm>

#include "platform/encoding.h"
#include "store/values/dates.h"
#include "store/values/xml_text.h"

namespace tallymar::camt {

namespace {

// Plain ASCII ranges, independent of the locale; no byte of a multi-byte UTF-8 character passes.
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isUpper(c) || isDigit(c) || (c >= 'a' && c <= 'z'); }

// A byte that stands for itself in element content and attribute values: printable
// ASCII other than the five characters XML escapes.
bool isPlainXml(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

// An ASCII byte XML allows as it is, markup characters included.
bool isAllowedAscii(unsigned char c) { return (c >= 0x20 && c < 0x80) || c == '\t' || c == '\n' || c == '\r'; }

// Length of the run of bytes from `from` that pass `keep`, at most `limit` of them.
// Such a byte is one character; most stored text is one such run, copied whole.
template <class Keep>
size_t runFrom(std::string_view text, size_t from, size_t limit, Keep keep) {
  // Taking the minimum before adding keeps a limit of npos from overflowing; `from` must not lie
  // past the end.
  const size_t end = from + std::min(limit, text.size() - from);
  size_t pos = from;
  while (pos < end && keep(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos - from;
}

}  // namespace

void appendXml(std::string& out, std::string_view text, size_t maxChars) {
  const XmlEscape rules{/*quotes=*/true, /*lineBreaks=*/true, XmlChars::XmlOnly, 1};
  size_t pos = 0, count = 0;
  while (true) {
    // The subtraction cannot wrap, because count never passes maxChars.
    const size_t run = runFrom(text, pos, maxChars - count, isPlainXml);
    out.append(text.data() + pos, run);
    pos += run;
    count += run;
    if (pos == text.size() || count == maxChars) return;
    // One character that is escaped, dropped or several bytes long.
    const size_t start = pos;
    // A dropped character does not count towards maxChars. The loop relies on pos having moved
    // even then.
    if (!nextXmlChar(text, pos)) continue;
    // An escaped character counts once, however long its entity: "a&b" cut to 2 keeps "a" and the
    // whole entity for "&".
    appendXmlEscaped(out, text.substr(start, pos - start), rules);
    ++count;
  }
}

std::string xmlText(std::string_view text) {
  std::string out;
  appendXml(out, text);
  return out;
}

bool hasXmlText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size())
    if (nextXmlChar(text, pos)) return true;
  return false;
}

void cleanFreeText(std::string& out, std::string_view text, size_t maxChars) {
  // Cleared before reading, so `text` must not be a view into `out`.
  out.clear();
  size_t pos = 0, count = 0;
  while (pos < text.size() && count < maxChars) {
    const size_t run = runFrom(text, pos, maxChars - count, isAllowedAscii);
    out.append(text.data() + pos, run);
    pos += run;
    count += run;
    if (pos == text.size() || count == maxChars) break;
    const size_t start = pos;
    if (!nextXmlChar(text, pos)) continue;
    out.append(text.substr(start, pos - start));
    ++count;
  }
  // Removed after the cut, so the result can be shorter than maxChars: "ab:86:cdef" with 8 becomes
  // "ab:86:cd", then "abcd".
  size_t at = out.find(":86:");
  if (at != std::string::npos) out.erase(at, 4);
}

std::string_view leftChars(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < text.size(); ++n) platform::decodeUtf8(text, pos);
  return text.substr(0, pos);
}

std::string_view rightChars(std::string_view text, size_t count) {
  size_t total = 0;
  for (size_t pos = 0; pos < text.size(); ++total) platform::decodeUtf8(text, pos);
  // Without this return, total - count would wrap around for a short text. With "ABCDE" and 2,
  // three characters are skipped and "DE" remains.
  if (total <= count) return text;
  size_t pos = 0;
  for (size_t n = 0; n < total - count; ++n) platform::decodeUtf8(text, pos);
  return text.substr(pos);
}

std::string xmlTextMax(std::string_view text, size_t maxChars) {
  std::string out;
  appendXml(out, text, maxChars);
  return out;
}

bool looksLikeIban(std::string_view t) {
  // Four fixed characters plus 1 to 30 more. Only the form is tested, not the check digits.
  if (t.size() < 5 || t.size() > 34) return false;
  if (!isUpper(t[0]) || !isUpper(t[1]) || !isDigit(t[2]) || !isDigit(t[3])) return false;
  for (size_t i = 4; i < t.size(); ++i)
    if (!isAlnum(t[i])) return false;
  return true;
}

std::string_view datePart(std::string_view text) {
  if (text.size() <= 10) return text;
  char next = text[10];
  bool timeOrZone = next == 'T' || next == ' ' || next == '+' || next == '-' || next == 'Z';
  // "2017-04-11T10:00" gives "2017-04-11"; with an impossible date in front, the whole text comes
  // back.
  return timeOrZone && parseIsoDate(text.substr(0, 10)) ? text.substr(0, 10) : text;
}

std::string_view entryDate(std::string_view text) {
  if (text.size() < 10 || !parseIsoDate(text.substr(0, 10))) return {};
  std::string_view rest = text.substr(10);
  if (rest.empty() || rest == "Z") return text;
  bool zone = rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && isDigit(rest[1]) && isDigit(rest[2]) &&
              rest[3] == ':' && isDigit(rest[4]) && isDigit(rest[5]);
  if (zone) return text;
  // A date-time loses its zone along with its time: "2017-04-11T10:00:00+02:00" gives
  // "2017-04-11".
  if (rest[0] == 'T' || rest[0] == ' ') return text.substr(0, 10);
  return {};
}

}  // namespace tallymar::camt
