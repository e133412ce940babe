#pragma once
// The BIC reference list: bank identifier codes of Dutch and Belgian banks by the
// bank code inside their IBANs, read from "biccodes.db" in the resources folder.
#include <string>
#include <vector>

namespace BICloader {

// The list, one bank per position, in the order of its search codes: the BIC, and
// the code it is found by (the country and the bank code of an IBAN). Written by
// OpenBICcodesLIST (the start-up); read by sBICcodeGET.
inline std::vector<std::string> sBICCODE;
inline std::vector<std::string> sBICSEARCHCODE;

// Loads the list; a missing or unreadable file leaves it empty.
void OpenBICcodesLIST();
// The BIC for a Dutch or Belgian IBAN's bank code, or "".
std::string sBICcodeGET(const std::string& iban);

}  // namespace BICloader
