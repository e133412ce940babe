// The statement workbook: every transaction of the current scope on the sheet
// "Mutaties" (48 columns, amounts signed by direction, a running balance per
// statement) and the data-set summary on the sheet "Bankmutatie info", split into
// numbered part files of at most RIVIruFUNCT::ISplitSET transactions.
//
// The workbook is written in constant-memory mode: each sheet is filled row by row
// and a finished row goes to disk at once. The library cannot go back, so the
// content of each file (how many rows, which sheet comes first) is settled from
// the row count before the file is begun.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <system_error>
#include <vector>

#include "store/balance_lookup.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/row_scope.h"
#include "store/text_helpers.h"
#include "writers/workbook_html/export_support.h"
#include "xlsx/workbook.h"

namespace fs = std::filesystem;

namespace {


enum class Kind { Text, Number, Date };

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
    {"(Batch)amount", "Amt", Kind::Number},
    {"DtlsAmt", "AmtDtlsAmt", Kind::Number},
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
    {"InstdAmt", "InstdAmt", Kind::Number},
    {"SrcCcy", "SrcCcy", Kind::Text},
    {"TrgtCcy", "TrgtCcy", Kind::Text},
    {"UnitCcy", "UnitCcy", Kind::Text},
    {"XchgRate", "XchgRate", Kind::Number},
    {"PrtryAmtTp", "PrtryAmtTp", Kind::Text},
    {"BtchPmtInfId", "BtchPmtInfId", Kind::Text},
    {"BtchNbOfTxs", "BtchNbOfTxs", Kind::Number},
    {"BtchTtlAmt", "BtchTtlAmt", Kind::Number},
    {"FileName", "FileName", Kind::Text},
}};
// Result columns beyond the 48 sources.
constexpr int kBatchIndicator = 48;  // BtchCdtDbtInd
// The result column under "Balance" holds Details, which chooses the amount of "DtlsAmt".
constexpr int kDetailsFlag = 13;

constexpr int kColSeq = 4, kColIban = 6, kColAmount = 10, kColDetailsAmount = 11, kColIndicator = 12,
              kColBalance = 13, kColBookingDate = 14, kColValueDate = 15, kColBatchTotal = 46;

// The summary rows of the information sheet: label and Generiek key.
constexpr std::array<std::pair<const char*, const char*>, 9> kSummary = {{
    {"IBAN(s)", "IBAN"},
    {"TOTAL transactions", "transactions"},
    {"CREDIT transactions", "transactionsCdt"},
    {"DEBIT transactions", "transactionsDbt"},
    {"CREDIT Amnt total", "TOTamtCdt"},
    {"DEBIT Amnt total", "TOTamtDbt"},
    {"Start date", "StartDate"},
    {"End date", "EndDate"},
    {"File count", "FileCount"},
}};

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

InfoSheet readInfoSheet(const tallymar::JobContext& job) {
  InfoSheet info;
  for (size_t i = 0; i < kSummary.size(); ++i) info.values[i] = CAMTMT940::sGetBANKalgemeen(kSummary[i].second);
  // The file table starts on row 15; a sheet has 1048576 rows, so a larger count
  // (only a damaged summary holds one) is not read beyond what the sheet can show.
  const int64_t count = std::min<int64_t>(tallymar::leadingInteger(info.values[kSummary.size() - 1]), 1048576 - 15);
  for (int64_t i = 0; i < count; ++i) {
    if (job.cancelled()) break;
    info.files.push_back(splitFileRecord(CAMTMT940::sGetBANKalgemeen("FILE" + tallymar::zeroPad(i, 3))));
  }
  return info;
}

// One file of the export: its rows and whether the information sheet comes first.
struct PartPlan {
  fs::path file;
  int64_t rows = 0;
  bool infoFirst = false;
};

