// Counter-party IBANs of the scope that fail the IBAN check.
#include <algorithm>
#include <string>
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
  // Each distinct stored value once, in the order of GROUP BY PartyIBAN (a missing
  // value first, then the texts byte by byte), gathered in one pass. A missing and
  // an empty value are two values, each tested as the empty text.
  std::vector<tallymar::analyses::TextKey> values;
  try {
    const auto scope = tallymar::analyses::scopeWhere();
    auto st = db.prepare("SELECT PartyIBAN FROM Transactions" + scope.sql);
    tallymar::analyses::bindAll(st, scope.values);
    std::unordered_set<tallymar::analyses::TextKey, tallymar::analyses::TextKeyHash> seen;
    tallymar::analyses::TextKey key;
    while (st.step()) {
      key.read(st, 0);
      if (seen.insert(key).second) values.push_back(key);
    }
  } catch (const tallymar::Failure&) {
    return ds;
  }
  std::sort(values.begin(), values.end());
  int64_t row = 0;
  for (const auto& value : values) {
    // Tested exactly as stored.
    check.sIBAN = value.text;
    if (!check.bIBANvalid()) ds.AddCell(check.sIBAN, ++row, 1);
  }
  return NotedList(std::move(ds), RIVIruFUNCT::Tekst(360));
}

}  // namespace Pelterix
