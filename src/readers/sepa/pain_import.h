#pragma once
// Entry points of the SEPA initiation-file imports for the job runner: each reads
// the job's input file into the job's data set as statement rows.
#include "platform/outcome.h"
#include "store/job_context.h"

namespace tallymar::sepa {
// A job without a data set fails, reported, and reads nothing.
tallymar::Outcome ImportPain001(const tallymar::Job& job);
tallymar::Outcome ImportPain008(const tallymar::Job& job);
}  // namespace tallymar::sepa
