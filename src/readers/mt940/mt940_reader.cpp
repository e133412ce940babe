// The MT940/MT942 reader: one run reads one statement file into Transactions and
// Balansen inside one database transaction. The lines are walked once through the
// sections of a statement (account, statement number, opening balance, entries,
// closing balance); each ":61:" statement line with its ":86:" information text
// becomes one Transactions row, and each MT940 opening and closing balance one
// Balansen row.
#include <string>
#include <string_view>

#include "readers/mt940/dialect.h"
#include "readers/mt940/mt940_entry.h"
#include "readers/mt940/mt940_lines.h"
#include "readers/mt940/mt940_text.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"

namespace tallymar::mt940 {
namespace {

enum SectionState {
  AwaitAccount = 1,
  AwaitStatementNumber = 2,
  AwaitOpeningBalance = 3,
  InEntries = 4,
  AwaitClosingBalance = 5,
};

void appendError(const std::string& text) {
  CAMTMT940::sERROR.with([&](std::string& all) {
    if (!all.empty()) all.append("\n\n").append(87, '-').append("\n\n");
    all += text;
  });
}

std::string insertSql(std::string_view table, const std::string_view* columns, size_t count) {
  std::string sql("INSERT INTO ");
  sql.append(table).append(" (");
  std::string marks;
  for (size_t i = 0; i < count; ++i) {
    if (i) {
      sql += ", ";
      marks += ", ";
    }
    sql += columns[i];
    marks += "?";
  }
  return sql.append(") VALUES (").append(marks).append(")");
}

constexpr std::string_view kBalanceColumns[] = {"StmtIBAN", "Tp",    "Amt",
                                                "Ccy",      "CdtDbtInd", "Dt",
                                                "StmtId",   "StmtElctrncSeqNb", "FileName"};

class Run {
 public:
  Run(CAMTMT940class& facade, bool mt942, std::string fileName, db::Connection& db)
      : facade_(facade),
        mt942_(mt942),
        fileName_(std::move(fileName)),
        insertTransaction_(db.prepare(insertSql("Transactions", kColumnNames.data(), kColumnNames.size()))),
        insertBalance_(db.prepare(insertSql("Balansen", kBalanceColumns, std::size(kBalanceColumns)))) {}

  // Reads the whole file; false when the job was cancelled. A failure inside the
  // line loop ends the loop with a message (failedAt() then says where); a file
  // that cannot be opened or read throws tallymar::Failure.
  bool execute() {
    try {
      // A first pass counts the lines for the progress total, so the second pass
      // can stream them.
      LineReader counter(facade_.fFile);
      CAMTMT940::sBANKstatus = std::string("START");
      std::string line;
      int64_t count = 0;
      while (counter.next(line)) {
        if (CAMTMT940::bCancel) return false;
        ++count;
      }
      lastPosition_ = count - 1;
      CAMTMT940::iBANKtotal = lastPosition_;
      CAMTMT940::sBANKstatus = std::string("TRAN");

      LineWindow window(facade_.fFile);
      lines_ = &window;
      try {
        while (!window.atEnd()) {
          if (CAMTMT940::bCancel) return false;
          if (window.index() == 0)
            entry_.dialect = detectDialect(window.current(), window.hasNext() ? &window.next() : nullptr);
          dispatch();
          window.advance();
        }
      } catch (const tallymar::Failure&) {
        throw;
      } catch (const tallymar::Cancelled&) {
        throw;
      } catch (...) {
        reportLoopFailure();
      }
      return true;
    } catch (const tallymar::Cancelled&) {
      return false;
    }
  }

 private:
  // ---- dispatch by section ----

