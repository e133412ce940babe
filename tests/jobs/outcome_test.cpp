// Every reader and writer of the program answers the job runner the same way: the
// same status for the same fault, an error block naming the file for every
// failure, nothing counted or kept of a file that was not read whole, and nothing
// left at the output of an export that did not complete.
#include <chrono>
#include <thread>

#include "jobs/format_registry.h"
#include "jobs/job_runner.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/text_helpers.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::Status;

namespace {

struct Input {
  const char* code;
  const char* fixture;
  const char* name;
};

// One input file of every format the job runner reads.
const Input kInputs[] = {
    {"10", "camt/statement.xml", "in.xml"},      {"20", "mt940/ing.sta", "in.sta"},
    {"11", "other/statement.ofx", "in.ofx"},     {"30", "other/statement.cod", "in.cod"},
    {"40", "other/statement.json", "in.json"},   {"50", "sepa/pain001_golden.xml", "in001.xml"},
    {"51", "sepa/pain008_golden.xml", "in008.xml"},
};

// Every export the job runner writes.
const char* const kOutputs[] = {"10", "11", "20", "95", "96"};

class OutcomeTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
    CAMTMT940::fDATAdb = dataSet();
  }

  // Reads one input through the job runner, with counters and an account standing
  // from an earlier file of the same run.
  tallymar::Outcome read(const Input& input) {
    ErrorModule::sErrorData.set({});
    ErrorModule::bIsError = false;
    CAMTMT940::iNTRYcount = 7;
    CAMTMT940::iDETAILcount = 7;
    CAMTMT940::sIBANread = {"NL02EARLIER0123456"};
    CAMTMT940::sBANKtype = std::string(input.code);
    CAMTMT940class facade;
    facade.fDatabase = dataSet();
    fs::path file = home() / input.name;
    fs::copy_file(fixture(input.fixture), file, fs::copy_options::overwrite_existing);
    return tallymar::jobs::ReadOneFile(tallymar::jobs::StandardFormats(), facade, file, input.code);
  }

  void expectNothingOfTheFile(const Input& input, const tallymar::Outcome& outcome, Status status,
                              bool rowsCountable = true) {
    EXPECT_EQ(outcome.status, status) << outcome.message;
    EXPECT_EQ(CAMTMT940::iNTRYcount, 7);
    EXPECT_EQ(CAMTMT940::iDETAILcount, 7);
    EXPECT_EQ(CAMTMT940::sIBANread, std::vector<std::string>{"NL02EARLIER0123456"});
    EXPECT_FALSE(CAMTMT940::DBbf.isOpen());
    EXPECT_TRUE(CAMTMT940::bBANKklaar);
    if (rowsCountable) {
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
    }
    if (status == Status::Failed) {
      EXPECT_TRUE(ErrorModule::bIsError);
      EXPECT_TRUE(errorReportHas(std::string("Bestandnaam / filename  : ") + input.name))
          << tallymar::join(ErrorModule::Rows(), "\n");
    } else {
      EXPECT_FALSE(ErrorModule::bIsError);
      EXPECT_TRUE(ErrorModule::Rows().empty());
    }
  }
};

