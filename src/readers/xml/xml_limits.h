#pragma once
// What an XML statement file may hold, one rule for every reader of XML files
// (CAMT, pain.001, pain.008): a text value of at most 1 MiB, elements nested at
// most 256 deep, and a piece the parser must hold whole before it can go on (a tag
// with its attributes, a comment) of at most 16 MiB. Statement files stay far below
// each; a file past one is refused where the limit is met, naming the element and
// its line, so an endless value, nesting or tag cannot take all memory.
#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tallymar::readers::xml {

constexpr size_t kMaxText = size_t{1} << 20;
constexpr size_t kMaxDepth = 256;
constexpr size_t kMaxPiece = size_t{16} << 20;

// Why a file is refused, in the error report's two languages as every refusal is,
// whatever the user's language.
inline constexpr const char* kTextTooLong = "tekst langer dan 1 MiB / text longer than 1 MiB";
inline constexpr const char* kNestedTooDeep =
    "elementen dieper genest dan 256 niveaus / elements nested deeper than 256 levels";
inline constexpr const char* kPieceTooLarge =
    "deel van de XML (een tag, attribuut of commentaar) groter dan 16 MiB / part of the XML (a tag, attribute or "
    "comment) larger than 16 MiB";

// The refusal of a file at the element `element` that is open at `line`, for `why`
// (one of the above): "regel / line 3: <Ustrd> tekst langer dan 1 MiB / ...". The
// element's name is shown as plain text; its value is not shown, it may be endless.
std::string refusalAt(int64_t line, std::string_view element, std::string_view why);

struct ParserDeleter {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

// A parser (as XML_ParserCreate makes it for `encoding`) whose own memory is
// bounded: the blocks it is handed, up to two of `blockSize` bytes, and kMaxPiece
// for the piece it cannot yet finish. Past that it fails with XML_ERROR_NO_MEMORY,
// which is a piece too large (kPieceTooLarge). Its memory is counted per thread: a
// parser lives on the thread that reads its file, one at a time.
Parser boundedParser(const XML_Char* encoding, size_t blockSize);

}  // namespace tallymar::readers::xml
