// SepaPain008::Write: the model as a pain.008.001.02 direct-debit initiation.
#include "sepa/pain008.h"

#include <vector>

#include "store/text_helpers.h"
#include "writers/sepa/pain_writer_support.h"

using namespace tallymar::sepa::detail;

namespace {

// Stores `fallback` into an empty model property, so a second run writes the same.
const std::string& orDefault(std::string& property, std::string_view fallback) {
  if (property.empty()) property = std::string(fallback);
  return property;
}

void writeParty(PainOutput& out, int64_t tabs, std::string_view tag, const std::string& name,
                const std::vector<std::string>& address, const std::string& country) {
  out.line(tabs, "<" + std::string(tag) + ">");
  out.element(tabs + 1, "Nm", name);
  if (!address.empty()) {
    out.line(tabs + 1, "<PstlAdr>");
    for (const std::string& adrLine : address) {
      out.element(tabs + 2, "AdrLine", adrLine);
      PainOutput::checkCancel();
    }
    out.line(tabs + 1, "</PstlAdr>");
    out.element(tabs + 1, "CtryOfRes", country);
  }
  out.line(tabs, "</" + std::string(tag) + ">");
}

}  // namespace

void SepaPain008::Write() {
  const StartTime start = StartTime::now();
  PainOutput out(fSEPAfile);

  // The debits of each batch, in array order. A debit whose BATCHnr names no batch
  // is not written, and so is neither counted nor summed.
  std::vector<std::vector<size_t>> members(BATCHES.size());
  int64_t groupCount = 0;
  int64_t groupCents = 0;
  for (size_t i = 0; i < TRANSACTIONS.size(); ++i) {
    int64_t nr = TRANSACTIONS[i].BATCHnr;
    if (nr >= 1 && static_cast<uint64_t>(nr) <= BATCHES.size()) {
      members[static_cast<size_t>(nr - 1)].push_back(i);
      ++groupCount;
      groupCents = addCents(groupCents, toCents(TRANSACTIONS[i].TRANSamount));
    }
    PainOutput::checkCancel();
  }

  out.line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
  out.line(0,
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
  out.line(1, "<CstmrDrctDbtInitn>");
  out.line(2, "<GrpHdr>");
  out.element(3, "MsgId", HEADid);
  out.element(3, "CreDtTm", orDefault(HEADcrtdateTime, start.dateTime));
  out.element(3, "NbOfTxs", std::to_string(groupCount));
  out.element(3, "CtrlSum", centsText(groupCents));
  out.line(3, "<InitgPty>");
  out.element(4, "Nm", HEADinitpartyNM);
  out.line(3, "</InitgPty>");
  out.line(2, "</GrpHdr>");

  for (size_t b = 0; b < BATCHES.size(); ++b) {
    PAIN08batch& batch = BATCHES[b];
    const int64_t batchNr = static_cast<int64_t>(b) + 1;
    int64_t batchCents = 0;
    for (size_t i : members[b]) batchCents = addCents(batchCents, toCents(TRANSACTIONS[i].TRANSamount));

    out.line(2, "<PmtInf>");
    out.element(3, "PmtInfId", orDefault(batch.BATCHid, start.stamp + tallymar::zeroPad(batchNr, 4)));
    out.element(3, "PmtMtd", orDefault(batch.BATCHmethod, "DD"));
    out.element(3, "BtchBookg", orDefault(batch.BATCHBtchBookg, "true"));
    out.element(3, "NbOfTxs", std::to_string(members[b].size()));
    out.element(3, "CtrlSum", centsText(batchCents));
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
    out.line(3, "<CdtrAcct>");
    out.line(4, "<Id>");
    out.element(5, "IBAN", batch.CREDITORiban);
    out.line(4, "</Id>");
    out.line(4, "<Ccy>EUR</Ccy>");
    out.line(3, "</CdtrAcct>");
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

    for (size_t i : members[b]) {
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
      out.line(4, "<DbtrAcct>");
      out.line(5, "<Id>");
      out.element(6, "IBAN", tx.DEBTORiban);
      out.line(5, "</Id>");
      out.line(4, "</DbtrAcct>");
      out.line(4, "<RmtInf>");
      out.element(5, "Ustrd", tx.TRANSdescription);
      out.line(4, "</RmtInf>");
      out.line(3, "</DrctDbtTxInf>");
      PainOutput::checkCancel();
    }
    out.line(2, "</PmtInf>");
    PainOutput::checkCancel();
  }

  out.line(1, "</CstmrDrctDbtInitn>");
  out.line(0, "</Document>");
  out.commit();
}
