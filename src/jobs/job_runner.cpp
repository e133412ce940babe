#include "jobs/job_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "jobs/data_folder_lock.h"
#include "jobs/format_detection.h"
#include "jobs/import_checks.h"
#include "jobs/read_frame.h"
#include "platform/files.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/job_frame.h"
#include "store/modules.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

void reportNotSupported(const std::string& name) {
  ErrorModule::AddFileNotice("FORMAAT NOG NIET ONDERSTEUND / FORMAT NOT SUPPORTED YET", name);
}

void reportNothingRead(const std::vector<std::string>& readFiles) {
  ErrorModule::bIsError = true;
  if (readFiles.empty()) {
    ErrorModule::AddERRORrow(RIVIruFUNCT::Tekst(kNothingRecognisedText));
  } else {
    // The files were recognised and read: what they lack is content.
    ErrorModule::AddERRORrow(RIVIruFUNCT::Tekst(kNoEntryNoBalanceText));
    for (const std::string& name : readFiles) ErrorModule::AddERRORrow("  " + name);
  }
}

// Why a data set just made lacks the tables every reader writes to ("" when it has
// them): the creation does not stop at a refused statement, so a file-size limit
// or a full disk would otherwise first show as "no such table" in the first reader.
std::string missingTables(const fs::path& file) {
  try {
    tallymar::db::Connection db;
    if (!db.open(file, /*create=*/false)) return "Fout met aanmaken database. Fout : " + db.lastError();
    const std::vector<std::string> tables = db.tables();
    for (const char* name : {"Generiek", "Transactions", "Balansen"}) {
      const bool found = std::any_of(tables.begin(), tables.end(), [name](const std::string& table) {
        return tallymar::textEqualsIgnoreCase(table, name);
      });
      if (found) continue;
      // Made again, checked this time, for the engine's own word on why it fails.
      db.execute(std::string("CREATE TABLE ") + name + " (x)");
      return "Fout met aanmaken database. Fout : " + db.lastError() + ": " + file.string();
    }
    return std::string();
  } catch (const std::exception& e) {
    return std::string("Fout met aanmaken database. Fout : ") + e.what() + ": " + file.string();
  }
}

// The previous data set while an import builds a new one in its place.
fs::path previousDataSet() {
  fs::path file = RIVIruFUNCT::DataSetFile();
  return file.replace_filename("data.prev.sqlite");
}

// An empty file that stands for the previous data set while an import builds the
// first one: a run stopped before its end, killed included, then leaves no data set,
// as it leaves the previous one where there was one, never one half built (the mark
// follows the new data set's tables, before any row).
fs::path noPreviousDataSet() {
  fs::path file = RIVIruFUNCT::DataSetFile();
  return file.replace_filename("data.prev.none");
}

// Leaves the mark of noPreviousDataSet(): "" when it stands, else why not.
std::string markNoPreviousDataSet() {
  std::FILE* mark = std::fopen(noPreviousDataSet().c_str(), "wb");
  if (mark && std::fclose(mark) == 0) return std::string();
  return "Fout met aanmaken database. Fout : " + std::string(std::strerror(errno)) + ": " +
         noPreviousDataSet().string();
}

bool previousAside() {
  std::error_code ec;
  return fs::exists(previousDataSet(), ec) || fs::exists(noPreviousDataSet(), ec);
}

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

void ReportFailure(const std::string& action, const std::string& code, const std::string& name,
                   const std::string& message) {
  ErrorModule::AddFailure(action, code, name, tallymar::Outcome::Failed(message));
}

void ReportOutcome(const std::string& action, const std::string& code, const std::string& name,
                   const tallymar::Outcome& outcome) {
  if (!outcome.failed()) return;
  ErrorModule::bIsError = true;
  ErrorModule::AddFailure(action, code, name, outcome);
}

