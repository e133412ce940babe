// Placeholder until the IBAN checks land.
#include "analyses/iban.h"

#include "store/not_available.h"

void IBANclass::calcIBAN() { throw tallymar::NotAvailable("IBAN checks"); }
bool IBANclass::bIBANvalid() { throw tallymar::NotAvailable("IBAN checks"); }
std::string IBANclass::sZoekIBAN(const std::string&) { throw tallymar::NotAvailable("IBAN checks"); }
std::string IBANclass::sPosalfabet(const std::string&) { throw tallymar::NotAvailable("IBAN checks"); }
int64_t IBANclass::iMODBIGNUMBER(const std::string&, int64_t) { throw tallymar::NotAvailable("IBAN checks"); }
std::string IBANclass::Repeat(const std::string&, int64_t) { throw tallymar::NotAvailable("IBAN checks"); }
int64_t IBANclass::iBepaalIBANLengte(const std::string&) { throw tallymar::NotAvailable("IBAN checks"); }
