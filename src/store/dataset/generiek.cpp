// The data-set summary in Generiek and the upgrade of older data sets.
#include "store/dataset/generiek.h"

#include <system_error>
#include <utility>
#include <vector>

#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/dataset/row_totals.h"
#include "store/dataset/run_totals.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"

namespace fs = std::filesystem;
using tallymar::db::Connection;

namespace {

// The numbered text of a file that is no data set of ours.
constexpr int64_t kNotADataSetText = 382;

bool openDataSet(Connection& db, const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return false;
  return db.open(file, /*create=*/false);
}

bool openDataSet(Connection& db) { return openDataSet(db, RIVIruFUNCT::DataSetFile()); }

// Counts, totals, period and currency in one pass over Transactions that holds
// nothing of the table: aggregates only, no grouping or sorting. The currency is
// the first group of "GROUP BY StmtCcy": none when any row has no currency (NULL
// sorts first), else the smallest. Each row's direction and amount are worked out
// once: a total leaves out the other direction's rows (NULL) instead of adding
// them times 0, which gives the same sums; the debit count is what the credit
// count leaves (NULL for no rows, as a sum over none). A row is a credit or a
// debit as the balances count it, so the totals' difference is the balances' move.
void countRows(Connection& db, std::vector<std::pair<std::string, std::string>>& values) {
  try {
    const std::string credit = "NOT " + tallymar::sqlIsDebit("CdtDbtInd");
    auto st = db.prepare("SELECT SUM(" + credit + "), COUNT(*) - SUM(" + credit + "), SUM(CASE WHEN " + credit +
                         " THEN " + tallymar::sqlRowAmount() + " END), SUM(CASE WHEN " + credit +
                         " THEN NULL ELSE " + tallymar::sqlRowAmount() + " END), "
                         "MAX(BookgDt), MIN(BookgDt), MIN(StmtCcy), COUNT(*) - COUNT(StmtCcy) FROM Transactions");
    if (st.step()) {
      values.emplace_back("transactionsCdt", st.text(0));
      values.emplace_back("transactionsDbt", st.text(1));
      values.emplace_back("TOTamtCdt", tallymar::formatFixed(st.real(2), 2));
      values.emplace_back("TOTamtDbt", tallymar::formatFixed(st.real(3), 2));
      values.emplace_back("StartDate", st.text(5));
      values.emplace_back("EndDate", st.text(4));
      values.emplace_back("Currency", st.integer(7) > 0 ? std::string() : st.text(6));
    }
  } catch (const tallymar::Failure&) {
    // A data set whose rows cannot be read keeps the summary values it had.
  }
}

}  // namespace