  void dispatch() {
    const std::string& line = lines_->current();
    switch (state_) {
      case AwaitAccount:
        if (hasTag(line, ":25:")) {
          accountLine(line);
          state_ = AwaitStatementNumber;
        }
        if (hasTag(line, ":20:")) referenceLine(line);
        break;
      case AwaitStatementNumber:
        if (hasTag(line, ":28:") || hasTag(line, ":28C")) {
          number_ = trimmed(mid(line, hasTag(line, ":28C") ? 6 : 5));
          state_ = AwaitOpeningBalance;
        }
        break;
      case AwaitOpeningBalance:
        if (!mt942_ && (hasTag(line, ":60F") || hasTag(line, ":60M"))) {
          openingBalance(line);
          state_ = InEntries;
          closingAfterOpening();
        } else if (mt942_ && hasTag(line, ":34F")) {
          floorLimit(line);
          state_ = InEntries;
          closingAfterOpening();
        }
        break;
      case InEntries:
        if (hasTag(line, ":61:")) statementLine();  // may move onto later lines
        closingLookAhead();
        break;
      case AwaitClosingBalance:
        if (!mt942_ && (hasTag(line, ":62F") || hasTag(line, ":62M"))) {
          closingBalance(line);
          state_ = AwaitAccount;
        } else if (mt942_ && (hasTag(line, ":90D") || hasTag(line, ":90C"))) {
          state_ = AwaitAccount;
        }
        break;
    }
  }

  bool isClosingTag(std::string_view line) const {
    return mt942_ ? hasTag(line, ":90D") || hasTag(line, ":90C") : hasTag(line, ":62F") || hasTag(line, ":62M");
  }
  // The tags that end an entry: its row is stored and its gathering stops.
  bool isEntryEnd(std::string_view line) const { return hasTag(line, ":61:") || isClosingTag(line); }

  // After each line among the entries: the statement ends when the closing tag follows.
  void closingLookAhead() {
    if (isClosingTag(lines_->next())) state_ = AwaitClosingBalance;
  }

  // A statement without entries has its closing line right after its opening
  // balance; without this look the closing line would pass unseen and the next
  // statement's header and entries would be read as entries of this one.
  void closingAfterOpening() {
    if (lines_->hasNext() && isClosingTag(lines_->next())) state_ = AwaitClosingBalance;
  }

  // ---- statement header and balances ----

  void accountLine(std::string_view line) {
    account_ = trimmed(mid(line, 5));
    if (entry_.dialect == kTriodos) removeFirst(account_, "TRIODOSBANK/");
    if (entry_.dialect == kIngOld && istartsWith(account_, "FR")) entry_.dialect = kIngFrance;
  }

  void referenceLine(std::string_view line) {
    if (entry_.dialect == kIng) statementDate_ = facade_.sConvDatumMT940(std::string(mid(line, 6, 6)), "");
    else if (entry_.dialect == kRabobank) statementDate_ = facade_.sConvDatumMT940(std::string(right(line, 6)), "");
  }

  // Some banks write the currency behind the account (":25:NL20INGB0001234567EUR").
  // Only such a trailing currency goes; the same letters inside an account stay.
  void takeCurrency(std::string_view currency) {
    currency_ = currency;
    if (iendsWith(account_, currency_)) account_.erase(account_.size() - currency_.size());
    account_ = trimmed(account_);
    CAMTMT940::NoteAccount(account_);
  }

  void openingBalance(std::string_view line) {
    takeCurrency(mid(line, 13, 3));
    storeBalance("PRCD", line);
  }

  void floorLimit(std::string_view line) { takeCurrency(mid(line, 6, 3)); }

  void closingBalance(std::string_view line) { storeBalance("CLBD", line); }

  // Balance lines: tag, colon, mark (6), date YYMMDD (7-12), currency (13-15),
  // amount with a decimal comma (16 on).
  void storeBalance(std::string_view type, std::string_view line) {
    const std::string date = facade_.sConvDatumMT940(std::string(mid(line, 7, 6)), "");
    const std::string amount = facade_.sConvAmntMT940(std::string(mid(line, 16)));
    auto& st = insertBalance_;
    st.reset();
    st.bind(1, account_);
    st.bind(2, type);
    st.bind(3, amount);
    st.bind(4, currency_);
    st.bind(5, iequals(mid(line, 6, 1), "C") ? "CRDT" : "DBIT");
    st.bind(6, date);
    st.bind(7, number_);
    st.bind(8, number_);
    st.bind(9, fileName_);
    st.run();
  }

  // ---- statement line, information text, storing ----

