// Placeholder until this format lands; the job runner reports it as not supported.
#include "store/facade.h"
#include "store/not_available.h"

void CAMTMT940class::WriteExcel() { throw tallymar::NotAvailable("workbook export"); }
