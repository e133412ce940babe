// The MT940/MT942 reader: one run reads one statement file into Transactions and
// Balansen inside one database transaction. The lines are walked once through the
// sections of a statement (account, statement number, opening balance, entries,
// closing balance); each ":61:" statement line with its ":86:" information text
// becomes one Transactions row, and each MT940 opening and closing balance one
// Balansen row.
//
// An entry runs from its ":61:" line to the next ":61:" or the closing balance.
// Lines without a tag right after ":61:" are its supplementary details wrapped
// onto further lines; a tag the reader does not know (":NS:" and the like) is
// passed over with its own lines, and the entry it follows is still stored.
//
// A file is taken whole or refused: a statement that stops before its closing
// balance (at the end of the file or at a message end), a file without any
// statement, or an amount that is not written as an MT940 amount or cannot be stored as
// written is a read error of the file, and nothing of it is kept. The end of the
// file after a complete statement ends its message, with or without its "-".
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "readers/mt940/dialect.h"
#include "readers/mt940/mt940_entry.h"
#include "readers/mt940/mt940_formats.h"
#include "readers/mt940/mt940_lines.h"
#include "readers/mt940/mt940_text.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/job_frame.h"
#include "store/modules.h"
#include "store/text_helpers.h"
#include "support/error_module.h"

namespace tallymar::mt940 {
namespace {

enum SectionState {
  AwaitAccount = 1,
  AwaitStatementNumber = 2,
  AwaitOpeningBalance = 3,
  InEntries = 4,
  AwaitClosingBalance = 5,
};

// The user cancelled the job.
struct Cancelled {};

// The file is not a whole, readable statement file; nothing of it is kept.
struct Rejected {
  std::string reason;
  bool inReaderMessages = false;  // already told in CAMTMT940::sERROR
};

// A tag line: ":" followed by two or three letters or digits and ":" (":61:",
// ":62F:", ":NS:"). Any other line continues the field before it.
bool isTagLine(std::string_view line) {
  if (line.size() < 4 || line[0] != ':') return false;
  size_t i = 1;
  while (i < line.size() && i <= 4 && std::isalnum(static_cast<unsigned char>(line[i]))) ++i;
  return i >= 3 && i < line.size() && line[i] == ':';
}

// The end of a message in a SWIFT envelope ("-}") or of a bank's message ("-").
bool isMessageEnd(std::string_view line) {
  const std::string_view t = trimmed(line);
  return t == "-" || t.starts_with("-}");
}

// The amount subfield as it stands, or a rejection naming the line. MT940 writes
// an amount as digits with one decimal comma and no sign (the debit/credit mark
// is the sign); it is taken only when it is stored exactly as written: at most 15
// significant digits and no digit other than 0 past the second decimal.
std::string_view checkedAmount(std::string_view text, int64_t lineIndex) {
  const std::string_view t = trimmed(text);
  auto refuse = [&](std::string_view why) {
    return Rejected{"Regel / line " + std::to_string(lineIndex + 1) + ": bedrag / amount " + quotedValue(t) + " " +
                    std::string(why)};
  };
  const bool digitsAndComma = !t.empty() && t[0] >= '0' && t[0] <= '9' && t.find(',') != std::string_view::npos &&
                              t.find_first_not_of("0123456789,") == std::string_view::npos;
  const std::optional<DecimalAmount> amount = digitsAndComma ? parseDecimalAmount(t, ",") : std::nullopt;
  if (!amount) {
    if (digitsAndComma && t.find(',') == t.rfind(','))
      throw refuse("heeft meer dan 15 cijfers / has more than 15 digits");
    throw refuse("is geen decimaal bedrag / is not a decimal amount");
  }
  if (!fitsTwoDecimals(*amount)) throw refuse("heeft meer dan twee decimalen / has more than two decimals");
  return t;
}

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

  // The job the file is read for: its cancel token and progress.
  const tallymar::JobContext& job() const { return *facade_.job; }

