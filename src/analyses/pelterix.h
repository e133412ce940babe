#pragma once
// The analysis module: the analyses of the data set, each returning its list (with
// the verdict or note that goes with it, where it has one), and the data side of
// every drill-down: the query behind a result cell and the list it gives. What an
// analysis finds goes back to its caller, which hands it to the window that shows
// it; no analysis touches a window's hand-over.
//
// Every analysis opens "data.sqlite" through a connection of its own and closes it
// before it returns. Values that come from data or from a grid cell are bound to
// placeholders, never pasted into SQL text. An analysis run inside a CancelScope
// (analysis_cancel.h) stops when its token is set.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "analyses/analysis_cancel.h"
#include "analyses/display_locale.h"
#include "store/database/db.h"
#include "store/values/grid_dataset.h"

namespace Pelterix {

using tallymar::analyses::DisplayLocale;

// A value bound to a placeholder.
using SqlValue = tallymar::db::Value;

// An SQL boolean expression over Transactions (without a leading keyword) and the
// values of its placeholders, in order. Empty text: no condition.
struct Condition {
  std::string sql;
  std::vector<SqlValue> params;
};

// An SQL statement and the values of its placeholders.
struct Query {
  std::string sql;
  std::vector<SqlValue> params;
};

// What a result window is handed: its name, the list it shows and, for a
// drill-down, the query that made the list.
struct ResultList {
  std::string sWindowName;
  std::shared_ptr<Dataset> Dshare;
  Query query;
};

// An analysis's list with the note its grid shows beside it: a verdict, or why the
// list is empty ("" when there is none).
struct NotedList : Dataset {
  NotedList() = default;
  NotedList(Dataset list, std::string note = {}) : Dataset(std::move(list)), sExtraInfo(std::move(note)) {}
  std::string sExtraInfo;
};

// ---- analysis queries ----
// Analysis types of DSanalyse.
enum AnalysisType : int64_t {
  kTransactionDetails = 1,
  kTotalsPerPartyIBAN = 2,
  kIBANsWithSeveralNames = 4,
  kNamesWithTheirIBANs = 5,
  kAmountsOfFirstDigit = 8,  // the digit in CAMTMT940::getal
};
// The query of an analysis type within the current scope (type 1 narrowed by the
// condition). Empty SQL for a type without a query.
Query AnalyseQuery(int64_t type, const Condition& condition = {});
// Runs it; an empty dataset (no columns) when the data set cannot be opened or the
// query fails.
Dataset DSanalyse(int64_t type, const Condition& condition = {});

// The transaction list (type 1) in parts, for a list that reads its rows from the
// data set as they are shown: each column's SQL expression over Transactions, its
// heading and its column letter; the scope narrowed by the condition (" WHERE ..."
// or "") with its values; and the expression the rows are ordered by, rows of one
// value in the database's order. Throws tallymar::Failure when the scope cannot be
// read.
struct ListColumn {
  std::string sql;
  std::string heading;
  char letter = 'S';
};
struct ListParts {
  std::vector<ListColumn> columns;
  std::string where;
  std::vector<SqlValue> params;
  std::string orderBy;
};
ListParts TransactionListParts(const Condition& condition = {});

// Counter-party IBANs of the scope that fail the IBAN check, with a note.
NotedList DSongeldigeIBAN();
// The data-set summary as Field/Info rows, titled for its result window.
ResultList ShowInfo(const DisplayLocale& locale);
// Opening and closing balance of every statement.
Dataset DSSaldoOverzicht();
// Benford first-digit test, with its verdict. The flags change nothing.
NotedList DSbenfordLaw(bool flag1, bool flag2, const DisplayLocale& locale);
// Possible duplicate payments of one direction ("DBIT" or "CRDT"); pairs within
// `dayLimit` calendar days are remarked. With a note (or why the list is empty).
NotedList DSdubbeleTransacties(const std::string& direction, int64_t dayLimit, const DisplayLocale& locale);
// Transactions per weekday, by booking and by value date.
Dataset DSdayoftheweek();
// Signed sums per counter-party account, direction and booking month, over all
// rows; a note says why the list is empty when the rows cannot be read.
NotedList DStransactiesPerPeriode();

// ---- drill-downs: each builds its list and returns it, titled ----
// The cell values are the stored texts of the Dataset, never the grid's display.
ResultList ShowIBAN(const std::string& iban);
ResultList ShowNM(const std::string& name);
ResultList ShowAMNT(const std::string& value);
// Sets CAMTMT940::getal to the digit first. The flag changes nothing.
ResultList ShowGetalfreqentie(int64_t digit, bool flag);
// The name takes no part in the selection; an empty IBAN: the rows without an
// account, missing or empty alike.
ResultList ShowDoubles(const std::string& amount, const std::string& direction, const std::string& iban,
                       const std::string& name);
ResultList Showweekdaytransactions(const std::string& weekdayDigit, const std::string& dateColumn);
// An empty IBAN: the rows without an account, missing or empty alike.
ResultList ShowPeriodTransactions(const std::string& month, const std::string& direction, const std::string& iban);

}  // namespace Pelterix
