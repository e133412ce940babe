#pragma once
// Shared by the MT940 reader tests: a fresh data set per test, imports of a file
// or of inline text through FormatCalls::ReadMT940, and rows read back by
// column name.
#include <map>
#include <string>
#include <vector>

#include "store/database/db.h"
#include "store/program/modules.h"
#include "support/format_calls.h"
#include "support/test_support.h"

namespace tallymar::test {

using Row = std::map<std::string, std::string>;

// All rows of a table in insert order, NULL read as "".
inline std::vector<Row> tableRows(const std::string& table) {
  db::Connection c;
  if (!c.open(RIVIruFUNCT::DataSetFile(), false)) throw std::runtime_error("no data set");
  auto st = c.prepare("SELECT * FROM " + table + " ORDER BY rowid");
  std::vector<Row> rows;
  while (st.step()) {
    Row row;
    for (int i = 0; i < st.columnCount(); ++i) row[st.columnName(i)] = st.text(i);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The columns a description parser may fill, with the non-empty ones of a row.
inline Row described(const Row& row) {
  static const char* kColumns[] = {"PartyIBAN", "PartyBIC",       "PartyNm", "PartyAdress", "PartyType",
                                   "PmtInfId",  "RefsMndtId",     "RefsEndToEndId", "PrtryCd", "PrtryIssr",
                                   "InitgPtyNm", "PrvtId",        "PrtryTp", "Ustrd"};
  Row out;
  for (const char* c : kColumns)
    if (auto it = row.find(c); it != row.end() && !it->second.empty()) out[c] = it->second;
  return out;
}

class Mt940Test : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }

  void importFile(const fs::path& file, bool mt942 = false) {
    tallymar::CurrentJob().unfinished();
    FormatCalls job;
    job.fFile = file;
    job.fDatabase = RIVIruFUNCT::DataSetFile();
    outcome = job.ReadMT940(mt942);
  }

  // How the last import ended.
  tallymar::Outcome outcome;

  // Writes `text` to a file in the test's home folder and imports it.
  fs::path importText(const std::string& text, bool mt942 = false, const std::string& name = "statement.sta") {
    fs::path file = homeFile(name, text);
    importFile(file, mt942);
    return file;
  }

  std::vector<Row> transactions() { return tableRows("Transactions"); }
  std::vector<Row> balances() { return tableRows("Balansen"); }
  std::string errors() { return tallymar::CurrentJob().messages(); }
};

}  // namespace tallymar::test
