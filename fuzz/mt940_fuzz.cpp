// Fuzz target of the MT940/MT942 reader: any bytes, read through the read frame as
// either format, must end with the done flag set, never with a crash or a hang.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "jobs/read_frame.h"
#include "readers/mt940/mt940_formats.h"
#include "store/modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tallymar::fuzz::InitialiseOnce();
  tallymar::fuzz::ResetForInput();
  tallymar::Job job;
  job.dataSet = tallymar::fuzz::FreshDataSet();
  job.input = tallymar::fuzz::WriteInput(data, size, "input.sta");
  for (bool mt942 : {false, true}) {
    tallymar::CurrentJob().unfinished();
    tallymar::jobs::ReadFile(mt942 ? tallymar::readers::Mt942Format() : tallymar::readers::Mt940Format(), job);
    if (!tallymar::CurrentJob().isFinished()) std::abort();
  }
  return 0;
}
