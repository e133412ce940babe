// Placeholder until this format lands; the job runner reports it as not supported.
#include "store/facade.h"
#include "store/not_available.h"

void CAMTMT940class::WriteCAMT053(int64_t) { throw tallymar::NotAvailable("CAMT.053 export"); }
