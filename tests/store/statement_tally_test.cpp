#include "store/dataset/statement_tally.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "store/database/db.h"
#include "store/database/schema.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/row_writer.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::StatementTally;
using tallymar::rows::BalanceRow;
using tallymar::rows::RowWriter;
using tallymar::rows::TransactionRow;
namespace tx = tallymar::rows::tx;
namespace bal = tallymar::rows::bal;

namespace {

// What the tally's sums must be, read back from the stored rows by the rules of
// statements.h: each row's signed amount and its days, as the data set holds them.
std::vector<std::pair<uint64_t, uint64_t>> storedEntryKeys(tallymar::db::Connection& db,
                                                           std::span<const tallymar::RowidRuns::Run> rows) {
  std::vector<std::pair<uint64_t, uint64_t>> keys;
  auto st = db.prepare(
      "SELECT IFNULL(CdtDbtInd,''), IFNULL(Details,''), Amt, AmtDtlsAmt, IFNULL(BookgDt,''), IFNULL(ValDt,''), "
      "IFNULL(StmtCreDtTm,'') FROM Transactions WHERE rowid BETWEEN ? AND ?");
  for (const tallymar::RowidRuns::Run& run : rows) {
    st.reset();
    st.bind(1, run.first).bind(2, run.last);
    while (st.step()) {
      const double amount = tallymar::signedAmount(
          st.textView(0), tallymar::rowAmount(st.textView(1), st.isNull(2) ? 0.0 : st.real(2),
                                              st.isNull(3) ? 0.0 : st.real(3)));
      std::string_view day, valueDay;
      tallymar::rowDays(st.textView(4), st.textView(5), st.textView(6), day, valueDay);
      keys.push_back(StatementTally::entryKey(tallymar::thousandths(amount), day, valueDay));
    }
  }
  return keys;
}

// A row to write: a balance where `isBalance` is set, else a transaction.
struct Written {
  bool isBalance = false;
  TransactionRow row;
  BalanceRow balance;
};

class StatementTallyTest : public StoreTest {
 protected:
  // Writes the rows through a row writer that feeds a tally, in the order given,
  // and returns the file's statements in the order the tally finished them.
  std::vector<StatementTally::Statement> write(const std::vector<Written>& rows) {
    std::vector<StatementTally::Statement> found;
    StatementTally tally;
    tally.onFinished([&found](StatementTally::Statement& s) { found.push_back(s); });
    tallymar::db::Connection db;
    EXPECT_TRUE(db.open(dataSet(), /*create=*/false));
    db.execute("BEGIN TRANSACTION");
    RowWriter writer(db, &tally);
    for (const Written& w : rows) {
      if (w.isBalance) writer.balance(w.balance);
      else writer.transaction(w.row);
    }
    writer.finish();
    tally.finish();
    db.execute("COMMIT");
    return found;
  }
};

Written balance(const std::string& account, const std::string& type, const std::string& amount,
                const std::string& direction, const std::string& date, const std::string& ccy = "EUR") {
  Written w;
  w.isBalance = true;
  w.balance.put(bal::StmtIBAN, account);
  w.balance.put(bal::StmtId, "S-" + account);
  w.balance.put(bal::StmtElctrncSeqNb, "1");
  w.balance.put(bal::FileName, "in.xml");
  w.balance.put(bal::Tp, type);
  w.balance.put(bal::Amt, amount);
  w.balance.put(bal::Ccy, ccy);
  w.balance.put(bal::CdtDbtInd, direction);
  w.balance.put(bal::Dt, date);
  return w;
}

Written entry(const std::string& account, const std::string& number, const std::string& amount,
              const std::string& direction, const std::string& booked) {
  Written w;
  TransactionRow& r = w.row;
  r.put(tx::StmtIBAN, account);
  r.put(tx::StmtId, "S-" + account);
  r.put(tx::StmtElctrncSeqNb, "1");
  r.put(tx::FileName, "in.xml");
  r.put(tx::MsgId, "MSG-1");
  r.put(tx::NTRYcount, number);
  r.put(tx::Amt, amount);
  r.put(tx::CdtDbtInd, direction);
  r.put(tx::BookgDt, booked);
  r.put(tx::Details, "false");
  r.put(tx::Ustrd, "payment " + number);
  return w;
}

Written detail(Written w, const std::string& detailAmount, const std::string& direction) {
  w.row.put(tx::Details, "true");
  if (detailAmount != "none") w.row.put(tx::AmtDtlsAmt, detailAmount);
  else w.row.unset(tx::AmtDtlsAmt);
  w.row.put(tx::CdtDbtInd, direction);
  return w;
}

// `w` as a row or balance of the statement numbered `sequence` of its account
// (an identification of its own unless `id` names one).
Written numbered(Written w, const std::string& sequence, const std::string& id = "") {
  const std::string account = w.isBalance ? w.balance.text[bal::StmtIBAN] : w.row.text[tx::StmtIBAN];
  const std::string identification = id.empty() ? "S-" + account + "-" + sequence : id;
  if (w.isBalance) {
    w.balance.put(bal::StmtElctrncSeqNb, sequence);
    w.balance.put(bal::StmtId, identification);
  } else {
    w.row.put(tx::StmtElctrncSeqNb, sequence);
    w.row.put(tx::StmtId, identification);
  }
  return w;
}

// A statement by what the exports and the checks see of it: its account and
// number, its balances and movements (cents), its rows.
struct Seen {
  std::string account, sequence;
  int64_t opening = 0, closing = 0, movements = 0, rows = 0;
  bool operator<(const Seen& o) const {
    return std::tie(account, sequence, opening, closing, movements, rows) <
           std::tie(o.account, o.sequence, o.opening, o.closing, o.movements, o.rows);
  }
  bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.account << " " << s.sequence << ": " << s.opening << " -> " << s.closing << " (" << s.movements << ", "
      << s.rows << " rows)";
}

// The statements of the import, and those the balance lookup finds in the stored
// rows (where a statement has one balance, the other is its movements away; one
// without balances only by its movements and rows).
std::vector<Seen> seen(const std::vector<StatementTally::Statement>& found) {
  std::vector<Seen> out;
  for (const StatementTally::Statement& s : found) {
    const bool balanced = s.hasOpening || s.hasClosing;  // one without balances is carried: no ends of its own
    const int64_t opening = !balanced ? 0 : s.hasOpening ? s.opening : s.closing - s.movements;
    const int64_t closing = !balanced ? 0 : s.hasClosing ? s.closing : opening + s.movements;
    out.push_back({s.account, s.sequence, opening / 10, closing / 10, s.movements / 10,
                   static_cast<int64_t>(s.rows.size())});
  }
  std::sort(out.begin(), out.end());
  return out;
}
std::vector<Seen> seenByTheLookup() {
  tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), false);
  std::vector<Seen> out;
  for (const tallymar::StatementBalances& s : lookup.statements()) {
    const auto cents = [](double v) { return static_cast<int64_t>(std::llround(v * 100)); };
    const bool balanced = s.hasOpening || s.hasClosing;
    const double closing = s.hasClosing ? s.storedClosing : s.closing();
    out.push_back({s.account, s.sequence, balanced ? cents(s.opening) : 0, balanced ? cents(closing) : 0,
                   cents(s.movements), s.rows});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Statements of `accounts`, one a day from `first` to `last` (of March) for each,
// numbered `number` (or by their day where it is empty), in the layouts files
// have: both balances before the entries (CAMT), the entries between them (MT940),
// the balances after the entries (OFX).
std::vector<Written> statementsOf(const std::vector<std::string>& accounts, int first, int last,
                                  const std::string& number = "") {
  std::vector<Written> rows;
  for (int day = first; day <= last; ++day) {
    const std::string date = "2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    for (const std::string& a : accounts) {
      const std::string n = number.empty() ? std::to_string(day) : number;
      const std::string open = std::to_string(100 + day), close = std::to_string(125 + day);
      const Written opening = numbered(balance(a, "OPBD", open, "CRDT", date), n, "S-" + a + "-" + n),
                    closing = numbered(balance(a, "CLBD", close, "CRDT", date), n, "S-" + a + "-" + n);
      std::vector<Written> entries;
      for (const char* amount : {"30", "5"})
        entries.push_back(
            numbered(entry(a, "1", amount, amount[0] == '5' ? "DBIT" : "CRDT", date), n, "S-" + a + "-" + n));
      switch (day % 3) {
        case 0:
          rows.insert(rows.end(), {opening, closing});
          rows.insert(rows.end(), entries.begin(), entries.end());
          break;
        case 1:
          rows.push_back(opening);
          rows.insert(rows.end(), entries.begin(), entries.end());
          rows.push_back(closing);
          break;
        default:
          rows.insert(rows.end(), entries.begin(), entries.end());
          rows.insert(rows.end(), {closing, opening});
      }
    }
  }
  return rows;
}

}  // namespace

