// The UI text table: every number the code asks for exists in all four languages,
// the texts the program recognises by their wording are exact and tell apart, and
// the table's builder refuses a number defined twice.
#include "support/test_support.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

#include "store/database/db.h"

using namespace tallymar::test;

namespace {

std::set<int> textNumbersUsedInSources() {
  std::set<int> numbers;
  fs::path src = fs::path(TALLYMAR_FIXTURES_DIR).parent_path().parent_path() / "src";
  const std::regex call(R"(Tekst\(\s*(\d+)\s*\))");
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    std::string text = readFile(e.path());
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
      numbers.insert(std::stoi((*it)[1].str()));
  }
  return numbers;
}

fs::path languageDb() { return fs::path(TALLYMAR_RESOURCES_BUILD_DIR) / "Language.db"; }

// NL, EN, DE, FR of one number; empty when the number has no row.
std::vector<std::string> textsOf(int number) {
  auto rows = query("SELECT NL, EN, DE, FR FROM language WHERE ID = " + std::to_string(number), languageDb());
  return rows.size() == 1 ? rows[0] : std::vector<std::string>{};
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

TEST(LanguageTest, EveryTextNumberUsedIsPresentInAllLanguages) {
  fs::path db = languageDb();
  ASSERT_TRUE(fs::exists(db));
  std::set<int> used = textNumbersUsedInSources();
  // The job window's texts are always needed.
  for (int n : {104, 150, 207, 300, 301, 302, 303, 304, 305, 306, 307, 308}) used.insert(n);
  for (int n : used) {
    auto rows = query("SELECT NL, EN, DE, FR FROM language WHERE ID = " + std::to_string(n), db);
    ASSERT_EQ(rows.size(), 1u) << "text " << n << " missing";
    for (const auto& t : rows[0]) EXPECT_FALSE(t.empty()) << "text " << n;
  }
}

// The filter dialog's operators are matched by the query builder on their wording,
// the charts label their axis with the month names and the weekday result names
// its rows Sunday first.
TEST(LanguageTest, FixedTextsAreExact) {
  using Four = std::vector<std::string>;
  const std::vector<std::pair<int, Four>> fixed = {
      {311, {"gelijk aan", "equal to", "gleich zu", "egal a"}},
      {312, {"ongelijk aan", "not equal to", "ungleich zu", "different de"}},
      {313, {"bevat", "contains", "enthalt", "contient"}},
      {314, {"bevat niet", "does not contain", "enthalt nicht", "ne contient pas"}},
      {315, {"groter dan", "greater than", "grosser als", "plus grand que"}},
      {316, {"kleiner dan", "less than", "kleiner als", "moins que"}},
      {221, {"Januari", "January", "Januar", "Janvier"}},
      {222, {"Februari", "February", "Februar", "Février"}},
      {223, {"Maart", "March", "März", "Mars"}},
      {224, {"April", "April", "April", "Avril"}},
      {225, {"Mei", "May", "Mai", "Mai"}},
      {226, {"Juni", "June", "Juni", "Juin"}},
      {227, {"Juli", "July", "Juli", "Juillet"}},
      {228, {"Augustus", "August", "August", "Août"}},
      {229, {"September", "September", "September", "Septembre"}},
      {230, {"Oktober", "October", "Oktober", "Octobre"}},
      {231, {"November", "November", "November", "Novembre"}},
      {232, {"December", "December", "Dezember", "Décembre"}},
      {338, {"zondag", "Sunday", "Sonntag", "dimanche"}},
      {339, {"maandag", "Monday", "Montag", "lundi"}},
      {340, {"dinsdag", "Tuesday", "Dienstag", "mardi"}},
      {341, {"woensdag", "Wednesday", "Mittwoch", "mercredi"}},
      {342, {"donderdag", "Thursday", "Donnerstag", "jeudi"}},
      {343, {"vrijdag", "Friday", "Freitag", "vendredi"}},
      {344, {"zaterdag", "Saturday", "Samstag", "samedi"}},
  };
  for (const auto& [number, texts] : fixed) EXPECT_EQ(textsOf(number), texts) << "text " << number;
  // The currency check puts the refused code in place of XXX.
  const Four refused = textsOf(356);
  ASSERT_EQ(refused.size(), 4u);
  for (const auto& t : refused) EXPECT_NE(t.find("XXX"), std::string::npos) << t;
}

TEST(LanguageTest, TextsTheProgramComparesStayApart) {
  // Operators, and the grid's context-menu items (dispatched on their caption),
  // must differ within each language or one choice would run another's action.
  const std::vector<std::vector<int>> distinctGroups = {{311, 312, 313, 314, 315, 316},
                                                        {317, 318, 319, 320, 321, 322, 323, 324, 325}};
  // A result title holding "filter op" loses the scope suffix, which only the
  // smart filter's own titles may do.
  const std::vector<int> titles = {50, 52, 53, 54, 55, 56, 57, 58, 59, 61, 322, 330, 332,
                                   345, 346, 347, 348, 359, 361, 368};
  for (size_t lang = 0; lang < 4; ++lang) {
    for (const auto& group : distinctGroups) {
      std::set<std::string> seen;
      for (int n : group) {
        auto texts = textsOf(n);
        ASSERT_EQ(texts.size(), 4u) << "text " << n;
        EXPECT_TRUE(seen.insert(texts[lang]).second) << "text " << n << " repeats " << texts[lang];
      }
    }
    for (int n : titles) {
      auto texts = textsOf(n);
      ASSERT_EQ(texts.size(), 4u) << "text " << n;
      EXPECT_EQ(lower(texts[lang]).find("filter op"), std::string::npos) << "text " << n;
    }
  }
}

TEST(LanguageTest, BuilderRefusesANumberDefinedTwice) {
  const fs::path makeLangdb = fs::path(TALLYMAR_EXE).parent_path() / "make_langdb";
  ASSERT_TRUE(fs::exists(makeLangdb));
  struct Case {
    const char* name;
    std::string first, second;
    bool builds;
    std::vector<std::string> errorNames;  // places the error must point at
  };
  const std::string one = "# comment\n7\tzeven\tseven\tsieben\tsept\n";
  const std::vector<Case> cases = {
      {"distinct numbers", one, "8\tacht\teight\tacht\thuit\n", true, {}},
      {"one number in two files", one, "8\tacht\teight\tacht\thuit\n7\tz\ts\ts\ts\n", false,
       {"a.tsv:2", "b.tsv:2"}},
      {"one number twice in a file", one + "7\tz\ts\ts\ts\n", "8\tacht\teight\tacht\thuit\n", false,
       {"a.tsv:2", "a.tsv:3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "a.tsv", c.first);
    writeFile(dir / "b.tsv", c.second);
    const fs::path out = dir / "Language.db";
    auto result = runProgram({makeLangdb.string(), out.string(), (dir / "a.tsv").string(), (dir / "b.tsv").string()});
    EXPECT_EQ(result.exitCode == 0, c.builds) << result.err;
    EXPECT_EQ(fs::exists(out), c.builds);
    for (const auto& place : c.errorNames) EXPECT_NE(result.err.find(place), std::string::npos) << result.err;
    if (c.builds) {
      EXPECT_EQ(query("SELECT ID, DE FROM language ORDER BY ID", out),
                (std::vector<std::vector<std::string>>{{"7", "sieben"}, {"8", "acht"}}));
    }
  }
}

}  // namespace
