// Placeholder until this format lands; the job runner reports it as not supported.
#include "store/facade.h"
#include "store/not_available.h"

void CAMTMT940class::WriteOFX() { throw tallymar::NotAvailable("OFX export"); }
std::string CAMTMT940class::sSpatie(int64_t) { throw tallymar::NotAvailable("OFX export"); }
std::string CAMTMT940class::escapeOFXdata(const std::string&) { throw tallymar::NotAvailable("OFX export"); }
