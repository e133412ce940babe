/*
 * Checks saving, listing, restoring and deleting copies of the data set. A snapshot has two sides
 * that must agree: a file named after its code with ".swap" added, and a row in the Swap table of
 * the settings database. The tests compare whole files byte for byte. They also break one side at
 * a time, by a missing file, a failing copy or an absent settings database, to see that the
 * register, the folder and the current data set stay consistent.
 */
#include "snapshots/snapshot_store.h"

#include "store/database/db.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/test_support.h"

using namespace tallymar::test;
using namespace tallymar::snapshots;

namespace {

class SnapshotTest : public StoreTest {
 protected:
  // The settings database holds the register of snapshots, so it is needed besides the data set.
  // The three values set here come back as the suggested name and as the period in a listed row.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(RIVIruFUNCT::OpenSettingsDatabase().result, RIVIruFUNCT::SettingsOpenResult::Ok);
    createDataSet();
    CAMTMT940::SetBANKalgemeen("IBAN", "NL91ABNA0417164300");
    CAMTMT940::SetBANKalgemeen("StartDate", "2024-01-01");
    CAMTMT940::SetBANKalgemeen("EndDate", "2024-03-31");
  }
  // Adds a register row with no file behind it, for tests of lost files, bad codes and numbers
  // already taken.
  void registerRow(const std::string& code) {
    tallymar::db::Connection settings;
    ASSERT_TRUE(RIVIruFUNCT::ConnectSettings(settings));
    auto insert = settings.prepare("INSERT INTO Swap (Code, IBAN, LastDT, Datum) VALUES (?, '', '', '')");
    insert.bind(1, code);
    insert.run();
  }
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    for (const auto& row : ListSnapshots()) out.push_back(row.code);
    return out;
  }
  fs::path swapFile(const std::string& code) { return home() / (code + ".swap"); }
};

TEST(SnapshotCodes, NamesBecomeFileSafePrefixes) {
  // A prefix is four characters in capitals. Spaces, dots, hyphens, quotes, ampersands and typed
  // underscores are dropped, while separators, ":", "*" and control characters become "_", and "0"
  // fills the rest. So "../etc/passwd" loses its dots, its first "/" turns into "_", and four
  // characters make "_ETC". Literals such as "\x01" "ab" are split because the hex escape would
  // otherwise take a and b as further digits.
  const std::pair<const char*, const char*> cases[] = {
      {"NL91 ABNA 0417 1643 00", "NL91"},
      {"a-b", "AB00"},
      {"j.o'_ & ", "JO00"},
      {"", "0000"},
      {"PAIN001", "PAIN"},
      {"../etc/passwd", "_ETC"},  // dots go, the separator is replaced
      {"a\\b", "A_B0"},
      {"x:y*", "X_Y_"},
      {"\x01" "ab", "_AB0"},
      {"\xc3\xa9" "a", "\xc3\xa9" "A00"},  // a non-ASCII letter stays one character
  };
  for (const auto& [name, prefix] : cases) {
    EXPECT_EQ(SnapshotCodePrefix(name), prefix) << name;
    EXPECT_TRUE(IsSafeSnapshotCode(std::string(prefix) + "01")) << name;
  }
  // A code becomes part of a file name, so separators, dots alone, control characters, a colon and
  // a byte that is not valid UTF-8 are refused.
  for (const char* unsafe : {"", ".", "..", "../NL9101", "a/b", "a\\b", "NL91\n01", "C:01", "\xff" "01"})
    EXPECT_FALSE(IsSafeSnapshotCode(unsafe)) << unsafe;
}

TEST_F(SnapshotTest, SavingNumbersCodesFromTheLowestFreeNumber) {
  EXPECT_EQ(SnapshotNamePrefill(), "NL91ABNA0417164300");
  const auto first = SaveSnapshot("NL91 ABNA 0417 1643 00", "2024-04-02");
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_EQ(first.code, "NL9101");
  EXPECT_EQ(SaveSnapshot("NL91 ABNA 0417 1643 00", "2024-04-02").code, "NL9102");
  EXPECT_EQ(readFile(swapFile("NL9101")), readFile(dataSet()));
  EXPECT_EQ(ListSnapshots().front(), (SnapshotRow{"NL9101", "NL91 ABNA 0417 1643 00", "2024-01-01/2024-03-31", "2024-04-02"}));

  ASSERT_TRUE(DeleteSnapshot("NL9101").ok);
  EXPECT_FALSE(fs::exists(swapFile("NL9101")));
  EXPECT_EQ(codes(), (std::vector<std::string>{"NL9102"}));
  EXPECT_EQ(sUniekID("NL91"), "NL9101") << "a freed number is used again";

  // Takes all the two-digit numbers with rows alone. The next code then grows to three digits
  // instead of starting over or failing.
  for (int n = 1; n <= 99; ++n) registerRow("ABCD" + std::string(n < 10 ? "0" : "") + std::to_string(n));
  EXPECT_EQ(sUniekID("abcd"), "ABCD100");
  // A file left without its row is not overwritten: its code is not free.
  writeFile(swapFile("WXYZ01"), "someone's data");
  EXPECT_EQ(SaveSnapshot("wxyz", "2024-04-02").code, "WXYZ02");
  EXPECT_EQ(readFile(swapFile("WXYZ01")), "someone's data");
}

