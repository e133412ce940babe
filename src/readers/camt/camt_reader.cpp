// Placeholder until this format lands; the job runner reports it as not supported.
#include "store/facade.h"
#include "store/not_available.h"

void CAMTMT940class::ReadCAMT053() { throw tallymar::NotAvailable("CAMT reader"); }
