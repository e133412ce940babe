/*
 * Supplies the names, year rows and Monday-first layout of a month calendar. The grid from
 * monthGrid and one cell width go to both dayPosition and dayAt; the second turns the first's
 * point back into its day, so their offsets must change together.
 */
#include "scope/calendar.h"

#include <algorithm>

#include "store/values/dates.h"

namespace tallymar::scope {

std::array<std::string, 12> monthNames(const std::string& language) {
  if (language == "EN")
    return {"January", "February", "March",     "April",   "May",      "June",
            "July",    "August",   "September", "October", "November", "December"};
  if (language == "DE")
    return {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
            "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  if (language == "FR")
    return {"Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
            "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};
  return {"Januari", "Februari", "Maart",     "April",   "Mei",      "Juni",
          "Juli",    "Augustus", "September", "Oktober", "November", "December"};
}

const std::array<std::string, 7>& weekdayHeader() {
  static const std::array<std::string, 7> header = {"Ma", "Di", "Wo", "Do", "Vr", "Za", "Zo"};
  return header;
}

std::vector<std::string> yearRows() {
  std::vector<std::string> rows;
  for (int y = kFirstYear; y <= kLastYear; ++y) rows.push_back(std::to_string(y));
  return rows;
}

// A year out of range gets the first or last row, so the result always indexes yearRows.
int yearRow(int year) { return std::clamp(year, kFirstYear, kLastYear) - kFirstYear; }

// iStartDay counts the empty cells before day 1: Monday gives (2 + 5) % 7 = 0, Sunday (1 + 5) % 7
// = 6.
MonthGrid monthGrid(int year, int month) {
  MonthGrid g;
  // weekdaySundayFirst: 1 Sunday ... 7 Saturday; the grid counts from Monday.
  g.iStartDay = (weekdaySundayFirst(CivilDate{year, month, 1}) + 5) % 7;
  g.iDagenMaand = daysInMonth(year, month);
  return g;
}

int cellWidth(int canvasWidth) { return static_cast<int>(canvasWidth * 0.95 / 7); }

// With iStartDay 2 and cw 40, day 1 is cell 2, at x = 3 * 40 - 20 = 100, y = 35.
Point dayPosition(const MonthGrid& grid, int day, int cw) {
  const int cell = day + grid.iStartDay - 1;
  return {(cell % 7 + 1) * cw - 20, 35 + (cell / 7) * 20};
}

// Columns and rows count from 1 here: (100, 35) with cw 40 gives col 3 and row 1, so with
// iStartDay 2 day 1. Empty cells before or after the month give nothing.
std::optional<int> dayAt(const MonthGrid& grid, int x, int y, int cw) {
  if (cw <= 0) return std::nullopt;
  const int col = static_cast<int>(static_cast<double>(x + 20) / cw);
  const int row = static_cast<int>(static_cast<double>(y + 15) / 20 - 1);
  const int day = (row - 1) * 7 + col - grid.iStartDay;
  if (col >= 1 && day >= 1 && day <= grid.iDagenMaand) return day;
  return std::nullopt;
}

}  // namespace tallymar::scope
