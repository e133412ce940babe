#pragma once
// Entry points of the SEPA initiation-file imports for the job runner: each reads
// the job's input file into the job's data set as statement rows.
#include <filesystem>

#include "platform/outcome.h"
#include "store/job_context.h"

namespace tallymar::sepa {
tallymar::Outcome ImportPain001(const tallymar::Job& job);
tallymar::Outcome ImportPain008(const tallymar::Job& job);
// The same into CAMTMT940::fDATAdb for the format CAMTMT940::sBANKtype names, for
// callers that hold only the file.
tallymar::Outcome ImportPain001(const std::filesystem::path& file);
tallymar::Outcome ImportPain008(const std::filesystem::path& file);
}  // namespace tallymar::sepa
