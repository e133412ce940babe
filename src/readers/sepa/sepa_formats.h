#pragma once
// The reading side of the SEPA initiation files: this folder's table for the format
// registry. Their payments and collections are read as statement rows of no account.
#include <string_view>
#include <vector>

#include "platform/text_case.h"
#include "readers/sepa/pain_import.h"
#include "store/job/format_entry.h"

namespace tallymar::readers {

// Code 50: credit transfer initiations (pain.001).
inline Format Pain001Format() {
  return {.code = "50",
          .fileKind = "PAIN001",
          .summaryKind = "PAIN001",
          .accountless = true,
          .reading = Reading::Lines,
          .detect = [](std::string_view head) { return platform::containsAsciiIgnoreCase(head, "xsd:pain.001"); },
          .read = sepa::ImportPain001};
}

// Code 51: direct debit initiations (pain.008).
inline Format Pain008Format() {
  return {.code = "51",
          .fileKind = "PAIN008",
          .summaryKind = "PAIN008",
          .accountless = true,
          .reading = Reading::Lines,
          .detect = [](std::string_view head) { return platform::containsAsciiIgnoreCase(head, "xsd:pain.008"); },
          .read = sepa::ImportPain008};
}

// This folder's formats.
inline std::vector<Format> SepaFormats() { return {Pain001Format(), Pain008Format()}; }

}  // namespace tallymar::readers
