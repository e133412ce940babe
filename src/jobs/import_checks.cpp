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
#include "store/modules.h"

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

void addMessage(const std::string& text) {
  CAMTMT940::sERROR.with([&](std::string& all) {
    if (!all.empty() && all.back() != '\n') all += '\n';
    all += text;
  });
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

struct Group {
  std::string account, sequence, id;
  Digest entries, balances;
  std::string firstDay, lastDay;
  void day(std::string_view date) {
    if (date.size() < 10) return;
    const std::string d(date.substr(0, 10));
    if (firstDay.empty() || d < firstDay) firstDay = d;
    if (lastDay.empty() || d > lastDay) lastDay = d;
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

// The statement key of a row whose first three columns are its account, sequence
// number and statement id.
std::string groupKey(const tallymar::db::Statement& st) {
  std::string key;
  appendColumns(key, st, 0, 3);
  return key;
}

// The entry of the statement of the current row of `st` (see groupKey), made with
// its account, sequence number and id when first met; `order` lists the keys in
// the order first met.
template <class Entry>
Entry& entryOf(std::unordered_map<std::string, Entry>& entries, std::vector<std::string>& order,
               const tallymar::db::Statement& st) {
  std::string key = groupKey(st);
  auto [it, added] = entries.try_emplace(key);
  if (added) {
    order.push_back(std::move(key));
    Entry& e = it->second;
    e.account = st.text(0);
    e.sequence = st.text(1);
    e.id = st.text(2);
  }
  return it->second;
}

// Opening balances are where a statement starts; every other balance (closing,
// interim, available) is of a day the statement covers.
bool opening(std::string_view type) { return type == "OPBD" || type == "PRCD"; }

// Removes the rows of one statement inside a file's rowid ranges; the Transactions
// rows removed.
int64_t removeStatement(tallymar::db::Connection& db, const std::string& account, const std::string& sequence,
                        const std::string& id, int64_t txFrom, int64_t txTo, int64_t balFrom, int64_t balTo) {
  // Empty texts and NULL are one value here: the statement's key as the messages name it.
  const char* match =
      " AND COALESCE(StmtIBAN, '') = ? AND COALESCE(StmtElctrncSeqNb, '') = ? AND COALESCE(StmtId, '') = ?";
  auto tx = db.prepare(std::string("DELETE FROM Transactions WHERE rowid > ? AND rowid <= ?") + match);
  tx.bind(1, txFrom).bind(2, txTo).bind(3, account).bind(4, sequence).bind(5, id);
  tx.run();
  const int64_t removed = db.changes();
  auto bal = db.prepare(std::string("DELETE FROM Balansen WHERE rowid > ? AND rowid <= ?") + match);
  bal.bind(1, balFrom).bind(2, balTo).bind(3, account).bind(4, sequence).bind(5, id);
  bal.run();
  return removed;
}

// An amount in thousandths of its unit: exact for every currency's minor unit.
int64_t thousandths(double amount) { return std::llround(amount * 1000.0); }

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
          addMessage(RIVIruFUNCT::Tekst(kSameFile) + " " + file.filename().string() + " = " +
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

  std::unordered_map<std::string, Group> groups;
  std::vector<std::string> order;
  {
    std::string columns = "StmtIBAN, StmtElctrncSeqNb, StmtId, BookgDt";
    for (const std::string& column : db.columns("Transactions"))
      if (!describesTheReading(column)) columns += ", " + column;
    auto tx = db.prepare("SELECT " + columns + " FROM Transactions WHERE rowid > ? AND rowid <= ? ORDER BY rowid");
    tx.bind(1, rows.transactionsFrom).bind(2, rows.transactionsTo);
    std::string row;
    const int count = tx.columnCount();
    while (tx.step()) {
      Group& g = entryOf(groups, order, tx);
      row.clear();
      appendColumns(row, tx, 4, count);
      g.entries.add(row);
      g.day(tx.textView(3));
    }
    auto bal = db.prepare(
        "SELECT StmtIBAN, StmtElctrncSeqNb, StmtId, Tp, Amt, Ccy, CdtDbtInd, Dt FROM Balansen WHERE rowid > ? AND "
        "rowid <= ? ORDER BY rowid");
    bal.bind(1, rows.balancesFrom).bind(2, rows.balancesTo);
    while (bal.step()) {
      Group& g = entryOf(groups, order, bal);
      row.clear();
      appendColumns(row, bal, 3, 8);
      g.balances.add(row);
      if (!opening(bal.textView(3))) g.day(bal.textView(7));
    }
  }

  int64_t removed = 0;
  const size_t fileIndex = files_.size();
  db.begin();
  for (const std::string& key : order) {
    const Group& g = groups[key];
    std::string signature = key;
    for (uint64_t v : {g.entries.a, g.entries.b, static_cast<uint64_t>(g.entries.rows), g.balances.a, g.balances.b,
                       static_cast<uint64_t>(g.balances.rows)})
      signature += std::to_string(v) + ',';
    if (statementSignatures_.count(signature)) {
      removed += removeStatement(db, g.account, g.sequence, g.id, rows.transactionsFrom, rows.transactionsTo,
                                 rows.balancesFrom, rows.balancesTo);
      addMessage(statementMessage(kSameStatement, g.account, g.id, g.sequence, rows.name));
      continue;
    }
    statementSignatures_.insert(std::move(signature));
    Statement kept{g.account, g.sequence, g.id, fileIndex, g.firstDay, g.lastDay};
    if (kind == MessageKind::Report) reports_.push_back(std::move(kept));
    if (kind == MessageKind::Statement) statements_.push_back(std::move(kept));
  }
  db.commit();
  files_.push_back(std::move(rows));
  return removed;
}

void ImportChecks::nameWhatDoesNotAddUp(tallymar::db::Connection& db, const FileRows& rows) {
  // Each statement's first opening balance plus its entries against its last
  // closing balance. An entry stored as detail rows counts each detail's own
  // amount in the detail's own direction, in whatever order credits and debits
  // come; a detail without an amount of its own counts its entry's amount, once
  // per entry (its rows share the entry's number).
  struct Sum {
    std::string account, sequence, id, currency;
    bool hasOpening = false, hasClosing = false;
    std::string openingDate, closingDate;
    int64_t opening = 0, closing = 0, movements = 0;
    std::set<std::string> detailEntries;
  };
  std::unordered_map<std::string, Sum> sums;
  std::vector<std::string> order;
  auto bal = db.prepare("SELECT StmtIBAN, StmtElctrncSeqNb, StmtId, Tp, Amt, CdtDbtInd, Dt, Ccy FROM Balansen "
                        "WHERE rowid > ? AND rowid <= ? AND Tp IN ('OPBD', 'PRCD', 'CLBD') ORDER BY rowid");
  bal.bind(1, rows.balancesFrom).bind(2, rows.balancesTo);
  while (bal.step()) {
    Sum& s = entryOf(sums, order, bal);
    const int64_t amount = thousandths(bal.real(4)) * (bal.textView(5) == "DBIT" ? -1 : 1);
    const std::string date = bal.text(6);
    if (opening(bal.textView(3))) {
      if (!s.hasOpening || date < s.openingDate) {
        s.hasOpening = true;
        s.openingDate = date;
        s.opening = amount;
      }
    } else if (!s.hasClosing || date >= s.closingDate) {
      s.hasClosing = true;
      s.closingDate = date;
      s.closing = amount;
      s.currency = bal.text(7);
    }
  }
  auto tx = db.prepare(
      "SELECT StmtIBAN, StmtElctrncSeqNb, StmtId, Details, NTRYcount, CdtDbtInd, Amt, AmtDtlsAmt FROM Transactions "
      "WHERE rowid > ? AND rowid <= ?");
  tx.bind(1, rows.transactionsFrom).bind(2, rows.transactionsTo);
  while (tx.step()) {
    auto found = sums.find(groupKey(tx));
    if (found == sums.end()) continue;  // no balance at all: nothing to add up
    Sum& s = found->second;
    const bool detail = tx.textView(3) == "true";
    int amountColumn = 6;
    if (detail) {
      if (!tx.isNull(7)) amountColumn = 7;
      else if (!tx.isNull(4) && !s.detailEntries.insert(tx.text(4)).second) continue;
    }
    const int64_t amount = tx.isNull(amountColumn) ? 0 : thousandths(tx.real(amountColumn));
    s.movements += tx.textView(5) == "CRDT" ? amount : -amount;
  }
  for (const std::string& key : order) {
    const Sum& s = sums[key];
    if (!s.hasOpening || !s.hasClosing) continue;
    const int64_t difference = s.closing - (s.opening + s.movements);
    if (difference == 0) continue;
    std::string text = statementMessage(kDoesNotAddUp, s.account, s.id, s.sequence, "") + ", " +
                       RIVIruFUNCT::Tekst(kDifference) + " " + amountText(difference);
    if (!s.currency.empty()) text += " " + s.currency;
    addMessage(text);
  }
}

std::map<size_t, int64_t> ImportChecks::checkAll(const fs::path& dataSet) {
  std::map<size_t, int64_t> removedPerFile;
  tallymar::db::Connection db;
  std::error_code ec;
  if (!fs::exists(dataSet, ec) || !db.open(dataSet, /*create=*/false)) return removedPerFile;

  // A report is left out only when one statement of its account covers every day
  // it books or closes: a report of a day no statement holds keeps its entries.
  if (!reports_.empty() && !statements_.empty()) {
    std::unordered_map<std::string, std::vector<const Statement*>> byAccount;
    for (const Statement& s : statements_)
      if (!s.firstDay.empty()) byAccount[s.account].push_back(&s);
    db.begin();
    for (const Statement& report : reports_) {
      if (report.firstDay.empty()) continue;
      auto found = byAccount.find(report.account);
      if (found == byAccount.end()) continue;
      const bool covered = std::any_of(found->second.begin(), found->second.end(), [&](const Statement* s) {
        return s->firstDay <= report.firstDay && report.lastDay <= s->lastDay;
      });
      if (!covered) continue;
      const FileRows& rows = files_[report.file];
      removedPerFile[report.file] +=
          removeStatement(db, report.account, report.sequence, report.id, rows.transactionsFrom, rows.transactionsTo,
                          rows.balancesFrom, rows.balancesTo);
      addMessage(statementMessage(kReportCovered, report.account, report.id, report.sequence, rows.name));
    }
    db.commit();
  }

  // Statements are added up file by file: two files may hold statements of one
  // account under one number, each adding up on its own.
  for (const FileRows& rows : files_) nameWhatDoesNotAddUp(db, rows);
  return removedPerFile;
}

}  // namespace tallymar::jobs