  // Reads the whole file; false when the job was cancelled. A failure inside the
  // line loop ends the loop with a message and keeps the rows stored before it;
  // a file that cannot be opened or read throws tallymar::Failure.
  bool execute() {
    try {
      // A first pass counts the lines for the progress total, so the second pass
      // can stream them.
      LineReader counter(facade_.fFile);
      job().phase("START");
      int64_t count = 0;
      while (counter.skip()) {
        if (job().cancelled()) return false;
        ++count;
      }
      lastPosition_ = count - 1;
      job().total(lastPosition_);
      job().phase("TRAN");

      LineWindow window(facade_.fFile);
      lines_ = &window;
      try {
        while (!window.atEnd()) {
          if (job().cancelled()) return false;
          if (window.index() == 0)
            entry_.dialect = detectDialect(window.current(), window.hasNext() ? &window.next() : nullptr);
          dispatch();
          window.advance();
        }
        checkComplete();
      } catch (const tallymar::Failure&) {
        throw;
      } catch (const Cancelled&) {
        throw;
      } catch (const Rejected&) {
        throw;
      } catch (...) {
        // A file that fails halfway is not read: what came before the failure
        // is no statement the user can rely on.
        throw Rejected{reportLoopFailure(), true};
      }
      return true;
    } catch (const Cancelled&) {
      return false;
    }
  }

 private:
  // ---- dispatch by section ----

  void dispatch() {
    const std::string& line = lines_->current();
    // Inside a SWIFT envelope only "-}" ends the message; a lone "-" there is a
    // cut "-}" or text.
    if (envelopeOpen_ ? trimmed(line).starts_with("-}") : isMessageEnd(line)) {
      messageEnd();
      return;
    }
    if (line.find("{4:") != std::string::npos) envelopeOpen_ = true;
    switch (state_) {
      case AwaitAccount:
        if (hasTag(line, ":25:")) {
          accountLine(line);
          state_ = AwaitStatementNumber;
        }
        if (hasTag(line, ":20:")) {
          referenceLine(line);
          statementBegun_ = true;
        }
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
        } else if (mt942_ && hasTag(line, ":34F")) {
          floorLimit(line);
          state_ = InEntries;
        }
        break;
      case InEntries:
      case AwaitClosingBalance:
        entryLine(line);
        break;
    }
  }

  // A line among the entries: a statement line opens the next entry, the
  // closing line ends the last one and the statement, ":86:" lines and lines
  // without a tag belong to the open entry, and any other tag is passed over.
  void entryLine(const std::string& line) {
    if (isClosingTag(line)) {
      endEntry();
      if (!mt942_) closingBalance(line);
      state_ = AwaitAccount;
      statementBegun_ = false;
      ++statementsRead_;
      return;
    }
    if (hasTag(line, ":61:")) {
      endEntry();
      statementLine();
      inSupplementary_ = true;
      return;
    }
    if (!isTagLine(line)) {
      if (entryOpen_ && inSupplementary_) supplementaryLine(line);
      return;
    }
    inSupplementary_ = false;
    if (entryOpen_ && hasTag(line, ":86:")) gatherInformation();
  }

  bool isClosingTag(std::string_view line) const {
    return mt942_ ? hasTag(line, ":90D") || hasTag(line, ":90C") : hasTag(line, ":62F") || hasTag(line, ":62M");
  }

  // "-" or "-}": a statement still open there was cut off.
  void messageEnd() {
    if (state_ != AwaitAccount || statementBegun_) reject("het bericht eindigt voor het eindsaldo / the message ends before the closing balance");
    envelopeOpen_ = false;
  }

  // At the end of the file every statement must be complete. The end of the file
  // also ends the last message: many banks leave out its closing "-" (or "-}"),
  // and after the closing balance nothing of the statement can be missing (what
  // may follow it, ":64:", ":65:", ":86:", is not read). A file without a single
  // line holds nothing to read and nothing cut off.
  void checkComplete() {
    const int64_t lastLine = lastPosition_ + 1;
    if (lastLine == 0) return;
    if (state_ != AwaitAccount || statementBegun_)
      reject("het bestand eindigt voor het eindsaldo / the file ends before the closing balance", lastLine);
    if (statementsRead_ == 0) reject("geen rekeningafschrift gevonden / no statement found", lastLine);
  }

