// SepaPain008::Write: the model as a pain.008.001.02 direct-debit initiation.
#include "sepa/pain008.h"

#include <string_view>

#include "writers/sepa/pain_writer_support.h"

using namespace tallymar::sepa::detail;

namespace {

// What a direct debit writes where the two messages differ: the creditor's side,
// the local instrument, sequence and creditor scheme on the batch, the debtor's
// side and the mandate on each debit.
struct DirectDebit {
  static constexpr std::string_view kMessageType = "pain.008.001.02";
  static constexpr std::string_view kInitiation = "CstmrDrctDbtInitn";
  static constexpr std::string_view kMethod = "DD";
  static constexpr std::string_view kTransaction = "DrctDbtTxInf";

  static void batchBooking(PainOutput& out, PAIN08batch& batch) {
    out.element(3, "BtchBookg", orDefault(batch.BATCHBtchBookg, "true"));
  }

  static void paymentType(PainOutput& out, PAIN08batch& batch) {
    out.line(4, "<LclInstrm>");
    out.element(5, "Cd", orDefault(batch.BATCHincassoINSTR, "CORE"));
    out.line(4, "</LclInstrm>");
    out.element(4, "SeqTp", orDefault(batch.BATCHsequence, "FRST"));
  }

  static void batchSide(PainOutput& out, PAIN08batch& batch, const StartTime& start) {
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
  }

  static void transaction(PainOutput& out, PAIN08transactions& tx) {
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
  }
};

}  // namespace

void SepaPain008::Write() { writeMessage<DirectDebit>(*this); }
