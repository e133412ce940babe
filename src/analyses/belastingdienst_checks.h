#pragma once
// Dutch tax-authority references: the 16-digit payment reference and the assessment
// number. Finds either in a free text, checks a payment reference's check digit, and
// decodes both into tax kind, fiscal number, tax number, year and period.
//
// An object serves one decode: set or search a reference, call a decoder, read the
// properties. A decoder writes only the properties its path reaches; the others keep
// what earlier calls left.
#include <cstdint>
#include <string>

class BelastingdienstCHECKS {
 public:
  std::string sBELDbetaalkenmerk;
  std::string sBELDbsn;
  std::string sBELDbelNR;
  std::string sBELDbelJaar;
  std::string sBELDperiodeType;
  std::string sBELDperiode;
  bool bBELDerror = false;
  std::string sBELDsoortBEL;
  std::string sBELDsoortBELnaam;
  std::string sBELDaanslagnummer;
  bool bFoundBetaalkenmerk = false;
  bool bFoundAanslagnummer = false;
  std::string sBELDvolgnr;
  std::string sBELDperiodeNaam;

  // Decodes sBELDbetaalkenmerk (dots and spaces removed from it first).
  void BELASTINGvanBetaalkenmerk();
  // Decodes sBELDaanslagnummer (dots and spaces removed from it first).
  void BELASTINGvanAanslagnummer();
  // Looks for a payment reference, else an assessment number, in a text.
  void ZoekBelastingNummerInSTRING(const std::string& text);
  // Writes to the debug output every nine-digit fiscal number that completes a fixed
  // middle part (the digits a masked corporate-tax number hides).
  void CalculateMissingDigits();
  // The payment reference for 15 numeric characters (check digit in front), else "ERR".
  std::string CalculateBetaalkenmerk(const std::string& digits);
  // Whether sBELDbetaalkenmerk, as stored, is 16 digits with the right check digit.
  bool bCHECKbetaalkenmerkGELDIG();

  // The digit that completes a fiscal number under the weighted modulo-11 test, or -1
  // when no digit does.
  int64_t CalculateControlDigit(const std::string& digits);

 private:
  struct Period {
    std::string type;
    int64_t number = 0;
  };
  Period applyPeriodRule(const std::string& code);
};
