// SepaPain008::Write: the model as a pain.008.001.02 direct-debit initiation.
#include "sepa/pain008.h"

#include <vector>

#include "platform/plain_text.h"
#include "store/amounts.h"
#include "writers/sepa/pain_writer_support.h"

using namespace tallymar::sepa::detail;

void SepaPain008::Write() {
  const StartTime start = StartTime::now();
  PainOutput out(fSEPAfile, *fJob);

  const BatchGroups groups = groupByBatch(TRANSACTIONS, BATCHES.size(), out);

  openDocument(out, "pain.008.001.02", "CstmrDrctDbtInitn");
  writeGroupHeader(out, HEADid, orDefault(HEADcrtdateTime, start.dateTime), groups, HEADinitpartyNM);

  for (size_t b = 0; b < BATCHES.size(); ++b) {
    PAIN08batch& batch = BATCHES[b];
    const int64_t batchNr = static_cast<int64_t>(b) + 1;

    out.line(2, "<PmtInf>");
    out.element(3, "PmtInfId", orDefault(batch.BATCHid, start.stamp + tallymar::zeroPad(batchNr, 4)));
    out.element(3, "PmtMtd", orDefault(batch.BATCHmethod, "DD"));
    out.element(3, "BtchBookg", orDefault(batch.BATCHBtchBookg, "true"));
    out.element(3, "NbOfTxs", std::to_string(groups.members[b].size()));
    out.element(3, "CtrlSum", centsText(groups.cents[b]));
    out.line(3, "<PmtTpInf>");
    out.line(4, "<SvcLvl>");
    out.element(5, "Cd", orDefault(batch.BATCHservice, "SEPA"));
    out.line(4, "</SvcLvl>");
    out.line(4, "<LclInstrm>");
    out.element(5, "Cd", orDefault(batch.BATCHincassoINSTR, "CORE"));
    out.line(4, "</LclInstrm>");
    out.element(4, "SeqTp", orDefault(batch.BATCHsequence, "FRST"));
    out.line(3, "</PmtTpInf>");
    out.element(3, "ReqdColltnDt", orDefault(batch.BATCHcollectDate, start.date));

    writeParty(out, 3, "Cdtr", batch.CREDITORname, batch.CREDITORadres, batch.CREDITORcountry);
    writeAccount(out, 3, "CdtrAcct", batch.CREDITORiban, /*withCurrency=*/true);
    writeAgent(out, 3, "CdtrAgt", batch.CREDITORbic);
    out.element(3, "ChrgBr", orDefault(batch.BATCHChrgBr, "SLEV"));
    out.line(3, "<CdtrSchmeId>");
    out.line(4, "<Id>");
    out.line(5, "<PrvtId>");
    out.line(6, "<Othr>");
    out.element(7, "Id", batch.CREDITORidentifier);
    out.line(7, "<SchmeNm>");
    out.line(8, "<Prtry>SEPA</Prtry>");
    out.line(7, "</SchmeNm>");
    out.line(6, "</Othr>");
    out.line(5, "</PrvtId>");
    out.line(4, "</Id>");
    out.line(3, "</CdtrSchmeId>");

    for (size_t i : groups.members[b]) {
      PAIN08transactions& tx = TRANSACTIONS[i];
      out.line(3, "<DrctDbtTxInf>");
      out.line(4, "<PmtId>");
      out.element(5, "EndToEndId",
                  orDefault(tx.TRANSEndToEndId, start.day + tallymar::zeroPad(static_cast<int64_t>(i), 5)));
      out.line(4, "</PmtId>");
      out.line(4, "<InstdAmt Ccy=\"EUR\">" + centsText(toCents(tx.TRANSamount)) + "</InstdAmt>");
      out.line(4, "<DrctDbtTx>");
      out.line(5, "<MndtRltdInf>");
      out.element(6, "MndtId", tx.DEBTORmandaatID);
      out.element(6, "DtOfSgntr", tx.DEBTORmandaatDate);
      out.line(5, "</MndtRltdInf>");
      out.line(4, "</DrctDbtTx>");
      // The debtor's agent is required: a debit without a usable BIC names it NOTPROVIDED.
      writeAgent(out, 4, "DbtrAgt", tx.DEBTORbic);
      writeParty(out, 4, "Dbtr", tx.DEBTORname, tx.DEBTORadres, tx.DEBTORcountry);
      writeAccount(out, 4, "DbtrAcct", tx.DEBTORiban, /*withCurrency=*/false);
      out.line(4, "<RmtInf>");
      out.element(5, "Ustrd", tx.TRANSdescription);
      out.line(4, "</RmtInf>");
      out.line(3, "</DrctDbtTxInf>");
      out.checkCancel();
    }
    out.line(2, "</PmtInf>");
    out.checkCancel();
  }

  closeDocument(out, "CstmrDrctDbtInitn");
  out.commit();
}
