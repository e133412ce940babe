#include "jobs/write_frame.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <optional>
#include <system_error>

#include "jobs/data_set_swap.h"
#include "jobs/job_end.h"
#include "platform/files.h"
#include "store/database/db.h"
#include "store/job/facade.h"
#include "store/job/job_frame.h"
#include "store/program/modules.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

// The files an export may write: the target itself and the numbered part files
// beside it ("name_000.XLSX"). What appeared or changed while the writer ran is
// removed again when the export is cancelled or fails.
class OutputGuard {
 public:
  explicit OutputGuard(const fs::path& target) : target_(target) {
    if (target_.empty()) return;
    stem_ = target_.stem().string();
    before_ = scan();
  }

  void removeNewOutput() {
    if (target_.empty()) return;
    for (const auto& [name, seen] : scan()) {
      auto it = before_.find(name);
      if (it == before_.end() || it->second != seen) {
        std::error_code ec;
        fs::remove(folder() / name, ec);
      }
    }
  }

 private:
  using Seen = std::pair<fs::file_time_type, uintmax_t>;

  fs::path folder() const { return target_.has_parent_path() ? target_.parent_path() : fs::path("."); }

  bool belongs(const std::string& name) const {
    return name == target_.filename().string() || (name.size() > stem_.size() + 1 && name.starts_with(stem_ + "_"));
  }

  std::map<std::string, Seen> scan() const {
    std::map<std::string, Seen> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (!belongs(name)) continue;
      std::error_code e1, e2;
      if (!it->is_regular_file(e1)) continue;
      found[name] = {it->last_write_time(e1), it->file_size(e2)};
    }
    return found;
  }

  fs::path target_;
  std::string stem_;
  std::map<std::string, Seen> before_;
};

}  // namespace

namespace {

// A file or folder as the disk knows it, whatever name it is reached by.
struct DiskIdentity {
  dev_t device;
  ino_t inode;
  nlink_t links;
  bool operator==(const DiskIdentity& o) const { return device == o.device && inode == o.inode; }
};

std::optional<DiskIdentity> identityOf(const fs::path& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return DiskIdentity{info.st_dev, info.st_ino, info.st_nlink};
}

}  // namespace

std::optional<OutputRefusal> RefusedOutput(const fs::path& target, const fs::path& dataFolder) {
  if (target.empty()) return std::nullopt;
  if (tallymar::platform::isNoRegularFile(target)) return OutputRefusal::NoRegularFile;
  const std::optional<DiskIdentity> folder = identityOf(dataFolder);
  if (!folder) return std::nullopt;
  // A new name in the data folder, or an existing one, by any path to that folder.
  if (identityOf(tallymar::platform::realFolderOf(target)) == folder) return OutputRefusal::InDataFolder;
  // A file of the data folder reached by another name of its own (a hard link):
  // only a file of more than one name can be one.
  const std::optional<DiskIdentity> file = identityOf(tallymar::platform::followLinks(target));
  if (!file || file->links < 2) return std::nullopt;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec))
    if (identityOf(it->path()) == file) return OutputRefusal::InDataFolder;
  return std::nullopt;
}

std::optional<std::string> ForbiddenOutput(const fs::path& target) {
  const fs::path dataFolder =
      RIVIruFUNCT::fappDATA.empty() ? RIVIruFUNCT::DataSetFile().parent_path() : RIVIruFUNCT::fappDATA;
  const std::optional<OutputRefusal> refused = RefusedOutput(target, dataFolder);
  if (!refused) return std::nullopt;
  if (*refused == OutputRefusal::NoRegularFile)
    return "de uitvoer is geen gewoon bestand / the output is not a regular file (a folder, device, FIFO or socket)";
  return "de uitvoer staat in de gegevensmap van het programma / the output is in the program's data folder";
}

tallymar::Outcome WriteOneOutput(const FormatRegistry& table, CAMTMT940class& facade, const std::string& code,
                                 const fs::path& target) {
  const std::string name = target.filename().string();
  const Format* format = table.find(code);
  if (!format || !format->write) {
    ReportNotSupported(name);
    return tallymar::Outcome::Failed("format not supported yet");
  }
  if (auto refused = ForbiddenOutput(target)) {
    const tallymar::Outcome failed = tallymar::Outcome::Failed(*refused);
    ReportOutcome("WRITE", code, name, failed);
    return failed;
  }
  // The job value the writer gets: the data set into this target. A facade made
  // without a job takes the scope, part size, date kind and bank variant the program
  // state holds now, once for the whole export.
  tallymar::Job work = facade.Work();
  work.context->unfinished();
  if (!target.empty())
    tallymar::platform::removeStaleTemporaryFiles(target.has_parent_path() ? target.parent_path() : fs::path("."));
  work.output = target;
  work.format = code;
  return RunWrite(*format, work);
}

tallymar::Outcome RunWrite(const Format& format, const tallymar::Job& work) {
  const tallymar::JobContext& job = *work.context;
  // A failure names the entry the export reached: none yet, whatever an earlier job
  // left in the progress.
  job.progress(0);
  OutputGuard output(work.output);
  tallymar::Outcome outcome;
  std::error_code ec;
  tallymar::db::Connection rows;
  if (!fs::exists(work.dataSet, ec)) {
    // Nothing to export from: no rows were reached and nothing was written.
    outcome = tallymar::Outcome::Failed("Geen gegevens / no data set: " + work.dataSet.string());
  } else {
    tallymar::JobFrame frame;
    // What the writer raised stopped the export at the entry it had reached.
    frame.fail = [](const tallymar::Fault& fault) {
      return ErrorModule::ExportFailure(fault);
    };
    outcome = tallymar::RunJob(frame, [&] {
      // Opened, read and closed on this thread alone (a writer that reads on threads
      // of its own opens connections of its own): the engine's lock around each
      // column read is spared.
      if (!rows.open(work.dataSet, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime))
        throw tallymar::Failure(0, rows.lastError(), false);
      // Long statements stop at the job's cancel.
      rows.cancelWith(&job.cancelToken());
      // A format that writes one file writes it beside the target; it is put in its
      // place only when the export has ended well, so a failure or a cancel never
      // leaves a partial file behind.
      std::optional<tallymar::platform::AtomicFile> file;
      if (!format.writesParts) {
        if (work.output.empty()) throw tallymar::Failure(ENOENT, "no output file given", true);
        file.emplace(work.output);
        if (!file->open()) throw tallymar::Failure(file->errorNumber(), file->error(), true);
      }
      const tallymar::Status status = format.write(work, rows, file ? &*file : nullptr);
      if (status == tallymar::Status::Cancelled) return tallymar::Outcome::Cancelled();
      if (status != tallymar::Status::Done) return tallymar::Outcome::Failed("unknown failure");
      if (file && !file->commit()) throw tallymar::Failure(file->errorNumber(), file->error(), true);
      return tallymar::Outcome::Done();
    });
  }
  // A cancel that came while the writer finished still ends the job.
  if (job.cancelled() && !outcome.failed()) outcome = tallymar::Outcome::Cancelled();
  if (!outcome.done()) output.removeNewOutput();
  ReportOutcome("WRITE", work.format, work.output.filename().string(), outcome);
  job.finished();
  return outcome;
}

}  // namespace tallymar::jobs
