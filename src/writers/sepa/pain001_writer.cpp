// SepaPain001::Write: the model as a pain.001.001.03 credit-transfer initiation.
#include "sepa/pain001.h"

#include <vector>

#include "store/text_helpers.h"
#include "writers/sepa/bic_lookup.h"
#include "writers/sepa/pain_writer_support.h"

using namespace tallymar::sepa::detail;

namespace {

// Stores `fallback` into an empty model property, so a second run writes the same.
const std::string& orDefault(std::string& property, std::string_view fallback) {
  if (property.empty()) property = std::string(fallback);
  return property;
}

// An empty BIC is looked up from the IBAN and stored when the lookup knows it; an
// unknown bank leaves it empty, and the agent block then says NOTPROVIDED.
const std::string& bicOrLookup(std::string& bic, const std::string& iban) {
  if (bic.empty()) {
    std::string found = SEPAtoolsMOD::sBIClookup(iban);
    if (found != SEPAtoolsMOD::kNoBIC) bic = std::move(found);
  }
  return bic;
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

void SepaPain001::Write() {
  const StartTime start = StartTime::now();
  PainOutput out(fSEPAfile);

  // The transactions of each batch, in array order. A transaction whose BATCHnr
  // names no batch is not written, and so is neither counted nor summed.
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
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
  out.line(1, "<CstmrCdtTrfInitn>");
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
    PAIN01batch& batch = BATCHES[b];
    const int64_t batchNr = static_cast<int64_t>(b) + 1;
    int64_t batchCents = 0;
    for (size_t i : members[b]) batchCents = addCents(batchCents, toCents(TRANSACTIONS[i].TRANSamount));

    out.line(2, "<PmtInf>");
    out.element(3, "PmtInfId", orDefault(batch.BATCHid, start.stamp + tallymar::zeroPad(batchNr, 4)));
    out.element(3, "PmtMtd", orDefault(batch.BATCHmethod, "TRF"));
    out.line(3, "<BtchBookg>false</BtchBookg>");
    out.element(3, "NbOfTxs", std::to_string(members[b].size()));
    out.element(3, "CtrlSum", centsText(batchCents));
    out.line(3, "<PmtTpInf>");
    out.line(4, "<SvcLvl>");
    out.element(5, "Cd", orDefault(batch.BATCHservice, "SEPA"));
    out.line(4, "</SvcLvl>");
    out.line(3, "</PmtTpInf>");
    out.element(3, "ReqdExctnDt", orDefault(batch.BATCHexecuteDate, start.date));

    writeParty(out, 3, "Dbtr", batch.DEBTORname, batch.DEBTORadres, batch.DEBTORcountry);
    out.line(3, "<DbtrAcct>");
    out.line(4, "<Id>");
    out.element(5, "IBAN", batch.DEBTORiban);
    out.line(4, "</Id>");
    out.line(4, "<Ccy>EUR</Ccy>");
    out.line(3, "</DbtrAcct>");
    writeAgent(out, 3, "DbtrAgt", bicOrLookup(batch.DEBTORbic, batch.DEBTORiban));
    out.element(3, "ChrgBr", orDefault(batch.BATCHChrgBr, "SLEV"));

    for (size_t i : members[b]) {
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
      out.line(4, "<CdtrAcct>");
      out.line(5, "<Id>");
      out.element(6, "IBAN", tx.CREDITORiban);
      out.line(5, "</Id>");
      out.line(4, "</CdtrAcct>");
      out.line(4, "<RmtInf>");
      out.element(5, "Ustrd", tx.TRANSdescription);
      out.line(4, "</RmtInf>");
      out.line(3, "</CdtTrfTxInf>");
      PainOutput::checkCancel();
    }
    out.line(2, "</PmtInf>");
    PainOutput::checkCancel();
  }

  out.line(1, "</CstmrCdtTrfInitn>");
  out.line(0, "</Document>");
  out.commit();
}
