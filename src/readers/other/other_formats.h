#pragma once
// The reading side of the OFX, CODA and JSON statement files: this folder's table for
// the format registry.
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/text_case.h"
#include "store/job/format_entry.h"
#include "store/values/ascii_text.h"

namespace tallymar {
class StatementSink;
}

namespace tallymar::readers {

// Read `input` into `sink`, inside the read frame (jobs/read_frame.h).
Status ReadOfx(const std::filesystem::path& input, StatementSink& sink, const Job& job);
Status ReadCoda(const std::filesystem::path& input, StatementSink& sink, const Job& job);
Status ReadJson(const std::filesystem::path& input, StatementSink& sink, const Job& job);

// Code 11: OFX 1.x (SGML) statements.
inline Format OfxFormat() {
  using platform::containsAsciiIgnoreCase;
  return {.code = "11",
          .fileKind = "OFX",
          .summaryKind = "OFX",
          .reading = Reading::Xml,
          .detect =
              [](std::string_view head) {
                return containsAsciiIgnoreCase(head, ":100") && containsAsciiIgnoreCase(head, ":OFXSGML");
              },
          .read = ReadOfx,
          .commandLineInput = true,
          .openExtensions = {"ofx"},
          .dropExtensions = {"ofx"}};
}

// Code 30: Belgian CODA statements.
inline Format CodaFormat() {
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

// Code 40: the JSON statement layout.
inline Format JsonFormat() {
  return {.code = "40",
          .fileKind = "JSON",
          .summaryKind = "JSON",
          .reading = Reading::Lines,
          .detect =
              [](std::string_view head) {
                return platform::containsAsciiIgnoreCase(RIVIruFUNCT::sCleanUFT8(head), "{\"BankAccountId\":");
              },
          .read = ReadJson};
}

// This folder's formats.
inline std::vector<Format> OtherFormats() { return {OfxFormat(), CodaFormat(), JsonFormat()}; }

}  // namespace tallymar::readers
