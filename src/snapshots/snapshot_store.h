#pragma once
// Data-set snapshots: named copies of data.sqlite ("<Code>.swap" beside it in the
// application-data folder), registered in the table Swap of main.sqlite. The
// snapshot window lists, saves, restores and deletes them through these functions.
//
// A code becomes part of a file name, and codes are read back from the settings
// database: every code is checked before any file operation, so no name can ever
// reach outside the application-data folder.
#include <string>
#include <vector>

namespace tallymar::snapshots {

struct SnapshotRow {
  std::string code;
  std::string iban;    // the name given at saving
  std::string lastDT;  // first and last booking date of the saved data set, "/" between
  std::string datum;   // the day of saving, YYYY-MM-DD
  bool operator==(const SnapshotRow&) const = default;
};

struct SnapshotOutcome {
  bool ok = false;
  std::string message;  // what the window shows when not ok
  std::string code;     // the code saved under
};

// The four-character prefix of a name: " ", "&", ".", "'", "-" and "_" removed,
// the first four characters upper-cased, padded with "0"; a path separator, a
// control character or a character a file name cannot hold becomes "_".
std::string SnapshotCodePrefix(const std::string& name);
// True when `code` can name a snapshot file: not empty, valid UTF-8, without path
// separators, dots, control characters or characters a file name cannot hold.
bool IsSafeSnapshotCode(const std::string& code);

// The first free code for a name (prefix and a counter of at least two digits,
// lowest number first); free means neither registered nor present as a file.
// "NIL" when main.sqlite cannot be opened.
std::string sUniekID(const std::string& name);

// The registered snapshots in the order of the table; empty when main.sqlite cannot be read.
std::vector<SnapshotRow> ListSnapshots();

// What the name field starts with: the data set's accounts, or
// "geen bankbestand geopend" without a data set.
std::string SnapshotNamePrefill();

// Copies data.sqlite to a new snapshot file, then registers it; the row is stored
// only after the copy succeeded, and a copy whose row cannot be stored is removed.
SnapshotOutcome SaveSnapshot(const std::string& name, const std::string& today);
// Puts a snapshot in place of data.sqlite: copied to a temporary file beside it,
// then renamed over it, so a failed copy leaves the current data set as it was. A
// registered snapshot whose file is gone is unregistered ("Bestand is niet meer
// aanwezig!"). The row and file stay: a snapshot can be restored again.
SnapshotOutcome RestoreSnapshot(const std::string& code);
// Deletes a snapshot's file (when present) and its row.
SnapshotOutcome DeleteSnapshot(const std::string& code);

}  // namespace tallymar::snapshots
