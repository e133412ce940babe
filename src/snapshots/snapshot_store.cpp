#include "snapshots/snapshot_store.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/dataset/generiek.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace tallymar::snapshots {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoSettings = "Kan de instellingen niet openen / Can't open the settings database.";
constexpr const char* kNoDataSet = "Geen bankbestand geopend / No bank file opened.";
constexpr const char* kBadCode = "Ongeldige snapshotcode / Invalid snapshot code.";
constexpr const char* kFileGone = "Bestand is niet meer aanwezig!";

// Characters no file name may hold on any system the data folder could live on.
bool forbiddenInFileName(char32_t cp) {
  return cp < 0x20 || cp == 0x7F || cp == '/' || cp == '\\' || cp == ':' || cp == '*' || cp == '?' ||
         cp == '"' || cp == '<' || cp == '>' || cp == '|' || cp == 0xFFFD;
}

fs::path swapFolder() {
  return RIVIruFUNCT::fSWAPfolder.empty() ? RIVIruFUNCT::DBfolderALG.parent_path() : RIVIruFUNCT::fSWAPfolder;
}

fs::path snapshotFile(const std::string& code) { return swapFolder() / (code + ".swap"); }

SnapshotOutcome failure(std::string message) {
  SnapshotOutcome outcome;
  outcome.message = std::move(message);
  return outcome;
}

std::string withReason(const char* text, const std::error_code& ec) { return std::string(text) + " " + ec.message(); }

// Copies `from` to `target` through a temporary file in the target's folder, so
// the target is either the old file or a whole copy, never a part. With
// `dropJournals`, the target's rollback journal and write-ahead files go just
// before the rename: they belong to the file being replaced, and SQLite would
// apply them to the new one.
bool copyInto(const fs::path& from, const fs::path& target, std::error_code& ec, bool dropJournals = false) {
  platform::AtomicFile copy(target);
  const auto failed = [&] {
    ec.assign(copy.errorNumber() != 0 ? copy.errorNumber() : EIO, std::generic_category());
    return false;
  };
  if (!copy.open() || !copy.copyFrom(from) || !copy.close()) return failed();
  if (dropJournals) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      fs::path sidecar = target;
      sidecar += suffix;
      fs::remove(sidecar, ec);
      if (ec) return false;
    }
  }
  return copy.commit() || failed();
}

std::string uniqueCode(db::Connection& settings, const std::string& name) {
  const std::string prefix = SnapshotCodePrefix(name);
  auto taken = settings.prepare("SELECT COUNT(Code) FROM Swap WHERE Code = ?");
  for (int64_t n = 1;; ++n) {
    const std::string candidate = prefix + zeroPad(n, 2);
    taken.bind(1, candidate);
    const bool registered = taken.step() && taken.integer(0) > 0;
    taken.reset();
    std::error_code ec;
    // A file left without its row is someone's data: it is never overwritten.
    if (!registered && !fs::exists(snapshotFile(candidate), ec)) return candidate;
  }
}

void unregister(db::Connection& settings, const std::string& code) {
  auto remove = settings.prepare("DELETE FROM Swap WHERE Code = ?");
  remove.bind(1, code);
  remove.run();
}

}  // namespace

std::string SnapshotCodePrefix(const std::string& name) {
  std::string kept;
  for (char c : name)
    if (c != ' ' && c != '&' && c != '.' && c != '\'' && c != '-' && c != '_') kept += c;
  std::string prefix;
  size_t pos = 0;
  int count = 0;
  while (pos < kept.size() && count < 4) {
    const size_t from = pos;
    const char32_t cp = platform::decodeUtf8(kept, pos);
    if (forbiddenInFileName(cp))
      prefix += '_';
    else
      prefix += toUpperAscii(std::string_view(kept).substr(from, pos - from));
    ++count;
  }
  return prefix + CAMTMT940class::Repeat("0", 4 - count);
}

bool IsSafeSnapshotCode(const std::string& code) {
  if (code.empty() || code.size() > 200) return false;
  size_t pos = 0;
  while (pos < code.size()) {
    const char32_t cp = platform::decodeUtf8(code, pos);
    if (forbiddenInFileName(cp) || cp == '.') return false;
  }
  return true;
}

