#pragma once
// One fuzz input through one statement reader, as the job worker calls it, with
// the invariants every reader keeps: it always ends with the done flag set, the
// rows it counted are the rows stored, and a failed file leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_support.h"
#include "jobs/read_frame.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "support/error_module.h"

namespace tallymar::fuzz {

inline int64_t storedTransactions() {
  db::Connection c;
  if (!c.open(RIVIruFUNCT::DataSetFile(), false)) __builtin_trap();
  auto st = c.prepare("SELECT COUNT(*) FROM Transactions");
  return st.step() ? st.integer(0) : -1;
}

// `read(job, file)` reads the input file through one reader into the job's data set.
template <typename Reader>
int ReadStatementWith(const uint8_t* data, size_t size, const char* name, Reader read) {
  InitialiseOnce();
  ResetForInput();
  CAMTMT940class job;
  job.fDatabase = FreshDataSet();
  job.fFile = WriteInput(data, size, name);
  tallymar::CurrentJob().unfinished();
  read(job, job.fFile);
  if (!tallymar::CurrentJob().isFinished()) __builtin_trap();
  if (storedTransactions() != tallymar::CurrentJob().run().iDETAILcount) __builtin_trap();
  if (ErrorModule::bIsError &&
      (tallymar::CurrentJob().run().iDETAILcount != 0 || !tallymar::CurrentJob().run().sIBANread.empty()))
    __builtin_trap();
  return 0;
}

// Reads the input through the read frame as a file of `format`, into the job's data set.
inline int ReadStatementAs(const uint8_t* data, size_t size, const char* name, const tallymar::Format& format) {
  return ReadStatementWith(data, size, name, [&format](CAMTMT940class& facade, const std::filesystem::path& file) {
    tallymar::Job job = facade.Work();
    job.input = file;
    job.dataSet = facade.fDatabase;
    (void)tallymar::jobs::ReadFile(format, job);
  });
}

}  // namespace tallymar::fuzz
