/*
 * Turns doubles into fixed-point text and adds separators for display. formatGroupedNumber() takes
 * its digits from formatFixed(), which writes "." whatever the locale, and copies them with the
 * separators it is given. The user's locale is one shared value behind a mutex, filled from the
 * environment on first use unless a caller has set it before.
 */
#include "platform/number_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>

namespace tallymar {

std::string formatFixed(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  // The largest double has 309 digits before the point, so with sign and point up to 89 decimals
  // fit for every finite value.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string out(buf, r.ptr);
  // A negative value that rounds to zero is written without a sign.
  if (!out.empty() && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

}  // namespace tallymar

namespace tallymar::platform {

namespace {
std::mutex g_mutex;
std::optional<NumberLocale> g_user;
}  // namespace

NumberLocale cNumberLocale() { return NumberLocale{".", ""}; }

NumberLocale environmentNumberLocale() {
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc) return cNumberLocale();
  NumberLocale out;
  // Both texts belong to loc, so they are copied into out before freelocale().
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  const char* thousands = nl_langinfo_l(THOUSEP, loc);
  out.decimalPoint = (radix && *radix) ? radix : ".";
  out.thousandsSeparator = thousands ? thousands : "";
  freelocale(loc);
  return out;
}

NumberLocale userNumberLocale() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_user) g_user = environmentNumberLocale();
  return *g_user;
}

void setUserNumberLocale(const NumberLocale& locale) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_user = locale;
}

std::string formatGroupedNumber(double value, int decimals, const NumberLocale& locale) {
  const std::string plain = formatFixed(value, decimals);  // "-1234.50": "." point, no grouping
  size_t begin = (!plain.empty() && plain[0] == '-') ? 1 : 0;
  size_t point = plain.find('.');
  size_t intEnd = point == std::string::npos ? plain.size() : point;

  std::string out;
  out.reserve(plain.size() + (intEnd - begin) / 3 * locale.thousandsSeparator.size() + locale.decimalPoint.size());
  if (begin) out += '-';
  for (size_t i = begin; i < intEnd; ++i) {
    // intEnd - i is the number of integer digits still to write: "1234567" gets separators before
    // "2" and "5", and i > begin keeps one from standing in front of "123456".
    if (i > begin && (intEnd - i) % 3 == 0) out += locale.thousandsSeparator;
    out += plain[i];
  }
  if (point != std::string::npos) {
    out += locale.decimalPoint;
    out.append(plain, point + 1, std::string::npos);
  }
  return out;
}

}  // namespace tallymar::platform
