/*
 * Drives a statement export: startRows() binds the scope and sizes the progress, then
 * writeStatements() pulls statements and rows from one StatementWalk and pushes them to a
 * StatementWriter as open(), row() and close(). Currencies, assumed openings and replaced closings
 * are collected on the way and told only after the last statement, so an export that is cancelled
 * or fails during the walk tells none of them.
 */
#include "writers/statements/export_source.h"

#include <string_view>
#include <utility>

#include "store/program/modules.h"
#include "store/values/dates.h"
#include "writers/statements/export_messages.h"

namespace tallymar::writers {

using tallymar::db::Connection;

BoundScope startRows(Connection& db, const tallymar::Job& work) {
  const tallymar::JobContext& job = *work.context;
  prepareConnection(db);
  BoundScope bound = work.scope.bound(work.byValueDate);
  const int64_t rowCount = countRows(db, bound);
  job.phase("TRAN");
  job.total(rowCount);
  job.progress(0);
  return bound;
}

void writeStatements(const tallymar::Job& work, Connection& db, const BoundScope& scope, const std::string& runDate,
                     StatementWriter& writer) {
  const tallymar::JobContext& job = *work.context;
  // The statements and the summary are read through the connection the rows are:
  // all from the one data set the export opened.
  tallymar::BalanceLookup balances(db, work.byValueDate, work.scope.rows());
  StatementCurrencies currencies(balances, db);
  StatementWalk walk(db, work.scope, scope, work.byValueDate, balances);
  tallymar::AssumedOpenings assumed;
  tallymar::ReplacedClosings replaced;
  while (walk.next()) {
    job.throwIfCancelled();
    const tallymar::StatementBalances& statement = walk.statement();
    const std::string currency =
        currencies.of(statement, walk.hasRow() ? std::string_view(walk.row().stmtCcy) : std::string_view());
    double opening = balances.opening(statement);
    const ExportRow* first = nullptr;
    if (walk.hasRow()) {
      ExportRow& row = walk.row();
      fillDates(row, runDate);
      // Needs the date filled above, as the column may have been empty. The first 10 characters
      // leave out a time: "2024-03-05T10:00" asks for "2024-03-05".
      opening = balances.at(statement, std::string(row.dateColumn(work.byValueDate), 0, 10));
      // Points at the cursor's own row, which nextRow() overwrites: a writer must copy in open()
      // what it needs later.
      first = &row;
    }
    assumed.note(statement, opening, currency);
    replaced.note(statement, currency);
    writer.open({statement.account, statement.sequence, currency, first, opening, statement.openingDate,
                 statement.closingDate, statement.day});
    // The first row is already under the cursor, so it goes to row() as well, after open() has
    // seen it.
    for (bool more = walk.hasRow(); more; more = walk.nextRow()) {
      // A cancellation here leaves the statement without its close().
      job.throwIfCancelled();
      ExportRow& row = walk.row();
      fillDates(row, runDate);
      job.advance();
      writer.row(row);
    }
    writer.close();
  }
  // Without any statement the file is written as the format has it empty, and said.
  if (walk.written().empty()) tallymar::TellNothingInScope(job);
  currencies.tell(job);
  tallymar::TellExportAssumptions(walk.written(), assumed, job);
  replaced.tell(job);
}

void StatementWriter::walk(const std::string& runDate) { writeStatements(work_, db_, scope_, runDate, *this); }

}  // namespace tallymar::writers
