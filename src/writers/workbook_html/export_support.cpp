#include "writers/workbook_html/export_support.h"

#include <atomic>

#include "store/db.h"
#include "store/modules.h"
#include "support/error_module.h"
#include "xlsx/workbook.h"

namespace tallymar::exports {

namespace {
std::atomic<int64_t> g_queryPauseMs{1000};
}

void reportExportFailure(int code, const std::string& message, bool writing, const tallymar::JobContext& job) {
  ErrorModule::AddWriteFailure(code, message,
                               writing ? ErrorModule::kWriteFailureHint
                                       : "Er is een fout ontstaan bij het lezen van de gegevens voor de export. Het "
                                         "outputbestand is niet (volledig) geschreven.");
  job.finished();
}

tallymar::Outcome runReported(const std::function<bool()>& run, const tallymar::JobContext& job) {
  auto failed = [&job](int code, const std::string& message, bool writing) {
    reportExportFailure(code, message, writing, job);
    return tallymar::Outcome::Failed(message, {}, /*reported=*/true);
  };
  try {
    if (!run()) return tallymar::Outcome::Cancelled();
    job.finished();
    return tallymar::Outcome::Done();
  } catch (const tallymar::Cancelled&) {
    return tallymar::Outcome::Cancelled();
  } catch (const tallymar::Failure& e) {
    return failed(e.number(), e.what(), e.io());
  } catch (const xlsx::Error& e) {
    return failed(e.code(), e.what(), true);
  } catch (const db::Error& e) {
    if (e.interrupted()) return tallymar::Outcome::Cancelled();
    return failed(e.code(), e.what(), false);
  } catch (const std::exception& e) {
    return failed(0, e.what(), false);
  } catch (...) {
    return failed(0, "unknown failure", false);
  }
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
