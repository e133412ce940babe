// SepaPain001::Write: the model as a pain.001.001.03 credit-transfer initiation.
#include "sepa/pain001.h"

#include <string>
#include <string_view>
#include <utility>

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

// What a credit transfer writes where the two messages differ: the debtor's side
// on the batch, the creditor's on each transfer.
struct CreditTransfer {
  static constexpr std::string_view kMessageType = "pain.001.001.03";
  static constexpr std::string_view kInitiation = "CstmrCdtTrfInitn";
  static constexpr std::string_view kMethod = "TRF";
  static constexpr std::string_view kTransaction = "CdtTrfTxInf";

  static void batchBooking(PainOutput& out, PAIN01batch&) { out.line(3, "<BtchBookg>false</BtchBookg>"); }

  static void paymentType(PainOutput&, PAIN01batch&) {}

  static void batchSide(PainOutput& out, PAIN01batch& batch, const StartTime& start) {
    out.element(3, "ReqdExctnDt", orDefault(batch.BATCHexecuteDate, start.date));
    writeParty(out, 3, "Dbtr", batch.DEBTORname, batch.DEBTORadres, batch.DEBTORcountry);
    writeAccount(out, 3, "DbtrAcct", batch.DEBTORiban, /*withCurrency=*/true);
    writeAgent(out, 3, "DbtrAgt", bicOrLookup(batch.DEBTORbic, batch.DEBTORiban));
    out.element(3, "ChrgBr", orDefault(batch.BATCHChrgBr, "SLEV"));
  }

  static void transaction(PainOutput& out, PAIN01transactions& tx) {
    out.line(4, "<Amt>");
    out.line(5, "<InstdAmt Ccy=\"EUR\">" + centsText(toCents(tx.TRANSamount)) + "</InstdAmt>");
    out.line(4, "</Amt>");
    writeAgent(out, 4, "CdtrAgt", bicOrLookup(tx.CREDITORbic, tx.CREDITORiban));
    writeParty(out, 4, "Cdtr", tx.CREDITORname, tx.CREDITORadres, tx.CREDITORcountry);
    writeAccount(out, 4, "CdtrAcct", tx.CREDITORiban, /*withCurrency=*/false);
  }
};

}  // namespace

void SepaPain001::Write() { writeMessage<CreditTransfer>(*this); }