TEST_F(OutcomeTest, EveryReaderReadsItsFixture) {
  for (const Input& input : kInputs) {
    SCOPED_TRACE(input.code);
    fs::remove(dataSet());
    createDataSet();
    tallymar::Outcome outcome = read(input);
    EXPECT_TRUE(outcome.done()) << outcome.message;
    EXPECT_GT(CAMTMT940::iDETAILcount, 7);
    EXPECT_NE(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
    EXPECT_FALSE(ErrorModule::bIsError);
  }
}

TEST_F(OutcomeTest, UnopenableDataSetFailsEveryReader) {
  for (const Input& input : kInputs) {
    SCOPED_TRACE(input.code);
    writeFile(dataSet(), "not a database, but text where the data set should be");
    expectNothingOfTheFile(input, read(input), Status::Failed, /*rowsCountable=*/false);
    EXPECT_EQ(readFile(dataSet()), "not a database, but text where the data set should be");
  }
}

TEST_F(OutcomeTest, RefusedInsertFailsEveryReader) {
  for (const Input& input : kInputs) {
    SCOPED_TRACE(input.code);
    query("DROP TRIGGER IF EXISTS refuse");
    query("CREATE TRIGGER refuse BEFORE INSERT ON Transactions BEGIN SELECT RAISE(ABORT, 'row refused'); END");
    expectNothingOfTheFile(input, read(input), Status::Failed);
  }
}

// Another connection reading the data set keeps the commit from getting its lock
// (after the store's busy wait).
TEST_F(OutcomeTest, RefusedCommitFailsEveryReader) {
  const tallymar::test::ShortBusyWait shortWait;
  for (const Input& input : kInputs) {
    SCOPED_TRACE(input.code);
    tallymar::db::Connection other;
    ASSERT_TRUE(other.open(dataSet(), false));
    other.executeOrThrow("BEGIN");
    other.executeOrThrow("SELECT COUNT(*) FROM Transactions");
    tallymar::Outcome outcome = read(input);
    other.executeOrThrow("COMMIT");
    expectNothingOfTheFile(input, outcome, Status::Failed);
  }
}

TEST_F(OutcomeTest, CancelledReadKeepsNothingAndReportsNothing) {
  for (const Input& input : kInputs) {
    SCOPED_TRACE(input.code);
    CAMTMT940::bCancel = true;
    tallymar::Outcome outcome = read(input);
    CAMTMT940::bCancel = false;
    expectNothingOfTheFile(input, outcome, Status::Cancelled);
  }
}

class ExportOutcomeTest : public OutcomeTest {
 protected:
  void SetUp() override {
    OutcomeTest::SetUp();
    ASSERT_TRUE(read(kInputs[0]).done());
    ErrorModule::sErrorData.set({});
    ErrorModule::bIsError = false;
  }

  tallymar::Outcome write(const std::string& code, const fs::path& target) {
    CAMTMT940::fBankFiles = std::vector<fs::path>{target};
    CAMTMT940::sBANKtype = code;
    CAMTMT940class facade;
    return tallymar::jobs::WriteOneOutput(tallymar::jobs::StandardFormats(), facade, code, target);
  }
};

TEST_F(ExportOutcomeTest, EveryWriterAnswersTheSameWay) {
  const std::string dataSetBytes = readFile(dataSet());
  struct Case {
    const char* label;
    std::function<void()> before;
    fs::path target;
    Status status;
  };
  const Case cases[] = {
      {"written", [] {}, home() / "out.file", Status::Done},
      {"no data set", [this] { fs::remove(dataSet()); }, home() / "out.file", Status::Failed},
      {"data set is not a database", [this] { writeFile(dataSet(), "plain text"); }, home() / "out.file",
       Status::Failed},
      {"output folder missing", [] {}, home() / "no such folder/out.file", Status::Failed},
      {"cancelled", [] { CAMTMT940::bCancel = true; }, home() / "out.file", Status::Cancelled},
  };
  for (const char* code : kOutputs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(code) + " " + c.label);
      writeFile(dataSet(), dataSetBytes);
      ErrorModule::sErrorData.set({});
      ErrorModule::bIsError = false;
      fs::remove(c.target);
      c.before();
      tallymar::Outcome outcome = write(code, c.target);
      CAMTMT940::bCancel = false;
      EXPECT_EQ(outcome.status, c.status) << outcome.message;
      EXPECT_EQ(fs::exists(c.target), c.status == Status::Done);
      EXPECT_EQ(ErrorModule::bIsError, c.status == Status::Failed);
      if (c.status == Status::Failed) {
        EXPECT_TRUE(errorReportHas("WRITE")) << tallymar::join(ErrorModule::Rows(), "\n");
      }
      // Nothing but the target, the data set and the input is in the folder.
      for (const fs::path& f : filesIn(home()))
        EXPECT_TRUE(f == c.target || f.filename() == "data.sqlite" || f.filename() == "in.xml" ||
                    f.filename() == "main.sqlite")
            << f;
    }
  }
}

// The export's query is endless here (the rows a view multiplies beyond any
// sort's reach): only the cancel check inside the database engine can stop it.
TEST_F(ExportOutcomeTest, CancelStopsALongExportQueryAndReturnsAtOnce) {
  makeTransactionsEndless();
  CAMTMT940::sBANKactie = std::string("WRITE");
  CAMTMT940::sBANKtype = std::string("20");
  const fs::path target = home() / "out.940";
  CAMTMT940::fBankFiles = std::vector<fs::path>{target};

  tallymar::jobs::JobWorker worker;
  ASSERT_TRUE(worker.start());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_FALSE(worker.ended());
  const auto asked = std::chrono::steady_clock::now();
  worker.cancel();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(50));
  // Generous: the query stops at the engine's next check, far within this.
  const auto deadline = asked + std::chrono::seconds(20);
  while (!worker.ended() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(worker.ended());
  worker.join();
  EXPECT_EQ(worker.result(), tallymar::Status::Cancelled);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(ErrorModule::bIsError);
}

}  // namespace
