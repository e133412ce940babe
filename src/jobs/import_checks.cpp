#include "jobs/import_checks.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/database/scratch_database.h"
#include "store/dataset/ledger_records.h"
#include "store/dataset/statement_rows.h"
#include "store/job/statement_notes.h"
#include "store/program/modules.h"
#include "store/statements/ledger.h"
#include "store/statements/statements.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

// The numbered texts of the import's messages.
constexpr int kSameFile = 460;
constexpr int kSameStatement = 461;
constexpr int kReportCovered = 462;
constexpr int kDoesNotAddUp = 463;
constexpr int kStatement = 465;
constexpr int kDifference = 466;
constexpr int kAddsUpAsDebits = 407;
constexpr int kFile = 467;
constexpr int kEntriesReadBefore = 470;
constexpr int kReportEntriesBooked = 471;
constexpr int kBooksTheSame = 472;
constexpr int kOurExportLeftOut = 473;
constexpr int kSameElsewhere = 423;
constexpr int kReadBefore = 424;
constexpr int kFullerVersionKept = 425;
constexpr int kBothVersionsKept = 426;
constexpr int kClosing = 427;
constexpr int kKept = 428;
constexpr int kLeftOut = 429;
constexpr int kReadTwice = 474;
constexpr int kEntriesReadBeforeClosing = 480;
constexpr int kCumulativeReport = 481;

// What the ledger decided comes first, each in the order the readings were read;
// then the statements kept that do not add up.
constexpr int kVerdicts = 0;
constexpr int kNotAddingUp = 1;

std::atomic<bool> leftOutForMeasurement{false};

using tallymar::LedgerVerdict;
using tallymar::StatementMessage;
using Is = LedgerVerdict::Is;
using Why = LedgerVerdict::Why;

std::string amountText(int64_t thousandths) {
  const bool negative = thousandths < 0;
  uint64_t v = negative ? static_cast<uint64_t>(-thousandths) : static_cast<uint64_t>(thousandths);
  std::string text = std::to_string(v / 1000) + "." + tallymar::zeroPad(static_cast<int64_t>(v % 1000), 3);
  if (text.back() == '0') text.pop_back();  // two decimals unless the third is used
  return (negative ? "-" : "") + text;
}

// "HEADING; kept KEPT; left out LEFTOUT": which of two readings of one statement
// stays, each named by its file (and its closing balance, where given).
std::string keptAndLeftOut(const std::string& heading, const std::string& kept, const std::string& leftOut) {
  return heading + "; " + RIVIruFUNCT::Tekst(kKept) + " " + kept + "; " + RIVIruFUNCT::Tekst(kLeftOut) + " " + leftOut;
}
std::string fileText(const std::string& file) { return RIVIruFUNCT::Tekst(kFile) + " " + file; }

// The format a reading's message names it by.
std::string formatName(const tallymar::LedgerReading& r, bool swift) {
  using tallymar::ReadingKind;
  if (r.kind == ReadingKind::Notification) return "CAMT.054";
  if (r.kind == ReadingKind::Report) return swift ? "MT942" : "CAMT.052";
  return swift ? "MT940" : "CAMT.053";
}

}  // namespace

ImportChecks::ImportChecks(const tallymar::JobContext& job) : job_(&job), skipped_(leftOutForMeasurement) {}

ImportChecks::~ImportChecks() = default;

void ImportChecks::LeaveOutForMeasurement() { leftOutForMeasurement = true; }

void ImportChecks::failed(const std::exception& e) {
  failure_ = e.what();
  if (records_) tallymar::db::DisownRefusedWrite(records_->db());
}

tallymar::LedgerRecords& ImportChecks::records() {
  if (!records_) records_ = std::make_unique<tallymar::LedgerRecords>();
  return *records_;
}

bool ImportChecks::sameAsEarlierFile(const fs::path& file) {
  const std::optional<fs::path> earlier = files_.earlierCopyOf(file);
  if (!earlier) return false;
  job_->note(RIVIruFUNCT::Tekst(kSameFile) + " " + file.filename().string() + " = " + earlier->filename().string());
  return true;
}

