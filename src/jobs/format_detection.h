#pragma once
// Recognising a statement file by its first bytes, never by its name.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "jobs/format_registry.h"

namespace CAMTMT940 {
// The format code of the file at `index` of fBankFiles, or "00" when it is not
// recognised or cannot be read; "00" also appends a block of three rows to the
// error report and sets its flag.
std::string sGetTypeBank(int64_t index);
}  // namespace CAMTMT940

namespace tallymar::jobs {
// What a file is by its first bytes, read once: the entry of its format, and the
// kind of message that entry takes the same bytes for (what the import's checks
// ask).
struct Recognised {
  const Format* format = nullptr;
  MessageKind kind = MessageKind::Other;
};
// The entry of `registry` the file at `file` is, by its first bytes, with the kind;
// no entry (and a block in the error report) when it is missing, unreadable or not
// recognised.
Recognised RecogniseFile(const FormatRegistry& registry, const std::filesystem::path& file);
// The entry alone.
const Format* DetectFile(const FormatRegistry& registry, const std::filesystem::path& file);
}  // namespace tallymar::jobs
