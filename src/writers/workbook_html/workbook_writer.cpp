// The statement workbook: every transaction of the current scope on the sheet
// "Mutaties" (48 columns, amounts signed by direction, a running balance per
// statement) and the data-set summary on the sheet "Bankmutatie info", split into
// numbered part files of at most the job's part size in transactions.
//
// The workbook is written in constant-memory mode: each sheet is filled row by row
// and a finished row goes to disk at once. The library cannot go back, so the
// content of each file (how many rows, which sheet comes first) is settled from
// the row count before the file is begun. Part files are written side by side,
// each under a temporary name, and take their places together once all are
// written (platform::AtomicFile::commitTogether), replacing the part files of an
// earlier export to the same target, as a workbook written whole does: a stopped
// export never leaves parts of two exports beside each other, nor a whole workbook
// beside the parts of another.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/generiek.h"
#include "store/dataset/row_scope.h"
#include "store/dataset/summary_fields.h"
#include "store/job/facade.h"
#include "store/job/progress_watch.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "store/values/amounts.h"
#include "store/values/currency_units.h"
#include "writers/statements/export_messages.h"
#include "writers/workbook_html/export_support.h"
#include "writers/workbook_html/workbook_html_formats.h"
#include "xlsx/workbook.h"

namespace fs = std::filesystem;