void ImportChecks::abandonFile() {
  if (!fileOpen_) return;
  fileOpen_ = false;
  tally_ = nullptr;
  try {
    if (records_) records_->rollbackFile();
  } catch (const std::exception& e) {
    failed(e);
  }
  fileNames_.pop_back();
}

void ImportChecks::beginFile(const fs::path& file, const std::string& code, MessageKind kind,
                             tallymar::StatementTally& tally) {
  stopped_ = nullptr;
  if (skipped_) return;
  // A file that failed before its end took its rows back; its records go too.
  abandonFile();
  fileNames_.push_back(file.filename().string());
  fileOpen_ = true;
  tally_ = &tally;
  try {
    records().beginFile();
  } catch (const std::exception& e) {
    failed(e);
    return;
  }
  const auto place = static_cast<uint32_t>(fileNames_.size() - 1);
  const tallymar::Writer writer = tallymar::writerOfFormat(code);
  tally.onLineNames(
      [this](const tallymar::StatementTally::Statement& statement) {
        if (!failure_.empty() || stopped_) return;
        try {
          records_->lineNames(statement);
        } catch (const tallymar::db::Error& error) {
          if (error.interrupted())
            stopped_ = std::current_exception();
          else
            failed(error);
        } catch (const std::exception& error) {
          failed(error);
        }
      });
  tally.onFinished([this, kind, place, writer](tallymar::StatementTally::Statement& found) {
    if (!failure_.empty() || stopped_) return;
    try {
      records_->keep(found, place, kind, writer);
    } catch (const tallymar::db::Error& e) {
      if (e.interrupted())
        stopped_ = std::current_exception();  // the job was cancelled: the file ends so, not as failed
      else
        failed(e);
    } catch (const std::exception& e) {
      failed(e);
    }
  });
}

void ImportChecks::endFile() {
  if (skipped_ || !fileOpen_) return;
  if (!stopped_ && failure_.empty()) {
    // A write that fails here fails the file as one while it was read would.
    try {
      records_->commitFile(tally_ != nullptr && tally_->ours());
      fileOpen_ = false;
      tally_ = nullptr;
      return;
    } catch (const tallymar::db::Error& e) {
      if (e.interrupted())
        stopped_ = std::current_exception();
      else
        failed(e);
    } catch (const std::exception& e) {
      failed(e);
    }
  }
  // The file is rolled back: so are the records its statements left.
  abandonFile();
  if (stopped_) std::rethrow_exception(stopped_);
}

