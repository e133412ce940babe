#pragma once
// The country and currency reference lists: names for ISO country and currency
// codes, read from "countryiso.db" and "curiso.db" in the resources folder.
// Loaded once at start-up, before any job; read-only afterwards, so the job
// worker and the windows read them without a lock.
#include <string>
#include <vector>

namespace ISOloader {

inline std::vector<std::string> sLANDISONAME;
inline std::vector<std::string> sLANDISOCODE;
inline std::vector<std::string> sCURISOCODE;
inline std::vector<std::string> sCURISONAME;

// Each loads its list; a missing or unreadable file leaves the list empty.
void OpenISOcountryList();
void OpenISOcurrencyList();
// The name of a code (compared ignoring letter case, not trimmed), or "".
std::string sISOcountryNAME(const std::string& code);
std::string sISOcurNAME(const std::string& code);

}  // namespace ISOloader

namespace tallymar::refdata {
// The country, currency and BIC lists, in that order: the start-up step that
// runs before the command-line conversion and before the windows.
void LoadReferenceLists();
}  // namespace tallymar::refdata
