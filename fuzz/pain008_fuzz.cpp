// Arbitrary bytes as a pain.008 file for the SEPA import, through the read frame as the job runner calls it.
#include "jobs/read_frame.h"
#include "readers/sepa/sepa_formats.h"
#include "statement_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tallymar::fuzz::ReadStatementWith(data, size, "input.xml",
                                           [](CAMTMT940class&, const std::filesystem::path& file) {
                                             tallymar::Job job = tallymar::ProgramStateJob();
                                             job.input = file;
                                             (void)tallymar::jobs::ReadFile(tallymar::readers::Pain008Format(), job);
                                           });
}
