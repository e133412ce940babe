#pragma once
// What an import keeps of every statement it has kept so far, so that each later
// reading can be compared with those before it by the rules of
// store/statements/readings.h, and the checks at the end of the import (a report
// a statement covers, a version a fuller one replaced, a statement that does not
// add up) can be made.
//
// The records are in a scratch database on disk (db::OpenScratchDatabase), not in
// memory, so that an import of any number of statements stays small. The lookups,
// a few per statement, go by a statement's day and the 128-bit digest of a key (two
// integers): the scratch's small page cache is enough, as a file's lookups need the
// pages of the days at hand. A filter of fixed size in memory spares the lookups of
// keys never kept. What a statement adds is held back, up to eight statements'
// worth, and written in groups of rows, one statement of the engine for many: a
// lookup that may need a row held back writes them all first, and so do the end of
// the file and the checks at the end of the import, so every read of the records
// finds them as if each was written at once. (A statement left out looked up a
// record first, so what is held back stays within a few statements' rows.)
//
// One file's records go in one transaction of the scratch database: a file that is
// taken back takes its records along (rollback()).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/database/db.h"
#include "store/dataset/statement_tally.h"
#include "store/statements/readings.h"

namespace tallymar {

// A statement kept: what the rules compare of it, what the checks at the end of the
// import need, and where its rows and balances are in the data set. What it books
// (its BookedSums) is not kept: the key it is found by (sameKey) holds them, and
// lastKeptUnder gives it those of the key.
struct KeptReading : ReadingFigures {
  // What kind of message it came from (store/job/format_entry.h's MessageKind, by
  // its value: a report, a statement, or neither known).
  // A notification (CAMT.054) is left out as a report is where a statement covers it.
  enum Kind : int { kOther = 0, kReport = 1, kStatement = 2, kNotification = 4 };

  // The texts of its reading (StatementReading) that the rules compare of a
  // reading kept, and its currency.
  std::string account, number, id, openingDay, closingDay, firstDay, lastDay, currency;
  bool swift = false;  // read from an MT940/MT942 file, else from a CAMT one
  int kind = kOther;
  std::vector<RowidRuns::Run> rows, balanceRows;  // its rows and balances
  int64_t rowCount = 0;
  // Where it does not add up: the types of the balances whose direction its file
  // left out that, read as debits, make it add up ("OPBD, CLBD"); else empty.
  std::string debitsThatAddUp;

  // `s` as kept, `reading` its reading (s.reading()): the days it books on or
  // closes where they are days, YYYY-MM-DD, for the covered reports.
  static KeptReading of(const StatementTally::Statement& s, const StatementReading& reading, int kind, bool swift);
  // A view of it for the rules (valid while it lives).
  StatementReading reading() const;
  // Removes its rows and balances from the data set on `db`; how many rows.
  int64_t remove(db::Connection& db) const;
};

// Removes rows by their runs of rowids: each range holds the statement's rows alone.
void RemoveRows(db::Connection& db, const char* table, std::span<const RowidRuns::Run> runs);

class ReadingRecords {
 public:
  // The tables of the keys that find a statement kept: what it books whatever wrote
  // it and under whatever number (sameKey), its versions (versionKey).
  enum class Keys { SameStatements, Versions };

  // Makes the scratch database and its tables; throws db::Error when they cannot
  // be written (its disk refused them; the error is then not the data set's).
  ReadingRecords();
  ~ReadingRecords();
  ReadingRecords(const ReadingRecords&) = delete;
  ReadingRecords& operator=(const ReadingRecords&) = delete;

  // The scratch database, for its transaction and for a refused write it must
  // disown (db::DisownRefusedWrite).
  db::Connection& db() { return db_; }
  // A file's records: begun, then committed, or taken back with the file.
  void beginFile();
  void commitFile();
  void rollbackFile();
  // Writes every record held back.
  void flush();

  // Keeps the key of a repeat (repeatKey); false when it was kept before.
  bool newRepeat(int64_t day, const TextDigest& key);
  // The statement kept last under `key` in `keys` and still kept, with its place;
  // none where there is none. `booked`: the sums the key was made of, which it books.
  std::optional<std::pair<int64_t, KeptReading>> lastKeptUnder(Keys keys, int64_t day, const TextDigest& key,
                                                                const BookedSums& booked);
  // Every statement kept under `key` in `keys` and still kept, in the order read.
  std::vector<std::pair<int64_t, KeptReading>> keptUnder(Keys keys, int64_t day, const TextDigest& key);
  // The statement kept at `place` is found under `key` (SameStatements finds the
  // last one kept under a key).
  void addKey(Keys keys, int64_t day, const TextDigest& key, int64_t place);
  // Keeps a statement at `place` (the order kept).
  void keep(int64_t place, KeptReading&& kept);
  // The statement at `place` is left out at the end of the import (a later reading
  // replaced it).
  void supersede(int64_t place);

  // The statement kept at `leftOut` was taken for the one at `kept` (a copy, the
  // same statement written elsewhere, a version the other holds): it is left out at
  // the end of the import unless the account's chain shows it may be a statement
  // of its own (standsInTheChain). `leftOutNote` names it left out, `doubtNote`
  // kept in doubt.
  void twin(int64_t leftOut, int64_t kept, const std::string& leftOutNote, const std::string& doubtNote);
  // At the end of the import, before the superseded ones go: each reading taken
  // for another, in the order kept, with the note that says what became of it.
  // Those the chain lets stand are kept again. Every verdict is made before any is
  // applied, so one reading kept again makes no other stand.
  void eachTwin(const std::function<void(bool stands, const std::string& note)>& visit);

  // A statement of balances only kept at `later` may be the one at `earlier` read
  // again (quietDayAgain), which only the end of the import tells: whether their
  // two files were then found to be one written twice.
  void holdQuietDay(int64_t later, int64_t earlier);
  // At the end of the import, each such statement still kept, with the earlier one.
  void eachQuietDay(const std::function<void(int64_t later, const KeptReading& kept, const KeptReading& earlier)>& visit);

  // At the end of the import, each once, in the order kept: the statements a later
  // reading superseded (then marked removed); the reports a statement of their
  // account covers (kSqlCovers), each with whether the first statement read that
  // covers it is from an MT940 file (then marked removed); every statement still
  // kept whose opening plus its entries is not its closing.
  void eachSuperseded(const std::function<void(const KeptReading&)>& visit);
  void eachCoveredReport(const std::function<void(const KeptReading& report, bool bySwift)>& visit);
  void eachNotAddingUp(const std::function<void(const KeptReading&)>& visit);

 private:
  struct Held;
  db::Connection db_;
  std::unique_ptr<Held> held_;
  // Whether any statement kept is a report, or was superseded: without them the
  // end of the import finds nothing of either.
  bool anyReport_ = false, anySuperseded_ = false, anyQuietDay_ = false, anyTwin_ = false;
};

}  // namespace tallymar