namespace {

// An Amount is money in the statement's currency, shown with its decimals.
enum class Kind { Text, Number, Amount, Date };

struct Column {
  const char* head;
  const char* source;  // column of Transactions the cell starts from
  Kind kind;
};

// The sheet's columns in order. Columns 10 to 13 and 46 are derived (see cellText).
constexpr std::array<Column, 48> kColumns = {{
    {"MsgId", "MsgId", Kind::Text},
    {"CreDtTm", "CreDtTm", Kind::Date},
    {"CompanyName", "Nm", Kind::Text},
    {"StmtId", "StmtId", Kind::Text},
    {"StmtElctrncSeqNb", "StmtElctrncSeqNb", Kind::Text},
    {"StmtCreDtTm", "StmtCreDtTm", Kind::Date},
    {"StmtIBAN", "StmtIBAN", Kind::Text},
    {"StmtCcy", "StmtCcy", Kind::Text},
    {"StmtBIC", "StmtBIC", Kind::Text},
    {"Ustrd", "Ustrd", Kind::Text},
    {"(Batch)amount", "Amt", Kind::Amount},
    {"DtlsAmt", "AmtDtlsAmt", Kind::Amount},
    {"CdtDbt", "CdtDbtInd", Kind::Text},
    {"Balance", "Details", Kind::Number},
    {"BookgDt", "BookgDt", Kind::Date},
    {"ValDt", "ValDt", Kind::Date},
    {"NtryRef", "NtryRef", Kind::Text},
    {"DomnCd", "DomnCd", Kind::Text},
    {"FmlyCd", "FmlyCd", Kind::Text},
    {"SubFmlyCd", "SubFmlyCd", Kind::Text},
    {"AddtlNtryInf", "AddtlNtryInf", Kind::Text},
    {"PrtryCd", "PrtryCd", Kind::Text},
    {"PrtryIssr", "PrtryIssr", Kind::Text},
    {"RefsMsgId", "RefsMsgId", Kind::Text},
    {"RefsAcctSvcrRef", "RefsAcctSvcrRef", Kind::Text},
    {"RefsEndToEndId", "RefsEndToEndId", Kind::Text},
    {"RefsMndtId", "RefsMndtId", Kind::Text},
    {"PartyType", "PartyType", Kind::Text},
    {"PartyNm", "PartyNm", Kind::Text},
    {"PartyIBAN", "PartyIBAN", Kind::Text},
    {"PartyBIC", "PartyBIC", Kind::Text},
    {"PartyCtry", "PartyCtry", Kind::Text},
    {"PartyAdress", "PartyAdress", Kind::Text},
    {"PartyUltmtNm", "PartyUltmtNm", Kind::Text},
    {"PmtInfId", "PmtInfId", Kind::Text},
    {"PrtryTp", "PrtryTp", Kind::Text},
    {"PrvtId", "PrvtId", Kind::Text},
    {"InitgPtyNm", "InitgPtyNm", Kind::Text},
    {"InstdAmt", "InstdAmt", Kind::Amount},
    {"SrcCcy", "SrcCcy", Kind::Text},
    {"TrgtCcy", "TrgtCcy", Kind::Text},
    {"UnitCcy", "UnitCcy", Kind::Text},
    {"XchgRate", "XchgRate", Kind::Number},
    {"PrtryAmtTp", "PrtryAmtTp", Kind::Text},
    {"BtchPmtInfId", "BtchPmtInfId", Kind::Text},
    {"BtchNbOfTxs", "BtchNbOfTxs", Kind::Number},
    {"BtchTtlAmt", "BtchTtlAmt", Kind::Amount},
    {"FileName", "FileName", Kind::Text},
}};
// Result columns beyond the 48 sources.
constexpr int kBatchIndicator = 48;  // BtchCdtDbtInd
constexpr int kRowid = 49;
constexpr int kStatement = 50;  // the place of the row's statement in export order
// The result column under "Balance" holds Details, which chooses the amount of "DtlsAmt".
constexpr int kDetailsFlag = 13;

constexpr int kColStatementId = 3, kColSeq = 4, kColCreated = 5, kColIban = 6, kColCurrency = 7, kColAmount = 10, kColDetailsAmount = 11, kColIndicator = 12,
              kColBalance = 13, kColBookingDate = 14, kColValueDate = 15, kColBatchTotal = 46;

// The summary rows of the information sheet: label and Generiek key.
constexpr const auto& kSummary = tallymar::kSheetSummaryFields;

// The workbook's two sheets: by them a part file of an earlier export is told
// from another file under its name.
constexpr const char* kSheetMutations = "Mutaties";
constexpr const char* kSheetInfo = "Bankmutatie info";

struct FileRecord {
  std::string name;
  std::string rows;
};

// A per-file record "name|kind|rows". The name may itself hold "|", so the record
// is split from the right; missing parts read as empty.
FileRecord splitFileRecord(const std::string& value) {
  FileRecord r;
  size_t last = value.rfind('|');
  if (last == std::string::npos) {
    r.name = value;
    return r;
  }
  size_t kind = last == 0 ? std::string::npos : value.rfind('|', last - 1);
  if (kind == std::string::npos) {
    // Two parts only: a name and one more field, taken as the kind.
    r.name = value.substr(0, last);
    return r;
  }
  r.name = value.substr(0, kind);
  r.rows = value.substr(last + 1);
  return r;
}

struct InfoSheet {
  std::array<std::string, kSummary.size()> values;
  std::vector<FileRecord> files;
};

InfoSheet readInfoSheet(tallymar::db::Connection& dataSet, const tallymar::JobContext& job) {
  InfoSheet info;
  for (size_t i = 0; i < kSummary.size(); ++i)
    info.values[i] = CAMTMT940::sGetBANKalgemeen(dataSet, kSummary[i].second);
  // The file table starts on row 15; a sheet has 1048576 rows, so a larger count
  // (only a damaged summary holds one) is not read beyond what the sheet can show.
  const int64_t count = std::min<int64_t>(tallymar::leadingInteger(info.values[kSummary.size() - 1]), 1048576 - 15);
  for (int64_t i = 0; i < count; ++i) {
    if (job.cancelled()) break;
    info.files.push_back(splitFileRecord(CAMTMT940::sGetBANKalgemeen(dataSet, "FILE" + tallymar::zeroPad(i, 3))));
  }
  return info;
}

// One file of the export: its rows and whether the information sheet comes first.
struct PartPlan {
  fs::path file;
  int64_t rows = 0;
  bool infoFirst = false;
  bool toEnd = false;  // every row the source has, however many (the one file of a small export)
};

// A count of at least `split` rows goes into part files of `split` rows each, and
// one more part holds the rest: where the rows fill the parts exactly (500,000 rows,
// or a multiple), that last part has a "Mutaties" without rows beside the
// information sheet. A part filled before the last row keeps the information sheet
// first; only the file saved after the last row (the target itself, or the last
// part file) has "Mutaties" first.
std::vector<PartPlan> planParts(const fs::path& target, int64_t total, int64_t split) {
  std::vector<PartPlan> plan;
  if (split <= 0 || total < split) {
    plan.push_back({target, total, false});
    return plan;
  }
  const int64_t parts = total / split + 1;
  for (int64_t p = 1; p <= parts; ++p) {
    const bool last = p == parts;
    plan.push_back({tallymar::xlsx::partFilePath(target, p), last ? total - (parts - 1) * split : split, !last});
  }
  return plan;
}

// Why a part writer could not open the data set `dataSet` again (`error`, the
// engine's word): gone from its name, or there and refused.
std::string unopenedDataSet(const fs::path& dataSet, const std::string& error) {
  std::error_code ec;
  if (!fs::exists(dataSet, ec)) return "Geen gegevens / no data set: " + dataSet.string();
  return "De gegevens zijn niet te openen / the data set cannot be opened: " + dataSet.string() + " (" + error + ")";
}

// The opening balances of the statements, looked up once for all part writers. The
// statements are read through the export's own connection to the data set, on the
// thread that numbers them (statementOrder) before any part is written; the part
// writers then ask only what the lookup has settled.
class SharedBalances {
 public:
  SharedBalances(tallymar::db::Connection& dataSet, bool byValueDate, const tallymar::ExportScope& scope)
      : lookup_(dataSet, byValueDate, scope.rows()) {}
  // The statement at place `ordinal` in export order.
  tallymar::StatementBalances statement(int64_t ordinal) {
    std::lock_guard<std::mutex> lock(mutex_);
    return lookup_.statement(ordinal);
  }
  // The balance of the statement (of `currency`) at place `ordinal` at the start of `day`.
  double at(int64_t ordinal, const std::string& day, std::string_view currency) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ordinal < 1 || ordinal > lookup_.count()) return 0;
    const tallymar::StatementBalances own = lookup_.statement(ordinal);
    const double balance = lookup_.at(own, day);
    assumed_.note(own, balance, currency);
    return balance;
  }
  // Where a statement written without rows opens (and closes).
  double opening(const tallymar::StatementBalances& statement) {
    std::lock_guard<std::mutex> lock(mutex_);
    const double balance = lookup_.opening(statement);
    assumed_.note(statement, balance, statement.currency);
    return balance;
  }
  // A walk over every statement, in export order, for the one thread that reads
  // the rows in that order before any part is written.
  tallymar::BalanceLookup::Walk walk() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lookup_.walk();
  }
  // Tells what the running balances had to assume.
  void tell(const tallymar::JobContext& job) const { assumed_.tell(job); }
  // Numbers the statements in their export order on `db`; the SQL expression of a
  // row's statement number.
  std::string statementOrder(tallymar::db::Connection& db) {
    std::lock_guard<std::mutex> lock(mutex_);
    return tallymar::createStatementOrder(db, lookup_);
  }

 private:
  std::mutex mutex_;
  tallymar::BalanceLookup lookup_;
  tallymar::AssumedOpenings assumed_;
};

