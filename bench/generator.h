#pragma once
// Deterministic generator of large statement files for benchmarks: N entries over
// several accounts and statements, with realistic field contents.
#include <cstdint>
#include <filesystem>

namespace tallymar::bench {

struct GeneratorOptions {
  int64_t entries = 100000;
  int accounts = 3;
  int entriesPerStatement = 250;
  uint64_t seed = 42;
};

// camt.053.001.02, one TxDtls per entry.
void generateCamt053(const std::filesystem::path& out, const GeneratorOptions& options);
// MT940 (ING-style), structured ":86:" lines over several continuation lines.
void generateMt940(const std::filesystem::path& out, const GeneratorOptions& options);
// OFX 1.0.2 SGML, one STMTTRN per entry.
void generateOfx(const std::filesystem::path& out, const GeneratorOptions& options);

}  // namespace tallymar::bench
