#include "readers/other/other_formats.h"

namespace tallymar::readers {

Format CodaFormat() {
  return {
      .code = "30",
      .fileKind = "CODA",
      .summaryKind = "CODA",
      .reading = Reading::Lines,
      // The header record: "00000" and version 2 in its last position.
      .detect =
          [](std::string_view head) { return head.size() >= 128 && head.substr(0, 5) == "00000" && head[127] == '2'; },
      .read = ReadCoda,
      .commandLineInput = true,
      .openExtensions = {"cod", "coda"},
      .dropExtensions = {"cod"}};
}

}  // namespace tallymar::readers
