#pragma once
// Files imported as one, as the window imports several files at once: the job
// runner reads them in the order given, the job's earlier messages and the error
// report emptied first.
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/job_runner.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"
#include "support/error_module.h"

namespace tallymar::test {

inline tallymar::Status importAsTheWindowDoes(const std::vector<std::filesystem::path>& files) {
  CAMTMT940::sBANKactie = std::string("READ");
  CAMTMT940::fBankFiles = files;
  ErrorModule::ResetERROR();
  tallymar::CurrentJob().keepNotes(0);
  tallymar::jobs::JobRunner runner;
  return runner.Run(tallymar::jobs::ProgramStateOrder());
}

}  // namespace tallymar::test
