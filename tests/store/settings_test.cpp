// The settings database: creation with the key, settings round trip, the version
// stepper, the statement-number counter and the headless start-up.
#include "support/test_support.h"

#include <cstdlib>

#include "app/startup.h"
#include "store/database/db.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

using namespace tallymar::test;

namespace {

class SettingsTest : public StoreTest {
 protected:
  // The ASSERT returns from this helper only: after a failed open the calling test is marked as
  // failed but runs on.
  void open() {
    auto r = RIVIruFUNCT::OpenSettingsDatabase();
    ASSERT_EQ(r.result, RIVIruFUNCT::SettingsOpenResult::Ok) << r.message;
  }
};

TEST_F(SettingsTest, FirstStartCreatesAnEncryptedFileWithTablesAndVersion) {
  open();
  ASSERT_TRUE(fs::exists(home() / "main.sqlite"));
  // Without the key the file is not a readable database.
  tallymar::db::Connection plain;
  EXPECT_FALSE(plain.open(home() / "main.sqlite", false));
  // An unencrypted SQLite file starts with this text, so its absence shows that the header is
  // encrypted too.
  EXPECT_EQ(readFile(home() / "main.sqlite").find("SQLite format 3"), std::string::npos);

  tallymar::db::Connection keyed;
  ASSERT_TRUE(RIVIruFUNCT::ConnectSettings(keyed));
  std::vector<std::string> tables = keyed.tables();
  EXPECT_EQ(tables, (std::vector<std::string>{"Algemeen", "Swap", "Filters"}));
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("Progversion"), "1.6");
  EXPECT_EQ(RIVIruFUNCT::sTaal, "NL");
}

TEST_F(SettingsTest, ValuesRoundTripOneRowPerTagQuotesIncluded) {
  open();
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("SaveFolder"), "");
  RIVIruFUNCT::SetALGEMEEN("SaveFolder", "/tmp/a");
  // The second value replaces the first in the same row, which the count of 1 below confirms, and
  // its quotes would break a statement they were pasted into.
  RIVIruFUNCT::SetALGEMEEN("SaveFolder", "/tmp/it's \"here\"");
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("SaveFolder"), "/tmp/it's \"here\"");
  tallymar::db::Connection c;
  ASSERT_TRUE(RIVIruFUNCT::ConnectSettings(c));
  auto st = c.prepare("SELECT COUNT(*) FROM Algemeen WHERE Tag='SaveFolder'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.integer(0), 1);
}

TEST_F(SettingsTest, AFileMadeWithAnotherKeyCannotBeOpened) {
  ::setenv("TALLYMAR_SETTINGS_KEY", "another-key-0000", 1);
  RIVIruFUNCT::sALGkey = RIVIruFUNCT::SettingsKey();
  open();
  RIVIruFUNCT::SetALGEMEEN("Taal", "FR");
  ::unsetenv("TALLYMAR_SETTINGS_KEY");
  RIVIruFUNCT::sTaal.clear();
  // The file is there but was made with the other key. The open has to report that, not put a new
  // file in its place.
  auto r = RIVIruFUNCT::OpenSettingsDatabase();
  EXPECT_EQ(r.result, RIVIruFUNCT::SettingsOpenResult::ConnectFailed);
  // A setting that cannot be read looks the same to the caller as one that was never set: empty
  // text.
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("Taal"), "");
  RIVIruFUNCT::SetALGEMEEN("Taal", "DE");  // silently does nothing
  ::setenv("TALLYMAR_SETTINGS_KEY", "another-key-0000", 1);
  // No open comes between here and the next read, so the key is put back in sALGkey by hand.
  RIVIruFUNCT::sALGkey = RIVIruFUNCT::SettingsKey();
  // Still "FR": neither the failed open nor the "DE" set with the wrong key changed the file.
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("Taal"), "FR");
  ::unsetenv("TALLYMAR_SETTINGS_KEY");
}

TEST_F(SettingsTest, TheKeyDerivedOnceOpensTheFileAndOnlyWithItsOwnPassphrase) {
  open();
  const fs::path file = home() / "main.sqlite";
  // The key follows from the passphrase and the salt in the file, so the file must exist before
  // the derivation.
  const std::string derived = RIVIruFUNCT::DerivedSettingsKey(file, RIVIruFUNCT::sALGkey);
  ASSERT_FALSE(derived.empty());
  // The library takes the derived key as it is: the derivation matches its own.
  tallymar::db::Connection raw;
  ASSERT_TRUE(raw.open(file, false, std::string_view(derived)));
  EXPECT_EQ(raw.tables(), (std::vector<std::string>{"Algemeen", "Swap", "Filters"}));
  EXPECT_NE(RIVIruFUNCT::DerivedSettingsKey(file, "another-key-0000"), derived);
  // A new file has a new salt, and so another key.
  fs::remove(file);
  open();
  EXPECT_NE(RIVIruFUNCT::DerivedSettingsKey(file, RIVIruFUNCT::sALGkey), derived);
  // Settings calls after the file was replaced must work with the new file's key; one kept from
  // the removed file would not open it.
  RIVIruFUNCT::SetALGEMEEN("Taal", "EN");
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("Taal"), "EN");
  // Without a file there is no salt to read, and the result is empty text, not an error.
  EXPECT_EQ(RIVIruFUNCT::DerivedSettingsKey(home() / "absent.sqlite", RIVIruFUNCT::sALGkey), "");
}

