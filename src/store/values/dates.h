#pragma once
// Calendar dates as the data set stores them: "YYYY-MM-DD" text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallymar {

struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  auto operator<=>(const CivilDate&) const = default;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);
bool isValidDate(int year, int month, int day);
// A strict "YYYY-MM-DD" date (the first 10 characters when `prefixOnly`).
std::optional<CivilDate> parseIsoDate(std::string_view text, bool prefixOnly = false);
std::string formatIsoDate(const CivilDate& d);
// Days since 1970-01-01 and back.
int64_t daysFromCivil(const CivilDate& d);
CivilDate civilFromDays(int64_t days);
CivilDate addDays(const CivilDate& d, int64_t days);
// 1 Sunday .. 7 Saturday.
int weekdaySundayFirst(const CivilDate& d);

// The YYMMDD of an MT940 statement: characters 3-4, 6-7 and 9-10 of a
// "YYYY-MM-DD" text, whatever of them it has (a character of UTF-8 text whole).
std::string sGetMT940date(std::string_view date);

}  // namespace tallymar
