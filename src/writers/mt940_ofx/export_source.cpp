#include "writers/mt940_ofx/export_source.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "store/dates.h"
#include "store/modules.h"
#include "store/text_helpers.h"
#include "support/error_module.h"

namespace tallymar::writers {

using tallymar::db::Connection;

namespace {

// Text equality without regard to letter case; plain ASCII, the usual case in keys,
// indicators and flags, is compared without decoding.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    bool ascii = true;
    size_t i = 0;
    for (; i < a.size(); ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if ((x | y) >= 0x80) {
        ascii = false;
        break;
      }
      auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; };
      if (x != y && lower(x) != lower(y)) return false;
    }
    if (ascii) return true;
  } else {
    bool ascii = true;
    for (unsigned char c : a) ascii = ascii && c < 0x80;
    for (unsigned char c : b) ascii = ascii && c < 0x80;
    if (ascii) return false;
  }
  return textEqualsIgnoreCase(a, b);
}

}  // namespace

void checkCancel() {
  if (CAMTMT940::bCancel) throw tallymar::Cancelled{};
}

double ExportRow::amount() const { return sameText(details, "true") ? amtDtlsAmt : amt; }

bool ExportRow::isDebit() const { return sameText(cdtDbtInd, "DBIT"); }

// ---- scope ----

namespace {

[[noreturn]] void badScope(const std::string& filter) {
  throw tallymar::Failure(0, "Onleesbare selectie / Unreadable account and period selection: " + filter, false);
}

bool consume(std::string_view s, size_t& i, std::string_view literal) {
  if (s.substr(i, literal.size()) != literal) return false;
  i += literal.size();
  return true;
}

// A value between single quotes, a quote inside doubled.
bool quoted(std::string_view s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '\'') return false;
  out.clear();
  for (++i; i < s.size(); ++i) {
    if (s[i] != '\'') {
      out += s[i];
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '\'') {
      out += '\'';
      ++i;
      continue;
    }
    ++i;
    return true;
  }
  return false;
}

}  // namespace

BoundScope bindScope(const std::string& filter) {
  BoundScope scope;
  if (filter.empty() || filter == "|") return scope;
  size_t bar = filter.find('|');
  std::string_view accounts = std::string_view(filter).substr(0, bar);
  std::string_view period = bar == std::string::npos ? std::string_view() : std::string_view(filter).substr(bar + 1);

  std::string accountTerm;
  if (!accounts.empty()) {
    size_t i = 0;
    if (!consume(accounts, i, "StmtIBAN IN (")) badScope(filter);
    accountTerm = "StmtIBAN IN (";
    std::string value;
    while (true) {
      if (!quoted(accounts, i, value)) badScope(filter);
      scope.whereValues.push_back(value);
      accountTerm += "?";
      if (consume(accounts, i, ",")) {
        accountTerm += ",";
        continue;
      }
      if (!consume(accounts, i, ")") || i != accounts.size()) badScope(filter);
      accountTerm += ")";
      break;
    }
  }
  if (!period.empty()) {
    size_t i = 0;
    std::string from, to;
    if (!consume(period, i, "(BookgDt BETWEEN ") || !quoted(period, i, from) || !consume(period, i, " AND ") ||
        !quoted(period, i, to) || !consume(period, i, ")") || i != period.size())
      badScope(filter);
    scope.periodTerm = " AND (BookgDt BETWEEN ? AND ?)";
    scope.periodValues = {from, to};
  }

  if (!accountTerm.empty()) {
    scope.where = " WHERE " + accountTerm;
    if (!scope.periodTerm.empty()) scope.where += " AND (BookgDt BETWEEN ? AND ?)";
  } else if (!scope.periodTerm.empty()) {
    scope.where = " WHERE (BookgDt BETWEEN ? AND ?)";
  }
  scope.whereValues.insert(scope.whereValues.end(), scope.periodValues.begin(), scope.periodValues.end());
  return scope;
}

// ---- rows ----

namespace {

// A data set of an older version may lack a column; it then reads as empty.
std::string columnOrNull(const std::vector<std::string>& present, std::string_view column) {
  for (const std::string& p : present)
    if (tallymar::db::equalsIgnoreCase(p, column)) return std::string(column);
  return "NULL AS " + std::string(column);
}

}  // namespace

void prepareConnection(Connection& db) {
  tallymar::db::boundSortMemory(db);
}

namespace {

// The export order's key over Transactions, as SQL result columns; rows equal in
// it keep the order they were stored in.
std::string orderKey(bool byValueDate) {
  return "StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), " + rowDateOrder(byValueDate);
}

// True when the rows in scope are already stored in export order, so that reading
// them as stored needs no sort at all: an import stores a file's statements in the
// file's order, which is often the export order.
bool storedInExportOrder(Connection& db, const BoundScope& scope, bool byValueDate) {
  return tallymar::db::storedInOrder(db, orderKey(byValueDate), 3, "Transactions" + scope.where, scope.whereValues);
}

}  // namespace

