/*
 * Recognises a command line that only names a file, and swaps the running process for the window
 * program. File lookups use the error_code forms, so a failed lookup becomes a return value.
 */
#include "app/desktop_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tallymar::app {

std::optional<std::filesystem::path> FileNamedOnCommandLine(int argc, const char* const* argv) {
  // A leading '-' marks an option; a file named that way needs a folder in front, as in ./-x.
  if (argc != 2 || !argv[1] || argv[1][0] == '\0' || argv[1][0] == '-') return std::nullopt;
  const std::filesystem::path file(argv[1]);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  return ec ? file : absolute;
}

int StartDesktopProgram(int argc, char** argv) {
  std::error_code ec;
  // The link leads to the running binary itself, whatever argv[0] or the working directory says.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "tallymar: cannot find the program's folder: %s\n", ec.message().c_str());
    return 1;
  }
  const std::string desktop = (self.parent_path() / "tallymar-desktop").string();
  std::vector<char*> arguments;
  arguments.push_back(const_cast<char*>(desktop.c_str()));
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  // execv reads the list up to this null pointer.
  arguments.push_back(nullptr);
  ::execv(desktop.c_str(), arguments.data());
  std::fprintf(stderr, "tallymar: cannot start %s: %s\n", desktop.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace tallymar::app
