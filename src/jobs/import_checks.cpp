#include "jobs/import_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "platform/plain_text.h"
#include "store/db.h"
#include "store/modules.h"
#include "store/statement_notes.h"
#include "store/statement_tally.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

// The numbered texts of the import's messages.
constexpr int kSameFile = 460;
constexpr int kSameStatement = 461;
constexpr int kReportCovered = 462;
constexpr int kDoesNotAddUp = 463;
constexpr int kDifference = 466;
constexpr int kFile = 467;
constexpr int kSameElsewhere = 423;
constexpr int kReadBefore = 424;
constexpr int kFullerVersionKept = 425;
constexpr int kBothVersionsKept = 426;
constexpr int kClosing = 427;
constexpr int kKept = 428;
constexpr int kLeftOut = 429;

using tallymar::StatementMessage;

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

// Removes rows by their runs of rowids: each range holds the statement's rows alone.
void deleteRows(tallymar::db::Connection& db, const char* table, const tallymar::RowidRuns& rows) {
  auto del = db.prepare(std::string("DELETE FROM ") + table + " WHERE rowid BETWEEN ? AND ?");
  for (const tallymar::RowidRuns::Run& run : rows.runs()) {
    del.reset();
    del.bind(1, run.first).bind(2, run.last);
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

using Tallied = tallymar::StatementTally::Statement;

// The day a statement stands for: its closing balance's, else the last it books on.
const std::string& dayOf(const Tallied& s) { return s.hasClosing ? s.closingDate : s.lastDay; }

// Where the bank's balances open and close a statement: the one it lacks from the
// one it has and its entries.
template <class S>
int64_t openingOf(const S& s) {
  return s.hasOpening ? s.opening : s.closing - s.movements;
}
template <class S>
int64_t closingOf(const S& s) {
  return s.hasClosing ? s.closing : s.opening + s.movements;
}

// A day kept in ten characters ("" when none).
std::string_view dayText(const char (&day)[10]) { return day[0] ? std::string_view(day, 10) : std::string_view(); }
void keepDay(char (&day)[10], const std::string& text) {
  if (text.size() == 10) std::memcpy(day, text.data(), 10);
}

// What makes one statement whatever format wrote it: its account, day, opening and
// closing balance and what it books (amounts, directions, days), row by row or entry
// by entry (`booked`); empty for a statement without a balance of its own (a
// report), which has no such identity.
std::string sameStatementKey(const Tallied& s, const tallymar::BookedSums& booked) {
  if (!s.hasOpening && !s.hasClosing) return {};
  std::string key = s.account + '\x1f' + dayOf(s) + '\x1f';
  for (uint64_t v : {static_cast<uint64_t>(openingOf(s)), static_cast<uint64_t>(closingOf(s)), booked.a, booked.b,
                     static_cast<uint64_t>(booked.rows)})
    key += std::to_string(v) + ',';
  return key;
}

// What makes two versions of one statement: its account, number, day and opening
// balance; empty for a statement without an opening balance.
std::string versionKey(const Tallied& s) {
  if (!s.hasOpening) return {};
  return s.account + '\x1f' + s.sequence + '\x1f' + dayOf(s) + '\x1f' + std::to_string(s.opening);
}

// "file NAME, closing balance AMOUNT CCY"
std::string versionText(const std::string& file, int64_t closing, const std::string& currency) {
  std::string text = RIVIruFUNCT::Tekst(kFile) + " " + file + ", " + RIVIruFUNCT::Tekst(kClosing) + " " +
                     amountText(closing);
  if (!currency.empty()) text += " " + currency;
  return text;
}

}  // namespace

tallymar::StatementSource ImportChecks::sourceOf(const Statement& s) const {
  return {texts_[s.account], s.sequence, s.id, texts_[s.fileName]};
}

int64_t ImportChecks::deleteStatement(tallymar::db::Connection& db, const Statement& s) const {
  using tallymar::StatementTally;
  int64_t removed = 0;
  if (s.firstRow != 0) {
    auto del = db.prepare(std::string("DELETE FROM Transactions") + StatementTally::kRowsOf);
    StatementTally::bindRowsOf(del, s.firstRow, s.lastRow, sourceOf(s));
    del.run();
    removed = db.changes();
  }
  if (s.firstBalanceRow != 0) {
    auto del = db.prepare(std::string("DELETE FROM Balansen") + StatementTally::kRowsOf);
    StatementTally::bindRowsOf(del, s.firstBalanceRow, s.lastBalanceRow, sourceOf(s));
    del.run();
  }
  return removed;
}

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

ImportChecks::ImportChecks(const tallymar::JobContext& job)
    : job_(&job), skipped_(std::getenv("TALLYMAR_SKIP_IMPORT_CHECKS") != nullptr) {}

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
  if (skipped_) return;
  try {
    tallymar::db::Connection db;
    if (!db.open(dataSet, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime)) return;
    transactionsBefore_ = maxRowid(db, "Transactions");
    balancesBefore_ = maxRowid(db, "Balansen");
  } catch (const std::exception& e) {
    failure_ = e.what();
  }
}

