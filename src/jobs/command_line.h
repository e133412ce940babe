#pragma once
// The batch conversion "IN -e TYPE -o OUT", run without any window.
#include <filesystem>
#include <string>

#include "jobs/dispatch.h"

namespace Hoofdscherm {
// Runs the conversion described by the command line (arguments joined by single
// spaces, double quotes removed) and returns the process exit code: 0 when the
// conversion succeeded, 1 when it failed (input missing, not recognised or not
// convertible, a read or write error), 2 for a malformed command line. The error
// report goes to stderr.
int CommandlineExecute(const std::string& commandLine);
}  // namespace Hoofdscherm

namespace tallymar::jobs {
// The same with the readers and writers of `table`.
int RunCommandLine(const std::string& commandLine, const DispatchTable& table);

// The command line's usage text, on stderr.
void PrintUsage();

// Takes the lock of the application-data folder for the whole run (a second run
// waits a few seconds, then gets false and `message` naming the busy folder). The
// program takes it before its start-up opens the settings; RunCommandLine takes it
// itself when this process does not hold it yet.
bool LockDataFolder(const std::filesystem::path& folder, std::string& message);
}  // namespace tallymar::jobs