// The cell formats of amounts: "#,##0.00" for two decimals, and for a currency
// with another minor unit one made when its first row comes.
struct AmountFormats {
  AmountFormats(tallymar::xlsx::Workbook& b, tallymar::xlsx::FormatSpec s, tallymar::xlsx::Format two)
      : book(b), spec(std::move(s)), twoDecimals(two) {}

  tallymar::xlsx::Workbook& book;
  tallymar::xlsx::FormatSpec spec;
  tallymar::xlsx::Format twoDecimals;
  std::map<int, tallymar::xlsx::Format> others;

  // The currency of the row being written, with its amounts' format and the
  // number of its minor units in one unit. Rows come in runs of one currency, so
  // its decimals are looked up only when it changes.
  std::string currency;
  bool chosen = false;
  tallymar::xlsx::Format format;
  double unit = 100;

  void choose(std::string_view code) {
    if (chosen && code == currency) return;
    chosen = true;
    currency.assign(code);
    const int decimals = tallymar::CurrencyDecimals(code);
    format = of(decimals);
    unit = std::pow(10.0, decimals);
  }

  tallymar::xlsx::Format of(int decimals) {
    if (decimals == 2) return twoDecimals;
    auto found = others.find(decimals);
    if (found != others.end()) return found->second;
    tallymar::xlsx::FormatSpec unit = spec;
    unit.builtinNumberFormat = 0;
    unit.customNumberFormat = decimals <= 0 ? "#,##0" : "#,##0." + std::string(static_cast<size_t>(decimals), '0');
    return others.emplace(decimals, book.addFormat(unit)).first->second;
  }
};

// The columns a row's running balance is made from.
struct BalanceInputs {
  int64_t statement;  // its place in export order
  std::string_view valueDate, bookingDate, created, indicator, detailsFlag, detailsAmount, amount, currency;
};

// An amount is the stored text with "-" put in front for a debit (so an empty
// debit amount becomes "-", which is not empty and reads as 0).
void signedText(std::string& cell, bool negative, std::string_view stored) {
  cell.clear();
  if (negative) cell.push_back('-');
  cell.append(stored);
}

// The running balance of a statement: its opening balance at the statement's first
// row, and each row's signed amount ("DtlsAmt") added.
struct RunningBalance {
  int64_t statement = -1;  // of the row before (-1 before the first row)
  double value = 0;

  // Moves over one row; `detailsCell` gets the row's "DtlsAmt" text.
  void step(const BalanceInputs& in, bool useValueDate, SharedBalances& balances, std::string& detailsCell) {
    if (in.statement != statement) {
      statement = in.statement;
      const std::string day(tallymar::rowDay(useValueDate, in.bookingDate, in.valueDate, in.created));
      value = balances.at(statement, day, in.currency);
    }
    const bool debit = tallymar::isDebit(in.indicator);
    signedText(detailsCell, debit, tallymar::isDetailRow(in.detailsFlag) ? in.detailsAmount : in.amount);
    value += tallymar::leadingDouble(detailsCell);
  }

  // Moves over the row of a statement of balances only: its balance, which its
  // movements outside the scope do not change.
  void stepBalanceOnly(const tallymar::StatementBalances& s, SharedBalances& balances) {
    statement = s.ordinal;
    value = balances.opening(s);
  }
};

// Where a part file's rows come from: the next row of the sheet, in the export's
// order: a Transactions row in the columns of kColumns and BtchCdtDbtInd, or the
// row of a statement of balances only.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual bool next() = 0;
  // The statement of balances only the current row stands for; null for a
  // Transactions row, which row() holds.
  const tallymar::StatementBalances* balanceOnly() const { return balanceOnly_; }
  virtual const tallymar::db::Statement& row() const = 0;
  // The place in export order of the Transactions row's statement.
  virtual int64_t statement() const = 0;

 protected:
  const tallymar::StatementBalances* balanceOnly_ = nullptr;
};

