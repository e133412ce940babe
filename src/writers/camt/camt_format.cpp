/*
 * Builds the format entry that ties code 10 to WriteCamt053 and to the labels and file extension
 * of the export.
 */
#include "writers/camt/camt_formats.h"

namespace tallymar::writers {

Format CamtFormat() {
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

}  // namespace tallymar::writers
