#pragma once
// The SEPA initiation-file readers: each reads a file into the statement sink of
// its read frame as statement rows of no account.
#include <filesystem>

#include "platform/outcome.h"
#include "store/job/job_context.h"

namespace tallymar {
class StatementSink;
}

namespace tallymar::sepa {
tallymar::Status ImportPain001(const std::filesystem::path& input, tallymar::StatementSink& sink,
                               const tallymar::Job& job);
tallymar::Status ImportPain008(const std::filesystem::path& input, tallymar::StatementSink& sink,
                               const tallymar::Job& job);
}  // namespace tallymar::sepa
