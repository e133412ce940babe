/*
 * Reads one language's texts from a SQLite file into a table indexed by text number, and words the
 * reason when that fails. LoadTextColumn checks the file, the language code and the column in
 * turn, then fills a copy that replaces the caller's table only after the last row.
 * TextLoadProblem turns its result into an English sentence. Owning pointers release the handles
 * on every early return.
 */
#include "store/program/ui_texts.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <memory>
#include <system_error>

namespace tallymar::texts {

namespace {

struct CloseDb {
  // sqlite3_close refuses while a statement is open, so a Stmt is declared after its Db and thus
  // goes first.
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Stmt = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Stmt prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return nullptr;
  }
  return Stmt(st);
}

// The column names of table "language"; empty when there is no such table.
std::vector<std::string> languageColumns(sqlite3* db) {
  std::vector<std::string> names;
  Stmt st = prepare(db, "PRAGMA table_info(language)");
  if (!st) return names;
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(st.get(), 1);
    if (name) names.emplace_back(reinterpret_cast<const char*>(name));
  }
  return names;
}

}  // namespace

const std::vector<std::string>& LanguageCodes() {
  static const std::vector<std::string> codes{"NL", "EN", "DE", "FR"};
  return codes;
}

TextLoad LoadTextColumn(const std::filesystem::path& file, const std::string& language,
                        std::vector<std::string>& table) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return TextLoad::FileMissing;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Owned before rc is tested: a failed open can still hand back a handle that must be closed.
  Db db(raw);
  // Opening alone does not read the content; this query does, so a file that is no database shows
  // here.
  if (rc != SQLITE_OK || sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
    return TextLoad::NotADatabase;

  // The code becomes a column name in the query text, so it must be one of the four
  // codes and a real column of the file before it gets there.
  const auto& codes = LanguageCodes();
  if (std::find(codes.begin(), codes.end(), language) == codes.end()) return TextLoad::BadLanguage;
  std::vector<std::string> columns = languageColumns(raw);
  if (columns.empty()) return TextLoad::QueryFailed;
  // SQLite can take a double-quoted name that matches no column as a string: without this test, a
  // missing DE column would store "DE" as the text of each ID.
  if (std::find(columns.begin(), columns.end(), language) == columns.end()) return TextLoad::BadLanguage;

  Stmt st = prepare(raw, "SELECT ID, \"" + language + "\" FROM language");
  if (!st) return TextLoad::QueryFailed;
  std::vector<std::string> loaded = table;
  for (;;) {
    rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return TextLoad::QueryFailed;
    // A NULL ID would read as 0 and overwrite text 0.
    if (sqlite3_column_type(st.get(), 0) == SQLITE_NULL) continue;
    const sqlite3_int64 id = sqlite3_column_int64(st.get(), 0);
    // With a table of 501 texts, ID 500 is the last one stored; with a table of 10, ID 10 is
    // already skipped.
    if (id < 0 || id > 500 || static_cast<size_t>(id) >= loaded.size()) continue;
    const unsigned char* text = sqlite3_column_text(st.get(), 1);
    loaded[static_cast<size_t>(id)] = text ? reinterpret_cast<const char*>(text) : "";
  }
  table = std::move(loaded);
  return TextLoad::Loaded;
}

std::string TextLoadProblem(TextLoad load, const std::filesystem::path& file, const std::string& language) {
  std::string why;
  switch (load) {
    // Empty stands for success; LoadTexts relies on a failure giving some text.
    case TextLoad::Loaded: return {};
    case TextLoad::FileMissing: why = "the file is missing"; break;
    case TextLoad::NotADatabase: why = "the file is damaged or is no database"; break;
    case TextLoad::BadLanguage: why = "the file has no texts for the language \"" + language + "\""; break;
    case TextLoad::QueryFailed: why = "the file has no readable table \"language\""; break;
  }
  return "The program's texts could not be read from " + file.string() + " (" + why +
         "); messages and captions are shown without their words.";
}

}  // namespace tallymar::texts
