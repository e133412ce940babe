#include "writers/mt940_ofx/mt940_ofx_formats.h"

namespace tallymar::writers {

Format Mt940Format() {
  return {.code = "20",
          .write =
              [](const std::filesystem::path& target, Job& job) {
                job.output = target;
                return WriteMt940(job);
              },
          .outputType = "MT940",
          .exportRadio = "RBexportMT940",
          .exportCaption = "MT940",
          .dialogLabel = "TEXT/MT940",
          .nameEnding = "TXT",
          .extension = "txt",
          .dialogOrder = 4,
          .descriptionForms = true};
}

Format OfxFormat() {
  return {.code = "11",
          .write =
              [](const std::filesystem::path& target, Job& job) {
                job.output = target;
                return WriteOfx(job);
              },
          .outputType = "OFX",
          .exportRadio = "RBexportOFX",
          .exportCaption = "Open Financial Exchange (OFX)",
          .dialogLabel = "OFX/Open Financial Exchange",
          .nameEnding = "OFX",
          .extension = "ofx",
          .dialogOrder = 5};
}

}  // namespace tallymar::writers
