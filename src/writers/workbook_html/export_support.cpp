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

tallymar::Outcome runReported(const std::function<bool()>& run, const tallymar::Job& job) {
  tallymar::JobFrame frame;
  frame.job = job.context;
  frame.finishOnCancel = false;
  frame.finishOnFailure = false;  // the report tells the job window
  frame.fail = [&job](const tallymar::Fault& fault) {
    tallymar::Outcome failed = ErrorModule::Reported("WRITE", job.format, job.output.filename().string(),
                                                     ErrorModule::ExportFailure(fault.number, fault.message, fault.io));
    job.context->finished();
    return failed;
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