int64_t ImportChecks::afterFile(tallymar::db::Connection& db, const fs::path& file, MessageKind kind,
                                tallymar::StatementTally* tally, std::vector<std::string>& notes) {
  if (skipped_) return 0;
  try {
    return checkFile(db, file, kind, tally, notes);
  } catch (const tallymar::db::Error& e) {
    if (e.interrupted()) throw;  // the job was cancelled: the file ends so, not as failed
    failure_ = e.what();
  } catch (const std::exception& e) {
    failure_ = e.what();
  }
  return 0;
}

std::map<size_t, int64_t> ImportChecks::finish(const fs::path& dataSet) {
  if (skipped_) return {};
  try {
    return checkAll(dataSet);
  } catch (const std::exception& e) {
    failure_ = e.what();
    return {};
  }
}

int64_t ImportChecks::checkFile(tallymar::db::Connection& db, const fs::path& file, MessageKind kind,
                                tallymar::StatementTally* tally, std::vector<std::string>& notes) {
  std::string name = file.filename().string();
  tallymar::StatementTally::Taken statements;
  if (tally) {
    // The row writer handed over every row of the file as it stored it (none when
    // the file stored none).
    statements = tally->takeStatements(db);
  } else {
    // A caller that kept no tally: the file's rows, not yet committed, are read back
    // on the connection that stored them.
    tallymar::StatementTally read;
    read.readBack(db, transactionsBefore_, maxRowid(db, "Transactions"), balancesBefore_, maxRowid(db, "Balansen"));
    statements = read.takeStatements(db);
  }

  // Room for the file's statements at once: a vector that doubles holds half as
  // much again unused, and this one holds every statement of the import.
  if (kept_.capacity() < kept_.size() + statements.size())
    kept_.reserve(std::max(kept_.size() + statements.size(), kept_.capacity() + kept_.capacity() / 2));
  int64_t removed = 0;
  auto leaveOut = [&](const Tallied& found) {
    deleteRows(db, "Transactions", found.rows);
    deleteRows(db, "Balansen", found.balanceRows);
    removed += static_cast<int64_t>(found.rows.size());
  };
  for (Tallied& found : statements) {
    std::string signature = found.account + '\x1f' + found.sequence + '\x1f' + found.id + '\x1f';
    for (uint64_t v : {found.entries.a, found.entries.b, static_cast<uint64_t>(found.entries.rows), found.balances.a,
                       found.balances.b, static_cast<uint64_t>(found.balances.rows)})
      signature += std::to_string(v) + ',';
    const KeyDigest signatureDigest = digestOf(signature);
    if (statementSignatures_.count(signatureDigest)) {
      // Read before, in this file or an earlier one.
      leaveOut(found);
      notes.push_back(StatementMessage(kSameStatement, found.account, found.id, found.sequence, name));
      continue;
    }
    statementSignatures_.insert(signatureDigest);
    const uint32_t file = static_cast<uint32_t>(fileNames_.size());

    // The same statement read from another file, written in another format or
    // layout: the same account, day, balances and entries. One format may write an
    // entry's details as entries of their own, so both ways of counting are asked.
    const std::string sameByRow = sameStatementKey(found, found.booked),
                      sameByEntry = sameStatementKey(found, found.bookedByEntry);
    const Statement* earlier = nullptr;
    for (const std::string* same : {&sameByRow, &sameByEntry}) {
      if (earlier || same->empty()) continue;
      auto known = sameStatements_.find(digestOf(*same));
      if (known == sameStatements_.end()) continue;
      if (live(known->second) && kept_[known->second].file != file) earlier = &kept_[known->second];
    }
    if (earlier) {
      leaveOut(found);
      notes.push_back(StatementMessage(kSameElsewhere, found.account, found.id, found.sequence, name) + ", " +
                      RIVIruFUNCT::Tekst(kReadBefore) + " " + fileNames_[earlier->file]);
      continue;
    }
    // Another version of it read from another file: the same account, number, day
    // and opening balance.
    const std::string version = versionKey(found);
    if (!version.empty() && versions_.count(digestOf(version)) &&
        compareVersions(db, found, name, notes) == Versions::LeftOut) {
      leaveOut(found);
      continue;
    }
    for (const std::string& same : {sameByRow, sameByEntry})
      if (!same.empty()) sameStatements_[digestOf(same)] = kept_.size();
    if (!version.empty()) versions_[digestOf(version)].push_back(kept_.size());
    Statement s;
    s.sequence = std::move(found.sequence);
    s.id = std::move(found.id);
    s.account = texts_.of(found.account);
    s.fileName = texts_.of(found.fileName);
    s.currency = texts_.of(found.currency);
    s.file = file;
    s.opening = found.opening;
    s.closing = found.closing;
    s.movements = found.movements;
    s.firstRow = found.firstRow;
    s.lastRow = found.lastRow;
    s.firstBalanceRow = found.firstBalanceRow;
    s.lastBalanceRow = found.lastBalanceRow;
    keepDay(s.firstDay, found.firstDay);
    keepDay(s.lastDay, found.lastDay);
    s.hasOpening = found.hasOpening;
    s.hasClosing = found.hasClosing;
    // An MT940 statement has a balance that opens or closes it; an MT942 report has none.
    s.kind = kind == MessageKind::Swift ? (found.balanced ? MessageKind::Statement : MessageKind::Report) : kind;
    s.swift = kind == MessageKind::Swift;
    // Only a report may be left out later by its rowids: only its rows are kept. A
    // statement a later version supersedes goes by its range and source.
    if (s.kind == MessageKind::Report)
      reportRows_[kept_.size()] = Rows{std::move(found.rows), std::move(found.balanceRows)};
    kept_.push_back(std::move(s));
  }
  fileNames_.push_back(std::move(name));
  return removed;
}

