#pragma once
// The failure of a CAMT file that cannot be read, as the error report shows it: an
// XML document that is not well-formed (expat's error, where it stands, the bytes
// around it readable and as base64, and a hint for the common faults), or an
// amount that cannot be read as written.
#include <expat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/outcome.h"

namespace tallymar::camt {

// The error number of the report for an expat error.
int reportedErrorNumber(XML_Error code);

std::string base64(std::string_view bytes);

// The failure of the parser's error: its number and message, where it stands,
// and as detail rows `context` (the bytes around the error as the parser saw them)
// with a note on the common faults.
tallymar::Outcome XmlFailure(XML_Parser parser, const std::string& context);

// A value the file must hold and the data set keep as the bank meant it, and that
// it does not: an amount that cannot be kept as written, a date that is no
// calendar date, an entry without its amount, direction or date, or details that
// do not add up to their entry. With why and where it stands.
struct BadAmount {
  std::string element, value;
  int64_t line = 0, column = 0;
  std::string reason = "geen decimaal bedrag / not a decimal amount";
  // The whole message when the value alone does not say what is wrong.
  std::string message;

  // The report's text: the program's words as written, in any language; what the
  // file holds (the element and its value) cleaned to plain text. A `message` is
  // made of cleaned parts (fileText) already.
  std::string text() const;
};
// Text of the file as a message shows it: tabs, line ends and printable ASCII only.
std::string fileText(std::string_view bytes);
// The failure of a bad value, with where it stands.
tallymar::Outcome BadAmountFailure(const BadAmount& bad);

}  // namespace tallymar::camt