RowCursor::RowCursor(Connection& db, const BoundScope& scope, bool byValueDate) {
  const std::pair<std::string_view, std::string*> texts[] = {
      {"StmtIBAN", &row_.stmtIBAN}, {"StmtElctrncSeqNb", &row_.stmtSeqNb}, {"BookgDt", &row_.bookgDt},
      {"ValDt", &row_.valDt},       {"CdtDbtInd", &row_.cdtDbtInd},        {"Details", &row_.details},
      {"StmtCcy", &row_.stmtCcy},   {"Ustrd", &row_.ustrd},                {"AddtlNtryInf", &row_.addtlNtryInf},
      {"PartyNm", &row_.partyNm},   {"PartyIBAN", &row_.partyIBAN},        {"PartyBIC", &row_.partyBIC},
      {"StmtCreDtTm", &row_.stmtCreDtTm}};
  const std::vector<std::string> present = db.columns("Transactions");
  std::string list;
  for (const auto& [name, target] : texts) {
    list += columnOrNull(present, name) + ", ";
    texts_.push_back(target);
  }
  list += columnOrNull(present, "Amt") + ", " + columnOrNull(present, "AmtDtlsAmt");
  // rowid last: rows equal in every key keep the order they were stored in.
  const std::string order =
      storedInExportOrder(db, scope, byValueDate) ? std::string("rowid") : orderKey(byValueDate) + ", rowid";
  stmt_ = db.prepare("SELECT " + list + " FROM Transactions" + scope.where + " ORDER BY " + order);
  int index = 1;
  for (const std::string& v : scope.whereValues) stmt_.bind(index++, v);
}

bool RowCursor::next() {
  if (!stmt_.step()) return false;
  const int n = static_cast<int>(texts_.size());
  for (int i = 0; i < n; ++i) texts_[i]->assign(stmt_.textView(i));
  row_.amt = stmt_.isNull(n) ? 0 : stmt_.real(n);
  row_.amtDtlsAmt = stmt_.isNull(n + 1) ? 0 : stmt_.real(n + 1);
  return true;
}

int64_t countRows(Connection& db, const BoundScope& scope) {
  auto st = db.prepare("SELECT COUNT(*) FROM Transactions" + scope.where);
  int index = 1;
  for (const std::string& v : scope.whereValues) st.bind(index++, v);
  return st.step() ? st.integer(0) : 0;
}

bool sameStatement(const ExportRow& row, const std::string& account, const std::string& sequenceNumber) {
  return sameText(row.stmtIBAN, account) && sameText(row.stmtSeqNb, sequenceNumber);
}

std::string rowDateOrder(bool byValueDate) {
  return byValueDate ? "COALESCE(NULLIF(ValDt,''), NULLIF(BookgDt,''), StmtCreDtTm)"
                     : "COALESCE(NULLIF(BookgDt,''), NULLIF(ValDt,''), StmtCreDtTm)";
}

std::string usableDate(const ExportRow& row, bool byValueDate, const std::string& runDate) {
  const std::string* dates[] = {byValueDate ? &row.valDt : &row.bookgDt, byValueDate ? &row.bookgDt : &row.valDt,
                                &row.stmtCreDtTm};
  for (const std::string* date : dates) {
    if (date->empty()) continue;
    if (parseIsoDate(*date, /*prefixOnly=*/true)) return *date;
    // A value date or creation time that is no date gives way to the next one; a
    // booking date that is no date is a fault in the data.
    if (date == &row.bookgDt)
      throw tallymar::Failure(0,
                          "Ongeldige datum / Invalid date \"" + row.bookgDt + "\" (StmtIBAN " + row.stmtIBAN +
                              ", StmtElctrncSeqNb " + row.stmtSeqNb + ")",
                          false);
  }
  return runDate;
}

void fillDates(ExportRow& row, const std::string& runDate) {
  if (!parseIsoDate(row.bookgDt, /*prefixOnly=*/true)) row.bookgDt = usableDate(row, false, runDate);
  if (!parseIsoDate(row.valDt, /*prefixOnly=*/true)) row.valDt = usableDate(row, true, runDate);
}

std::string StatementCurrencies::key(std::string_view account, std::string_view sequence) {
  std::string k(account);
  k += '\x1f';
  k.append(sequence);
  return k;
}

std::string StatementCurrencies::of(const ExportRow& first) {
  if (!balancesLoaded_) {
    balancesLoaded_ = true;
    auto st = db_.prepare(
        "SELECT IFNULL(StmtIBAN,''), IFNULL(StmtElctrncSeqNb,''), TRIM(Ccy) FROM Balansen WHERE TRIM(Ccy)<>'' "
        "ORDER BY rowid");
    while (st.step()) balances_.emplace(key(st.textView(0), st.textView(1)), st.text(2));
  }
  const std::string k = key(first.stmtIBAN, first.stmtSeqNb);
  if (auto found = balances_.find(k); found != balances_.end()) return found->second;
  if (std::string own = trim(first.stmtCcy); !own.empty()) return own;
  // Another row of the statement may name it; one pass finds them for every statement.
  if (!rowsLoaded_) {
    rowsLoaded_ = true;
    auto st = db_.prepare(
        "SELECT IFNULL(StmtIBAN,''), IFNULL(StmtElctrncSeqNb,''), TRIM(StmtCcy) FROM Transactions WHERE "
        "TRIM(StmtCcy)<>'' ORDER BY rowid");
    while (st.step()) rows_.emplace(key(st.textView(0), st.textView(1)), st.text(2));
  }
  if (auto found = rows_.find(k); found != rows_.end()) return found->second;
  if (dataSet_.empty()) {
    dataSet_ = trim(CAMTMT940::sGetBANKalgemeen("Currency"));
    if (dataSet_.empty()) dataSet_ = "EUR";
  }
  return dataSet_;
}

