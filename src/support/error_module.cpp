/*
 * Builds the error report as rows of text behind a lock, next to a separate atomic flag.
 * ResetERROR empties the rows and writes the header, and later blocks are appended through
 * AddERRORrow, which keeps each entry on one line. A failed export is first turned into an Outcome
 * by ExportFailure; AddFailure then lays out an Outcome as a block and raises the flag. Adding a
 * row alone leaves the flag down.
 */
#include "support/error_module.h"

#include <algorithm>
#include <mutex>

#include "platform/osversion.h"
#include "store/job/job_context.h"
#include "store/job/job_frame.h"
#include "store/program/modules.h"

namespace AXOSVersion {
std::string VersionString() { return tallymar::platform::osVersionString(); }
int64_t MajorVersion() { return tallymar::platform::osVersion().major; }
int64_t MinorVersion() { return tallymar::platform::osVersion().minor; }
std::string BuildVersion() { return tallymar::platform::osVersion().build; }
}  // namespace AXOSVersion

namespace ErrorModule {

// Guards g_darkQuery, which may be replaced while a report is being started.
static std::mutex g_darkMutex;
static std::function<bool()> g_darkQuery;

void SetDarkModeQuery(std::function<bool()> query) {
  std::lock_guard<std::mutex> lock(g_darkMutex);
  g_darkQuery = std::move(query);
}

static bool darkMode() {
  // The query runs with this mutex held, and the mutex is not recursive: a query must not call
  // SetDarkModeQuery.
  std::lock_guard<std::mutex> lock(g_darkMutex);
  return g_darkQuery ? g_darkQuery() : false;
}

void ResetERROR() {
  // Flag and rows are cleared in two separate steps, so a report is to be started before the job
  // that adds to it.
  bIsError = false;
  sErrorData.set({});
  std::string version = AXOSVersion::VersionString();
  // Windows 10 and 11 both report 10.0; a build number with "22" marks 11.
  if (version.find("Windows") != std::string::npos) {
    // "Windows 10.0 (22631)" becomes "Windows 11.0 (22631)"; only the text in the report changes,
    // not what AXOSVersion returns.
    size_t p22 = version.find("22");
    if (p22 != std::string::npos && p22 >= 1) {
      size_t p10 = version.find("10.");
      if (p10 != std::string::npos) version.replace(p10, 3, "11.");
    }
  }
  const std::string pad(32, ' ');
  AddERRORrow(pad + "--- FOUTMELDING(EN) / ERROR(S) ---");
  AddERRORrow(pad + RIVIruFUNCT::sProgname + " " + RIVIruFUNCT::sProgvers);
  AddERRORrow(pad + version);
  AddERRORrow(pad + (darkMode() ? "Darkmode aan" : "Darkmode uit"));
  AddERRORrow("");
  AddERRORrow(std::string(78, '-'));
}

void AddERRORrow(const std::string& row) {
  // The row is stripped before the lock is taken, so the lock covers just the push. A text of
  // several lines ends up as one row with its lines joined directly.
  std::string clean;
  clean.reserve(row.size());
  for (char c : row)
    if (c != '\n' && c != '\r') clean += c;
  sErrorData.with([&](std::vector<std::string>& rows) { rows.push_back(std::move(clean)); });
}

std::vector<std::string> Rows() { return sErrorData.get(); }

namespace {

// The end of every failure block: the outcome's details, what to do, and the rule.
void addDetailsHintAndRule(const tallymar::Outcome& outcome) {
  if (!outcome.details.empty()) {
    AddERRORrow("");
    for (const std::string& row : outcome.details) AddERRORrow(row);
  }
  if (!outcome.hint.empty()) {
    AddERRORrow("");
    AddERRORrow(outcome.hint);
    AddERRORrow("");
  }
  AddERRORrow(std::string(78, '-'));
}

// An export's block: what failed with its error number (0 where there is none), the
// entry the export had reached (0 before the first), what to do, and a closing rule.
// It names no file: the export wrote the one the user chose.
void addWriteFailure(const std::string& format, const std::string& message, const tallymar::Outcome& outcome) {
  AddERRORrow("WRITE, BANKTYPE : " + format);
  AddERRORrow("");
  AddERRORrow("Foutcode / naam        : " + std::to_string(outcome.number) + "  --->  " + message);
  AddERRORrow("Regel / row                   : " + std::to_string(std::max<int64_t>(outcome.row, 0)));
  addDetailsHintAndRule(outcome);
}

}  // namespace

void AddFailure(const std::string& action, const std::string& format, const std::string& fileName,
                const tallymar::Outcome& outcome) {
  bIsError = true;
  std::string message = outcome.message.empty() ? std::string("unknown failure") : outcome.message;
  const tallymar::Place& at = outcome.place;
  const bool lineAndColumn = at.line >= 0 && at.column >= 0;
  if (lineAndColumn) {
    // shown as a row of its own below
  } else if (at.line >= 0) {
    message += " (regel / line " + std::to_string(at.line) + ")";
  } else if (!at.element.empty()) {
    message += " (" + at.element + ")";
  } else if (at.byte >= 0) {
    message += " (byte " + std::to_string(at.byte) + ")";
  }
  // An export's block has no row for line and column, so both go into the message instead.
  if (action == "WRITE") {
    if (lineAndColumn)
      message += " (regel / line " + std::to_string(at.line) + ", kolom / column " + std::to_string(at.column) + ")";
    addWriteFailure(format, message, outcome);
    return;
  }
  AddERRORrow(action + ", BANKTYPE : " + format);
  AddERRORrow("");
  if (!fileName.empty()) AddERRORrow("Bestandnaam / filename  : " + fileName);
  // Number 0 means there is no error code, and the message then stands under a label without one.
  if (outcome.number != 0)
    AddERRORrow("Foutcode / naam             : " + std::to_string(outcome.number) + "  --->  " + message);
  else
    AddERRORrow("Fout / error            : " + message);
  if (lineAndColumn)
    AddERRORrow("Regel / kolom                  : " + std::to_string(at.line) + "    /   " + std::to_string(at.column));
  // Row 0 is shown, a negative row is left out; the export block prints 0 for a negative row
  // instead.
  if (outcome.row >= 0) AddERRORrow("Regel / row                   : " + std::to_string(outcome.row));
  addDetailsHintAndRule(outcome);
}

tallymar::Outcome ExportFailure(int number, const std::string& message, bool output) {
  tallymar::Outcome failed = tallymar::Outcome::Failed(message);
  failed.number = number;
  // Taken from the job of the calling thread, so this has to be called on the thread that runs the
  // export.
  failed.row = tallymar::CurrentJob().current();
  failed.hint = output ? kWriteFailureHint : kDataFailureHint;
  return failed;
}

tallymar::Outcome ExportFailure(const tallymar::Fault& fault) {
  // Starts from the general explanation for the file or the data; the steps below then replace or
  // clear what does not fit this fault.
  tallymar::Outcome failed = ExportFailure(fault.number, fault.message, fault.io);
  // A full temporary folder stops the export at no row of its output.
  if (fault.temporaryFolder) failed.row = -1;
  // The fault's own hint goes first. A refusal without one gets an empty hint, so its block shows
  // the message with no advice under it.
  if (!fault.hint.empty())
    failed.hint = fault.hint;
  else if (fault.kind == tallymar::Fault::Kind::Refusal)
    failed.hint.clear();
  return failed;
}

void AddFileNotice(const std::string& heading, const std::string& fileName) {
  bIsError = true;
  AddERRORrow(heading);
  AddERRORrow("Bestandsnaam        : " + fileName);
  AddERRORrow("");
}

}  // namespace ErrorModule
