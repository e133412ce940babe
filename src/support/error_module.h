#pragma once
// The error report: the one list of text rows in which a conversion job collects
// what went wrong, with its error flag.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "store/shared.h"

namespace ErrorModule {

inline std::atomic<bool> bIsError{false};
inline tallymar::Shared<std::vector<std::string>> sErrorData;
inline std::string sERRORLanguage = "EN";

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

// Sets the error flag and appends the block an export reports a failure with: the
// export's format code `format`, the error code and message, the row the
// export had reached (CAMTMT940::iBANKcurrent), `explanation`, and a closing rule.
void AddWriteFailure(const std::string& format, int code, const std::string& message, const std::string& explanation);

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
