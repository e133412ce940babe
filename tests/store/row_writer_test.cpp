#include "store/dataset/row_writer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/database/db.h"
#include "store/dataset/generiek.h"
#include "store/dataset/row_totals.h"
#include "store/dataset/run_totals.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::rows::RowWriter;
using tallymar::rows::BalanceRow;
using tallymar::rows::TransactionRow;

namespace {

class RowWriterTest : public StoreTest {};

// Entries whose rows are held until the entry ends (entries with details) go to the
// writer in batches as they end: the batch being filled never holds more than a
// batch and one entry, however long the file, and every row arrives once.
TEST_F(RowWriterTest, HeldEntriesGoInBatchesAsTheyEnd) {
  createDataSet();
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
  db.execute("BEGIN TRANSACTION");
  struct Case {
    const char* what;
    int detailsPerEntry;
  } cases[] = {{"one detail an entry", 1}, {"three details an entry", 3}, {"no details (the entry's own row)", 0}};
  size_t written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowWriter writer(db);
    size_t most = 0;
    for (int entry = 0; entry < 2000; ++entry) {
      writer.holdEntry();
      TransactionRow row;
      row.put(tallymar::rows::tx::StmtIBAN, "NL91ABNA0417164300");
      row.put(tallymar::rows::tx::NtryRef, std::to_string(entry));
      for (int d = 0; d < std::max(1, c.detailsPerEntry); ++d) writer.transaction(row);
      writer.releaseEntry();
      most = std::max(most, writer.rowsInFill());
      written += static_cast<size_t>(std::max(1, c.detailsPerEntry));
    }
    EXPECT_LE(most, 128u + 3u);
    writer.finish();
  }
  db.execute("COMMIT");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), std::to_string(written));
}

// The data-set summary's counts, totals, period and currency taken from the rows as
// the row writer stores them are those of its query over the stored rows: rows of
// every shape a reader hands over (details that count their own amount, directions
// in either case or missing, amounts as text, exponents or missing, empty and
// missing days and currencies), and many small amounts whose sums round as the
// query's do.
TEST_F(RowWriterTest, TheSummaryFromTheWrittenRowsIsTheSummaryOfTheStoredRows) {
  using namespace tallymar::rows;
  using Values = std::map<int, std::string>;
  const std::vector<Values> mixed = {
      {{tx::CdtDbtInd, "CRDT"}, {tx::Amt, "12.50"}, {tx::BookgDt, "2024-03-01"}, {tx::StmtCcy, "EUR"}},
      {{tx::CdtDbtInd, "DBIT"}, {tx::Amt, "7.25"}, {tx::BookgDt, "2024-02-29"}, {tx::StmtCcy, "EUR"}},
      {{tx::CdtDbtInd, "DBIT"}, {tx::Details, "true"}, {tx::Amt, "10.00"}, {tx::AmtDtlsAmt, "3.10"}, {tx::StmtCcy, "EUR"}},
      {{tx::CdtDbtInd, "dbit"}, {tx::Details, "TRUE"}, {tx::Amt, "4"}, {tx::AmtDtlsAmt, "99"}, {tx::StmtCcy, "USD"}},
      {{tx::Amt, "1e2"}, {tx::BookgDt, "2024-03-02T10:00:00"}, {tx::StmtCcy, "EUR"}},
      {{tx::CdtDbtInd, "C"}, {tx::Amt, "12,50"}, {tx::BookgDt, ""}, {tx::StmtCcy, "AUD"}},
      {{tx::CdtDbtInd, "D"}, {tx::Details, "true"}, {tx::Amt, "5"}, {tx::StmtCcy, "EUR"}},
      {{tx::CdtDbtInd, "RD"}, {tx::Amt, " 8.125 "}, {tx::StmtCcy, "CHF"}},
  };
  struct Case {
    const char* what;
    std::vector<Values> rows;
    const char* currency;
  };
  std::vector<Values> small;
  for (int i = 0; i < 3000; ++i)
    small.push_back({{tx::CdtDbtInd, i % 3 ? "DBIT" : "CRDT"}, {tx::Amt, i % 3 ? "0.07" : "0.10"}, {tx::StmtCcy, "EUR"}});
  std::vector<Values> withoutCurrency = mixed;
  withoutCurrency.push_back({{tx::CdtDbtInd, "CRDT"}, {tx::Amt, "1"}});
  const Case cases[] = {
      {"rows of every shape", mixed, "AUD"},
      {"a row without a currency", withoutCurrency, ""},
      {"many small amounts", small, "EUR"},
      {"no rows", {}, ""},
  };
  const char* keys[] = {"transactionsCdt", "transactionsDbt", "TOTamtCdt", "TOTamtDbt", "StartDate", "EndDate", "Currency"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    createDataSet();
    query("DELETE FROM Transactions");
    tallymar::RowTotals totals;
    {
      tallymar::db::Connection db;
      ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
      db.execute("BEGIN TRANSACTION");
      RowWriter writer(db, nullptr, &totals);
      for (const Values& values : c.rows) {
        TransactionRow row;
        for (const auto& [column, text] : values) row.put(column, text);
        writer.transaction(row);
      }
      writer.finish();
      db.execute("COMMIT");
    }
    const auto summary = [&](int64_t counted) {
      tallymar::RunTotals run;
      run.iDETAILcount = counted;
      run.rowTotals = totals;
      CAMTMT940::GeneriekeData("MT940", false, run);
      std::map<std::string, std::string> out;
      for (const char* key : keys) out[key] = queryValue(std::string("SELECT info FROM Generiek WHERE veld='") + key + "'");
      return out;
    };
    const auto fromRows = summary(static_cast<int64_t>(c.rows.size()));
    const auto fromTable = summary(static_cast<int64_t>(c.rows.size()) + 1);  // counts that differ: the query's
    EXPECT_EQ(fromRows, fromTable);
    EXPECT_EQ(fromRows.at("Currency"), c.currency);
    if (!c.rows.empty()) {
      EXPECT_NE(fromRows.at("TOTamtDbt"), "0.00");
    }
  }
}

