#pragma once
// What the MT940 and OFX exports share: the rows of Transactions in scope, read once
// in statement order; the scope bound as SQL parameters; the output file that
// appears at its target only once complete; the frame of one export with its
// failure report; and character-counting text helpers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/outcome.h"
#include "store/db.h"

namespace tallymar::writers {

// A failure that ends an export is a tallymar::Failure: an I/O failure of the
// output file (io() set), or a fault in the data (database error, a date that is
// not a date, an unreadable scope).

// Throws tallymar::Cancelled when CAMTMT940::bCancel is set; the export stops and
// writes nothing.
void checkCancel();

// One Transactions row as the writers read it; missing values read as "" and 0.
struct ExportRow {
  std::string stmtIBAN, stmtSeqNb, stmtCcy, cdtDbtInd, details, bookgDt, valDt, stmtCreDtTm;
  std::string ustrd, addtlNtryInf, partyNm, partyIBAN, partyBIC;
  double amt = 0, amtDtlsAmt = 0;

  // AmtDtlsAmt for a detail row (Details "true"), else Amt; stored unsigned.
  double amount() const;
  // CdtDbtInd "DBIT" in any letter case; everything else, empty included, is a credit.
  bool isDebit() const;
  double signedAmount() const { return isDebit() ? -amount() : amount(); }
  const std::string& dateColumn(bool byValueDate) const { return byValueDate ? valDt : bookgDt; }
};

// The account and period scope as bound SQL: the WHERE clause over Transactions and,
// apart, the period term alone (" AND (BookgDt BETWEEN ? AND ?)") with their values.
struct BoundScope {
  std::string where;
  std::vector<std::string> whereValues;
  std::string periodTerm;
  std::vector<std::string> periodValues;
};
// Reads the scope condition in the form the account and period dialog writes it
// (accounts and dates quoted, a quote inside doubled). Throws tallymar::Failure for any
// other form: its values could not be bound.
BoundScope bindScope(const std::string& mainFilter);

// The rows in scope in export order: by account, sequence number as an integer, the
// date column, and the order they were stored in among equals. Rows already stored
// in that order are read as stored, without a sort.
class RowCursor {
 public:
  RowCursor(tallymar::db::Connection& db, const BoundScope& scope, bool byValueDate);
  // Moves to the next row; false past the last.
  bool next();
  const ExportRow& row() const { return row_; }
  // The current row, for a writer that adjusts values of its copy (never the database).
  ExportRow& row() { return row_; }

 private:
  tallymar::db::Statement stmt_;
  std::vector<std::string*> texts_;  // result columns 0.. in order, then Amt, AmtDtlsAmt
  ExportRow row_;
};

// Prepares the writers' connection: a sort that fits in a bounded amount of memory
// stays there, a larger one spills to temporary files, so a large export keeps a
// small footprint.
void prepareConnection(tallymar::db::Connection& db);

int64_t countRows(tallymar::db::Connection& db, const BoundScope& scope);

// Prepares the connection and binds the job's scope (RIVIruFUNCT::sMainFilter),
// and sets the progress to the phase "TRAN" at row 0 of the rows in scope.
BoundScope startRows(tallymar::db::Connection& db);

// True when the row belongs to the statement of `account` and `sequenceNumber`
// (texts compared without regard to letter case).
bool sameStatement(const ExportRow& row, const std::string& account, const std::string& sequenceNumber);

// The date a statement or row is dated by: the chosen date column when it holds a
// date, else the other one, else the statement's creation date, else `runDate`
// (YYYY-MM-DD). A booking date that is not a date ends the export (tallymar::Failure).
std::string usableDate(const ExportRow& row, bool byValueDate, const std::string& runDate);

// Fills the row's booking and value dates that hold no date from the fallbacks of
// usableDate, so that no date field of the output is ever empty.
void fillDates(ExportRow& row, const std::string& runDate);

// The SQL expression of the date the rows are ordered by within a statement: the
// same fallbacks as usableDate, so rows sort by the date they are written with.
std::string rowDateOrder(bool byValueDate);

// The currency of each statement: the currency its balances name, else the first
// one its rows name; else the data set's currency record (its "Currency" value, or
// "EUR" when that is empty, as the main window takes it). MT940 and OFX lines have
// no place for an empty currency.
class StatementCurrencies {
 public:
  explicit StatementCurrencies(tallymar::db::Connection& db) : db_(db) {}
  std::string of(const ExportRow& firstRow);

 private:
  static std::string key(std::string_view account, std::string_view sequence);
  tallymar::db::Connection& db_;
  bool balancesLoaded_ = false, rowsLoaded_ = false;
  std::unordered_map<std::string, std::string> balances_, rows_;
  std::string dataSet_;
};

// Text helpers counting characters of UTF-8 text, not bytes.
size_t charCount(std::string_view s);
// Byte offset after `count` characters from byte offset `from` (or the end).
size_t advanceChars(std::string_view s, size_t from, size_t count);
std::string firstChars(std::string_view s, size_t count);
// Every "/" replaced by "*".
std::string slashToStar(std::string_view s);

// Appends one output line and its CR LF. A line break inside the text (stored
// names, remittance texts, account ids) becomes a space: stored data must not end
// a line and start a record of its own.
void appendLine(std::string& buffer, std::string_view text);

// The export file: a temporary file beside the target, renamed over it by commit().
// Lines end in CR LF. Throws tallymar::Failure (I/O) on any failure.
class ExportFile {
 public:
  explicit ExportFile(const std::filesystem::path& target);
  void open();
  void line(std::string_view text) {
    appendLine(buffer_, text);
    if (buffer_.size() >= kFlushAt) flush();
  }
  void raw(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushAt) flush();
  }
  void commit();

 private:
  static constexpr size_t kFlushAt = 1 << 16;
  void flush();
  [[noreturn]] void fail();
  tallymar::platform::AtomicFile file_;
  std::string buffer_;
};

// Output held back until a line that must precede it is known: in memory up to a
// limit, beyond it in an anonymous temporary file. Throws tallymar::Failure (I/O).
class Spool {
 public:
  Spool() = default;
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  void line(std::string_view text) {
    appendLine(buffer_, text);
    if (buffer_.size() >= kMemoryLimit) spill();
  }
  void raw(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kMemoryLimit) spill();
  }
  // Appends everything held to `out` and starts empty again.
  void moveTo(ExportFile& out);

 private:
  static constexpr size_t kMemoryLimit = 4 << 20;
  void spill();
  std::string buffer_;
  std::FILE* file_ = nullptr;
};

// The writers' block of eight rows in the error report, with the error flag set.
void reportExportFailure(const tallymar::Failure& failure);

// The export's target: the first file of CAMTMT940::fBankFiles (empty when none).
std::filesystem::path exportTarget();

// Runs one export on the data set. Without a data set there is nothing to export
// and nothing to report; otherwise `run` gets its connection, and whatever it
// raises is reported as an export failure (a cancel quietly). The done flag is set
// in every case.
tallymar::Outcome runExport(const std::function<void(tallymar::db::Connection& db)>& run);

}  // namespace tallymar::writers
