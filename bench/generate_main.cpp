// tallymar_generate FORMAT ENTRIES OUT: writes a generated statement file
// (FORMAT camt053, camt053-trailing, mt940 or ofx).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generator.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: tallymar_generate camt053|camt053-trailing|mt940|ofx ENTRIES OUT\n", stderr);
    return 2;
  }
  tallymar::bench::GeneratorOptions o;
  o.entries = std::atoll(argv[2]);
  std::string format = argv[1];
  o.trailingEntryInfo = format == "camt053-trailing";
  if (format == "camt053" || o.trailingEntryInfo)
    tallymar::bench::generateCamt053(argv[3], o);
  else if (format == "mt940") tallymar::bench::generateMt940(argv[3], o);
  else if (format == "ofx") tallymar::bench::generateOfx(argv[3], o);
  else {
    std::fputs("unknown format\n", stderr);
    return 2;
  }
  return 0;
}
