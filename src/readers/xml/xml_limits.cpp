#include "readers/xml/xml_limits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "store/values/ascii_text.h"

namespace tallymar::readers::xml {

namespace {

// The parser's own memory, counted per thread. It holds a block of the file and the
// piece of XML it cannot yet finish: a start tag with an endless attribute, an
// endless comment or name must be held whole, so such a piece is refused once the
// memory passes its limit.
thread_local size_t tParserBytes = 0;
thread_local size_t tParserLimit = 0;
constexpr size_t kHeader = alignof(std::max_align_t);

void* parserMalloc(size_t n) {
  if (n > tParserLimit - std::min(tParserLimit, tParserBytes)) return nullptr;
  char* p = static_cast<char*>(std::malloc(n + kHeader));
  if (!p) return nullptr;
  std::memcpy(p, &n, sizeof n);
  tParserBytes += n;
  return p + kHeader;
}

void parserFree(void* q) {
  if (!q) return;
  char* p = static_cast<char*>(q) - kHeader;
  size_t n;
  std::memcpy(&n, p, sizeof n);
  tParserBytes -= n;
  std::free(p);
}

void* parserRealloc(void* q, size_t n) {
  if (!q) return parserMalloc(n);
  char* p = static_cast<char*>(q) - kHeader;
  size_t old;
  std::memcpy(&old, p, sizeof old);
  if (n > old && n - old > tParserLimit - std::min(tParserLimit, tParserBytes)) return nullptr;
  char* grown = static_cast<char*>(std::realloc(p, n + kHeader));
  if (!grown) return nullptr;
  std::memcpy(grown, &n, sizeof n);
  tParserBytes = tParserBytes - old + n;
  return grown + kHeader;
}

const XML_Memory_Handling_Suite kParserMemory = {&parserMalloc, &parserRealloc, &parserFree};

}  // namespace

std::string refusalAt(int64_t line, std::string_view element, std::string_view why) {
  return "regel / line " + std::to_string(line) + ": <" + RIVIruFUNCT::sCleanUFT8(element) + "> " + std::string(why);
}

Parser boundedParser(const XML_Char* encoding, size_t blockSize) {
  tParserLimit = tParserBytes + 2 * blockSize + kMaxPiece;
  Parser parser(XML_ParserCreate_MM(encoding, &kParserMemory, nullptr));
  if (!parser) throw std::bad_alloc();
  return parser;
}

}  // namespace tallymar::readers::xml
