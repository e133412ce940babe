#pragma once
// Entry points of the SEPA initiation-file imports for the job runner: each reads
// one pain file into CAMTMT940::fDATAdb as statement rows.
#include <filesystem>

#include "platform/outcome.h"

namespace tallymar::sepa {
tallymar::Outcome ImportPain001(const std::filesystem::path& file);
tallymar::Outcome ImportPain008(const std::filesystem::path& file);
}  // namespace tallymar::sepa
