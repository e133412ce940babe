#pragma once
// The error report: the one list of text rows in which a conversion job collects
// what went wrong, with its error flag. It is the program's: whoever starts a job
// starts a report (the main window's open and save, through ResetERROR, before the
// job window opens), the job adds to it on its own thread, and the window that
// started the job shows it once the job has ended (the command line prints it).
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/outcome.h"
#include "store/values/shared.h"

namespace tallymar {
struct Fault;
}

namespace ErrorModule {

// The report has something to tell the user. Cleared by ResetERROR; set by the code
// that adds an error block (format detection, the job runner, AddFailure,
// AddFileNotice); read by the main window and the desk after a job, which then show
// the report.
inline std::atomic<bool> bIsError{false};
// The report's rows. Written through ResetERROR, AddERRORrow and the blocks below
// (and cut back by the read frame when a file's rows were refused by the disk);
// read through Rows() by the error report window and the command line.
inline tallymar::Shared<std::vector<std::string>> sErrorData;

// Starts a new report with its six header rows and clears the error flag.
void ResetERROR();
// Appends one row with every LF and CR removed. Does not touch bIsError.
void AddERRORrow(const std::string& row);
// A copy of the rows.
std::vector<std::string> Rows();

// The explanation an export gives when its output file could not be written.
inline constexpr const char* kWriteFailureHint =
    "Er is een fout ontstaan bij het schrijven naar het outputbestand. Oorzaak kan zijn dat er geen rechten zijn "
    "om te schrijven in de betreffende map/folder of dat de schijf vol is. Probeer het bestand op een andere "
    "locatie op te slaan.";

// The explanation an export gives when the stored data could not be written out as
// it stands (a database error, a date that is no date).
inline constexpr const char* kDataFailureHint =
    "Er is een fout ontstaan bij het lezen van de gegevens voor het outputbestand; er is geen bestand geschreven. "
    "/ The data for the output file could not be read; no file was written.";

// The one block of a failed job on a file, built from its Outcome: what was done
// (`action`, "READ" or "WRITE") in which format. A read names the file (the row left
// out when `fileName` is empty), the message with its error number, or else with
// its place (line and column as a row of their own), the reader's detail rows and
// what the user can do. An export's block is laid out as every writer writes it:
//   WRITE, BANKTYPE : <format>
//   (empty)
//   Foutcode / naam        : <number>  --->  <message>
//   Regel / row                   : <entry reached>
//   (empty), what to do, (empty)
// Both close with a rule of 78 hyphens. Sets the error flag.
void AddFailure(const std::string& action, const std::string& format, const std::string& fileName,
                const tallymar::Outcome& outcome);
// The failed Outcome of an export stopped by the error `number` (0: none) with
// `message`: the entry it had reached (the progress of the job running on this thread) and what to do,
// which depends on whether the output file (`output`) or the stored data failed.
tallymar::Outcome ExportFailure(int number, const std::string& message, bool output);
// The same for what the writer raised: a failure that says what to do itself (its
// hint, or a refusal worded for the user) keeps its own words, and only a failure of
// the file or the data gets the explanation above; a failure of the temporary
// folder names no entry.
tallymar::Outcome ExportFailure(const tallymar::Fault& fault);
// The block of a file that a job passes over (not recognised, no regular file, a
// format not supported yet): the heading and the file's name.
void AddFileNotice(const std::string& heading, const std::string& fileName);

// Whether the user interface is in dark mode (asked at every ResetERROR); the GUI
// installs its own query, headless runs report light mode.
void SetDarkModeQuery(std::function<bool()> query);

}  // namespace ErrorModule

namespace AXOSVersion {
// "<system> <major>.<minor> (<build>)", read once per run.
std::string VersionString();
int64_t MajorVersion();
int64_t MinorVersion();
std::string BuildVersion();
}  // namespace AXOSVersion
