#include "jobs/import_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/db.h"
#include "store/balance_lookup.h"
#include "store/modules.h"
#include "store/statements.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

// The numbered texts of the import's messages.
constexpr int kSameFile = 460;
constexpr int kSameStatement = 461;
constexpr int kReportCovered = 462;
constexpr int kDoesNotAddUp = 463;
constexpr int kAccount = 464;
constexpr int kStatement = 465;
constexpr int kDifference = 466;
constexpr int kFile = 467;

// Columns that say where and when a statement was read, not what it holds: a
// statement sent again in another message or file is still the same statement.
bool describesTheReading(std::string_view column) {
  for (std::string_view name : {"MsgId", "CreDtTm", "Nm", "StmtCreDtTm", "NTRYcount", "FileName"})
    if (tallymar::textEqualsIgnoreCase(column, name)) return true;
  return false;
}

std::string statementName(const std::string& id, const std::string& sequence) {
  if (id.empty() || id == sequence) return sequence;
  if (sequence.empty()) return id;
  return id + " (" + sequence + ")";
}

std::string statementMessage(int heading, const std::string& account, const std::string& id,
                             const std::string& sequence, const std::string& file) {
  std::string text = RIVIruFUNCT::Tekst(heading) + " " + RIVIruFUNCT::Tekst(kAccount) + " " + account + ", " +
                     RIVIruFUNCT::Tekst(kStatement) + " " + statementName(id, sequence);
  if (!file.empty()) text += ", " + RIVIruFUNCT::Tekst(kFile) + " " + file;
  return text;
}

// A 64-bit hash of a file's bytes, read in fixed pieces; nothing when it cannot be read.
std::optional<uint64_t> hashOfFile(const fs::path& file) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) return std::nullopt;
  std::string buffer(1 << 20, '\0');
  uint64_t hash = 1469598103934665603ULL;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0)
    hash = (hash ^ std::hash<std::string_view>{}(std::string_view(buffer.data(), n))) * 1099511628211ULL;
  if (std::ferror(in.get())) return std::nullopt;
  return hash;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> x(std::fopen(a.c_str(), "rb"), &std::fclose);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> y(std::fopen(b.c_str(), "rb"), &std::fclose);
  if (!x || !y) return false;
  std::string p(1 << 16, '\0'), q(1 << 16, '\0');
  for (;;) {
    const size_t n = std::fread(p.data(), 1, p.size(), x.get());
    const size_t m = std::fread(q.data(), 1, q.size(), y.get());
    if (n != m || std::memcmp(p.data(), q.data(), n) != 0) return false;
    if (n < p.size()) return !std::ferror(x.get()) && !std::ferror(y.get());
  }
}

int64_t maxRowid(tallymar::db::Connection& db, const char* table) {
  auto st = db.prepare(std::string("SELECT COALESCE(MAX(rowid), 0) FROM ") + table);
  return st.step() ? st.integer(0) : 0;
}

// Two running hashes over the bytes of a statement's rows, in their stored order:
// 128 bits, so that two different statements are never taken for one.
struct Digest {
  uint64_t a = 1469598103934665603ULL;
  uint64_t b = 0x9E3779B97F4A7C15ULL;
  int64_t rows = 0;
  void add(std::string_view row) {
    a = (a ^ std::hash<std::string_view>{}(row)) * 1099511628211ULL;
    for (unsigned char c : row) b = (b ^ c) * 0x100000001B3ULL + 0x9E37ULL;
    b ^= b >> 29;
    ++rows;
  }
};

// Appends the columns [from, to) of the current row of `st`, each followed by a
// separator, NULL as a byte no text holds: equal rows give equal texts.
void appendColumns(std::string& out, const tallymar::db::Statement& st, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (st.isNull(i)) out += '\x01';
    else out.append(st.textView(i));
    out += '\x1f';
  }
}

void deleteRows(tallymar::db::Connection& db, const char* table, const std::vector<int64_t>& rowids) {
  auto del = db.prepare(std::string("DELETE FROM ") + table + " WHERE rowid = ?");
  for (int64_t rowid : rowids) {
    del.reset();
    del.bind(1, rowid);
    del.run();
  }
}

