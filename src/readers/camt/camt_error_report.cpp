/*
 * Turns a parse error or a bad value into a failed Outcome for the error report. XmlFailure reads
 * the code and position from the parser, so it needs the parser still in its failed state, and it
 * picks a hint by the mapped number. BadAmountFailure takes its position from the value's own
 * record.
 */
#include "readers/camt/camt_error_report.h"

#include "store/program/modules.h"
#include "store/values/ascii_text.h"

namespace tallymar::camt {

// Expat's own numbers serve, with the errors of a document that ends early counted
// as the syntax error (2) and an unknown entity (typically a bare "&") as the
// invalid character (4), so that their notes point the user the right way.
int reportedErrorNumber(XML_Error code) {
  switch (code) {
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
      return XML_ERROR_SYNTAX;
    case XML_ERROR_UNDEFINED_ENTITY:
      return XML_ERROR_INVALID_TOKEN;
    default:
      return static_cast<int>(code);
  }
}

std::string base64(std::string_view bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the unsigned casts, a byte above 127 could sign-extend and overwrite its neighbours'
    // bits.
    uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    // One byte left gives two characters and "==", two give three and "=". A lone "M" (0x4D) gives
    // indexes 19 and 16, so "TQ==".
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += (i + 1 < bytes.size()) ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

tallymar::Outcome XmlFailure(XML_Parser parser, const std::string& context) {
  XML_Error code = XML_GetErrorCode(parser);
  const int number = reportedErrorNumber(code);
  tallymar::Place place;
  place.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser));
  // Expat counts columns from 0; the report counts them from 1, as editors do.
  place.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser)) + 1;
  tallymar::Outcome failed = tallymar::Outcome::Failed(XML_ErrorString(code), place);
  failed.number = number;
  // Cleaning can lose bytes, so the base64 keeps the context exactly.
  failed.details = {"Regel met fout leesbaar en als base64:", RIVIruFUNCT::sCleanUFT8(context), "", base64(context), ""};
  // Compares the mapped number, so an unclosed token also gets note 370; 0 means no note.
  const int note = number == XML_ERROR_SYNTAX          ? 370
                   : number == XML_ERROR_INVALID_TOKEN ? 371
                   : number == XML_ERROR_TAG_MISMATCH  ? 372
                                                       : 0;
  if (note != 0) {
    failed.details.push_back(RIVIruFUNCT::Tekst(note));
    failed.details.push_back("");
  }
  return failed;
}

std::string fileText(std::string_view bytes) { return RIVIruFUNCT::sCleanUFT8(bytes); }

std::string BadAmount::text() const {
  // Only the parts taken from the file are cleaned here; a message passes through unchanged.
  return message.empty() ? reason + ": <" + fileText(element) + "> '" + fileText(value) + "'" : message;
}

tallymar::Outcome BadAmountFailure(const BadAmount& bad) {
  return tallymar::Outcome::Failed(bad.text(), tallymar::Place{bad.line, bad.column, -1, fileText(bad.element)});
}

}  // namespace tallymar::camt
