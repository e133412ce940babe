// SepaPain001::Write: the model as a pain.001.001.03 credit-transfer initiation.
#include "sepa/pain001.h"

#include <vector>

#include "platform/plain_text.h"
#include "store/amounts.h"
#include "writers/sepa/bic_lookup.h"
#include "writers/sepa/pain_writer_support.h"

using namespace tallymar::sepa::detail;

namespace {

// An empty BIC is looked up from the IBAN and stored when the lookup knows it; an
// unknown bank leaves it empty, and the agent block then says NOTPROVIDED.
const std::string& bicOrLookup(std::string& bic, const std::string& iban) {
  if (bic.empty()) {
    std::string found = SEPAtoolsMOD::sBIClookup(iban);
    if (found != SEPAtoolsMOD::kNoBIC) bic = std::move(found);
  }
  return bic;
}

}  // namespace

void SepaPain001::Write() {
  const StartTime start = StartTime::now();
  PainOutput out(fSEPAfile, *fJob);

  const BatchGroups groups = groupByBatch(TRANSACTIONS, BATCHES.size(), out);

  openDocument(out, "pain.001.001.03", "CstmrCdtTrfInitn");
  writeGroupHeader(out, HEADid, orDefault(HEADcrtdateTime, start.dateTime), groups, HEADinitpartyNM);

  for (size_t b = 0; b < BATCHES.size(); ++b) {
    PAIN01batch& batch = BATCHES[b];
    const int64_t batchNr = static_cast<int64_t>(b) + 1;

    out.line(2, "<PmtInf>");
    out.element(3, "PmtInfId", orDefault(batch.BATCHid, start.stamp + tallymar::zeroPad(batchNr, 4)));
    out.element(3, "PmtMtd", orDefault(batch.BATCHmethod, "TRF"));
    out.line(3, "<BtchBookg>false</BtchBookg>");
    out.element(3, "NbOfTxs", std::to_string(groups.members[b].size()));
    out.element(3, "CtrlSum", centsText(groups.cents[b]));
    out.line(3, "<PmtTpInf>");
    out.line(4, "<SvcLvl>");
    out.element(5, "Cd", orDefault(batch.BATCHservice, "SEPA"));
    out.line(4, "</SvcLvl>");
    out.line(3, "</PmtTpInf>");
    out.element(3, "ReqdExctnDt", orDefault(batch.BATCHexecuteDate, start.date));

    writeParty(out, 3, "Dbtr", batch.DEBTORname, batch.DEBTORadres, batch.DEBTORcountry);
    writeAccount(out, 3, "DbtrAcct", batch.DEBTORiban, /*withCurrency=*/true);
    writeAgent(out, 3, "DbtrAgt", bicOrLookup(batch.DEBTORbic, batch.DEBTORiban));
    out.element(3, "ChrgBr", orDefault(batch.BATCHChrgBr, "SLEV"));

    for (size_t i : groups.members[b]) {
      PAIN01transactions& tx = TRANSACTIONS[i];
      out.line(3, "<CdtTrfTxInf>");
      out.line(4, "<PmtId>");
      out.element(5, "EndToEndId",
                  orDefault(tx.TRANSEndToEndId, start.day + tallymar::zeroPad(static_cast<int64_t>(i), 5)));
      out.line(4, "</PmtId>");
      out.line(4, "<Amt>");
      out.line(5, "<InstdAmt Ccy=\"EUR\">" + centsText(toCents(tx.TRANSamount)) + "</InstdAmt>");
      out.line(4, "</Amt>");
      writeAgent(out, 4, "CdtrAgt", bicOrLookup(tx.CREDITORbic, tx.CREDITORiban));
      writeParty(out, 4, "Cdtr", tx.CREDITORname, tx.CREDITORadres, tx.CREDITORcountry);
      writeAccount(out, 4, "CdtrAcct", tx.CREDITORiban, /*withCurrency=*/false);
      out.line(4, "<RmtInf>");
      out.element(5, "Ustrd", tx.TRANSdescription);
      out.line(4, "</RmtInf>");
      out.line(3, "</CdtTrfTxInf>");
      out.checkCancel();
    }
    out.line(2, "</PmtInf>");
    out.checkCancel();
  }

  closeDocument(out, "CstmrCdtTrfInitn");
  out.commit();
}
