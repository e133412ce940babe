#pragma once
// Plain text operations: trimming, splitting, joining, replacing, padding and
// repeating, and the quoting of a value in a message.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallymar {

std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);
std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
// `text` with each mark of `values` ("XXX") replaced by its value, in one pass, so
// that a value holding a mark's letters stays as it is.
std::string fillMarks(std::string_view text,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// Zero-padded decimal digits of `value` to at least `width` digits.
std::string zeroPad(int64_t value, int width);
// The text repeated `count` times (empty for count <= 0).
std::string repeatText(std::string_view text, int64_t count);
// `count` TAB characters.
std::string sTabs(int64_t count);

// A value from a file as a message quotes it: in single quotes, each control
// character shown as "?" so the message stays one harmless line.
std::string quotedValue(std::string_view text);

}  // namespace tallymar
