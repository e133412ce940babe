// Fuzz target of the MT940/MT942 reader: any bytes, read in both modes, must end
// with the done flag set, never with a crash or a hang.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "store/facade.h"
#include "store/modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tallymar::fuzz::InitialiseOnce();
  tallymar::fuzz::ResetForInput();
  CAMTMT940class job;
  job.fDatabase = tallymar::fuzz::FreshDataSet();
  job.fFile = tallymar::fuzz::WriteInput(data, size, "input.sta");
  for (bool mt942 : {false, true}) {
    CAMTMT940::bBANKklaar = false;
    job.ReadMT940(mt942);
    if (!CAMTMT940::bBANKklaar) std::abort();
  }
  return 0;
}
