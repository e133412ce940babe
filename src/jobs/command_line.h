#pragma once
// The batch conversion "IN -e TYPE -o OUT", run without any window.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "jobs/data_folder_lock.h"
#include "jobs/format_registry.h"

namespace Hoofdscherm {
// Runs the conversion described by the command line (arguments joined by single
// spaces, double quotes removed) and returns the process exit code: 0 when the
// conversion succeeded, 1 when it failed (input missing, not recognised or not
// convertible, a read or write error), 2 for a malformed command line. The error
// report goes to stderr. A run that fails at any step, the output included, keeps
// the data set of the run before it.
int CommandlineExecute(const std::string& commandLine);
// The same from the program's arguments (without its own path) as it got them:
// only an argument "-e" or "-o" is a marker, so a path given as one argument is
// one path, whatever spaces, markers or quotes it holds.
int CommandlineExecute(const std::vector<std::string>& arguments);
}  // namespace Hoofdscherm

namespace tallymar::jobs {
// The same with the readers and writers of `table`.
int RunCommandLine(const std::string& commandLine, const FormatRegistry& table);
int RunCommandLine(const std::vector<std::string>& arguments, const FormatRegistry& table);

// Why the conversion that the arguments name cannot run at all: the input does not
// exist or is a FIFO, a device or a folder; the output is the input, is no regular
// file (a device, FIFO, socket or folder, also behind a link) or lies in the
// program's data folder. Nothing when it may run. The program asks before it waits
// for the data folder or opens the settings, so such a run never touches them.
std::optional<std::string> RefusedConversion(const std::vector<std::string>& arguments);

// The command line's usage text, on stderr.
void PrintUsage();

}  // namespace tallymar::jobs
