/*
 * Describes the MT940 and OFX exports as registry entries, each tying a format code to its write
 * function, its dialog texts and its file ending.
 */
#include "writers/mt940_ofx/mt940_ofx_formats.h"

namespace tallymar::writers {

Format Mt940Format() {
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

// descriptionForms is not named here, so it takes the default that Format gives it.
Format OfxFormat() {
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

}  // namespace tallymar::writers
