#include "jobs/import_run.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <system_error>
#include <vector>

#include "jobs/data_set_swap.h"
#include "jobs/format_detection.h"
#include "jobs/job_end.h"
#include "jobs/read_frame.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/dataset/generiek.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

// Reports a run that read nothing, and answers that failure.
tallymar::Outcome reportNothingRead(const std::vector<std::string>& readFiles) {
  ErrorModule::bIsError = true;
  // Read and recognised files lack content; otherwise nothing was recognised.
  const std::string why = RIVIruFUNCT::Tekst(readFiles.empty() ? kNothingRecognisedText : kNoEntryNoBalanceText);
  ErrorModule::AddERRORrow(why);
  for (const std::string& name : readFiles) ErrorModule::AddERRORrow("  " + name);
  return tallymar::Outcome::Failed(why);
}

}  // namespace

tallymar::Outcome ReadOneFile(const FormatRegistry& table, CAMTMT940class& facade, const fs::path& file,
                              const std::string& code, const FileChecks& checks) {
  const std::string name = file.filename().string();
  const Format* reader = table.find(code);
  if (!reader || !reader->read) {
    ReportNotSupported(name);
    return tallymar::Outcome::Failed("format not supported yet");
  }
  facade.fFile = file;
  // The job value the reader gets: this file into the run's data set. The run's
  // counters and account list take what the file added only when it was read
  // whole, so nothing of a failed or cancelled file is counted.
  tallymar::Job work = facade.Work();
  const tallymar::JobContext& job = *work.context;
  job.unfinished();
  job.phase("START");
  std::error_code sizeError;
  const auto size = fs::file_size(file, sizeError);
  job.fileSize(sizeError ? 0 : static_cast<int64_t>(size));
  work.input = file;
  work.dataSet = facade.fDatabase;
  work.format = code;
  return ReadFile(*reader, work, checks);
}

void ResetImportCounters(tallymar::RunTotals& run) { run = tallymar::RunTotals(); }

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
                                  const std::string& code, MessageKind kind, ImportChecks& checks) {
  FileChecks fileChecks;
  fileChecks.beforeRead = [&](tallymar::db::Connection&, tallymar::StatementTally& tally, std::vector<std::string>&) {
    checks.beginFile(file, code, kind, tally);
  };
  fileChecks.beforeCommit = [&](tallymar::db::Connection&) {
    checks.endFile();
    return checks.failure().empty() ? tallymar::Outcome::Done() : tallymar::Outcome::Failed(checks.failure());
  };
  const tallymar::Outcome outcome = ReadOneFile(table, facade, file, code, fileChecks);
  if (!outcome.done()) checks.abandonFile();
  return outcome;
}

