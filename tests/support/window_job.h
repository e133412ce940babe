#pragma once
// A job as the job window runs it: its files, action and format code handed over
// in the program's state, run by the job runner over every format of the registry.
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/format_registry.h"
#include "jobs/job_runner.h"
#include "store/program/modules.h"
#include "support/error_module.h"

namespace tallymar::test {

// Runs `action` ("READ" or "WRITE") on `files` (an export's target), in the format
// `code` (none for an import), the error report emptied first.
inline tallymar::Status RunWindowJob(const char* action, const std::vector<std::filesystem::path>& files,
                                     const std::string& code = "") {
  ErrorModule::ResetERROR();
  CAMTMT940::bCancel = false;
  CAMTMT940::sBANKactie = std::string(action);
  CAMTMT940::sBANKtype = code;
  CAMTMT940::fBankFiles = files;
  return tallymar::jobs::JobRunner(tallymar::jobs::StandardFormats()).Run(tallymar::jobs::ProgramStateOrder());
}

}  // namespace tallymar::test
