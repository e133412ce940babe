// The description step: which parser reads the information text of an entry, the
// guard around it, and the generic rule for texts that no parser claims.
#include <exception>

#include "readers/mt940/mt940_entry.h"
#include "readers/mt940/mt940_text.h"

namespace tallymar::mt940 {

void Entry::setPartyType() {
  const bool credit = textEqualsIgnoreCase(mark, "C") || textEqualsIgnoreCase(mark, "EC");
  row.set(PartyType, credit ? "Dbtr" : "Cdtr");
}

void describe(Entry& e) {
  try {
    switch (e.dialect) {
      case kIng:
      case kIngOld:
        parseIng(e);
        break;
      case kRabobank:
        parseRabobank(e);
        break;
      case kAbnAmro:
      case kKnab:
      case kMollie:
      case kVanLanschot:
      case kBunq:
        parseSlashCodes(e);
        if (!e.descriptionFound) parseLabels(e);
        if (!e.descriptionFound) {
          std::string text = e.info;
          removeFirst(text, ":86:");
          e.row.set(Ustrd, text);
        }
        break;
      case kAsnSns:
        parseAsnSns(e);
        break;
      case kTriodos:
        parseTriodos(e);
        break;
      case kIngFrance:
        parseIngFrance(e);
        break;
      default:
        e.row.set(Ustrd, e.info);
        break;
    }
  } catch (const ParseFailure&) {
    e.row.set(Ustrd, e.info);
  } catch (const std::exception&) {
    e.row.set(Ustrd, e.info);
  }
}

}  // namespace tallymar::mt940
