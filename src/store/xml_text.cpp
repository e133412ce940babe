#include "store/xml_text.h"

namespace tallymar {

std::string xmlAllowed(std::string_view text) {
  // Plain printable ASCII is by far the common case: hand it back untouched.
  bool plain = true;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D)) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(text);

  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    if (nextXmlChar(text, pos)) out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace tallymar
