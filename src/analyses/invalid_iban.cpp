// Counter-party IBANs of the scope that fail the IBAN check.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "analyses/aggregation.h"
#include "analyses/analysis_support.h"
#include "analyses/iban.h"
#include "analyses/pelterix.h"
#include "store/modules.h"

namespace Pelterix {

Dataset DSongeldigeIBAN() {
  using tallymar::analyses::TextKey;
  Dataset ds;
  IBANclass check;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) {
    RIVIruFUNCT::sExtraInfo = RIVIruFUNCT::Tekst(360);
    return ds;
  }
  ds.AddHead("PartyIBAN", kText);
  // Each distinct stored value once, in the order of "GROUP BY PartyIBAN" (a
  // missing value first, then the texts byte by byte), gathered in one pass.
  std::vector<TextKey> values;
  try {
    const auto scope = tallymar::analyses::scopeWhere();
    auto st = db.prepare("SELECT PartyIBAN FROM Transactions" + scope.sql);
    tallymar::analyses::bindAll(st, scope.values);
    std::unordered_set<TextKey, tallymar::analyses::TextKeyHash> seen;
    TextKey key;
    while (st.step()) {
      key.read(st, 0);
      if (seen.insert(key).second) values.push_back(key);
    }
  } catch (const tallymar::db::Error&) {
    return ds;
  }
  std::sort(values.begin(), values.end());
  int64_t row = 0;
  for (const TextKey& value : values) {
    // Tested exactly as stored; a missing value is tested as the empty text.
    check.sIBAN = value.text;
    if (!check.bIBANvalid()) ds.AddCell(check.sIBAN, ++row, 1);
  }
  RIVIruFUNCT::sExtraInfo = RIVIruFUNCT::Tekst(360);
  return ds;
}

}  // namespace Pelterix
