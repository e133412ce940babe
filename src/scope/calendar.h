#pragma once
// The day grid of the calendar window (WindowDatepick) below its canvas: month and
// year lists, where each day is drawn, and which day a click picks.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tallymar::scope {

inline constexpr int kFirstYear = 1980;
inline constexpr int kLastYear = 2100;

// Month names by language code ("EN", "DE", "FR"; Dutch for any other code).
std::array<std::string, 12> monthNames(const std::string& language);
// The weekday header, Monday first, in every language.
const std::array<std::string, 7>& weekdayHeader();
// The year list: 1980 to 2100.
std::vector<std::string> yearRows();
// The year row to select for a date's year: a year outside the list is clamped into it.
int yearRow(int year);

struct MonthGrid {
  int iStartDay = 0;    // empty cells before day 1: 0 Monday ... 6 Sunday
  int iDagenMaand = 0;  // days of the month
};
MonthGrid monthGrid(int year, int month);

// The cell width for a canvas: 95% of it over seven columns, whole pixels.
int cellWidth(int canvasWidth);
// Where day `day` is drawn: x of its text and y of its baseline.
struct Point {
  int x = 0, y = 0;
};
Point dayPosition(const MonthGrid& grid, int day, int cellWidth);
// The day a release at (x, y) on the canvas picks; nothing on the header band, left of
// the first column, or on a cell without a day.
std::optional<int> dayAt(const MonthGrid& grid, int x, int y, int cellWidth);

}  // namespace tallymar::scope