TEST_F(SnapshotTest, RestoreReplacesTheDataSetAndKeepsTheSnapshot) {
  ASSERT_TRUE(SaveSnapshot("first", "2024-04-02").ok);
  const std::string saved = readFile(dataSet());
  addTransaction({{"StmtIBAN", "LATER"}});
  ASSERT_NE(readFile(dataSet()), saved);

  // Restores twice with a change after each, so the second round shows that the first did not use
  // the snapshot up.
  for (int time = 0; time < 2; ++time) {
    ASSERT_TRUE(RestoreSnapshot("FIRS01").ok);
    EXPECT_EQ(readFile(dataSet()), saved);
    addTransaction({{"StmtIBAN", "LATER"}});
  }
  fs::remove(dataSet());
  ASSERT_TRUE(RestoreSnapshot("FIRS01").ok) << "restoring without a data set puts one in place";
  EXPECT_EQ(readFile(dataSet()), saved);

  // A journal left by the replaced data set must not be applied to the restored one.
  writeFile(home() / "data.sqlite-journal", "left behind by a crash");
  // SQLite looks for a rollback journal under the database's own name plus "-journal", so a stale
  // one would be taken as belonging to the restored file.
  ASSERT_TRUE(RestoreSnapshot("FIRS01").ok);
  EXPECT_FALSE(fs::exists(home() / "data.sqlite-journal"));
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN = 'LATER'"), "0");
  EXPECT_EQ(codes(), (std::vector<std::string>{"FIRS01"}));
}

TEST_F(SnapshotTest, FailuresLeaveTheDataSetAndTheRegisterConsistent) {
  // A registered snapshot whose file is gone: reported and unregistered.
  registerRow("GONE01");
  auto outcome = RestoreSnapshot("GONE01");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message, "Bestand is niet meer aanwezig!");
  EXPECT_TRUE(codes().empty());

  // A copy that fails half-way (a file-size limit) stores no row and leaves no
  // file, whole or part.
  const std::vector<fs::path> filesBefore = filesIn(home());
  {
    // The limit has a block of its own so that it ends before the checks, and before the next
    // snapshot is saved in full.
    const FileSizeLimit limit(1000);
    outcome = SaveSnapshot("copy", "2024-04-02");
  }
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.message.find("Kopiëren mislukt / Copy failed: "), std::string::npos) << outcome.message;
  EXPECT_TRUE(codes().empty());
  EXPECT_EQ(filesIn(home()), filesBefore);

  // A restore whose copy fails keeps the current data set, and leaves no part of
  // the copy beside it.
  ASSERT_TRUE(SaveSnapshot("keep", "2024-04-02").ok);
  addTransaction({{"StmtIBAN", "LATER"}});
  const std::string changed = readFile(dataSet());
  const std::vector<fs::path> filesThen = filesIn(home());
  {
    const FileSizeLimit limit(1000);
    outcome = RestoreSnapshot("KEEP01");
  }
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.message.find("Terugzetten mislukt / Restore failed: "), std::string::npos) << outcome.message;
  EXPECT_EQ(readFile(dataSet()), changed);
  EXPECT_EQ(filesIn(home()), filesThen);

  // Without a data set there is nothing to save.
  fs::remove(dataSet());
  EXPECT_EQ(SnapshotNamePrefill(), "geen bankbestand geopend");
  outcome = SaveSnapshot("none", "2024-04-02");
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(outcome.message.empty());
}

TEST_F(SnapshotTest, CodesFromTheRegisterNeverReachOutsideTheFolder) {
  // Snapshots live in a folder of their own here, with a file one level up that a
  // code such as "../evil" would name.
  RIVIruFUNCT::fSWAPfolder = home() / "swap";
  fs::create_directories(RIVIruFUNCT::fSWAPfolder);
  writeFile(home() / "evil.swap", "not a data set");
  const std::string current = readFile(dataSet());
  // From the swap folder, "../evil" leads to evil.swap in home(). Restoring must fail, yet
  // deleting has to succeed, or the bad row could not be taken out of the list. The file outside
  // stays either way.
  for (const char* code : {"../evil", "..", "", "a/b"}) {
    registerRow(code);
    const auto outcome = RestoreSnapshot(code);
    EXPECT_FALSE(outcome.ok) << code;
    EXPECT_FALSE(outcome.message.empty()) << code;
    EXPECT_EQ(readFile(dataSet()), current) << code;
    EXPECT_TRUE(DeleteSnapshot(code).ok) << code;
    EXPECT_TRUE(fs::exists(home() / "evil.swap")) << code;
  }
  EXPECT_TRUE(codes().empty()) << "deleting a bad code still removes its row";
}

TEST_F(SnapshotTest, WithoutSettingsDatabaseNothingIsSavedOrListed) {
  fs::remove(RIVIruFUNCT::DBfolderALG);
  // "NIL" is the answer when no code can be given. The save below must fail without leaving a file
  // that no row names.
  EXPECT_EQ(sUniekID("NL91"), "NIL");
  EXPECT_TRUE(ListSnapshots().empty());
  const auto outcome = SaveSnapshot("NL91", "2024-04-02");
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(outcome.message.empty());
  EXPECT_FALSE(fs::exists(swapFile("NL9101")));
}

}  // namespace