tallymar::Outcome ReadOneFile(const FormatRegistry& table, CAMTMT940class& facade, const fs::path& file,
                              const std::string& code, const BeforeCommit& beforeCommit) {
  const std::string name = file.filename().string();
  const Format* reader = table.find(code);
  if (!reader || !reader->read) {
    reportNotSupported(name);
    return tallymar::Outcome::Failed("format not supported yet");
  }
  const tallymar::JobContext& job = *facade.job;
  job.unfinished();
  job.phase("START");
  std::error_code sizeError;
  const auto size = fs::file_size(file, sizeError);
  job.fileSize(sizeError ? 0 : static_cast<int64_t>(size));
  facade.fFile = file;
  // The job value the reader gets: this file into the run's data set. The run's
  // counters and account list take what the file added only when it was read
  // whole, so nothing of a failed or cancelled file is counted.
  tallymar::Job work = facade.Work();
  work.input = file;
  work.dataSet = facade.fDatabase;
  work.format = code;
  return ReadFile(*reader, work, beforeCommit);
}

void ResetImportCounters(tallymar::RunTotals& run) { run = tallymar::RunTotals(); }

bool CreateFreshDataSet(CAMTMT940class& facade) {
  const fs::path file = RIVIruFUNCT::DataSetFile();
  facade.fDatabase = file;
  std::error_code ec;
  // The previous data set is moved aside, not deleted: a failed or cancelled
  // import puts it back byte for byte. A copy still aside is the data set of a
  // run that never ended: it is put back first, never thrown away.
  if (previousAside()) RestorePreviousDataSet();
  if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) {
    ErrorModule::bIsError = true;
    ErrorModule::AddERRORrow("Fout met aanmaken database. Fout : not a file: " + file.string());
    return false;
  }
  if (fs::exists(file, ec)) {
    fs::rename(file, previousDataSet(), ec);
    if (ec) {
      ErrorModule::bIsError = true;
      ErrorModule::AddERRORrow("Fout met aanmaken database. Fout : " + ec.message() + ": " + file.string());
      return false;
    }
  }
  const bool first = !fs::exists(previousDataSet(), ec);
  facade.CreateDatabase();
  std::string why = facade.sCreateError;
  if (why.empty() && fs::is_regular_file(file, ec)) {
    why = missingTables(file);
    if (why.empty() && first) why = markNoPreviousDataSet();
    if (why.empty()) return true;
  }
  ErrorModule::bIsError = true;
  ErrorModule::AddERRORrow(why.empty() ? "Fout met aanmaken database. Fout : " + file.string() : why);
  RestorePreviousDataSet();
  return false;
}

void KeepFreshDataSet() {
  std::error_code ec;
  fs::remove(previousDataSet(), ec);
  fs::remove(noPreviousDataSet(), ec);
}

void RestorePreviousDataSet() {
  const fs::path file = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  if (fs::exists(previousDataSet(), ec)) {
    fs::rename(previousDataSet(), file, ec);
  } else {
    fs::remove(file, ec);
  }
  fs::remove(noPreviousDataSet(), ec);
  // SQLite's side files of the abandoned data set are no longer anyone's.
  for (const char* side : {"-journal", "-wal", "-shm"}) fs::remove(file.string() + side, ec);
}

void RecoverInterruptedRun() {
  if (previousAside()) RestorePreviousDataSet();
  tallymar::platform::removeStaleTemporaryFiles(RIVIruFUNCT::DataSetFile().parent_path());
}

bool DataSetHoldsAnything() {
  try {
    tallymar::db::Connection db;
    if (!db.open(RIVIruFUNCT::DataSetFile(), /*create=*/false)) return false;
    // EXISTS stops at the first row; a count would read the whole data set once more.
    auto any = db.prepare("SELECT EXISTS (SELECT 1 FROM Transactions) OR EXISTS (SELECT 1 FROM Balansen)");
    return any.step() && any.integer(0) != 0;
  } catch (const std::exception&) {
    // A data set that cannot be read holds nothing a run could keep.
    return false;
  }
}

JobOrder ProgramStateOrder() {
  JobOrder order;
  order.action = CAMTMT940::sBANKactie.get();
  order.files = CAMTMT940::fBankFiles.get();
  order.job = tallymar::ProgramStateJob();
  return order;
}

void WriteSummary(const FormatRegistry& table, const std::string& code, const tallymar::RunTotals& run) {
  const Format* format = table.find(code);
  // Any code that is not read (the run's last entry was not a statement file)
  // leaves the kind empty.
  CAMTMT940::GeneriekeData(format ? format->summaryKind : std::string(), format && format->accountless, run);
}

