#pragma once
// The CAMT.053 export run: one pass over the rows of the scope, written line by line
// to the output as they are read. Nothing of the document is held in memory. One
// ordered cursor reads the small columns that group the rows into statements and
// give each statement its totals and dates, and remembers the row ids of the
// statement; each entry then reads its full row. Rows already stored in export
// order need no sort, and a second cursor walks along them in that order; other
// rows are sorted on narrow columns, so the sort stays small, and each entry reads
// its full row by id.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/outcome.h"
#include "store/database/db.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/row_scope.h"
#include "store/job/job_context.h"
#include "writers/camt/camt_variants.h"
#include "writers/statements/export_messages.h"
#include "writers/statements/export_rows.h"


namespace tallymar::camt {

// A stored value placed in a line: characters XML does not allow dropped, cut to
// `maxChars` characters, escaped.
struct Xml {
  std::string_view text;
  size_t maxChars = std::string_view::npos;
};

// A whole number written with leading zeros up to `width` digits.
struct Padded {
  int64_t value;
  int width;
};

// Writes the output one line at a time: TAB indentation, the pieces of the line, CR LF.
class LineWriter {
 public:
  explicit LineWriter(platform::AtomicFile& file);

  template <class... Pieces>
  void line(int depth, const Pieces&... pieces) {
    static constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    buffer_.append(kTabs.substr(0, static_cast<size_t>(depth)));
    (put(pieces), ...);
    buffer_.append("\r\n", 2);
    if (buffer_.size() >= kFlushAt) flush();
  }

  // Writes what is buffered; the file goes to its target when the export has ended well.
  void finish();

 private:
  static constexpr size_t kFlushAt = 1 << 17;
  template <size_t N>
  void put(const char (&literal)[N]) {
    buffer_.append(literal, N - 1);
  }
  void put(std::string_view s) { buffer_.append(s); }
  void put(const std::string& s) { buffer_.append(s); }
  void put(const Xml& x);
  void put(const Padded& p);
  void flush();
  [[noreturn]] void fail();
  platform::AtomicFile& file_;
  std::string buffer_;
};

// The columns of Transactions that the export reads.
enum class Col {
  MsgId, StmtId, StmtIBAN, StmtElctrncSeqNb, StmtCcy, NtryRef, Amt, CdtDbtInd, BookgDt, ValDt, DomnCd, FmlyCd,
  SubFmlyCd, AddtlNtryInf, RefsMsgId, RefsAcctSvcrRef, RefsEndToEndId, RefsMndtId, AmtDtlsAmt, PartyType, PartyNm,
  PartyIBAN, PartyBIC, Ustrd, Details, Count_
};

// Named access to the current row of a statement; a column without value reads as
// the empty text or 0.
class Row {
 public:
  // Resolves the columns the export needs among the statement's result columns;
  // throws when one is missing.
  explicit Row(db::Statement& statement);
  std::string_view text(Col c) const;
  double real(Col c) const;

 private:
  db::Statement& st_;
  int index_[static_cast<size_t>(Col::Count_)];
};

// The amount a row stands for: AmtDtlsAmt on a detail row, Amt otherwise.
double entryAmount(std::string_view details, double amount, double detailAmount);

// The local date and time at which the run started, as the texts it is written with.
struct RunMoment {
  std::string year, month, day, hour, minute, second;  // month .. second two digits each
  std::string offset;                                   // "+01:00", "+02:00", ...
  std::string timestamp() const;                        // YYYY-MM-DDTHH:MM:SS.000+HH:MM
  std::string dateTimeDigits() const;                   // YYYYMMDDHHMMSS
  std::string dateWithHyphens() const;                  // YYYY-MM-DD
};
RunMoment takeRunMoment();

// Totals of one statement's rows in the transaction summary.
struct SummaryTotals {
  int64_t creditCount = 0;
  int64_t debitCount = 0;
  double creditAmount = 0;
  double debitAmount = 0;
};

class ExportRun {
 public:
  // Writes the rows of `work`'s scope in its data set, dated by its date kind, in
  // the forms of bank variant `variant`.
  ExportRun(int64_t variant, const tallymar::Job& work, LineWriter& out, db::Connection& db, RunMoment moment);

  // The whole document, from the declaration to "</Document>".
  void write();

 private:
  // Document and group header.
  void writeDocumentHead();
  void writeGroupHeader(const Row* first);
  std::string messageIdentification(const Row* first) const;
  // Reads the statement that starts at the ordered cursor: its key, row ids,
  // movement total and dates. Leaves the cursor on the next statement's first row.
  void readStatement();
  // Makes the row with this id the current row of the full-row lookup.
  void fetch(int64_t rowid);
  // Lets fetch() walk the stretch of rowids of the statement just read, when its
  // rows lie in it in increasing order and close together.
  void walkStatementRows();
  // Statement head, period and account.
  // `statementId`: the statement's own identification as stored.
  void writeStatementHead(std::string_view statementId);
  void writeStatementPeriod();
  void writeAccount();
  // Balances and transaction summary.
  void writeBalances();
  void writeBalance(std::string_view code, double amount, std::string_view indicator, std::string_view date);
  void writeSummary();
  // One entry: head, references and parties, agents, remittance and the end tags.
  void writeEntry(const Row& row);
  void writeEntryHead(const Row& row, int64_t number);
  void writeBankTransactionCode(const Row& row);
  void writeEntryDetails(const Row& row);
  void writeAccountId(int depth, std::string_view account);

  const std::string& amountCurrency();
  void checkCancel() const;

  const tallymar::JobContext& job_;  // cancel, progress and messages
  const tallymar::Job& work_;
  // The statements in export order, with their balances.
  tallymar::BalanceLookup balances_;
  const VariantLayout& layout_;  // what the run's bank variant writes
  LineWriter& out_;
  db::Connection& db_;
  writers::StatementCurrencies currencies_;  // each statement's currency, as every export takes it
  const RunMoment moment_;
  const bool useValueDate_;
  std::string timestamp_;
  BoundScope scope_;  // the job's scope, taken once per run

  // The statement being written.
  int64_t ordinal_ = 0;
  std::string keyIban_, keySequence_, currency_, currencyText_;
  int decimals_ = 2;  // the amounts' decimals: the minor unit of currency_
  std::string rowCurrency_;      // the first currency a row of the statement names
  std::string freeText_;         // working text of the entry's remittance and additional information
  double movementTotal_ = 0;
  SummaryTotals totals_;  // of the statement's rows, for its transaction summary
  double opening_ = 0;  // the statement's opening balance as written
  tallymar::AssumedOpenings assumed_;  // the openings written on an assumption, for the message
  tallymar::ReplacedClosings replaced_;  // the bank's closings replaced, for the message
  std::string firstDate_, openingDate_, lastDate_;  // row dates of the first and last row

  // The ordered cursor over the scope, the full-row lookup, and the row ids of the
  // statement being written.
  db::Statement order_;
  bool orderHasRow_ = false;
  db::Statement byRowid_;
  bool inStoredOrder_ = false;  // byRowid_ walks the scope in stored order
  bool walkHasRow_ = false;
  bool walking_ = false;        // byRowid_ walks the rowids of the current statement
  std::vector<int64_t> statementRows_;

  // Summary totals per statement key, worked out once for the whole run.
};

}  // namespace tallymar::camt
