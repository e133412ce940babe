// One entry per row: its head (reference, amount, direction, status, dates, servicer
// reference, bank transaction code) and its details (references, related party and
// its bank, remittance information, additional information).
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "writers/camt/camt_export.h"
#include "writers/camt/camt_xml_text.h"
#include "writers/sepa/bic_form.h"

namespace tallymar::camt {

namespace {

using tallymar::isDebit;

// A detail row of a batch is its own entry with the detail's amount, not the batch's.
double amountOf(const Row& row) {
  return entryAmount(row.text(Col::Details), row.real(Col::Amt), row.real(Col::AmtDtlsAmt));
}

// The element name of the counter-party: the stored role when it names one of the
// two parties the schema knows, else the other side of the entry's direction.
std::string_view partyRole(std::string_view storedType, std::string_view indicator) {
  if (textEqualsIgnoreCase(storedType, "Dbtr")) return "Dbtr";
  if (textEqualsIgnoreCase(storedType, "Cdtr")) return "Cdtr";
  bool credit = !indicator.empty() && (indicator[0] == 'C' || indicator[0] == 'c');
  return credit ? "Dbtr" : "Cdtr";
}

}  // namespace

void ExportRun::writeEntry(const Row& row) {
  int64_t number = job_.advance();
  writeEntryHead(row, number);
  writeEntryDetails(row);
}

void ExportRun::writeEntryHead(const Row& row, int64_t n) {
  out_.line(3, "<Ntry>");

  if (layout_.entryReferenceDigits > 0)
    out_.line(4, "<NtryRef>", Padded{n, layout_.entryReferenceDigits}, "</NtryRef>");
  else if (layout_.storedEntryReference && hasXmlText(row.text(Col::NtryRef)))
    out_.line(4, "<NtryRef>", Xml{row.text(Col::NtryRef), 35}, "</NtryRef>");

  std::string_view indicator = row.text(Col::CdtDbtInd);
  out_.line(4, "<Amt Ccy=\"", amountCurrency(), "\">", formatFixed(amountOf(row), decimals_), "</Amt>");
  out_.line(4, "<CdtDbtInd>", Xml{indicator}, "</CdtDbtInd>");
  if (layout_.reversalIndicator) out_.line(4, "<RvslInd>false</RvslInd>");
  if (layout_.statusAsCode) {
    out_.line(4, "<Sts>");
    out_.line(5, "<Cd>BOOK</Cd>");
    out_.line(4, "</Sts>");
  } else {
    out_.line(4, "<Sts>BOOK</Sts>");
  }

  // The dates are optional in the schema: an entry without one, or with a text
  // that is no calendar date, leaves it out.
  std::string_view booking = entryDate(row.text(Col::BookgDt));
  if (!booking.empty()) {
    out_.line(4, "<BookgDt>");
    out_.line(5, "<Dt>", Xml{booking}, "</Dt>");
    out_.line(4, "</BookgDt>");
  }
  std::string_view value = entryDate(row.text(Col::ValDt));
  if (!value.empty()) {
    out_.line(4, "<ValDt>");
    out_.line(5, "<Dt>", Xml{value}, "</Dt>");
    out_.line(4, "</ValDt>");
  }

  if (layout_.servicerReferenceDigits > 0)
    out_.line(4, "<AcctSvcrRef>", Padded{n, layout_.servicerReferenceDigits}, layout_.servicerReferenceSuffix,
              "</AcctSvcrRef>");

  writeBankTransactionCode(row);
}

void ExportRun::writeBankTransactionCode(const Row& row) {
  out_.line(4, "<BkTxCd>");
  if (layout_.domain) {
    std::string_view domain = layout_.domainCode.empty() ? row.text(Col::DomnCd) : layout_.domainCode;
    std::string_view family, subFamily;
    if (layout_.subFamilyCode.empty()) {
      family = row.text(Col::FmlyCd);
      subFamily = row.text(Col::SubFmlyCd);
    } else {
      family = isDebit(row.text(Col::CdtDbtInd)) ? "ICDT" : "RCDT";
      subFamily = layout_.subFamilyCode;
    }
    // A domain needs its code, family and sub-family; without all three it is left out.
    if (hasXmlText(domain) && hasXmlText(family) && hasXmlText(subFamily)) {
      out_.line(5, "<Domn>");
      out_.line(6, "<Cd>", Xml{domain}, "</Cd>");
      out_.line(6, "<Fmly>");
      out_.line(7, "<Cd>", Xml{family}, "</Cd>");
      out_.line(7, "<SubFmlyCd>", Xml{subFamily}, "</SubFmlyCd>");
      out_.line(6, "</Fmly>");
      out_.line(5, "</Domn>");
    }
  }
  if (!layout_.proprietaryCode.empty()) {
    out_.line(5, "<Prtry>");
    out_.line(6, "<Cd>", layout_.proprietaryCode, "</Cd>");
    if (!layout_.proprietaryIssuer.empty()) out_.line(6, "<Issr>", layout_.proprietaryIssuer, "</Issr>");
    out_.line(5, "</Prtry>");
  }
  out_.line(4, "</BkTxCd>");
}

void ExportRun::writeEntryDetails(const Row& row) {
  out_.line(4, "<NtryDtls>");
  out_.line(5, "<TxDtls>");

  std::string_view messageId = row.text(Col::RefsMsgId);
  std::string_view servicerRef = row.text(Col::RefsAcctSvcrRef);
  std::string_view endToEnd = row.text(Col::RefsEndToEndId);
  std::string_view mandate = row.text(Col::RefsMndtId);
  bool hasMessageId = hasXmlText(messageId), hasServicerRef = hasXmlText(servicerRef),
       hasEndToEnd = hasXmlText(endToEnd), hasMandate = hasXmlText(mandate);
  if (hasMessageId || hasServicerRef || hasEndToEnd || hasMandate) {
    out_.line(6, "<Refs>");
    if (hasMessageId) out_.line(7, "<MsgId>", Xml{messageId, 35}, "</MsgId>");
    if (hasServicerRef) out_.line(7, "<AcctSvcrRef>", Xml{servicerRef, 35}, "</AcctSvcrRef>");
    if (hasEndToEnd) out_.line(7, "<EndToEndId>", Xml{endToEnd, 35}, "</EndToEndId>");
    if (hasMandate) out_.line(7, "<MndtId>", Xml{mandate, 35}, "</MndtId>");
    out_.line(6, "</Refs>");
  }

  // The counter-party is written when its name or its account is known: a party
  // stored with an account only keeps that account.
  std::string_view name = row.text(Col::PartyNm);
  std::string_view partyAccount = row.text(Col::PartyIBAN);
  bool hasName = hasXmlText(name);
  if (layout_.relatedParties && (hasName || !partyAccount.empty())) {
    std::string_view role = partyRole(row.text(Col::PartyType), row.text(Col::CdtDbtInd));
    out_.line(6, "<RltdPties>");
    out_.line(7, "<", role, ">");
    if (hasName) out_.line(8, "<Nm>", Xml{name, 140}, "</Nm>");
    out_.line(7, "</", role, ">");
    if (!partyAccount.empty()) {
      out_.line(7, "<", role, "Acct>");
      writeAccountId(8, partyAccount);
      out_.line(8, "<Tp>");
      out_.line(9, "<Prtry>General</Prtry>");
      out_.line(8, "</Tp>");
      if (!currencyText_.empty()) out_.line(8, "<Ccy>", currencyText_, "</Ccy>");
      out_.line(7, "</", role, "Acct>");
    }
    out_.line(6, "</RltdPties>");

    if (!partyAccount.empty()) {
      std::string stored(row.text(Col::PartyBIC));
      std::string bic = trim(stored.empty() ? CAMTMT940class::sGETBIC(std::string(partyAccount)) : stored);
      // Only a BIC of the schema's form identifies the agent.
      if (looksLikeBic(bic)) {
        out_.line(6, "<RltdAgts>");
        out_.line(7, "<", role, "Agt>");
        out_.line(8, "<FinInstnId>");
        out_.line(9, "<BIC>", bic, "</BIC>");
        out_.line(8, "</FinInstnId>");
        out_.line(7, "</", role, "Agt>");
        out_.line(6, "</RltdAgts>");
      }
    }
  }

  std::string& remittance = freeText_;
  cleanFreeText(remittance, row.text(Col::Ustrd), 140);
  switch (layout_.detailsEnd) {
    case DetailsEnd::kRemittance:
      if (!remittance.empty()) {
        out_.line(6, "<RmtInf>");
        out_.line(7, "<Ustrd>", Xml{remittance}, "</Ustrd>");
        out_.line(6, "</RmtInf>");
      }
      break;
    case DetailsEnd::kAmountAndDirection:
      out_.line(6, "<Amt Ccy=\"", amountCurrency(), "\">", formatFixed(amountOf(row), decimals_), "</Amt>");
      out_.line(6, "<CdtDbtInd>", Xml{row.text(Col::CdtDbtInd)}, "</CdtDbtInd>");
      break;
    case DetailsEnd::kAdditionalTransaction:
      if (!remittance.empty()) out_.line(6, "<AddtlTxInf>", Xml{remittance}, "</AddtlTxInf>");
      break;
    case DetailsEnd::kNothing:
      break;
  }
  out_.line(5, "</TxDtls>");
  out_.line(4, "</NtryDtls>");

  if (layout_.additionalEntryInfo) {
    std::string& additional = freeText_;
    cleanFreeText(additional, row.text(Col::AddtlNtryInf), 500);
    if (!additional.empty()) out_.line(4, "<AddtlNtryInf>", Xml{additional}, "</AddtlNtryInf>");
  }
  out_.line(3, "</Ntry>");
}

}  // namespace tallymar::camt
