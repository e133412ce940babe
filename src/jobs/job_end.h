#pragma once
// How a job's end reaches the error report: the read frame, the write frame, the
// import and the command line report a failure through these, so every failure of
// a file or an output reads alike and sets the error flag.
#include <string>

#include "platform/outcome.h"

namespace tallymar::jobs {

// Adds the failure block of `outcome` to the error report unless the reader or
// writer reported it itself; sets the error flag for every failure.
void ReportOutcome(const std::string& action, const std::string& code, const std::string& name,
                   const tallymar::Outcome& outcome);

// A block of rows in the error report for a failure of `action` ("READ", "WRITE")
// on the file `name`, and the error flag set.
void ReportFailure(const std::string& action, const std::string& code, const std::string& name,
                   const std::string& message);

// The notice for the file `name` whose format this build neither reads nor writes.
void ReportNotSupported(const std::string& name);

}  // namespace tallymar::jobs
