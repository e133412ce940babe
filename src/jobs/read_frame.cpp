#include "jobs/read_frame.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "jobs/data_set_swap.h"
#include "jobs/job_end.h"
#include "platform/files.h"
#include "store/database/db.h"
#include "store/job/job_frame.h"
#include "store/dataset/statement_rows.h"
#include "store/statements/ledger.h"
#include "store/job/read_state.h"
#include "store/job/statement_sink.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

// Connects, begins, reads, checks and commits; a failed or cancelled file is
// rolled back and its connection closed, once.
tallymar::Outcome readInto(const Format& format, const tallymar::Job& job, tallymar::ReadState& state,
                           tallymar::ReaderMessages& messages, const FileChecks& checks) {
  std::error_code ec;
  if (!fs::is_regular_file(job.input, ec)) return tallymar::Outcome::Failed("Bestand niet gevonden / file not found");
  tallymar::db::Connection& db = state.db;
  db = tallymar::db::Connection();
  if (job.dataSet.empty() ||
      !db.open(job.dataSet, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime)) {
    return tallymar::Outcome::Failed("Kan geen verbinding maken met de database / Can't connect to database. " +
                                     db.lastError());
  }
  db.cancelWith(&job.context->cancelToken());

  tallymar::JobFrame frame;  // the end is told by ReadFile, once
  frame.abandon = [&state] { state.abandon(); };
  frame.fail = [](const tallymar::Fault& fault) {
    const bool database = fault.kind == tallymar::Fault::Kind::Database;
    tallymar::Outcome failed = tallymar::Outcome::Failed(
        database ? "Databasefout / database error: " + fault.message : fault.message, fault.place);
    if (!database) failed.number = fault.number;
    failed.details = fault.details;
    failed.hint = fault.hint;
    failed.textNumber = fault.textNumber;
    return failed;
  };
  return tallymar::RunJob(frame, [&] {
    db.begin();
    state.beginRecord(tallymar::writerOfFormat(format.code));
    if (checks.beforeRead) checks.beforeRead(db, state.tally, messages.checked);
    tallymar::Status status;
    {
      tallymar::StatementSink sink(state, messages, job.input.filename().string());
      try {
        status = format.read(job.input, sink, job);
      } catch (const tallymar::Cancelled&) {
        throw;
      } catch (...) {
        // A row the data set refused came before whatever the reader found later in
        // the file: the rows still waiting are written first, so that refusal is the
        // one reported.
        const std::exception_ptr found = std::current_exception();
        sink.finish();
        std::rethrow_exception(found);
      }
      if (status == tallymar::Status::Done) {
        sink.finish();
        // The file's last statements are finished with it, recorded and checked.
        state.endRecord();
      }
    }
    if (status == tallymar::Status::Cancelled) return tallymar::Outcome::Cancelled();
    if (status == tallymar::Status::Failed)
      return tallymar::Outcome::Failed("Het bestand kon niet worden gelezen / the file could not be read");
    // Every row is stored and every statement checked: what the checks left out
    // went in this same transaction, so no stop can keep the rows without them.
    if (checks.beforeCommit) {
      tallymar::Outcome checked = checks.beforeCommit(db);
      if (!checked.done()) return checked;
    }
    db.commit();  // a failed commit is raised: the rows would be lost without a word
    db.close();
    return tallymar::Outcome::Done();
  });
}

// What the error report and the job's messages held before a file was read.
struct ReportMark {
  size_t rows = 0;
  size_t messages = 0;
};

ReportMark MarkReport(const tallymar::JobContext& job) { return {ErrorModule::Rows().size(), job.noteCount()}; }

// A file that failed for where its rows go, not for what it holds (the data set's
// disk refused them, or its data folder was renamed, moved or removed): what was
// reported for it since `mark` goes, and `failure` says what failed.
tallymar::Outcome NotForTheFile(tallymar::Outcome failure, const ReportMark& mark, const tallymar::JobContext& job) {
  ErrorModule::sErrorData.with([&](std::vector<std::string>& rows) {
    if (rows.size() > mark.rows) rows.resize(mark.rows);
  });
  job.keepNotes(mark.messages);
  return failure;
}

}  // namespace

tallymar::Outcome DataSetRefused(int cause, const fs::path& dataSet) {
  tallymar::Outcome outcome = tallymar::Outcome::Failed(
      tallymar::platform::writeErrorText(cause) +
      ": de gegevens konden niet worden opgeslagen / the data set could not be stored: " + dataSet.string());
  outcome.number = cause;
  outcome.hint =
      cause == EFBIG
          ? "Hef de bestandsgroottelimiet op (ulimit -f) en lees de bestanden opnieuw in; de vorige gegevens zijn "
            "bewaard. / Lift the file-size limit (ulimit -f) and import the files again; the previous data set was "
            "kept."
          : "Maak ruimte vrij op de schijf van de gegevensmap en lees de bestanden opnieuw in; de vorige gegevens "
            "zijn bewaard. / Free space on the disk of the data folder and import the files again; the previous data "
            "set was kept.";
  return outcome;
}

tallymar::Outcome ReadFile(const Format& format, const tallymar::Job& job, const FileChecks& checks) {
  const tallymar::JobContext& context = *job.context;
  // The job's read state when it hands one (its owner publishes the counts), else
  // one of the frame's own, published into the job's run when the file was read whole.
  std::optional<tallymar::ReadState> own;
  tallymar::ReadState& state = job.read ? *job.read : own.emplace(context.run());
  tallymar::ReaderMessages messages;
  const ReportMark mark = MarkReport(context);
  tallymar::db::TakeRefusedWrite();
  tallymar::Outcome outcome = format.read ? readInto(format, job, state, messages, checks)
                                          : tallymar::Outcome::Failed("format not supported yet");
  // A cancel that came while the reader finished still ends the job.
  if (context.cancelled() && !outcome.failed()) outcome = tallymar::Outcome::Cancelled();
  // The record stays for the import, which tells the end of the run by it.
  std::optional<DataFolderChange> moved;
  if (const int refused = tallymar::db::RefusedWrite(); refused != 0 && outcome.failed()) {
    outcome = NotForTheFile(DataSetRefused(refused, job.dataSet), mark, context);
  } else if (outcome.failed() && (moved = DataFolderChanged())) {
    outcome = NotForTheFile(DataFolderChangedFailure(*moved), mark, context);
  } else {
    for (const std::string& text : messages.told) context.note(text);
  }
  // A file's messages may be many (one an entry): they move to the job, not copied.
  if (outcome.done()) {
    context.takeNotes(std::move(messages.kept));
    for (const std::string& text : messages.checked) context.note(text);
  }
  // A failed or cancelled file was rolled back already.
  if (own && outcome.done()) own->publish();
  ReportOutcome("READ", format.code, job.input.filename().string(), outcome);
  context.finished();
  return outcome;
}

}  // namespace tallymar::jobs
