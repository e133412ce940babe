// Loading one language's texts from a language file: only the numbers the file
// delivers change, and a file, code or table that does not fit changes nothing.
#include "support/test_support.h"

#include "store/database/db.h"
#include "store/program/modules.h"
#include "store/program/ui_texts.h"
#include "store/settings/settings.h"

using namespace tallymar::test;
using tallymar::texts::LoadTextColumn;
using tallymar::texts::TextLoad;

namespace {

// A language file with the given statements run on it (table "language" made first
// unless `withTable` is false).
fs::path languageFile(const fs::path& folder, const std::vector<std::string>& statements, bool withTable = true) {
  // Every call writes the same file name, so a second call on one folder replaces the first file;
  // a test that needs two at once gives each a folder of its own.
  fs::path file = folder / "Language.db";
  // A file left by an earlier call would still hold its table and make CREATE TABLE fail.
  fs::remove(file);
  tallymar::db::Connection db;
  // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot stand in
  // a function that returns a path.
  EXPECT_TRUE(db.open(file, true));
  if (withTable) db.executeOrThrow("CREATE TABLE language (ID INTEGER, NL TEXT, EN TEXT, DE TEXT, FR TEXT)");
  for (const auto& s : statements) db.executeOrThrow(s);
  return file;
}

// Entries run from 0 to 500, so 500 is the last number a row can fill. Each call builds a new
// table, which lets the tests compare a loaded table with an untouched one.
std::vector<std::string> startingTable() {
  std::vector<std::string> table(501);
  table[1] = "old one";
  table[2] = "old two";
  table[500] = "old last";
  return table;
}

TEST(UiTexts, LoadOverwritesOnlyTheNumbersDelivered) {
  TempDir dir;
  // The rows come out of order: 4 comes twice, 501 is one past the end, -1 lies before the start
  // and NULL is no number. Were that NULL taken for 0, "geen" would land in entry 0, which the NL
  // case expects empty.
  fs::path file = languageFile(dir.path(), {
      "INSERT INTO language VALUES (2, 'twee', 'two', 'zwei', 'deux')",
      "INSERT INTO language VALUES (3, 'drie', NULL, 'drei', 'trois')",
      "INSERT INTO language VALUES (1, NULL, 'one', 'eins', 'un')",
      "INSERT INTO language VALUES (4, 'vier', 'four', 'vier', 'quatre')",
      "INSERT INTO language VALUES (4, 'VIER', 'FOUR', 'VIER', 'QUATRE')",
      "INSERT INTO language VALUES (501, 'te ver', 'too far', 'zu weit', 'trop loin')",
      "INSERT INTO language VALUES (-1, 'negatief', 'negative', 'negativ', 'négatif')",
      "INSERT INTO language VALUES (NULL, 'geen', 'none', 'keine', 'aucun')",
  });
  struct Case {
    const char* language;
    std::vector<std::pair<int, std::string>> expected;
  } cases[] = {
      // NULL cell: empty text even though the table had one; the later of two rows wins.
      {"NL", {{1, ""}, {2, "twee"}, {3, "drie"}, {4, "VIER"}, {500, "old last"}, {0, ""}}},
      {"EN", {{1, "one"}, {2, "two"}, {3, ""}, {4, "FOUR"}, {500, "old last"}}},
      {"FR", {{1, "un"}, {3, "trois"}, {4, "QUATRE"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Each language starts from a new table, so a text seen afterwards cannot come from the
    // language before.
    auto table = startingTable();
    ASSERT_EQ(LoadTextColumn(file, c.language, table), TextLoad::Loaded);
    EXPECT_EQ(table.size(), 501u);
    for (const auto& [number, text] : c.expected) EXPECT_EQ(table[number], text) << number;
  }
}

TEST(UiTexts, AnEmptyTableChangesNoText) {
  TempDir dir;
  fs::path file = languageFile(dir.path(), {});
  auto table = startingTable();
  // Having no rows is a good load, not a failure: the result is Loaded and all 501 entries stay.
  EXPECT_EQ(LoadTextColumn(file, "DE", table), TextLoad::Loaded);
  EXPECT_EQ(table, startingTable());
}

TEST(UiTexts, ALoadThatCannotRunLeavesTextsAndFileAlone) {
  TempDir dir;
  fs::path good = languageFile(dir.path(), {"INSERT INTO language VALUES (1, 'een', 'one', 'eins', 'un')"});
  // Taken before any load, so the comparison at the end covers the refused loads as well as the
  // good one.
  const std::string before = readFile(good);
  // A folder of its own, since languageFile would otherwise remove and rewrite the good file.
  fs::path noTable = dir.path() / "other";
  fs::create_directories(noTable);
  languageFile(noTable, {"CREATE TABLE words (ID INTEGER, NL TEXT)"}, false);
  fs::path noFrench = dir.path() / "nofr";
  fs::create_directories(noFrench);
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(noFrench / "Language.db", true));
    db.executeOrThrow("CREATE TABLE language (ID INTEGER, NL TEXT, EN TEXT, DE TEXT)");
    db.executeOrThrow("INSERT INTO language VALUES (1, 'een', 'one', 'eins')");
  }
  writeFile(dir.path() / "garbage.db", "this is not a database at all, not even close to one");
  struct Case {
    const char* label;
    fs::path file;
    std::string language;
    TextLoad expected;
  } cases[] = {
      {"unknown code", good, "XX", TextLoad::BadLanguage},
      {"lower-case code", good, "nl", TextLoad::BadLanguage},
      {"the number column", good, "ID", TextLoad::BadLanguage},
      {"SQL in the code", good, "NL FROM language; DROP TABLE language; --", TextLoad::BadLanguage},
      {"empty code", good, "", TextLoad::BadLanguage},
      {"no column for the code", noFrench / "Language.db", "FR", TextLoad::BadLanguage},
      {"no table language", noTable / "Language.db", "NL", TextLoad::QueryFailed},
      {"missing file", dir.path() / "absent.db", "NL", TextLoad::FileMissing},
      {"not a database", dir.path() / "garbage.db", "NL", TextLoad::NotADatabase},
  };
  // An unknown code and a known one without its column both give BadLanguage, while a missing
  // table gives QueryFailed. Whatever the result, the whole table must equal a new one, so a
  // failure halfway may not leave some texts replaced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto table = startingTable();
    EXPECT_EQ(LoadTextColumn(c.file, c.language, table), c.expected);
    EXPECT_EQ(table, startingTable());
  }
  // Loads of every kind leave the language file as it was: it is opened read-only.
  auto table = startingTable();
  ASSERT_EQ(LoadTextColumn(good, "NL", table), TextLoad::Loaded);
  EXPECT_EQ(readFile(good), before);
  // The one row is still there, so the DROP TABLE passed as a language code never ran.
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM language", good), "1");
}

TEST(UiTexts, TheProgramLoadKeepsTheTextsOfTheLastGoodLoad) {
  ::setenv("TALLYMAR_RESOURCES", TALLYMAR_RESOURCES_BUILD_DIR, 1);
  RIVIruFUNCT::InitialiseModules();
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("DE"));
  const std::string german = RIVIruFUNCT::Tekst(207);
  // With an empty text the comparison after the refused load would hold even if that load had
  // cleared everything.
  ASSERT_FALSE(german.empty());
  EXPECT_FALSE(RIVIruFUNCT::LoadTexts("XX"));
  EXPECT_EQ(RIVIruFUNCT::Tekst(207), german);
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
  EXPECT_EQ(RIVIruFUNCT::Tekst(207), "Annuleren");
}

