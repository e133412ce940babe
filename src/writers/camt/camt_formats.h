#pragma once
// The writing side of the CAMT.053 statement file: this folder's table for the format
// registry.
#include <vector>

#include "store/job/format_entry.h"

namespace tallymar::writers {

// Writes the rows to the output in the job's bank variant.
Status WriteCamt053(const Job& job, db::Connection& rows, platform::AtomicFile* output);

// Code 10: the bank-to-customer statement in the chosen bank variant.
inline Format CamtFormat() {
  return {.code = "10",
          .write = WriteCamt053,
          .outputType = "CAMT53",
          .exportRadio = "RBexportCAMT",
          .exportCaption = "CAMT053",
          .dialogLabel = "XML/CAMT053",
          .nameEnding = "XML",
          .extension = "xml",
          .dialogOrder = 3};
}

// This folder's formats.
inline std::vector<Format> CamtFormats() { return {CamtFormat()}; }

}  // namespace tallymar::writers