  void statementLine() {
    Entry& e = entry_;
    PendingRow& row = e.row;
    row.clear();
    e.info.clear();
    e.descriptionFound = false;

    const int64_t entryNumber = ++CAMTMT940::iNTRYcount;
    ++CAMTMT940::iBANKcurrent;
    row.set(NTRYcount, std::to_string(entryNumber));
    row.set(StmtId, number_);
    row.set(StmtElctrncSeqNb, number_);
    row.set(StmtIBAN, account_);
    row.set(StmtCcy, currency_);
    row.set(StmtCreDtTm, statementDate_);
    row.set(Details, "false");
    row.set(FileName, fileName_);

    statementLine_ = lines_->current();
    const std::string_view line = statementLine_;
    // Subfields are read at base positions shifted by `shift`: value date (5),
    // optional entry date (11), mark (15, "R" makes it two letters), an optional
    // funds-code letter, then the amount up to the transaction type ("N" or "F").
    int64_t shift = 0;
    if (mid(line, 5, 1) == " ") shift = -1;
    auto at = [&](int64_t base) { return static_cast<size_t>(base - shift); };
    auto isDigit = [](std::string_view c) { return !c.empty() && c[0] >= '0' && c[0] <= '9'; };

    const std::string bookingDate = facade_.sConvDatumMT940(std::string(mid(line, at(5), 6)), "");
    row.set(BookgDt, bookingDate);
    if (isDigit(mid(line, at(11), 1))) {
      row.set(ValDt, facade_.sConvDatumMT940(std::string(mid(line, at(11), 4)), bookingDate));
    } else {
      shift += 4;
      row.set(ValDt, bookingDate);
    }
    e.mark = mid(line, at(15), 1);
    if (iequals(e.mark, "R")) {
      e.mark = mid(line, at(15), 2);
      shift -= 1;
    }
    row.set(CdtDbtInd, iequals(e.mark, "C") || iequals(e.mark, "RD") ? "CRDT" : "DBIT");
    size_t amountStart = at(16);
    if (!isDigit(mid(line, amountStart, 1))) ++amountStart;
    std::string_view amount = mid(line, amountStart);
    for (size_t k = 0; k < amount.size(); ++k) {
      if (lowerAscii(amount[k]) == 'n' || lowerAscii(amount[k]) == 'f') {
        amount = amount.substr(0, k);
        break;
      }
    }
    row.set(Amt, facade_.sConvAmntMT940(std::string(amount)));

    // A line right after the statement line that is no tag line belongs to it.
    if (lines_->next()[0] != ':') {
      lines_->advance();
      const std::string_view extra = trimmed(lines_->current());
      switch (e.dialect) {
        case kRabobank: row.set(PartyIBAN, extra); break;
        case kIng:
        case kIngOld: e.info.assign(extra); break;
        case kAsnSns: row.set(PartyNm, extra); break;
        default: break;
      }
    }
    if (e.dialect == kAsnSns || e.dialect == kTriodos) separator_ = "|";

    gatherInformation();
    describe(e);
    row.set(AddtlNtryInf, e.info);
    if (isEntryEnd(lines_->next())) {
      ++CAMTMT940::iDETAILcount;
      storeTransaction();
    }
  }

  // The ":86:" lines of the entry and everything up to the next entry or closing
  // tag, each behind the separator. A line followed by another ":86:" line loses
  // its first four characters (its own tag); the last line keeps them.
  void gatherInformation() {
    if (!hasTag(lines_->next(), ":86:")) return;
    for (;;) {
      if (CAMTMT940::bCancel) throw tallymar::Cancelled{};
      lines_->advance();
      const std::string& gathered = lines_->current();
      const bool followedByTag = hasTag(lines_->next(), ":86:");
      entry_.info += separator_;
      entry_.info.append(followedByTag ? mid(gathered, 5) : std::string_view(gathered));
      if (isEntryEnd(lines_->next())) return;
    }
  }

  // The values are bound without a copy: the row outlives the insert.
  void storeTransaction() {
    const PendingRow& row = entry_.row;
    sqlite3_stmt* st = insertTransaction_.handle();
    sqlite3_reset(st);
    for (int c = 0; c < kColumnCount; ++c) {
      const std::string& value = row.get(static_cast<Col>(c));
      const int rc = row.isSet(static_cast<Col>(c))
                         ? sqlite3_bind_text64(st, c + 1, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8)
                         : sqlite3_bind_null(st, c + 1);
      if (rc != SQLITE_OK) throw db::Error("bind", rc);
    }
    insertTransaction_.run();
  }