// What the writer stores is what the table makes of the texts a reader hands over:
// a number column holds the same number (or the same text, where the text is no
// number) as an insert of the text itself gives, for numbers written in every
// way; and a value that stays the same over many rows stays right in each row,
// while the batches it was first given in are filled anew with later rows.
TEST_F(RowWriterTest, EveryRowHoldsWhatItsTextsMakeInTheTable) {
  using namespace tallymar::rows;
  createDataSet();
  query("CREATE TABLE Texts (Amt REAL, NTRYcount INTEGER, BalanceAmt REAL)");
  const std::vector<std::string> numbers = {
      "130.00", "0.10", "12", "0017", "5.", ".5", "100.00", "0.0", "0", "1.2345", "1.23456", "0.0001",
      "999999999999.99", "123456789012345", "1234567890123456", "1.000000000000001", "+12.50", " 7 ", "1e2",
      "12,50", "abc", "", "-3.25", "4.5e-3", "0.30000000000000004", "7.125"};
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
    db.execute("BEGIN TRANSACTION");
    RowWriter writer(db);
    auto texts = db.prepare("INSERT INTO Texts (Amt, NTRYcount, BalanceAmt) VALUES (?, ?, ?)");
    for (const std::string& n : numbers) {
      TransactionRow row;
      row.put(tx::Amt, n);
      row.put(tx::NTRYcount, n);
      writer.transaction(row);
      BalanceRow balance;
      balance.put(bal::Amt, n);
      writer.balance(balance);
      texts.reset();
      texts.bind(1, n).bind(2, n).bind(3, n);
      texts.run();
    }
    // A message over several batches, then the next: each row keeps its own.
    for (int i = 0; i < 20000; ++i) {
      TransactionRow row;
      row.put(tx::MsgId, "MSG-" + std::to_string(i / 700));
      row.put(tx::NtryRef, std::to_string(i));
      writer.transaction(row);
    }
    writer.finish();
    db.execute("COMMIT");
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    SCOPED_TRACE("'" + numbers[i] + "'");
    const std::string rowid = std::to_string(i + 1);
    EXPECT_EQ(queryValue("SELECT t.Amt IS x.Amt AND typeof(t.Amt) = typeof(x.Amt) AND t.NTRYcount IS x.NTRYcount AND "
                         "typeof(t.NTRYcount) = typeof(x.NTRYcount) FROM Transactions t, Texts x WHERE t.rowid = " +
                         rowid + " AND x.rowid = " + rowid),
              "1");
    EXPECT_EQ(queryValue("SELECT b.Amt IS x.BalanceAmt AND typeof(b.Amt) = typeof(x.BalanceAmt) FROM Balansen b, "
                         "Texts x WHERE b.rowid = " + rowid + " AND x.rowid = " + rowid),
              "1");
  }
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE NtryRef IS NOT NULL AND MsgId IS NOT "
                       "'MSG-' || (CAST(NtryRef AS INTEGER) / 700)"),
            "0");
}