  // Refuses the file at line `line` (counted from 1; the current line by default).
  [[noreturn]] void reject(const std::string& why, int64_t line = -1) const {
    if (line < 0) line = lines_->index() + 1;
    throw Rejected{"Regel / line " + std::to_string(line) + ": " + why};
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
    const std::string amount = facade_.sConvAmntMT940(std::string(checkedAmount(mid(line, 16), lines_->index())));
    auto& st = insertBalance_;
    st.reset();
    st.bind(1, account_);
    st.bind(2, type);
    st.bind(3, amount);
    st.bind(4, currency_);
    st.bind(5, textEqualsIgnoreCase(mid(line, 6, 1), "C") ? "CRDT" : "DBIT");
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
    job().advance();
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
    auto isLetter = [](std::string_view c) {
      return !c.empty() && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
    };

    const std::string bookingDate = facade_.sConvDatumMT940(std::string(mid(line, at(5), 6)), "");
    row.set(BookgDt, bookingDate);
    if (isDigit(mid(line, at(11), 1))) {
      row.set(ValDt, facade_.sConvDatumMT940(std::string(mid(line, at(11), 4)), bookingDate));
    } else {
      shift += 4;
      row.set(ValDt, bookingDate);
    }
    e.mark = mid(line, at(15), 1);
    if (textEqualsIgnoreCase(e.mark, "R")) {
      e.mark = mid(line, at(15), 2);
      shift -= 1;
    }
    row.set(CdtDbtInd, textEqualsIgnoreCase(e.mark, "C") || textEqualsIgnoreCase(e.mark, "RD") ? "CRDT" : "DBIT");
    // One letter between the mark and the amount is the funds code; any other
    // character there belongs to the amount (and refuses it).
    size_t amountStart = at(16);
    if (isLetter(mid(line, amountStart, 1))) ++amountStart;
    // The amount runs up to the transaction type, which begins with a letter
    // ("N", "F", "S", or whatever a bank writes), or to the end of the line.
    std::string_view amount = mid(line, amountStart);
    size_t amountLength = 0;
    while (amountLength < amount.size() && !isLetter(amount.substr(amountLength, 1))) ++amountLength;
    row.set(Amt, facade_.sConvAmntMT940(std::string(checkedAmount(amount.substr(0, amountLength), lines_->index()))));
    if (e.dialect == kAsnSns || e.dialect == kTriodos) separator_ = "|";
    entryOpen_ = true;
    supplementaryLines_ = 0;
  }

  // A line without a tag after the statement line: its supplementary details,
  // which some banks wrap over two or three lines.
  void supplementaryLine(std::string_view line) {
    Entry& e = entry_;
    const std::string_view extra = trimmed(line);
    const bool first = supplementaryLines_++ == 0;
    switch (e.dialect) {
      case kRabobank:
        if (first) e.row.set(PartyIBAN, extra);
        break;
      case kIng:
      case kIngOld:
        e.info.append(extra);
        break;
      case kAsnSns:
        e.row.set(PartyNm, first ? std::string(extra) : e.row.get(PartyNm) + std::string(extra));
        break;
      default: break;
    }
  }

  // The ":86:" line at hand and the lines that continue it (further ":86:" lines
  // and lines without a tag), each behind the separator. A line followed by
  // another ":86:" line loses its first four characters (its own tag); the last
  // line keeps them.
  void gatherInformation() {
    for (;;) {
      if (job().cancelled()) throw Cancelled{};
      const std::string& gathered = lines_->current();
      const bool more = lines_->hasNext();
      const bool followedByTag = more && hasTag(lines_->next(), ":86:");
      entry_.info += separator_;
      entry_.info.append(followedByTag ? mid(gathered, 5) : std::string_view(gathered));
      if (!more || !(followedByTag || (!isTagLine(lines_->next()) && !isMessageEnd(lines_->next())))) return;
      lines_->advance();
    }
  }

  // Stores the open entry, once all its lines have been read.
  void endEntry() {
    if (!entryOpen_) return;
    entryOpen_ = false;
    inSupplementary_ = false;
    describe(entry_);
    entry_.row.set(AddtlNtryInf, entry_.info);
    ++CAMTMT940::iDETAILcount;
    storeTransaction();
  }

  // Only the values that differ from the row before are bound again.
  void storeTransaction() {
    const PendingRow& row = entry_.row;
    sqlite3_reset(insertTransaction_.handle());
    for (int c = 0; c < kColumnCount; ++c) {
      if (row.isSet(static_cast<Col>(c)))
        transactionBindings_.text(insertTransaction_, static_cast<size_t>(c), row.get(static_cast<Col>(c)));
      else
        transactionBindings_.null(insertTransaction_, static_cast<size_t>(c));
    }
    insertTransaction_.run();
  }

