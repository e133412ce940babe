/*
 * Pairs the recognition of OFX 1.x SGML files with their reader, ReadOfx.
 */
#include "platform/text_case.h"
#include "readers/other/other_formats.h"

namespace tallymar::readers {

Format OfxFormat() {
  using platform::containsAsciiIgnoreCase;
  return {.code = "11",
          .fileKind = "OFX",
          .summaryKind = "OFX",
          .reading = Reading::Xml,
          .detect =
              [](std::string_view head) {
                // Both marks must occur, anywhere in the head: "OFXHEADER:100" with "DATA:OFXSGML"
                // passes, while the XML header of OFX 2 lacks the second.
                return containsAsciiIgnoreCase(head, ":100") && containsAsciiIgnoreCase(head, ":OFXSGML");
              },
          .read = ReadOfx,
          .commandLineInput = true,
          .openExtensions = {"ofx"},
          .dropExtensions = {"ofx"}};
}

}  // namespace tallymar::readers
