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
