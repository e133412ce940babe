#include "writers/workbook_html/export_support.h"

#include <atomic>

#include "store/db.h"
#include "store/job_frame.h"
#include "store/modules.h"
#include "support/error_module.h"
#include "xlsx/workbook.h"

namespace tallymar::exports {

namespace {
std::atomic<int64_t> g_queryPauseMs{1000};
}

void reportExportFailure(int code, const std::string& message, bool writing, const tallymar::Job& job) {
  ErrorModule::AddWriteFailure(job.format, code, message,
                               writing ? ErrorModule::kWriteFailureHint
                                       : "Er is een fout ontstaan bij het lezen van de gegevens voor de export. Het "
                                         "outputbestand is niet (volledig) geschreven.");
  job.context->finished();
}

tallymar::Outcome runReported(const std::function<bool()>& run, const tallymar::Job& job) {
  tallymar::JobFrame frame;
  frame.job = job.context;
  frame.finishOnCancel = false;
  frame.finishOnFailure = false;  // the report tells the job window
  frame.fail = [&job](const tallymar::Fault& fault) {
    const bool writing = fault.io;
    reportExportFailure(fault.number, fault.message, writing, job);
    return tallymar::Outcome::Failed(fault.message, {}, /*reported=*/true);
  };
  return tallymar::RunJob(frame, [&run] {
    try {
      return run() ? tallymar::Outcome::Done() : tallymar::Outcome::Cancelled();
    } catch (const xlsx::Error& e) {
      // A workbook library failure is one of the output file.
      throw tallymar::Failure(e.code(), e.what(), true);
    }
  });
}

std::optional<CivilDate> readStoredDate(std::string_view text) {
  if (text.size() > 10) {
    const char next = text[10];
    if (next != 'T' && next != ' ' && next != 'Z' && next != '+' && next != '-') return std::nullopt;
  }
  return parseIsoDate(text, /*prefixOnly=*/true);
}

std::string statementDate(std::string_view chosen, std::string_view bookingDate) {
  if (auto date = readStoredDate(chosen)) return formatIsoDate(*date);
  if (auto date = readStoredDate(bookingDate)) return formatIsoDate(*date);
  return "";
}

std::chrono::milliseconds queryPause() { return std::chrono::milliseconds(g_queryPauseMs.load()); }
void setQueryPause(std::chrono::milliseconds pause) { g_queryPauseMs = pause.count(); }

}  // namespace tallymar::exports
