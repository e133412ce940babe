// Each call only makes the facade's job value and hands it to the read frame with
// the reader its format folder registers, or to the write frame with the writer
// registered for the format; the facade's input file and data set are the job's.
#include "support/format_calls.h"

#include <optional>

#include "jobs/format_registry.h"
#include "jobs/read_frame.h"
#include "jobs/write_frame.h"
#include "readers/camt/camt_formats.h"
#include "readers/mt940/mt940_formats.h"
#include "readers/other/other_formats.h"

namespace {

tallymar::Job readJob(const CAMTMT940class& facade) {
  tallymar::Job work = facade.Work();
  work.input = facade.fFile;
  work.dataSet = facade.fDatabase;
  return work;
}

// Writes the facade's data set as `format` through the one write frame.
tallymar::Outcome writeAs(const CAMTMT940class& facade, const tallymar::Format& format,
                          std::optional<int64_t> bankVariant = {}) {
  tallymar::Job work = facade.Work();
  if (bankVariant) work.bankVariant = *bankVariant;
  return tallymar::jobs::RunWrite(format, work);
}

// The registered entry of the format `code`.
const tallymar::Format& entry(const char* code) { return *tallymar::jobs::StandardFormats().find(code); }

}  // namespace

namespace readers = tallymar::readers;

// The facade's input read as `format` through the one read frame.
tallymar::Outcome FormatCalls::Read(const tallymar::Format& format) {
  tallymar::Job work = readJob(*this);
  return tallymar::jobs::ReadFile(format, work);
}
tallymar::Outcome FormatCalls::Write(const tallymar::Format& format) { return writeAs(*this, format); }

tallymar::Outcome FormatCalls::ReadCAMT053() { return Read(readers::CamtFormat()); }
tallymar::Outcome FormatCalls::ReadMT940(bool isMT942) {
  return Read(isMT942 ? readers::Mt942Format() : readers::Mt940Format());
}
tallymar::Outcome FormatCalls::ReadCODA() { return Read(readers::CodaFormat()); }
tallymar::Outcome FormatCalls::ReadOFX10() { return Read(readers::OfxFormat()); }
tallymar::Outcome FormatCalls::ReadJSON() { return Read(readers::JsonFormat()); }

tallymar::Outcome FormatCalls::WriteCAMT053(int64_t bankVariant) {
  return writeAs(*this, entry(tallymar::jobs::codes::kCamt053), bankVariant);
}
tallymar::Outcome FormatCalls::WriteMT940(int64_t bankVariant) {
  return writeAs(*this, entry(tallymar::jobs::codes::kMt940), bankVariant);
}
tallymar::Outcome FormatCalls::WriteOFX() { return Write(entry(tallymar::jobs::codes::kOfx)); }
tallymar::Outcome FormatCalls::WriteExcel() { return Write(entry(tallymar::jobs::codes::kWorkbook)); }
tallymar::Outcome FormatCalls::WriteHTML() { return Write(entry(tallymar::jobs::codes::kHtml)); }
