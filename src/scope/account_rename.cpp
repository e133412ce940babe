/*
 * Lists the accounts of the data set and renames one of them. Both functions open a connection of
 * their own through the same helper. The rename changes three tables in one transaction and resets
 * the scope in force only after the commit.
 */
#include "scope/account_rename.h"

#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "scope/scope.h"
#include "store/database/db.h"
#include "store/program/modules.h"

namespace tallymar::scope {

namespace {
// The error_code overload turns a path that cannot be examined into false instead of an exception.
bool openDataSet(db::Connection& connection) {
  std::error_code ec;
  const auto file = RIVIruFUNCT::DataSetFile();
  return std::filesystem::is_regular_file(file, ec) && connection.open(file, /*create=*/false);
}
}  // namespace

std::vector<std::string> showbanks() {
  std::vector<std::string> accounts;
  db::Connection connection;
  if (!openDataSet(connection)) return accounts;
  db::Statement st = connection.prepare("SELECT DISTINCT StmtIBAN FROM Transactions");
  while (st.step()) accounts.push_back(st.text(0));
  return accounts;
}

RenameOutcome renameAccount(const std::string& oldText, const std::string& answer) {
  using Status = RenameOutcome::Status;
  const std::string newText = trim(answer);
  // Tested before emptiness, so a blank answer for an account whose text is itself empty counts as
  // Unchanged, not Refused.
  if (textEqualsIgnoreCase(newText, oldText)) return {Status::Unchanged, {}};
  if (newText.empty()) return {Status::Refused, {}};
  db::Connection connection;
  if (!openDataSet(connection)) return {Status::Failed, "the data set cannot be opened"};
  try {
    connection.begin();
    connection.prepare("UPDATE Transactions SET StmtIBAN = ? WHERE StmtIBAN = ?").bind(1, newText).bind(2, oldText).run();
    connection.prepare("UPDATE Balansen SET StmtIBAN = ? WHERE StmtIBAN = ?").bind(1, newText).bind(2, oldText).run();
    // The IBAN record lists every account joined by " | "; only the renamed
    // account's element changes. Other summary values are left alone: an equal
    // text there is not an account.
    db::Statement read = connection.prepare("SELECT rowid, info FROM Generiek WHERE veld = 'IBAN'");
    // New texts are collected first and written after the loop, so no UPDATE of Generiek runs
    // while its SELECT is still being stepped.
    std::vector<std::pair<int64_t, std::string>> updates;
    while (read.step()) {
      std::vector<std::string> parts = split(read.text(1), " | ");
      bool changed = false;
      for (auto& part : parts) {
        // Whole elements are compared: renaming NL1 in "NL1 | NL12" leaves NL12 alone.
        if (part == oldText) {
          part = newText;
          changed = true;
        }
      }
      if (changed) updates.emplace_back(read.integer(0), join(parts, " | "));
    }
    db::Statement write = connection.prepare("UPDATE Generiek SET info = ? WHERE rowid = ?");
    for (const auto& [rowid, info] : updates) {
      write.bind(1, info).bind(2, rowid).run();
      write.reset();
    }
    connection.commit();
  } catch (const std::exception& e) {
    connection.rollback();
    return {Status::Failed, e.what()};
  }
  // A failed rename has returned by now, so it keeps the scope.
  resetScopeInForce();
  return {Status::Renamed, {}};
}

}  // namespace tallymar::scope
