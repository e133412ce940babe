#pragma once
// The data set's stored balances and rows divided into statements, by the rules of
// store/statements/statements.h, into a scratch store: what the balance lookup
// orders and every reader of stored statements reads. Nothing of it is held in
// memory but the few sources whose rows are being divided, so a data set of ten
// million rows divides in the memory one of ten thousand takes.
//
// The balances are read by their source (account, number, identification and
// file, as stored) and each source's divided as `beginsNextStatement` says; the
// rows are read in stored order, each going among the statements its source's
// balances made (RowsAmongStatements), else among those of balances that name no
// identification and no file by its value day, else to a statement of its own
// source. What the store holds afterwards, in the schema `scratch` of `store`:
//   stmt(n, account, sequence, sid, file, currency, hasOpening, opening,
//        openingDate, hasClosing, closing, closingDate, otherTypes, otherDate,
//        firstBalance)   every statement, numbered n from 0; amounts signed,
//                        dates YYYY-MM-DD or ''; firstBalance NULL for one of
//                        rows only
//   bal(rowid, n)        each Balansen row's statement
//   runs(first, n)       runs of Transactions rows: from rowid `first` on, every
//                        row up to the next run's first is of statement n
//   agg(n, firstRow, rows, movements, currency, lastDay)   per statement with
//                        rows: its first rowid, how many, their signed sum, the
//                        first currency they name ('' for none), and its latest
//                        day by the date kind (YYYY-MM-DD, NULL for none)
//   days(n, day, sum)    per statement and day (YYYYMMDD) by the date kind, the
//                        signed sum of its rows; rows without a date on no day
//   ncur(account, sequence, currency)   the first currency any row of an account
//                        and number names
#include <cstddef>

#include "store/database/db.h"

namespace tallymar {

// The rows the division holds in memory, of all sources together, while their
// statements are not settled (some ten megabytes); more wait in `store`.
constexpr size_t kDivisionRowsInMemory = 100000;

// Divides the data set open on `dataSet` into `store` (a scratch database), the
// rows dated by value date or by booking date. Throws db::Error.
void DivideStoredStatements(db::Connection& dataSet, db::Connection& store, bool byValueDate,
                            size_t rowsInMemory = kDivisionRowsInMemory);

}  // namespace tallymar