ImportEnd ImportFiles(const FormatRegistry& table, CAMTMT940class& facade, std::vector<ImportFile> files,
                      const tallymar::JobContext& job, FreshDataSet fresh, const std::function<void()>& started) {
  // The run's totals are those of the job, where its files' read states hand their
  // counts.
  tallymar::RunTotals& run = job.run();
  ResetImportCounters(run);

  std::stable_sort(files.begin(), files.end(), [](const ImportFile& a, const ImportFile& b) {
    return tallymar::toLowerText(a.path.filename().string()) < tallymar::toLowerText(b.path.filename().string());
  });
  const auto fileCount = static_cast<int64_t>(files.size());
  ImportEnd end;
  // The code of the file in hand: the summary takes the last file's.
  std::string& code = end.code;

  bool prepared = false;
  // A job that does not complete leaves the previous data set as it was; one that
  // stopped where the data set's disk refused a write says so.
  tallymar::db::TakeRefusedWrite();
  tallymar::db::TakeTemporaryRefusal();
  auto ended = [&prepared, &end, &facade](tallymar::Outcome outcome, ImportStop stop,
                                          std::optional<DataFolderChange> changed = std::nullopt) {
    end.refusedWrite = tallymar::db::TakeRefusedWrite();
    end.refusedTemporaryWrite = tallymar::db::TakeTemporaryRefusal(&end.temporaryFolder);
    // A step that failed once its data folder was renamed, moved or removed failed
    // for that, not for what it read or wrote: the folder is named (the read frame
    // named it for the file it was reading; a later step is named here).
    const bool refused = end.refusedWrite != 0 || end.refusedTemporaryWrite != 0;
    if (!changed && prepared && !refused && outcome.failed()) changed = DataFolderChanged();
    if (changed) {
      if (stop != ImportStop::Read) {
        outcome = DataFolderChangedFailure(*changed);
        ReportOutcome("READ", end.code, "", outcome);
      }
      stop = ImportStop::DataFolder;
      end.dataFolder = changed;
    }
    if (prepared) RestorePreviousDataSet();
    // The checks' own words on a write the disk refused say only that: the data set
    // is named, and that the previous one was kept.
    if (stop == ImportStop::Checks && end.refusedWrite != 0)
      outcome = DataSetRefused(end.refusedWrite, facade.fDatabase);
    end.outcome = std::move(outcome);
    end.stop = stop;
    return end;
  };
  // The summary and the file records swallow what they cannot write, as the rows
  // of a file do not: a write the disk refused there fails the import all the same.
  auto summaryRefused = [&]() -> std::optional<tallymar::Outcome> {
    const int cause = tallymar::db::RefusedWrite();
    if (cause == 0) return std::nullopt;
    tallymar::Outcome refused = DataSetRefused(cause, facade.fDatabase);
    ReportOutcome("READ", code, "", refused);
    return refused;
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
  // Whether a file the import was given is gone (removed since it was chosen).
  bool missing = false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (job.cancelled()) return ended(tallymar::Outcome::Cancelled(), ImportStop::Cancelled);
    const fs::path& file = files[i].path;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (fs::is_directory(status)) continue;
    // A FIFO, socket or device is no statement: detection would wait on a FIFO
    // for ever. A file that is gone is said to be, not taken for one not recognised.
    const bool special = fs::exists(status) && !fs::is_regular_file(status);
    const bool gone = status.type() == fs::file_type::not_found;
    if (special) ErrorModule::AddFileNotice("GEEN GEWOON BESTAND / NOT A REGULAR FILE", file.filename().string());
    if (gone) ErrorModule::AddFileNotice("BESTAND NIET GEVONDEN / FILE NOT FOUND", file.filename().string());
    missing = missing || gone;

    const Recognised recognised = special || gone       ? Recognised{}
                                  : files[i].recognised ? *files[i].recognised
                                                        : RecogniseFile(table, file);
    code = CodeOf(recognised.format);
    job.file(static_cast<int64_t>(i) + 1, fileCount, code);

    // A fresh data set at the first file; a single file that is not a statement
    // leaves the existing one alone.
    if (!prepared && (files.size() > 1 || code != kNotAFormat)) {
      std::optional<DataFolderChange> changed;
      if (tallymar::Outcome fresh = CreateFreshDataSet(facade, &changed); !fresh.done())
        return ended(std::move(fresh), ImportStop::DataSet, std::move(changed));
      prepared = true;
      if (started) started();
    }

    if (gone) continue;
    if (code == kNotAFormat) {
      ErrorModule::bIsError = true;
      ErrorModule::AddERRORrow("Niet herkend als bankbestand en genegeerd: " + file.filename().string());
      continue;
    }
    // A copy of a file already read would count every entry of it twice.
    if (checks.sameAsEarlierFile(file)) continue;
    const tallymar::Outcome outcome = ReadCheckedFile(table, facade, file, code, recognised.kind, checks);
    if (!outcome.done()) return ended(outcome, ImportStop::Read);
    const std::string& kind = table.find(code)->fileKind;
    recorded.push_back({static_cast<int64_t>(i), file, kind, run.iDETAILcount - run.iStoreDetailCount});
    RecordFile(static_cast<int64_t>(i), file, kind, run);
    if (auto refused = summaryRefused()) return ended(std::move(*refused), ImportStop::Disk);
  }
  run.iFileCount = fileCount;
  if (job.cancelled()) return ended(tallymar::Outcome::Cancelled(), ImportStop::Cancelled);
  // The one file given is gone: nothing was imported, as the command line refuses it.
  if (!prepared && missing)
    return ended(tallymar::Outcome::Failed("Bestand niet gevonden / file not found"), ImportStop::Read);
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
    if (!checks.failure().empty()) return ended(tallymar::Outcome::Failed(checks.failure()), ImportStop::Checks);
  }
  // A data set of balances only (a quiet day's statements) has its summary too:
  // the status line, the scope and the workbook's information sheet read it.
  const bool holdsAnything = run.iDETAILcount > 0 || (prepared && DataSetHoldsAnything());
  if (holdsAnything) WriteSummary(table, code, run);
  if (auto refused = summaryRefused()) return ended(std::move(*refused), ImportStop::Disk);
  if (job.cancelled()) return ended(tallymar::Outcome::Cancelled(), ImportStop::Cancelled);
  // Every step wrote the data set by its folder's name: where that no longer names
  // the folder, what they wrote since (the checks' removals, the summary) went
  // nowhere, and the data set would only seem to hold nothing.
  if (std::optional<DataFolderChange> changed = prepared ? DataFolderChanged() : std::nullopt)
    return ended(tallymar::Outcome::Failed(""), ImportStop::DataFolder, std::move(changed));
  // Files of which nothing was recognised or read would leave an empty data set in
  // place of the one the user had.
  if (prepared && !holdsAnything) {
    std::vector<std::string> names;
    for (const Recorded& r : recorded) names.push_back(r.file.filename().string());
    return ended(reportNothingRead(names), ImportStop::NothingRead);
  }
  if (prepared && fresh == FreshDataSet::KeepWhenDone) {
    // Kept, or the previous one put back by the keep itself.
    prepared = false;
    std::optional<DataFolderChange> gone;
    if (tallymar::Outcome kept = KeepFreshDataSet(&gone); !kept.done())
      return ended(std::move(kept), ImportStop::DataSet, std::move(gone));
  }
  end.previousAside = prepared;
  return end;
}

}  // namespace tallymar::jobs
