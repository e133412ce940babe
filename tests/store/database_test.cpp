// The data-set database: its exact schema, creation, upgrade of older files and the
// key/value summary in Generiek.
#include "support/test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "platform/files.h"
#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/database/schema.h"
#include "store/database/scratch_database.h"
#include "store/dataset/generiek.h"
#include "store/dataset/run_totals.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

using namespace tallymar::test;

namespace {

class DataSetTest : public StoreTest {};

std::vector<std::pair<std::string, std::string>> columnsOf(const std::string& table) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& row : query("PRAGMA table_info(" + table + ")")) out.emplace_back(row[1], row[2]);
  return out;
}

TEST_F(DataSetTest, FreshDatabaseHasTheThreeTablesWithExactColumns) {
  createDataSet();
  // In a new file the rowids of sqlite_master follow creation, so this also fixes the order in
  // which the three tables are made. The size is asserted because the lines below index into the
  // result.
  auto tables = query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid");
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0][0], "Generiek");
  EXPECT_EQ(tables[1][0], "Transactions");
  EXPECT_EQ(tables[2][0], "Balansen");

  auto tx = columnsOf("Transactions");
  ASSERT_EQ(tx.size(), 52u);
  // Only the seven columns that are not TEXT are listed; the loop expects TEXT for the other 45.
  // Names are compared by position, so moving a column in kTransactionColumns without moving it in
  // the CREATE statement fails here.
  const std::map<std::string, std::string> nonText = {{"NTRYcount", "INTEGER"}, {"Amt", "REAL"},
                                                      {"AmtDtlsAmt", "REAL"},    {"InstdAmt", "REAL"},
                                                      {"XchgRate", "REAL"},      {"BtchNbOfTxs", "INTEGER"},
                                                      {"BtchTtlAmt", "REAL"}};
  for (size_t i = 0; i < tx.size(); ++i) {
    EXPECT_EQ(tx[i].first, tallymar::schema::kTransactionColumns[i]);
    auto it = nonText.find(tx[i].first);
    EXPECT_EQ(tx[i].second, it == nonText.end() ? "TEXT" : it->second) << tx[i].first;
  }
  EXPECT_EQ(columnsOf("Balansen"),
            (std::vector<std::pair<std::string, std::string>>{{"StmtIBAN", "TEXT"}, {"Tp", "TEXT"}, {"Amt", "REAL"},
                                                              {"Ccy", "TEXT"}, {"CdtDbtInd", "TEXT"}, {"Dt", "TEXT"},
                                                              {"StmtId", "TEXT"}, {"StmtElctrncSeqNb", "TEXT"},
                                                              {"FileName", "TEXT"}}));
  EXPECT_EQ(columnsOf("Generiek"),
            (std::vector<std::pair<std::string, std::string>>{{"veld", "TEXT"}, {"info", "TEXT"}}));
  // The statement text itself is part of the file format other copies rely on.
  EXPECT_EQ(queryValue("SELECT sql FROM sqlite_master WHERE name='Transactions'"),
            std::string(tallymar::schema::kCreateTransactions));
}

TEST_F(DataSetTest, OnlyTheDataSetGoesWithoutSyncTheSettingsKeepFullSync) {
  createDataSet();
  RIVIruFUNCT::OpenSettingsDatabase();
  // SQLite keeps this setting per connection and not in the file, so it has to be asked on the
  // very connection that open() or ConnectSettings() set up. 0 is OFF, 2 is FULL, and -1 stands
  // for no answer, which matches neither.
  const auto synchronous = [](tallymar::db::Connection& c) {
    auto st = c.prepare("PRAGMA synchronous");
    return st.step() ? st.integer(0) : -1;
  };
  tallymar::db::Connection data, settings, other;
  ASSERT_TRUE(data.open(dataSet(), false));
  EXPECT_EQ(synchronous(data), 0);
  ASSERT_TRUE(RIVIruFUNCT::ConnectSettings(settings));
  EXPECT_EQ(synchronous(settings), 2);
  // An unrelated file shows that opening a connection does not lower the setting in general: the
  // data set is the exception.
  ASSERT_TRUE(other.open(home() / "other.sqlite", true));
  EXPECT_EQ(synchronous(other), 2);
}

