// The fuzz program of one read format, built once for every fuzz/<name>.seeds with
// the code that file names (TALLYMAR_FUZZ_FORMAT). Any bytes go through detection,
// which must answer the same by its file as by its bytes, and then through the
// format's reader in the one read frame, as the job runner calls it. Neither may
// crash, hang or leak an exception; the file ends with the done flag set and its
// counted rows stored, or refused with nothing kept.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "jobs/format_detection.h"
#include "jobs/format_registry.h"
#include "jobs/read_frame.h"
#include "readers/camt/camt_reader.h"
#include "store/database/db.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "support/error_module.h"

#ifndef TALLYMAR_FUZZ_FORMAT
#error "TALLYMAR_FUZZ_FORMAT names the format code this program reads (fuzz/CMakeLists.txt sets it)"
#endif

namespace {

int64_t storedTransactions() {
  tallymar::db::Connection c;
  if (!c.open(RIVIruFUNCT::DataSetFile(), false)) __builtin_trap();
  auto st = c.prepare("SELECT COUNT(*) FROM Transactions");
  return st.step() ? st.integer(0) : -1;
}

const tallymar::Format& formatUnderTest() {
  static const tallymar::Format* format = tallymar::jobs::StandardFormats().find(TALLYMAR_FUZZ_FORMAT);
  if (!format || !format->read) __builtin_trap();
  return *format;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = tallymar::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tallymar::Format format = formatUnderTest();
  fuzz::InitialiseOnce();
  fuzz::ResetForInput();
  CAMTMT940class facade;
  facade.fDatabase = fuzz::FreshDataSet();
  facade.fFile = fuzz::WriteInput(data, size, "input");

  const std::string code = tallymar::jobs::CodeOf(tallymar::jobs::StandardFormats().detect(bytes));
  CAMTMT940::fBankFiles = std::vector<std::filesystem::path>{facade.fFile};
  if (CAMTMT940::sGetTypeBank(0) != code) __builtin_trap();
  // Bytes detection does not take as this format are still read as it below; the
  // notice detection left for them is no failure of the read.
  ErrorModule::ResetERROR();

  if (format.code == tallymar::jobs::codes::kCamt053) {
    // Small blocks reach the CAMT reader's block-boundary paths with short inputs.
    const size_t blockSize = size % 2 ? 61 : Camt053reader::kBlockSize;
    format.read = [blockSize](const std::filesystem::path& input, tallymar::StatementSink& sink,
                              const tallymar::Job& job) { return Camt053reader(job, blockSize).Read(input, sink); };
  }
  tallymar::Job job = facade.Work();
  job.input = facade.fFile;
  job.dataSet = facade.fDatabase;
  job.format = format.code;
  job.deleteSpecial = size % 3 == 0;
  tallymar::CurrentJob().unfinished();
  (void)tallymar::jobs::ReadFile(format, job);

  const tallymar::RunTotals& run = tallymar::CurrentJob().run();
  if (!tallymar::CurrentJob().isFinished()) __builtin_trap();
  if (storedTransactions() != run.iDETAILcount) __builtin_trap();
  if (ErrorModule::bIsError && (run.iDETAILcount != 0 || !run.sIBANread.empty())) __builtin_trap();
  return 0;
}
