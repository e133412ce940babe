#pragma once
// The reading side of the SWIFT MT940 and MT942 statement files: this folder's table
// for the format registry.
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/text_case.h"
#include "store/job/format_entry.h"

namespace tallymar::readers {

// Reads `input`, a file of MT940 statements and MT942 reports in any order, into
// the sink; each message is read as the kind it is, whichever of the two formats
// found the file.
Status ReadMt940(const std::filesystem::path& input, StatementSink& sink, const Job& job);

// Each message has its reference, account and number lines; which of them is a
// statement the import's checks tell by its balances.
inline MessageKind SwiftMessageKind(std::string_view head) {
  constexpr auto npos = std::string_view::npos;
  return head.find(":20:") != npos && head.find(":25:") != npos && head.find(":28") != npos ? MessageKind::Swift
                                                                                           : MessageKind::Other;
}

// Code 20: end-of-day statements.
inline Format Mt940Format() {
  using platform::containsAsciiIgnoreCase;
  return {.code = "20",
          .fileKind = "MT940",
          .summaryKind = "MT940",
          .reading = Reading::Lines,
          .detect =
              [](std::string_view head) {
                return containsAsciiIgnoreCase(head, ":20:") && containsAsciiIgnoreCase(head, ":25:");
              },
          .messageKind = SwiftMessageKind,
          .read = ReadMt940,
          .commandLineInput = true,
          // The banks' own endings for the same text; "mt940" is the long form some tools write.
          .openExtensions = {"txt", "940", "swi", "sta", "pcc", "mt940"},
          .dropExtensions = {"sta", "txt", "940"}};
}

// Code 21: interim transaction reports.
inline Format Mt942Format() {
  using platform::containsAsciiIgnoreCase;
  // Not offered by its ending of its own: MT942 files carry the MT940 endings.
  return {.code = "21",
          .fileKind = "MT942",
          .summaryKind = "MT942",
          .reading = Reading::Lines,
          .detect =
              [](std::string_view head) {
                return containsAsciiIgnoreCase(head, ":25:") && containsAsciiIgnoreCase(head, ":34F:");
              },
          .messageKind = SwiftMessageKind,
          .read = ReadMt940};
}

// This folder's formats.
inline std::vector<Format> Mt940Formats() { return {Mt940Format(), Mt942Format()}; }

}  // namespace tallymar::readers