// The figures of a statement as the row writer stores its rows: number columns
// read as the data set reads them (a plus sign, blanks, trailing zeros, an
// exponent, a text that is no number), details in their own direction, a detail
// without an amount of its own counting its entry's amount once; the balances
// after the entries (as MT940 writes its closing balance). What it books equals
// what the stored rows book, read back by the checks' own query.
TEST_F(StatementTallyTest, AStatementsFiguresAreThoseOfItsStoredRows) {
  createDataSet();
  const std::string a = "NL91ABNA0417164300", b = "DE89370400440532013000";
  std::vector<Written> rows = {
      balance(a, "OPBD", "100.00", "CRDT", "2024-02-29"),
      entry(a, "1", "30.00", "CRDT", "2024-03-01"),
      entry(a, "2", "+12.50", "DBIT", "2024-03-01T10:00:00"),
      entry(a, "003", " 7 ", "CRDT", "2024-03-01"),
      entry(a, "4", "1e1", "DBIT", "2024-03-01"),
      entry(a, "5", "5.", "CRDT", "2024-03-01"),
      entry(a, "6", ".5", "CRDT", "2024-03-01"),
      entry(a, "7", "12", "CRDT", "2024-03-01"),
      entry(a, "8", "abc", "CRDT", "2024-03-01"),
      entry(a, "9", "", "CRDT", "2024-03-01"),
      entry(a, "x", "1.000000000000000001", "CRDT", "2024-03-01"),
      detail(entry(a, "10", "20.00", "CRDT", "2024-03-01"), "8.00", "CRDT"),
      detail(entry(a, "10", "20.00", "CRDT", "2024-03-01"), "none", "CRDT"),
      detail(entry(a, "10", "20.00", "CRDT", "2024-03-01"), "none", "CRDT"),
      detail(entry(a, "11", "20.00", "DBIT", "2024-03-01"), "", "DBIT"),
      balance(a, "CLBD", "150.5", "CRDT", "2024-03-01"),
      balance(a, "FWAV", "1e2", "CRDT", "2024-03-09"),
      entry(b, "12", "1.10", "DBIT", ""),
      balance(b, "CLBD", "3", "DBIT", "2024-03-02", ""),
  };
  rows[3].row.put(tx::BtchNbOfTxs, "2.0");
  rows[4].row.put(tx::XchgRate, "1.0850000");
  rows[5].row.put(tx::InstdAmt, "-0");
  rows[17].row.unset(tx::BookgDt);
  rows[17].row.put(tx::ValDt, "2024-03-02");

  const std::vector<StatementTally::Statement> found = write(rows);
  ASSERT_EQ(found.size(), 2u);
  // 30 - 12.50 + 7 - 10 + 5 + 0.5 + 12 + 1 (a detail of its own 8.00 and the
  // entry's 20.00 once for its details without an amount; an empty detail amount
  // counts as nothing).
  const StatementTally::Statement& s = found[0];
  EXPECT_EQ(s.account, a);
  EXPECT_EQ(s.opening, 100000);
  EXPECT_EQ(s.closing, 150500);
  EXPECT_EQ(s.movements, 30000 - 12500 + 7000 - 10000 + 5000 + 500 + 12000 + 1000 + 8000 + 20000);
  EXPECT_EQ(s.currency, "EUR");
  EXPECT_EQ(s.firstDay, "2024-03-01");
  EXPECT_EQ(s.lastDay, "2024-03-01");  // the forward balance's day widens nothing
  EXPECT_EQ(s.lastEntryDay, "2024-03-01");
  EXPECT_EQ(s.rows.size(), 14u);
  EXPECT_EQ(s.balanceRows.size(), 3u);
  EXPECT_EQ(found[1].closing, -3000);
  EXPECT_EQ(found[1].firstDay, "2024-03-02");
  EXPECT_EQ(found[1].lastEntryDay, "");  // its row has no booking day

  // What it books: every row, and every entry with its details as one.
  EXPECT_EQ(s.booked.rows, 14);
  EXPECT_EQ(s.bookedByEntry.rows, 12);
  EXPECT_EQ(s.closingDate, "2024-03-01");
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
  for (const StatementTally::Statement& statement : found) {
    tallymar::BookedSums stored;
    for (const auto& key : storedEntryKeys(db, statement.rows.runs())) stored.add(key);
    EXPECT_TRUE(stored == statement.booked) << statement.account;
  }
}

