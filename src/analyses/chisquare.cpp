// Placeholder until the chi-square module lands.
#include "analyses/chisquare.h"

#include "store/not_available.h"

namespace Chisquare {
double Pvalue(int64_t, double) { throw tallymar::NotAvailable("chi-square"); }
double igf(double, double) { throw tallymar::NotAvailable("chi-square"); }
double gamma(double) { throw tallymar::NotAvailable("chi-square"); }
bool bIsNumber(double) { throw tallymar::NotAvailable("chi-square"); }
}  // namespace Chisquare
