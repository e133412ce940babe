// Arbitrary bytes as an OFX statement file, read through the read frame.
#include "jobs/read_frame.h"
#include "readers/other/other_formats.h"
#include "statement_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // ReadStatementWith clears the done flag before this lambda runs, then traps unless the flag is
  // set and the stored and counted rows agree.
  return tallymar::fuzz::ReadStatementWith(data, size, "input.ofx",
                                           [](CAMTMT940class& facade, const std::filesystem::path& file) {
                                             tallymar::Job job = facade.Work();
                                             job.input = file;
                                             // Must be the data set FreshDataSet just made,
                                             // because its Transactions rows are counted after the
                                             // read.
                                             job.dataSet = facade.fDatabase;
                                             (void)tallymar::jobs::ReadFile(tallymar::readers::OfxFormat(), job);
                                           });
}