void RecordFile(int64_t index, const fs::path& file, const std::string& kind, tallymar::RunTotals& run) {
  RecordFileRows(index, file, kind, run.iDETAILcount - run.iStoreDetailCount);
  run.iStoreDetailCount = run.iDETAILcount;
}

void RecordFileRows(int64_t index, const fs::path& file, const std::string& kind, int64_t rows) {
  CAMTMT940::SetBANKalgemeen("FILE" + tallymar::zeroPad(index, 3),
                             file.filename().string() + "|" + kind + "|" + std::to_string(rows));
}

tallymar::Outcome ReadCheckedFile(const FormatRegistry& table, CAMTMT940class& facade, const fs::path& file,
                                  const std::string& code, ImportChecks& checks) {
  const auto head = tallymar::platform::readFileBytes(file, kDetectionBytes);
  const MessageKind kind = MessageKindOf(head ? *head : std::string());
  int64_t removed = 0;
  const tallymar::Outcome outcome = ReadOneFile(
      table, facade, file, code,
      [&](tallymar::db::Connection& db, tallymar::StatementTally& tally, std::vector<std::string>& notes) {
        removed = checks.afterFile(db, file, kind, &tally, notes);
        return checks.failure().empty() ? tallymar::Outcome::Done() : tallymar::Outcome::Failed(checks.failure());
      });
  if (outcome.done()) facade.job->run().iDETAILcount -= removed;
  return outcome;
}

JobRunner::JobRunner(const FormatRegistry& table) : table_(table) {}

void JobRunner::startProgress() {
  if (progressStarted_) progressStarted_();
}

tallymar::Status JobRunner::Run(const JobOrder& order) {
  // What falls back on the running job (a reader's message, the row an export
  // reached) lands in this job's context.
  tallymar::RunningJob running(*order.job.context);
  // Every job, import or export, starts without the reader messages of the one
  // before: the window shows a job's own messages only.
  order.job.context->keepNotes(0);
  const std::string& action = order.action;
  const bool importing = tallymar::textEqualsIgnoreCase(action, "READ");
  if (!importing && !tallymar::textEqualsIgnoreCase(action, "WRITE")) return tallymar::Status::Done;
  // No other run may replace the data set while this job reads or replaces it; and
  // what a killed run left aside is put back before this job looks at the data set,
  // or the job would build on (or throw away) the wrong one.
  DataFolderTurn turn;
  const fs::path folder = RIVIruFUNCT::DataSetFile().parent_path();
  if (!folder.empty()) {
    std::string busy;
    if (!turn.take(folder, kDataFolderPatience, busy)) {
      ErrorModule::bIsError = true;
      ErrorModule::AddERRORrow(busy);
      ErrorModule::AddERRORrow("");
      return tallymar::Status::Failed;
    }
    RecoverInterruptedRun();
  }
  return importing ? Import(order) : Export(order);
}

