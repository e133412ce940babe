// The program-wide operations that need nothing but the modules' own state: the
// data set's file, the settings key, the scope's text and the UI texts.
#include <cstdlib>

#include "platform/paths.h"
#include "platform/plain_text.h"
#include "store/program/modules.h"
#include "store/program/ui_texts.h"

namespace fs = std::filesystem;

namespace RIVIruFUNCT {

namespace {
// The built-in settings key; $TALLYMAR_SETTINGS_KEY overrides it.
constexpr const char* kDefaultSettingsKey = "Rv7#kQ2m!Tz9pL4x";
}  // namespace

std::string SettingsKey() {
  const char* v = std::getenv("TALLYMAR_SETTINGS_KEY");
  return (v && *v) ? std::string(v) : std::string(kDefaultSettingsKey);
}

fs::path DataSetFile() { return fappDATA / "data.sqlite"; }

std::string MakeMainFilter(const std::vector<std::string>& tickedAccounts, bool allTicked, bool dateRange,
                           const std::string& from, const std::string& to) {
  auto quote = [](const std::string& s) { return "'" + tallymar::replaceAll(s, "'", "''") + "'"; };
  std::string accounts;
  if (!allTicked && !tickedAccounts.empty()) {
    accounts = "StmtIBAN IN (";
    for (size_t i = 0; i < tickedAccounts.size(); ++i) {
      if (i) accounts += ",";
      accounts += quote(tallymar::trim(tickedAccounts[i]));
    }
    accounts += ")";
  }
  std::string dates;
  if (dateRange) {
    const std::string& lo = (to < from) ? to : from;
    const std::string& hi = (to < from) ? from : to;
    dates = "(BookgDt BETWEEN " + quote(lo) + " AND " + quote(hi) + ")";
  }
  return accounts + "|" + dates;
}

bool LoadTexts(const std::string& language) { return LoadTextsTelling(language).empty(); }

std::string LoadTextsTelling(const std::string& language) {
  // The load works on a copy and publishes it whole, so a reader on another thread
  // sees either the old table or the new one, and a failed load changes nothing.
  std::vector<std::string> texts = *sTeksten.get();
  const fs::path file = tallymar::platform::resourcesFolder() / "Language.db";
  const tallymar::texts::TextLoad load = tallymar::texts::LoadTextColumn(file, language, texts);
  if (load != tallymar::texts::TextLoad::Loaded) return tallymar::texts::TextLoadProblem(load, file, language);
  sTeksten.set(std::move(texts));
  return {};
}

std::string TekstIn(const std::string& language, int64_t number) {
  std::vector<std::string> texts(sTeksten.get()->size());
  const fs::path file = tallymar::platform::resourcesFolder() / "Language.db";
  if (number < 0 || static_cast<size_t>(number) >= texts.size() ||
      tallymar::texts::LoadTextColumn(file, language, texts) != tallymar::texts::TextLoad::Loaded ||
      texts[static_cast<size_t>(number)].empty())
    return Tekst(number);
  return texts[static_cast<size_t>(number)];
}

std::string Tekst(int64_t number) {
  const std::shared_ptr<const std::vector<std::string>> texts = sTeksten.get();
  if (number < 0 || static_cast<size_t>(number) >= texts->size()) return std::string();
  return (*texts)[static_cast<size_t>(number)];
}

}  // namespace RIVIruFUNCT