// The rows of the export's query, stepped in order, with the statements of balances
// only between them.
class QueryRows : public RowSource {
 public:
  QueryRows(tallymar::db::Statement& rows, tallymar::exports::BalanceOnlyStatements& balanceOnly)
      : rows_(rows), balanceOnlyStatements_(balanceOnly) {}
  bool next() override {
    if (!fetched_) {
      haveRow_ = rows_.step();
      fetched_ = true;
    }
    balanceOnly_ = balanceOnlyStatements_.before(haveRow_ ? rows_.integer(kStatement) : 0);
    if (balanceOnly_) return true;
    fetched_ = false;
    return haveRow_;
  }
  const tallymar::db::Statement& row() const override { return rows_; }
  int64_t statement() const override { return rows_.integer(kStatement); }

 private:
  tallymar::db::Statement& rows_;
  tallymar::exports::BalanceOnlyStatements& balanceOnlyStatements_;
  bool fetched_ = false;  // rows_ stands on a row not handed out yet
  bool haveRow_ = false;
};

// What a file beside the parts holds of each row of the sheet, in the export's
// order: a Transactions row and the place of its statement, or (rowid 0) the
// statement of balances only at place -statement.
struct SheetRow {
  int64_t rowid;
  int64_t statement;
};

// The rows of the sheet from a position on, as the file beside the parts lists
// them. Rows that follow each other in the table (a statement's rows, or all of
// them when the table is in the export's order) are stepped through as one range;
// each other row is sought.
class RowidRows : public RowSource {
 public:
  RowidRows(tallymar::db::Connection& db, const std::string& columns, int fd, int64_t first, SharedBalances& balances)
      : range_(db.prepare("SELECT " + columns + ", rowid FROM Transactions WHERE rowid >= ? ORDER BY rowid")),
        rowidColumn_(kRowid),
        fd_(fd),
        balances_(balances),
        offset_(first * static_cast<int64_t>(sizeof(SheetRow))) {}
  bool next() override {
    if (at_ == count_) {
      const ssize_t got = ::pread(fd_, rows_.data(), rows_.size() * sizeof(SheetRow), static_cast<off_t>(offset_));
      if (got < static_cast<ssize_t>(sizeof(SheetRow))) return false;
      offset_ += got;
      count_ = static_cast<size_t>(got) / sizeof(SheetRow);
      at_ = 0;
    }
    const SheetRow& wanted = rows_[at_++];
    if (wanted.statement < 0) {
      only_ = balances_.statement(-wanted.statement);
      balanceOnly_ = &only_;
      return true;
    }
    balanceOnly_ = nullptr;
    statement_ = wanted.statement;
    if (open_ && wanted.rowid == last_ + 1 && range_.step() && range_.integer(rowidColumn_) == wanted.rowid) {
      last_ = wanted.rowid;
      return true;
    }
    range_.reset();
    range_.bind(1, wanted.rowid);
    open_ = range_.step() && range_.integer(rowidColumn_) == wanted.rowid;
    last_ = wanted.rowid;
    return open_;
  }
  const tallymar::db::Statement& row() const override { return range_; }
  int64_t statement() const override { return statement_; }

 private:
  tallymar::db::Statement range_;
  int rowidColumn_;
  int fd_;
  SharedBalances& balances_;
  int64_t offset_ = 0;
  std::array<SheetRow, 1024> rows_{};
  size_t count_ = 0, at_ = 0;
  bool open_ = false;  // the range stands on the row last read
  int64_t last_ = 0;
  int64_t statement_ = 0;
  tallymar::StatementBalances only_;
};

// A text longer than a cell holds, cut to what it holds: where it stands and how
// much of it was left out.
struct CutText {
  uint32_t row;  // on the sheet, from 0
  size_t column;
  std::string account, statement;
  size_t leftOut;
};

// One part file as it is to be written: its plan, and the running balance as it
// stands before its first row.
struct PartStart {
  PartPlan plan;
  int64_t first = 0;  // the position of its first row in the export's order
  RunningBalance balance;
  std::vector<CutText> cuts;  // in the order of its rows
  tallymar::platform::AtomicFile* file = nullptr;  // written until the export's files take their places together
};

// Tells of each text of `part` cut to what its cell holds: the file, the row and
// the column it stands in, the entry's account and statement, and how much was left out.
void tellCuts(const PartStart& part, const tallymar::JobContext& job) {
  constexpr int64_t kTextCut = 80;
  for (const CutText& cut : part.cuts)
    job.note(tallymar::fillMarks(job.text(kTextCut), {{"XXX", part.plan.file.filename().string()},
                                                      {"YYY", std::to_string(cut.row + 1)},
                                                      {"ZZZ", cut.account},
                                                      {"VVV", cut.statement},
                                                      {"WWW", kColumns[cut.column].head},
                                                      {"UUU", std::to_string(cut.leftOut)}}));
}

