// A file that cannot be read whole leaves nothing behind: its transaction is
// rolled back, the run's counters and account list are as before the file, the
// error report names the file and the reason, and the job is told it is done.
#include <string>
#include <vector>

#include "platform/plain_text.h"
#include "reader_fixture.h"

using namespace tallymar::test;

namespace {

// Each test starts from a run that already holds one good file, lets a second file fail, and then
// compares rows, counters, accounts and report with the state the good file left. Tests that loop
// over several inputs call reset() at the top of each round, since gtest runs SetUp only once per
// test.
class ReaderFailureTest : public ReaderTest {
 protected:
  // A good file first, so that the run has rows, counters and accounts to keep.
  void readGoodFile() {
    read(&FormatCalls::ReadOFX10, copyOf(fixture("other/statement.ofx")));
    ASSERT_FALSE(ErrorModule::bIsError);
    // These three rows are the baseline for the figures in expectNothingKept and for the row
    // number in the refuse triggers, so a change to the OFX fixture must be carried through to
    // both.
    ASSERT_EQ(count("Transactions"), 3);
  }

  // Must run after reset() and one failed read. The expected figures are those of the good file
  // alone: a row left behind by the failed file would make Transactions 4 or more instead of 3.
  // The file name has to follow its label in the report directly, while the reason may be any part
  // of the report text.
  void expectNothingKept(const std::string& fileName, const std::string& reason) {
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(DataSetReleased(RIVIruFUNCT::DataSetFile()));
    EXPECT_EQ(count("Transactions"), 3);
    EXPECT_EQ(count("Balansen"), 4);
    EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, 3);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 3);
    // Comparing whole vectors checks the order of the accounts as well as their presence, so an
    // extra, missing or moved account fails.
    EXPECT_EQ(tallymar::CurrentJob().run().sIBANread,
              (std::vector<std::string>{"NL91ABNA0417164300", "BE68539007547034"}));
    std::string report = tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_NE(report.find("Bestandnaam / filename  : " + fileName), std::string::npos) << report;
    EXPECT_NE(report.find(reason), std::string::npos) << report;
  }

  void reset() {
    TearDown();
    SetUp();
    readGoodFile();
  }
};

using Reader = tallymar::Outcome (FormatCalls::*)();
// The order matters: RefusedRowRollsBackTheWholeFile pairs its files with these entries by index.
// The names matter too, as CancelledReadKeepsNothingAndReportsNothing picks its fixture by them.
const std::vector<std::pair<std::string, Reader>> kReaders = {
    {"OFX", &FormatCalls::ReadOFX10}, {"CODA", &FormatCalls::ReadCODA}, {"JSON", &FormatCalls::ReadJSON}};

}  // namespace

TEST_F(ReaderFailureTest, InputOrDatabaseCannotBeUsed) {
  for (const auto& [format, reader] : kReaders) {
    SCOPED_TRACE(format);
    reset();
    read(reader, home() / "missing.txt");
    expectNothingKept("missing.txt", "file not found");

    reset();
    // A directory exists under the given path but is not a file, and is expected to give the same
    // reason as a missing one.
    fs::create_directory(home() / "folder.txt");
    read(reader, home() / "folder.txt");
    expectNothingKept("folder.txt", "file not found");

    reset();
    FormatCalls job;
    // All three readers get this JSON text, also those for OFX and CODA, so the connection failure
    // has to be reported whatever the format of the input.
    job.fFile = homeFile("good.txt", "{\"Transactions\":[]}");
    job.fDatabase = homeFile("not-a-database.sqlite", "just text, not a database");
    // The reader is called directly here, with its own database path, so the job is first marked
    // as not done; otherwise a finished state from the good file could satisfy isFinished().
    tallymar::CurrentJob().unfinished();
    (job.*reader)();
    expectNothingKept("good.txt", "Can't connect to database");
  }
}

TEST_F(ReaderFailureTest, RefusedRowRollsBackTheWholeFile) {
  const std::string coda = readFile(fixture("other/statement.cod"));
  const std::vector<std::string> codaLines = tallymar::split(coda, "\r\n");
  // Two movements, so that one row is in before the second is refused.
  const std::string twoMovements = codaLines[0] + "\n" + codaLines[1] + "\n" + codaLines[2] + "\n" + codaLines[2] + "\n";
  // One file per entry of kReaders, in the same order: OFX, CODA, JSON.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"refused.ofx", readFile(fixture("other/statement.ofx"))},
      {"refused.cod", twoMovements},
      {"refused.json", readFile(fixture("other/statement.json"))},
  };
  for (size_t i = 0; i < kReaders.size(); ++i) {
    SCOPED_TRACE(kReaders[i].first);
    reset();
    // The good file ends with entry count 3, so the next file's rows are 4 and 5: row 4 goes in,
    // row 5 is refused, and the rollback has to remove row 4 again. The trigger comes after
    // reset() because the table must exist by then.
    query("CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.NTRYcount = 5 "
          "BEGIN SELECT RAISE(ABORT, 'row refused'); END");
    read(kReaders[i].second, homeFile(files[i].first, files[i].second));
    expectNothingKept(files[i].first, "row refused");
  }
}

