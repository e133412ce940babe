#pragma once
// A small file of every format the program reads, by format code, for the tests
// that sweep the format registry. Each format's fixture is named in its seeds file
// (fuzz/<name>.seeds: "format:" and its code, "fixture:" and the file), found here
// by the code: a format brings its fixture with its seeds, and every sweep then
// tries it. The registry's own test fails for a read format without one.
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace tallymar::test {

// Fixture paths below tests/fixtures/, by format code.
inline const std::map<std::string, std::string>& FormatFixtures() {
  static const std::map<std::string, std::string> fixtures = [] {
    // The seeds files name their fixture from the top of the source tree.
    const std::string below = "tests/fixtures/";
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(TALLYMAR_SEEDS_DIR)) {
      if (entry.path().extension() != ".seeds") continue;
      std::ifstream seeds(entry.path());
      std::string code, fixture;
      for (std::string line; std::getline(seeds, line);) {
        if (line.starts_with("format:")) code = line.substr(7);
        if (line.starts_with("fixture:")) fixture = line.substr(8);
      }
      if (code.empty() || !fixture.starts_with(below) || !found.emplace(code, fixture.substr(below.size())).second)
        throw std::runtime_error(entry.path().string() + ": no format, no fixture below " + below +
                                 ", or a format another seeds file names too");
    }
    return found;
  }();
  return fixtures;
}

// The name a copy of a format's fixture takes in a test's folder: "in-10.xml".
inline std::filesystem::path FixtureCopyName(const std::string& code) {
  return "in-" + code + std::filesystem::path(FormatFixtures().at(code)).extension().string();
}

}  // namespace tallymar::test