TEST_F(DataSetTest, CreateDatabaseMakesAMissingFolder) {
  CAMTMT940class facade;
  // Two levels are missing, so making just the last folder would not be enough.
  facade.fDatabase = home() / "deeper" / "still" / "data.sqlite";
  facade.CreateDatabase();
  EXPECT_TRUE(fs::exists(facade.fDatabase));
  // The path is passed because the query has to read this file instead of the test's usual data
  // set.
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM sqlite_master WHERE type='table'", facade.fDatabase), "3");
}

TEST_F(DataSetTest, CreateDatabaseKeepsExistingTablesAndRows) {
  {
    // Only one of the three tables exists beforehand, so creation has to decide per table: it adds
    // the two missing ones and leaves the Generiek row alone. A check on the file's existence
    // alone would leave the count at 1.
    tallymar::db::Connection c;
    ASSERT_TRUE(c.open(dataSet(), true));
    c.executeOrThrow(tallymar::schema::kCreateGeneriek);
    c.executeOrThrow("INSERT INTO Generiek VALUES ('IBAN', 'NL01')");
  }
  createDataSet();
  EXPECT_EQ(queryValue("SELECT info FROM Generiek"), "NL01");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM sqlite_master WHERE type='table'"), "3");
  addTransaction({{"StmtIBAN", "A"}});
  // This second call meets all three tables complete and must not empty them.
  createDataSet();
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "1");
}

