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

// The day of a date text: its first ten characters, "YYYY-MM-DD" of a date that
// may carry a time after it.
inline std::string_view dayPart(std::string_view date) { return date.substr(0, 10); }

// A day "YYYY-MM-DD" (the first ten characters of `text`) as the number YYYYMMDD,
// which orders days as their texts do; none where those characters do not have
// the shape of a day (four digits, a dash, two, a dash, two; the calendar is not
// asked). Asked for every row the statements' balances are worked out of.
inline std::optional<int32_t> dayNumber(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int32_t number = 0;
  for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    number = number * 10 + (text[k] - '0');
  }
  return number;
}

// The text "YYYY-MM-DD" of a day number YYYYMMDD (as dayNumber gives it), made
// without an allocation: days are turned back into text where many are compared.
class DayText {
 public:
  explicit DayText(int32_t number) {
    for (int k = 9; k >= 0; --k) {
      if (k == 4 || k == 7) {
        text_[k] = '-';
        continue;
      }
      text_[k] = static_cast<char>('0' + number % 10);
      number /= 10;
    }
  }
  std::string_view view() const { return {text_, sizeof text_}; }

 private:
  char text_[10];
};

// The YYMMDD of an MT940 statement: characters 3-4, 6-7 and 9-10 of a
// "YYYY-MM-DD" text, whatever of them it has (a character of UTF-8 text whole).
std::string sGetMT940date(std::string_view date);

}  // namespace tallymar
