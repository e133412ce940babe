#pragma once
// The import's messages that name one statement, in the user's language: what
// befell it, its account and number, and the file it was read from. The import's
// checks and a reader that leaves a statement out word them alike.
#include <string>

namespace tallymar {

// The numbered text `heading`, then "account A, statement N" and, when `file` is
// not empty, ", file F". A statement is named by its number, with its
// identification in front when that is another text ("1001 (2)").
std::string StatementMessage(int heading, const std::string& account, const std::string& id,
                             const std::string& sequence, const std::string& file);
// How a statement is named there: its number, with its identification in front
// when that is another text ("1001 (2)").
std::string StatementName(const std::string& id, const std::string& sequence);
// The same under a heading already worded (a text whose placeholders were filled).
std::string StatementMessage(const std::string& heading, const std::string& account, const std::string& id,
                             const std::string& sequence, const std::string& file);

}  // namespace tallymar