TEST_F(DataSetTest, CreateDatabaseInAnUnwritableFolderReportsTheEngineMessage) {
  // Permission bits do not stop root, so the creation would succeed and the expectations below
  // would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root can write anywhere";
  fs::create_directory(home() / "locked");
  // Read and execute without write: the folder can be listed and entered, but no file can be added
  // to it.
  fs::permissions(home() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  CAMTMT940class facade;
  facade.fDatabase = home() / "locked" / "data.sqlite";
  facade.CreateDatabase();
  // rfind with position 0 tests for a prefix. The text after it comes from the failure itself and
  // is not fixed here; it is printed when the check fails.
  EXPECT_EQ(facade.sCreateError.rfind("Fout met aanmaken database. Fout : ", 0), 0u) << facade.sCreateError;
  EXPECT_FALSE(fs::exists(facade.fDatabase));
}

TEST_F(DataSetTest, CreateDatabaseBelowAFileFailsWithMessage) {
  // Works for root too: no folder can be made below a regular file.
  writeFile(home() / "plain", "x");
  CAMTMT940class facade;
  facade.fDatabase = home() / "plain" / "data.sqlite";
  facade.CreateDatabase();
  EXPECT_EQ(facade.sCreateError.rfind("Fout met aanmaken database. Fout : ", 0), 0u);
}

TEST_F(DataSetTest, UpgradeAddsMissingColumnGroupsInOrder) {
  // A Transactions table of an older version: the first 40 columns without the twelve later ones.
  std::vector<std::string> old;
  const std::set<std::string> later = {"InstdAmt",     "SrcCcy",      "TrgtCcy",    "UnitCcy",
                                       "XchgRate",     "PrtryAmtTp",  "BtchPmtInfId", "BtchNbOfTxs",
                                       "BtchTtlAmt",   "BtchCdtDbtInd", "RmtInfRef",  "AddtlRmtInf"};
  // Keeps the order of the schema but declares every column TEXT, which leaves 52 - 12 = 40
  // columns.
  for (auto c : tallymar::schema::kTransactionColumns)
    if (!later.count(std::string(c))) old.push_back(std::string(c) + " TEXT");
  ASSERT_EQ(old.size(), 40u);
  {
    tallymar::db::Connection c;
    ASSERT_TRUE(c.open(dataSet(), true));
    c.executeOrThrow("CREATE TABLE Transactions (" + tallymar::join(old, ", ") + ")");
  }
  CAMTMT940::UPDATEbankDB();
  auto cols = columnsOf("Transactions");
  ASSERT_EQ(cols.size(), 52u);
  std::vector<std::string> added;
  // SQLite appends an added column at the end of the table, so whatever the upgrade added starts
  // at index 40, in the order it was added.
  for (size_t i = 40; i < cols.size(); ++i) added.push_back(cols[i].first);
  EXPECT_EQ(added, (std::vector<std::string>{"InstdAmt", "SrcCcy", "TrgtCcy", "UnitCcy", "XchgRate", "PrtryAmtTp",
                                             "BtchPmtInfId", "BtchNbOfTxs", "BtchTtlAmt", "BtchCdtDbtInd",
                                             "RmtInfRef", "AddtlRmtInf"}));
  // Index 47 is 40 + 7, the eighth added column. Its type shows that added columns get their own
  // type, although the old ones here are all TEXT.
  EXPECT_EQ(cols[47].second, "INTEGER");  // BtchNbOfTxs
}

TEST_F(DataSetTest, UpgradeRunsOnlyTheMissingGroupAndNeverCreatesAFile) {
  // Without a data set the upgrade has to do nothing; opening the path in creating mode could
  // leave an empty database behind.
  CAMTMT940::UPDATEbankDB();
  EXPECT_FALSE(fs::exists(dataSet()));

  {
    // Just the last pair is left out, so the table starts with 50 columns and the pair must land
    // at 50 and 51. A total of 52 also shows that no group already present was added again.
    std::vector<std::string> cols;
    for (auto c : tallymar::schema::kTransactionColumns)
      if (c != "RmtInfRef" && c != "AddtlRmtInf") cols.push_back(std::string(c) + " TEXT");
    tallymar::db::Connection c;
    ASSERT_TRUE(c.open(dataSet(), true));
    c.executeOrThrow("CREATE TABLE Transactions (" + tallymar::join(cols, ", ") + ")");
  }
  CAMTMT940::UPDATEbankDB();
  auto cols = columnsOf("Transactions");
  ASSERT_EQ(cols.size(), 52u);
  EXPECT_EQ(cols[50].first, "RmtInfRef");
  EXPECT_EQ(cols[51].first, "AddtlRmtInf");
  // The lookup ignores letter case, as SQLite does for column names. A case-sensitive check would
  // call the column missing, and adding it again would fail as a duplicate.
  EXPECT_TRUE(CAMTMT940::bBestaatKOLOM("Transactions", "rmtinfref"));
  EXPECT_FALSE(CAMTMT940::bBestaatKOLOM("Transactions", "NoSuchColumn"));
}

TEST_F(DataSetTest, SummaryValuesReplaceAndAmbiguousKeysReadEmpty) {
  EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("IBAN"), "");  // no data set: nothing, no file made
  // Storing a value without a data set is dropped silently and must not make the file.
  CAMTMT940::SetBANKalgemeen("IBAN", "x");
  EXPECT_FALSE(fs::exists(dataSet()));

  createDataSet();
  CAMTMT940::SetBANKalgemeen("IBAN", "NL01");
  // The second call replaces the first value, hence one row. The apostrophe has to survive as
  // data; pasted into the statement text it would end the literal early.
  CAMTMT940::SetBANKalgemeen("IBAN", "NL02 | O'Brien");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Generiek WHERE veld='IBAN'"), "1");
  EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("IBAN"), "NL02 | O'Brien");
  EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("iban"), "");  // keys compare with regard to case
  // The key is compared as plain text. As part of the SQL it would make the condition true for
  // every row and could bring back a value stored under another key.
  EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("' OR '1'='1"), "");
  {
    tallymar::db::Connection c;
    ASSERT_TRUE(c.open(dataSet(), false));
    // Inserted directly because SetBANKalgemeen replaces a key's row and so cannot produce two.
    // With two rows the reader returns empty text instead of picking one.
    c.executeOrThrow("INSERT INTO Generiek VALUES ('Twice','a'), ('Twice','b')");
  }
  EXPECT_EQ(CAMTMT940::sGetBANKalgemeen("Twice"), "");
}