ImportEnd ImportFiles(const FormatRegistry& table, CAMTMT940class& facade, std::vector<fs::path> files,
                      const tallymar::JobContext& job, FreshDataSet fresh, const std::function<void()>& started) {
  // The run's totals are those of the facade's job, where its files' read states
  // hand their counts.
  tallymar::RunTotals& run = facade.job->run();
  ResetImportCounters(run);

  std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return tallymar::toLowerText(a.filename().string()) < tallymar::toLowerText(b.filename().string());
  });
  const auto fileCount = static_cast<int64_t>(files.size());
  ImportEnd end;
  // The code of the file in hand: the summary takes the last file's.
  std::string& code = end.code;

  bool prepared = false;
  // A job that does not complete leaves the previous data set as it was; one that
  // stopped where the data set's disk refused a write says so.
  tallymar::db::TakeRefusedWrite();
  auto ended = [&prepared, &end](tallymar::Status status, ImportStop stop) {
    if (prepared) RestorePreviousDataSet();
    end.status = status;
    end.stop = stop;
    end.refusedWrite = tallymar::db::TakeRefusedWrite();
    return end;
  };
  // The summary and the file records swallow what they cannot write, as the rows
  // of a file do not: a write the disk refused there fails the import all the same.
  auto summaryRefused = [&]() {
    const int cause = tallymar::db::RefusedWrite();
    if (cause != 0) ReportOutcome("READ", code, "", DataSetRefused(cause, facade.fDatabase));
    return cause != 0;
  };

  ImportChecks checks(job);
  // The files handed to a reader, in that order, with what their records say.
  struct Recorded {
    int64_t index;
    fs::path file;
    std::string kind;
    int64_t rows;
  };
  std::vector<Recorded> recorded;
  for (size_t i = 0; i < files.size(); ++i) {
    if (job.cancelled()) return ended(tallymar::Status::Cancelled, ImportStop::Cancelled);
    const fs::path& file = files[i];
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (fs::is_directory(status)) continue;
    // A FIFO, socket or device is no statement: detection would wait on a FIFO
    // for ever. A file that is missing is detection's to report.
    const bool special = fs::exists(status) && !fs::is_regular_file(status);
    if (special) ErrorModule::AddFileNotice("GEEN GEWOON BESTAND / NOT A REGULAR FILE", file.filename().string());

    code = special ? std::string(kNotAFormat) : CodeOf(DetectFile(table, file));
    job.file(static_cast<int64_t>(i) + 1, fileCount, code);

    // A fresh data set at the first file; a single file that is not a statement
    // leaves the existing one alone.
    if (!prepared && (files.size() > 1 || code != kNotAFormat)) {
      if (!CreateFreshDataSet(facade)) return ended(tallymar::Status::Failed, ImportStop::DataSet);
      prepared = true;
      if (started) started();
    }

    if (code == kNotAFormat) {
      ErrorModule::bIsError = true;
      ErrorModule::AddERRORrow("Niet herkend als bankbestand en genegeerd: " + file.filename().string());
      continue;
    }
    // A copy of a file already read would count every entry of it twice.
    if (checks.sameAsEarlierFile(file)) continue;
    const tallymar::Outcome outcome = ReadCheckedFile(table, facade, file, code, checks);
    if (!outcome.done()) return ended(outcome.status, ImportStop::Read);
    const std::string& kind = table.find(code)->fileKind;
    recorded.push_back({static_cast<int64_t>(i), file, kind, run.iDETAILcount - run.iStoreDetailCount});
    RecordFile(static_cast<int64_t>(i), file, kind, run);
    if (summaryRefused()) return ended(tallymar::Status::Failed, ImportStop::Disk);
  }
  run.iFileCount = fileCount;
  if (job.cancelled()) return ended(tallymar::Status::Cancelled, ImportStop::Cancelled);
  if (prepared) {
    // What the last files settle (a report that a statement covers) is left out
    // before the summary counts the rows; the records name what each file kept.
    // The files are committed, but the previous data set still lies aside: a stop
    // from here to KeepFreshDataSet puts it back, so nothing half checked is kept.
    for (const auto& [place, removed] : checks.finish(facade.fDatabase)) {
      Recorded& r = recorded.at(place);
      r.rows -= removed;
      run.iDETAILcount -= removed;
      RecordFileRows(r.index, r.file, r.kind, r.rows);
    }
    if (!checks.failure().empty()) {
      end.checksFailure = checks.failure();
      return ended(tallymar::Status::Failed, ImportStop::Checks);
    }
  }
  if (run.iDETAILcount > 0) WriteSummary(table, code, run);
  if (summaryRefused()) return ended(tallymar::Status::Failed, ImportStop::Disk);
  if (job.cancelled()) return ended(tallymar::Status::Cancelled, ImportStop::Cancelled);
  // Files of which nothing was recognised or read would leave an empty data set in
  // place of the one the user had.
  if (prepared && !DataSetHoldsAnything()) {
    std::vector<std::string> names;
    for (const Recorded& r : recorded) names.push_back(r.file.filename().string());
    reportNothingRead(names);
    return ended(tallymar::Status::Failed, ImportStop::NothingRead);
  }
  if (prepared) {
    if (fresh == FreshDataSet::KeepWhenDone)
      KeepFreshDataSet();
    else
      end.previousAside = true;
  }
  return end;
}

