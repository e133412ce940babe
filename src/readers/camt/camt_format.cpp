#include "platform/text_case.h"
#include "readers/camt/camt_formats.h"

namespace tallymar::readers {

Format CamtFormat() {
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
          .read = &ReadCamt,
          .commandLineInput = true,
          .openExtensions = {"xml"},
          .dropExtensions = {"xml"}};
}

}  // namespace tallymar::readers
