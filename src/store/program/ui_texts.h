#pragma once
// Reading one language's column of the UI text file "Language.db" into the text
// table. The table is only ever overwritten number by number, never cleared, so a
// number the file does not deliver keeps the text it had.
#include <filesystem>
#include <string>
#include <vector>

namespace tallymar::texts {

enum class TextLoad {
  Loaded,        // every row of the file was visited
  FileMissing,   // no file
  NotADatabase,  // a file that cannot be opened or read as a database (damaged, or something else)
  BadLanguage,   // the code is none of NL, EN, DE, FR, or the file has no column of that name
  QueryFailed,   // the file has no table "language" or a row could not be read
};

// The four language codes, in the order the language button cycles them.
const std::vector<std::string>& LanguageCodes();

// Reads column `language` of table "language" in `file` (opened read-only) and
// stores each row's text at its ID in `table`. Rows with an ID outside 0..999 (or
// beyond the table) are skipped, NULL cells give an empty text, and of two rows with
// one ID the one read last wins. Unless the result is Loaded, `table` is unchanged.
TextLoad LoadTextColumn(const std::filesystem::path& file, const std::string& language,
                        std::vector<std::string>& table);

// What went wrong with a load from `file` that ended `load`, in English (the texts
// of the user's language are what could not be read): the file and why; empty for
// a load that succeeded.
std::string TextLoadProblem(TextLoad load, const std::filesystem::path& file, const std::string& language);

}  // namespace tallymar::texts
