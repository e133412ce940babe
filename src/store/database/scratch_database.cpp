#include "store/database/scratch_database.h"

#include "platform/files.h"

#include <filesystem>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace tallymar::db {

namespace {

// The engine's temporary folder where one is set, else the system's.
std::filesystem::path temporaryFolder(std::error_code& ec) {
  if (sqlite3_temp_directory && *sqlite3_temp_directory) return sqlite3_temp_directory;
  return std::filesystem::temp_directory_path(ec);
}

}  // namespace

Connection OpenScratchDatabase() {
  Connection db;
  if (!db.open(":memory:", /*create=*/true, std::nullopt, Connection::Threads::OneThreadAtATime))
    throw Error(db.lastError(), SQLITE_CANTOPEN);
  // A large sort, an index made afterwards, spills to temporary files as well.
  db.executeOrThrow("PRAGMA temp_store = FILE");
  std::error_code ec;
  const std::filesystem::path folder = temporaryFolder(ec);
  const tallymar::platform::NewFile file =
      ec ? tallymar::platform::NewFile{} : tallymar::platform::makeOwnFile(folder, "tallymar-scratch-");
  const std::string& name = file.name;
  bool onDisk = false;
  if (file.fd >= 0) {
    ::close(file.fd);
    try {
      db.prepare("ATTACH ?1 AS scratch").bind(1, name).run();
      onDisk = db.execute(
          "PRAGMA scratch.journal_mode = OFF; PRAGMA scratch.synchronous = OFF;"
          "PRAGMA scratch.locking_mode = EXCLUSIVE; PRAGMA scratch.cache_size = -2048;"
          "PRAGMA scratch.secure_delete = OFF;");
    } catch (const Error&) {
      // Not on disk, then: held in memory below.
    }
    ::unlink(name.c_str());
  }
  if (onDisk) return db;
  DisownRefusedWrite(db);
  db.execute("DETACH scratch");
  db.executeOrThrow("ATTACH ':memory:' AS scratch; PRAGMA scratch.secure_delete = OFF;");
  return db;
}

void DisownRefusedWrite(Connection& scratch) {
  if (!scratch.isOpen()) return;
  const int code = sqlite3_errcode(scratch.handle());
  if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) TakeRefusedWrite();
}

}  // namespace tallymar::db
