#include "jobs/command_line.h"

#include <cstdio>

namespace Hoofdscherm {
int CommandlineExecute(const std::string& commandLine) {
  std::fprintf(stderr, "The conversion \"%s\" is not available in this build yet.\n", commandLine.c_str());
  return 1;
}
}  // namespace Hoofdscherm
