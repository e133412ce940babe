#pragma once
// A small file of every format the program reads, by format code, for the tests
// that sweep the format registry. The registry's own test fails for a read format
// without one here: each format brings its fixture, and every sweep then tries it.
#include <filesystem>
#include <map>
#include <string>

#include "jobs/format_registry.h"

namespace tallymar::test {

inline const std::map<std::string, std::string>& FormatFixtures() {
  namespace codes = tallymar::jobs::codes;
  static const std::map<std::string, std::string> fixtures = {
      {codes::kCamt053, "camt/statement.xml"},
      {codes::kOfx, "other/statement.ofx"},
      {codes::kMt940, "mt940/ing.sta"},
      {codes::kMt942, "mt940/mt942.sta"},
      {codes::kCoda, "other/statement.cod"},
      {codes::kJson, "other/statement.json"},
      {codes::kPain001, "sepa/pain001_golden.xml"},
      {codes::kPain008, "sepa/pain008_golden.xml"},
  };
  return fixtures;
}

// The name a copy of a format's fixture takes in a test's folder: "in-10.xml".
inline std::filesystem::path FixtureCopyName(const std::string& code) {
  return "in-" + code + std::filesystem::path(FormatFixtures().at(code)).extension().string();
}

}  // namespace tallymar::test
