#pragma once
// The writing side of the MT940 and OFX statement files: this folder's table for the
// format registry.
#include <vector>

#include "store/job/format_entry.h"

namespace tallymar::writers {

// Write the rows to the output.
Status WriteMt940(const Job& job, db::Connection& rows, platform::AtomicFile* output);
Status WriteOfx(const Job& job, db::Connection& rows, platform::AtomicFile* output);

// Code 20: MT940 in the chosen bank layout.
inline Format Mt940Format() {
  return {.code = "20",
          .write = WriteMt940,
          .outputType = "MT940",
          .exportRadio = "RBexportMT940",
          .exportCaption = "MT940",
          .dialogLabel = "TEXT/MT940",
          .nameEnding = "TXT",
          .extension = "txt",
          .dialogOrder = 4,
          .descriptionForms = true};
}

// Code 11: OFX 1.0.2.
inline Format OfxFormat() {
  return {.code = "11",
          .write = WriteOfx,
          .outputType = "OFX",
          .exportRadio = "RBexportOFX",
          .exportCaption = "Open Financial Exchange (OFX)",
          .dialogLabel = "OFX/Open Financial Exchange",
          .nameEnding = "OFX",
          .extension = "ofx",
          .dialogOrder = 5};
}

// This folder's formats.
inline std::vector<Format> Mt940OfxFormats() { return {Mt940Format(), OfxFormat()}; }

}  // namespace tallymar::writers