// Rows inserted one after another keep their own values: a value the row before
// also had, a value that goes to NULL or to an empty text and back, and a longer
// or shorter text in the same column.
TEST_F(DataSetTest, RowInserterStoresEachRowsOwnValues) {
  createDataSet();
  const std::vector<std::vector<std::optional<std::string>>> rows = {
      {"NL01", "CLBD", "1.5"},       {"NL01", std::nullopt, "1.5"}, {"NL01", "", "2"},
      {"NL0", "CLBD", std::nullopt}, {"NL01 longer", "CLBD", "2"},  {std::nullopt, std::nullopt, std::nullopt}};
  {
    tallymar::db::Connection c;
    ASSERT_TRUE(c.open(dataSet(), false));
    tallymar::db::RowInserter ins(c, "Balansen", {"StmtIBAN", "Tp", "Amt"});
    for (const auto& row : rows) {
      // A missing value is simply not set, and the inserter must then store NULL. Row two depends
      // on this: its Tp may not keep the "CLBD" of row one.
      for (size_t i = 0; i < row.size(); ++i)
        if (row[i]) ins.set(static_cast<int>(i), *row[i]);
      ins.insert();
    }
  }
  // quote() tells NULL from an empty text, which would look alike when read as plain strings. Amt
  // is a REAL column, so the text "2" is stored as a number and comes back as 2.0.
  EXPECT_EQ(query("SELECT quote(StmtIBAN), quote(Tp), quote(Amt) FROM Balansen ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"'NL01'", "'CLBD'", "1.5"},
                                                   {"'NL01'", "NULL", "1.5"},
                                                   {"'NL01'", "''", "2.0"},
                                                   {"'NL0'", "'CLBD'", "NULL"},
                                                   {"'NL01 longer'", "'CLBD'", "2.0"},
                                                   {"NULL", "NULL", "NULL"}}));
}

class SummaryTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }
  // A key that is not there also reads as empty text, so an expected "" does not prove that the
  // key was stored.
  std::string value(const std::string& key) { return CAMTMT940::sGetBANKalgemeen(key); }
};

TEST_F(SummaryTest, TwoAccountsCreditsDebitsDetailsAndCurrency) {
  tallymar::RunTotals run;
  run.sIBANread = {"NL01A", "NL02B"};
  run.iFileCount = 2;
  // The "transactions" value comes from this counter and not from the table: five rows are added
  // below, yet 4 is expected.
  run.iDETAILcount = 4;
  // The latest day is inserted first, so StartDate and EndDate have to be the lowest and highest
  // day, not those of the first and last row.
  addTransaction({{"CdtDbtInd", "CRDT"}, {"Amt", "1234.5"}, {"BookgDt", "2024-03-05"}, {"StmtCcy", "USD"}});
  addTransaction({{"CdtDbtInd", "CRDT"}, {"Amt", "100"}, {"AmtDtlsAmt", "40"}, {"Details", "true"},
                  {"BookgDt", "2024-01-31"}, {"StmtCcy", "EUR"}});
  // The debits add up to 0.004 + 3 = 3.004, written with two decimals as 3.00, while the row still
  // counts as one of the two debits.
  addTransaction({{"CdtDbtInd", "DBIT"}, {"Amt", "0.004"}, {"BookgDt", "2024-02-10"}, {"StmtCcy", "EUR"}});
  addTransaction({{"CdtDbtInd", ""}, {"Amt", "10"}, {"BookgDt", "2024-02-11"}, {"StmtCcy", "EUR"}});
  addTransaction({{"CdtDbtInd", "dbit"}, {"Amt", "3"}, {"BookgDt", "2024-02-12"}, {"StmtCcy", "EUR"}});
  CAMTMT940::GeneriekeData("CAMT52/53", false, run);
  EXPECT_EQ(value("FileCount"), "2");
  EXPECT_EQ(value("IBAN"), "NL01A | NL02B");
  EXPECT_EQ(value("transactions"), "4");
  EXPECT_EQ(value("Type"), "B");
  EXPECT_EQ(value("FileType"), "CAMT52/53");
  EXPECT_EQ(value("Progversion"), "1.6");
  // As the balances count them: the empty direction is a credit, "dbit" a debit.
  EXPECT_EQ(value("transactionsCdt"), "3");
  EXPECT_EQ(value("transactionsDbt"), "2");
  EXPECT_EQ(value("TOTamtCdt"), "1284.50");  // 1234.5 + the detail amount 40 + 10
  EXPECT_EQ(value("TOTamtDbt"), "3.00");     // 0.004 + 3
  EXPECT_EQ(value("StartDate"), "2024-01-31");
  EXPECT_EQ(value("EndDate"), "2024-03-05");
  EXPECT_EQ(value("Currency"), "EUR");  // lowest code of several
}

