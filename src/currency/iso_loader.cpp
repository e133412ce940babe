#include "currency/iso_loader.h"

#include <system_error>

#include "currency/bic_loader.h"
#include "platform/paths.h"
#include "platform/text_case.h"
#include "store/database/db.h"

namespace ISOloader {

namespace {

// Reads the first two columns of every row of `query` into two parallel lists.
// A loader that runs again starts over, so a list never holds a file twice.
void loadPairs(const char* fileName, const char* query, std::vector<std::string>& first,
               std::vector<std::string>& second) {
  first.clear();
  second.clear();
  const auto file = tallymar::platform::resourcesFolder() / fileName;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  tallymar::db::Connection db;
  if (!db.open(file, false)) return;
  try {
    auto st = db.prepare(query);
    if (st.columnCount() < 2) return;
    while (st.step()) {
      first.push_back(st.text(0));
      second.push_back(st.text(1));
    }
  } catch (const tallymar::Failure&) {
    // A damaged list serves the rows read before the damage; both lists got each
    // of those rows, so they stay parallel.
  }
}

std::string nameOf(const std::string& code, const std::vector<std::string>& codes,
                   const std::vector<std::string>& names) {
  for (size_t i = 0; i < codes.size() && i < names.size(); ++i)
    if (tallymar::textEqualsIgnoreCase(codes[i], code)) return names[i];
  return "";
}

}  // namespace

void OpenISOcountryList() {
  loadPairs("countryiso.db", "SELECT * FROM 'ISO landen' ORDER BY iso asc", sLANDISONAME, sLANDISOCODE);
}

void OpenISOcurrencyList() {
  loadPairs("curiso.db", "SELECT * FROM isovaluta ORDER BY CURcode asc", sCURISOCODE, sCURISONAME);
}

std::string sISOcountryNAME(const std::string& code) { return nameOf(code, sLANDISOCODE, sLANDISONAME); }

std::string sISOcurNAME(const std::string& code) { return nameOf(code, sCURISOCODE, sCURISONAME); }

}  // namespace ISOloader

namespace tallymar::refdata {

void LoadReferenceLists() {
  ISOloader::OpenISOcountryList();
  ISOloader::OpenISOcurrencyList();
  BICloader::OpenBICcodesLIST();
}

}  // namespace tallymar::refdata