std::string sUniekID(const std::string& name) {
  db::Connection settings;
  if (!RIVIruFUNCT::ConnectSettings(settings)) return "NIL";
  try {
    return uniqueCode(settings, name);
  } catch (const Failure&) {
    return "NIL";
  }
}

std::vector<SnapshotRow> ListSnapshots() {
  std::vector<SnapshotRow> rows;
  db::Connection settings;
  if (!RIVIruFUNCT::ConnectSettings(settings)) return rows;
  try {
    auto st = settings.prepare("SELECT Code, IBAN, LastDT, Datum FROM Swap");
    while (st.step()) rows.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});
  } catch (const Failure&) {
    rows.clear();
  }
  return rows;
}

std::string SnapshotNamePrefill() {
  std::error_code ec;
  if (!fs::exists(RIVIruFUNCT::DataSetFile(), ec)) return "geen bankbestand geopend";
  return CAMTMT940::sGetBANKalgemeen("IBAN");
}

SnapshotOutcome SaveSnapshot(const std::string& name, const std::string& today) {
  db::Connection settings;
  if (!RIVIruFUNCT::ConnectSettings(settings)) return failure(kNoSettings);
  const fs::path dataSet = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  if (!fs::exists(dataSet, ec)) return failure(kNoDataSet);
  try {
    const std::string code = uniqueCode(settings, name);
    if (!IsSafeSnapshotCode(code)) return failure(kBadCode);
    const fs::path file = snapshotFile(code);
    if (!copyInto(dataSet, file, ec)) return failure(withReason("Kopiëren mislukt / Copy failed:", ec));
    const std::string period = CAMTMT940::sGetBANKalgemeen("StartDate") + "/" + CAMTMT940::sGetBANKalgemeen("EndDate");
    try {
      auto insert = settings.prepare("INSERT INTO Swap (Code, IBAN, LastDT, Datum) VALUES (?, ?, ?, ?)");
      insert.bind(1, code).bind(2, name).bind(3, period).bind(4, today);
      insert.run();
    } catch (const Failure&) {
      // The copy goes whatever stopped its registration.
      fs::remove(file, ec);
      throw;
    }
    SnapshotOutcome outcome;
    outcome.ok = true;
    outcome.code = code;
    return outcome;
  } catch (const db::Error& e) {
    // Worded as a failure of the settings database, so only that is caught here.
    return failure(std::string("Databasefout: ") + e.what());
  }
}

SnapshotOutcome RestoreSnapshot(const std::string& code) {
  if (!IsSafeSnapshotCode(code)) return failure(kBadCode);
  db::Connection settings;
  if (!RIVIruFUNCT::ConnectSettings(settings)) return failure(kNoSettings);
  const fs::path file = snapshotFile(code);
  std::error_code ec;
  try {
    if (!fs::is_regular_file(file, ec)) {
      unregister(settings, code);
      return failure(kFileGone);
    }
  } catch (const db::Error& e) {
    // Worded as a failure of the settings database, so only that is caught here.
    return failure(std::string("Databasefout: ") + e.what());
  }
  if (!copyInto(file, RIVIruFUNCT::DataSetFile(), ec, true))
    return failure(withReason("Terugzetten mislukt / Restore failed:", ec));
  SnapshotOutcome outcome;
  outcome.ok = true;
  outcome.code = code;
  return outcome;
}

SnapshotOutcome DeleteSnapshot(const std::string& code) {
  db::Connection settings;
  if (!RIVIruFUNCT::ConnectSettings(settings)) return failure(kNoSettings);
  // A code that cannot name a file touches no file; its row still goes.
  if (IsSafeSnapshotCode(code)) {
    std::error_code ec;
    const fs::path file = snapshotFile(code);
    if (fs::exists(file, ec) && !fs::remove(file, ec))
      return failure(withReason("Verwijderen mislukt / Delete failed:", ec));
  }
  try {
    unregister(settings, code);
  } catch (const db::Error& e) {
    // Worded as a failure of the settings database, so only that is caught here.
    return failure(std::string("Databasefout: ") + e.what());
  }
  SnapshotOutcome outcome;
  outcome.ok = true;
  outcome.code = code;
  return outcome;
}

}  // namespace tallymar::snapshots
