#pragma once
// A private database for the records a job keeps while it works when they are too
// many to hold in memory (the statements of a file being read, what the import's
// checks keep of every statement read).
#include "store/database/db.h"

namespace tallymar::db {

// Opens a scratch database: a file in the temporary folder (the engine's own where
// one is set, else $TMPDIR, else /tmp) whose name is removed as soon as it is
// open, so nothing is left behind even when the program is stopped (the engine
// opens its files by name, so the file has one for that moment; a name a run
// stopped then left is cleared by the next scratch file made there); a small page
// cache (2 MiB), no journal, no syncs, as nothing in it outlives the connection.
// Its tables go in the schema `scratch` ("CREATE TABLE scratch.name"); statements
// find them by name alone. For one thread at a time.
//
// The file is made here, so where none can be made (no such folder, one that takes
// no file) that is known before any record is written: the database is then held
// in memory, and the work goes on as it did before its records went to disk, in
// more memory, rather than failing for a folder that has nothing to do with the
// data. A disk that fills later refuses the write that needs it, which fails the
// caller's work (see DisownRefusedWrite). Throws Error only when the engine cannot
// open a connection at all.
Connection OpenScratchDatabase();

// For a caller whose work failed: where the last statement on `scratch` failed, a
// write its disk refused is forgotten as the job's (TakeRefusedWrite), which the
// job would otherwise report as the data set's disk full, naming the data folder.
// The failure's own message says that the disk is full all the same.
void DisownRefusedWrite(Connection& scratch);

}  // namespace tallymar::db
