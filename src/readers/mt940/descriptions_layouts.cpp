// Description parsers for layouts that are not plain slash codes: the Dutch
// labels ("IBAN:", "NAAM:", ...), the line-oriented ASN/SNS text, the Triodos
// ">2n" subfields and the field row of ING accounts in France.
#include "platform/number_text.h"
#include "platform/text_case.h"
#include "readers/mt940/mt940_entry.h"
#include "readers/mt940/mt940_text.h"

namespace tallymar::mt940 {

namespace {
constexpr size_t npos = std::string_view::npos;
}

void parseLabels(Entry& e) {
  const std::string_view text = e.info;
  const size_t iban = findAsciiIgnoreCase(text, "IBAN:"), bic = findAsciiIgnoreCase(text, "BIC:"),
               naam = findAsciiIgnoreCase(text, "NAAM:"), oms = findAsciiIgnoreCase(text, "OMSCHRIJVING:"),
               kenmerk = findAsciiIgnoreCase(text, "KENMERK:"), incassant = findAsciiIgnoreCase(text, "INCASSANT:"),
               machtiging = findAsciiIgnoreCase(text, "MACHTIGING:");
  const size_t labels[] = {iban, bic, naam, oms, kenmerk, incassant, machtiging};
  auto present = [](size_t at) { return at != npos; };
  // The value behind the label at `from` (of `length` characters) up to the next
  // label, whichever it is, or to the end of the text: banks do not all write the
  // labels in the same order (a direct debit has "BIC:" between "IBAN:" and
  // "KENMERK:").
  auto cut = [&](size_t from, size_t length) {
    const size_t start = from + length;
    size_t stop = text.size();
    for (size_t at : labels)
      if (present(at) && at >= start && at < stop) stop = at;
    return trimmed(text.substr(start, stop - start));
  };

  if (present(iban) && present(naam) && present(oms)) {
    e.row.set(PartyIBAN, cut(iban, 5));
    if (present(bic)) e.row.set(PartyBIC, cut(bic, 4));
    e.row.set(PartyNm, cut(naam, 5));
    e.setPartyType();
    e.row.set(Ustrd, cut(oms, 13));
    if (present(kenmerk)) e.row.set(RefsEndToEndId, cut(kenmerk, 8));
    e.descriptionFound = true;
  }
  // A direct debit: also fits the layout above, whose values it completes.
  if (present(incassant) && present(naam) && present(machtiging) && present(oms) && present(iban) &&
      present(kenmerk)) {
    e.row.set(PmtInfId, cut(incassant, 10));
    e.row.set(RefsMndtId, cut(machtiging, 11));
  }
}

// The first ":86:" line holds the counter-party account followed by the name that
// the supplementary line of the statement line gave; the lines after it are the
// description, trimmed one by one and joined directly.
void parseAsnSns(Entry& e) {
  splitInto(e.info, '|', e.elements);
  std::string description;
  for (size_t i = 0; i < e.elements.size(); ++i) {
    if (i == 1) {
      std::string first(e.elements[i]);
      removeFirst(first, ":86:");
      const std::string name = e.row.get(PartyNm);
      removeFirst(first, name);
      e.row.set(PartyIBAN, trimmed(first));
    } else {
      description += trimmed(e.elements[i]);
    }
  }
  e.row.set(Ustrd, description);
  removeAll(e.info, '|');
}

// ":86:" lines carry subfields ">2n". A line holding only ">20" is the
// counter-party's BIC and one holding only ">21" its IBAN; the description starts
// at the first line that begins with ">2" and holds more subfields, takes every
// later ">2" line, and is freed of the subfield markers from its own first one up
// to ">29".
void parseTriodos(Entry& e) {
  e.row.set(Ustrd, "");
  splitInto(e.info, '|', e.elements);
  const auto& el = e.elements;
  std::string description;
  bool found = false;
  int64_t firstMarker = 20;
  for (size_t i = 0; i < el.size(); ++i) {
    const std::string_view line = el[i];
    const bool moreSubfields = line.find('>', 2) != npos;
    if (left(line, 3) == ">20" && !moreSubfields) {
      e.row.set(PartyBIC, mid(line, 4, 100));
    } else if (left(line, 3) == ">21" && !moreSubfields) {
      e.row.set(PartyIBAN, mid(line, 4, 100));
    } else if (left(line, 2) == ">2" && moreSubfields) {
      firstMarker = leadingInteger(mid(line, 2, 2));
      description.assign(line);
      while (i + 1 < el.size()) {
        ++i;
        if (left(el[i], 2) == ">2") description += el[i];
      }
      found = true;
    }
  }
  // The last line ends the description unless the ">2" run above took it already.
  const std::string_view last = el.back();
  if (!found) description.assign(last);
  else if (left(last, 2) != ">2") description += last;
  for (int64_t n = firstMarker; n <= 29; ++n) {
    const char marker[3] = {'>', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    removeFirst(description, std::string_view(marker, 3));
  }
  e.row.set(Ustrd, description);
  removeAll(e.info, '|');
}

// Fields separated by "/": "REMI" (the description three fields on), or a field
// known by its first three characters: "BE:" the counter-party at fixed positions,
// "RI:" the description, "MAR" the mandate, "CIS" the creditor identifier, "EIE"
// ignored. Every other field after the first is added to the description.
void parseIngFrance(Entry& e) {
  splitInto(e.info, '/', e.elements);
  for (size_t i = 0; i < e.elements.size(); ++i) {
    const std::string_view field = e.elements[i];
    if (textEqualsIgnoreCase(field, "REMI")) {
      i += 3;
      if (const std::string_view text = e.at(i); !text.empty()) e.row.set(Ustrd, text);
      ++i;
      continue;
    }
    if (i == 0) continue;
    const std::string_view code = left(field, 3);
    if (textEqualsIgnoreCase(code, "EIE")) {
      continue;
    } else if (textEqualsIgnoreCase(code, "BE:")) {
      e.row.set(PartyIBAN, trimmed(mid(field, 4, 40)));
      e.row.set(PartyBIC, trimmed(mid(field, 44, 11)));
      e.row.set(PartyNm, trimmed(mid(field, 55, 47)));
      e.setPartyType();
    } else if (textEqualsIgnoreCase(code, "RI:")) {
      e.row.set(Ustrd, trimmed(mid(field, 4)));
    } else if (textEqualsIgnoreCase(code, "MAR")) {
      e.row.set(RefsMndtId, trimmed(mid(field, 6)));
    } else if (textEqualsIgnoreCase(code, "CIS")) {
      e.row.set(PrvtId, trimmed(mid(field, 6)));
      if (textEqualsIgnoreCase(e.row.get(PartyType), "Cdtr")) e.row.set(PrtryTp, "CreditorSchemeIdentification");
    } else {
      std::string text = e.row.get(Ustrd);
      text += ' ';
      text += field;
      e.row.set(Ustrd, text);
    }
  }
}

}  // namespace tallymar::mt940
