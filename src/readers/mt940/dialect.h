#pragma once
#include <string>
#include <string_view>

#include "readers/mt940/mt940_entry.h"

namespace tallymar::mt940 {

// The bank layout (a Dialect value) of a file from its first line and its second
// line (nullptr when the file has only one line). Several tests need the second
// line, so a file of one line throws NoNextLine.
int detectDialect(std::string_view first, const std::string* second);

}  // namespace tallymar::mt940
