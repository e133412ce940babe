// Format detection and the CAMT reader on arbitrary bytes, read in the one read
// frame: neither may crash, leak an exception or disagree with itself, and the
// file ends done with its rows counted as stored, or refused with none kept.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/format_detection.h"
#include "jobs/read_frame.h"
#include "readers/camt/camt_formats.h"
#include "readers/camt/camt_reader.h"
#include "statement_reader_fuzz.h"
#include "store/facade.h"
#include "store/modules.h"
#include "support/error_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return tallymar::fuzz::ReadStatementWith(
      data, size, "input.xml", [&](CAMTMT940class& facade, const std::filesystem::path& file) {
        const std::string code = tallymar::jobs::CodeOf(tallymar::jobs::StandardFormats().detect(bytes));
        CAMTMT940::fBankFiles = std::vector<std::filesystem::path>{file};
        if (CAMTMT940::sGetTypeBank(0) != code) __builtin_trap();
        // Bytes detection does not take as CAMT are still read as CAMT below; the
        // notice detection left for them is no failure of the read.
        ErrorModule::ResetERROR();

        // Small blocks reach the block-boundary paths with short inputs.
        const size_t blockSize = size % 2 ? 61 : Camt053reader::kBlockSize;
        tallymar::Format format = tallymar::readers::CamtFormat();
        format.read = [blockSize](const std::filesystem::path& input, tallymar::StatementSink& sink,
                                      const tallymar::Job& job) { return Camt053reader(job, blockSize).Read(input, sink); };
        tallymar::Job job = facade.Work();
        job.input = file;
        job.dataSet = facade.fDatabase;
        job.format = code;
        job.deleteSpecial = size % 3 == 0;
        (void)tallymar::jobs::ReadFile(format, job);
      });
}