// A count of at least `split` rows goes into part files of `split` rows each, the
// last one holding the rest; rows that fill the parts exactly leave no part without
// rows. A part saved before the last row keeps the information sheet first; only
// the file saved after the last row (the target itself, or the last part file) has
// "Mutaties" first.
std::vector<PartPlan> planParts(const fs::path& target, int64_t total, int64_t split) {
  std::vector<PartPlan> plan;
  if (split <= 0 || total < split) {
    plan.push_back({target, total, false});
    return plan;
  }
  const int64_t parts = (total + split - 1) / split;
  for (int64_t p = 1; p <= parts; ++p) {
    const bool last = p == parts;
    plan.push_back({tallymar::xlsx::partFilePath(target, p), last ? total - (parts - 1) * split : split, !last});
  }
  return plan;
}

class WorkbookExport {
 public:
  WorkbookExport(CAMTMT940class& facade, const tallymar::Job& work) : facade_(facade), work_(work) {}

  // False when the run was cancelled.
  bool run() {
    if (work_.output.empty()) throw tallymar::Failure(0, "no output file given", true);
    const fs::path target = work_.output;
    const int64_t split = RIVIruFUNCT::ISplitSET;
    useValueDate_ = work_.byValueDate;

    if (!db_.open(work_.dataSet, /*create=*/false)) throw tallymar::Failure(0, db_.lastError(), false);
    db_.cancelWith(&facade_.job->cancelToken());
    // Set outside the transaction, where the temporary store may still change.
    tallymar::db::boundSortMemory(db_);
    // The count decides the files' layout, so it and the rows come from one snapshot.
    db_.begin();

    const tallymar::BoundScope scope = tallymar::boundScopeInForce();
    std::string columns;
    for (const Column& c : kColumns) columns += std::string(columns.empty() ? "" : ", ") + c.source;
    columns += ", BtchCdtDbtInd";
    // rowid settles the order of rows that tie on the sort keys. Rows already stored
    // in that order are read as stored, without a sort; a sort that fits stays in
    // memory, a larger one spills to temporary files.
    const std::string key =
        std::string("StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), ") + (useValueDate_ ? "ValDt" : "BookgDt");
    const std::string sql = "SELECT " + columns + " FROM Transactions" + scope.where + " ORDER BY " +
                            (tallymar::db::storedInOrder(db_, key, 3, "Transactions" + scope.where, scope.whereValues)
                                 ? std::string("rowid")
                                 : key + " ASC, rowid");

    facade_.job->phase("SQL");
    CAMTMT940::Wacht(tallymar::exports::queryPause().count());
    if (facade_.job->cancelled()) return false;
    auto count = db_.prepare("SELECT COUNT(*) FROM Transactions" + scope.where);
    scope.bindWhere(count);
    const int64_t total = count.step() ? count.integer(0) : 0;
    rows_ = db_.prepare(sql);
    scope.bindWhere(rows_);
    facade_.job->total(total);
    facade_.job->phase("TRAN");
    facade_.job->progress(0);

    info_ = readInfoSheet(*facade_.job);
    for (const PartPlan& part : planParts(target, total, split))
      if (!writeFile(part)) return false;
    return true;
  }

