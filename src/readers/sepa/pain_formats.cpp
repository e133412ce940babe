/*
 * Describes the two SEPA initiation formats to the registry, each pairing a test on the file's
 * head with the import function that reads it.
 */
#include "platform/text_case.h"
#include "readers/sepa/pain_import.h"
#include "readers/sepa/sepa_formats.h"

namespace tallymar::readers {

using platform::containsAsciiIgnoreCase;

// The test stops at the message number, so a namespace ending in "xsd:pain.001.001.03" matches as
// well as one of another version.
Format Pain001Format() {
  return {.code = "50",
          .fileKind = "PAIN001",
          .summaryKind = "PAIN001",
          .accountless = true,
          .reading = Reading::Lines,
          .detect = [](std::string_view head) { return containsAsciiIgnoreCase(head, "xsd:pain.001"); },
          .read = sepa::ImportPain001};
}

Format Pain008Format() {
  return {.code = "51",
          .fileKind = "PAIN008",
          .summaryKind = "PAIN008",
          .accountless = true,
          .reading = Reading::Lines,
          .detect = [](std::string_view head) { return containsAsciiIgnoreCase(head, "xsd:pain.008"); },
          .read = sepa::ImportPain008};
}

}  // namespace tallymar::readers
