#pragma once
// Deterministic generator of large statement files for benchmarks, in the shape
// banks write them: a statement per account per day, 20 to 60 entries a day,
// several accounts; part of the entries are batches with several details, part
// carry additional entry information after their details, some lack a value date,
// and one account's statements name no account currency.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
  // MT940 only: the statements an account's day is written in (a morning and an
  // evening statement, say), each under a number of its own, the next opening where
  // the one before closes; and the account (by its place) whose bank numbers every
  // statement 0, -1 for none.
  int statementsPerDay = 1;
  int oneNumberAccount = -1;
  // MT940 only: added to every statement's number and its reference (":20:"), as a
  // bank that sends its statements again under other numbers writes them.
  int64_t numberOffset = 0;
  // The days written, whatever `entries` says; 0: as many as `entries` takes.
  int64_t days = 0;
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

// What a generated file of one account's statements holds: its statements, its
// entries, and the account's balance before the first and after the last (cents).
struct WrittenStatements {
  int64_t statements = 0, entries = 0, opening = 0, closing = 0;
};
// One account's MT940 statements as generateMt940 writes them (`options`: the days,
// the statements a day, the entries a day; one account whatever it says) in
// `statements`, and in `whole` one statement of the same bookings from the first
// statement's opening to the last one's closing (a long statement beside daily ones).
// What `statements` holds.
WrittenStatements generateStatementsAndWhole(const std::filesystem::path& statements,
                                             const std::filesystem::path& whole, const GeneratorOptions& options);
// `count` MT940 statements of one account, all of one day, each opening and closing
// at 10,000.00 under a number of its own: every other one of balances alone, the
// others a payment and its return. `copy` numbers the session of the file's
// messages: the same statements with another `copy` are a download taken again.
WrittenStatements generateOneDayStatements(const std::filesystem::path& out, int64_t count, int copy = 1);
// OFX 1.0.2 SGML, one STMTTRN per entry.
void generateOfx(const std::filesystem::path& out, const GeneratorOptions& options);

// Two OFX downloads of one business's accounts that overlap (rolling downloads):
// the second begins at the first day on which the first has written `repeated` of
// its entries' share or more, lists every booking of the days both cover again
// under its FITID, and goes on into new days; each holds `entries` entries (both
// end during a day, as a download taken during the day does). The accounts as their
// banks write them: the first in one statement a download, oldest booking first;
// the second in one statement a download, newest first; the third in a statement
// of each day (a TRNUID and a ledger balance each). Each download has TRNUIDs and a
// server time of its own. `options` gives the accounts, the entries a day and the
// seed.
struct DownloadAccount {
  std::string account;
  int64_t opening = 0, closing = 0;  // the bank's balances before the first and after the last entry, cents
  int64_t entries = 0;               // the bookings of both downloads together, each once
};
std::vector<DownloadAccount> generateOfxDownloads(const std::filesystem::path& first,
                                                  const std::filesystem::path& second, int64_t entries,
                                                  double repeated, const GeneratorOptions& options);

}  // namespace tallymar::bench