TEST_F(SummaryTest, OneRowWithoutCurrencyLeavesTheCurrencyEmpty) {
  // The data set's currency is the first currency group, and rows without one come first.
  addTransaction({{"CdtDbtInd", "CRDT"}, {"Amt", "5"}, {"StmtCcy", "EUR"}});
  addTransaction({{"CdtDbtInd", "CRDT"}, {"Amt", "6"}});
  addTransaction({{"Amt", "2.25"}, {"StmtCcy", "EUR"}});  // no direction at all: a credit, as in the balances
  CAMTMT940::GeneriekeData("", false, tallymar::RunTotals());
  EXPECT_EQ(value("Currency"), "");
  EXPECT_EQ(value("TOTamtCdt"), "13.25");
  // Rows exist but none is a debit, so the count is "0". With no rows at all it is empty text, as
  // in PainRunAndEmptyRun.
  EXPECT_EQ(value("transactionsDbt"), "0");
  EXPECT_EQ(value("TOTamtDbt"), "0.00");
}

// One account met in two letter cases is listed once, as first met.
TEST_F(SummaryTest, AccountListIgnoresLetterCase) {
  tallymar::RunTotals run;
  // The last spelling returns after a different account, so comparing with the previous entry
  // alone would not catch it.
  for (const char* account : {"nl91abna0417164300", "NL91ABNA0417164300", "BE68539007547034", "Nl91Abna0417164300"})
    run.noteAccount(account);
  EXPECT_EQ(run.sIBANread, (std::vector<std::string>{"nl91abna0417164300", "BE68539007547034"}));
}

TEST_F(SummaryTest, PainRunAndEmptyRun) {
  tallymar::RunTotals run;
  run.sIBANread = {"NL01A"};
  // With the flag true, the run's own account list is passed over and IBAN holds PAIN001 instead
  // of NL01A.
  CAMTMT940::GeneriekeData("PAIN001", true, run);
  EXPECT_EQ(value("IBAN"), "PAIN001");
  EXPECT_EQ(value("FileType"), "PAIN001");
  // Nothing stored: counts empty, totals 0.00, dates and currency empty.
  EXPECT_EQ(value("transactions"), "0");
  // These counts come from the stored rows and stay empty when there are none, unlike
  // "transactions", which takes the run's counter and gives 0.
  EXPECT_EQ(value("transactionsCdt"), "");
  EXPECT_EQ(value("transactionsDbt"), "");
  EXPECT_EQ(value("TOTamtCdt"), "0.00");
  EXPECT_EQ(value("TOTamtDbt"), "0.00");
  EXPECT_EQ(value("StartDate"), "");
  EXPECT_EQ(value("Currency"), "");
}

