#pragma once
// What an import keeps of every statement it reads, for the ledger of each account
// (store/statements/ledger.h) decided once every file is read: each reading as the
// ledger compares it, with where its rows and balances are in the data set, and what
// the ledger needs of its rows that the data set does not hold: the bank's names
// of them that no column takes (an MT940 statement line's bank reference, CAMT's
// entry AcctSvcrRef, CODA's bank reference), a 128-bit digest each.
//
// The records are in a scratch database on disk (db::OpenScratchDatabase), not in
// memory, so that an import of any number of statements stays small: a reading is
// one row, with the names of its rows behind its fields; a statement of more names
// than a block writes them in blocks of many instead (one statement of the engine
// for a block). At the end the readings are read back one account at a time, and
// the rows and names only of the readings the ledger compares.
//
// One file's records go in one transaction of the scratch database: a file that is
// taken back takes its records along (rollbackFile()).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/database/db.h"
#include "store/dataset/statement_rows.h"
#include "store/dataset/statement_tally.h"
#include "store/statements/ledger.h"

namespace tallymar {

// A reading kept: the ledger's view of it and what the import needs to act on it.
struct KeptReading {
  LedgerReading reading;
  std::string account;  // the account it is of (the ledger's view does not hold it)
  int64_t place = 0;  // where it began among the import's readings: its file's place, then its place in the file
  bool swift = false;                        // read from an MT940/MT942 file
  int64_t recorded = -1;                     // its number in the data set's record of statements
  std::vector<RowidRuns::Run> rows, balanceRows;  // its rows and balances in the data set
  // Where it does not add up: the types of the balances whose direction its file
  // left out that, read as debits, make it add up ("OPBD, CLBD"); else empty.
  std::string debitsThatAddUp;
  // The names of its rows among the records: the tag they were written under (-1:
  // none); and whether its rows came in the order of their days.
  int64_t tag = -1;
  bool inDayOrder = true;
  // Read back, not written: its row among the records, and where its names are in
  // that row's bytes and how many (none where they went in blocks under `tag`).
  int64_t record = -1;
  size_t namesAt = 0, namesInline = 0;
};

// Of each reading of a window, beside the ledger's view of it, what the import names
// it by: a few bytes for every reading of a window, however many it holds; the rest
// of what was kept of it is read back where the import acts on it (LedgerRecords::kept).
struct WindowPlace {
  int64_t place = 0;    // where it began among the import's readings (KeptReading::place)
  int64_t record = -1;  // its row among the records
  bool swift = false;   // read from an MT940/MT942 file
};

// Removes rows of the data set on `db` by their runs of rowids (each range holds
// one reading's rows alone) and forgets the runs recorded of them
// (store/dataset/statement_rows.h), and sets a shortened reading's opening or closing anew;
// its statements prepared once for every reading an import leaves out or shortens.
class RowRemoval {
 public:
  explicit RowRemoval(db::Connection& db);
  // `table`: "Transactions" or "Balansen".
  void remove(const char* table, std::span<const RowidRuns::Run> runs);
  // Removes the rows and balances of `kept`; how many rows.
  int64_t remove(const KeptReading& kept);
  // Removes the rows of `kept` that `verdict` (Is::Shortened) leaves out; where it
  // gives the opening (or closing) that follows from the rows kept, `kept`'s opening
  // (closing) balance becomes that, dated the day they begin (end). How many rows.
  int64_t shorten(const KeptReading& kept, const LedgerVerdict& verdict);

 private:
  db::Statement rows_, balances_, opening_, closing_;
  StatementRowsForget forget_;
};

class LedgerRecords {
 public:
  // Makes the scratch database and its tables; throws db::Error when they cannot be
  // written (its disk refused them; the error is then not the data set's).
  LedgerRecords();
  ~LedgerRecords();
  LedgerRecords(const LedgerRecords&) = delete;
  LedgerRecords& operator=(const LedgerRecords&) = delete;

  // The scratch database, for a refused write it must disown (db::DisownRefusedWrite).
  db::Connection& db() { return db_; }
  // A file's records: begun, then committed, or taken back with the file.
  // `ours`: our own writers wrote the file (StatementTally::ours), which widens
  // the reach of its statements.
  void beginFile();
  void commitFile(bool ours = false);
  void rollbackFile();
  // A full block of the names of a statement still being read
  // (StatementTally::onLineNames): written under the statement's tag.
  void lineNames(const StatementTally::Statement& statement);
  // The statement the tally numbered `statement.making` is finished: kept as read,
  // the reading of a file at place `file` of the import, a message of `kind`
  // written by `writer`, with the names of its rows not yet written.
  void keep(const StatementTally::Statement& statement, uint32_t file, MessageKind kind, Writer writer);
  // At the end of the import: every account's readings a window at a time (those
  // whose reaches overlap, ledgerReach), the windows of an account in the order of
  // their days, the readings of a window in the order they began in their files,
  // as the ledger judges them (whether our own writers wrote them as the data set
  // recorded it: its statements' record, statement_rows.h, the one place that says)
  // with where each is (`places`, one for each) and their entries as the data set
  // on `data` holds them; and the readings of the window after it of the same
  // account (empty at the account's end). Two windows are held at a time, so what
  // is held does not grow with the number of readings; of each reading only the
  // ledger's view and its place, and the account's text once (`account`), for a
  // window may hold every reading of the import (a long statement beside daily
  // ones). The entries of a reading out of day order
  // are sorted by the engine on `data`, whose sorts this makes spill to files
  // (db::spillSorts): `data` is outside a transaction, or in one that has used no
  // temporary table yet.
  using Window = std::function<void(const std::string& account, std::vector<LedgerReading>& readings,
                                    const std::vector<WindowPlace>& places, EntrySource& entries,
                                    const std::vector<LedgerReading>& next)>;
  void eachWindow(db::Connection& data, const Window& visit);
  // Everything kept of the reading at `at` (of the window visited), read back from
  // the records; `reading` is the ledger's view of it, whose `ours` it takes.
  KeptReading kept(const WindowPlace& at, const LedgerReading& reading);
  // What the import says of its readings while it visits the windows: kept among
  // the records, not in memory, for there may be a message for every statement of
  // the import. Handed back by `group`, then by `place` (where the reading named
  // began), then in the order said; eachSaid() after eachWindow().
  void say(int group, int64_t place, std::string_view text);
  void eachSaid(const std::function<void(std::string_view)>& visit);

 private:
  struct Writing;
  db::Connection db_;
  std::unique_ptr<Writing> writing_;
  int64_t places_ = 0, fileStart_ = 0, said_ = 0;
  // Each reading kept: its account (a number of accounts_), where it began among the
  // import's readings (its file's place, then its number in the file), and its row
  // among the records; how many there were when the file in hand began. 24 bytes a
  // reading, in blocks of their own: a vector grown as it fills would hold up to
  // twice as many, and the old and new room at once while it moves.
  struct Kept {
    uint32_t account = 0;
    int32_t first = 0, last = 0;  // its reach (ledgerReach)
    uint32_t file = 0, making = 0;
    uint32_t place = 0;
    int64_t ord() const { return static_cast<int64_t>(file) << 32 | making; }
  };
  static_assert(sizeof(Kept) == 24);
  std::unordered_map<std::string, uint32_t> accounts_;
  std::deque<Kept> kept_;
  size_t keptAtFileStart_ = 0;
  // The reaches the current file's readings have if the file is ours.
  std::vector<LedgerReach> oursReach_;
};

}  // namespace tallymar
