#pragma once
// Camt053reader: streams one ISO 20022 bank-to-customer file (camt.053 statement,
// camt.052 account report or camt.054 notification) through expat into a
// statement sink: its entries and their details as Transactions rows, its
// balances and the accounts it names.
//
// The file is read in blocks, so memory does not grow with the file size. The
// read frame (jobs/read_frame.h) holds the file's transaction: a file that turns
// out not to be well-formed XML, or that stops early, keeps none of its rows and
// adds nothing to the run's counters or accounts.
#include <cstddef>
#include <filesystem>
#include <memory>

#include "platform/outcome.h"
#include "store/job/job_context.h"
#include "store/job/statement_sink.h"

class Camt053reader {
 public:
  static constexpr size_t kBlockSize = 5'000'000;

  // A reader of `job`: its cancel token and progress come from the job's context
  // (which must outlive the reader), its options from the job.
  explicit Camt053reader(const tallymar::Job& job, size_t blockSize = kBlockSize);
  ~Camt053reader();
  Camt053reader(const Camt053reader&) = delete;
  Camt053reader& operator=(const Camt053reader&) = delete;

  // Reads `file` into `sink`, moving the job's progress: Done when the file was
  // read whole, Cancelled when the job was cancelled. A document that is not
  // well-formed, or holds a value that cannot be kept as the bank wrote it, is
  // thrown as tallymar::Failure with its place and the rows that show the fault;
  // the database's failure as it is raised.
  tallymar::Status Read(const std::filesystem::path& file, tallymar::StatementSink& sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t blockSize_;
  const tallymar::JobContext* job_;
  bool deleteSpecial_;  // the job's option: "&" and bytes above 127 become spaces
};