ImportChecks::Versions ImportChecks::compareVersions(tallymar::db::Connection& db, const Tallied& found,
                                                     const std::string& name, std::vector<std::string>& notes) {
  using tallymar::StatementTally;
  std::vector<std::pair<uint64_t, uint64_t>> mine;
  bool mineRead = false;
  for (size_t k : versions_.at(digestOf(versionKey(found)))) {
    if (!live(k) || kept_[k].file == fileNames_.size()) continue;
    Statement& earlier = kept_[k];
    if (!mineRead) {
      mine = StatementTally::storedEntryKeys(db, found);
      mineRead = true;
    }
    const std::vector<std::pair<uint64_t, uint64_t>> theirs =
        StatementTally::storedEntryKeys(db, earlier.firstRow, earlier.lastRow, sourceOf(earlier));
    auto heading = [&](int text) { return StatementMessage(text, found.account, found.id, found.sequence, ""); };
    const std::string earlierText =
        versionText(fileNames_[earlier.file], closingOf(earlier), texts_[earlier.currency]);
    const std::string foundText = versionText(name, closingOf(found), found.currency);
    auto fuller = [&](const std::string& kept, const std::string& leftOut) {
      notes.push_back(heading(kFullerVersionKept) + "; " + RIVIruFUNCT::Tekst(kKept) + " " + kept + "; " +
                      RIVIruFUNCT::Tekst(kLeftOut) + " " + leftOut);
    };
    if (theirs.size() < mine.size() && std::includes(mine.begin(), mine.end(), theirs.begin(), theirs.end())) {
      earlier.superseded = true;
      fuller(foundText, earlierText);
    } else if (mine.size() < theirs.size() && std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end())) {
      fuller(earlierText, foundText);
      return Versions::LeftOut;
    } else {
      notes.push_back(heading(kBothVersionsKept) + "; " + earlierText + "; " + foundText);
    }
  }
  return Versions::Kept;
}