// A statement is the same statement wherever and whenever it was read (message,
// entry numbers, file) and another one where any value it holds differs, down to
// how a text is written; a number is the same number however it is written.
TEST_F(StatementTallyTest, DigestsTellStatementsApartByWhatTheyHold) {
  struct Case {
    const char* what;
    int column;
    std::string value;
    bool same;
    bool booksTheSame;  // what it books, whatever format wrote it
  };
  const Case cases[] = {
      {"another message", tx::MsgId, "MSG-2", true, true},
      {"another entry number", tx::NTRYcount, "99", true, true},
      {"another file", tx::FileName, "again.xml", true, true},
      {"an amount written otherwise", tx::Amt, "30.000", true, true},
      {"another amount", tx::Amt, "30.01", false, false},
      {"another direction", tx::CdtDbtInd, "DBIT", false, false},
      {"another text", tx::Ustrd, "payment 1 ", false, true},
      {"a text left out", tx::Ustrd, "", false, true},
      {"another booking day", tx::BookgDt, "2024-03-02", false, false},
      {"another value day", tx::ValDt, "2024-03-04", false, false},
  };
  createDataSet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Written w = entry("NL91ABNA0417164300", "1", "30.00", "CRDT", "2024-03-01");
    const auto one = write({w});
    w.row.put(c.column, c.value);
    const auto other = write({w});
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(one[0].entries == other[0].entries, c.same);
    EXPECT_EQ(one[0].booked == other[0].booked, c.booksTheSame);
    EXPECT_EQ(one[0].bookedByEntry == other[0].bookedByEntry, c.booksTheSame);
  }
}

