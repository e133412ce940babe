// Every reader and writer of the program answers the job runner the same way: the
// same status for the same fault, an error block naming the file for every
// failure, nothing counted or kept of a file that was not read whole, and nothing
// left at the output of an export that did not complete.
#include <chrono>
#include <thread>

#include "jobs/format_registry.h"
#include "jobs/import_run.h"
#include "jobs/job_runner.h"
#include "jobs/write_frame.h"
#include "platform/plain_text.h"
#include "store/job/facade.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_fixtures.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::Status;

namespace {

namespace codes = tallymar::jobs::codes;
using tallymar::jobs::Format;
using tallymar::jobs::StandardFormats;

// Every format the job runner reads, and every one it writes: a format added to
// the registry is swept here with the others.
std::vector<const Format*> readFormats() {
  std::vector<const Format*> out;
  for (const Format& format : StandardFormats().formats())
    if (format.read) out.push_back(&format);
  return out;
}
std::vector<const Format*> writtenFormats() {
  std::vector<const Format*> out;
  for (const Format& format : StandardFormats().formats())
    if (format.write) out.push_back(&format);
  return out;
}

class OutcomeTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }

  // Reads one input through the job runner, with counters and an account standing
  // from an earlier file of the same run.
  tallymar::Outcome read(const Format& format) {
    ErrorModule::sErrorData.set({});
    ErrorModule::bIsError = false;
    tallymar::CurrentJob().run().iNTRYcount = 7;
    tallymar::CurrentJob().run().iDETAILcount = 7;
    tallymar::CurrentJob().run().sIBANread = {"NL02EARLIER0123456"};
    CAMTMT940::sBANKtype = format.code;
    CAMTMT940class facade;
    facade.fDatabase = dataSet();
    auto fixtureOf = FormatFixtures().find(format.code);
    if (fixtureOf == FormatFixtures().end()) {
      ADD_FAILURE() << "a read format without a fixture: " << format.code;
      return {};
    }
    fs::path file = home() / FixtureCopyName(format.code);
    fs::copy_file(fixture(fixtureOf->second), file, fs::copy_options::overwrite_existing);
    return tallymar::jobs::ReadOneFile(StandardFormats(), facade, file, format.code);
  }

  void expectNothingOfTheFile(const Format& format, const tallymar::Outcome& outcome, Status status,
                              bool rowsCountable = true) {
    EXPECT_EQ(outcome.status, status) << outcome.message;
    EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, 7);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 7);
    EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, std::vector<std::string>{"NL02EARLIER0123456"});
    EXPECT_TRUE(DataSetReleased(dataSet()));
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    if (rowsCountable) {
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
    }
    if (status == Status::Failed) {
      EXPECT_TRUE(ErrorModule::bIsError);
      EXPECT_TRUE(errorReportHas(FixtureCopyName(format.code).string())) << tallymar::join(ErrorModule::Rows(), "\n");
    } else {
      EXPECT_FALSE(ErrorModule::bIsError);
      EXPECT_TRUE(ErrorModule::Rows().empty());
    }
  }
};

