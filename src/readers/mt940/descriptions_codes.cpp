// Description parsers that cut the information text at "/" and read code words,
// each followed by its value elements: ING, Rabobank, and the SEPA slash codes of
// ABN AMRO, Knab, Mollie, Van Lanschot and bunq. A value element is consumed with
// its code, so a value that spells a code is never read as one; an element that
// is no code is passed over; a code too close to the end of the text fails the
// parse (the guard of describe() then takes over).
#include <optional>
#include <string_view>

#include "readers/mt940/mt940_entry.h"
#include "readers/mt940/mt940_text.h"

namespace tallymar::mt940 {

namespace {
// The reference codes every code-word layout shares, each with one value element.
std::optional<Col> referenceColumn(std::string_view code) {
  if (textEqualsIgnoreCase(code, "PREF")) return PmtInfId;
  if (textEqualsIgnoreCase(code, "MARF")) return RefsMndtId;
  if (textEqualsIgnoreCase(code, "EREF")) return RefsEndToEndId;
  return std::nullopt;
}
}  // namespace

void parseIng(Entry& e) {
  splitInto(e.info, '/', e.elements);
  for (size_t i = 0; i < e.elements.size(); ++i) {
    const std::string_view code = e.elements[i];
    if (auto column = referenceColumn(code)) {
      e.row.set(*column, e.at(++i));
    } else if (textEqualsIgnoreCase(code, "CNTP")) {
      e.row.set(PartyIBAN, e.at(i + 1));
      e.row.set(PartyBIC, e.at(i + 2));
      e.row.set(PartyNm, e.at(i + 3));
      e.row.set(PartyAdress, e.at(i + 4));
      e.setPartyType();
      i += 4;
    } else if (textEqualsIgnoreCase(code, "TRCD")) {
      e.row.set(PrtryCd, e.at(++i));
      e.row.set(PrtryIssr, "INGBNL2A");
    } else if (textEqualsIgnoreCase(code, "USTD")) {
      // "/USTD//text/": the element right after the code is empty. One "/" inside
      // the text comes out as a blank; text after a second "/" is read as codes.
      const std::string_view text = e.at(i + 2);
      e.row.set(Ustrd, text);
      if (i + 3 < e.elements.size()) {
        std::string joined(text);
        joined += ' ';
        joined += e.elements[i + 3];
        e.row.set(Ustrd, trimmed(joined));
      }
      i += 3;
    }
  }
}

void parseRabobank(Entry& e) {
  splitInto(e.info, '/', e.elements);
  for (size_t i = 0; i < e.elements.size(); ++i) {
    const std::string_view code = e.elements[i];
    if (auto column = referenceColumn(code)) {
      e.row.set(*column, e.at(++i));
    } else if (textEqualsIgnoreCase(code, "INIT")) {
      // "/INIT//NAME/initiator/"
      if (textEqualsIgnoreCase(e.at(i + 2), "NAME")) {
        e.row.set(InitgPtyNm, e.at(i + 3));
        i += 3;
      } else {
        i += 2;
      }
    } else if (textEqualsIgnoreCase(code, "BENM") || textEqualsIgnoreCase(code, "ORDP")) {
      // "/BENM//NAME/name/": the name is the third element after the code.
      e.row.set(PartyNm, e.at(i + 3));
      e.setPartyType();
      i += 3;
    } else if (textEqualsIgnoreCase(code, "TRCD")) {
      e.row.set(PrtryCd, e.at(++i));
      e.row.set(PrtryIssr, "RABOBANK");
    } else if (textEqualsIgnoreCase(code, "REMI")) {
      std::string text(e.at(++i));
      text += ' ';
      e.row.set(Ustrd, text);
    } else if (textEqualsIgnoreCase(code, "CSID")) {
      e.row.set(PrvtId, e.at(++i));
      if (textEqualsIgnoreCase(e.row.get(PartyType), "Cdtr")) e.row.set(PrtryTp, "CreditorSchemeIdentification");
    }
  }
}

void parseSlashCodes(Entry& e) {
  e.descriptionFound = false;
  splitInto(e.info, '/', e.elements);
  for (size_t i = 0; i < e.elements.size(); ++i) {
    const std::string_view code = e.elements[i];
    Col column;
    if (auto reference = referenceColumn(code)) column = *reference;
    else if (textEqualsIgnoreCase(code, "IBAN") || textEqualsIgnoreCase(code, "BBAN")) column = PartyIBAN;
    else if (textEqualsIgnoreCase(code, "BIC")) column = PartyBIC;
    else if (textEqualsIgnoreCase(code, "NAME")) column = PartyNm;
    else if (textEqualsIgnoreCase(code, "TRTP")) column = PrtryCd;
    else if (textEqualsIgnoreCase(code, "REMI")) column = Ustrd;
    else if (textEqualsIgnoreCase(code, "CSID")) column = PrvtId;
    else continue;

    e.descriptionFound = true;
    const std::string_view value = e.at(++i);
    if (column == Ustrd) {
      std::string text(value);
      text += ' ';
      e.row.set(Ustrd, text);
    } else {
      e.row.set(column, value);
    }
    if (column == PartyNm) {
      e.setPartyType();
    } else if (column == PrtryCd) {
      switch (e.dialect) {
        case kAbnAmro: e.row.set(PrtryIssr, "ABNANL2A"); break;
        case kKnab: e.row.set(PrtryIssr, "KNAB"); break;
        case kMollie: e.row.set(PrtryIssr, "MOLLIE"); break;
        case kVanLanschot: e.row.set(PrtryIssr, "FVLBNL22A"); break;
        default: break;  // bunq names no issuer
      }
    } else if (column == PrvtId && textEqualsIgnoreCase(e.row.get(PartyType), "Cdtr")) {
      e.row.set(PrtryTp, "CreditorSchemeIdentification");
    }
  }
}

}  // namespace tallymar::mt940