// ---- text ----

size_t charCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

size_t advanceChars(std::string_view s, size_t from, size_t count) {
  size_t i = from;
  while (i < s.size() && count > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --count;
  }
  return i;
}

std::string firstChars(std::string_view s, size_t count) { return std::string(s.substr(0, advanceChars(s, 0, count))); }

std::string slashToStar(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '/') c = '*';
  return out;
}

// ---- output ----

void appendLine(std::string& buffer, std::string_view text) {
  size_t start = buffer.size();
  buffer.append(text);
  for (size_t i = buffer.find_first_of("\r\n", start); i != std::string::npos; i = buffer.find_first_of("\r\n", i + 1))
    buffer[i] = ' ';
  buffer.append("\r\n");
}

ExportFile::ExportFile(const std::filesystem::path& target) : file_(target) { buffer_.reserve(kFlushAt + 4096); }

void ExportFile::open() {
  if (file_.target().empty()) throw tallymar::Failure(ENOENT, "no output file", true);
  if (!file_.open()) fail();
}

void ExportFile::flush() {
  if (!buffer_.empty() && !file_.write(buffer_)) fail();
  buffer_.clear();
}

void ExportFile::commit() {
  flush();
  if (!file_.commit()) fail();
}

void ExportFile::fail() { throw tallymar::Failure(file_.errorNumber(), file_.error(), true); }

Spool::~Spool() {
  if (file_) std::fclose(file_);
}

void Spool::spill() {
  if (!file_ && !(file_ = std::tmpfile()))
    throw tallymar::Failure(errno, std::string(std::strerror(errno)) + ": temporary file", true);
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
    throw tallymar::Failure(errno, std::string(std::strerror(errno)) + ": temporary file", true);
  buffer_.clear();
}

void Spool::moveTo(ExportFile& out) {
  if (file_) {
    spill();
    std::rewind(file_);
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) out.raw(std::string_view(chunk, n));
    const bool failed = std::ferror(file_) != 0;
    std::fclose(file_);
    file_ = nullptr;
    if (failed) throw tallymar::Failure(EIO, "cannot read back the temporary file", true);
  }
  out.raw(buffer_);
  buffer_.clear();
}

BoundScope startRows(Connection& db) {
  prepareConnection(db);
  BoundScope scope = bindScope(RIVIruFUNCT::sMainFilter.get());
  const int64_t rowCount = countRows(db, scope);
  CAMTMT940::sBANKstatus = std::string("TRAN");
  CAMTMT940::iBANKtotal = rowCount;
  CAMTMT940::iBANKcurrent = 0;
  return scope;
}

std::filesystem::path exportTarget() {
  const auto targets = CAMTMT940::fBankFiles.get();
  return targets.empty() ? std::filesystem::path() : targets.front();
}

tallymar::Outcome runExport(const std::function<void(Connection& db)>& run) {
  const std::filesystem::path dataSet = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  Connection db;
  if (!std::filesystem::exists(dataSet, ec) || !db.open(dataSet, /*create=*/false)) {
    // Nothing to export from is a failure the job runner reports.
    CAMTMT940::bBANKklaar = true;
    return tallymar::Outcome::Failed("Geen gegevens / no data set: " + RIVIruFUNCT::DataSetFile().string());
  }
  auto failed = [](const tallymar::Failure& failure) {
    reportExportFailure(failure);
    return tallymar::Outcome::Failed(failure.what(), {}, /*reported=*/true);
  };
  db.cancelWith(&CAMTMT940::bCancel);
  tallymar::Outcome outcome;
  try {
    run(db);
  } catch (const tallymar::Cancelled&) {
    // The temporary file goes with the run's output; the job runner tells the user.
    outcome = tallymar::Outcome::Cancelled();
  } catch (const tallymar::Failure& failure) {
    outcome = failed(failure);
  } catch (const tallymar::db::Error& e) {
    outcome = e.interrupted() ? tallymar::Outcome::Cancelled() : failed(tallymar::Failure(e.code(), e.what(), false));
  } catch (const std::exception& e) {
    outcome = failed(tallymar::Failure(0, e.what(), false));
  }
  CAMTMT940::bBANKklaar = true;
  return outcome;
}

void reportExportFailure(const tallymar::Failure& failure) {
  // A failure that is not the target's means the data could not be exported as it stands.
  ErrorModule::AddWriteFailure(
      failure.number(), failure.what(),
      failure.io() ? ErrorModule::kWriteFailureHint : ErrorModule::kDataFailureHint);
}

}  // namespace tallymar::writers
