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
  // Every statement numbered 0, as Rabobank numbers them.
  bool oneNumber = false;
  // CAMT.053 only: statements without their identification and number, so that
  // their balances name no statement.
  bool unnamedStatements = false;
};

// The shapes generated files come in, by name: "camt053", "camt053-trailing",
// "camt053-unnamed" (statements without identification or number), "mt940"
// (statements numbered by their day), "mt940-one-number" (every statement 0),
// "mt940-two-accounts" and "mt940-ten-accounts" (two or ten accounts' statements
// alternating, every one 0), "ofx".
// Writes `entries` entries of the shape `shape` to `out`; false for a shape of
// no such name. The days stay within forty years: a file of more entries than
// that holds at 20 to 60 a day books more a day.
bool generateShape(const std::filesystem::path& out, const std::string& shape, int64_t entries);

// camt.053.001.02; a batch entry has two to four TxDtls, AddtlNtryInf follows NtryDtls.
void generateCamt053(const std::filesystem::path& out, const GeneratorOptions& options);
// MT940 (ING-style), structured ":86:" lines over several continuation lines.
void generateMt940(const std::filesystem::path& out, const GeneratorOptions& options);
// OFX 1.0.2 SGML, one STMTTRN per entry.
void generateOfx(const std::filesystem::path& out, const GeneratorOptions& options);

}  // namespace tallymar::bench
