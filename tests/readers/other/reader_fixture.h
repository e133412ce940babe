#pragma once
// Shared set-up of the reader tests: a fresh data set, and a reader called
// directly through a job object the way the job worker calls it.
#include <filesystem>
#include <functional>
#include <string>

#include "readers/other/other_formats.h"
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

  // Reads `file` as `format`, the entry its folder registers
  // (readers::CodaFormat()), as the job worker does: done flag cleared first.
  void read(const tallymar::Format& format, const fs::path& file) {
    read(file, [&format](FormatCalls& job) { job.Read(format); });
  }
  // The same through one of FormatCalls' own names.
  void read(Reader reader, const fs::path& file) {
    read(file, [reader](FormatCalls& job) { (job.*reader)(); });
  }

  // A copy of a corpus file in the private home (the corpus is read-only).
  fs::path copyOf(const fs::path& file) {
    fs::path copy = home() / file.filename();
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    return copy;
  }

  static int64_t count(const std::string& table) { return std::stoll(queryValue("SELECT COUNT(*) FROM " + table)); }

 private:
  void read(const fs::path& file, const std::function<void(FormatCalls&)>& call) {
    FormatCalls job;
    job.fFile = file;
    job.fDatabase = RIVIruFUNCT::DataSetFile();
    tallymar::CurrentJob().unfinished();
    call(job);
  }
};

}  // namespace tallymar::test
