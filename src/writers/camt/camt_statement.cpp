// The head of each statement (identification, sequence number, creation time and
// period) and its account block.
#include "platform/plain_text.h"
#include "store/facade.h"
#include "store/xml_text.h"
#include "writers/camt/camt_export.h"
#include "writers/camt/camt_xml_text.h"

namespace tallymar::camt {

void ExportRun::writeStatementHead(std::string_view statementId) {
  out_.line(2, "<Stmt>");
  ++ordinal_;

  const RunMoment& m = moment_;
  std::string id;
  switch (variant_) {
    case 1:
      id = m.dateTimeDigits() + "0130000001";
      break;
    case 2:
      id = xmlTextMax(std::string(rightChars(xmlAllowed(keyIban_), 10)) + "." + m.dateWithHyphens(), 35);
      break;
    case 3:
      id = "CAMT0530000000000000" + zeroPad(ordinal_, 4);
      break;
    case 4:
    case 66:
      id = m.dateTimeDigits() + "000000000";
      break;
    case 5:
      id = xmlTextMax(keyIban_ + "." + m.dateWithHyphens(), 35);
      break;
    case 7:
      id = m.year + m.month + m.day + m.hour + m.minute + "0/1";
      break;
    default:
      // The statement's own identification; readers that store none leave a
      // statement without one, which the schema does not allow.
      id = xmlTextMax(statementId, 35);
      if (id.empty()) id = m.dateTimeDigits() + zeroPad(ordinal_, 5);
      break;
  }
  out_.line(3, "<Id>", id, "</Id>");

  switch (variant_) {
    case 2:
      out_.line(3, "<ElctrncSeqNb>0000000000000", zeroPad(ordinal_, 5), "</ElctrncSeqNb>");
      break;
    case 3:
      out_.line(3, "<ElctrncSeqNb>", zeroPad(ordinal_, 5), "</ElctrncSeqNb>");
      break;
    case 4:
    case 66:
      out_.line(3, "<ElctrncSeqNb>", zeroPad(ordinal_, 3), "</ElctrncSeqNb>");
      break;
    case 5:
      out_.line(3, "<ElctrncSeqNb>1</ElctrncSeqNb>");
      break;
    case 7:
      out_.line(3, "<LglSeqNb>1</LglSeqNb>");
      break;
    default:
      break;
  }
  out_.line(3, "<CreDtTm>", timestamp_, "</CreDtTm>");
}

void ExportRun::writeStatementPeriod() {
  if (variant_ != 1 && variant_ != 4 && variant_ != 66 && variant_ != 7) return;
  out_.line(3, "<FrToDt>");
  out_.line(4, "<FrDtTm>", openingDate_, "T00:00:00</FrDtTm>");
  out_.line(4, "<ToDtTm>", xmlText(lastDate_), "T23:59:59</ToDtTm>");
  out_.line(3, "</FrToDt>");
}

void ExportRun::writeAccountId(int depth, std::string_view account) {
  out_.line(depth, "<Id>");
  // An account number that is no IBAN (a domestic number, as MT940, OFX and CODA
  // files often carry) goes into the schema's generic identification.
  if (account.empty() || looksLikeIban(account)) {
    out_.line(depth + 1, "<IBAN>", Xml{account}, "</IBAN>");
  } else {
    out_.line(depth + 1, "<Othr>");
    out_.line(depth + 2, "<Id>", Xml{account, 34}, "</Id>");
    out_.line(depth + 1, "</Othr>");
  }
  out_.line(depth, "</Id>");
}

void ExportRun::writeAccount() {
  out_.line(3, "<Acct>");
  writeAccountId(4, keyIban_);
  if (variant_ == 1 || variant_ == 99) {
    out_.line(4, "<Tp>");
    out_.line(5, "<Cd>CACC</Cd>");
    out_.line(4, "</Tp>");
  }
  if (!currencyText_.empty()) out_.line(4, "<Ccy>", currencyText_, "</Ccy>");
  if (variant_ == 3 || variant_ == 7) out_.line(4, "<Nm>company name</Nm>");
  if (variant_ == 4 || variant_ == 66) {
    out_.line(4, "<Ownr>");
    out_.line(5, "<Nm>company name</Nm>");
    out_.line(4, "</Ownr>");
  }
  if (variant_ == 1 || variant_ == 2 || variant_ == 5 || variant_ == 7) {
    std::string bic;
    if (variant_ == 1)
      bic = "INGBNL2A";
    else if (variant_ == 2)
      bic = "ABNANL2A";
    else
      bic = xmlText(facade_.sGETBIC(keyIban_));
    if (!bic.empty()) {
      out_.line(4, "<Svcr>");
      out_.line(5, "<FinInstnId>");
      out_.line(6, "<BIC>", bic, "</BIC>");
      out_.line(5, "</FinInstnId>");
      out_.line(4, "</Svcr>");
    }
  }
  out_.line(3, "</Acct>");
}

}  // namespace tallymar::camt
