#include "platform/text_case.h"
#include "readers/mt940/mt940_formats.h"

namespace tallymar::readers {

using platform::containsAsciiIgnoreCase;

Format Mt940Format() {
  return {.code = "20",
          .fileKind = "MT940",
          .summaryKind = "MT940",
          .reading = Reading::Lines,
          .detect =
              [](std::string_view head) {
                return containsAsciiIgnoreCase(head, ":20:") && containsAsciiIgnoreCase(head, ":25:");
              },
          .read = ReadMt940,
          .commandLineInput = true,
          // The banks' own endings for the same text; "mt940" is the long form some tools write.
          .openExtensions = {"txt", "940", "swi", "sta", "pcc", "mt940"},
          .dropExtensions = {"sta", "txt", "940"}};
}

Format Mt942Format() {
  // Not offered by its ending of its own: MT942 files carry the MT940 endings.
  return {.code = "21",
          .fileKind = "MT942",
          .summaryKind = "MT942",
          .reading = Reading::Lines,
          .detect =
              [](std::string_view head) {
                return containsAsciiIgnoreCase(head, ":25:") && containsAsciiIgnoreCase(head, ":34F:");
              },
          .read = ReadMt940};
}

}  // namespace tallymar::readers
