/*
 * Ties the recognition of JSON statement files to their reader, ReadJson.
 */
#include "platform/text_case.h"
#include "readers/other/other_formats.h"
#include "store/ascii_text.h"

namespace tallymar::readers {

Format JsonFormat() {
  return {.code = "40",
          .fileKind = "JSON",
          .summaryKind = "JSON",
          .reading = Reading::Lines,
          .detect =
              [](std::string_view head) {
                // Letter case is ignored, but brace, key and colon must adjoin in the cleaned
                // head.
                return platform::containsAsciiIgnoreCase(RIVIruFUNCT::sCleanUFT8(head), "{\"BankAccountId\":");
              },
          .read = ReadJson};
}

}  // namespace tallymar::readers