void ImportChecks::tell(const std::string& account, const std::vector<tallymar::LedgerReading>& readings,
                        const std::vector<tallymar::WindowPlace>& places, const std::vector<LedgerVerdict>& verdicts,
                        size_t i) {
  // Told once every account is judged, in the order the readings were read.
  auto note = [&](const std::string& text) { records_->say(kVerdicts, places[i].place, text); };
  const LedgerVerdict& v = verdicts[i];
  if (v.why == Why::None) return;
  const tallymar::LedgerReading& r = readings[i];
  const std::string& file = fileNames_.at(r.file);
  auto named = [&](int text, const tallymar::LedgerReading& s) {
    return StatementMessage(text, account, s.id, s.number, fileNames_.at(s.file));
  };
  // A reading kept in doubt beside one that was left out since is in doubt beside
  // what that one was left out for.
  size_t partner = v.other;
  if (v.why == Why::Doubt || v.why == Why::BothVersions)
    for (size_t steps = 0; partner != LedgerVerdict::kNone && verdicts[partner].is == Is::LeftOut; ++steps)
      partner = steps < verdicts.size() ? verdicts[partner].other : LedgerVerdict::kNone;
  if (partner == i) partner = LedgerVerdict::kNone;
  const bool hasOther = partner != LedgerVerdict::kNone;
  const tallymar::LedgerReading* other = hasOther ? &readings[partner] : nullptr;
  const std::string otherFile = other ? fileNames_.at(other->file) : std::string();
  // Whether the other was read before it (its file earlier, or earlier in one file).
  const bool readBefore = other && places[partner].place < places[i].place;
  const std::string where = other ? ", " + RIVIruFUNCT::Tekst(readBefore ? kReadBefore : kKept) + " " + otherFile : "";
  auto versionText = [&](const tallymar::LedgerReading& s) {
    std::string text = fileText(fileNames_.at(s.file)) + ", " + RIVIruFUNCT::Tekst(kClosing) + " " +
                       amountText(s.closingBalance().value_or(0));
    if (!s.currency.empty()) text += " " + s.currency;
    return text;
  };
  auto heading = [&](int text) { return StatementMessage(text, account, r.id, r.number, ""); };
  // A statement of ours and the bank's reading of it are named by the bank's number.
  const tallymar::LedgerReading& subject = r.ours && other && !other->ours ? *other : r;
  switch (v.why) {
    case Why::None: return;
    case Why::Doubt:
      if (!other) return;
      note(named(kBooksTheSame, r) + "; " + RIVIruFUNCT::Tekst(readBefore ? kReadBefore : kFile) + " " + otherFile +
           ", " + RIVIruFUNCT::Tekst(kStatement) + " " + tallymar::StatementName(other->id, other->number));
      return;
    case Why::BothVersions:
      if (!other) return;
      note(heading(kBothVersionsKept) + "; " + versionText(*other) + "; " + versionText(r));
      return;
    case Why::Version:
      if (!other) return;
      note(keptAndLeftOut(heading(kFullerVersionKept), versionText(*other), versionText(r)));
      return;
    case Why::CumulativeReport:
      if (!other) return;
      if (v.is == Is::Shortened) break;
      note(keptAndLeftOut(heading(kCumulativeReport), fileText(otherFile), fileText(file)));
      return;
    case Why::OurExport:
      if (!other) return;
      note(keptAndLeftOut(StatementMessage(kOurExportLeftOut, account, subject.id, subject.number, ""),
                          fileText(otherFile), fileText(file)));
      return;
    case Why::CoveredReport:
      if (v.is == Is::Shortened) break;
      note(StatementMessage(replaceAll(replaceAll(RIVIruFUNCT::Tekst(kReportCovered), "XXX", formatName(r, places[i].swift)),
                                             "YYY", other ? formatName(*other, places[partner].swift) : "CAMT.053"),
                                  account, r.id, r.number, file));
      return;
    case Why::Repeat:
    case Why::SameStatement:
    case Why::RepeatedDownload:
      if (v.is == Is::Shortened) break;
      // The other was read after it: both named, as they were read.
      if (other && !readBefore)
        note(keptAndLeftOut(named(kReadTwice, subject), fileText(otherFile), fileText(file)));
      // Written alike: in its own file, or by one writer under one number. Else read
      // before from the other's file, written otherwise.
      else if (!other || other->file == r.file ||
               (other->writer == r.writer && other->number == r.number && other->ours == r.ours))
        note(named(kSameStatement, r));
      else
        note(named(kSameElsewhere, r) + ", " + RIVIruFUNCT::Tekst(kReadBefore) + " " + otherFile);
      return;
  }
  // Shortened: how many of its bookings were left out, and where they were read.
  const std::string count = std::to_string(v.rowsLeftOutCount);
  if (v.why == Why::RepeatedDownload || r.openingDerived) {
    note(StatementMessage(replaceAll(RIVIruFUNCT::Tekst(v.closing ? kEntriesReadBeforeClosing : kEntriesReadBefore),
                                     "XXX", count),
                          account, r.id, r.number, file) +
         where);
  } else {
    note(StatementMessage(
                   replaceAll(replaceAll(RIVIruFUNCT::Tekst(kReportEntriesBooked), "XXX", count), "YYY",
                              formatName(r, places[i].swift)),
                   account, r.id, r.number, file) +
         where);
  }
}

