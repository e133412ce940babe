#pragma once
// A file read the way the job runner reads it: through the one read frame, with the
// format's reading, its counts, messages, report and end.
#include "jobs/read_frame.h"
#include "store/job/format_entry.h"

namespace tallymar::test {

inline tallymar::Outcome ReadWith(const tallymar::Format& format, tallymar::Job job) {
  return tallymar::jobs::ReadFile(format, job);
}

}  // namespace tallymar::test
