// Counter-party IBANs of the scope that fail the IBAN check.
#include "analyses/analysis_support.h"
#include "analyses/iban.h"
#include "analyses/pelterix.h"
#include "store/modules.h"

namespace Pelterix {

Dataset DSongeldigeIBAN() {
  Dataset ds;
  IBANclass check;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) {
    RIVIruFUNCT::sExtraInfo = RIVIruFUNCT::Tekst(360);
    return ds;
  }
  ds.AddHead("PartyIBAN", kText);
  try {
    // Each distinct stored value once, tested exactly as stored.
    auto st = db.prepare("SELECT PartyIBAN FROM Transactions" + RIVIruFUNCT::sGetFilter(1) + " GROUP BY PartyIBAN");
    int64_t row = 0;
    while (st.step()) {
      check.sIBAN = st.text(0);
      if (!check.bIBANvalid()) ds.AddCell(check.sIBAN, ++row, 1);
    }
  } catch (const tallymar::db::Error&) {
    Dataset headOnly;
    headOnly.AddHead("PartyIBAN", kText);
    return headOnly;
  }
  RIVIruFUNCT::sExtraInfo = RIVIruFUNCT::Tekst(360);
  return ds;
}

}  // namespace Pelterix
