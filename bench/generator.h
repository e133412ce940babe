#pragma once
// Deterministic generator of large statement files for benchmarks, in the shape
// banks write them: a statement per account per day, 20 to 60 entries a day,
// several accounts; part of the entries are batches with several details, part
// carry additional entry information after their details, some lack a value date,
// and one account's statements name no account currency.
#include <cstdint>
#include <filesystem>

namespace tallymar::bench {

struct GeneratorOptions {
  int64_t entries = 100000;
  int accounts = 3;
  int minEntriesPerDay = 20;
  int maxEntriesPerDay = 60;
  uint64_t seed = 42;
  // CAMT.053 only: every entry carries its AddtlNtryInf after its TxDtls, and every
  // fifth entry is a batch of two details (the shape many banks write).
  bool trailingEntryInfo = false;
};

// camt.053.001.02; a batch entry has two to four TxDtls, AddtlNtryInf follows NtryDtls.
void generateCamt053(const std::filesystem::path& out, const GeneratorOptions& options);
// MT940 (ING-style), structured ":86:" lines over several continuation lines.
void generateMt940(const std::filesystem::path& out, const GeneratorOptions& options);
// OFX 1.0.2 SGML, one STMTTRN per entry.
void generateOfx(const std::filesystem::path& out, const GeneratorOptions& options);

}  // namespace tallymar::bench
