#pragma once
// Shared set-up of the reader tests: a fresh data set, and a reader called
// directly through a job object the way the job worker calls it.
#include <filesystem>
#include <string>

#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"

namespace tallymar::test {

class ReaderTest : public StoreTest {
 protected:
  using Reader = tallymar::Outcome (FormatCalls::*)();

  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }

  // Calls `reader` on `file` as the job worker does: done flag cleared first.
  void read(Reader reader, const fs::path& file) {
    FormatCalls job;
    job.fFile = file;
    job.fDatabase = RIVIruFUNCT::DataSetFile();
    tallymar::CurrentJob().unfinished();
    (job.*reader)();
  }

  // A copy of a corpus file in the private home (the corpus is read-only).
  fs::path copyOf(const fs::path& file) {
    fs::path copy = home() / file.filename();
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    return copy;
  }

  static int64_t count(const std::string& table) { return std::stoll(queryValue("SELECT COUNT(*) FROM " + table)); }
};

}  // namespace tallymar::test
