/*
 * Passes a job's phase, progress and byte counts on to the CAMTMT940 variables, which all contexts
 * share; only the cancel token can differ between them. ProgramStateJob() gathers the settings in
 * force into a Job.
 */
#include "store/job_context.h"

#include <vector>

#include "store/modules.h"

namespace tallymar {

JobContext::JobContext() : cancel_(&CAMTMT940::bCancel) {}

void JobContext::phase(const std::string& name) const { CAMTMT940::sBANKstatus = name; }

void JobContext::progress(int64_t current) const { CAMTMT940::iBANKcurrent = current; }

void JobContext::total(int64_t rows) const { CAMTMT940::iBANKtotal = rows; }

int64_t JobContext::advance() const { return ++CAMTMT940::iBANKcurrent; }

int64_t JobContext::current() const { return CAMTMT940::iBANKcurrent.load(); }

int64_t JobContext::announced() const { return CAMTMT940::iBANKtotal.load(); }

void JobContext::fileSize(int64_t bytes) const {
  // Zeroed before the new size is set: otherwise, after 900 bytes read of one file, a following
  // file of 100 could briefly show as 900 of 100.
  CAMTMT940::fileBytesRead = 0;
  CAMTMT940::fileBytesTotal = bytes;
}

void JobContext::bytesRead(int64_t bytes) const { CAMTMT940::fileBytesRead = bytes; }

void JobContext::finished() const { CAMTMT940::bBANKklaar = true; }

std::string JobContext::text(int64_t number) const { return RIVIruFUNCT::Tekst(number); }

JobContext& CurrentJob() {
  static JobContext job;
  return job;
}

Job ProgramStateJob() {
  Job job;
  const std::vector<std::filesystem::path> files = CAMTMT940::fBankFiles.get();
  // An empty list leaves the output path empty; `files` is a copy, so the test and front() see the
  // same list.
  if (!files.empty()) job.output = files.front();
  job.dataSet = RIVIruFUNCT::DataSetFile();
  job.format = CAMTMT940::sBANKtype.get();
  job.bankVariant = RIVIruFUNCT::iBankSELECTED;
  job.byValueDate = RIVIruFUNCT::bUSEvalDT;
  job.scope = ExportScope::inForce();
  job.partSize = RIVIruFUNCT::ISplitSET;
  job.deleteSpecial = CAMTMT940::bDeleteSpecial;
  return job;
}

}  // namespace tallymar
