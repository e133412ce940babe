// Transactions per day of the week, by booking date and by value date.
#include <string>

#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace Pelterix {

namespace {

// Seven sums, Sunday ("0") to Saturday ("6") as strftime('%w') numbers the days.
std::string weekdayQuery(const std::string& column) {
  std::string sql = "Select ";
  for (int d = 0; d < 7; ++d) {
    if (d > 0) sql += ", ";
    sql += "SUM(case WHEN strftime('%w', " + column + ") = '" + std::to_string(d) + "' THEN 1 ELSE 0 END) AS DAY0" +
           std::to_string(d + 1);
  }
  return sql + " from Transactions" + RIVIruFUNCT::sGetFilter(1);
}

std::string dayName(int64_t digit) { return digit >= 0 && digit <= 6 ? RIVIruFUNCT::Tekst(338 + digit) : ""; }

}  // namespace

Dataset DSdayoftheweek() {
  Dataset ds;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) return ds;
  ds.AddHead(RIVIruFUNCT::Tekst(328), kCode);
  ds.AddHead("BookgDt", kWholeNumber);
  ds.AddHead("ValDt", kWholeNumber);
  std::string byBooking[7], byValue[7];
  try {
    auto booking = db.prepare(weekdayQuery("BookgDt"));
    auto value = db.prepare(weekdayQuery("ValDt"));
    if (!booking.step() || !value.step()) return ds;
    for (int d = 0; d < 7; ++d) {
      // A NULL sum (no row in scope) stays an empty cell.
      byBooking[d] = booking.text(d);
      byValue[d] = value.text(d);
    }
  } catch (const tallymar::db::Error&) {
    return ds;
  }
  for (int d = 0; d < 7; ++d) {
    ds.AddCell(std::to_string(d) + " " + dayName(d), d + 1, 1);
    ds.AddCell(byBooking[d], d + 1, 2);
    ds.AddCell(byValue[d], d + 1, 3);
  }
  return ds;
}

ResultList Showweekdaytransactions(const std::string& weekdayDigit, const std::string& dateColumn) {
  // The column name becomes SQL text, so only the two date columns are accepted.
  std::string column;
  for (const char* known : {"BookgDt", "ValDt"})
    if (tallymar::textEqualsIgnoreCase(dateColumn, known)) column = known;
  const std::string title = RIVIruFUNCT::Tekst(348) + " " + dayName(tallymar::leadingInteger(weekdayDigit)) + " " +
                            RIVIruFUNCT::Tekst(349) + " " + dateColumn;
  if (column.empty()) {
    ResultList result;
    result.sWindowName = title;
    result.Dshare = std::make_shared<Dataset>();
    HandOver(result);
    return result;
  }
  return tallymar::analyses::showList(title, kTransactionDetails,
                                      {"strftime('%w', Transactions." + column + ") =?", {weekdayDigit}});
}

}  // namespace Pelterix