std::string amountText(int64_t thousandths) {
  const bool negative = thousandths < 0;
  uint64_t v = negative ? static_cast<uint64_t>(-thousandths) : static_cast<uint64_t>(thousandths);
  std::string text = std::to_string(v / 1000) + "." + tallymar::zeroPad(static_cast<int64_t>(v % 1000), 3);
  if (text.back() == '0') text.pop_back();  // two decimals unless the third is used
  return (negative ? "-" : "") + text;
}

}  // namespace

MessageKind MessageKindOf(std::string_view head) {
  if (head.find("BkToCstmrAcctRpt") != std::string_view::npos || head.find("camt.052.") != std::string_view::npos)
    return MessageKind::Report;
  if (head.find("BkToCstmrStmt") != std::string_view::npos || head.find("camt.053.") != std::string_view::npos)
    return MessageKind::Statement;
  // MT940 statements and MT942 reports: every message has its reference, account
  // and number lines.
  if (head.find(":20:") != std::string_view::npos && head.find(":25:") != std::string_view::npos &&
      head.find(":28") != std::string_view::npos)
    return MessageKind::Swift;
  return MessageKind::Other;
}

bool ImportChecks::sameAsEarlierFile(const fs::path& file) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) return false;
  std::vector<SeenFile>& sameSize = filesBySize_[size];
  SeenFile current{file, 0, false};
  // Only a file of the very same size can hold the same bytes: most files are never hashed.
  if (!sameSize.empty()) {
    auto hash = hashOfFile(file);
    if (hash) {
      current.hash = *hash;
      current.hashed = true;
      for (SeenFile& earlier : sameSize) {
        if (!earlier.hashed) {
          auto h = hashOfFile(earlier.path);
          if (!h) continue;
          earlier.hash = *h;
          earlier.hashed = true;
        }
        if (earlier.hash == current.hash && sameBytes(earlier.path, file)) {
          job_->note(RIVIruFUNCT::Tekst(kSameFile) + " " + file.filename().string() + " = " +
                     earlier.path.filename().string());
          return true;
        }
      }
    }
  }
  sameSize.push_back(std::move(current));
  return false;
}

void ImportChecks::beforeFile(const fs::path& dataSet) {
  try {
    tallymar::db::Connection db;
    if (!db.open(dataSet, /*create=*/false)) return;
    transactionsBefore_ = maxRowid(db, "Transactions");
    balancesBefore_ = maxRowid(db, "Balansen");
  } catch (const std::exception& e) {
    failure_ = e.what();
  }
}

int64_t ImportChecks::afterFile(const fs::path& dataSet, const fs::path& file, MessageKind kind) {
  try {
    return checkFile(dataSet, file, kind);
  } catch (const std::exception& e) {
    failure_ = e.what();
    return 0;
  }
}

std::map<size_t, int64_t> ImportChecks::finish(const fs::path& dataSet) {
  try {
    return checkAll(dataSet);
  } catch (const std::exception& e) {
    failure_ = e.what();
    return {};
  }
}