TEST_F(OutcomeTest, EveryReaderReadsItsFixture) {
  for (const Format* format : readFormats()) {
    SCOPED_TRACE(format->code);
    fs::remove(dataSet());
    createDataSet();
    tallymar::Outcome outcome = read(*format);
    EXPECT_TRUE(outcome.done()) << outcome.message;
    EXPECT_GT(tallymar::CurrentJob().run().iDETAILcount, 7);
    EXPECT_NE(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
    EXPECT_FALSE(ErrorModule::bIsError);
  }
}

TEST_F(OutcomeTest, UnopenableDataSetFailsEveryReader) {
  for (const Format* format : readFormats()) {
    SCOPED_TRACE(format->code);
    writeFile(dataSet(), "not a database, but text where the data set should be");
    expectNothingOfTheFile(*format, read(*format), Status::Failed, /*rowsCountable=*/false);
    EXPECT_EQ(readFile(dataSet()), "not a database, but text where the data set should be");
  }
}

TEST_F(OutcomeTest, RefusedInsertFailsEveryReader) {
  for (const Format* format : readFormats()) {
    SCOPED_TRACE(format->code);
    query("DROP TRIGGER IF EXISTS refuse");
    query("CREATE TRIGGER refuse BEFORE INSERT ON Transactions BEGIN SELECT RAISE(ABORT, 'row refused'); END");
    expectNothingOfTheFile(*format, read(*format), Status::Failed);
  }
}

// Another connection reading the data set keeps the commit from getting its lock
// (after the store's busy wait).
TEST_F(OutcomeTest, RefusedCommitFailsEveryReader) {
  const tallymar::test::ShortBusyWait shortWait;
  for (const Format* format : readFormats()) {
    SCOPED_TRACE(format->code);
    tallymar::db::Connection other;
    ASSERT_TRUE(other.open(dataSet(), false));
    other.executeOrThrow("BEGIN");
    other.executeOrThrow("SELECT COUNT(*) FROM Transactions");
    tallymar::Outcome outcome = read(*format);
    other.executeOrThrow("COMMIT");
    other.close();  // what is left open on the data set then is the reader's
    expectNothingOfTheFile(*format, outcome, Status::Failed);
  }
}

TEST_F(OutcomeTest, CancelledReadKeepsNothingAndReportsNothing) {
  for (const Format* format : readFormats()) {
    SCOPED_TRACE(format->code);
    CAMTMT940::bCancel = true;
    tallymar::Outcome outcome = read(*format);
    CAMTMT940::bCancel = false;
    expectNothingOfTheFile(*format, outcome, Status::Cancelled);
  }
}

class ExportOutcomeTest : public OutcomeTest {
 protected:
  void SetUp() override {
    OutcomeTest::SetUp();
    ASSERT_TRUE(read(*StandardFormats().find(codes::kCamt053)).done());
    ErrorModule::sErrorData.set({});
    ErrorModule::bIsError = false;
  }

  tallymar::Outcome write(const std::string& code, const fs::path& target) {
    CAMTMT940::fBankFiles = std::vector<fs::path>{target};
    CAMTMT940::sBANKtype = code;
    CAMTMT940class facade;
    return tallymar::jobs::WriteOneOutput(StandardFormats(), facade, code, target);
  }
};

// A target that cannot be written (its folder missing, or a folder in its place)
// fails every export alike: the report says why and nothing is left at the target
// or beside it.
TEST_F(ExportOutcomeTest, EveryWriterAnswersTheSameWay) {
  const std::string dataSetBytes = readFile(dataSet());
  const fs::path folderAsTarget = home() / "folder.out";
  struct Case {
    const char* label;
    std::function<void()> before;
    fs::path target;
    Status status;
    const char* reportHas = nullptr;  // what the report says besides the action and the code
  };
  const Case cases[] = {
      {"written", [] {}, outputs() / "out.file", Status::Done},
      {"no data set", [this] { fs::remove(dataSet()); }, outputs() / "out.file", Status::Failed},
      {"data set is not a database", [this] { writeFile(dataSet(), "plain text"); }, outputs() / "out.file",
       Status::Failed},
      {"output folder missing", [] {}, outputs() / "no such folder/out.file", Status::Failed,
       ErrorModule::kWriteFailureHint},
      // Refused before any writer runs: the report says why.
      {"a folder where the target should be", [&] { fs::create_directories(folderAsTarget); }, folderAsTarget,
       Status::Failed, "Foutcode / naam        : 0  --->  de uitvoer is geen gewoon bestand"},
      {"cancelled", [] { CAMTMT940::bCancel = true; }, outputs() / "out.file", Status::Cancelled},
  };
  for (const Format* format : writtenFormats()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(format->code + " " + c.label);
      writeFile(dataSet(), dataSetBytes);
      ErrorModule::sErrorData.set({});
      ErrorModule::bIsError = false;
      fs::remove(c.target);
      c.before();
      tallymar::Outcome outcome = write(format->code, c.target);
      CAMTMT940::bCancel = false;
      EXPECT_EQ(outcome.status, c.status) << outcome.message;
      EXPECT_EQ(fs::is_regular_file(c.target), c.status == Status::Done);
      EXPECT_EQ(ErrorModule::bIsError, c.status == Status::Failed);
      if (c.status == Status::Failed) {
        EXPECT_TRUE(errorReportHas("WRITE")) << tallymar::join(ErrorModule::Rows(), "\n");
        EXPECT_TRUE(errorReportHas(format->code)) << tallymar::join(ErrorModule::Rows(), "\n");
      }
      if (c.reportHas) {
        EXPECT_TRUE(errorReportHas(c.reportHas)) << tallymar::join(ErrorModule::Rows(), "\n");
      }
      // Nothing but the target, the data set and the input is in the folder.
      for (const fs::path& f : filesIn(home()))
        EXPECT_TRUE(f == c.target || f.filename() == "data.sqlite" ||
                    f.filename() == FixtureCopyName(codes::kCamt053) || f.filename() == "main.sqlite")
            << f;
      EXPECT_FALSE(fs::exists(home() / "no such folder"));
      if (fs::exists(folderAsTarget)) {
        EXPECT_TRUE(fs::is_empty(folderAsTarget));
        fs::remove(folderAsTarget);
      }
    }
  }
}

