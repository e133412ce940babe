// Format detection and the CAMT reader on arbitrary bytes: neither may crash, leak
// an exception or disagree with itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "jobs/format_detection.h"
#include "readers/camt/camt_reader.h"
#include "store/facade.h"
#include "store/modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tallymar::fuzz::InitialiseOnce();
  tallymar::fuzz::ResetForInput();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string code = tallymar::jobs::CodeOf(tallymar::jobs::StandardFormats().detect(bytes));
  const std::filesystem::path file = tallymar::fuzz::WriteInput(data, size, "input.xml");
  CAMTMT940::fBankFiles = std::vector<std::filesystem::path>{file};
  if (CAMTMT940::sGetTypeBank(0) != code) __builtin_trap();

  CAMTMT940class facade;
  facade.fDatabase = tallymar::fuzz::FreshDataSet();
  CAMTMT940::sBANKtype = code;
  CAMTMT940::bDeleteSpecial = size % 3 == 0;
  // Small blocks reach the block-boundary paths with short inputs.
  tallymar::Job job;
  job.format = code;
  Camt053reader reader(job, size % 2 ? 61 : Camt053reader::kBlockSize);
  reader.Read(file, facade.fDatabase);
  return 0;
}