// The HMAC takes a passphrase of up to one SHA-1 block as it is and hashes a
// longer one first: on both sides of that edge the key derived here must be the
// library's own. A file the library made from the passphrase opens with the key
// derived here, and a file made here opens with the passphrase through the
// library's own derivation.
TEST_F(SettingsTest, TheDerivedKeyMatchesTheLibrarysForPassphrasesOfEveryLength) {
  const fs::path file = home() / "main.sqlite";
  // A SHA-1 block is 64 bytes: 63 and 64 are used as they are, while 65 is the first length that
  // is hashed.
  for (size_t length : {1u, 63u, 64u, 65u, 200u}) {
    std::string passphrase;
    // The characters run from '!' to 'z', so there is no NUL to cut the passphrase short when it
    // passes through the environment as a C string.
    for (size_t i = 0; i < length; ++i) passphrase += static_cast<char>('!' + (i * 7) % 90);
    fs::remove(file);
    {
      tallymar::db::Connection library;
      ASSERT_TRUE(library.open(file, true, std::string_view(passphrase))) << length;
      // SQLite writes a new database at its first change, so creating a table gives the file the
      // content that the derivation reads. The block then closes the connection before the file is
      // read.
      ASSERT_TRUE(library.execute("CREATE TABLE t (a TEXT)")) << length;
    }
    const std::string derived = RIVIruFUNCT::DerivedSettingsKey(file, passphrase);
    ASSERT_FALSE(derived.empty()) << length;
    tallymar::db::Connection raw;
    EXPECT_TRUE(raw.open(file, false, std::string_view(derived))) << length << ": " << raw.lastError();

    ::setenv("TALLYMAR_SETTINGS_KEY", passphrase.c_str(), 1);
    fs::remove(file);
    // Now the other way round: the program makes the file, taking the passphrase from the
    // environment, and the library opens it with the passphrase itself.
    open();
    tallymar::db::Connection library;
    EXPECT_TRUE(library.open(file, false, std::string_view(passphrase))) << length << ": " << library.lastError();
    EXPECT_EQ(library.tables(), (std::vector<std::string>{"Algemeen", "Swap", "Filters"})) << length;
  }
  ::unsetenv("TALLYMAR_SETTINGS_KEY");
}

// Settings files made before this program derived the key itself were keyed with
// the passphrase by the library: they open with the same key setting, and keep
// their settings.
TEST_F(SettingsTest, AFileKeyedByTheLibraryOpensWithTheSameKeySetting) {
  const fs::path file = home() / "main.sqlite";
  // The empty entry stands for a variable that is not set, so the default key is tried as well as
  // the user's own.
  for (const char* setting : {"", "a key of the user's own"}) {
    SCOPED_TRACE(setting);
    if (*setting) ::setenv("TALLYMAR_SETTINGS_KEY", setting, 1);
    else ::unsetenv("TALLYMAR_SETTINGS_KEY");
    fs::remove(file);
    {
      tallymar::db::Connection library;
      ASSERT_TRUE(library.open(file, true, std::string_view(RIVIruFUNCT::SettingsKey())));
      // Only one of the three tables is made here; the check further down expects the program's
      // open to have added Swap and Filters.
      ASSERT_TRUE(library.execute("CREATE TABLE Algemeen (Tag TEXT, Info TEXT);"
                                  "INSERT INTO Algemeen VALUES ('Progversion', '1.6'), ('Taal', 'DE'),"
                                  " ('SaveFolder', '/data/bank');"));
    }
    // Cleared so that the "DE" below has to come from this file and cannot be left over from the
    // round before.
    RIVIruFUNCT::sTaal.clear();
    open();
    EXPECT_EQ(RIVIruFUNCT::sTaal, "DE");
    EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("SaveFolder"), "/data/bank");
    RIVIruFUNCT::SetALGEMEEN("SaveFolder", "/data/other");
    tallymar::db::Connection library;
    // Opening with the passphrase again shows that the program's write left the file readable for
    // the library.
    ASSERT_TRUE(library.open(file, false, std::string_view(RIVIruFUNCT::SettingsKey())));
    EXPECT_EQ(library.tables(), (std::vector<std::string>{"Algemeen", "Swap", "Filters"}));
    auto st = library.prepare("SELECT Info FROM Algemeen WHERE Tag = 'SaveFolder'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "/data/other");
  }
  ::unsetenv("TALLYMAR_SETTINGS_KEY");
}

