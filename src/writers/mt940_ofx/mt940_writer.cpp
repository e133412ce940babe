// Placeholder until this format lands; the job runner reports it as not supported.
#include "store/facade.h"
#include "store/not_available.h"

void CAMTMT940class::WriteMT940(int64_t) { throw tallymar::NotAvailable("MT940 export"); }
std::string CAMTMT940class::sGetMT940date(const std::string&) { throw tallymar::NotAvailable("MT940 export"); }
