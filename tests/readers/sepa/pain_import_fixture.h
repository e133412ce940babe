#pragma once
// Fixture of the pain import tests: a fresh data set as the job's database, input
// files written into the test's own folder, and the stored rows read back with
// NULL kept apart from the empty text.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "readers/sepa/pain_import.h"
#include "store/database/db.h"
#include "store/job/read_state.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"
#include "support/test_support.h"

namespace tallymar::test {

using Row = std::map<std::string, std::optional<std::string>>;

class PainImportTest : public StoreTest {
 public:
  // The data set a job of the test names (a case may name one that is not there).
  fs::path jobDataSet;

 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
    jobDataSet = dataSet();
  }

  // Reads the message's file into the data set with the model's own Read, in a
  // transaction of the test's: the model then holds what the file said.
  template <class Message>
  void readModel(Message& message) {
    tallymar::ReadState state;
    if (!state.db.open(dataSet(), false, std::nullopt, db::Connection::Threads::OneThreadAtATime))
      throw std::runtime_error(state.db.lastError());
    state.db.begin();
    tallymar::ReaderMessages said;
    tallymar::StatementSink sink(state, said, message.fSEPAfile.filename().string());
    message.Read(sink);
    sink.finish();
    state.db.commit();
  }


  // Every Transactions row in insertion order, column name -> text (nothing for NULL).
  std::vector<Row> rows() {
    db::Connection c;
    if (!c.open(dataSet(), false)) throw std::runtime_error(c.lastError());
    auto st = c.prepare("SELECT * FROM Transactions ORDER BY rowid");
    std::vector<Row> out;
    while (st.step()) {
      Row r;
      for (int i = 0; i < st.columnCount(); ++i)
        r[st.columnName(i)] = st.isNull(i) ? std::nullopt : std::optional<std::string>(st.text(i));
      out.push_back(std::move(r));
    }
    return out;
  }
};

// A pain.001 document around the children of its initiation element.
inline std::string pain001Doc(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\"><CstmrCdtTrfInitn>" +
         inner + "</CstmrCdtTrfInitn></Document>\n";
}

// A pain.008 document around the children of its initiation element.
inline std::string pain008Doc(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\"><CstmrDrctDbtInitn>" +
         inner + "</CstmrDrctDbtInitn></Document>\n";
}

}  // namespace tallymar::test
