#include "readers/camt/camt_error_report.h"

#include "store/modules.h"
#include "store/text_helpers.h"
#include "support/error_module.h"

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
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += (i + 1 < bytes.size()) ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

XmlErrorReport reportXmlError(XML_Parser parser, const std::string& format, const std::string& fileName,
                              const std::string& context) {
  XML_Error code = XML_GetErrorCode(parser);
  int number = reportedErrorNumber(code);
  XmlErrorReport report;
  report.place.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser));
  report.place.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser)) + 1;
  report.message = XML_ErrorString(code);

  ErrorModule::bIsError = true;
  using ErrorModule::AddERRORrow;
  AddERRORrow("READ, BANKTYPE : " + format);
  AddERRORrow("");
  AddERRORrow("Bestandnaam / filename  : " + fileName);
  AddERRORrow("Foutcode / naam             : " + std::to_string(number) + "  --->  " + XML_ErrorString(code));
  // Expat counts columns from 0; the report counts them from 1, as editors do.
  AddERRORrow("Regel / kolom                  : " + std::to_string(XML_GetCurrentLineNumber(parser)) +
              "    /   " + std::to_string(XML_GetCurrentColumnNumber(parser) + 1));
  AddERRORrow("");
  AddERRORrow("Regel met fout leesbaar en als base64:");
  AddERRORrow(RIVIruFUNCT::sCleanUFT8(context));
  AddERRORrow("");
  AddERRORrow(base64(context));
  AddERRORrow("");
  if (number == XML_ERROR_SYNTAX) {
    AddERRORrow(RIVIruFUNCT::Tekst(370));
    AddERRORrow("");
  } else if (number == XML_ERROR_INVALID_TOKEN) {
    AddERRORrow(RIVIruFUNCT::Tekst(371));
    AddERRORrow("");
  } else if (number == XML_ERROR_TAG_MISMATCH) {
    AddERRORrow(RIVIruFUNCT::Tekst(372));
    AddERRORrow("");
  }
  AddERRORrow(std::string(78, '-'));
  return report;
}

void reportBadAmount(const BadAmount& bad, const std::string& format, const std::string& fileName) {
  ErrorModule::bIsError = true;
  using ErrorModule::AddERRORrow;
  AddERRORrow("READ, BANKTYPE : " + format);
  AddERRORrow("");
  AddERRORrow("Bestandnaam / filename  : " + fileName);
  AddERRORrow("Fout / error            : " + RIVIruFUNCT::sCleanUFT8(bad.text()));
  AddERRORrow("Regel / kolom                  : " + std::to_string(bad.line) + "    /   " +
              std::to_string(bad.column));
  AddERRORrow(std::string(78, '-'));
}

}  // namespace tallymar::camt
