/*
 * Fixes the decimals first and puts in the locale's separator last, so the trimming between them
 * can rely on "." as the point.
 */
#include "analyses/display_locale.h"

#include "platform/number_locale.h"

namespace tallymar::analyses {

namespace {
std::string withSeparator(std::string text, const DisplayLocale& locale) {
  size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, locale.decimalSeparator);
  return text;
}
}  // namespace

std::string formatTwoDecimals(double value, const DisplayLocale& locale) {
  return withSeparator(formatFixed(value, 2), locale);
}

std::string formatUpToTwoDecimals(double value, const DisplayLocale& locale) {
  // The point stops the loop below from eating zeros of the whole part: 100.00 shrinks to "100.",
  // then to "100".
  std::string text = formatFixed(value, 2);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.empty() || text == "-") text = "0";
  return withSeparator(text, locale);
}

std::string formatWhole(double value) { return formatFixed(value, 0); }

}  // namespace tallymar::analyses
