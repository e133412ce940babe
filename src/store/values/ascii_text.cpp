#include "store/values/ascii_text.h"

namespace RIVIruFUNCT {

std::string NonASCIIReplace(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) > 127) c = ' ';
  return out;
}

std::string sCleanUFT8(std::string_view text) {
  // A character outside ASCII has a first byte above 127 in any encoding this
  // program meets, and so do its other bytes: dropping every such byte drops it whole.
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 127)) out += ch;
  }
  return out;
}

}  // namespace RIVIruFUNCT
