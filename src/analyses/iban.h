#pragma once
// IBAN checks: the ISO 13616 check digits, the first valid IBAN in a text, and a
// Dutch IBAN composed from a bank code and an account number.
#include <cstdint>
#include <string>

class IBANclass {
 public:
  std::string sCountryISO;
  std::string sBBAN;
  std::string sIBAN;
  std::string sBIC;

  void calcIBAN();
  bool bIBANvalid();
  std::string sZoekIBAN(const std::string& text);

  std::string sPosalfabet(const std::string& text);
  int64_t iMODBIGNUMBER(const std::string& digits, int64_t divisor);
  std::string Repeat(const std::string& text, int64_t count);
  int64_t iBepaalIBANLengte(const std::string& countryCode);
};
