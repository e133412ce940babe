#pragma once
// The batch conversion "IN -e TYPE -o OUT", run without any window.
#include <string>

namespace Hoofdscherm {
// Runs the conversion described by the command line (arguments joined by single
// spaces, double quotes removed) and returns the process exit code: 0 when the
// conversion succeeded, non-zero otherwise.
int CommandlineExecute(const std::string& commandLine);
}  // namespace Hoofdscherm
