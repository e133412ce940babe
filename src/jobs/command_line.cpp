// The batch conversion: one statement file read into a fresh data set, the data
// set written in the chosen format, the error report on stderr.
#include "jobs/command_line.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "jobs/data_folder_lock.h"
#include "jobs/data_set_swap.h"
#include "jobs/format_detection.h"
#include "jobs/import_run.h"
#include "jobs/job_end.h"
#include "jobs/write_frame.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

void PrintUsage() {
  std::fputs(
      "Usage: tallymar INPUT -e TYPE -o OUTPUT\n"
      "  INPUT   a CAMT.053/052/054, MT940, OFX or CODA statement file\n"
      "  TYPE    CAMT53, MT940, OFX, EXCEL or DBASE\n"
      "  OUTPUT  the file to write\n",
      stderr);
}

namespace {

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
constexpr int kMalformed = 2;

struct Conversion {
  fs::path input;
  std::string type;  // upper case
  fs::path output;
};

// The export format code of an output type word; "" for DBASE (a copy of the data set).
std::optional<std::string> exportCode(const std::string& type) {
  if (type == "DBASE") return std::string();
  if (const Format* format = StandardFormats().findOutputType(type)) return format->code;
  return std::nullopt;
}

bool complete(const Conversion& c) { return !c.input.empty() && !c.output.empty() && exportCode(c.type); }

// Input path, " -e ", output type, " -o ", output path; the markers in any case,
// everything after the first " -o " belonging to the output path.
std::optional<Conversion> parse(const std::string& line) {
  size_t e = tallymar::findIgnoreCase(line, " -e ");
  size_t o = tallymar::findIgnoreCase(line, " -o ");
  if (e == std::string::npos || o == std::string::npos || o < e + 4) return std::nullopt;
  Conversion c;
  c.input = tallymar::trim(std::string_view(line).substr(0, e));
  c.type = tallymar::toUpperAscii(tallymar::trim(std::string_view(line).substr(e + 4, o - (e + 4))));
  c.output = tallymar::trim(std::string_view(line).substr(o + 4));
  if (!complete(c)) return std::nullopt;
  return c;
}

// The words of arguments [from, to) joined by single spaces.
std::string joined(const std::vector<std::string>& arguments, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) {
    if (i > from) text += ' ';
    text += arguments[i];
  }
  return text;
}

// The same grammar over the argument vector: only an argument that is "-e" or "-o"
// (in any case) is a marker, so a path given as one argument stays one path, with
// its spaces, markers and quotes. A path left unquoted, in several arguments, is
// joined again by single spaces.
std::optional<Conversion> parse(const std::vector<std::string>& arguments) {
  auto marker = [&arguments](const char* word) {
    for (size_t i = 0; i < arguments.size(); ++i)
      if (tallymar::textEqualsIgnoreCase(arguments[i], word)) return i;
    return arguments.size();
  };
  const size_t e = marker("-e");
  const size_t o = marker("-o");
  if (e == arguments.size() || o == arguments.size() || o < e) return std::nullopt;
  Conversion c;
  c.input = joined(arguments, 0, e);
  c.type = tallymar::toUpperAscii(tallymar::trim(joined(arguments, e + 1, o)));
  c.output = joined(arguments, o + 1, arguments.size());
  if (!complete(c)) return std::nullopt;
  return c;
}

bool convertible(const Format* format) { return format && format->commandLineInput; }

// True when `a` and `b` name the same file (or, when either does not exist yet,
// the same path once made absolute and normal).
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

// The data set copied to `target`, which is replaced only by a complete copy; a
// failure is reported.
tallymar::Outcome copyDataSet(const fs::path& target) {
  const fs::path source = RIVIruFUNCT::DataSetFile();
  const auto failed = [&target](const std::string& why) {
    ReportFailure("WRITE", "DBASE", target.filename().string(), why);
    return tallymar::Outcome::Failed(why);
  };
  tallymar::platform::removeStaleTemporaryFiles(target.has_parent_path() ? target.parent_path() : fs::path("."));
  tallymar::platform::AtomicFile out(target);
  if (!out.open() || !out.copyFrom(source) || !out.commit()) return failed(out.error());
  return tallymar::Outcome::Done();
}

int finish(const tallymar::JobContext& job, int exitCode, const std::string& message) {
  for (const std::string& row : ErrorModule::Rows()) std::fprintf(stderr, "%s\n", row.c_str());
  job.writeMessages(stderr);
  if (!message.empty()) std::fprintf(stderr, "tallymar: %s\n", message.c_str());
  return exitCode;
}

}  // namespace

