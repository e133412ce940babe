// Every UI text number the code asks for exists, non-empty, in all four languages.
#include "support/test_support.h"

#include <regex>
#include <set>

#include "store/db.h"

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

TEST(LanguageTest, EveryTextNumberUsedIsPresentInAllLanguages) {
  fs::path db = fs::path(TALLYMAR_RESOURCES_BUILD_DIR) / "Language.db";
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

}  // namespace
