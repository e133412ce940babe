#pragma once
// Where a reader puts what it reads from a statement file: its entries and their
// rows, its balances, the accounts it names and what the user should be told. The
// read frame (jobs/read_frame.h) makes one for each file, inside the file's one
// transaction, and the reader hands it everything it stores: a reader writes to the
// data set, counts and reports through the sink only. A reader that must look up
// what earlier files stored (the JSON and pain readers ask which currencies an
// account already holds) reads the data set through data().
//
// Rows go through one row writer (store/dataset/row_writer.h), so the database work
// overlaps the parsing. The sink stamps every row and balance with the file it was
// read from (FileName, by which stored statements are told apart), and counts the
// entries, the Transactions rows and the accounts of the file once, into the
// file's ReadState; the run's totals take them only when the file was read whole.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/dataset/row_writer.h"
#include "store/job/note_list.h"
#include "store/job/read_state.h"
#include "store/statements/our_exports.h"

namespace tallymar {

// A balance of a statement as its reader read it, which the sink stores as a
// Balansen row of the file. A value the file did not give is stored as NULL, one
// it gave empty as an empty text.
struct StatementBalance {
  enum class Direction : uint8_t { None, Credit, Debit };
  // The statement's: its account (StmtIBAN), identification (StmtId) and number
  // (StmtElctrncSeqNb), as its rows carry them.
  std::optional<std::string> account, id, sequence;
  std::optional<std::string> type;        // Tp: OPBD, PRCD, CLBD, ... as written
  std::optional<std::string> amount;      // Amt: without its sign, as stored
  Direction direction = Direction::None;  // CdtDbtInd: CRDT or DBIT, NULL for None
  // The file gave no direction for a balance that is not nothing: `direction` is
  // the reader's, which the import's checks may question.
  bool directionAssumed = false;
  // The file wrote no such balance: the reader made it of another and the
  // statement's entries (OFX's opening, of its ledger balance).
  bool derived = false;
  std::optional<std::string> date;        // Dt: YYYY-MM-DD
  std::optional<std::string> currency;    // Ccy
};

// What a reader asks to be told to the user, kept by the frame that owns the file.
struct ReaderMessages {
  // Told once the file was read whole. A file may name one in every few of its
  // entries: beyond a bound they wait in a scratch file, not in memory.
  NoteList kept;
  std::vector<std::string> told;     // told however the file ends (a refusal's own words)
  std::vector<std::string> checked;  // what the caller's checks name, told after `kept`
};

class StatementSink {
 public:
  // Writes into the state's connection, whose transaction the frame holds, the rows
  // of the file named `fileName` (its name without its folder).
  StatementSink(ReadState& state, ReaderMessages& messages, std::string fileName);
  ~StatementSink();
  StatementSink(const StatementSink&) = delete;
  StatementSink& operator=(const StatementSink&) = delete;

  // ---- entries ----
  // A new entry: its number, which every row of it carries in NTRYcount.
  int64_t entry();
  // The entry just begun is not stored after all (it is not on the books): its
  // number goes to the next one.
  void dropEntry();
  // One Transactions row: an entry without details, or one detail of an entry. Its
  // FileName is the file's, whatever the row holds.
  void row(const rows::TransactionRow& row);

  // An entry's rows may be held until it ends, so that what follows its details in
  // the file (its AddtlNtryInf) still reaches every one of them.
  void holdEntry() { writer_->holdEntry(); }
  void entryInfo(std::string_view text) { writer_->entryInfo(text); }
  template <class F>
  void forEachEntryRow(F&& f) {
    writer_->forEachEntryTransaction(std::forward<F>(f));
  }
  // The held entry's rows handed over so far are not stored: the reader hands the
  // entry over as one row instead.
  void dropEntryRows();
  void releaseEntry() { writer_->releaseEntry(); }

  // ---- statements ----
  void balance(const StatementBalance& balance);
  // An account the file holds statements of (listed once, in any letter case).
  void account(const std::string& account);

  // ---- what the file says of its writer ----
  // The file as it is read, for the one rule of whether our own writers wrote it
  // (store/statements/our_exports.h), decided once the file was read whole: a
  // reader of lines hands each line it meets (blank ones may be left out; an OFX
  // reader its pieces, each a tag with its value, trimmed), a reader of blocks the
  // bytes as read. Once no layout of ours can hold, either returns at once.
  void line(std::string_view text) { ourExports_.line(text); }
  void bytes(std::string_view block) { ourExports_.bytes(block); }

  // ---- what the user is told ----
  // A message for the import's list, told when the file was read whole.
  void note(std::string text);
  // A message told however the file ends: the reader's own account of why it
  // refuses the file, given before it throws.
  void tell(std::string text);

  // The data set, for a reader that must look up what it stored before (flush() first).
  db::Connection& data() { return state_.db; }
  // Writes every row handed over so far and waits for it; raises the writer's failure.
  void flush();
  // Whether the writer stopped on a database failure (finish() or flush() raises it):
  // a reader stops handing rows over once it has.
  bool failed() const { return writer_->failed(); }
  // The file was read: writes what is still queued and raises the writer's failure.
  void finish();

  // Entries and Transactions rows of the run so far, this file's included.
  int64_t entries() const { return state_.entries; }
  int64_t rows() const { return state_.details; }

 private:
  ReadState& state_;
  ReaderMessages& messages_;
  const std::string fileName_;
  std::unique_ptr<rows::RowWriter> writer_;
  OurExports& ourExports_;  // the file's, in its tally
  rows::BalanceRow balanceRow_;  // the row a balance is laid out in, reused
};

}  // namespace tallymar
