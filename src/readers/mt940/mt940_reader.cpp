// Placeholder until this format lands; the job runner reports it as not supported.
#include "store/facade.h"
#include "store/not_available.h"

void CAMTMT940class::ReadMT940(bool) { throw tallymar::NotAvailable("MT940 reader"); }
std::string CAMTMT940class::sConvDatumMT940(const std::string&, const std::string&) { throw tallymar::NotAvailable("MT940 reader"); }
std::string CAMTMT940class::sConvAmntMT940(const std::string&) { throw tallymar::NotAvailable("MT940 reader"); }
