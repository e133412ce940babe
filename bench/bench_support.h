#pragma once
// Measuring whole program runs: wall time and the child's peak resident memory.
#include <filesystem>
#include <string>
#include <vector>

namespace tallymar::bench {

struct RunMeasure {
  int exitCode = -1;
  double seconds = 0;
  double peakMiB = 0;  // the child's maximum resident set size
};

// Runs a program (no shell) with TALLYMAR_HOME set to `home`, and measures it.
RunMeasure runMeasured(const std::vector<std::string>& argv, const std::filesystem::path& home);

// A scratch folder under the system temporary folder, created on first use.
std::filesystem::path scratchFolder();

}  // namespace tallymar::bench
