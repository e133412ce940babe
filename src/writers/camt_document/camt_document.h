#pragma once
// CAMTWRITER: the whole data set as one camt.053.001.02 document tree in memory,
// one group header, one statement, the earliest opening and the latest closing
// balance, and one entry per row of Transactions.
#include <filesystem>
#include <memory>
#include <pugixml.hpp>

#include "store/job/job_context.h"

class CAMTWRITER {
 public:
  // The job the build runs in: its cancel token stops the build.
  const tallymar::JobContext* fJob = &tallymar::CurrentJob();

  // The document of the last completed build; empty until a build completes. A
  // failed or stopped build leaves it as it was.
  std::shared_ptr<pugi::xml_document> CAMTXML;

  // Builds the document from the data set `dataSet`, which is only read and never
  // created. False when that database cannot be opened or the job is cancelled; a
  // failure while reading it or building the tree is thrown.
  bool maakbestand(const std::filesystem::path& dataSet);
};
