#include "platform/number_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <mutex>
#include <optional>

#include "store/text_helpers.h"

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
