/*
 * Checks, converts and writes calendar dates. Arithmetic goes through a day count: daysFromCivil
 * turns a date into days since 1970-01-01 and civilFromDays turns it back, with addDays and the
 * weekday built on them. Only parseIsoDate checks against the calendar; the other conversions take
 * the fields as given.
 */
#include "store/values/dates.h"

#include <algorithm>
#include <cstdio>

#include "platform/utf8_text.h"

namespace tallymar {

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index; the 0 means that no day is valid in such a month.
  if (m < 1 || m > 12) return 0;
  return (m == 2 && isLeapYear(y)) ? 29 : kDays[m - 1];
}

bool isValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m); }

static bool digits(std::string_view s, size_t from, size_t n, int& out) {
  out = 0;
  for (size_t i = from; i < from + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

std::optional<CivilDate> parseIsoDate(std::string_view t, bool prefixOnly) {
  if (t.size() < 10 || (!prefixOnly && t.size() != 10)) return std::nullopt;
  CivilDate d;
  if (!digits(t, 0, 4, d.year) || t[4] != '-' || !digits(t, 5, 2, d.month) || t[7] != '-' || !digits(t, 8, 2, d.day))
    return std::nullopt;
  // The shape alone would let "2023-02-29" or year 0000 through.
  if (!isValidDate(d.year, d.month, d.day)) return std::nullopt;
  return d;
}

std::string formatIsoDate(const CivilDate& d) {
  // Written by hand for the usual years: every MT940 entry formats two dates.
  if (d.year >= 0 && d.year <= 9999 && d.month >= 0 && d.month <= 99 && d.day >= 0 && d.day <= 99) {
    char buf[10] = {static_cast<char>('0' + d.year / 1000),      static_cast<char>('0' + d.year / 100 % 10),
                    static_cast<char>('0' + d.year / 10 % 10),   static_cast<char>('0' + d.year % 10),
                    '-',
                    static_cast<char>('0' + d.month / 10),       static_cast<char>('0' + d.month % 10),
                    '-',
                    static_cast<char>('0' + d.day / 10),         static_cast<char>('0' + d.day % 10)};
    // The buffer has no closing zero, so its size must be passed.
    return std::string(buf, sizeof buf);
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// Howard Hinnant's days_from_civil / civil_from_days.
int64_t daysFromCivil(const CivilDate& d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before.
  int64_t y = d.year - (d.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // falls in era -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (d.month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing. On the last day of an era, 146096, this gives 145999
  // / 365 = 399; without the final term it would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

CivilDate addDays(const CivilDate& d, int64_t days) { return civilFromDays(daysFromCivil(d) + days); }

int weekdaySundayFirst(const CivilDate& d) {
  int64_t z = daysFromCivil(d);  // 1970-01-01 was a Thursday
  // The remainder is negative before 1970, hence the added 7: day -1 gives 3, a Wednesday.
  int64_t w = (z % 7 + 7 + 4) % 7;  // 0 Sunday
  return static_cast<int>(w) + 1;
}

std::string sGetMT940date(std::string_view date) {
  std::string out;
  // A stored date is ASCII: its first ten characters are its first ten bytes.
  const size_t head = std::min<size_t>(date.size(), 10);
  // Ten characters ending at byte ten means one byte each, so indexes can be used directly:
  // "2024-03-15" gives "240315", and "2024-03" gives "2403".
  if (platform::utf8Advance(date, 0, head) == head) {
    for (size_t index : {2u, 3u, 5u, 6u, 8u, 9u})
      if (index < head) out.push_back(date[index]);
    return out;
  }
  size_t pos = 0;
  for (size_t index = 0; pos < date.size() && index < 10; ++index) {
    // Steps by whole characters, so one of several bytes counts as one position and is copied
    // uncut.
    size_t next = platform::utf8Advance(date, pos, 1);
    if (index == 2 || index == 3 || index == 5 || index == 6 || index == 8 || index == 9)
      out.append(date, pos, next - pos);
    pos = next;
  }
  return out;
}

}  // namespace tallymar
