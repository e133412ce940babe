// Benford's first-digit test, the amounts of one first digit, and the transactions
// of one amount.
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "analyses/aggregation.h"
#include "analyses/analysis_support.h"
#include "analyses/chisquare.h"
#include "analyses/pelterix.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "store/program/modules.h"

namespace Pelterix {

namespace {

// The leading digit of a row is the first character of its unsigned amount in
// cents written as text by the database; amounts below one cent begin with 0 and
// count for no digit. The text is made once per row and the digits are counted
// here: nine sums that each cast every amount to text cost nine times as much.
tallymar::analyses::ScopeSql digitQuery() {
  tallymar::analyses::ScopeSql query = tallymar::analyses::scopeContinuing("WHERE", "AND");
  const std::string& amount = tallymar::analyses::kRowAmount;
  query.sql = "SELECT substr(cast(abs(" + amount + " * 100) as text),1,1) FROM Transactions WHERE " + amount +
              " <> 0 " + query.sql;
  return query;
}

}  // namespace

NotedList DSbenfordLaw(bool, bool, const DisplayLocale& locale) {
  Dataset ds;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) return ds;
  ds.AddHead(RIVIruFUNCT::Tekst(329), kCode);
  ds.AddHead("Freq. IST", kWholeNumber);
  ds.AddHead("Freq. SOLL", kWholeNumber);
  ds.AddHead("% IST", kAmount);
  ds.AddHead("% SOLL", kAmount);
  int64_t observed[10] = {};
  int64_t total = 0;
  try {
    const auto query = digitQuery();
    auto st = db.prepare(query.sql);
    tallymar::analyses::bindAll(st, query.values);
    while (st.step()) {
      const std::string_view digit = st.textView(0);
      if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') ++observed[digit[0] - '0'];
    }
  } catch (const tallymar::Failure&) {
    return ds;
  }
  for (int d = 1; d <= 9; ++d) total += observed[d];

  double chiSquare = 0;
  double largestTerm = 0;
  int largestDigit = 0;
  const double n = static_cast<double>(total);
  for (int d = 1; d <= 9; ++d) {
    const double share = std::log(1.0 + 1.0 / d) / std::log(10.0);
    const double expected = n * share;
    ds.AddCell(std::to_string(d), d, 1);
    ds.AddCell(std::to_string(observed[d]), d, 2);
    ds.AddCell(tallymar::analyses::formatWhole(expected), d, 3);
    // Without counted rows there is nothing to deviate from: every term is 0.
    const double deviation = static_cast<double>(observed[d]) - expected;
    const double term = expected > 0 ? deviation * deviation / expected : 0.0;
    chiSquare += term;
    if (term > largestTerm) {
      largestTerm = term;
      largestDigit = d;
    }
    const double observedShare = total > 0 ? static_cast<double>(observed[d]) / n * 100.0 : 0.0;
    ds.AddCell(tallymar::formatShortest(observedShare), d, 4);
    ds.AddCell(tallymar::formatShortest(share * 100.0), d, 5);
  }

  std::string verdict = RIVIruFUNCT::Tekst(334) + " " + tallymar::analyses::formatTwoDecimals(chiSquare, locale) + " " +
                        RIVIruFUNCT::Tekst(335) + " " + tallymar::formatShortest(Chisquare::Pvalue(8, chiSquare)) +
                        ". ";
  // 15.51 is the 5 % critical value of chi-square with 8 degrees of freedom.
  if (chiSquare > 15.51)
    verdict += " " + RIVIruFUNCT::Tekst(336) + " " + std::to_string(largestDigit) + ".";
  else
    verdict += " " + RIVIruFUNCT::Tekst(337);
  return NotedList(std::move(ds), std::move(verdict));
}

ResultList ShowGetalfreqentie(int64_t digit, bool) {
  CAMTMT940::getal = digit;
  return tallymar::analyses::showList(RIVIruFUNCT::Tekst(346) + " " + std::to_string(digit), kAmountsOfFirstDigit, {});
}

ResultList ShowAMNT(const std::string& value) {
  // A text with a decimal comma (and perhaps grouping points) becomes a plain number.
  std::string amount = value;
  if (amount.find(',') != std::string::npos)
    amount = tallymar::replaceAll(tallymar::replaceAll(amount, ".", ""), ",", ".");
  Condition condition{"ABS(Amount) = ?", {}};
  // Amount is a computed column without affinity: only a number compares equal to it.
  if (auto number = tallymar::parseDouble(amount))
    condition.params.emplace_back(*number);
  else
    condition.params.emplace_back(amount);
  return tallymar::analyses::showList(RIVIruFUNCT::Tekst(345) + " " + amount, kTransactionDetails, condition);
}

}  // namespace Pelterix