// Which columns hold a value tells rows apart, whichever column it is: a row with
// one more column set, if only to an empty text, is another row, but where the
// column says where or when the row was read. A row whose remittance is its entry's
// text again (as MT940 writes both) is another row than one whose remittance is any
// other text, or none, and the same row as one that holds the same texts.
TEST_F(StatementTallyTest, EveryColumnSetAndTheEntrysTextTwiceTellRowsApart) {
  createDataSet();
  const auto digestOf = [this](const Written& w) {
    const auto found = write({w});
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? tallymar::RowsDigest() : found[0].entries;
  };
  const Written base = entry("NL91ABNA0417164300", "1", "30.00", "CRDT", "2024-03-01");
  const tallymar::RowsDigest baseDigest = digestOf(base);
  std::vector<std::pair<std::string, tallymar::RowsDigest>> apart{{"none more", baseDigest}};
  for (int c = 0; c < tx::kCount; ++c) {
    if (base.row.isSet[c]) continue;
    const std::string column(tallymar::schema::kTransactionColumns[static_cast<size_t>(c)]);
    SCOPED_TRACE(column);
    Written w = base;
    w.row.putEmpty(c);
    const tallymar::RowsDigest digest = digestOf(w);
    if (column == "CreDtTm" || column == "Nm" || column == "StmtCreDtTm") {
      EXPECT_TRUE(digest == baseDigest);
      continue;
    }
    for (const auto& [other, earlier] : apart) EXPECT_FALSE(digest == earlier) << other;
    apart.emplace_back(column, digest);
  }
  // The base row, and each of the 38 columns it leaves NULL but the three of the reading.
  EXPECT_EQ(apart.size(), 39u);

  for (const char* written : {"payment 1", "pay"}) {
    const std::string text = written;  // a text of more than a word, and one of less
    SCOPED_TRACE(text);
    Written twice = base;
    twice.row.put(tx::AddtlNtryInf, text);
    twice.row.put(tx::Ustrd, text);
    struct Case {
      const char* what;
      std::optional<std::string> info, remittance;  // nullopt: not set
    };
    std::string lastChanged = text, firstChanged = text;
    lastChanged.back() = 'x';
    firstChanged.front() = 'x';
    const Case cases[] = {
        {"another remittance", text, text + "2"},
        {"a remittance of its size, its last byte another", text, lastChanged},
        {"a remittance of its size, its first byte another", text, firstChanged},
        {"another text of the entry", text + "2", text},
        {"both texts another", text + "2", text + "2"},
        {"no remittance", text, std::nullopt},
        {"an empty remittance", text, ""},
        {"no text of the entry", std::nullopt, text},
        {"an empty text of the entry", "", text},
        {"both empty", "", ""},
    };
    const tallymar::RowsDigest twiceDigest = digestOf(twice);
    EXPECT_TRUE(digestOf(twice) == twiceDigest) << "the same texts again";
    std::vector<std::pair<std::string, tallymar::RowsDigest>> seen{{"the text twice", twiceDigest}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Written w = base;
      if (c.info) w.row.put(tx::AddtlNtryInf, *c.info);
      if (c.remittance) w.row.put(tx::Ustrd, *c.remittance);
      else w.row.unset(tx::Ustrd);
      const tallymar::RowsDigest digest = digestOf(w);
      for (const auto& [other, earlier] : seen) EXPECT_FALSE(digest == earlier) << other;
      seen.emplace_back(c.what, digest);
    }
  }
}