// Rows that follow one another go to the table several at a time: each keeps its own
// values however its columns change from row to row (NULL, empty, a text of the same
// size or another, a number), in runs of every length between balances, and the rows
// take their rowids in the order they were handed over, also where the table's
// largest rowid is near the end of the range and they are written one by one.
TEST_F(RowWriterTest, RowsWrittenTogetherKeepTheirOwnValuesAndOrder) {
  using namespace tallymar::rows;
  const std::vector<std::string> texts = {"", "2024-03-01", "2024-03-02", "DBIT", "CRDT", "NL91ABNA0417164300", "x"};
  // The value of row `i` in column `c`: set or not, and which text.
  auto valueOf = [&](int i, int c) -> std::optional<std::string> {
    const int k = (i * (c + 3) + c) % static_cast<int>(texts.size() + 1);
    if (k == static_cast<int>(texts.size())) return std::nullopt;
    return texts[static_cast<size_t>(k)];
  };
  const int columns[] = {tx::BookgDt, tx::CdtDbtInd, tx::PartyIBAN, tx::Ustrd};
  struct Case {
    const char* what;
    int64_t firstRowid;  // a row there before, 0 for none
  } cases[] = {{"an empty table", 0}, {"a table whose largest rowid is near the end", (int64_t{1} << 62) + 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    createDataSet();
    query("DELETE FROM Transactions");
    query("DELETE FROM Balansen");
    if (c.firstRowid) query("INSERT INTO Transactions (rowid, NtryRef) VALUES (" + std::to_string(c.firstRowid) + ", 'before')");
    int rows = 0;
    {
      tallymar::db::Connection db;
      ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
      db.execute("BEGIN TRANSACTION");
      RowWriter writer(db);
      for (int run = 1; run <= 40; ++run) {
        for (int r = 0; r < run; ++r, ++rows) {
          TransactionRow row;
          row.put(tx::NtryRef, std::to_string(rows));
          row.put(tx::Amt, rows % 3 == 0 ? std::string("abc") : std::to_string(rows) + ".5");
          for (int col : columns)
            if (const std::optional<std::string> v = valueOf(rows, col)) row.put(col, *v);
          writer.transaction(row);
        }
        BalanceRow balance;
        balance.put(bal::Amt, std::to_string(run));
        writer.balance(balance);
      }
      writer.finish();
      db.execute("COMMIT");
    }
    const auto stored = query("SELECT rowid, NtryRef, quote(Amt), BookgDt IS NULL, BookgDt, CdtDbtInd IS NULL, "
                              "CdtDbtInd, PartyIBAN IS NULL, PartyIBAN, Ustrd IS NULL, Ustrd FROM Transactions "
                              "WHERE NtryRef IS NOT 'before' ORDER BY rowid");
    ASSERT_EQ(stored.size(), static_cast<size_t>(rows));
    const int64_t first = c.firstRowid ? c.firstRowid + 1 : 1;
    for (int i = 0; i < rows; ++i) {
      SCOPED_TRACE(i);
      const std::vector<std::string>& s = stored[static_cast<size_t>(i)];
      EXPECT_EQ(s[0], std::to_string(first + i));
      EXPECT_EQ(s[1], std::to_string(i));
      EXPECT_EQ(s[2], i % 3 == 0 ? std::string("'abc'") : std::to_string(i) + ".5");
      for (size_t k = 0; k < std::size(columns); ++k) {
        const std::optional<std::string> v = valueOf(i, columns[k]);
        EXPECT_EQ(s[3 + 2 * k], v ? "0" : "1");
        EXPECT_EQ(s[4 + 2 * k], v.value_or(""));
      }
    }
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen"), "40");
  }
}

// A held entry's rows are completed where the writer keeps them, reading their
// texts: a column the row does not set reads as empty there, whatever text the
// reader's row kept in it while unset, and whatever the row written before in the
// same place held, as the writer's batches are filled anew. The table stores NULL.
TEST_F(RowWriterTest, HeldRowsHoldNoTextInAColumnTheyDoNotSet) {
  using namespace tallymar::rows;
  createDataSet();
  constexpr int kEntries = 2000;
  int wrong = 0;
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
    db.execute("BEGIN TRANSACTION");
    RowWriter writer(db);
    TransactionRow row;  // one row for every entry, as a reader keeps its own
    for (int i = 0; i < kEntries; ++i) {
      row.put(tx::NtryRef, std::to_string(i));
      if (i % 2 == 0) {
        row.put(tx::Ustrd, "remittance " + std::to_string(i));
        row.put(tx::PartyNm, "name");
      } else {
        // Unset, its text kept for the next entry of the same size.
        row.isSet[tx::Ustrd] = false;
        row.unset(tx::PartyNm);
      }
      writer.holdEntry();
      writer.transaction(row);
      writer.forEachEntryTransaction([&](TransactionRow& held) {
        const bool set = i % 2 == 0;
        if (held.isSet[tx::Ustrd] != set || held.isSet[tx::PartyNm] != set ||
            held.text[tx::Ustrd] != (set ? "remittance " + std::to_string(i) : std::string()) ||
            held.text[tx::PartyNm] != (set ? "name" : ""))
          ++wrong;
      });
      writer.releaseEntry();
    }
    writer.finish();
    db.execute("COMMIT");
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE (CAST(NtryRef AS INTEGER) % 2 = 0) = (Ustrd IS NULL) "
                       "OR (CAST(NtryRef AS INTEGER) % 2 = 0) = (PartyNm IS NULL)"),
            "0");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), std::to_string(kEntries));
}

}  // namespace
