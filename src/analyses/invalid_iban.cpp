// Counter-party IBANs of the scope that fail the IBAN check.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analyses/aggregation.h"
#include "analyses/analysis_support.h"
#include "analyses/iban.h"
#include "analyses/pelterix.h"
#include "store/program/modules.h"

namespace Pelterix {

NotedList DSongeldigeIBAN() {
  Dataset ds;
  IBANclass check;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) return NotedList(std::move(ds), RIVIruFUNCT::Tekst(360));
  ds.AddHead("PartyIBAN", kText);
  // Each distinct stored value once, byte by byte, gathered in one pass. A missing
  // value and an empty one are one value, no account, listed once.
  std::vector<std::string> values;
  try {
    const auto scope = tallymar::analyses::scopeWhere();
    auto st = db.prepare("SELECT PartyIBAN FROM Transactions" + scope.sql);
    tallymar::analyses::bindAll(st, scope.values);
    std::unordered_set<std::string> seen;
    while (st.step()) {
      const std::string_view value = st.textView(0);
      if (seen.emplace(value).second) values.emplace_back(value);
    }
  } catch (const tallymar::Failure&) {
    return ds;
  }
  std::sort(values.begin(), values.end());
  int64_t row = 0;
  for (const std::string& value : values) {
    // Tested exactly as stored.
    check.sIBAN = value;
    if (!check.bIBANvalid()) ds.AddCell(check.sIBAN, ++row, 1);
  }
  return NotedList(std::move(ds), RIVIruFUNCT::Tekst(360));
}

}  // namespace Pelterix