class WorkbookExport {
 public:
  WorkbookExport(const tallymar::Job& work, tallymar::db::Connection& rows)
      : job_(*work.context), work_(work), balances_(rows, work.byValueDate, work.scope), db_(rows) {}

  // Tells, once the workbook is written, what its running balances assumed and
  // which texts were cut to what a cell holds.
  void tellAssumptions() const {
    balances_.tell(job_);
    for (const PartStart& part : written_) tellCuts(part, job_);
  }

  // False when the run was cancelled.
  bool run() {
    const fs::path target = work_.output;
    const int64_t split = work_.partSize;
    useValueDate_ = work_.byValueDate;

    // Set outside the transaction, where the temporary store may still change.
    tallymar::db::boundSortMemory(db_);
    // The count decides the files' layout, so it and the rows come from one snapshot.
    // The part writers' own connections read the same: this read transaction stays
    // open until they are done, and no write can be committed meanwhile.
    db_.begin();

    const tallymar::BoundScope scope = work_.scope.bound(useValueDate_);
    for (const Column& c : kColumns) columns_ += std::string(columns_.empty() ? "" : ", ") + c.source;
    columns_ += ", BtchCdtDbtInd";
    // rowid settles the order of rows that tie on the sort keys. Rows already stored
    // in that order are read as stored, without a sort; a sort that fits stays in
    // memory, a larger one spills to temporary files.
    // Statements in the exports' order, rows by the date they count on.
    statementOrder_ = balances_.statementOrder(db_);
    const std::string key = statementOrder_ + ", " + tallymar::scopeDateColumn(useValueDate_);
    const std::string order =
        " ORDER BY " + (tallymar::db::storedInOrder(db_, key, 2, "Transactions" + scope.where, scope.whereValues)
                            ? std::string("rowid")
                            : key + " ASC, rowid");

    job_.phase("SQL");
    // The query phase is held until the job window has shown it; nothing waits
    // where no window shows it.
    tallymar::AwaitPhaseShown(job_, tallymar::exports::queryPause());
    if (job_.cancelled()) return false;
    auto count = db_.prepare("SELECT COUNT(*) FROM Transactions" + scope.where);
    scope.bindWhere(count);
    const int64_t total = count.step() ? count.integer(0) : 0;
    // The sheet holds a row per transaction and one per statement of balances only;
    // those are known once the rows are walked, but are no more than the statements
    // the scope admits. Progress counts the transactions.
    const tallymar::RowScope& rowScope = work_.scope.rows();
    int64_t admitted = 0;
    for (tallymar::BalanceLookup::Walk statements = balances_.walk(); statements.next();)
      if (rowScope.admits(statements.statement().account, statements.statement().day)) ++admitted;
    const bool oneFile = split <= 0 || total + admitted < split;
    if (oneFile) {
      rows_ = db_.prepare("SELECT " + columns_ + ", rowid, " + statementOrder_ + " FROM Transactions" + scope.where +
                          order);
      scope.bindWhere(rows_);
    }
    job_.total(total);
    job_.phase("TRAN");
    job_.progress(0);

    info_ = readInfoSheet(db_, job_);
    if (oneFile) {
      tallymar::exports::BalanceOnlyStatements balanceOnly(balances_.walk(), rowScope);
      QueryRows source(rows_, balanceOnly);
      PartStart& part = written_.emplace_back(PartStart{{target, 0, false, /*toEnd=*/true}, 0, {}, {}});
      part.file = &openPartFile(target);
      if (!writeFile(part, source)) return false;
      // The part files of an earlier export to this target go as it takes its place.
      commit(target, 1);
      // Without any statement the workbook is the empty one: "Mutaties" without a
      // row, and the whole information sheet.
      if (total == 0 && balanceOnly.given() == 0) tallymar::TellNothingInScope(job_);
      return true;
    }
    return writeParts(target, split, scope, order);
  }

