#pragma once
// The settings database "main.sqlite": opening it at the start, its key, its
// values, the statement-number counter, and the initial values of both modules.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/program/modules.h"

namespace tallymar::db {
class Connection;
}

namespace CAMTMT940 {

// The next statement number, zero-padded to `width` (counts up for type "A").
std::string sAFSCHRNR(int64_t width);
// The same on a connection to main.sqlite that the caller keeps open (an export
// numbering many statements keys the settings database once, not once per
// statement). A connection that is not open reads the counter as 0 and stores nothing.
std::string sAFSCHRNR(int64_t width, tallymar::db::Connection& settings);

}  // namespace CAMTMT940

namespace RIVIruFUNCT {

// Settings database ("main.sqlite").
enum class SettingsOpenResult { Ok, CreateFailed, ConnectFailed };
struct SettingsOpenOutcome {
  SettingsOpenResult result = SettingsOpenResult::Ok;
  std::string message;  // "Fout met aanmaken database. Fout : " + engine message on CreateFailed
};
// Start-up: key, folders, creation, table check, version step, Progversion, Taal.
SettingsOpenOutcome OpenSettingsDatabase();
// Connects to main.sqlite with the settings key; false when it cannot.
bool ConnectSettings(tallymar::db::Connection& connection);
std::string sGetALGEMEEN(const std::string& tag);
void SetALGEMEEN(const std::string& tag, const std::string& value);
// The same on an open connection to main.sqlite (see ConnectSettings).
std::string sGetALGEMEEN(tallymar::db::Connection& settings, const std::string& tag);
void SetALGEMEEN(tallymar::db::Connection& settings, const std::string& tag, const std::string& value);
void Updatebegeleider(std::string storedVersion);
// The versions the stepper passed through in its last run (for tests and the debug log).
std::vector<std::string> LastVersionSteps();

// The page key the encryption library derives from `passphrase` for the existing
// database `file` (from the salt at the file's start), as raw key text "x'<hex>'"
// that keys a connection without deriving again; worked out once per file, salt
// and passphrase in a run. Empty when the file has no salt to read.
std::string DerivedSettingsKey(const std::filesystem::path& file, const std::string& passphrase);

// Scope filter fragment by kind (1 WHERE clause, 2 accounts, 3 date term).
std::string sGetFilter(int64_t kind);
// Gives every property of both modules its initial value, and empties the context
// used outside a job (the program's start, tests).
void InitialiseModules();

}  // namespace RIVIruFUNCT
