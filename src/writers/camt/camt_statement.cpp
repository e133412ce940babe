// The head of each statement (identification, sequence number, creation time and
// period) and its account block.
#include "platform/plain_text.h"
#include "store/job/facade.h"
#include "store/values/xml_text.h"
#include "writers/camt/camt_export.h"
#include "writers/camt/camt_xml_text.h"

namespace tallymar::camt {

// Opens the Stmt element and leaves it open for the account, balances and entries. Call it exactly
// once per statement: it advances ordinal_ before the identification and the sequence number use
// it, so the first statement is number 1.
void ExportRun::writeStatementHead(std::string_view statementId) {
  out_.line(2, "<Stmt>");
  ++ordinal_;

  const RunMoment& m = moment_;
  std::string id;
  switch (layout_.identification) {
    case Identification::kIng:
      id = m.dateTimeDigits() + "0130000001";
      break;
    case Identification::kAccountTail:
      // Built like the message identification, but from the account of the current statement
      // instead of that of the first row.
      id = xmlTextMax(std::string(rightChars(xmlAllowed(keyIban_), 10)) + "." + m.dateWithHyphens(), 35);
      break;
    case Identification::kFixedCounter:
      id = "CAMT0530000000000000" + zeroPad(ordinal_, 4);
      break;
    case Identification::kDateAndTime:
      id = m.dateTimeDigits() + "000000000";
      break;
    case Identification::kAccount:
      id = xmlTextMax(keyIban_ + "." + m.dateWithHyphens(), 35);
      break;
    case Identification::kTriodosMinute:
      id = m.year + m.month + m.day + m.hour + m.minute + "0/1";
      break;
    case Identification::kStored:
      // The statement's own identification; readers that store none leave a
      // statement without one, which the schema does not allow.
      id = xmlTextMax(statementId, 35);
      // The ordinal keeps the statements of one run apart: the third one in a run started on
      // 2024-03-05 at 09:07:02 gets "2024030509070200003".
      if (id.empty()) id = m.dateTimeDigits() + zeroPad(ordinal_, 5);
      break;
  }
  out_.line(3, "<Id>", id, "</Id>");

  // An empty element name means the variant writes no sequence number. Otherwise the fixed text
  // and the padded ordinal are joined: "24" with 3 digits gives "24007" for the seventh statement.
  if (const SequenceNumber& sequence = layout_.sequence; !sequence.element.empty()) {
    std::string number(sequence.fixed);
    if (sequence.ordinalDigits > 0) number += zeroPad(ordinal_, sequence.ordinalDigits);
    out_.line(3, "<", sequence.element, ">", number, "</", sequence.element, ">");
  }
  out_.line(3, "<CreDtTm>", timestamp_, "</CreDtTm>");
}

// The period covers whole days, from midnight of openingDate_ to the last second of lastDate_, in
// times without a UTC offset.
void ExportRun::writeStatementPeriod() {
  if (!layout_.period) return;
  out_.line(3, "<FrToDt>");
  out_.line(4, "<FrDtTm>", openingDate_, "T00:00:00</FrDtTm>");
  out_.line(4, "<ToDtTm>", xmlText(lastDate_), "T23:59:59</ToDtTm>");
  out_.line(3, "</FrToDt>");
}

// Shared by the statement's account and the counter-party's account in writeEntryDetails, which
// sit at different levels; hence the depth parameter.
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

// The schema fixes the order of the children (Id, Tp, Ccy, Nm, Ownr, Svcr), so the optional parts
// must stay in this sequence.
void ExportRun::writeAccount() {
  out_.line(3, "<Acct>");
  writeAccountId(4, keyIban_);
  if (layout_.accountTypeCode) {
    out_.line(4, "<Tp>");
    out_.line(5, "<Cd>CACC</Cd>");
    out_.line(4, "</Tp>");
  }
  if (!currencyText_.empty()) out_.line(4, "<Ccy>", currencyText_, "</Ccy>");
  switch (layout_.accountName) {
    case AccountName::kName:
      out_.line(4, "<Nm>company name</Nm>");
      break;
    case AccountName::kOwnerName:
      out_.line(4, "<Ownr>");
      out_.line(5, "<Nm>company name</Nm>");
      out_.line(4, "</Ownr>");
      break;
    case AccountName::kNone:
      break;
  }
  if (layout_.servicer) {
    // A BIC set by the variant wins; otherwise it is looked up from the account. If neither gives
    // one, the whole Svcr block is left out, so no empty BIC element is written.
    std::string bic(layout_.servicerBic);
    if (bic.empty()) bic = xmlText(CAMTMT940class::sGETBIC(keyIban_));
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
