#pragma once
// Camt053reader: streams one ISO 20022 bank-to-customer file (camt.053 statement,
// camt.052 account report or camt.054 notification) through expat into the
// Transactions and Balansen tables of a data set.
//
// The file is read in blocks, so memory does not grow with the file size. Every
// row of the file is written inside one transaction on the connection of the job's
// read state; a file that turns out not to be well-formed XML, or that stops early,
// keeps none of its rows and adds nothing to the run's counters or accounts.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/outcome.h"
#include "store/job_context.h"
#include "store/read_state.h"

class Camt053reader {
 public:
  static constexpr size_t kBlockSize = 5'000'000;

  // A reader of `job`: its cancel token and progress come from the job's context
  // (which must outlive the reader), its error report names the job's format.
  explicit Camt053reader(const tallymar::Job& job, size_t blockSize = kBlockSize);
  ~Camt053reader();
  Camt053reader(const Camt053reader&) = delete;
  Camt053reader& operator=(const Camt053reader&) = delete;

  // Reads `file` into the data set `database`, moving the job's progress. Done
  // when the rows were committed; Cancelled when the job was cancelled (nothing
  // kept); Failed, with nothing kept, when the file is missing, the data set cannot
  // be opened or refuses a row, or the document is not well-formed or holds a value
  // that cannot be read as written (those two with their place, already in the
  // error report).
  tallymar::Outcome Read(const std::filesystem::path& file, const std::filesystem::path& database);

 private:
  // Read without its frame: raises the database's and the file's failures after the
  // file's transaction has been rolled back and the connection closed.
  tallymar::Outcome readFile(tallymar::ReadState& state, const std::filesystem::path& file,
                             const std::filesystem::path& database);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t blockSize_;
  const tallymar::JobContext* job_;
  tallymar::ReadState* read_;  // the job's read state; none: Read keeps one of its own
  std::string format_;  // the format code the error report names
};