std::map<size_t, int64_t> ImportChecks::finish(const fs::path& dataSet) {
  if (skipped_) return {};
  abandonFile();
  std::map<size_t, int64_t> removedPerFile;
  try {
    std::error_code ec;
    if (!fs::exists(dataSet, ec) || !records_) return removedPerFile;  // no file was checked
    // Every file is committed by now. What goes here needs all of them, so it cannot
    // go with any one file: the run keeps the previous data set aside until this
    // step and the summary are done, and puts it back on any stop before (a kill:
    // at the next start), so these removals are never left undone in a data set the
    // user keeps. The connection is opened for the first change.
    tallymar::db::Connection db;
    auto dataSetOpen = [&]() -> tallymar::db::Connection& {
      if (!db.isOpen()) {
        if (!db.open(dataSet, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime))
          throw tallymar::db::Error("the data set cannot be opened: " + db.lastError(), SQLITE_CANTOPEN);
        db.begin();
      }
      return db;
    };
    // Its statements prepared once for every reading left out or shortened.
    std::optional<tallymar::RowRemoval> removal;
    auto removeWith = [&]() -> tallymar::RowRemoval& {
      if (!removal) removal.emplace(dataSetOpen());
      return *removal;
    };
    // Where the walk of the account judged stands after each window.
    tallymar::LedgerCarry carry;
    bool lastOfAccount = true;
    records_->eachWindow(dataSetOpen(), [&](const std::string& account, std::vector<tallymar::LedgerReading>& readings,
                                            const std::vector<tallymar::WindowPlace>& places,
                                            tallymar::EntrySource& entries,
                                            const std::vector<tallymar::LedgerReading>& next) {
      if (lastOfAccount) carry = {};
      lastOfAccount = next.empty();
      const std::vector<LedgerVerdict> verdicts = tallymar::judgeWindow(readings, entries, carry, next);
      for (size_t i = 0; i < readings.size(); ++i) {
        const LedgerVerdict& v = verdicts[i];
        const tallymar::LedgerReading& r = readings[i];
        tell(account, readings, places, verdicts, i);
        if (v.is == Is::LeftOut) {
          removedPerFile[r.file] += removeWith().remove(records_->kept(places[i], r));
          continue;
        }
        std::optional<int64_t> opening = r.opening, closing = r.closing;
        int64_t movements = r.movements;
        if (v.is == Is::Shortened) {
          // The download's opening (or closing) follows from the bookings it keeps, on
          // the day they begin (end).
          removedPerFile[r.file] += removeWith().shorten(records_->kept(places[i], r), v);
          if (v.opening && closing) {
            opening = v.opening;
            movements = *closing - *v.opening;
          }
          if (v.closing && opening) {
            closing = v.closing;
            movements = *v.closing - *opening;
          }
        }
        // Each statement kept: its opening balance plus its entries against its closing balance.
        if (opening && closing && !tallymar::addsUp(*opening, movements, *closing)) {
          const int64_t difference = tallymar::closingDifference(*opening, movements, *closing);
          std::string text = StatementMessage(kDoesNotAddUp, account, r.id, r.number, "") + ", " +
                             RIVIruFUNCT::Tekst(kDifference) + " " + amountText(difference);
          if (!r.currency.empty()) text += " " + r.currency;
          const std::string debits = records_->kept(places[i], r).debitsThatAddUp;
          if (!debits.empty()) text += ", " + replaceAll(RIVIruFUNCT::Tekst(kAddsUpAsDebits), "XXX", debits);
          records_->say(kNotAddingUp, places[i].place, text);
        }
      }
    });
    if (db.isOpen()) db.commit();
    records_->eachSaid([&](std::string_view text) { job_->note(std::string(text)); });
  } catch (const std::exception& e) {
    failed(e);
    return {};
  }
  return removedPerFile;
}

}  // namespace tallymar::jobs
