#pragma once
// The reading side of the CAMT.052/.053/.054 statement files: this folder's table for
// the format registry.
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/text_case.h"
#include "store/job/format_entry.h"

namespace tallymar::readers {

// Reads `input` into `sink`, inside the read frame.
Status ReadCamt(const std::filesystem::path& input, StatementSink& sink, const Job& job);

// Code 10: bank-to-customer statements, reports and notifications.
inline Format CamtFormat() {
  using platform::containsAsciiIgnoreCase;
  return {.code = "10",
          .fileKind = "CAMT",
          .summaryKind = "CAMT52/53",
          .reading = Reading::Xml,
          .detect =
              [](std::string_view head) {
                // A pretty-printed CAMT.052 has a line break between its root and header, so
                // its namespace is what identifies it.
                return containsAsciiIgnoreCase(head, "ToCstmrStmt><GrpHdr>") ||
                       containsAsciiIgnoreCase(head, "xsd:camt.053") || containsAsciiIgnoreCase(head, "xsd:camt.054") ||
                       containsAsciiIgnoreCase(head, "xsd:camt.052") ||
                       containsAsciiIgnoreCase(head, "<BkToCstmrAcctRpt><GrpHdr>");
              },
          // A report by its root or its namespace, else a statement; a notification
          // (CAMT.054) is neither.
          .messageKind =
              [](std::string_view head) {
                constexpr auto npos = std::string_view::npos;
                if (head.find("BkToCstmrAcctRpt") != npos || head.find("camt.052.") != npos)
                  return MessageKind::Report;
                if (head.find("BkToCstmrStmt") != npos || head.find("camt.053.") != npos)
                  return MessageKind::Statement;
                if (head.find("BkToCstmrDbtCdtNtfctn") != npos || head.find("camt.054.") != npos)
                  return MessageKind::Notification;
                return MessageKind::Other;
              },
          .read = &ReadCamt,
          .commandLineInput = true,
          .openExtensions = {"xml"},
          .dropExtensions = {"xml"}};
}

// This folder's formats.
inline std::vector<Format> CamtFormats() { return {CamtFormat()}; }

}  // namespace tallymar::readers
