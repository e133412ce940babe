/*
 * Words a message about one statement as a single line: heading, account, statement name and, when
 * given, file, with the fixed words looked up by number.
 */
#include "store/job/statement_notes.h"

#include "store/program/modules.h"

namespace tallymar {

namespace {

// The numbered texts of a statement's name.
constexpr int kAccount = 464;
constexpr int kStatement = 465;
constexpr int kFile = 467;

}  // namespace

std::string StatementName(const std::string& id, const std::string& sequence) {
  // Equal texts are named once: id 7 with sequence 7 gives "7", not "7 (7)". When both are empty,
  // so is the name.
  if (id.empty() || id == sequence) return sequence;
  if (sequence.empty()) return id;
  return id + " (" + sequence + ")";
}

std::string StatementMessage(const std::string& heading, const std::string& account, const std::string& id,
                             const std::string& sequence, const std::string& file) {
  std::string text = heading + " " + RIVIruFUNCT::Tekst(kAccount) + " " + account + ", " +
                     RIVIruFUNCT::Tekst(kStatement) + " " + StatementName(id, sequence);
  if (!file.empty()) text += ", " + RIVIruFUNCT::Tekst(kFile) + " " + file;
  return text;
}

std::string StatementMessage(int heading, const std::string& account, const std::string& id,
                             const std::string& sequence, const std::string& file) {
  // Looks the heading up first, so both forms share one layout.
  return StatementMessage(RIVIruFUNCT::Tekst(heading), account, id, sequence, file);
}

}  // namespace tallymar