// The data set's refusal of a row is what went wrong first: a file refused further
// on (cut off, broken) reports the refused row, as it stopped there.
TEST_F(ReaderFailureTest, RefusedRowIsReportedBeforeALaterFaultOfTheFile) {
  const std::string ofx = readFile(fixture("other/statement.ofx"));
  const std::string json = readFile(fixture("other/statement.json"));
  // (The CODA file of the test above has no trailer.)
  struct Case {
    std::string name;
    Reader reader;
    std::string text;
  };
  // Each text is cut just before its last closing mark, leaving the rows ahead of it in place. The
  // refusal of row 5 is therefore met before the cut.
  const std::vector<Case> cases = {
      {"cut.ofx", &FormatCalls::ReadOFX10, ofx.substr(0, ofx.rfind("</OFX>"))},
      {"cut.json", &FormatCalls::ReadJSON, json.substr(0, json.rfind(']'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    query("CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.NTRYcount = 5 "
          "BEGIN SELECT RAISE(ABORT, 'row refused'); END");
    read(c.reader, homeFile(c.name, c.text));
    expectNothingKept(c.name, "row refused");
    const std::string report = tallymar::join(ErrorModule::Rows(), "\n");
    // Finding the refusal in the report does not rule out a second message, so the texts for a
    // cut-off file are checked to be absent.
    EXPECT_EQ(report.find("incomplete"), std::string::npos) << report;
    EXPECT_EQ(report.find("not valid JSON"), std::string::npos) << report;
  }
}

TEST_F(ReaderFailureTest, JsonThatDoesNotFitTheLayout) {
  // The members of one valid transaction without the outer braces, so that a case can wrap them as
  // they are or append another key, as the last case does with Description.
  const std::string ok = R"("TransactionDate":"2024-01-01","RawData":"","Owner":null,"Amounts":[{"Value":"1","Date":null}],"CounterParty":null)";
  struct Case {
    std::string text, reason;
  };
  // Paths count from zero, so the 5 after one good element is Transactions[1]. Empty text is
  // expected to be reported as a missing key, not as invalid JSON. RawData is a string that holds
  // JSON itself: "" is accepted in the other cases, "{oops" does not parse, and "[]" parses but is
  // the wrong kind.
  const std::vector<Case> cases = {
      {R"({"Transactions":[)", "not valid JSON"},
      {"", "missing key: (root).Transactions"},
      {"[1,2]", "(root) (object)"},
      {R"({"Transactions":{}})", "Transactions (array)"},
      {R"({"Transactions":[{)" + ok + R"(},5]})", "Transactions[1]"},
      {R"({"Transactions":[{"TransactionDate":"2024-01-01","RawData":"","Owner":null,"Amounts":[{"Value":"1","Date":null}]}]})", "missing key: Transactions[0].CounterParty"},
      {R"({"Transactions":[{"TransactionDate":"2024-01-01","Owner":null,"Amounts":[{"Value":"1","Date":null}],"CounterParty":null}]})", "Transactions[0].RawData"},
      {R"({"Transactions":[{"TransactionDate":"2024-01-01","RawData":"{oops","Owner":null,"Amounts":[{"Value":"1","Date":null}],"CounterParty":null}]})",
       "not valid JSON (Transactions[0].RawData)"},
      {R"({"Transactions":[{"TransactionDate":"2024-01-01","RawData":"[]","Owner":null,"Amounts":[{"Value":"1","Date":null}],"CounterParty":null}]})",
       "Transactions[0].RawData (JSON"},
      {R"({"Transactions":[{"TransactionDate":"2024-01-01","RawData":"","Owner":"me","Amounts":[{"Value":"1","Date":null}],"CounterParty":null}]})", "Transactions[0].Owner"},
      {R"({"Transactions":[{"TransactionDate":"2024-01-01","RawData":"","Owner":{},"Amounts":[{"Value":"1","Date":null}],"CounterParty":null}]})",
       "missing key: Transactions[0].Owner.BankEntity"},
      {R"({"Transactions":[{"TransactionDate":"2024-01-01","RawData":"","Owner":null,"Amounts":[null],"CounterParty":null}]})",
       "Transactions[0].Amounts[0]"},
      {R"({"Transactions":[{"TransactionDate":"2024-01-01","RawData":"","Owner":null,"Amounts":[{"Value":"1"}],"CounterParty":null}]})",
       "missing key: Transactions[0].Amounts[0].Date"},
      {R"({"Transactions":[{"TransactionDate":"2024-01-01","RawData":"","Owner":null,"Amounts":[{"Value":"1","Date":null}],"CounterParty":{"Name":["A"],"BankEntity":null}}]})",
       "Transactions[0].CounterParty.Name (tekst / text)"},
      // The fault of a later element takes the earlier ones with it.
      {R"({"Transactions":[{)" + ok + R"(},{)" + ok + R"(,"Description":{}}]})", "Transactions[1].Description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset();
    read(&FormatCalls::ReadJSON, homeFile("bad.json", c.text));
    expectNothingKept("bad.json", c.reason);
  }
}

TEST_F(ReaderFailureTest, CancelledReadKeepsNothingAndReportsNothing) {
  for (const auto& [format, reader] : kReaders) {
    SCOPED_TRACE(format);
    // Not reset(), because no good file is wanted here: the counts below must be zero.
    TearDown();
    SetUp();
    CAMTMT940::bCancel = true;
    // Any format other than OFX and CODA gets the JSON file, so a reader added to kReaders needs
    // its own branch here.
    read(reader, copyOf(fixture(format == "OFX"    ? "other/statement.ofx"
                                : format == "CODA" ? "other/statement.cod"
                                                   : "other/statement.json")));
    // The flag is static and outlives the job, so it is cleared before the next round or test
    // reads a file.
    CAMTMT940::bCancel = false;
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    // Unlike the failures above, a cancelled read ends as done without counting as an error.
    EXPECT_FALSE(ErrorModule::bIsError);
    EXPECT_TRUE(DataSetReleased(RIVIruFUNCT::DataSetFile()));
    EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
    EXPECT_TRUE(tallymar::CurrentJob().run().sIBANread.empty());
  }
}