int64_t ImportChecks::checkFile(const fs::path& dataSet, const fs::path& file, MessageKind kind) {
  tallymar::db::Connection db;
  if (!db.open(dataSet, /*create=*/false)) return 0;
  FileRows rows;
  rows.transactionsFrom = transactionsBefore_;
  rows.balancesFrom = balancesBefore_;
  rows.transactionsTo = maxRowid(db, "Transactions");
  rows.balancesTo = maxRowid(db, "Balansen");
  rows.name = file.filename().string();

  // The file's statements, told apart as everywhere else.
  tallymar::StatementDivider divider;
  struct Found {
    Statement s;
    Digest entries, balances;
    std::set<std::string> detailEntries;
  };
  std::vector<Found> found;
  auto foundOf = [&](size_t index) -> Found& {
    while (found.size() <= index) {
      const tallymar::StatementDivider::Key& key = divider.key(found.size());
      Found f;
      f.s.account = key.account;
      f.s.sequence = key.sequence;
      f.s.id = key.id;
      f.s.file = files_.size();
      found.push_back(std::move(f));
    }
    return found[index];
  };
  {
    auto bal = db.prepare(
        "SELECT rowid, IFNULL(StmtIBAN,''), IFNULL(StmtElctrncSeqNb,''), IFNULL(StmtId,''), IFNULL(FileName,''), "
        "Tp, Amt, Ccy, CdtDbtInd, Dt FROM Balansen WHERE rowid > ? AND rowid <= ? ORDER BY rowid");
    bal.bind(1, rows.balancesFrom).bind(2, rows.balancesTo);
    std::string row;
    while (bal.step()) {
      const std::string_view type = bal.textView(5);
      const double amount = tallymar::signedAmount(bal.textView(8), bal.isNull(6) ? 0.0 : bal.real(6));
      Found& f = foundOf(divider.addBalance({bal.textView(1), bal.textView(2), bal.textView(3), bal.textView(4)}, type,
                                            bal.textView(9), amount));
      Statement& s = f.s;
      s.balanceRows.push_back(bal.integer(0));
      row.clear();
      appendColumns(row, bal, 5, 10);
      f.balances.add(row);
      const std::string date = bal.text(9);
      if (tallymar::isOpeningBalance(type)) {
        s.balanced = true;
        if (!s.hasOpening || date < s.openingDate) {
          s.hasOpening = true;
          s.openingDate = date;
          s.opening = tallymar::thousandths(amount);
        }
      } else if (tallymar::isClosingBalance(type)) {
        // A statement covers its closing day; no other balance (a forward available
        // balance dated days ahead) widens what it covers.
        s.balanced = true;
        s.hasClosing = true;
        s.closing = tallymar::thousandths(amount);
        s.currency = bal.text(7);
        s.day(date);
      }
    }
  }
  // Which statement each row of the file is of, in stored order.
  std::vector<size_t> rowStatements;
  {
    auto tx = db.prepare(
        "SELECT rowid, IFNULL(StmtIBAN,''), IFNULL(StmtElctrncSeqNb,''), IFNULL(StmtId,''), IFNULL(FileName,''), "
        "IFNULL(BookgDt,''), IFNULL(ValDt,''), IFNULL(StmtCreDtTm,''), CdtDbtInd, Details, Amt, AmtDtlsAmt FROM "
        "Transactions WHERE rowid > ? AND rowid <= ? ORDER BY rowid");
    tx.bind(1, rows.transactionsFrom).bind(2, rows.transactionsTo);
    while (tx.step()) {
      const double amount = tallymar::signedAmount(
          tx.textView(8),
          tallymar::rowAmount(tx.textView(9), tx.isNull(10) ? 0.0 : tx.real(10), tx.isNull(11) ? 0.0 : tx.real(11)));
      rowStatements.push_back(divider.addRow({tx.textView(1), tx.textView(2), tx.textView(3), tx.textView(4)},
                                             tx.integer(0),
                                             tallymar::rowDay(false, tx.textView(5), tx.textView(6), tx.textView(7)),
                                             tallymar::rowDay(true, tx.textView(5), tx.textView(6), tx.textView(7)),
                                             amount));
    }
    const std::vector<tallymar::StatementDivider::Settled> settled = divider.settle();
    size_t next = 0;
    for (size_t& statement : rowStatements)
      if (statement == tallymar::StatementDivider::kPending) statement = settled[next++].statement;
  }
  {
    // Each row's contents, less what says where and when it was read; its booking
    // day; and its amount. A detail row counts its own amount in its own direction,
    // in whatever order credits and debits come; a detail without an amount of its
    // own counts its entry's amount, once per entry (its rows share the entry's number).
    std::string columns = "rowid, BookgDt, Details, NTRYcount, CdtDbtInd, Amt, AmtDtlsAmt";
    for (const std::string& column : db.columns("Transactions"))
      if (!describesTheReading(column)) columns += ", " + column;
    auto tx = db.prepare("SELECT " + columns + " FROM Transactions WHERE rowid > ? AND rowid <= ? ORDER BY rowid");
    tx.bind(1, rows.transactionsFrom).bind(2, rows.transactionsTo);
    std::string row;
    const int count = tx.columnCount();
    for (size_t i = 0; tx.step() && i < rowStatements.size(); ++i) {
      Found& f = foundOf(rowStatements[i]);
      Statement& s = f.s;
      s.rows.push_back(tx.integer(0));
      row.clear();
      appendColumns(row, tx, 7, count);
      f.entries.add(row);
      s.day(tx.textView(1));
      int amountColumn = 5;
      if (tallymar::isDetailRow(tx.textView(2))) {
        if (!tx.isNull(6)) amountColumn = 6;
        else if (!tx.isNull(3) && !f.detailEntries.insert(tx.text(3)).second) continue;
      }
      const int64_t amount = tx.isNull(amountColumn) ? 0 : tallymar::thousandths(tx.real(amountColumn));
      s.movements += tallymar::isDebit(tx.textView(4)) ? -amount : amount;
    }
  }

  int64_t removed = 0;
  db.begin();
  for (Found& f : found) {
    Statement& s = f.s;
    std::string signature = s.account + '\x1f' + s.sequence + '\x1f' + s.id + '\x1f';
    for (uint64_t v : {f.entries.a, f.entries.b, static_cast<uint64_t>(f.entries.rows), f.balances.a, f.balances.b,
                       static_cast<uint64_t>(f.balances.rows)})
      signature += std::to_string(v) + ',';
    if (statementSignatures_.count(signature)) {
      // Read before, in this file or an earlier one.
      deleteRows(db, "Transactions", s.rows);
      deleteRows(db, "Balansen", s.balanceRows);
      removed += static_cast<int64_t>(s.rows.size());
      job_->note(statementMessage(kSameStatement, s.account, s.id, s.sequence, rows.name));
      continue;
    }
    statementSignatures_.insert(std::move(signature));
    // An MT942 report has no balance that opens or closes it; an MT940 statement has.
    s.kind = kind == MessageKind::Swift ? (s.balanced ? MessageKind::Statement : MessageKind::Report) : kind;
    if (s.kind != MessageKind::Report) {
      s.rows.clear();
      s.rows.shrink_to_fit();
      s.balanceRows.clear();
      s.balanceRows.shrink_to_fit();
    }
    kept_.push_back(std::move(s));
  }
  db.commit();
  files_.push_back(std::move(rows));
  return removed;
}

