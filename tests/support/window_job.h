#pragma once
// A job as the job window runs it: its files, action and format code handed over
// in the program's state, run by the job runner over every format of the registry.
#include <cstdint>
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

// A layout our exports write (the format's code and the bank variant in force),
// with a file name that tells it.
struct OurLayout {
  const char* code;
  int64_t variant;
  const char* name;
};
// Every layout of ours that our readers read back alone: OFX; MT940 of bank
// variants 1, 2, 3, 5 and 6 (those of variant 4 and of no bank's write no account
// line); CAMT.053 of every variant.
inline constexpr OurLayout kOurLayoutsReadBack[] = {
    {jobs::codes::kOfx, 1, "ours.ofx"},          {jobs::codes::kMt940, 1, "ing.sta"},
    {jobs::codes::kMt940, 2, "abnamro.sta"},     {jobs::codes::kMt940, 3, "rabobank.sta"},
    {jobs::codes::kMt940, 5, "sns.sta"},         {jobs::codes::kMt940, 6, "abnamro-structured.sta"},
    {jobs::codes::kCamt053, 1, "ing.xml"},       {jobs::codes::kCamt053, 2, "abnamro.xml"},
    {jobs::codes::kCamt053, 3, "rabobank.xml"},  {jobs::codes::kCamt053, 4, "sps17.xml"},
    {jobs::codes::kCamt053, 5, "sns-asn.xml"},   {jobs::codes::kCamt053, 6, "general.xml"},
    {jobs::codes::kCamt053, 7, "triodos.xml"},   {jobs::codes::kCamt053, 66, "sps20.xml"},
    {jobs::codes::kCamt053, 99, "no-bank.xml"}};

}  // namespace tallymar::test