tallymar::Status JobRunner::Import(const JobOrder& order) {
  CAMTMT940class facade(order.job);
  const ImportEnd end = ImportFiles(table_, facade, order.files, *order.job.context, FreshDataSet::KeepWhenDone,
                                    [this] { startProgress(); });
  if (end.stop == ImportStop::Checks) ReportFailure("READ", end.code, "", end.checksFailure);
  // A block the import reported ends with a blank row in the job's report.
  if (end.stop == ImportStop::DataSet || end.stop == ImportStop::NothingRead) ErrorModule::AddERRORrow("");
  return end.status;
}

std::optional<std::string> ForbiddenOutput(const fs::path& target) {
  if (target.empty()) return std::nullopt;
  if (tallymar::platform::isNoRegularFile(target))
    return "de uitvoer is geen gewoon bestand / the output is not a regular file (a folder, device, FIFO or socket)";
  const fs::path written = tallymar::platform::followLinks(target);
  for (const fs::path& own : {RIVIruFUNCT::DataSetFile(), previousDataSet(), RIVIruFUNCT::DBfolderALG}) {
    std::error_code e;
    if (!own.empty() && fs::equivalent(written, own, e))
      return "de uitvoer is een eigen bestand van het programma / the output is one of the program's own files";
  }
  // The data folder holds only the program's own files (the data set, the settings,
  // the snapshots and their work files): an output never lands there, not even
  // under a name that is free today.
  // (The folder of a name inside it is the data folder made whole, trailing "/" or not.)
  if (!RIVIruFUNCT::fappDATA.empty() && tallymar::platform::realFolderOf(target) ==
                                            tallymar::platform::realFolderOf(RIVIruFUNCT::fappDATA / "name"))
    return "de uitvoer staat in de gegevensmap van het programma / the output is in the program's data folder";
  return std::nullopt;
}

tallymar::Outcome WriteOneOutput(const FormatRegistry& table, CAMTMT940class& facade, const std::string& code,
                                 const fs::path& target) {
  const std::string name = target.filename().string();
  const Format* format = table.find(code);
  if (!format || !format->write) {
    reportNotSupported(name);
    return tallymar::Outcome::Failed("format not supported yet");
  }
  if (auto refused = ForbiddenOutput(target)) {
    const tallymar::Outcome failed = tallymar::Outcome::Failed(*refused);
    ReportOutcome("WRITE", code, name, failed);
    return failed;
  }
  facade.job->unfinished();
  if (!target.empty())
    tallymar::platform::removeStaleTemporaryFiles(target.has_parent_path() ? target.parent_path() : fs::path("."));
  // The job value the writer gets: the data set into this target. A facade made
  // without a job takes the scope, part size, date kind and bank variant the program
  // state holds now, once for the whole export.
  tallymar::Job work = facade.Work();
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
      return ErrorModule::ExportFailure(fault.number, fault.message, fault.io);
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

tallymar::Status JobRunner::Export(const JobOrder& order) {
  CAMTMT940class facade(order.job);
  order.job.context->file(1, 1, order.job.format);
  startProgress();
  const tallymar::Outcome outcome = WriteOneOutput(table_, facade, order.job.format, order.job.output);
  return outcome.status;
}

bool JobWorker::start(JobOrder order, std::function<void()> progressStarted) {
  if (!ended_) return false;
  // The previous job's thread has ended its work: joining it does not wait.
  join();
  cancel_ = false;
  context_.reset();
  order_ = std::move(order);
  order_.job.context = &context_;
  runner_.setProgressStarted(std::move(progressStarted));
  state_ = WorkerState::Running;
  ended_ = false;
  thread_ = std::thread([this] {
    tallymar::Status end = tallymar::Status::Failed;
    const tallymar::Outcome outcome = tallymar::RunJob({}, [&] {
      end = runner_.Run(order_);
      return tallymar::Outcome::Done();
    });
    // Nothing may end the worker unseen: what the runner itself did not expect is
    // reported like a reader's failure.
    if (outcome.failed()) ReportFailure(order_.action, context_.format(), "", outcome.message);
    result_ = end;
    state_ = end == tallymar::Status::Done ? WorkerState::Finished : WorkerState::Stopped;
    ended_ = true;
  });
  return true;
}

void JobWorker::cancel() {
  if (!ended_) cancel_ = true;
}

void JobWorker::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace tallymar::jobs