// A row handed over by the writer takes shortcuts: a number column written as the
// Amt text takes Amt's value, a value date that is the booking date is checked
// once, an entry whose details sum to its first row's amount is booked by that
// row's key, a short text is loaded a word at a time. What it books is still what
// the stored rows book, and a text that differs in any one byte, at any size
// under a word, is another row.
TEST_F(StatementTallyTest, WrittenRowsShortcutsGiveTheStoredRowsFigures) {
  createDataSet();
  const std::string a = "NL91ABNA0417164300";
  std::vector<Written> rows;
  for (const char* amount : {" 7 ", "1e1", "abc", "-0", "", "30.00", "12"}) {
    Written w = entry(a, "1", amount, "CRDT", "2024-03-01");
    w.row.put(tx::InstdAmt, amount);
    w.row.put(tx::BtchTtlAmt, amount);
    w.row.put(tx::BtchNbOfTxs, amount);  // an INTEGER column keeps a whole number whole
    w.row.put(tx::ValDt, "2024-03-01");
    rows.push_back(w);
  }
  rows[1].row.put(tx::BookgDt, "2024-02-30");  // no day: the same text as value date is none either
  rows[1].row.put(tx::ValDt, "2024-02-30");
  rows[2].row.put(tx::ValDt, "2024-03-01T09:00");
  rows[3].row.unset(tx::BookgDt);
  // Details that sum to the first one's amount, and details that do not.
  rows.push_back(detail(entry(a, "20", "10.00", "CRDT", "2024-03-02"), "10.00", "CRDT"));
  rows.push_back(detail(entry(a, "20", "10.00", "CRDT", "2024-03-02"), "2.50", "CRDT"));
  rows.push_back(detail(entry(a, "20", "10.00", "CRDT", "2024-03-02"), "2.50", "DBIT"));
  rows.push_back(detail(entry(a, "21", "4.00", "CRDT", "2024-03-03"), "4.00", "CRDT"));
  rows.push_back(detail(entry(a, "21", "4.00", "CRDT", "2024-03-03"), "1.00", "CRDT"));
  rows.back().row.put(tx::ValDt, "2024-03-05");

  const std::vector<StatementTally::Statement> found = write(rows);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].bookedByEntry.rows, 9);
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
  tallymar::BookedSums stored;
  for (const auto& key : storedEntryKeys(db, found[0].rows.runs())) stored.add(key);
  EXPECT_TRUE(stored == found[0].booked);

  // One byte changed, at each place of each size of a short text.
  std::vector<tallymar::RowsDigest> digests;
  for (const std::string text : {"q", "qr", "qrs", "qrst", "qrstu", "qrstuv", "qrstuvw"}) {
    for (size_t at = 0; at <= text.size(); ++at) {
      std::string changed = text;
      if (at < text.size()) changed[at] = 'z';
      Written w = entry(a, "1", "1.00", "CRDT", "2024-03-01");
      w.row.put(tx::Ustrd, changed);
      const auto one = write({w});
      ASSERT_EQ(one.size(), 1u);
      for (const tallymar::RowsDigest& other : digests) EXPECT_FALSE(other == one[0].entries) << changed;
      digests.push_back(one[0].entries);
    }
  }
}