 private:
  // Part files hold consecutive rows and are independent once each knows where its
  // rows start and the running balance there: one pass in the export's order over
  // the few columns the balance needs settles that and lists the sheet's rows (a
  // row's rowid and statement, or a statement of balances only) in a nameless file
  // beside the parts, on the disk that is to take them; the parts are then written
  // side by side, a few at a time, each on a thread and a connection of its own,
  // reading its rows by rowid.
  bool writeParts(const fs::path& target, int64_t split, const tallymar::BoundScope& scope,
                  const std::string& order) {
    fs::path folder = tallymar::platform::followLinks(target).parent_path();
    if (folder.empty()) folder = ".";
    const int idsFile = tallymar::platform::openNamelessFile(folder);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> ids(idsFile < 0 ? nullptr : ::fdopen(idsFile, "w+"), &std::fclose);
    if (!ids) {
      const int cause = errno;
      if (idsFile >= 0) ::close(idsFile);
      throw tallymar::Failure(cause, tallymar::platform::writeErrorText(cause) + ": " + target.string(), true);
    }
    std::vector<PartStart>& parts = written_;
    {
      auto keys = db_.prepare(
          "SELECT rowid, ValDt, BookgDt, StmtCreDtTm, CdtDbtInd, Details, AmtDtlsAmt, Amt, StmtCcy, " +
          statementOrder_ + " FROM Transactions" + scope.where + order);
      scope.bindWhere(keys);
      tallymar::exports::BalanceOnlyStatements balanceOnly(balances_.walk(), work_.scope.rows());
      RunningBalance balance;
      std::vector<RunningBalance> partBalances;  // as it stands before each part's first row
      std::string cell;
      int64_t position = 0;
      // A part begins at every multiple of the part size.
      auto place = [&](const SheetRow& row) {
        if (std::fwrite(&row, sizeof row, 1, ids.get()) != 1)
          throw tallymar::Failure(errno, tallymar::platform::writeErrorText(errno) + ": " + target.string(), true);
        if (position % split == 0) partBalances.push_back(balance);
        ++position;
      };
      bool haveRow = keys.step();
      for (;;) {
        if (job_.cancelled()) return false;
        const int64_t rowid = haveRow ? keys.integer(0) : 0;
        const int64_t statement = haveRow ? keys.integer(9) : 0;
        if (const tallymar::StatementBalances* only = balanceOnly.before(statement)) {
          place({0, -only->ordinal});
          balance.stepBalanceOnly(*only, balances_);
          continue;
        }
        if (!haveRow) break;
        place({rowid, statement});
        balance.step({statement, keys.textView(1), keys.textView(2), keys.textView(3), keys.textView(4),
                      keys.textView(5), keys.textView(6), keys.textView(7), keys.textView(8)},
                     useValueDate_, balances_, cell);
        haveRow = keys.step();
      }
      const std::vector<PartPlan> plan = planParts(target, position, split);
      for (size_t p = 0; p < plan.size(); ++p)
        parts.push_back({plan[p], static_cast<int64_t>(p) * split,
                         p < partBalances.size() ? partBalances[p] : RunningBalance{}, {}});
    }
    for (PartStart& part : parts) part.file = &openPartFile(part.plan.file);
    if (std::fflush(ids.get()) != 0)
      throw tallymar::Failure(errno, tallymar::platform::writeErrorText(errno) + ": " + target.string(), true);
    const int fd = ::fileno(ids.get());

    std::atomic<size_t> nextPart{0};
    std::atomic<bool> stop{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    bool cancelled = false;
    auto work = [&] {
      try {
        // Used by this thread alone: the engine's lock around each column read is spared.
        // It is opened by the data set's name, which may no longer name it (renamed,
        // moved, removed since the export began): that fails the export, naming it.
        tallymar::db::Connection db;
        if (!db.open(work_.dataSet, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime))
          throw tallymar::Failure(0, unopenedDataSet(work_.dataSet, db.lastError()), false);
        // A part reads its rows by rowid, mostly in stored order: a small page cache
        // serves it as well as a large one.
        db.executeOrThrow("PRAGMA cache_size = -1024");
        db.cancelWith(&job_.cancelToken());
        db.begin();
        for (size_t i = nextPart++; i < parts.size() && !stop; i = nextPart++) {
          RowidRows source(db, columns_, fd, parts[i].first, balances_);
          if (!writeFile(parts[i], source, &stop)) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!stop.exchange(true)) cancelled = true;
          }
        }
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    };
    // A part on its way holds some 6 MiB (its connection's pages, the sheet's
    // compression buffers): four at a time keep the export of ten million rows in the
    // memory of one of a million.
    constexpr unsigned kPartsAtOnce = 4;
    const size_t atOnce = std::min(kPartsAtOnce, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (size_t t = 1; t < std::min(atOnce, parts.size()); ++t) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the threads there are take the remaining parts
      }
    }
    work();
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    if (cancelled || job_.cancelled()) return false;
    // The parts take their places together, and the earlier export's parts beyond
    // the last of these go with them.
    commit(target, static_cast<int64_t>(parts.size()) + 1);
    return true;
  }

  // A file of this export, written beside `file` until it takes its place (commit).
  tallymar::platform::AtomicFile& openPartFile(const fs::path& file) {
    auto& opened = partFiles_.emplace_back(std::make_unique<tallymar::platform::AtomicFile>(file));
    if (!opened->open()) throw tallymar::Failure(opened->errorNumber(), opened->error(), true);
    return *opened;
  }

  // Puts this export's files in their places together, holding the place of
  // `target`'s part files (xlsx::partsPlace), and removes the part files of an
  // earlier export to it from number `first` on, as they are once the place is
  // held: only workbooks of this export's sheets. Anything else under such a name is the user's, or another export's: it
  // stays, and the messages name it.
  void commit(const fs::path& target, int64_t first) {
    std::vector<tallymar::platform::AtomicFile*> files;
    for (const auto& file : partFiles_) files.push_back(file.get());
    tallymar::platform::AtomicFile* failed = nullptr;
    std::vector<fs::path> others;
    const auto replaced = [&] {
      tallymar::xlsx::PartFiles found = tallymar::xlsx::partFilesFrom(target, first, {kSheetMutations, kSheetInfo});
      others = std::move(found.others);
      return std::move(found.ours);
    };
    if (!tallymar::platform::AtomicFile::commitTogether(files, tallymar::xlsx::partsPlace(target), replaced, failed))
      throw tallymar::Failure(failed->errorNumber(), failed->error(), true);
    constexpr int64_t kTextLeftInPlace = 285;
    for (const fs::path& other : others)
      job_.note(tallymar::fillMarks(job_.text(kTextLeftInPlace), {{"XXX", other.filename().string()}}));
  }

  // False when the run was cancelled (or `stop` was set: another part failed).
  bool writeFile(PartStart& part, RowSource& source, const std::atomic<bool>* stop = nullptr) {
    using namespace tallymar::xlsx;
    WorkbookOptions options;
    options.constantMemory = true;
    Workbook book(*part.file, options);
    FormatSpec textSpec;
    textSpec.align = Align::Left;
    Format text = book.addFormat(textSpec);
    FormatSpec headingSpec = textSpec;
    headingSpec.bold = true;
    Format heading = book.addFormat(headingSpec);
    FormatSpec dateSpec = textSpec;
    dateSpec.customNumberFormat = "yyyy-mm-dd";
    Format date = book.addFormat(dateSpec);
    FormatSpec numberSpec = textSpec;
    numberSpec.align = Align::Right;
    numberSpec.builtinNumberFormat = 4;  // "#,##0.00"
    Format number = book.addFormat(numberSpec);
    AmountFormats amounts(book, numberSpec, number);

    Worksheet info, mutations;
    if (part.plan.infoFirst) {
      info = book.addWorksheet(kSheetInfo);
      mutations = book.addWorksheet(kSheetMutations);
    } else {
      mutations = book.addWorksheet(kSheetMutations);
      info = book.addWorksheet(kSheetInfo);
    }
    writeInfo(info, text, heading);
    mutations.showGridlines(true);

    std::array<std::string, kColumns.size()> cells;
    for (int64_t r = 1; part.plan.toEnd || r <= part.plan.rows; ++r) {
      if (job_.cancelled() || (stop && *stop)) return false;
      if (!source.next()) {
        if (part.plan.toEnd) break;
        throw tallymar::Failure(0, "the transactions changed while they were exported", false);
      }
      if (r == 1) writeHeadings(mutations, heading);
      if (const tallymar::StatementBalances* only = source.balanceOnly()) {
        writeBalanceRow(*only, part.balance, mutations, static_cast<uint32_t>(r), text, date, amounts);
        continue;
      }
      writeRow(source.row(), source.statement(), part, cells, mutations, static_cast<uint32_t>(r), text, date, number,
               amounts);
      job_.advance();
    }
    book.save();
    return true;
  }

  // The row of a statement of balances only: the statement's account, number,
  // identification and currency, its balance under "Balance" and that balance's
  // day under both dates; no amount and no direction, as it has no entry.
  void writeBalanceRow(const tallymar::StatementBalances& statement, RunningBalance& balance,
                       tallymar::xlsx::Worksheet& sheet, uint32_t row, tallymar::xlsx::Format text,
                       tallymar::xlsx::Format date, AmountFormats& amounts) {
    balance.stepBalanceOnly(statement, balances_);
    amounts.choose(statement.currency);
    const std::pair<int, const std::string*> texts[] = {
        {kColStatementId, &statement.statementId}, {kColSeq, &statement.sequence}, {kColIban, &statement.account},
        {kColCurrency, &statement.currency}};
    for (const auto& [column, value] : texts)
      if (!value->empty()) sheet.writeString(row, static_cast<uint16_t>(column), *value, text);
    sheet.writeNumber(row, kColBalance, std::round(balance.value * amounts.unit) / amounts.unit + 0.0, amounts.format);
    if (auto day = tallymar::exports::readStoredDate(tallymar::exports::balanceOnlyDay(statement))) {
      sheet.writeDate(row, kColBookingDate, *day, date);
      sheet.writeDate(row, kColValueDate, *day, date);
    }
  }

  void writeInfo(tallymar::xlsx::Worksheet& sheet, tallymar::xlsx::Format text, tallymar::xlsx::Format heading) {
    sheet.setColumnWidth(0, 0, 35);
    sheet.setColumnWidth(1, 1, 100);
    sheet.writeString(0, 0, "Bank info", heading);
    sheet.writeString(3, 0, "Veld", heading);
    sheet.writeString(3, 1, "Info", heading);
    for (size_t i = 0; i < kSummary.size(); ++i) {
      sheet.writeString(static_cast<uint32_t>(4 + i), 0, kSummary[i].first, text);
      sheet.writeString(static_cast<uint32_t>(4 + i), 1, info_.values[i], text);
    }
    sheet.writeString(14, 0, "File nr.", heading);
    sheet.writeString(14, 1, "File name", heading);
    sheet.writeString(14, 2, "Transactions", text);
    for (size_t i = 0; i < info_.files.size(); ++i) {
      const auto row = static_cast<uint32_t>(15 + i);
      sheet.writeString(row, 0, std::to_string(i + 1), text);
      sheet.writeString(row, 1, info_.files[i].name, text);
      sheet.writeString(row, 2, info_.files[i].rows, text);
    }
  }

  static void writeHeadings(tallymar::xlsx::Worksheet& sheet, tallymar::xlsx::Format heading) {
    sheet.setColumnWidth(1, 52, 14);
    for (size_t c = 0; c < kColumns.size(); ++c) sheet.writeString(0, static_cast<uint16_t>(c), kColumns[c].head, heading);
  }

  void writeRow(const tallymar::db::Statement& rows, int64_t statement, PartStart& part,
                std::array<std::string, kColumns.size()>& cells, tallymar::xlsx::Worksheet& sheet, uint32_t row,
                tallymar::xlsx::Format text, tallymar::xlsx::Format date, tallymar::xlsx::Format number,
                AmountFormats& amounts) {
    using tallymar::textEqualsIgnoreCase;
    RunningBalance& balance = part.balance;
    balance.step({statement, rows.textView(kColValueDate), rows.textView(kColBookingDate),
                  rows.textView(kColCreated), rows.textView(kColIndicator), rows.textView(kDetailsFlag),
                  rows.textView(kColDetailsAmount), rows.textView(kColAmount), rows.textView(kColCurrency)},
                 useValueDate_, balances_, cells[kColDetailsAmount]);

    const bool debit = tallymar::isDebit(rows.textView(kColIndicator));
    amounts.choose(rows.textView(kColCurrency));
    const tallymar::xlsx::Format amount = amounts.format;
    for (size_t c = 0; c < kColumns.size(); ++c) {
      std::string& cell = cells[c];
      switch (c) {
        case kColAmount: signedText(cell, debit, rows.textView(kColAmount)); break;
        case kColDetailsAmount: break;  // made with the balance above
        case kColIndicator:
          cell = debit ? "DBIT" : "CRDT";
          break;
        case kColBalance:
          cell.clear();  // written from the balance below
          break;
        case kColBatchTotal:
          signedText(cell, tallymar::isDebit(rows.textView(kBatchIndicator)), rows.textView(kColBatchTotal));
          break;
        default: cell.assign(rows.textView(static_cast<int>(c)));
      }
    }

    for (size_t c = 0; c < kColumns.size(); ++c) {
      const auto col = static_cast<uint16_t>(c);
      if (c == kColBalance) {
        // The running balance is a sum of binary fractions: written to the minor
        // unit of its currency, as the amounts it adds up are.
        sheet.writeNumber(row, col, std::round(balance.value * amounts.unit) / amounts.unit + 0.0, amount);
        continue;
      }
      const std::string& cell = cells[c];
      if (cell.empty()) continue;
      switch (kColumns[c].kind) {
        case Kind::Number:
          sheet.writeNumber(row, col, tallymar::leadingDouble(cell), number);
          break;
        case Kind::Amount:
          sheet.writeNumber(row, col, tallymar::leadingDouble(cell), amount);
          break;
        case Kind::Date: {
          auto d = tallymar::exports::readStoredDate(cell);
          if (!d || d->year < 1900) d = tallymar::CivilDate{1900, 1, 1};
          sheet.writeDate(row, col, *d, date);
          break;
        }
        case Kind::Text:
          if (const size_t leftOut = sheet.writeString(row, col, cell, text))
            part.cuts.push_back({row, c, cells[kColIban], cells[kColSeq], leftOut});
          break;
      }
    }
  }

  const tallymar::JobContext& job_;
  const tallymar::Job work_;
  // Opening balances for every statement from one pass over the movements.
  SharedBalances balances_;
  bool useValueDate_ = true;
  std::string columns_;
  tallymar::db::Connection& db_;
  tallymar::db::Statement rows_;  // finalized before the frame closes the connection
  InfoSheet info_;
  std::string statementOrder_;  // the SQL expression of a row's statement's place in export order
  std::vector<PartStart> written_;  // the files written, in order
  std::vector<std::unique_ptr<tallymar::platform::AtomicFile>> partFiles_;  // the files written, in order
};

}  // namespace

tallymar::Status tallymar::writers::WriteWorkbook(const tallymar::Job& work, tallymar::db::Connection& rows,
                                                 tallymar::platform::AtomicFile*) {
  tallymar::JobContext* const job = work.context;
  job->phase("HEAD");
  job->progress(0);
  // A failure of the workbook library is one of the output file (xlsx::Error says so).
  WorkbookExport run(work, rows);
  // A cancelled run leaves no partial file; the frame hands the end of the job on.
  if (!run.run()) return tallymar::Status::Cancelled;
  run.tellAssumptions();
  return tallymar::Status::Done;
}
