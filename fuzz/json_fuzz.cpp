// Arbitrary bytes as a JSON statement file, read through the read frame.
#include "readers/other/other_formats.h"
#include "statement_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tallymar::fuzz::ReadStatementAs(data, size, "input.json", tallymar::readers::JsonFormat());
}
