// Recognition of the bank layout from the first two lines of a file. The tests
// run in a fixed order and a later test that holds overrides an earlier one.
#include "readers/mt940/dialect.h"

#include "readers/mt940/mt940_lines.h"
#include "readers/mt940/mt940_text.h"

namespace tallymar::mt940 {

int detectDialect(std::string_view first, const std::string* second) {
  auto secondLine = [&]() -> std::string_view {
    if (!second) throw NoNextLine();
    return *second;
  };
  // The ABN AMRO marker is compared with the question marks of the line left out.
  std::string firstWithoutQuestionMarks(first);
  removeAll(firstWithoutQuestionMarks, '?');
  auto after = [&](std::string_view marker) {
    const size_t at = findAsciiIgnoreCase(first, marker);
    return at != std::string_view::npos && at > 0;
  };

  int dialect = kGeneric;
  if (first.size() > 7 && textEqualsIgnoreCase(left(firstWithoutQuestionMarks, 8), "ABNANL2A")) dialect = kAbnAmro;
  if (first.size() > 15 && textEqualsIgnoreCase(mid(first, 4, 7), "F01CENA")) dialect = kCena;
  if (startsWithIgnoreCase(secondLine(), ":20:940S") && textEqualsIgnoreCase(first, ":940:")) dialect = kRabobank;
  if (textEqualsIgnoreCase(first, "{1:F01INGBNL2ABXXX0000000000}")) dialect = kIng;
  if (containsAsciiIgnoreCase(first, "{1:F01INGBNL2ABXXX0000000000}")) dialect = kIng;
  if (textEqualsIgnoreCase(first, "0000 01INGBNL2AXXXX00001")) dialect = kIngOld;
  if (containsAsciiIgnoreCase(first, "{1:F01KNABNL2HAXXX0000000000}")) dialect = kKnab;
  if (containsAsciiIgnoreCase(first, ":20:940A") && containsAsciiIgnoreCase(secondLine(), "ABNA")) dialect = kMollie;
  if (containsAsciiIgnoreCase(first, "FVLBNL22AXXX")) dialect = kVanLanschot;
  if (after("F01ASNBNL")) dialect = kAsnSns;
  if (after("F01SNSBNL")) dialect = kAsnSns;
  if (containsAsciiIgnoreCase(secondLine(), ":25:TRIODOSBANK/")) dialect = kTriodos;
  if (containsAsciiIgnoreCase(first, "BUNQNL")) dialect = kBunq;
  return dialect;
}

}  // namespace tallymar::mt940
