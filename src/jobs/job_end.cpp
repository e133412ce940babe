/*
 * Turns a job's end into entries of the error report; a bare message is first wrapped as a failed
 * Outcome, so both kinds of failure go through ErrorModule::AddFailure.
 */
#include "jobs/job_end.h"

#include "support/error_module.h"

namespace tallymar::jobs {

void ReportFailure(const std::string& action, const std::string& code, const std::string& name,
                   const std::string& message) {
  ErrorModule::AddFailure(action, code, name, tallymar::Outcome::Failed(message));
}

void ReportOutcome(const std::string& action, const std::string& code, const std::string& name,
                   const tallymar::Outcome& outcome) {
  // Without a failure both the report and the flag stay untouched, so ReadFile can hand over every
  // outcome unchecked.
  if (!outcome.failed()) return;
  ErrorModule::bIsError = true;
  ErrorModule::AddFailure(action, code, name, outcome);
}

void ReportNotSupported(const std::string& name) {
  ErrorModule::AddFileNotice("FORMAAT NOG NIET ONDERSTEUND / FORMAT NOT SUPPORTED YET", name);
}

}  // namespace tallymar::jobs
