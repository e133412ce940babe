/*
 * Reads the start of a file once and lets the registry's entries decide from those bytes what it
 * is; a file that yields no format leaves a notice in the error report.
 */
#include "jobs/format_detection.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "store/program/modules.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {
void report(const char* heading, const std::string& name) { ErrorModule::AddFileNotice(heading, name); }
}  // namespace

Recognised RecogniseFile(const FormatRegistry& registry, const fs::path& file) {
  const std::string name = file.filename().string();
  std::error_code ec;
  // With an error_code, exists returns false instead of throwing, so a path that cannot be checked
  // counts as missing.
  if (file.empty() || !fs::exists(file, ec)) {
    report("BESTAND NIET HERKEND / FILE NOT RECOGNIZED", name);
    return {};
  }
  std::optional<std::string> head = tallymar::platform::readFileBytes(file, kDetectionBytes);
  if (!head) {
    report("BESTAND FOUT / FILE ERROR", name);
    return {};
  }
  const Format* format = registry.detect(*head);
  if (!format) {
    report("BESTAND NIET HERKEND / FILE NOT RECOGNIZED", name);
    return {};
  }
  return {format, format->kindOf(*head)};
}

const Format* DetectFile(const FormatRegistry& registry, const fs::path& file) {
  return RecogniseFile(registry, file).format;
}

}  // namespace tallymar::jobs

namespace CAMTMT940 {

std::string sGetTypeBank(int64_t index) {
  std::vector<fs::path> files = fBankFiles.get();
  fs::path file;
  // An index outside the list, such as -1, or 2 with two files, leaves the path empty;
  // RecogniseFile then reports it as not recognised and the result is "00".
  if (index >= 0 && static_cast<size_t>(index) < files.size()) file = files[static_cast<size_t>(index)];
  return tallymar::jobs::CodeOf(tallymar::jobs::DetectFile(tallymar::jobs::StandardFormats(), file));
}

}  // namespace CAMTMT940
