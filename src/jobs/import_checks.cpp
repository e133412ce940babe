#include "jobs/import_checks.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/database/scratch_database.h"
#include "store/dataset/reading_records.h"
#include "store/dataset/statement_rows.h"
#include "store/job/statement_notes.h"
#include "store/program/modules.h"
#include "store/statements/readings.h"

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
constexpr int kBooksTheSame = 472;
constexpr int kBanksDatesKept = 473;
constexpr int kSameElsewhere = 423;
constexpr int kReadBefore = 424;
constexpr int kFullerVersionKept = 425;
constexpr int kBothVersionsKept = 426;
constexpr int kClosing = 427;
constexpr int kKept = 428;
constexpr int kLeftOut = 429;

static_assert(static_cast<int>(MessageKind::Report) == tallymar::KeptReading::kReport &&
              static_cast<int>(MessageKind::Statement) == tallymar::KeptReading::kStatement &&
              static_cast<int>(MessageKind::Notification) == tallymar::KeptReading::kNotification);

std::atomic<bool> leftOutForMeasurement{false};

using tallymar::KeptReading;
using tallymar::ReadingRecords;
using tallymar::StatementMessage;
using tallymar::StatementReading;
using tallymar::Verdict;
using Tallied = tallymar::StatementTally::Statement;

std::string amountText(int64_t thousandths) {
  const bool negative = thousandths < 0;
  uint64_t v = negative ? static_cast<uint64_t>(-thousandths) : static_cast<uint64_t>(thousandths);
  std::string text = std::to_string(v / 1000) + "." + tallymar::zeroPad(static_cast<int64_t>(v % 1000), 3);
  if (text.back() == '0') text.pop_back();  // two decimals unless the third is used
  return (negative ? "-" : "") + text;
}

// "file NAME, closing balance AMOUNT CCY"
std::string versionText(const std::string& file, int64_t closing, const std::string& currency) {
  std::string text = RIVIruFUNCT::Tekst(kFile) + " " + file + ", " + RIVIruFUNCT::Tekst(kClosing) + " " +
                     amountText(closing);
  if (!currency.empty()) text += " " + currency;
  return text;
}

// "HEADING; kept KEPT; left out LEFTOUT": which of two readings of one statement
// stays, each named by its file (and its closing balance, where `kept` says so).
std::string keptAndLeftOut(const std::string& heading, const std::string& kept, const std::string& leftOut) {
  return heading + "; " + RIVIruFUNCT::Tekst(kKept) + " " + kept + "; " + RIVIruFUNCT::Tekst(kLeftOut) + " " + leftOut;
}
std::string fileText(const std::string& file) { return RIVIruFUNCT::Tekst(kFile) + " " + file; }

}  // namespace

ImportChecks::ImportChecks(const tallymar::JobContext& job) : job_(&job), skipped_(leftOutForMeasurement) {}

ImportChecks::~ImportChecks() = default;

void ImportChecks::LeaveOutForMeasurement() { leftOutForMeasurement = true; }

void ImportChecks::failed(const std::exception& e) {
  failure_ = e.what();
  if (records_) tallymar::db::DisownRefusedWrite(records_->db());
}

ReadingRecords& ImportChecks::records() {
  if (!records_) records_ = std::make_unique<ReadingRecords>();
  return *records_;
}

bool ImportChecks::sameAsEarlierFile(const fs::path& file) {
  const std::optional<fs::path> earlier = files_.earlierCopyOf(file);
  if (!earlier) return false;
  job_->note(RIVIruFUNCT::Tekst(kSameFile) + " " + file.filename().string() + " = " + earlier->filename().string());
  return true;
}

