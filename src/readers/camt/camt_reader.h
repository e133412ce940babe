#pragma once
// Camt053reader: streams one ISO 20022 bank-to-customer file (camt.053 statement,
// camt.052 account report or camt.054 notification) through expat into the
// Transactions and Balansen tables of a data set.
//
// The file is read in blocks, so memory does not grow with the file size. Every
// row of the file is written inside one transaction on CAMTMT940::DBbf; a file that
// turns out not to be well-formed XML, or that stops early, keeps none of its rows.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/outcome.h"
#include "store/job_context.h"

class Camt053reader {
 public:
  static constexpr size_t kBlockSize = 5'000'000;

  enum class Status {
    Done,         // the file was read and its rows committed
    MissingFile,  // the input file does not exist; nothing happened
    NoDatabase,   // the data set could not be opened; nothing was read
    XmlError,     // not well-formed or incomplete: error rows written, nothing kept
    ValueError,   // an amount that cannot be read as written: error rows written, nothing kept
    Cancelled,    // the job was cancelled: nothing kept
  };

  // A reader of `job`: its cancel token and progress come from the job's context
  // (which must outlive the reader), its error report names the job's format.
  explicit Camt053reader(const tallymar::Job& job, size_t blockSize = kBlockSize);
  ~Camt053reader();
  Camt053reader(const Camt053reader&) = delete;
  Camt053reader& operator=(const Camt053reader&) = delete;

  // Reads `file` into the data set `database`, moving the job's progress.
  // Database and file failures other than XML errors are raised after the file's
  // transaction has been rolled back and the connection closed.
  Status Read(const std::filesystem::path& file, const std::filesystem::path& database);
  // The same as one outcome: what Read raises becomes a failure with its message,
  // an XML error a failure with its line and column (already in the error report).
  tallymar::Outcome ReadOutcome(const std::filesystem::path& file, const std::filesystem::path& database);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t blockSize_;
  const tallymar::JobContext* job_;
  std::string format_;  // the format code the error report names
  std::string connectError_;
  std::string errorMessage_;
  tallymar::Place errorPlace_;
};
