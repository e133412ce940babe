#include "currency/bic_loader.h"

#include <system_error>

#include "platform/paths.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/job/facade.h"

namespace BICloader {

void OpenBICcodesLIST() {
  sBICCODE.clear();
  sBICSEARCHCODE.clear();
  auto file = tallymar::platform::resourcesFolder() / "biccodes.db";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  tallymar::db::Connection db;
  if (!db.open(file, false)) return;
  try {
    auto st = db.prepare("SELECT * FROM 'biccodes' ORDER BY Search asc");
    while (st.step()) {
      if (st.columnCount() < 5) break;
      sBICCODE.push_back(st.text(2));
      sBICSEARCHCODE.push_back(st.text(4));
    }
  } catch (const tallymar::Failure&) {
    // An unreadable list is the same as no list: every lookup gives "".
  }
}

std::string sBICcodeGET(const std::string& iban) {
  if (iban.size() < 2) return "";
  std::string country = iban.substr(0, 2);
  std::string key;
  auto mid = [&](size_t pos, size_t n) { return pos < iban.size() ? iban.substr(pos, n) : std::string(); };
  if (tallymar::textEqualsIgnoreCase(country, "NL"))
    key = "NL" + mid(4, 4);
  else if (tallymar::textEqualsIgnoreCase(country, "BE"))
    key = "BE" + mid(4, 3);
  else
    return "";
  for (size_t i = 0; i < sBICSEARCHCODE.size(); ++i)
    if (tallymar::textEqualsIgnoreCase(sBICSEARCHCODE[i], key)) return i < sBICCODE.size() ? sBICCODE[i] : "";
  return "";
}

}  // namespace BICloader

// The facade's lookup is defined here, beside the list, so the data-set layer does
// not depend on the reference lists above it.
std::string CAMTMT940class::sGETBIC(const std::string& iban) { return BICloader::sBICcodeGET(iban); }