// Every writer run in the write frame alone, without the job runner's check of the
// target, refuses a target it cannot write just the same: it ends, reports that the
// output could not be written, and leaves nothing behind.
TEST_F(ExportOutcomeTest, EveryWriterOnItsOwnReportsATargetItCannotWrite) {
  const fs::path folderAsTarget = home() / "folder.out";
  fs::create_directories(folderAsTarget);
  const std::vector<fs::path> before = filesIn(home());
  for (const Format* format : writtenFormats()) {
    for (const fs::path& target : {home() / "no such folder" / "out.file", folderAsTarget}) {
      SCOPED_TRACE(format->code + " " + target.string());
      ErrorModule::sErrorData.set({});
      ErrorModule::bIsError = false;
      tallymar::CurrentJob().unfinished();
      CAMTMT940::sBANKtype = format->code;
      CAMTMT940::fBankFiles = std::vector<fs::path>{target};
      tallymar::Job job = tallymar::ProgramStateJob();
      job.dataSet = dataSet();
      job.output = target;
      job.format = format->code;
      const tallymar::Outcome outcome = tallymar::jobs::RunWrite(*format, job);
      EXPECT_TRUE(outcome.failed()) << outcome.message;
      EXPECT_TRUE(tallymar::CurrentJob().isFinished());
      EXPECT_TRUE(ErrorModule::bIsError);
      EXPECT_TRUE(errorReportHas("WRITE")) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_TRUE(errorReportHas(format->code)) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_TRUE(errorReportHas(ErrorModule::kWriteFailureHint)) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(filesIn(home()), before);
      EXPECT_FALSE(fs::exists(home() / "no such folder"));
      EXPECT_TRUE(fs::is_empty(folderAsTarget));
    }
  }
}

// The export's query is endless here (the rows a view multiplies beyond any
// sort's reach): only the cancel check inside the database engine can stop it.
TEST_F(ExportOutcomeTest, CancelStopsALongExportQueryAndReturnsAtOnce) {
  makeTransactionsEndless();
  CAMTMT940::sBANKactie = std::string("WRITE");
  CAMTMT940::sBANKtype = std::string(codes::kMt940);
  const fs::path target = outputs() / "out.940";
  CAMTMT940::fBankFiles = std::vector<fs::path>{target};

  tallymar::jobs::JobWorker worker;
  ASSERT_TRUE(worker.start(tallymar::jobs::ProgramStateOrder()));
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
