// Bank layout recognised from the first two lines of a file.
#include <gtest/gtest.h>

#include <string>

#include "readers/mt940/dialect.h"
#include "readers/mt940/mt940_lines.h"

using namespace tallymar::mt940;

namespace {

struct Case {
  const char* first;
  const char* second;
  int dialect;
};

TEST(Mt940Dialect, FromFirstTwoLines) {
  const Case cases[] = {
      {":20:STARTUMSE", ":25:87052000/123456789", kGeneric},
      // ABN AMRO: the first eight characters, question marks left out
      {"ABNANL2A", "940", kAbnAmro},
      {"abnanl2a ", "940", kAbnAmro},
      {"ABNA?NL2A", "940", kAbnAmro},
      {"ABNANL2", "940", kGeneric},     // too short
      {" ABNANL2A", "940", kGeneric},   // not at the start
      // characters 4 to 10, on a line of more than 15 characters
      {"XXXF01CENAXXXXXX", ":20:1", kCena},
      {"XXXF01CENAXXXXX", ":20:1", kGeneric},
      // Rabobank: ":940:" exactly, then ":20:940S"
      {":940:", ":20:940S130403", kRabobank},
      {":940: ", ":20:940S130403", kGeneric},
      {":940:", " :20:940S130403", kGeneric},
      {":940:", ":20:940A121001", kGeneric},
      // ING: the header block, alone or inside a longer line
      {"{1:F01INGBNL2ABXXX0000000000}", "{2:I940INGBNL2AXXXN}", kIng},
      {"{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:", ":20:P1", kIng},
      {"{1:f01ingbnl2abxxx0000000000}", ":20:P1", kIng},
      // older ING: the whole line
      {"0000 01INGBNL2AXXXX00001", "0000 01INGBNL2AXXXX00001", kIngOld},
      {"0000 01INGBNL2AXXXX00001 ", "0000 01INGBNL2AXXXX00001", kGeneric},
      {"{1:F01KNABNL2HAXXX0000000000}{2:I940KNABNL2HXXXXN3020}{4:", ":20:A", kKnab},
      // Mollie: ":20:940A" in the first line and "ABNA" in the second
      {":20:940A0001", ":25:NL12ABNA0123456789", kMollie},
      {":20:940A0001", ":25:NL12RABO0123456789", kGeneric},
      {"0000 01FVLBNL22AXXX00042", "0000 01FVLBNL22AXXX00042", kVanLanschot},
      // ASN and SNS: the bank code after the start of the line
      {"{1:F01ASNBNL21XXXX0000000000}{2:O940}", ":20:0", kAsnSns},
      {"{1:F01SNSBNL2AXXXX0000000000}{2:O940}", ":20:0", kAsnSns},
      {"F01ASNBNL21XXXX0000000000", ":20:0", kGeneric},
      {"F01SNSBNL2AXXXX0000000000", ":20:0", kGeneric},
      {":20:1352294232659/1", ":25:TRIODOSBANK/0666666666", kTriodos},
      {":20:868686868668", ":25:NL86TRIO07878788778", kGeneric},
      {"BUNQNL2A", "940", kBunq},
      // a later test that holds overrides an earlier one
      {"{1:F01INGBNL2ABXXX0000000000} BUNQNL", ":20:1", kBunq},
      {"{1:F01KNABNL2HAXXX0000000000}", ":25:TRIODOSBANK/1", kTriodos},
      {"ABNANL2A F01ASNBNL", "940", kAsnSns},
  };
  for (const auto& c : cases) {
    const std::string second = c.second;
    EXPECT_EQ(detectDialect(c.first, &second), c.dialect) << c.first << " | " << c.second;
  }
}

// Some tests always look at the second line, so a file of one line cannot be
// recognised; the reader reports it as a failure at its first line.
TEST(Mt940Dialect, OneLineHasNoSecondLine) {
  EXPECT_THROW(detectDialect("{1:F01INGBNL2ABXXX0000000000}", nullptr), NoNextLine);
}

}  // namespace