// A load that finds no texts says so in English, naming the file and what is
// wrong with it, since the words it would say it in are what is missing.
TEST(UiTexts, AFailedProgramLoadSaysWhyAndFromWhere) {
  TempDir dir;
  const auto folder = [&](const std::string& name) {
    fs::create_directories(dir.path() / name);
    return dir.path() / name;
  };
  // One folder for each case, since the program load is pointed at a folder and the file in it is
  // Language.db each time.
  const fs::path missing = folder("missing"), damaged = folder("damaged"), noTable = folder("notable"),
                 good = folder("good");
  writeFile(damaged / "Language.db", std::string(4096, '\x5a'));
  languageFile(noTable, {"CREATE TABLE words (ID INTEGER, NL TEXT)"}, false);
  languageFile(good, {"INSERT INTO language VALUES (1, 'een', 'one', 'eins', 'un')"});
  struct Case {
    fs::path resources;
    std::string why;  // empty: read
  } cases[] = {
      {missing, "the file is missing"},
      {damaged, "the file is damaged or is no database"},
      {noTable, "the file has no readable table \"language\""},
      {good, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources.filename().string());
    ::setenv("TALLYMAR_RESOURCES", c.resources.c_str(), 1);
    RIVIruFUNCT::InitialiseModules();
    const std::string problem = RIVIruFUNCT::LoadTextsTelling("EN");
    EXPECT_EQ(problem, c.why.empty() ? std::string()
                                     : "The program's texts could not be read from " +
                                           (c.resources / "Language.db").string() + " (" + c.why +
                                           "); messages and captions are shown without their words.");
    // After a failed load here text 1 is empty, where the test above, which does not initialise
    // again before its refused load, keeps the old text.
    EXPECT_EQ(RIVIruFUNCT::Tekst(1), c.why.empty() ? "one" : "");
  }
  ::setenv("TALLYMAR_RESOURCES", TALLYMAR_RESOURCES_BUILD_DIR, 1);
}

}  // namespace
