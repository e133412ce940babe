// Transactions per day of the week, by booking date and by value date.
#include <string>
#include <string_view>

#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "platform/number_text.h"
#include "platform/text_case.h"
#include "store/program/modules.h"

namespace Pelterix {

namespace {

std::string dayName(int64_t digit) { return digit >= 0 && digit <= 6 ? RIVIruFUNCT::Tekst(338 + digit) : ""; }

}  // namespace

Dataset DSdayoftheweek() {
  Dataset ds;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) return ds;
  ds.AddHead(RIVIruFUNCT::Tekst(328), kCode);
  ds.AddHead("BookgDt", kWholeNumber);
  ds.AddHead("ValDt", kWholeNumber);
  // Counted in one pass over the scoped rows: strftime('%w') numbers the days
  // from Sunday ("0") to Saturday ("6") and gives nothing for a text that is no
  // date. With no row in scope the counts are empty (the database's sum of no
  // rows), with rows in scope a day without any is 0.
  int64_t byBooking[7] = {}, byValue[7] = {};
  int64_t rowsInScope = 0;
  try {
    const auto scope = tallymar::analyses::scopeWhere();
    auto st = db.prepare("SELECT strftime('%w', BookgDt), strftime('%w', ValDt) FROM Transactions" + scope.sql);
    tallymar::analyses::bindAll(st, scope.values);
    auto count = [&](int64_t* days, std::string_view digit) {
      if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '6') ++days[digit[0] - '0'];
    };
    while (st.step()) {
      ++rowsInScope;
      count(byBooking, st.textView(0));
      count(byValue, st.textView(1));
    }
  } catch (const tallymar::Failure&) {
    return ds;
  }
  auto cell = [&](int64_t n) { return rowsInScope > 0 ? std::to_string(n) : std::string(); };
  for (int d = 0; d < 7; ++d) {
    ds.AddCell(std::to_string(d) + " " + dayName(d), d + 1, 1);
    ds.AddCell(cell(byBooking[d]), d + 1, 2);
    ds.AddCell(cell(byValue[d]), d + 1, 3);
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
    return result;
  }
  return tallymar::analyses::showList(title, kTransactionDetails,
                                      {"strftime('%w', Transactions." + column + ") =?", {weekdayDigit}});
}

}  // namespace Pelterix