 private:
  bool writeFile(const PartPlan& part) {
    using namespace tallymar::xlsx;
    WorkbookOptions options;
    options.constantMemory = true;
    Workbook book(part.file, options);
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

    Worksheet info, mutations;
    if (part.infoFirst) {
      info = book.addWorksheet("Bankmutatie info");
      mutations = book.addWorksheet("Mutaties");
    } else {
      mutations = book.addWorksheet("Mutaties");
      info = book.addWorksheet("Bankmutatie info");
    }
    writeInfo(info, text, heading);
    mutations.showGridlines(true);

    for (int64_t r = 1; r <= part.rows; ++r) {
      if (facade_.job->cancelled()) return false;
      if (!rows_.step()) throw tallymar::Failure(0, "the transactions changed while they were exported", false);
      if (r == 1) writeHeadings(mutations, heading);
      writeRow(mutations, static_cast<uint32_t>(r), text, date, number);
      facade_.job->advance();
    }
    book.save();
    return true;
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

  void writeRow(tallymar::xlsx::Worksheet& sheet, uint32_t row, tallymar::xlsx::Format text,
                tallymar::xlsx::Format date, tallymar::xlsx::Format number) {
    using tallymar::textEqualsIgnoreCase;
    const std::string_view iban = rows_.textView(kColIban);
    const std::string_view seq = rows_.textView(kColSeq);
    if (!textEqualsIgnoreCase(iban, previousIban_) || !textEqualsIgnoreCase(seq, previousSeq_)) {
      previousIban_ = iban;
      previousSeq_ = seq;
      const int dateColumn = useValueDate_ ? kColValueDate : kColBookingDate;
      const std::string day =
          tallymar::exports::statementDate(rows_.textView(dateColumn), rows_.textView(kColBookingDate));
      if (!balances_) balances_.emplace();
      balance_ = balances_->at(previousIban_, previousSeq_, day);
    }

    const bool debit = textEqualsIgnoreCase(rows_.textView(kColIndicator), "DBIT");
    // An amount is the stored text with "-" put in front for a debit (so an empty
    // debit amount becomes "-", which is not empty and reads as 0).
    auto signedText = [](std::string& cell, bool negative, std::string_view stored) {
      cell.clear();
      if (negative) cell.push_back('-');
      cell.append(stored);
    };
    for (size_t c = 0; c < kColumns.size(); ++c) {
      std::string& cell = cells_[c];
      switch (c) {
        case kColAmount:
          signedText(cell, debit, rows_.textView(kColAmount));
          break;
        case kColDetailsAmount:
          signedText(cell, debit,
                     textEqualsIgnoreCase(rows_.textView(kDetailsFlag), "true") ? rows_.textView(kColDetailsAmount)
                                                                                : rows_.textView(kColAmount));
          break;
        case kColIndicator:
          cell = debit ? "DBIT" : "CRDT";
          break;
        case kColBalance:
          cell.clear();  // written from balance_ below
          break;
        case kColBatchTotal:
          signedText(cell, textEqualsIgnoreCase(rows_.textView(kBatchIndicator), "DBIT"),
                     rows_.textView(kColBatchTotal));
          break;
        default:
          cell.assign(rows_.textView(static_cast<int>(c)));
      }
    }
    balance_ += tallymar::leadingDouble(cells_[kColDetailsAmount]);

    for (size_t c = 0; c < kColumns.size(); ++c) {
      const auto col = static_cast<uint16_t>(c);
      if (c == kColBalance) {
        // The running balance is a sum of binary fractions: written to the cent, as
        // the amounts it adds up are.
        sheet.writeNumber(row, col, std::round(balance_ * 100.0) / 100.0 + 0.0, number);
        continue;
      }
      const std::string& cell = cells_[c];
      if (cell.empty()) continue;
      switch (kColumns[c].kind) {
        case Kind::Number:
          sheet.writeNumber(row, col, tallymar::leadingDouble(cell), number);
          break;
        case Kind::Date: {
          auto d = tallymar::exports::readStoredDate(cell);
          if (!d || d->year < 1900) d = tallymar::CivilDate{1900, 1, 1};
          sheet.writeDate(row, col, *d, date);
          break;
        }
        case Kind::Text:
          sheet.writeString(row, col, cell, text);
          break;
      }
    }
  }

  CAMTMT940class& facade_;
  const tallymar::Job work_;
  // Opening balances for every statement from one pass over the movements.
  std::optional<tallymar::BalanceLookup> balances_;
  bool useValueDate_ = true;
  tallymar::db::Connection db_;
  tallymar::db::Statement rows_;  // declared after db_: finalized before the connection closes
  InfoSheet info_;
  std::string previousIban_, previousSeq_;
  double balance_ = 0;
  std::array<std::string, kColumns.size()> cells_;
};

}  // namespace

tallymar::Outcome CAMTMT940class::WriteExcel() {
  job->phase("HEAD");
  job->progress(0);
  const tallymar::Job work = Work();
  std::error_code ec;
  if (!fs::exists(work.dataSet, ec)) {
    // Nothing to export from is a failure the job runner reports.
    job->finished();
    return tallymar::Outcome::Failed("Geen gegevens / no data set: " + work.dataSet.string());
  }
  return tallymar::exports::runReported([&] {
    WorkbookExport run(*this, work);
    // A cancelled run leaves no partial file and hands the end of the job to the
    // canceller.
    return run.run();
  }, *job);
}