void ImportChecks::beginFile(tallymar::db::Connection& db, const fs::path& file, MessageKind kind,
                             tallymar::StatementTally& tally, std::vector<std::string>& notes) {
  removed_ = 0;
  stopped_ = nullptr;
  if (skipped_) return;
  // A file that failed before its end took its rows back; its records go too.
  if (fileOpen_) takeBackFile(/*rollBack=*/true);
  fileNames_.push_back(file.filename().string());
  fileOpen_ = true;
  try {
    records().beginFile();
    statementRows_ = std::make_unique<tallymar::StatementRowsRecord>(db, statementsRecorded_);
  } catch (const std::exception& e) {
    failed(e);
    return;
  }
  const uint32_t place = static_cast<uint32_t>(fileNames_.size() - 1);
  tally.onFinished([this, &db, kind, place, &notes](Tallied& found) {
    if (!failure_.empty() || stopped_) return;
    try {
      statementRows_->add(found.rows.runs(), found.balanceRows.runs());
      removed_ += checkStatement(db, found, kind, place, notes);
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

int64_t ImportChecks::endFile() {
  if (skipped_ || !fileOpen_) return 0;
  fileOpen_ = false;
  if (!stopped_ && failure_.empty()) {
    // The records its last statements held back go in with the file's (a write
    // that fails here fails the file as one while it was read would).
    try {
      records_->flush();
      statementRows_->flush();
    } catch (const tallymar::db::Error& e) {
      if (e.interrupted())
        stopped_ = std::current_exception();
      else
        failed(e);
    } catch (const std::exception& e) {
      failed(e);
    }
  }
  statementRows_.reset();
  if (stopped_ || !failure_.empty()) {
    // The file is rolled back: so are the records its statements left.
    takeBackFile(/*rollBack=*/true);
    if (stopped_) std::rethrow_exception(stopped_);
    return 0;
  }
  try {
    records_->commitFile();
  } catch (const std::exception& e) {
    failed(e);
    takeBackFile(/*rollBack=*/false);
    return 0;
  }
  return removed_;
}

void ImportChecks::takeBackFile(bool rollBack) {
  statementRows_.reset();
  if (rollBack && records_) records_->rollbackFile();
  const auto file = static_cast<uint32_t>(fileNames_.size() - 1);
  alikeFiles_.forget(file);
  fileNames_.pop_back();
}

std::map<size_t, int64_t> ImportChecks::finish(const fs::path& dataSet) {
  if (skipped_) return {};
  std::map<size_t, int64_t> removedPerFile;
  try {
    std::error_code ec;
    if (!fs::exists(dataSet, ec) || !records_) return removedPerFile;  // no file was checked
    // Every file is committed by now. What goes here needs all of them, so it cannot
    // go with any one file: the run keeps the previous data set aside until this
    // step and the summary are done, and puts it back on any stop before (a kill:
    // at the next start), so these removals are never left undone in a data set the
    // user keeps. The connection is opened for the first removal.
    tallymar::db::Connection db;
    auto dataSetOpen = [&]() -> tallymar::db::Connection& {
      if (!db.isOpen()) {
        if (!db.open(dataSet, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime))
          throw tallymar::db::Error("the data set cannot be opened: " + db.lastError(), SQLITE_CANTOPEN);
        db.begin();
      }
      return db;
    };
    // A quiet day of a file found later to be another's written twice is that one's
    // read again; else the doubt is named now.
    std::vector<int64_t> quietAgain;  // superseded once the records are read
    records_->eachQuietDay([&](int64_t later, const KeptReading& kept, const KeptReading& earlier) {
      const std::string& earlierFile = fileNames_.at(earlier.file);
      if (tallymar::quietDayAtTheEnd(alikeFiles_.contains(earlier.file, kept.file)) == Verdict::SameElsewhere) {
        quietAgain.push_back(later);
        job_->note(StatementMessage(kSameElsewhere, kept.account, kept.id, kept.number, fileNames_.at(kept.file)) +
                   ", " + RIVIruFUNCT::Tekst(kReadBefore) + " " + earlierFile);
      } else {
        job_->note(StatementMessage(kBooksTheSame, kept.account, kept.id, kept.number, fileNames_.at(kept.file)) +
                   "; " + RIVIruFUNCT::Tekst(kReadBefore) + " " + earlierFile + ", " + RIVIruFUNCT::Tekst(kStatement) +
                   " " + tallymar::StatementName(earlier.id, earlier.number));
      }
    });
    for (const int64_t later : quietAgain) records_->supersede(later);
    // A reading taken for another is left out, or kept where the account's chain
    // shows it may be a statement of its own; either is named now.
    records_->eachTwin([&](bool, const std::string& note) {
      if (!note.empty()) job_->note(note);
    });
    // Named when the later reading was read.
    records_->eachSuperseded([&](const KeptReading& s) { removedPerFile[s.file] += s.remove(dataSetOpen()); });
    records_->eachCoveredReport([&](const KeptReading& report, bool bySwift) {
      removedPerFile[report.file] += report.remove(dataSetOpen());
      // The message names the formats of the files at hand: an MT942 report under
      // an MT940 statement, a CAMT.052 report under a CAMT.053 one, or a mix.
      const std::string heading =
          replaceAll(replaceAll(RIVIruFUNCT::Tekst(kReportCovered), "XXX",
                                            report.kind == KeptReading::kNotification ? "CAMT.054"
                                            : report.swift                            ? "MT942"
                                                                                      : "CAMT.052"),
                     "YYY", bySwift ? "MT940" : "CAMT.053");
      job_->note(StatementMessage(heading, report.account, report.id, report.number, fileNames_[report.file]));
    });
    if (db.isOpen()) db.commit();
    // Each statement kept: its opening balance plus its entries against its closing balance.
    records_->eachNotAddingUp([&](const KeptReading& s) {
      const int64_t difference = tallymar::closingDifference(*s.opening, s.movements, *s.closing);
      std::string text = StatementMessage(kDoesNotAddUp, s.account, s.id, s.number, "") + ", " +
                         RIVIruFUNCT::Tekst(kDifference) + " " + amountText(difference);
      if (!s.currency.empty()) text += " " + s.currency;
      if (!s.debitsThatAddUp.empty())
        text += ", " + replaceAll(RIVIruFUNCT::Tekst(kAddsUpAsDebits), "XXX", s.debitsThatAddUp);
      job_->note(text);
    });
  } catch (const std::exception& e) {
    failed(e);
    return {};
  }
  return removedPerFile;
}

int64_t ImportChecks::checkStatement(tallymar::db::Connection& db, Tallied& found, MessageKind kind, uint32_t file,
                                     std::vector<std::string>& notes) {
  ReadingRecords& records = *records_;
  const std::string& name = fileNames_[file];
  const StatementReading reading = found.reading(file);
  auto leaveOut = [&] {
    statementRows_->takeBackLast();
    tallymar::RemoveRows(db, "Transactions", found.rows.runs());
    tallymar::RemoveRows(db, "Balansen", found.balanceRows.runs());
    return static_cast<int64_t>(found.rows.size());
  };
  auto named = [&](int text) { return StatementMessage(text, found.account, found.id, found.sequence, name); };
  const int64_t day = tallymar::dayKey(tallymar::dayOf(reading));
  if (!records.newRepeat(day, tallymar::repeatKey(reading))) {
    // Read before, in this file or an earlier one.
    notes.push_back(named(kSameStatement));
    return leaveOut();
  }

  // The readings kept before that it may be: what it books whatever wrote it and
  // under whatever number (row by row and entry by entry: one format may write an
  // entry's details as entries of their own; one key where both agree). Each is
  // judged by the rules; one that leaves it out decides, a doubt is named once.
  const int64_t entriesDay = tallymar::dayKey(tallymar::entriesDayOf(reading));
  const tallymar::BookedSums* sums[2] = {&found.booked, &found.bookedByEntry};
  std::optional<tallymar::TextDigest> same[2] = {
      tallymar::sameKey(reading, found.booked),
      found.bookedByEntry == found.booked ? std::nullopt : tallymar::sameKey(reading, found.bookedByEntry)};
  if (same[1] == same[0]) same[1].reset();
  std::vector<std::pair<int64_t, KeptReading>> candidates;
  auto candidate = [&](std::optional<std::pair<int64_t, KeptReading>> c) {
    // A reading found under two keys is judged once.
    if (c && std::none_of(candidates.begin(), candidates.end(), [&](const auto& k) { return k.first == c->first; }))
      candidates.push_back(std::move(*c));
  };
  for (size_t k = 0; k < 2; ++k)
    if (same[k]) candidate(records.lastKeptUnder(ReadingRecords::Keys::SameStatements, entriesDay, *same[k], *sums[k]));
  // A quiet statement is told from the bank's others of its day by its number.
  const std::optional<tallymar::TextDigest> version = tallymar::versionKey(reading);
  if (version && !reading.hasRows())
    for (auto& other : records.keptUnder(ReadingRecords::Keys::Versions, day, *version))
      if (tallymar::sameQuietStatement(other.second.reading(), reading)) candidate(std::move(other));
  // A format that leaves the booking day out writes the same statement under the
  // key of its value days.
  const std::optional<tallymar::TextDigest> byValue = tallymar::valueDayKey(reading);
  const int64_t valueDay = tallymar::dayKey(reading.lastValueDay);
  if (byValue)
    candidate(records.lastKeptUnder(ReadingRecords::Keys::SameStatements, valueDay, *byValue, found.bookedByValue));
  std::vector<Verdict> verdicts;
  std::optional<int64_t> quietDayOf;  // the earlier statement this quiet day may be, told at the end
  for (const auto& [place, earlier] : candidates) {
    const StatementReading before = earlier.reading();
    const bool filesAlike = alikeFiles_.contains(earlier.file, file);
    verdicts.push_back(tallymar::judge(before, reading, filesAlike));
    // Whether the two files are one written twice may be found only by a statement
    // of theirs read later: the doubt waits for the end of the import.
    if (tallymar::quietDayWaits(before, reading, verdicts.back(), filesAlike)) {
      verdicts.back() = Verdict::Distinct;
      quietDayOf = place;
    }
    alikeFiles_.weigh(before, reading, verdicts.back());
  }
  // Where it is left out, or replaces a reading kept before, the account's chain
  // decides once every file is read (ReadingRecords::twin): it is kept at `place`
  // until then.
  const int64_t place = keptCount_;
  auto doubtNote = [&](const KeptReading& earlier) {
    return named(kBooksTheSame) + "; " + RIVIruFUNCT::Tekst(kReadBefore) + " " + fileNames_.at(earlier.file) + ", " +
           RIVIruFUNCT::Tekst(kStatement) + " " + tallymar::StatementName(earlier.id, earlier.number);
  };
  std::optional<Twin> twinOf;  // the reading it was taken for
  // A reading left out replaces none kept before it.
  for (size_t i = 0; i < candidates.size() && !twinOf; ++i) {
    if (verdicts[i] != Verdict::Repeat && verdicts[i] != Verdict::SameElsewhere) continue;
    const KeptReading& earlier = candidates[i].second;
    std::string note = earlier.file == file ? named(kSameStatement)
                                            : named(kSameElsewhere) + ", " + RIVIruFUNCT::Tekst(kReadBefore) + " " +
                                                  fileNames_.at(earlier.file);
    // A reading without balances has no place in the chain to weigh.
    if (!reading.balanced()) {
      notes.push_back(std::move(note));
      return leaveOut();
    }
    twinOf = Twin{candidates[i].first, std::move(note), doubtNote(earlier)};
  }
  bool doubted = false;
  for (size_t i = 0; i < candidates.size() && !twinOf; ++i) {
    const auto& [earlierPlace, earlier] = candidates[i];
    const std::string& earlierFile = fileNames_.at(earlier.file);
    if (verdicts[i] == Verdict::BankInstead) {
      // The reading before is our own export of this one, dated by its entries:
      // the bank's keeps the account's chain, and the other goes at the end.
      records.twin(earlierPlace, place,
                   keptAndLeftOut(StatementMessage(kBanksDatesKept, found.account, found.id, found.sequence, ""),
                                  fileText(name), fileText(earlierFile)),
                   doubtNote(earlier));
    } else if (verdicts[i] == Verdict::Doubt && !doubted) {
      notes.push_back(doubtNote(earlier));
      doubted = true;
    }
  }
  if (!twinOf && version) twinOf = fullerVersionReadBefore(db, found, reading, place, *version, notes);
  // An MT940 statement has a balance that opens or closes it; an MT942 report has none.
  const MessageKind keptKind =
      kind == MessageKind::Swift ? (found.balanced ? MessageKind::Statement : MessageKind::Report) : kind;
  const std::optional<tallymar::TextDigest> report =
      keptKind == MessageKind::Report ? tallymar::reportKey(reading) : std::nullopt;
  const int64_t reportDay = tallymar::dayKey(reading.firstDay);
  if (!twinOf && report) twinOf = laterReportOfTheDay(db, found, reading, place, reportDay, *report);

  keptCount_++;
  KeptReading kept = KeptReading::of(found, reading, static_cast<int>(keptKind), kind == MessageKind::Swift);
  tallymar::WrittenBalances written;
  if (found.hasOpening) written.opening = found.opening;
  if (found.hasClosing) written.closing = found.closing;
  written.movements = found.movements;
  written.openingType = found.openingType;
  written.closingType = found.closingType;
  written.openingAssumed = found.openingAssumed;
  written.closingAssumed = found.closingAssumed;
  kept.debitsThatAddUp = tallymar::debitsThatAddUp(written);
  records.keep(place, std::move(kept));
  if (twinOf) {
    // Found by no key: it stands in no later reading's way.
    records.twin(place, twinOf->kept, twinOf->leftOutNote, twinOf->doubtNote);
    return 0;
  }
  for (const std::optional<tallymar::TextDigest>& key : same)
    if (key) records.addKey(ReadingRecords::Keys::SameStatements, entriesDay, *key, place);
  if (byValue) records.addKey(ReadingRecords::Keys::SameStatements, valueDay, *byValue, place);
  if (version) records.addKey(ReadingRecords::Keys::Versions, day, *version, place);
  if (report) records.addKey(ReadingRecords::Keys::Versions, reportDay, *report, place);
  if (quietDayOf) records.holdQuietDay(place, *quietDayOf);
  return 0;
}

std::optional<ImportChecks::Twin> ImportChecks::laterReportOfTheDay(tallymar::db::Connection& db,
                                                                   const Tallied& found,
                                                                   const StatementReading& reading, int64_t place,
                                                                   int64_t day, const tallymar::TextDigest& key) {
  using tallymar::StatementTally;
  std::vector<std::pair<int64_t, KeptReading>> others =
      records_->keptUnder(ReadingRecords::Keys::Versions, day, key);
  std::erase_if(others, [&](const auto& other) { return !tallymar::isReportOfTheDay(other.second.reading(), reading); });
  if (others.empty()) return std::nullopt;
  const auto mine = StatementTally::storedEntryKeys(db, found.rows.runs(), /*withReferences=*/true);
  const std::string heading = StatementMessage(kFullerVersionKept, found.account, found.id, found.sequence, "");
  auto note = [&](const std::string& keptFile, const std::string& leftOutFile) {
    return keptAndLeftOut(heading, fileText(keptFile), fileText(leftOutFile));
  };
  const std::string& name = fileNames_[reading.file];
  for (const auto& [earlierPlace, earlier] : others) {
    const auto theirs = StatementTally::storedEntryKeys(db, earlier.rows, /*withReferences=*/true);
    const std::string& earlierName = fileNames_[earlier.file];
    // A cumulative report lists again, under the bank's references, every entry of
    // the one before it: the later holds the earlier whole.
    const tallymar::Fuller fuller = tallymar::fullerOf(theirs, mine);
    if (fuller == tallymar::Fuller::Later)
      records_->twin(earlierPlace, place, note(name, earlierName), "");
    else if (fuller == tallymar::Fuller::Earlier)
      return Twin{earlierPlace, note(earlierName, name), ""};
  }
  return std::nullopt;
}

std::optional<ImportChecks::Twin> ImportChecks::fullerVersionReadBefore(tallymar::db::Connection& db,
                                                                       const Tallied& found,
                                                                       const StatementReading& reading, int64_t place,
                                                                       const tallymar::TextDigest& version,
                                                                       std::vector<std::string>& notes) {
  using tallymar::StatementTally;
  // The versions kept, in the order read (few: read whole before any is marked
  // superseded). One that closes where this one opens, or opens where it closes,
  // is no version but the statement before or after it in their day's chain,
  // whatever entries the two share.
  std::vector<std::pair<int64_t, KeptReading>> others = records_->keptUnder(
      ReadingRecords::Keys::Versions, tallymar::dayKey(tallymar::dayOf(reading)), version);
  std::erase_if(others, [&](const auto& other) { return !tallymar::isVersion(other.second.reading(), reading); });
  if (others.empty()) return std::nullopt;
  const tallymar::EntryKeys mine = StatementTally::storedEntryKeys(db, found.rows.runs());
  const std::string foundText =
      versionText(fileNames_[reading.file], *tallymar::closingOf(reading), found.currency);
  auto heading = [&](int text) { return StatementMessage(text, found.account, found.id, found.sequence, ""); };
  for (const auto& [earlierPlace, earlier] : others) {
    const tallymar::EntryKeys theirs = StatementTally::storedEntryKeys(db, earlier.rows);
    const std::string earlierText =
        versionText(fileNames_[earlier.file], *tallymar::closingOf(earlier.reading()), earlier.currency);
    auto fuller = [&](const std::string& kept, const std::string& leftOut) {
      return keptAndLeftOut(heading(kFullerVersionKept), kept, leftOut);
    };
    // The one left out may still be a statement of its own in the account's chain
    // (then the two book differently, and nothing needs naming).
    const tallymar::Fuller which = tallymar::fullerOf(theirs, mine);
    if (which == tallymar::Fuller::Later) {
      records_->twin(earlierPlace, place, fuller(foundText, earlierText), "");
    } else if (which == tallymar::Fuller::Earlier) {
      return Twin{earlierPlace, fuller(earlierText, foundText), ""};
    } else {
      notes.push_back(heading(kBothVersionsKept) + "; " + earlierText + "; " + foundText);
    }
  }
  return std::nullopt;
}

}  // namespace tallymar::jobs