std::map<size_t, int64_t> ImportChecks::checkAll(const fs::path& dataSet) {
  std::map<size_t, int64_t> removedPerFile;
  tallymar::db::Connection db;
  std::error_code ec;
  if (!fs::exists(dataSet, ec) || !db.open(dataSet, /*create=*/false)) return removedPerFile;

  // A report is left out only when one statement of its account covers every day
  // it books or closes: a report of a day no statement holds keeps its entries.
  std::unordered_map<std::string, std::vector<const Statement*>> byAccount;
  for (const Statement& s : kept_)
    if (s.kind == MessageKind::Statement && !s.firstDay.empty()) byAccount[s.account].push_back(&s);
  if (!byAccount.empty()) {
    db.begin();
    for (Statement& report : kept_) {
      if (report.kind != MessageKind::Report || report.firstDay.empty()) continue;
      auto found = byAccount.find(report.account);
      if (found == byAccount.end()) continue;
      const bool covered = std::any_of(found->second.begin(), found->second.end(), [&](const Statement* s) {
        return s->firstDay <= report.firstDay && report.lastDay <= s->lastDay;
      });
      if (!covered) continue;
      deleteRows(db, "Transactions", report.rows);
      deleteRows(db, "Balansen", report.balanceRows);
      report.removed = true;
      removedPerFile[report.file] += static_cast<int64_t>(report.rows.size());
      job_->note(statementMessage(kReportCovered, report.account, report.id, report.sequence, files_[report.file].name));
    }
    db.commit();
  }

  // Each statement kept: its first opening balance plus its entries against its
  // closing balance.
  for (const Statement& s : kept_) {
    if (s.removed || !s.hasOpening || !s.hasClosing) continue;
    const int64_t difference = s.closing - (s.opening + s.movements);
    if (difference == 0) continue;
    std::string text = statementMessage(kDoesNotAddUp, s.account, s.id, s.sequence, "") + ", " +
                       RIVIruFUNCT::Tekst(kDifference) + " " + amountText(difference);
    if (!s.currency.empty()) text += " " + s.currency;
    job_->note(text);
  }
  return removedPerFile;
}

}  // namespace tallymar::jobs
