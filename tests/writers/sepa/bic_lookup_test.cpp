#include "writers/sepa/bic_lookup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// The Dutch bank codes and their BICs, one row per code.
const std::pair<const char*, const char*> kTable[] = {
    {"ABNA", "ABNANL2A"}, {"FTSB", "ABNANL2A"}, {"ADYB", "ADYBNL2A"}, {"AEGO", "AEGONL2U"}, {"ANAA", "ANAANL21"},
    {"ANDL", "ANDLNL2A"}, {"ARBN", "ARBNNL22"}, {"ARSN", "ARSNNL21"}, {"ASNB", "ASNBNL21"}, {"ATBA", "ATBANL2A"},
    {"BCDM", "BCDMNL22"}, {"BCIT", "BCITNL2A"}, {"BICK", "BICKNL2A"}, {"BINK", "BINKNL21"}, {"BKCH", "BKCHNL2R"},
    {"BKMG", "BKMGNL2A"}, {"BLGW", "BLGWNL21"}, {"BMEU", "BMEUNL21"}, {"BNDA", "BNDANL2A"}, {"BNGH", "BNGHNL2G"},
    {"BNPA", "BNPANL2A"}, {"BOFA", "BOFANLNX"}, {"BOFS", "BOFSNL21002"}, {"BOTK", "BOTKNL2X"}, {"BUNQ", "BUNQNL2A"},
    {"CHAS", "CHASNL2X"}, {"CITC", "CITCNL2A"}, {"CITI", "CITINL2X"}, {"COBA", "COBANL2X"}, {"DEUT", "DEUTNL2N"},
    {"DHBN", "DHBNNL2R"}, {"DLBK", "DLBKNL2A"}, {"DNIB", "DNIBNL2G"}, {"FBHL", "FBHLNL2A"}, {"FLOR", "FLORNL2A"},
    {"FVLB", "FVLBNL22"}, {"GILL", "GILLNL2A"}, {"HAND", "HANDNL2A"}, {"HHBA", "HHBANL22"}, {"HSBC", "HSBCNL2A"},
    {"ICBK", "ICBKNL2A"}, {"INGB", "INGBNL2A"}, {"INSI", "INSINL2A"}, {"ISBK", "ISBKNL2A"}, {"KABA", "KABANL2A"},
    {"KASA", "KASANL2A"}, {"KNAB", "KNABNL2H"}, {"KOEX", "KOEXNL2A"}, {"KRED", "KREDNL2X"}, {"LOCY", "LOCYNL2A"},
    {"LOYD", "LOYDNL2A"}, {"LPLN", "LPLNNL2F"}, {"MHCB", "MHCBNL2A"}, {"MOYO", "MOYONL21"}, {"NNBA", "NNBANL2G"},
    {"NWAB", "NWABNL2G"}, {"PCBC", "PCBCNL2A"}, {"RABO", "RABONL2U"}, {"RBRB", "RBRBNL21"}, {"SNSB", "SNSBNL2A"},
    {"SOGE", "SOGENL2A"}, {"TEBU", "TEBUNL2A"}, {"TRIO", "TRIONL2U"}, {"UBSW", "UBSWNL2A"}, {"UGBI", "UGBINL2A"},
    {"VOWA", "VOWANL21"}, {"ZWLB", "ZWLBNL21"},
};

}  // namespace

TEST(BicLookupTest, EveryDutchBankCodeGivesItsBic) {
  for (const auto& [code, bic] : kTable) {
    EXPECT_EQ(SEPAtoolsMOD::sBIClookup(std::string("NL91") + code + "0417164300"), bic) << code;
    std::string lower = std::string("nl91") + code + "0417164300";
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(SEPAtoolsMOD::sBIClookup(lower), bic) << code;
  }
}

TEST(BicLookupTest, OtherCountriesUnknownCodesAndShortTextsGiveTheFallback) {
  const char* cases[] = {
      "DE91ABNA0417164300",      // another country, even with a Dutch code in place
      "NL91XXXX0417164300",      // unknown bank code
      "NL12FRGH0123456789",      // listed code without a known BIC
      "NL91ABN",                 // shorter than eight characters
      "NL",                      //
      "",                        //
      "NL91 ABNA 0417 1643 00",  // printed form: characters 5 to 8 start with the space
      " NL91ABNA0417164300",     // leading space
  };
  for (const char* iban : cases) EXPECT_EQ(SEPAtoolsMOD::sBIClookup(iban), "ZZZZZZ") << iban;
  // Check digits and length are not looked at, and letter case is ignored throughout.
  EXPECT_EQ(SEPAtoolsMOD::sBIClookup("nLxxInGb"), "INGBNL2A");
}
