// The batch conversion: one statement file read into a fresh data set, the data
// set written in the chosen format, the error report on stderr.
#include "jobs/command_line.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "jobs/format_detection.h"
#include "jobs/job_runner.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/format_codes.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/text_helpers.h"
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
  if (const tallymar::formats::Format* format = tallymar::formats::findOutputType(type))
    return std::string(format->code);
  return std::nullopt;
}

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
  if (c.input.empty() || c.output.empty() || !exportCode(c.type)) return std::nullopt;
  return c;
}

bool convertible(const std::string& code) {
  const tallymar::formats::Format* format = tallymar::formats::find(code);
  return format && format->commandLineInput;
}

// True when `a` and `b` name the same file (or, when either does not exist yet,
// the same path once made absolute and normal).
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

// How long a run waits for another run on the same data folder to finish.
constexpr std::chrono::seconds kLockPatience{5};

// The lock of this process's run, held until the process ends, and its folder.
tallymar::platform::FolderLock& runLock() {
  static tallymar::platform::FolderLock lock;
  return lock;
}
fs::path& runLockFolder() {
  static fs::path folder;
  return folder;
}

// Rows and balances in the data set: a file from which nothing was read is no statement.
bool readAnything() {
  tallymar::db::Connection db;
  if (!db.open(RIVIruFUNCT::DataSetFile(), /*create=*/false)) return false;
  // EXISTS stops at the first row; a count would read the whole data set once more.
  auto any = db.prepare("SELECT EXISTS (SELECT 1 FROM Transactions) OR EXISTS (SELECT 1 FROM Balansen)");
  return any.step() && any.integer(0) != 0;
}

// The data set copied to `target`, which is replaced only by a complete copy.
bool copyDataSet(const fs::path& target) {
  const fs::path source = RIVIruFUNCT::DataSetFile();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(source.c_str(), "rb"), &std::fclose);
  if (!in) {
    ReportFailure("WRITE", "DBASE", target.filename().string(), "cannot read " + source.string());
    return false;
  }
  tallymar::platform::AtomicFile out(target);
  if (!out.open()) {
    ReportFailure("WRITE", "DBASE", target.filename().string(), out.error());
    return false;
  }
  std::vector<char> buffer(1 << 20);
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
    if (!out.write(std::string_view(buffer.data(), n))) break;
  }
  if (std::ferror(in.get()) || !out.commit()) {
    ReportFailure("WRITE", "DBASE", target.filename().string(),
                  out.error().empty() ? "cannot read " + source.string() : out.error());
    return false;
  }
  return true;
}

int finish(int exitCode, const std::string& message) {
  for (const std::string& row : ErrorModule::Rows()) std::fprintf(stderr, "%s\n", row.c_str());
  std::string readerMessages = CAMTMT940::sERROR.get();
  if (!readerMessages.empty()) std::fprintf(stderr, "%s\n", readerMessages.c_str());
  if (!message.empty()) std::fprintf(stderr, "tallymar: %s\n", message.c_str());
  return exitCode;
}

}  // namespace

bool LockDataFolder(const fs::path& folder, std::string& message) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path key = fs::weakly_canonical(folder, ec);
  if (runLock().held() && runLockFolder() == key) return true;
  runLockFolder() = key;
  if (runLock().acquire(folder, kLockPatience)) return true;
  message = runLock().error();
  return false;
}

int RunCommandLine(const std::string& commandLine, const DispatchTable& table) {
  std::optional<Conversion> conversion = parse(commandLine);
  if (!conversion) {
    PrintUsage();
    return kMalformed;
  }
  using namespace CAMTMT940;
  CAMTMT940class facade;
  std::error_code ec;
  if (!fs::exists(conversion->input, ec))
    return finish(kFailed, "not converted: " + conversion->input.string() + " does not exist");
  if (sameFile(conversion->input, conversion->output))
    return finish(kFailed, "not converted: the output " + conversion->output.string() + " is the input file");

  // One run at a time on a data folder: the data set of this run is read back by
  // its export, and no other run may replace it in between.
  std::string busy;
  if (!LockDataFolder(RIVIruFUNCT::DataSetFile().parent_path(), busy)) return finish(kFailed, busy);
  RecoverInterruptedRun();

  fBankFiles = std::vector<fs::path>{conversion->input};
  const std::string code = sGetTypeBank(0);
  if (code == tallymar::formats::kUnknown)
    return finish(kFailed, "not converted: " + conversion->input.string() + " is not a recognised statement file");
  // Only these formats are converted; any other leaves the data set as it was.
  if (!convertible(code))
    return finish(kFailed, "not converted: the format of " + conversion->input.string() +
                               " is not converted on the command line");

  if (!CreateFreshDataSet(facade)) return finish(kFailed, "the data set cannot be created");

  ResetImportCounters();
  sBANKactie = std::string("READ");
  sBANKtype = code;
  iBANKfileCurrent = 1;
  iBANKfileCount = 1;

  const tallymar::Outcome read = ReadOneFile(table, facade, conversion->input, code);
  if (!read.done()) {
    RestorePreviousDataSet();
    return finish(kFailed, "read error in " + conversion->input.string() + "; nothing written");
  }
  iFileCount = 1;
  RecordFile(0, conversion->input, table.reader(code) ? table.reader(code)->kind : std::string());
  GeneriekeData();
  if (!readAnything()) {
    RestorePreviousDataSet();
    return finish(kFailed, "not converted: nothing was read from " + conversion->input.string() +
                               " (no entry and no balance); nothing written");
  }
  KeepFreshDataSet();

  fBankFiles = std::vector<fs::path>{conversion->output};
  facade.fFile = conversion->output;
  fDATAdb = RIVIruFUNCT::DataSetFile();

  const std::string outputCode = *exportCode(conversion->type);
  bool written = outputCode.empty() ? copyDataSet(conversion->output)
                                    : WriteOneOutput(table, facade, outputCode, conversion->output).done();
  if (!written) return finish(kFailed, "write error: " + conversion->output.string());
  return finish(kSucceeded, "");
}

}  // namespace tallymar::jobs

namespace Hoofdscherm {
int CommandlineExecute(const std::string& commandLine) {
  return tallymar::jobs::RunCommandLine(commandLine, tallymar::jobs::StandardDispatch());
}
}  // namespace Hoofdscherm
