// Placeholder until this format lands; the job runner reports it as not supported.
#include "store/facade.h"
#include "store/not_available.h"

void CAMTMT940class::ReadCODA() { throw tallymar::NotAvailable("CODA reader"); }
