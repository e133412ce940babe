#pragma once
// The way to write a statement export: the one walk over the statements of a
// job's scope and their rows, which the MT940 and OFX exports write from.
//
// A writer provides a StatementWriter (below): open() with a statement, its
// currency, its first row and the balance it opens at; row() with each of its rows
// in export order, every date filled; close() after its last row. It writes its
// format's text through an ExportFile (export_output.h) and nothing else.
//
// The walk does the rest for it: startRows() binds the job's scope and starts the
// progress; writeStatements() reads the rows once in statement order
// (export_rows.h), takes each statement's currency and opening balance from the
// data set, dates what has no date, follows the progress, stops where the job is
// cancelled, and afterwards tells in the job's messages that the scope held
// nothing, the currencies assumed and the openings written on an assumption.
#include <filesystem>
#include <string>

#include "platform/outcome.h"
#include "store/database/db.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/row_scope.h"
#include "store/job/job_context.h"
#include "writers/statements/export_output.h"
#include "writers/statements/export_rows.h"

namespace tallymar::writers {

// A failure that ends an export is a tallymar::Failure: an I/O failure of the
// output file (io() set), or a fault in the data (database error, a date that is
// not a date, an unreadable scope).

// Prepares the connection and binds the job's scope for its date kind (a tallymar::Failure when its
// text could not be read), and sets the progress to the phase "TRAN" at row 0 of
// the rows in scope.
BoundScope startRows(tallymar::db::Connection& db, const tallymar::Job& work);

// What a writer writes at each step of the one walk over the statements
// (writeStatements), and what it is handed once: the connection the rows are read
// through, the output, the job's scope bound for its date kind, and the job.
class StatementWriter {
 public:
  // A statement about to be written.
  struct Opening {
    const std::string& account;   // the statement's account as stored
    const std::string& sequence;  // its number as stored
    const std::string& currency;  // as StatementCurrencies tells it
    // Its first row in scope, every date filled; null for a statement of balances only.
    const ExportRow* first;
    // Where it opens: its balance at the start of its first row's date (by the
    // export's date kind), else its opening balance.
    double balance;
    // The dates of its stored opening and closing balances as stored (YYYY-MM-DD,
    // or empty), and the day it stands at among the statements of its account (its
    // closing balance's date, else its latest row's, else its opening's): what
    // dates a statement of balances only.
    const std::string& openingDate;
    const std::string& closingDate;
    const std::string& day;
  };
  // Before the statement's rows.
  virtual void open(const Opening& statement) = 0;
  // Each of its rows in export order, every date filled, the progress at the row.
  virtual void row(const ExportRow& row) = 0;
  // After its last row.
  virtual void close() = 0;

 protected:
  StatementWriter(tallymar::db::Connection& db, ExportFile& out, const BoundScope& scope, const tallymar::Job& work)
      : db_(db), out_(out), scope_(scope), byValueDate_(work.byValueDate), work_(work), job_(*work.context) {}
  ~StatementWriter() = default;

  // Walks the statements to this writer (writeStatements).
  void walk(const std::string& runDate);

  tallymar::db::Connection& db_;
  ExportFile& out_;
  const BoundScope& scope_;
  const bool byValueDate_;
  const tallymar::Job& work_;
  const tallymar::JobContext& job_;
};

// Walks the statements of the job's scope in export order (StatementWalk) and
// hands each one and its rows to `writer`; stops (tallymar::Cancelled) at the
// statement or row where the job is cancelled. Rows and statements without a date
// are dated by `runDate` (YYYY-MM-DD). Then tells in the job's messages that the
// scope held nothing, the currencies assumed and the openings written on an
// assumption.
void writeStatements(const tallymar::Job& work, tallymar::db::Connection& db, const BoundScope& scope,
                     const std::string& runDate, StatementWriter& writer);

}  // namespace tallymar::writers