namespace {

// Why the input cannot be converted whatever the data folder holds; nothing when it can.
std::optional<std::string> inputRefusal(const Conversion& conversion) {
  std::error_code ec;
  if (!fs::exists(conversion.input, ec)) return "not converted: " + conversion.input.string() + " does not exist";
  // Detection would wait for ever on a FIFO without a writer, holding the data
  // folder; a device or a folder is no statement either.
  if (!fs::is_regular_file(conversion.input, ec))
    return "not converted: " + conversion.input.string() + " is not a regular file";
  return std::nullopt;
}

// Why the conversion may not write its output at all; nothing when it may. An
// output is replaced by a new regular file, so one that is a device, a FIFO, a
// socket or a folder (also behind a link) would be destroyed or never read back;
// and the data folder holds the run's own files (the data set, the settings), which
// an output must never replace.
std::optional<std::string> outputRefusal(const Conversion& conversion, const fs::path& dataFolder) {
  const std::optional<OutputRefusal> refused = RefusedOutput(conversion.output, dataFolder);
  if (!refused) return std::nullopt;
  if (*refused == OutputRefusal::NoRegularFile)
    return "not converted: the output " + conversion.output.string() +
           " is not a regular file (a folder, device, FIFO or socket)";
  return "not converted: the output " + conversion.output.string() +
         " lies in the program's data folder, which holds the data set and the settings";
}

// Why the conversion may not run at all, with `dataFolder` as the program's data
// folder: its input cannot be converted, its output is the input, or its output may
// not be written; nothing when it may run.
std::optional<std::string> conversionRefusal(const Conversion& conversion, const fs::path& dataFolder) {
  if (auto refused = inputRefusal(conversion)) return refused;
  if (sameFile(conversion.input, conversion.output))
    return "not converted: the output " + conversion.output.string() + " is the input file";
  return outputRefusal(conversion, dataFolder);
}

// The system's refusal of a write in the words of the run's last line (the error
// report above it gives both languages).
std::string englishCause(int cause) {
  const std::string both = tallymar::platform::writeErrorText(cause);
  const size_t slash = both.find(" / ");
  return slash == std::string::npos ? both : both.substr(slash + 3);
}

int convert(const Conversion& conversion, const FormatRegistry& table) {
  // The conversion's own job: its progress and reader messages, and the options in
  // force (bank variant, date kind, scope, part size), read once here.
  tallymar::JobContext job;
  tallymar::RunningJob running(job);
  tallymar::Job work = tallymar::ProgramStateJob();
  work.context = &job;
  work.output = conversion.output;
  CAMTMT940class facade(work);
  if (auto refused = conversionRefusal(conversion, RIVIruFUNCT::DataSetFile().parent_path()))
    return finish(job, kFailed, *refused);

  // One run at a time on a data folder: the data set of this run is read back by
  // its export, and no other run may replace it in between.
  std::string busy;
  if (!LockDataFolder(RIVIruFUNCT::DataSetFile().parent_path(), busy)) return finish(job, kFailed, busy);
  // The run acts in the folder it locked, never in one made again under its name.
  if (const std::optional<DataFolderChange> moved = RecoverInterruptedRun())
    return finish(job, kFailed, DataFolderChangedText(*moved) + " as the run began; nothing read or written");

  // The file's head is read here once, and the import takes what it was taken for.
  const Recognised recognised = RecogniseFile(table, conversion.input);
  const Format* format = recognised.format;
  if (!format)
    return finish(job, kFailed, "not converted: " + conversion.input.string() + " is not a recognised statement file");
  // Only these formats are converted; any other leaves the data set as it was.
  if (!convertible(format))
    return finish(
        job, kFailed, "not converted: the format of " + conversion.input.string() + " is not converted on the command line");

  // From here on the previous data set lies aside until the output is written:
  // whatever step fails puts it back, and a run killed meanwhile leaves it for the
  // next run to put back.
  const ImportEnd read =
      ImportFiles(table, facade, {ImportFile(conversion.input, recognised)}, job, FreshDataSet::LeaveToCaller);
  if (read.stop == ImportStop::Checks)
    ReportOutcome("READ", read.code, conversion.input.filename().string(), read.outcome);
  // Whatever step the data set's disk or the temporary folder stopped, the input is
  // not to blame.
  if (read.stop != ImportStop::None && read.refusedTemporaryWrite != 0)
    return finish(job, kFailed,
                  "the temporary folder " + read.temporaryFolder + " could not take the import's temporary files: " +
                      englishCause(read.refusedTemporaryWrite) + "; nothing written");
  if (read.stop != ImportStop::None && read.refusedWrite != 0)
    return finish(job, kFailed,
                  "the data set could not be stored: " + englishCause(read.refusedWrite) + "; nothing written");
  switch (read.stop) {
    case ImportStop::None:
      break;
    case ImportStop::DataSet:
      return finish(job, kFailed, "the data set cannot be created");
    case ImportStop::DataFolder:
      return finish(job, kFailed, DataFolderChangedText(*read.dataFolder) + " while the import ran; nothing written");
    case ImportStop::Checks:
      return finish(job, kFailed, "read error in " + conversion.input.string() + "; nothing written");
    case ImportStop::NothingRead:
      return finish(job, kFailed, "not converted: nothing was read from " + conversion.input.string() +
                                 " (no entry and no balance); nothing written");
    case ImportStop::Read:
      // A file refused for what it holds, not for a fault in it: the report above
      // says why in the user's language, the last line in its own.
      if (read.outcome.textNumber != 0) {
        std::string why = RIVIruFUNCT::TekstIn("EN", read.outcome.textNumber);
        if (why.ends_with('.')) why.pop_back();
        return finish(job, kFailed, "not converted: " + conversion.input.string() + ": " + why + "; nothing written");
      }
      [[fallthrough]];
    case ImportStop::Cancelled:
    case ImportStop::Disk:
      return finish(job, kFailed, "read error in " + conversion.input.string() + "; nothing written");
  }

  const std::string outputCode = *exportCode(conversion.type);
  tallymar::db::TakeTemporaryRefusal();
  const tallymar::Outcome written = outputCode.empty() ? copyDataSet(conversion.output)
                                                      : WriteOneOutput(table, facade, outputCode, conversion.output);
  if (!written.done()) {
    const std::optional<DataFolderChange> moved = DataFolderChanged();
    RestorePreviousDataSet();
    std::string folder;
    if (const int cause = tallymar::db::TakeTemporaryRefusal(&folder))
      return finish(job, kFailed,
                    "the temporary folder " + folder + " could not take the export's temporary files: " +
                        englishCause(cause) + "; " + conversion.output.string() +
                        " not written; the previous data set is kept");
    if (moved)
      return finish(job, kFailed,
                    DataFolderChangedText(*moved) + " while the output was written; " + conversion.output.string() +
                        " not written" + (moved->removed ? "" : "; the previous data set is kept in it"));
    return finish(job, kFailed, "write error: " + conversion.output.string() + "; the previous data set is kept");
  }
  // The output is in its place: a data set that cannot take the previous one's
  // place then is said, never left for the next start to undo without a word; nor
  // is a data folder that went meanwhile (removed, or copied to another file system
  // with the previous data set still aside in it) said to hold the new data set.
  std::optional<DataFolderChange> gone;
  const tallymar::Outcome kept = KeepFreshDataSet(&gone);
  if (gone) {
    ReportOutcome("READ", read.code, "", kept);
    return finish(job, kFailed,
                  conversion.output.string() + " is written, but " + DataFolderChangedText(*gone) +
                      " before the run ended: the data set it was written from is not kept");
  }
  if (!kept.done())
    return finish(job, kFailed,
                  conversion.output.string() +
                      " is written, but the data set it was written from could not replace the previous one in the "
                      "data folder " +
                      RIVIruFUNCT::DataSetFile().parent_path().string() + ": " + englishCause(kept.number) +
                      "; the previous data set is kept");
  return finish(job, kSucceeded, "");
}

}  // namespace

int RunCommandLine(const std::string& commandLine, const FormatRegistry& table) {
  std::optional<Conversion> conversion = parse(commandLine);
  if (!conversion) {
    PrintUsage();
    return kMalformed;
  }
  return convert(*conversion, table);
}

std::optional<std::string> RefusedConversion(const std::vector<std::string>& arguments) {
  std::optional<Conversion> conversion = parse(arguments);
  if (!conversion) return std::nullopt;
  return conversionRefusal(*conversion, tallymar::platform::applicationDataFolder());
}

int RunCommandLine(const std::vector<std::string>& arguments, const FormatRegistry& table) {
  std::optional<Conversion> conversion = parse(arguments);
  if (!conversion) {
    PrintUsage();
    return kMalformed;
  }
  return convert(*conversion, table);
}

}  // namespace tallymar::jobs

namespace Hoofdscherm {
int CommandlineExecute(const std::string& commandLine) {
  return tallymar::jobs::RunCommandLine(commandLine, tallymar::jobs::StandardFormats());
}
int CommandlineExecute(const std::vector<std::string>& arguments) {
  return tallymar::jobs::RunCommandLine(arguments, tallymar::jobs::StandardFormats());
}
}  // namespace Hoofdscherm