// The statements the import divides while the file is read are those the balance
// lookup (the exports, the chart, the day statements) finds in the stored rows,
// in every shape a file has: statements of one number each, one number for every
// statement (as Rabobank writes 0), statements of more accounts than are kept in
// the making alternating, sources whose rows alternate, two sources of one number
// whose balances interleave, balances alone, a statement that does not add up, a
// report after the statement of its number.
// Each statement's runs of rowids hold its own rows alone.
TEST_F(StatementTallyTest, TheImportDividesAsTheStoredRowsAreDivided) {
  const std::string a = "NL91ABNA0417164300", b = "DE89370400440532013000", c = "BE68539007547034";
  std::vector<std::string> many;
  for (int i = 0; i < 70; ++i) many.push_back("NL" + std::to_string(10 + i) + "BANK0000000001");
  struct Case {
    const char* what;
    std::vector<Written> rows;
    size_t statements;
  };
  const Case cases[] = {
      {"a number of their own", statementsOf({a, b}, 1, 6), 12},
      {"one number for every statement", statementsOf({a, b}, 1, 9, "0"), 18},
      {"seventy accounts alternating, one number each", statementsOf(many, 1, 2, "0"), 140},
      {"sources whose rows alternate",
       {numbered(balance(c, "OPBD", "10", "CRDT", "2024-04-01"), "P"),
        numbered(balance(c, "OPBD", "20", "CRDT", "2024-04-01"), "Q"),
        numbered(entry(c, "1", "1", "CRDT", "2024-04-01"), "P"), numbered(entry(c, "2", "2", "CRDT", "2024-04-01"), "Q"),
        numbered(detail(entry(c, "3", "3", "DBIT", "2024-04-01"), "3", "DBIT"), "P"),
        numbered(balance(c, "CLBD", "22", "CRDT", "2024-04-01"), "Q"),
        numbered(balance(c, "CLBD", "8", "CRDT", "2024-04-01"), "P")},
       2},
      {"balances alone, two statements of one source",
       {numbered(balance(c, "OPBD", "1", "CRDT", "2024-04-02"), "R"),
        numbered(balance(c, "CLBD", "2", "CRDT", "2024-04-02"), "R"),
        numbered(balance(c, "OPBD", "2", "CRDT", "2024-04-03"), "R"),
        numbered(balance(c, "CLBD", "3", "CRDT", "2024-04-03"), "R")},
       2},
      {"two sources of one number whose balances interleave",
       {numbered(balance(b, "OPBD", "1", "CRDT", "2024-04-04"), "7", "X"),
        numbered(balance(b, "OPBD", "5", "CRDT", "2024-04-04"), "7", "Y"),
        numbered(balance(b, "CLBD", "2", "CRDT", "2024-04-04"), "7", "X"),
        numbered(balance(b, "CLBD", "6", "CRDT", "2024-04-04"), "7", "Y")},
       2},
      {"one number, a statement that does not add up between two that do",
       {numbered(balance(a, "PRCD", "100", "CRDT", "2024-01-01"), "0"),
        numbered(entry(a, "1", "10", "CRDT", "2024-01-01"), "0"),
        numbered(balance(a, "CLBD", "110", "CRDT", "2024-01-01"), "0"),
        numbered(balance(a, "PRCD", "110", "CRDT", "2024-01-02"), "0"),
        numbered(entry(a, "2", "7", "CRDT", "2024-01-02"), "0"),
        numbered(balance(a, "CLBD", "118", "CRDT", "2024-01-02"), "0"),
        numbered(balance(a, "PRCD", "118", "CRDT", "2024-01-03"), "0"),
        numbered(entry(a, "3", "2", "DBIT", "2024-01-03"), "0"),
        numbered(balance(a, "CLBD", "116", "CRDT", "2024-01-03"), "0")},
       3},
      {"a report of the next day after the statement of its number",
       {numbered(balance(a, "PRCD", "100", "CRDT", "2024-01-01"), "0"),
        numbered(entry(a, "1", "10", "CRDT", "2024-01-01"), "0"),
        numbered(balance(a, "CLBD", "110", "CRDT", "2024-01-01"), "0"),
        numbered(entry(a, "2", "7", "CRDT", "2024-01-02"), "0"),
        numbered(entry(a, "3", "1", "DBIT", "2024-01-02"), "0")},
       2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove(dataSet());
    createDataSet();
    const std::vector<StatementTally::Statement> found = write(k.rows);
    EXPECT_EQ(found.size(), k.statements);
    EXPECT_EQ(seen(found), seenByTheLookup());
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
    for (const StatementTally::Statement& s : found) {
      for (const auto& [table, runs] : {std::pair{"Transactions", &s.rows}, std::pair{"Balansen", &s.balanceRows}}) {
        int64_t inRuns = 0;
        for (const tallymar::RowidRuns::Run& run : runs->runs()) {
          auto count = db.prepare(std::string("SELECT COUNT(*), SUM(StmtIBAN <> ?1 OR StmtElctrncSeqNb <> ?2) FROM ") +
                                  table + " WHERE rowid BETWEEN ?3 AND ?4");
          count.bind(1, s.account).bind(2, s.sequence).bind(3, run.first).bind(4, run.last);
          ASSERT_TRUE(count.step());
          inRuns += count.integer(0);
          EXPECT_EQ(count.integer(1), 0) << table;  // no row of another statement
        }
        EXPECT_EQ(inRuns, static_cast<int64_t>(runs->size())) << table;
      }
    }
  }
}

// A statement is handed on as soon as the file has moved past it: with one
// number for every statement, when the next one begins; with numbers of their
// own, once more statements are in the making than the divider keeps. So what the
// tally holds stays the same however long the file.
TEST_F(StatementTallyTest, StatementsAreHandedOnWhileTheFileIsRead) {
  std::vector<std::string> many;
  for (int i = 0; i < 100; ++i) many.push_back("NL" + std::to_string(10 + i) + "BANK0000000001");
  const struct {
    const char* what;
    std::vector<Written> rows;
    size_t statements, beforeTheEnd;
  } cases[] = {
      {"one number", statementsOf({many[0]}, 1, 31, "0"), 31, 30},
      {"numbers of their own", statementsOf(many, 1, 1), 100, 100 - tallymar::StatementStream::kInMaking},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StatementTally tally;
    size_t handed = 0, finished = 0;
    std::vector<size_t> handedAt;  // the row or balance being handed over as each was finished
    tally.onFinished([&](StatementTally::Statement&) {
      ++finished;
      handedAt.push_back(handed);
    });
    int64_t rowid = 0;
    for (const Written& w : c.rows) {
      ++handed;
      if (w.isBalance)
        tally.balance(++rowid, w.balance);
      else
        tally.transaction(++rowid, w.row);
    }
    EXPECT_EQ(finished, c.beforeTheEnd);
    tally.finish();
    EXPECT_EQ(finished, c.statements);
    // Each statement is four rows and balances: the one finished `i`-th goes when
    // the first of the statement `i` + 1 (one number), or `i` + kInMaking, comes.
    const size_t later = std::string(c.what) == "one number" ? 1 : tallymar::StatementStream::kInMaking;
    for (size_t i = 0; i < c.beforeTheEnd; ++i) EXPECT_EQ(handedAt[i], 4 * (i + later) + 1) << i;
  }
}