  void reportLoopFailure() {
    std::string text("Er is een fout opgetreden bij regel ");
    text.append(std::to_string(lines_->index()))
        .append(" van totaal ")
        .append(std::to_string(lastPosition_))
        .append(" regels. Dit betreft transactie met datum : ")
        .append(entry_.row.get(BookgDt))
        .append(" en met bedrag : ")
        .append(entry_.row.get(Amt))
        .append(" en in bestand: ")
        .append(fileName_)
        .append("\n\n")
        .append(statementLine_)
        .append("\n\n")
        .append(entry_.info);
    appendError(text);
    failedAt_ = lines_->index();
  }

 public:
  // The line (counted from 0) at which the line loop failed; -1 when it did not.
  int64_t failedAt() const { return failedAt_; }

 private:
  int64_t failedAt_ = -1;

  CAMTMT940class& facade_;
  const bool mt942_;
  const std::string fileName_;
  db::Statement insertTransaction_;
  db::Statement insertBalance_;
  LineWindow* lines_ = nullptr;
  int64_t lastPosition_ = -1;

  SectionState state_ = AwaitAccount;
  std::string account_, currency_, number_, statementDate_;
  std::string separator_;
  std::string statementLine_;
  Entry entry_;
};

void reportFileFailure(const std::string& fileName, const std::string& reason) {
  std::string text("Er is een fout opgetreden bij het inlezen van bestand: ");
  appendError(text.append(fileName).append("\n\n").append(reason));
}

}  // namespace
}  // namespace tallymar::mt940

// Reads fFile into fDatabase. The rows of one file go in one transaction. A
// failure among the lines is reported in CAMTMT940::sERROR and ends the reading;
// like a file that cannot be read, or a transaction that cannot be begun or
// committed, it leaves nothing of the file behind: no row, no count, no account.
// The done flag is set in every case.
tallymar::Outcome CAMTMT940class::ReadMT940(bool isMT942) {
  using namespace tallymar::mt940;
  tallymar::db::Connection& db = CAMTMT940::DBbf;
  const std::string fileName = fFile.filename().string();
  db = tallymar::db::Connection();
  if (!db.open(fDatabase, /*create=*/false)) {
    CAMTMT940::bBANKklaar = true;
    return tallymar::Outcome::Failed("Kan geen verbinding maken met de database / Can't connect to database. " +
                                     db.lastError());
  }
  const int64_t entriesBefore = CAMTMT940::iNTRYcount;
  const int64_t detailsBefore = CAMTMT940::iDETAILcount;
  const size_t accountsBefore = CAMTMT940::sIBANread.size();
  tallymar::Outcome outcome;
  try {
    db.begin();
    bool finished = false;
    int64_t failedAt = -1;
    {
      Run run(*this, isMT942, fileName, db);
      finished = run.execute();
      failedAt = run.failedAt();
    }
    if (!finished) {
      outcome = tallymar::Outcome::Cancelled();
    } else if (failedAt >= 0) {
      tallymar::Place place;
      place.line = failedAt + 1;
      outcome = tallymar::Outcome::Failed("Er is een fout opgetreden bij regel " + std::to_string(failedAt) +
                                              " / read error at line " + std::to_string(failedAt + 1),
                                          place);
    } else {
      db.commit();
    }
  } catch (const tallymar::Failure& e) {
    reportFileFailure(fileName, std::string("Het bestand ").append(e.what()).append("."));
    outcome = tallymar::Outcome::Failed(std::string("Het bestand ").append(e.what()).append("."), e.place());
  } catch (const std::exception& e) {
    reportFileFailure(fileName, e.what());
    outcome = tallymar::Outcome::Failed(e.what());
  }
  if (!outcome.done()) {
    db.rollback();
    CAMTMT940::iNTRYcount = entriesBefore;
    CAMTMT940::iDETAILcount = detailsBefore;
    if (CAMTMT940::sIBANread.size() > accountsBefore) CAMTMT940::sIBANread.resize(accountsBefore);
  }
  db.close();
  CAMTMT940::bBANKklaar = true;
  return outcome;
}
