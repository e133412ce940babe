#include "store/xml_text.h"

namespace tallymar {

std::string xmlAllowed(std::string_view text) {
  // Most text holds nothing to drop: find the first character to drop, if any,
  // before building a new text.
  size_t pos = 0;
  size_t kept = 0;
  while (pos < text.size()) {
    if (!nextXmlChar(text, pos)) break;
    kept = pos;
  }
  if (kept == text.size()) return std::string(text);

  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, kept));
  while (pos < text.size()) {
    size_t start = pos;
    if (nextXmlChar(text, pos)) out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace tallymar