std::map<size_t, int64_t> ImportChecks::checkAll(const fs::path& dataSet) {
  std::map<size_t, int64_t> removedPerFile;
  std::error_code ec;
  if (!fs::exists(dataSet, ec)) return removedPerFile;

  // A report is left out only when one statement of its account covers every day
  // it books or closes: a report of a day no statement holds keeps its entries.
  std::unordered_map<uint32_t, std::vector<const Statement*>> byAccount;
  for (const Statement& s : kept_)
    if (s.kind == MessageKind::Statement && !s.superseded && !dayText(s.firstDay).empty())
      byAccount[s.account].push_back(&s);
  std::vector<std::pair<Statement*, const Statement*>> covered;  // a report, and a statement that covers it
  if (!byAccount.empty()) {
    for (Statement& report : kept_) {
      if (report.kind != MessageKind::Report || dayText(report.firstDay).empty()) continue;
      auto found = byAccount.find(report.account);
      if (found == byAccount.end()) continue;
      auto by = std::find_if(found->second.begin(), found->second.end(), [&](const Statement* s) {
        return dayText(s->firstDay) <= dayText(report.firstDay) && dayText(report.lastDay) <= dayText(s->lastDay);
      });
      if (by != found->second.end()) covered.push_back({&report, *by});
    }
  }
  std::vector<Statement*> superseded;
  for (Statement& s : kept_)
    if (s.superseded && !s.removed) superseded.push_back(&s);
  if (!covered.empty() || !superseded.empty()) {
    // Every file is committed by now. What goes here needs all of them, so it cannot
    // go with any one file: the run keeps the previous data set aside until this
    // step and the summary are done, and puts it back on any stop before (a kill:
    // at the next start), so these removals are never left undone in a data set the
    // user keeps.
    tallymar::db::Connection db;
    if (!db.open(dataSet, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime))
      return removedPerFile;
    db.begin();
    // Named when the later version was read.
    for (Statement* s : superseded) {
      removedPerFile[s->file] += deleteStatement(db, *s);
      s->removed = true;
    }
    for (auto [report, by] : covered) {
      const Rows& rows = reportRows_.at(static_cast<size_t>(report - kept_.data()));
      deleteRows(db, "Transactions", rows.rows);
      deleteRows(db, "Balansen", rows.balanceRows);
      report->removed = true;
      removedPerFile[report->file] += static_cast<int64_t>(rows.rows.size());
      // The message names the formats of the files at hand: an MT942 report under
      // an MT940 statement, a CAMT.052 report under a CAMT.053 one, or a mix.
      const std::string heading = replaceAll(replaceAll(RIVIruFUNCT::Tekst(kReportCovered), "XXX",
                                                        report->swift ? "MT942" : "CAMT.052"),
                                             "YYY", by->swift ? "MT940" : "CAMT.053");
      job_->note(StatementMessage(heading, texts_[report->account], report->id, report->sequence,
                                  fileNames_[report->file]));
    }
    db.commit();
  }

  // Each statement kept: its first opening balance plus its entries against its
  // closing balance.
  for (const Statement& s : kept_) {
    if (s.removed || !s.hasOpening || !s.hasClosing) continue;
    const int64_t difference = s.closing - (s.opening + s.movements);
    if (difference == 0) continue;
    std::string text = StatementMessage(kDoesNotAddUp, texts_[s.account], s.id, s.sequence, "") + ", " +
                       RIVIruFUNCT::Tekst(kDifference) + " " + amountText(difference);
    if (!texts_[s.currency].empty()) text += " " + texts_[s.currency];
    job_->note(text);
  }
  return removedPerFile;
}

}  // namespace tallymar::jobs