  // Tells the failure in CAMTMT940::sERROR and returns its first sentence.
  std::string reportLoopFailure() {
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
    return text.substr(0, text.find("\n"));
  }

  CAMTMT940class& facade_;
  const bool mt942_;
  const std::string fileName_;
  db::Statement insertTransaction_;
  db::RowBindings transactionBindings_{static_cast<size_t>(kColumnCount)};
  db::Statement insertBalance_;
  LineWindow* lines_ = nullptr;
  int64_t lastPosition_ = -1;

  SectionState state_ = AwaitAccount;
  bool statementBegun_ = false;   // a ":20:" line came and its statement has not closed
  bool entryOpen_ = false;        // a ":61:" line was read and its row is not stored yet
  bool inSupplementary_ = false;  // lines without a tag still belong to the ":61:" line
  int supplementaryLines_ = 0;
  bool envelopeOpen_ = false;  // a "{4:" block whose "-}" has not come
  int64_t statementsRead_ = 0;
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

// Reads the job's input into its data set. The rows of one file go in one transaction. A file
// that is refused (its own messages in CAMTMT940::sERROR and the error report),
// cannot be read, or whose transaction cannot be begun or committed leaves
// nothing behind: no row, no count, no account. The done flag is set in every case.
tallymar::Outcome tallymar::readers::ReadMt940(const tallymar::Job& job, bool isMT942) {
  CAMTMT940class facade(job);
  using namespace tallymar::mt940;
  tallymar::db::Connection& db = CAMTMT940::DBbf;
  const std::string fileName = job.input.filename().string();
  db = tallymar::db::Connection();
  if (!db.open(job.dataSet, /*create=*/false, std::nullopt, tallymar::db::Connection::Threads::OneThreadAtATime)) {
    job.context->finished();
    return tallymar::Outcome::Failed("Kan geen verbinding maken met de database / Can't connect to database. " +
                                     db.lastError());
  }
  // What the run counted and listed before this file, put back when the file is refused.
  const int64_t entriesBefore = CAMTMT940::iNTRYcount, rowsBefore = CAMTMT940::iDETAILcount;
  const size_t accountsBefore = CAMTMT940::sIBANread.size();
  // The job window is told after the connection is closed, below.
  tallymar::JobFrame frame;
  frame.abandon = [&] {
    db.rollback();
    CAMTMT940::iNTRYcount = entriesBefore;
    CAMTMT940::iDETAILcount = rowsBefore;
    if (CAMTMT940::sIBANread.size() > accountsBefore) CAMTMT940::sIBANread.resize(accountsBefore);
  };
  frame.fail = [&](const tallymar::Fault& fault) {
    if (fault.kind == tallymar::Fault::Kind::Failure) {
      const std::string reason = std::string("Het bestand ").append(fault.message).append(".");
      reportFileFailure(fileName, reason);
      return tallymar::Outcome::Failed(reason, fault.place);
    }
    reportFileFailure(fileName, fault.message);
    return tallymar::Outcome::Failed(fault.message);
  };
  const tallymar::Outcome outcome = tallymar::RunJob(frame, [&] {
    try {
      db.begin();
      bool finished = false;
      {
        Run run(facade, isMT942, fileName, db);
        finished = run.execute();
      }
      if (!finished) return tallymar::Outcome::Cancelled();
      db.commit();
      return tallymar::Outcome::Done();
    } catch (const Rejected& e) {
      if (!e.inReaderMessages) reportFileFailure(fileName, e.reason);
      // A refused file fails the job's reading of it, like any other unreadable file.
      ErrorModule::bIsError = true;
      ErrorModule::AddERRORrow("READ, BANKTYPE : " + job.format);
      ErrorModule::AddERRORrow("");
      ErrorModule::AddERRORrow("Bestandnaam / filename  : " + fileName);
      ErrorModule::AddERRORrow("Fout / error            : " + e.reason);
      ErrorModule::AddERRORrow("");
      return tallymar::Outcome::Failed(e.reason, {}, /*reported=*/true);
    }
  });
  db.close();
  job.context->finished();
  return outcome;
}
