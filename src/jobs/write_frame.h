#pragma once
// The one frame every export is written in, for the job window's runs, the command
// line and the tests alike: the target checked, the data set opened, the format's
// writer run, the file put in its place only when complete, what a failed or
// cancelled export left removed, a failure reported once and the end told to the
// job window once. A format only writes (store/job/format_entry.h, `write`).
#include <filesystem>
#include <optional>
#include <string>

#include "jobs/format_registry.h"
#include "platform/outcome.h"
#include "store/job/format_entry.h"
#include "store/job/job_context.h"

class CAMTMT940class;

namespace tallymar::jobs {

// Exports the data set to `target` (the order's output) in the format of the
// export code `code`: a target the program may not write, or a format not written,
// is refused and reported; otherwise RunWrite with the job the facade describes.
tallymar::Outcome WriteOneOutput(const FormatRegistry& table, CAMTMT940class& facade, const std::string& code,
                                 const std::filesystem::path& target);

// The frame of every export: opens the job's data set and, for a format that writes
// one file, the file that appears at the job's output only once complete; runs the
// format's writer; reports a failure (one block, with the entry the export reached
// and what to do); removes what a failed or cancelled export left at the target or
// beside it (the workbook's parts); and tells the job window the end once.
tallymar::Outcome RunWrite(const Format& format, const tallymar::Job& work);

// Why a path may never be an output.
enum class OutputRefusal {
  NoRegularFile,  // a device, FIFO, socket or folder, which a new file would replace
  InDataFolder,   // one of the program's own files, or a name in its data folder
};

// Why `target` may never be an output of a run whose data folder is `dataFolder`,
// its links followed; nothing when it may be written. The data folder holds only
// the program's own files (the data set, the settings, the snapshots and their work
// files), so the target's folder and the target itself are compared with that
// folder and the files in it as the disk knows them (device and inode): another
// name of the same folder (a bind mount, a linked folder) or of one of its files
// (a hard link) is refused as the folder itself.
std::optional<OutputRefusal> RefusedOutput(const std::filesystem::path& target, const std::filesystem::path& dataFolder);

// RefusedOutput for the program's data folder, in the words of the error report;
// nothing when `target` may be written.
std::optional<std::string> ForbiddenOutput(const std::filesystem::path& target);

}  // namespace tallymar::jobs