// The steps start after the stored version and end at 1.6, so "1.3" gives three and "1.5" gives
// one. A version that is not in the list, whether older or no number at all, gives none.
TEST_F(SettingsTest, VersionStepperWalksKnownReleasesOnly) {
  struct Case {
    const char* stored;
    std::vector<std::string> steps;
  } cases[] = {{"1.3", {"1.4", "1.5", "1.6"}}, {"0.9", {}}, {"1.5", {"1.6"}}, {"banana", {}}};
  for (const auto& c : cases) {
    RIVIruFUNCT::Updatebegeleider(c.stored);
    EXPECT_EQ(RIVIruFUNCT::LastVersionSteps(), c.steps) << c.stored;
  }
  open();
  RIVIruFUNCT::SetALGEMEEN("Progversion", "0.9");
  open();
  // No step is known from 0.9, yet the open still brings the stored version up to 1.6.
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("Progversion"), "1.6");
}

// Type "A" hands out the counter and stores the next number: 41 gives 00041, then 00042, and
// leaves 43. The other types return the same number each time and leave the setting alone. The
// width pads with zeros but does not cut, so 123456 stays whole at width 5. Text is read up to
// where the number stops: "7.9" counts as 7 and "abc" as 0.
TEST_F(SettingsTest, StatementNumberCounter) {
  open();
  struct Case {
    const char* counter;  // nullptr: no setting
    const char* type;
    int width;
    const char* first;
    const char* second;
    const char* stored;  // AFSCHRNR afterwards
  } cases[] = {
      {"41", "A", 5, "00041", "00042", "43"},   {nullptr, "A", 5, "00000", "00001", "2"},
      {"41", "G", 5, "00041", "00041", "41"},   {"41", "B", 3, "041", "041", "41"},
      {"123456", "G", 5, "123456", "123456", "123456"}, {"7.9", "A", 5, "00007", "00008", "9"},
      {"abc", "A", 3, "000", "001", "2"},
  };
  for (const auto& c : cases) {
    RIVIruFUNCT::SetALGEMEEN("AFSCHRNR", c.counter ? c.counter : "");
    if (!c.counter) {
      tallymar::db::Connection db;
      ASSERT_TRUE(RIVIruFUNCT::ConnectSettings(db));
      // Setting an empty value still leaves a row, so it is deleted to test a missing setting.
      // Counting then starts at 0 and the row is made again, holding 2 after two calls.
      db.executeOrThrow("DELETE FROM Algemeen WHERE Tag='AFSCHRNR'");
    }
    RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", c.type);
    EXPECT_EQ(CAMTMT940::sAFSCHRNR(c.width), c.first) << c.type << " " << (c.counter ? c.counter : "-");
    EXPECT_EQ(CAMTMT940::sAFSCHRNR(c.width), c.second);
    EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNR"), c.stored);
  }
}

TEST_F(SettingsTest, HeadlessStartupReadsExportChoicesAndTexts) {
  auto first = tallymar::app::RunHeadlessStartup();
  ASSERT_TRUE(first.ok);
  // Missing settings: bank variant 1, booking dates, Dutch texts.
  EXPECT_EQ(RIVIruFUNCT::iBankSELECTED, 1);
  EXPECT_FALSE(RIVIruFUNCT::bUSEvalDT);
  EXPECT_EQ(RIVIruFUNCT::Tekst(207), "Annuleren");
  RIVIruFUNCT::SetALGEMEEN("CAMT053EXPORT", "3");
  RIVIruFUNCT::SetALGEMEEN("DATETYPEEXPORT", "true");
  RIVIruFUNCT::SetALGEMEEN("Taal", "EN");
  // The second start has to replace the values that the first one put in the globals, the loaded
  // texts included.
  ASSERT_TRUE(tallymar::app::RunHeadlessStartup().ok);
  EXPECT_EQ(RIVIruFUNCT::iBankSELECTED, 3);
  EXPECT_TRUE(RIVIruFUNCT::bUSEvalDT);
  EXPECT_EQ(RIVIruFUNCT::Tekst(207), "Cancel");
}

TEST(CommandLineTest, ArgumentsAreJoinedWithoutQuotesAndTrimmed) {
  const char* argv[] = {"tallymar", "\"my file.xml\"", "-e", "MT940", "-o", "out \"x\".940 "};
  // The program's name is left out, quotes go wherever they stand, also inside an argument, and
  // the space at the end is trimmed. The quotes around "my file.xml" are therefore lost, and its
  // parts are divided by a plain space like separate arguments.
  EXPECT_EQ(tallymar::app::RebuildCommandLine(6, argv), "my file.xml -e MT940 -o out x.940");
  const char* none[] = {"tallymar"};
  EXPECT_EQ(tallymar::app::RebuildCommandLine(1, none), "");
}

}  // namespace
