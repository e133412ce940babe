#include "writers/camt/camt_formats.h"

namespace tallymar::writers {

Format CamtFormat() {
  return {.code = "10",
          .write =
              [](const std::filesystem::path& target, Job& job) {
                job.output = target;
                return WriteCamt053(job);
              },
          .outputType = "CAMT53",
          .exportRadio = "RBexportCAMT",
          .exportCaption = "CAMT053",
          .dialogLabel = "XML/CAMT053",
          .nameEnding = "XML",
          .extension = "xml",
          .dialogOrder = 3};
}

}  // namespace tallymar::writers