namespace CAMTMT940 {

void SetBANKalgemeen(const std::string& key, const std::string& value) {
  Connection db;
  if (!openDataSet(db)) return;
  // The old row goes and the new one comes in one write transaction.
  const bool transaction = db.execute("BEGIN TRANSACTION");
  try {
    auto del = db.prepare("DELETE FROM Generiek WHERE veld = ?");
    del.bind(1, key).run();
    auto ins = db.prepare("INSERT INTO Generiek (veld, info) VALUES (?, ?)");
    ins.bind(1, key).bind(2, value).run();
  } catch (const tallymar::Failure&) {
    // A summary value that cannot be written is left as it was.
    if (transaction) db.rollback();
    return;
  }
  if (transaction && !db.execute("COMMIT")) db.rollback();
}

std::string sGetBANKalgemeen(const std::string& key) { return sGetBANKalgemeen(RIVIruFUNCT::DataSetFile(), key); }

std::string sGetBANKalgemeen(const fs::path& dataSet, const std::string& key) {
  Connection db;
  if (!openDataSet(db, dataSet)) return "";
  try {
    return sGetBANKalgemeen(db, key);
  } catch (const tallymar::Failure&) {
    return "";
  }
}

std::string sGetBANKalgemeen(Connection& dataSet, const std::string& key) {
  tallymar::db::Statement st;
  try {
    st = dataSet.prepare("SELECT info FROM Generiek WHERE veld = ?");
  } catch (const tallymar::db::Error& e) {
    // A data set without a summary (no Generiek table) holds no value.
    if (e.code() == SQLITE_ERROR) return "";
    throw;
  }
  st.bind(1, key);
  if (!st.step()) return "";
  std::string value = st.text(0);
  if (st.step()) return "";  // a key with several rows has no single value
  return value;
}

bool bBestaatKOLOM(const std::string& table, const std::string& column) {
  Connection db;
  if (!openDataSet(db)) return false;
  for (const std::string& name : db.columns(table))
    if (tallymar::textEqualsIgnoreCase(name, column)) return true;
  return false;
}

void UPDATEbankDB() {
  struct Group {
    const char* testColumn;
    std::vector<const char*> statements;
  };
  static const Group kGroups[] = {
      {"InstdAmt",
       {"ALTER TABLE Transactions ADD COLUMN InstdAmt REAL;", "ALTER TABLE Transactions ADD COLUMN SrcCcy TEXT;",
        "ALTER TABLE Transactions ADD COLUMN TrgtCcy TEXT;", "ALTER TABLE Transactions ADD COLUMN UnitCcy TEXT;",
        "ALTER TABLE Transactions ADD COLUMN XchgRate REAL;", "ALTER TABLE Transactions ADD COLUMN PrtryAmtTp TEXT;"}},
      {"BtchPmtInfId",
       {"ALTER TABLE Transactions ADD COLUMN BtchPmtInfId TEXT;",
        "ALTER TABLE Transactions ADD COLUMN BtchNbOfTxs INTEGER;",
        "ALTER TABLE Transactions ADD COLUMN BtchTtlAmt REAL;",
        "ALTER TABLE Transactions ADD COLUMN BtchCdtDbtInd TEXT;"}},
      {"RmtInfRef",
       {"ALTER TABLE Transactions ADD COLUMN RmtInfRef TEXT;",
        "ALTER TABLE Transactions ADD COLUMN AddtlRmtInf TEXT;"}},
  };
  try {
    Connection db;
    if (!openDataSet(db)) return;
    for (const Group& g : kGroups) {
      if (bBestaatKOLOM("Transactions", g.testColumn)) continue;
      db.execute("BEGIN TRANSACTION");
      for (const char* sql : g.statements) db.execute(sql);
      db.execute("COMMIT");
    }
  } catch (const std::exception&) {
    // The status-line refresh that asked for the upgrade goes on regardless.
  }
}

std::string DataSetFileProblem(const fs::path& file) {
  // One sentence in the user's language, whatever the reason: the engine's own
  // words ("file is encrypted or is not a database") tell the user nothing more.
  const std::string notOurs = RIVIruFUNCT::Tekst(kNotADataSetText);
  Connection db;
  // The probe query of the open refuses a file that is not an SQLite database.
  if (!db.open(file, /*create=*/false)) return notOurs;
  bool transactions = false, balances = false;
  try {
    for (const std::string& table : db.tables()) {
      transactions = transactions || tallymar::textEqualsIgnoreCase(table, "Transactions");
      balances = balances || tallymar::textEqualsIgnoreCase(table, "Balansen");
    }
  } catch (const tallymar::Failure&) {
    return notOurs;
  }
  if (!transactions || !balances) return notOurs;
  return {};
}

void GeneriekeData(const std::string& fileType, bool accountless, const tallymar::RunTotals& run) {
  std::vector<std::pair<std::string, std::string>> values;
  values.emplace_back("FileCount", std::to_string(run.iFileCount));

  std::string accounts = tallymar::join(run.sIBANread, " | ");
  // A pain file's rows belong to no statement account: the summary names the format.
  if (accountless) accounts = fileType;
  values.emplace_back("IBAN", accounts);
  values.emplace_back("transactions", std::to_string(run.iDETAILcount));
  values.emplace_back("Type", "B");
  values.emplace_back("FileType", fileType);
  values.emplace_back("Progversion", RIVIruFUNCT::sProgvers);

  Connection db;
  if (!openDataSet(db)) return;
  // The row writers counted every row of the run as they stored it; only when the
  // run's checks left rows out, or rows came another way (a run that counted none),
  // do the counts differ, and the rows are then counted again from the table.
  const tallymar::RowTotals& seen = run.rowTotals;
  if (seen.rows > 0 && seen.rows == run.iDETAILcount) {
    values.emplace_back("transactionsCdt", std::to_string(seen.credits));
    values.emplace_back("transactionsDbt", std::to_string(seen.rows - seen.credits));
    values.emplace_back("TOTamtCdt", tallymar::formatFixed(seen.creditSum, 2));
    values.emplace_back("TOTamtDbt", tallymar::formatFixed(seen.debitSum, 2));
    values.emplace_back("StartDate", seen.firstDay);
    values.emplace_back("EndDate", seen.lastDay);
    values.emplace_back("Currency", seen.withoutCurrency > 0 ? std::string() : seen.lowestCurrency);
  } else {
    countRows(db, values);
  }

  // All keys in one write transaction: one sync instead of one per key.
  const bool transaction = db.execute("BEGIN TRANSACTION");
  try {
    auto del = db.prepare("DELETE FROM Generiek WHERE veld = ?");
    auto ins = db.prepare("INSERT INTO Generiek (veld, info) VALUES (?, ?)");
    for (const auto& [key, value] : values) {
      try {
        del.reset();
        del.bind(1, key).run();
        ins.reset();
        ins.bind(1, key).bind(2, value).run();
      } catch (const tallymar::Failure&) {
        // A summary value that cannot be written is left as it was.
      }
    }
  } catch (const tallymar::Failure&) {
    // Without a Generiek table there is no summary to keep.
  }
  if (transaction && !db.execute("COMMIT")) db.rollback();
}

}  // namespace CAMTMT940