// A run stopped between making its scratch file and removing the file's name leaves
// the name in the temporary folder. The next scratch database made there clears
// it, keeps the file of a run that still runs, and leaves no name of its own.
TEST(ScratchDatabaseTest, TheNameARunStoppedWhileNamingItsScratchFileLeftIsCleared) {
  const TempDir scratch;
  // Declared after the folder, so it is destroyed first, while the folder still exists.
  const TemporaryFolderIs temporary(scratch.path());
  const pid_t stopped = ::fork();
  ASSERT_GE(stopped, 0);
  if (stopped == 0) {
    // SIGKILL runs no destructors or exit handlers, so the file's name stays behind. If the file
    // cannot be made, the child leaves through _exit, which skips the test framework's shutdown in
    // the copied process, and the WIFSIGNALED check below then fails.
    if (tallymar::platform::makeOwnFile(scratch.path(), "tallymar-scratch-").fd >= 0) ::raise(SIGKILL);
    ::_exit(2);
  }
  int status = 0;
  // Waiting also reaps the child. Until then its process id would still exist, and the stopped run
  // could pass for a live one.
  ASSERT_EQ(::waitpid(stopped, &status, 0), stopped);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(filesIn(scratch.path()).size(), 1u) << "the name the stopped run left";
  // The parent process lives on during the test, so its id gives the name of a run that still
  // runs.
  const fs::path running = scratch / ("tallymar-scratch-" + std::to_string(::getppid()) + "-a1b2c3");
  writeFile(running, "");
  tallymar::db::Connection db = tallymar::db::OpenScratchDatabase();
  // Writing shows that the database works although its file has no name: on POSIX systems a
  // removed file stays usable while it is open.
  db.executeOrThrow("CREATE TABLE scratch.kept (x); INSERT INTO scratch.kept VALUES (1)");
  EXPECT_EQ(filesIn(scratch.path()), std::vector<fs::path>{running});
}

}  // namespace

// An UPDATE run a range of rowids at a time reaches every row, however far apart
// their rowids, and counts the rows it changed; a table without rows changes none.
TEST_F(DataSetTest, AnUpdateInRowidRangesReachesEveryRowOnce) {
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(home() / "ranges.sqlite", true));
  db.executeOrThrow("CREATE TABLE t (v TEXT, n INTEGER)");
  // The caller's values fill ?1 and ?2 in order, "b" and "a"; ?3 and ?4 are left for
  // updateInRowidRanges, which puts in the bounds of each range.
  const std::string update = "UPDATE t SET n = n + 1, v = ?1 WHERE v = ?2 AND rowid BETWEEN ?3 AND ?4";
  EXPECT_EQ(tallymar::db::updateInRowidRanges(db, "t", update, {"b", "a"}), 0);
  // Covers a rowid below zero, two direct neighbours and a wide gap before 9000000, so ranges may
  // neither start at 1, nor skip a row between them, nor stop at the first empty stretch.
  for (const int64_t rowid : {-5, 1, 65536, 65537, 200000, 9000000})
    db.executeOrThrow("INSERT INTO t (rowid, v, n) VALUES (" + std::to_string(rowid) + ", 'a', 0)");
  // Lies inside the updated span but does not match ?2, so it stays as it is and is left out of
  // the count of 6.
  db.executeOrThrow("INSERT INTO t (rowid, v, n) VALUES (70000, 'other', 0)");
  EXPECT_EQ(tallymar::db::updateInRowidRanges(db, "t", update, {"b", "a"}), 6);
  auto rows = db.prepare("SELECT rowid, v, n FROM t ORDER BY rowid");
  std::vector<std::string> seen;
  while (rows.step())
    seen.push_back(std::to_string(rows.integer(0)) + " " + rows.text(1) + " " + std::to_string(rows.integer(2)));
  EXPECT_EQ(seen, (std::vector<std::string>{"-5 b 1", "1 b 1", "65536 b 1", "65537 b 1", "70000 other 0",
                                             "200000 b 1", "9000000 b 1"}));
}
