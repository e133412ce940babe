// Arbitrary bytes as a statement file for CAMTMT940class::ReadJSON.
#include "statement_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tallymar::fuzz::ReadStatement(data, size, "input.json", &CAMTMT940class::ReadJSON);
}
