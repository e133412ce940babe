/*
 * Builds changed copies of texts byte by byte, without regard to the locale; trimView() alone
 * returns a view, valid only as long as the bytes it was given. split() and replaceAll() go on
 * searching behind the last match, so matches never overlap.
 */
#include "platform/plain_text.h"

namespace tallymar {

std::string_view trimView(std::string_view s) {
  // Most values have no blank at either end: they are returned as they are,
  // without the general search (this runs for every value of every import).
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  if (s.empty() || (!blank(s.front()) && !blank(s.back()))) return s;
  const char* ws = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::string trim(std::string_view s) { return std::string(trimView(s)); }

std::vector<std::string> split(std::string_view s, std::string_view separator) {
  std::vector<std::string> out;
  // An empty separator would be found at start again and again without moving it, so the loop
  // below would never end.
  if (separator.empty()) {
    out.emplace_back(s);
    return out;
  }
  size_t start = 0;
  while (true) {
    size_t p = s.find(separator, start);
    if (p == std::string_view::npos) {
      // The rest is added even when it is empty: "a,,b," gives "a", "", "b" and "", and an empty
      // text gives one empty part.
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

std::string quotedValue(std::string_view text) {
  std::string out("'");
  // The cast keeps bytes from 0x80 up, such as those of UTF-8 letters, from comparing as negative
  // and turning into "?".
  for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out += "'";
}

std::string fillMarks(std::string_view text,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool filled = false;
    for (const auto& [mark, value] : values) {
      // The first mark in the list that fits wins, so a longer mark must stand before one it
      // begins with: with "X" ahead of "XX", the text "XX" is filled twice.
      if (mark.empty() || text.compare(i, mark.size(), mark) != 0) continue;
      out += value;
      i += mark.size();
      filled = true;
      break;
    }
    if (!filled) out += text[i++];
  }
  return out;
}

std::string zeroPad(int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // The sign is not counted in width: -5 with width 3 gives "-005".
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

std::string repeatText(std::string_view text, int64_t count) {
  if (count <= 0 || text.empty()) return {};
  std::string out;
  out.reserve(text.size() * static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) out.append(text);
  return out;
}

std::string sTabs(int64_t count) { return repeatText("\t", count); }

}  // namespace tallymar
