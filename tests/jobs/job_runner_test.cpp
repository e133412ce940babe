#include "jobs/data_set_swap.h"
#include "jobs/format_registry.h"
#include "jobs/import_run.h"
#include "jobs/job_runner.h"
#include "platform/files.h"
#include "platform/plain_text.h"

#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>

#include "jobs/folder_walk.h"
#include "store/job/facade.h"
#include "store/job/read_state.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::jobs::FormatRegistry;
using tallymar::jobs::JobRunner;
using tallymar::jobs::StandardFormats;
namespace codes = tallymar::jobs::codes;
namespace rows = tallymar::rows;

namespace {

const std::string kCamt = "<Document><BkToCstmrStmt><GrpHdr></GrpHdr></BkToCstmrStmt></Document>";
const std::string kMt940 = ":20:940S\n:25:NL91ABNA0417164300\n:28C:1\n";

class JobRunnerTest : public StoreTest {
 protected:
  // A table whose readers note the files they get and store `rowsPerFile` entries
  // of one row each.
  FormatRegistry fakes(int rowsPerFile = 2) {
    FormatRegistry t = StandardFormats().withoutHandlers();
    auto reader = [this, rowsPerFile](const fs::path& file, tallymar::StatementSink& sink, const tallymar::Job& job) {
      read.push_back(file);
      EXPECT_EQ(job.input, file);
      EXPECT_EQ(tallymar::CurrentJob().phase(), "START");
      EXPECT_FALSE(tallymar::CurrentJob().isFinished());
      for (int i = 0; i < rowsPerFile; ++i) {
        // Each file's own statement: a statement read before would be left out.
        rows::TransactionRow row;
        row.put(rows::tx::NTRYcount, std::to_string(sink.entry()));
        row.put(rows::tx::StmtIBAN, "NL91ABNA0417164300");
        row.put(rows::tx::StmtId, file.string());
        row.put(rows::tx::AddtlNtryInf, file.string());
        row.put(rows::tx::Amt, "1.50");
        row.put(rows::tx::CdtDbtInd, "CRDT");
        row.put(rows::tx::FileName, file.filename().string());
        sink.row(row);
      }
      return tallymar::Status::Done;
    };
    t.find(codes::kCamt053)->read = reader;
    t.find(codes::kMt940)->read = reader;
    t.find(codes::kMt940)->write = [this](const tallymar::Job& job, tallymar::db::Connection&,
                                          tallymar::platform::AtomicFile* output) {
      written.push_back(job.output);
      output->write("output");
      return tallymar::Status::Done;
    };
    return t;
  }

  // Each file's bytes are its own (its name in a trailing line): a file equal to
  // one already read is left out of an import.
  fs::path homeFile(const std::string& name, const std::string& bytes) const {
    return StoreTest::homeFile(name, bytes + "\n" + name + "\n");
  }

  tallymar::Status import(const std::vector<fs::path>& files, const FormatRegistry& table) {
    CAMTMT940::sBANKactie = std::string("READ");
    CAMTMT940::fBankFiles = files;
    JobRunner runner(table);
    runner.setProgressStarted([this] { ++progressStarts; });
    return runner.Run(tallymar::jobs::ProgramStateOrder());
  }

  std::map<std::string, std::string> summary() {
    std::map<std::string, std::string> out;
    for (const auto& r : query("SELECT veld, info FROM Generiek")) out[r[0]] = r[1];
    return out;
  }

  std::vector<fs::path> read;
  std::vector<fs::path> written;
  int progressStarts = 0;
};

std::vector<std::string> names(const std::vector<fs::path>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.filename().string());
  return out;
}

}  // namespace

TEST_F(JobRunnerTest, ImportReadsFilesInNameOrderIntoAFreshDataSet) {
  createDataSet();
  addTransaction({{"StmtIBAN", "OLD"}});
  fs::path b = homeFile("b.xml", kCamt), a = homeFile("A.xml", kCamt), c = homeFile("c.XML", kCamt);

  EXPECT_EQ(import({b, a, c}, fakes()), tallymar::Status::Done);

  EXPECT_EQ(names(read), (std::vector<std::string>{"A.xml", "b.xml", "c.XML"}));
  auto s = summary();
  EXPECT_EQ(s["FILE000"], "A.xml|CAMT|2");
  EXPECT_EQ(s["FILE001"], "b.xml|CAMT|2");
  EXPECT_EQ(s["FILE002"], "c.XML|CAMT|2");
  EXPECT_EQ(s["FileCount"], "3");
  EXPECT_EQ(s["transactions"], "6");
  EXPECT_EQ(s["FileType"], "CAMT52/53");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN='OLD'"), "0");
  EXPECT_EQ(tallymar::CurrentJob().fileCount(), 3);
  EXPECT_EQ(tallymar::CurrentJob().fileNumber(), 3);
  EXPECT_EQ(progressStarts, 1);
  EXPECT_FALSE(ErrorModule::bIsError);
}

TEST_F(JobRunnerTest, EqualNamesKeepTheirOrder) {
  fs::path second = homeFile("z/x.xml", kCamt), first = homeFile("a/x.xml", kCamt);
  EXPECT_EQ(import({second, first}, fakes()), tallymar::Status::Done);
  EXPECT_EQ(read, (std::vector<fs::path>{second, first}));
}

TEST_F(JobRunnerTest, UnrecognisedFileIsReportedAndTheNextOneRead) {
  fs::path a = homeFile("a.xml", kCamt), b = homeFile("b.txt", "just a note"), c = homeFile("c.sta", kMt940);
  fs::create_directory(home() / "d-folder");
  // The progress counters stand equal, as after a file whose entry counts matched.
  EXPECT_EQ(import({c, home() / "d-folder", b, a}, fakes()), tallymar::Status::Done);

  EXPECT_EQ(names(read), (std::vector<std::string>{"a.xml", "c.sta"}));
  auto s = summary();
  EXPECT_EQ(s["FILE000"], "a.xml|CAMT|2");
  EXPECT_EQ(s.count("FILE001"), 0u);
  EXPECT_EQ(s["FILE002"], "c.sta|MT940|2");
  EXPECT_EQ(s.count("FILE003"), 0u);
  EXPECT_EQ(s["FileCount"], "4");
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_EQ(ErrorModule::Rows(),
            (std::vector<std::string>{"BESTAND NIET HERKEND / FILE NOT RECOGNIZED", "Bestandsnaam        : b.txt", "",
                                      "Niet herkend als bankbestand en genegeerd: b.txt"}));
}

TEST_F(JobRunnerTest, AnImportThatStoresNothingKeepsThePreviousDataSet) {
  fs::path x = homeFile("x.txt", "note"), y = homeFile("y.txt", "note"), a = homeFile("a.xml", kCamt);
  const fs::path folder = home() / "not statements";
  homeFile("not statements/list.xml", "<list><item/></list>");
  homeFile("not statements/notes.txt", "shopping: bread");
  homeFile("not statements/deeper/old.sta", "not a message");
  std::vector<fs::path> walked;
  RIVIruFUNCT::ListAllFiles(folder, walked, StandardFormats().openExtensions());
  ASSERT_EQ(walked.size(), 3u);
  FormatRegistry balanceOnly = fakes(0);
  balanceOnly.find(codes::kCamt053)->read = [](const fs::path&, tallymar::StatementSink& sink, const tallymar::Job&) {
    tallymar::StatementBalance balance;
    balance.account = "NL91ABNA0417164300";
    balance.type = "CLBD";
    balance.amount = "10.00";
    sink.balance(balance);
    return tallymar::Status::Done;
  };
  struct Case {
    const char* label;
    std::vector<fs::path> files;
    FormatRegistry table = StandardFormats().withoutHandlers();
    tallymar::Status end;
    bool kept;            // the previous data set is there byte for byte
    std::string because;  // the report's row saying why nothing came of it ("" none)
  };
  const Case cases[] = {
      // One such file leaves the data set alone and is only reported as such.
      {"one unrecognised file", {x}, fakes(), tallymar::Status::Done, true, ""},
      {"two unrecognised files", {x, y}, fakes(), tallymar::Status::Failed, true, "T469"},
      {"a folder of files that are no statements", walked, fakes(), tallymar::Status::Failed, true, "T469"},
      // A file that was recognised and read is named: it holds nothing.
      {"a statement without rows or balances", {a}, fakes(0), tallymar::Status::Failed, true, "T468"},
      // A balance is something read: the new data set stays.
      {"a statement with a balance only", {a}, balanceOnly, tallymar::Status::Done, false, ""},
  };
  UseNumberedTexts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ErrorModule::ResetERROR();
    read.clear();
    fs::remove(dataSet());
    createDataSet();
    addTransaction({{"StmtIBAN", "OLD"}});
    const std::string before = readFile(dataSet());
    EXPECT_EQ(import(c.files, c.table), c.end);
    EXPECT_EQ(readFile(dataSet()) == before, c.kept);
    EXPECT_FALSE(fs::exists(home() / "data.prev.sqlite"));
    // The user learns that nothing came of the import, and why.
    const std::vector<std::string> rows = ErrorModule::Rows();
    auto has = [&rows](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
    EXPECT_EQ(has("T469"), c.because == "T469");
    EXPECT_EQ(has("T468"), c.because == "T468");
    EXPECT_EQ(has("  a.xml"), c.because == "T468");
  }
}

TEST_F(JobRunnerTest, FailingReaderEndsTheJob) {
  struct Case {
    const char* label;
    std::function<void()> fail;  // throws as the reader does on a file it cannot take
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"failure",
       [] { throw std::runtime_error("disk gone"); },
       {"READ, BANKTYPE : 10", "", "Bestandnaam / filename  : b.xml", "Fout / error            : disk gone",
        std::string(78, '-')}},
      {"failure with its place",
       [] {
         tallymar::Place place;
         place.line = 7;
         throw tallymar::Failure("bad amount", place);
       },
       {"READ, BANKTYPE : 10", "", "Bestandnaam / filename  : b.xml",
        "Fout / error            : bad amount (regel / line 7)", std::string(78, '-')}},
      {"failure with the bytes around it and what to do",
       [] {
         tallymar::Outcome failed = tallymar::Outcome::Failed("XML error");
         failed.details = {"<Amt>1,5</Amt>"};
         failed.hint = "Correct the amount.";
         throw tallymar::Failure(failed);
       },
       {"READ, BANKTYPE : 10", "", "Bestandnaam / filename  : b.xml", "Fout / error            : XML error", "",
        "<Amt>1,5</Amt>", "", "Correct the amount.", "", std::string(78, '-')}},
  };
  fs::path a = homeFile("a.xml", kCamt), b = homeFile("b.xml", kCamt), c = homeFile("c.xml", kCamt);
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
  // After the failure's block: the good file read before it is not kept either.
  const std::vector<std::string> noneKept = {
      "Geen van de bestanden van deze import is ingelezen, ook die zonder fouten niet; de dataset is gebleven zoals "
      "hij was.",
      ""};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    read.clear();
    ErrorModule::sErrorData.set({});
    ErrorModule::bIsError = false;
    // The data set of an earlier run, which the failed import must leave as it was.
    fs::remove(dataSet());
    createDataSet();
    addTransaction({{"StmtIBAN", "OLD"}});
    const std::string before = readFile(dataSet());
    FormatRegistry table = fakes();
    const tallymar::ReadFunction good = table.find(codes::kCamt053)->read;
    table.find(codes::kCamt053)->read = [&](const fs::path& f, tallymar::StatementSink& sink,
                                                const tallymar::Job& job) {
      if (f.filename() != "b.xml") return good(f, sink, job);
      // Half a file handed to the sink, counted in the file's read state, then the fault.
      rows::TransactionRow row;
      row.put(rows::tx::NTRYcount, std::to_string(sink.entry()));
      row.put(rows::tx::StmtIBAN, "NL02HALF0123456789");
      sink.row(row);
      sink.account("NL02HALF0123456789");
      sink.flush();
      k.fail();
      return tallymar::Status::Done;
    };
    EXPECT_EQ(import({a, b, c}, table), tallymar::Status::Failed);
    EXPECT_EQ(names(read), (std::vector<std::string>{"a.xml"}));
    std::vector<std::string> rows = k.rows;
    rows.insert(rows.end(), noneKept.begin(), noneKept.end());
    EXPECT_EQ(ErrorModule::Rows(), rows);
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(DataSetReleased(dataSet()));
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 2);  // a.xml's rows only
    EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, std::vector<std::string>{});
    EXPECT_EQ(readFile(dataSet()), before);
    EXPECT_FALSE(fs::exists(home() / "data.prev.sqlite"));
  }
}

TEST_F(JobRunnerTest, CancelDuringAnImportKeepsThePreviousDataSet) {
  fs::path a = homeFile("a.xml", kCamt), b = homeFile("b.xml", kCamt), c = homeFile("c.xml", kCamt);
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier);
    read.clear();
    CAMTMT940::bCancel = false;
    fs::remove(dataSet());
    std::string before;
    if (earlier) {
      createDataSet();
      addTransaction({{"StmtIBAN", "OLD"}});
      before = readFile(dataSet());
    }
    FormatRegistry table = fakes();
    const tallymar::ReadFunction good = table.find(codes::kCamt053)->read;
    table.find(codes::kCamt053)->read = [&](const fs::path& f, tallymar::StatementSink& sink,
                                                const tallymar::Job& job) {
      const tallymar::Status status = good(f, sink, job);
      if (f.filename() == "b.xml") CAMTMT940::bCancel = true;
      return status;
    };
    EXPECT_EQ(import({a, b, c}, table), tallymar::Status::Cancelled);
    EXPECT_EQ(names(read), (std::vector<std::string>{"a.xml", "b.xml"}));
    EXPECT_EQ(fs::exists(dataSet()), earlier);
    if (earlier) {
      EXPECT_EQ(readFile(dataSet()), before);
    }
  }
  CAMTMT940::bCancel = false;
}

TEST_F(JobRunnerTest, ImportThroughTheProgramsReaderStopsAtABrokenFile) {
  fs::path good = home() / "a.xml", broken = homeFile("b.xml", kCamt.substr(0, 40)), later = home() / "c.xml";
  fs::copy_file(fixture("camt/prefixed.xml"), good);
  fs::copy_file(fixture("camt/prefixed.xml"), later);
  EXPECT_EQ(import({later, broken, good}, tallymar::jobs::StandardFormats()), tallymar::Status::Failed);
  // There was no data set before, and a failed import leaves none.
  EXPECT_FALSE(fs::exists(dataSet()));
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 1);
  EXPECT_EQ(ErrorModule::Rows().at(2), "Bestandnaam / filename  : b.xml");
}

// An import of several files of which one is refused keeps none of them, the good
// one read before it included: the report, which names only the refused file, ends
// saying so in the user's language. A file that is alone says it itself.
TEST_F(JobRunnerTest, AnImportWithARefusedFileSaysThatNoFileOfItWasImported) {
  createDataSet();
  addTransaction({{"StmtIBAN", "OLD"}});
  const std::string before = readFile(dataSet());
  const fs::path good = home() / "a.xml", broken = homeFile("b.xml", kCamt.substr(0, 40));
  fs::copy_file(fixture("camt/prefixed.xml"), good);
  const struct {
    const char* language;
    const char* said;
  } cases[] = {
      {"NL", "Geen van de bestanden van deze import is ingelezen, ook die zonder fouten niet; de dataset is gebleven "
             "zoals hij was."},
      {"EN", "None of the files of this import was imported, not even those without errors; the data set was kept as "
             "it was."},
      {"DE", "Keine der Dateien dieses Imports wurde eingelesen, auch die fehlerfreien nicht; der Datenbestand "
             "bleibt, wie er war."},
      {"FR", "Aucun des fichiers de cet import n'a été importé, pas même ceux sans erreur ; le jeu de données est "
             "resté tel qu'il était."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(c.language));
    ErrorModule::ResetERROR();
    EXPECT_EQ(import({good, broken}, tallymar::jobs::StandardFormats()), tallymar::Status::Failed);
    const std::vector<std::string> rows = ErrorModule::Rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(rows.end() - 2, rows.end()), (std::vector<std::string>{c.said, ""}));
    const std::string report = tallymar::join(rows, "\n");
    EXPECT_NE(report.find("filename  : b.xml"), std::string::npos) << report;
    EXPECT_EQ(report.find("a.xml"), std::string::npos) << report;
    EXPECT_TRUE(readFile(dataSet()) == before);
  }
  ErrorModule::ResetERROR();
  EXPECT_EQ(import({broken}, tallymar::jobs::StandardFormats()), tallymar::Status::Failed);
  EXPECT_EQ(tallymar::join(ErrorModule::Rows(), "\n").find("Aucun des fichiers"), std::string::npos);
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
}

TEST_F(JobRunnerTest, TheCamtReaderTellsHowMuchOfItsFileItHasRead) {
  // A file without entry counts: only the bytes read tell how far the import is.
  const fs::path file = home() / "a.xml";
  fs::copy_file(fixture("camt/mixed_batch_no_account_currency.xml"), file);
  tallymar::CurrentJob().bytesRead(7);
  EXPECT_EQ(import({file}, tallymar::jobs::StandardFormats()), tallymar::Status::Done);
  const auto size = static_cast<int64_t>(fs::file_size(file));
  EXPECT_EQ(tallymar::CurrentJob().fileBytes(), size);
  EXPECT_EQ(tallymar::CurrentJob().bytesTaken(), size);
  EXPECT_EQ(tallymar::CurrentJob().announced(), 0);
  ASSERT_GT(tallymar::CurrentJob().current(), 0);
  // The window's last look at it: every entry read over itself, both bars full.
  using namespace tallymar::jobs;
  const TimerTick tick = JobTimerTick(JobState("READ", tallymar::CurrentJob(), WorkerState::Finished));
  EXPECT_EQ(tick.rowCounter, CounterText(tallymar::CurrentJob().current(), tallymar::CurrentJob().current()));
  EXPECT_EQ(tick.rowBar, 100);
  EXPECT_EQ(tick.fileCounter, "1 / 1");
  EXPECT_EQ(tick.fileBar, 100);
  EXPECT_TRUE(tick.closeWindow);
}

TEST_F(JobRunnerTest, ExportCallsTheWriterForItsCode) {
  createDataSet();
  CAMTMT940::sBANKactie = std::string("WRITE");
  CAMTMT940::sBANKtype = std::string(codes::kMt940);
  CAMTMT940::fBankFiles = std::vector<fs::path>{outputs() / "out.940"};
  JobRunner runner(fakes());
  runner.setProgressStarted([this] { ++progressStarts; });
  EXPECT_EQ(runner.Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Done);
  EXPECT_EQ(written, (std::vector<fs::path>{outputs() / "out.940"}));
  EXPECT_EQ(readFile(outputs() / "out.940"), "output");
  EXPECT_EQ(tallymar::CurrentJob().phase(), "");
  EXPECT_EQ(tallymar::CurrentJob().fileNumber(), 1);
  EXPECT_EQ(tallymar::CurrentJob().fileCount(), 1);
  EXPECT_EQ(progressStarts, 1);
}

TEST_F(JobRunnerTest, CancelledOrFailingExportLeavesNoPartialOutput) {
  struct Case {
    const char* label;
    std::function<tallymar::Status()> end;
    tallymar::Status result;
  };
  const Case cases[] = {
      {"cancelled while it ended",
       [] {
         CAMTMT940::bCancel = true;
         return tallymar::Status::Done;
       },
       tallymar::Status::Cancelled},
      {"cancelled", [] { return tallymar::Status::Cancelled; }, tallymar::Status::Cancelled},
      {"raised", []() -> tallymar::Status { throw std::runtime_error("disk full"); }, tallymar::Status::Failed},
      {"failed", []() -> tallymar::Status { throw tallymar::Failure("disk full"); }, tallymar::Status::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CAMTMT940::bCancel = false;
    createDataSet();
    writeFile(outputs() / "out.xlsx", "an older export that the writer leaves alone");
    writeFile(outputs() / "outline.txt", "not ours");
    FormatRegistry table = StandardFormats().withoutHandlers();
    table.find(codes::kWorkbook)->write = [&](const tallymar::Job&, tallymar::db::Connection&,
                                              tallymar::platform::AtomicFile*) {
      writeFile(outputs() / "out_000.xlsx", "half");
      writeFile(outputs() / "out_001.xlsx", "half");
      return c.end();
    };
    CAMTMT940::sBANKactie = std::string("WRITE");
    CAMTMT940::sBANKtype = std::string(codes::kWorkbook);
    CAMTMT940::fBankFiles = std::vector<fs::path>{outputs() / "out.xlsx"};
    EXPECT_EQ(JobRunner(table).Run(tallymar::jobs::ProgramStateOrder()), c.result);
    EXPECT_FALSE(fs::exists(outputs() / "out_000.xlsx"));
    EXPECT_FALSE(fs::exists(outputs() / "out_001.xlsx"));
    EXPECT_EQ(readFile(outputs() / "out.xlsx"), "an older export that the writer leaves alone");
    EXPECT_TRUE(fs::exists(outputs() / "outline.txt"));
    EXPECT_TRUE(fs::exists(dataSet()));  // an export only reads the data set
  }
}

TEST_F(JobRunnerTest, OtherActionsDoNothing) {
  CAMTMT940::sBANKactie = std::string("PRINT");
  CAMTMT940::fBankFiles = std::vector<fs::path>{homeFile("a.xml", kCamt)};
  EXPECT_EQ(JobRunner(fakes()).Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Done);
  EXPECT_TRUE(read.empty());
  EXPECT_FALSE(fs::exists(dataSet()));
}

TEST_F(JobRunnerTest, FileRecordKeysHaveAtLeastThreeDigits) {
  createDataSet();
  tallymar::RunTotals run;
  for (auto [index, key] : {std::pair{0, "FILE000"}, std::pair{7, "FILE007"}, std::pair{1000, "FILE1000"}}) {
    run.iDETAILcount += 5;
    tallymar::jobs::RecordFile(index, home() / "f.xml", "CAMT", run);
    EXPECT_EQ(summary()[key], "f.xml|CAMT|5");
  }
  EXPECT_EQ(run.iStoreDetailCount, 15);
}

TEST_F(JobRunnerTest, WorkerRunsBesideTheWindowAndCanBeCancelled) {
  fs::path a = homeFile("a.xml", kCamt), b = homeFile("b.xml", kCamt);
  std::atomic<bool> inSecondFile{false}, block{true}, release{false};
  FormatRegistry table = fakes();
  const tallymar::ReadFunction good = table.find(codes::kCamt053)->read;
  table.find(codes::kCamt053)->read = [&](const fs::path& f, tallymar::StatementSink& sink,
                                              const tallymar::Job& job) {
    const tallymar::Status status = good(f, sink, job);
    if (f.filename() != "b.xml" || !block) return status;
    inSecondFile = true;
    // The reader takes its time to clean up after it sees the cancel.
    while (!job.context->cancelled() || !release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return tallymar::Status::Cancelled;
  };
  CAMTMT940::sBANKactie = std::string("READ");
  CAMTMT940::fBankFiles = std::vector<fs::path>{a, b};

  tallymar::jobs::JobWorker worker(table);
  EXPECT_TRUE(worker.ended());
  EXPECT_TRUE(worker.start(tallymar::jobs::ProgramStateOrder()));
  while (!inSecondFile) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(worker.state(), tallymar::jobs::WorkerState::Running);
  EXPECT_FALSE(worker.start(tallymar::jobs::ProgramStateOrder()));  // one job at a time; the call does not wait either
  // Cancel is a request: it returns while the job is still cleaning up.
  worker.cancel();
  EXPECT_TRUE(worker.context().cancelled());
  // The job's own token: a job run outside the worker is not cancelled with it.
  EXPECT_FALSE(CAMTMT940::bCancel);
  EXPECT_FALSE(worker.ended());
  EXPECT_EQ(worker.state(), tallymar::jobs::WorkerState::Running);
  release = true;
  worker.join();
  EXPECT_TRUE(worker.ended());
  EXPECT_EQ(worker.state(), tallymar::jobs::WorkerState::Stopped);
  EXPECT_EQ(worker.result(), tallymar::Status::Cancelled);
  EXPECT_FALSE(fs::exists(dataSet()));

  // The next job starts with the flag cleared and runs to its end.
  block = false;
  EXPECT_TRUE(worker.start(tallymar::jobs::ProgramStateOrder()));
  worker.wait();
  EXPECT_EQ(worker.state(), tallymar::jobs::WorkerState::Finished);
  EXPECT_EQ(worker.result(), tallymar::Status::Done);
  EXPECT_FALSE(worker.context().cancelled());
}

// The worker's job keeps its state to itself: what its reader tells lands in the
// worker's context (also through CurrentJob() on the worker's thread), not in the
// program state nor in the context outside a job; it reads the files of the order
// it was handed, and each job starts with none of the last one's messages.
TEST_F(JobRunnerTest, TheWorkersJobKeepsItsStateAndMessagesToItself) {
  const fs::path a = homeFile("a.xml", kCamt), b = homeFile("b.xml", kCamt);
  FormatRegistry table = fakes();
  const tallymar::ReadFunction good = table.find(codes::kCamt053)->read;
  std::atomic<bool> fallbackIsTheJob{true};
  table.find(codes::kCamt053)->read = [&](const fs::path& f, tallymar::StatementSink& sink,
                                              const tallymar::Job& job) {
    if (&tallymar::CurrentJob() != job.context) fallbackIsTheJob = false;
    tallymar::CurrentJob().note("kept out of " + f.filename().string());
    return good(f, sink, job);
  };
  tallymar::CurrentJob().reset();
  // The program state names another job: the worker runs the one it is handed.
  CAMTMT940::sBANKactie = std::string("WRITE");
  CAMTMT940::fBankFiles = std::vector<fs::path>{outputs() / "elsewhere.940"};
  tallymar::jobs::JobOrder order;
  order.action = "READ";
  order.files = {b, a};
  order.job.dataSet = dataSet();
  tallymar::jobs::JobWorker worker(table);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(worker.start(order));
    worker.join();
    EXPECT_EQ(worker.result(), tallymar::Status::Done);
    EXPECT_EQ(worker.context().notes(), (std::vector<std::string>{"kept out of a.xml", "kept out of b.xml"}));
    EXPECT_EQ(worker.context().fileNumber(), 2);
    EXPECT_EQ(worker.context().fileCount(), 2);
    EXPECT_EQ(worker.context().format(), codes::kCamt053);
    EXPECT_TRUE(worker.context().isFinished());
    EXPECT_EQ(worker.action(), "READ");
    // The run's totals are the job's, each run's from nothing.
    EXPECT_EQ(worker.context().run().iFileCount, 2);
    EXPECT_EQ(worker.context().run().iDETAILcount, 4);
  }
  EXPECT_TRUE(fallbackIsTheJob);
  EXPECT_EQ(names(read), (std::vector<std::string>{"a.xml", "b.xml", "a.xml", "b.xml"}));
  EXPECT_EQ(tallymar::CurrentJob().messages(), "");
  EXPECT_EQ(tallymar::CurrentJob().fileCount(), 0);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
  EXPECT_FALSE(tallymar::CurrentJob().isFinished());
  EXPECT_FALSE(fs::exists(outputs() / "elsewhere.940"));
}

// The runner writes the export it is handed, with that job's options, whatever the
// program state holds.
TEST_F(JobRunnerTest, TheRunnerExportsTheJobItIsHanded) {
  createDataSet();
  CAMTMT940::sBANKactie = std::string("READ");
  CAMTMT940::sBANKtype = std::string(codes::kCamt053);
  CAMTMT940::fBankFiles = std::vector<fs::path>{homeFile("a.xml", kCamt)};
  RIVIruFUNCT::iBankSELECTED = 3;
  FormatRegistry table = fakes();
  int64_t variant = -1;
  fs::path output;
  table.find(codes::kMt940)->write = [&](const tallymar::Job& job, tallymar::db::Connection&,
                                         tallymar::platform::AtomicFile* file) {
    variant = job.bankVariant;
    output = job.output;
    file->write("output");
    return tallymar::Status::Done;
  };
  tallymar::jobs::JobOrder order;
  order.action = "WRITE";
  order.job.dataSet = dataSet();
  order.job.output = outputs() / "out.940";
  order.job.format = codes::kMt940;
  order.job.bankVariant = 7;
  EXPECT_EQ(JobRunner(table).Run(order), tallymar::Status::Done);
  EXPECT_EQ(variant, 7);
  EXPECT_EQ(output, outputs() / "out.940");
  EXPECT_EQ(readFile(outputs() / "out.940"), "output");
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(tallymar::CurrentJob().format(), codes::kMt940);
}

// A run killed halfway (the command line's, or the window's) leaves its new data
// set in place and the previous one aside, as the import moved it. Every job puts
// that one back before it looks at the data set.
TEST_F(JobRunnerTest, AJobPutsBackWhatAKilledRunLeftAside) {
  const fs::path broken = homeFile("broken.xml", kCamt.substr(0, 40));
  std::vector<std::string> exported;
  FormatRegistry table = tallymar::jobs::StandardFormats();
  table.find(codes::kMt940)->write = [&exported](const tallymar::Job&, tallymar::db::Connection&,
                                                  tallymar::platform::AtomicFile*) {
    for (const auto& row : query("SELECT StmtIBAN FROM Transactions")) exported.push_back(row[0]);
    return tallymar::Status::Done;
  };
  struct Case {
    const char* label;
    const char* action;
    tallymar::Status end;
  };
  for (const Case& c :
       {Case{"an import that fails", "READ", tallymar::Status::Failed}, Case{"an export", "WRITE", tallymar::Status::Done}}) {
    SCOPED_TRACE(c.label);
    fs::remove(dataSet());
    createDataSet();
    addTransaction({{"StmtIBAN", "OLD"}});
    const std::string before = readFile(dataSet());
    fs::rename(dataSet(), home() / "data.prev.sqlite");
    createDataSet();
    addTransaction({{"StmtIBAN", "HALF"}});

    CAMTMT940::sBANKactie = std::string(c.action);
    CAMTMT940::sBANKtype = std::string(codes::kMt940);
    CAMTMT940::fBankFiles = std::vector<fs::path>{std::string(c.action) == "READ" ? broken : outputs() / "out.940"};
    EXPECT_EQ(JobRunner(table).Run(tallymar::jobs::ProgramStateOrder()), c.end);
    EXPECT_TRUE(readFile(dataSet()) == before);
    EXPECT_FALSE(fs::exists(home() / "data.prev.sqlite"));
  }
  EXPECT_EQ(exported, std::vector<std::string>{"OLD"});

  // Making a fresh data set never throws such a copy away either.
  const std::string before = readFile(dataSet());
  fs::rename(dataSet(), home() / "data.prev.sqlite");
  createDataSet();
  addTransaction({{"StmtIBAN", "HALF"}});
  CAMTMT940class facade;
  ASSERT_TRUE(tallymar::jobs::CreateFreshDataSet(facade).done());
  tallymar::jobs::RestorePreviousDataSet();
  EXPECT_TRUE(readFile(dataSet()) == before);
}

// A run killed while it built the first data set (there was none to keep aside)
// leaves none, as it would have failed: never one half built, which could hold a
// file's rows without what the import's last checks would have left out of them.
// A run that ended keeps its data set whatever comes after.
TEST_F(JobRunnerTest, AKilledFirstRunLeavesNoDataSet) {
  using namespace tallymar::jobs;
  ASSERT_FALSE(fs::exists(dataSet()));
  CAMTMT940class facade;
  ASSERT_TRUE(CreateFreshDataSet(facade).done());
  addTransaction({{"StmtIBAN", "HALF"}});
  RecoverInterruptedRun();  // the next job or start, after the kill
  EXPECT_FALSE(fs::exists(dataSet()));

  ASSERT_TRUE(CreateFreshDataSet(facade).done());
  addTransaction({{"StmtIBAN", "WHOLE"}});
  KeepFreshDataSet();
  RecoverInterruptedRun();
  ASSERT_TRUE(fs::exists(dataSet()));
  EXPECT_EQ(queryValue("SELECT StmtIBAN FROM Transactions"), "WHOLE");
}

// A run stopped between making the scratch file its messages spill to and removing
// the file's name leaves the name in the temporary folder. The next run (or job)
// clears it as it starts, whether or not it has messages of its own to spill: only
// this user's files of that name whose run no longer runs.
TEST_F(JobRunnerTest, TheNameOfAStoppedRunsMessagesFileIsClearedByTheNextRun) {
  const TempDir scratch;
  const TemporaryFolderIs temporary(scratch.path());
  const pid_t stopped = ::fork();
  ASSERT_GE(stopped, 0);
  if (stopped == 0) {
    if (tallymar::platform::makeOwnFile(scratch.path(), "tallymar-notes-").fd >= 0) ::raise(SIGKILL);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(stopped, &status, 0), stopped);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(filesIn(scratch.path()).size(), 1u) << "the name the stopped run left";
  std::vector<fs::path> kept = {
      scratch / ("tallymar-notes-" + std::to_string(::getppid()) + "-a1b2c3"),  // a run that still runs
      scratch / ("tallymar-other-" + std::to_string(stopped) + "-a1b2c3"),      // not our name
  };
  for (const fs::path& file : kept) writeFile(file, "");
  if (::geteuid() == 0) {
    const fs::path othersFile = scratch / ("tallymar-notes-" + std::to_string(stopped) + "-d4e5f6");
    writeFile(othersFile, "");
    ASSERT_EQ(::chown(othersFile.c_str(), 65534, 65534), 0);
    kept.push_back(othersFile);
  }
  std::sort(kept.begin(), kept.end());
  tallymar::jobs::RecoverInterruptedRun();
  EXPECT_EQ(filesIn(scratch.path()), kept);
}

// A data set that cannot be made ends the step as a failure that says why, the
// same words the error report holds, and leaves what stood in its place alone.
TEST_F(JobRunnerTest, AFreshDataSetThatCannotBeMadeFailsWithTheReportedCause) {
  using namespace tallymar::jobs;
  fs::create_directories(dataSet() / "inside");
  ErrorModule::ResetERROR();
  CAMTMT940class facade;
  const tallymar::Outcome made = CreateFreshDataSet(facade);
  ASSERT_TRUE(made.failed());
  EXPECT_NE(made.message.find("not a file"), std::string::npos) << made.message;
  EXPECT_TRUE(ErrorModule::bIsError);
  const std::vector<std::string> rows = ErrorModule::Rows();
  EXPECT_NE(std::find(rows.begin(), rows.end(), made.message), rows.end());
  EXPECT_TRUE(fs::is_directory(dataSet() / "inside"));
  EXPECT_FALSE(fs::exists(PreviousDataSetFile()));
}

TEST_F(JobRunnerTest, EntriesThatAreNotRegularFilesAreReportedAndSkipped) {
  WatchedFifo fifo(home() / "pipe.sta");
  const fs::path a = homeFile("a.xml", kCamt);
  createDataSet();
  addTransaction({{"StmtIBAN", "OLD"}});
  const std::string before = readFile(dataSet());

  // Alone it leaves the data set as it was.
  EXPECT_EQ(import({fifo.path()}, fakes()), tallymar::Status::Done);
  EXPECT_TRUE(readFile(dataSet()) == before);

  EXPECT_EQ(import({fifo.path(), a}, fakes()), tallymar::Status::Done);
  EXPECT_EQ(names(read), std::vector<std::string>{"a.xml"});
  EXPECT_EQ(summary()["FILE000"], "a.xml|CAMT|2");
  EXPECT_EQ(summary().count("FILE001"), 0u);
  EXPECT_FALSE(fifo.opened());
  EXPECT_TRUE(errorReportHas("GEEN GEWOON BESTAND / NOT A REGULAR FILE"));
  EXPECT_TRUE(errorReportHas("Niet herkend als bankbestand en genegeerd: pipe.sta"));
}

// An export never replaces the program's own files or something that is no regular
// file, whichever window or link names it: the writer is not called.
TEST_F(JobRunnerTest, AnExportNeverReplacesTheProgramsOwnFilesOrADevice) {
  createDataSet();
  writeFile(home() / "main.sqlite", "the settings");
  WatchedFifo fifo(home() / "pipe.940");
  fs::create_directories(home() / "a folder");
  fs::create_symlink(dataSet(), home() / "link.940");
  // Any other name in the data folder, also reached through a linked folder.
  fs::create_directory_symlink(home(), outputs() / "data folder");
  const fs::path targets[] = {dataSet(),   home() / "main.sqlite",        home() / "link.940",
                              fifo.path(), home() / "a folder",           "/dev/null",
                              home() / "free name.940", outputs() / "data folder" / "through a link.940"};
  const std::string dataBefore = readFile(dataSet());
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target.string());
    ErrorModule::ResetERROR();
    written.clear();
    CAMTMT940::sBANKactie = std::string("WRITE");
    CAMTMT940::sBANKtype = std::string(codes::kMt940);
    CAMTMT940::fBankFiles = std::vector<fs::path>{target};
    EXPECT_EQ(JobRunner(fakes()).Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Failed);
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(ErrorModule::bIsError);
  }
  EXPECT_TRUE(readFile(dataSet()) == dataBefore);
  EXPECT_EQ(readFile(home() / "main.sqlite"), "the settings");
  EXPECT_TRUE(fs::is_symlink(home() / "link.940"));
  EXPECT_FALSE(fifo.opened());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(fs::exists(home() / "free name.940"));
  EXPECT_FALSE(fs::exists(home() / "through a link.940"));
}

// The data set's disk refuses the rows of an import, by a file-size limit (the
// process's RLIMIT_FSIZE, its signal ignored as the program does) or a full disk
// (a small file system of the child's own, where the machine lets a test mount
// one): the failure names the disk, not a line of the file, whichever reader
// stored the rows, and the previous data set is kept. The engine refuses the rows
// at the commit when they fit its cache, and as they are stored when they do not
// (the larger files).
TEST_F(JobRunnerTest, ARefusedWriteDuringAnImportNamesTheDisk) {
  std::vector<fs::path> inputs;
  for (const int entries : {4000, 20000}) {
    std::string mt940 = ":20:940S\n:25:NL91ABNA0417164300\n:28C:1/1\n:60F:C240101EUR0,00\n";
    std::string ofx =
        "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>\n<STMTTRNRS><STMTRS><CURDEF>EUR<ACCTID>NL91ABNA0417164300\n";
    for (int i = 0; i < entries; ++i) {
      mt940 += ":61:2401020102C1,00NTRFNONREF\n:86:Invoice " + std::to_string(i) + std::string(60, 'x') + "\n";
      ofx += "<STMTTRN><DTPOSTED>20240102<TRNAMT>1.00<NAME>Invoice " + std::to_string(i) + std::string(60, 'x') +
             "</STMTTRN>\n";
    }
    mt940 += ":62F:C240102EUR" + std::to_string(entries) + ",00\n-\n";
    ofx += "<LEDGERBAL><BALAMT>" + std::to_string(entries) + ".00</LEDGERBAL></STMTRS></STMTTRNRS>\n</OFX>\n";
    inputs.push_back(StoreTest::homeFile("big" + std::to_string(entries) + ".sta", mt940));
    inputs.push_back(StoreTest::homeFile("big" + std::to_string(entries) + ".ofx", ofx));
  }

  constexpr int kCannotLimit = 77;
  const struct Cause {
    const char* label;
    const char* said;
    // In the child, with the data folder `folder`; false: not on this machine.
    std::function<bool(const fs::path& folder)> set;
  } causes[] = {
      {"file-size limit", "the file is too large (file-size limit)",
       [](const fs::path& folder) {
         ::signal(SIGXFSZ, SIG_IGN);
         // Room for the data sets as they stand, not for the rows of the input.
         const rlim_t room = static_cast<rlim_t>(fs::file_size(folder / "data.sqlite") + (64 << 10));
         struct rlimit limit {room, room};
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
       }},
      {"full disk", "the disk is full",
       [](const fs::path& folder) {
         // The data folder moves to a small file system of the child's own, mounted
         // beside it: nothing of it is seen outside, and it is gone with the child.
         const std::string before = readFile(folder / "data.sqlite");
         const fs::path small = folder / "small-disk";
         fs::create_directories(small);
         if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
           return false;
         const std::string size = "size=" + std::to_string(before.size() * 3 + (64 << 10));
         if (::mount("tmpfs", small.c_str(), "tmpfs", 0, size.c_str()) != 0) return false;
         writeFile(small / "data.sqlite", before);
         RIVIruFUNCT::fappDATA = small;
         return true;
       }},
  };
  createDataSet();
  addTransaction({{"StmtIBAN", "OLD"}, {"Amt", "1"}, {"CdtDbtInd", "CRDT"}});
  for (const Cause& cause : causes) {
    for (const fs::path& input : inputs) {
      SCOPED_TRACE(std::string(cause.label) + " " + input.filename().string());
      int channel[2];
      ASSERT_EQ(::pipe(channel), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(channel[0]);
        if (!cause.set(home())) ::_exit(kCannotLimit);
        const std::string before = readFile(RIVIruFUNCT::DataSetFile());
        ErrorModule::ResetERROR();
        // A job in a context of its own, as the job window runs one: a write refused
        // on any thread of the job (the row writer's too) is that job's.
        tallymar::JobContext job;
        CAMTMT940::sBANKactie = std::string("READ");
        CAMTMT940::fBankFiles = std::vector<fs::path>{input};
        tallymar::jobs::JobOrder order = tallymar::jobs::ProgramStateOrder();
        order.job.context = &job;
        const tallymar::Status end = JobRunner(StandardFormats()).Run(order);
        std::string said;
        for (const std::string& row : ErrorModule::Rows()) said += row + "\n";
        said += "messages: " + job.messages() + "\n";
        if (readFile(RIVIruFUNCT::DataSetFile()) == before) said += "KEPT\n";
        if (::write(channel[1], said.data(), said.size()) < 0) ::_exit(3);
        ::_exit(end == tallymar::Status::Failed ? 1 : 0);
      }
      ::close(channel[1]);
      std::string said;
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(n));
      ::close(channel[0]);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << said;
      if (WEXITSTATUS(status) == kCannotLimit) {
        std::cout << "no " << cause.label << " can be made on this machine: not checked\n";
        break;
      }
      EXPECT_EQ(WEXITSTATUS(status), 1) << said;
      EXPECT_NE(said.find(cause.said), std::string::npos) << said;
      EXPECT_NE(said.find("the data set could not be stored"), std::string::npos) << said;
      // Nothing blames the file: no line, no entry, no reader's own words.
      EXPECT_EQ(said.find("regel"), std::string::npos) << said;
      EXPECT_EQ(said.find("line "), std::string::npos) << said;
      EXPECT_NE(said.find("messages: \n"), std::string::npos) << said;
      EXPECT_NE(said.find("KEPT"), std::string::npos) << said;
    }
  }
}

// A write the data set's disk refused where no step reported it (the summary and
// the file records let theirs pass, as the rows of a file do not) still fails the
// import, naming the disk and the data set, and the previous data set stays.
TEST_F(JobRunnerTest, ARefusedWriteThatNoStepReportedStillFailsTheImport) {
  createDataSet();
  addTransaction({{"StmtIBAN", "OLD"}, {"Amt", "1"}, {"CdtDbtInd", "CRDT"}});
  const std::string before = readFile(dataSet());
  FormatRegistry table = fakes();
  const auto reader = table.find(codes::kCamt053)->read;
  table.find(codes::kCamt053)->read = [reader](const fs::path& file, tallymar::StatementSink& sink,
                                               const tallymar::Job& job) {
    const tallymar::Status status = reader(file, sink, job);
    // A write refused and let pass: a database whose pages are used up.
    tallymar::db::Connection full;
    EXPECT_TRUE(full.open(":memory:", /*create=*/true));
    EXPECT_TRUE(full.execute("PRAGMA max_page_count = 3; CREATE TABLE t (x)"));
    EXPECT_FALSE(full.execute("INSERT INTO t VALUES (randomblob(100000))"));
    return status;
  };
  ErrorModule::ResetERROR();
  EXPECT_EQ(import({homeFile("a.xml", kCamt)}, table), tallymar::Status::Failed);
  EXPECT_TRUE(
      errorReportHas("the disk is full: de gegevens konden niet worden opgeslagen / the data set could not be "
                     "stored: " +
                     dataSet().string()))
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_TRUE(readFile(dataSet()) == before);
}

// The data set's swap acts in the data folder it began in, whatever name that folder
// has been given since: a fresh data set kept while the folder is renamed is the one
// the folder holds (and the next start leaves it), a previous one put back is back
// in it, with or without a data set before the run.
TEST_F(JobRunnerTest, TheDataSetsSwapEndsInItsFolderWhateverItsNameBy) {
  using namespace tallymar::jobs;
  const fs::path folder = home() / "data", moved = home() / "moved";
  RIVIruFUNCT::fappDATA = folder;
  const struct Case {
    const char* label;
    bool previous;  // a data set before the run
    bool keep;
  } cases[] = {
      {"kept over a previous data set", true, true},
      {"kept as the first data set", false, true},
      {"the previous data set put back", true, false},
      {"the first data set given up", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder);
    fs::remove_all(moved);
    fs::create_directories(folder);
    std::string before;
    if (c.previous) {
      createDataSet();
      addTransaction({{"StmtIBAN", "OLD"}});
      before = readFile(folder / "data.sqlite");
    }
    CAMTMT940class facade;
    ASSERT_TRUE(CreateFreshDataSet(facade).done());
    addTransaction({{"StmtIBAN", "NEW"}});
    fs::rename(folder, moved);
    if (c.keep)
      EXPECT_TRUE(KeepFreshDataSet().done());
    else
      RestorePreviousDataSet();
    std::vector<std::string> left;
    for (const fs::path& file : filesIn(moved)) left.push_back(file.filename().string());
    if (c.keep) {
      EXPECT_EQ(left, std::vector<std::string>{"data.sqlite"});
      EXPECT_EQ(queryValue("SELECT StmtIBAN FROM Transactions", moved / "data.sqlite"), "NEW");
    } else if (c.previous) {
      EXPECT_EQ(left, std::vector<std::string>{"data.sqlite"});
      EXPECT_TRUE(readFile(moved / "data.sqlite") == before);
    } else {
      EXPECT_EQ(left, std::vector<std::string>{});
    }
    // The folder under its name again, and the next start.
    fs::rename(moved, folder);
    RecoverInterruptedRun();
    if (c.keep) {
      EXPECT_EQ(queryValue("SELECT StmtIBAN FROM Transactions"), "NEW");
    }
  }
}

// The data folder renamed while an import reads a file, or once the files are read
// and before the import decides what it keeps of them (here it is moved with a link
// left at its name, which goes before the last file is done), or as the job puts
// back what a killed run left, as the fresh data set is begun, or once the previous
// one is aside: the import fails naming the data folder and where it went, not the
// file or the database; no folder is made again under its old name, and the folder
// holds the data set it held before. Moved to another file system as the import
// keeps its data set (copied, then removed; or caught with its files removed and the
// folder not yet), it fails as well, saying so: the copy still holds the previous
// data set aside. Put back, the folder gives the previous data set at the next start.
TEST_F(JobRunnerTest, ADataFolderRenamedUnderAnImportIsNamedAsWhatFailed) {
  using tallymar::jobs::SwapStep;
  const fs::path folder = home() / "data", moved = home() / "moved";
  RIVIruFUNCT::fappDATA = folder;
  const fs::path a = homeFile("a.xml", kCamt), b = homeFile("b.xml", kCamt);
  // How the reader of each file goes, given the file and the reading it stands in for.
  using Reading = std::function<tallymar::Status(const fs::path& file, const std::function<tallymar::Status()>& read)>;
  const Reading asItIs = [](const fs::path&, const std::function<tallymar::Status()>& read) { return read(); };
  const std::string renamed = "de gegevensmap is hernoemd of verplaatst / the data folder was renamed or moved: " +
                              folder.string() + " (nu / now " + moved.string() + ")";
  const std::string gone =
      "de gegevensmap is verwijderd of naar een ander bestandssysteem verplaatst / the data folder was removed or "
      "moved to another file system: " +
      folder.string();
  const std::string keptInIt = "the previous data set was kept in it";
  // How the folder goes at a step: renamed, or moved to another file system (the
  // original removed, or caught with its files removed but not yet itself).
  enum class How { Renamed, MovedAcross, HalfMovedAcross };
  const struct Case {
    const char* label;
    Reading reading;
    std::optional<SwapStep> step;  // where the folder goes, if not while a file is read
    How how;
    bool interrupted;  // a killed run's data sets are in the folder
  } cases[] = {
      {"while a file is read",
       [&](const fs::path& file, const std::function<tallymar::Status()>& read) {
         const tallymar::Status status = read();
         if (file == b) fs::rename(folder, moved);
         return status;
       },
       std::nullopt, How::Renamed, false},
      {"before the import decides",
       [&](const fs::path& file, const std::function<tallymar::Status()>& read) {
         if (file == b) {
           // The last file stores nothing: its end writes nothing by the folder's name.
           fs::remove(folder);
           return tallymar::Status::Done;
         }
         const tallymar::Status status = read();
         fs::rename(folder, moved);
         fs::create_directory_symlink(moved, folder);
         return status;
       },
       std::nullopt, How::Renamed, false},
      {"as a killed run's data set is put back", asItIs, SwapStep::Recovering, How::Renamed, true},
      {"as the fresh data set is begun", asItIs, SwapStep::Beginning, How::Renamed, false},
      {"once the previous data set is aside", asItIs, SwapStep::Aside, How::Renamed, false},
      {"to another file system as the data set is kept", asItIs, SwapStep::Keeping, How::MovedAcross, false},
      {"half way to another file system as the data set is kept", asItIs, SwapStep::Keeping, How::HalfMovedAcross,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(moved);
    fs::remove_all(folder);
    fs::create_directories(folder);
    createDataSet();
    addTransaction({{"StmtIBAN", "OLD"}});
    const std::string before = readFile(folder / "data.sqlite");
    if (c.interrupted) {
      fs::rename(folder / "data.sqlite", folder / "data.prev.sqlite");
      createDataSet();
      addTransaction({{"StmtIBAN", "HALF"}});
    }
    ErrorModule::ResetERROR();
    FormatRegistry table = fakes(400);
    const tallymar::ReadFunction reader = table.find(codes::kCamt053)->read;
    table.find(codes::kCamt053)->read = [&](const fs::path& file, tallymar::StatementSink& sink,
                                            const tallymar::Job& job) {
      return c.reading(file, [&] {
        const tallymar::Status status = reader(file, sink, job);
        sink.flush();
        return status;
      });
    };
    const bool across = c.how != How::Renamed;
    tallymar::jobs::SetSwapStepsForTesting([&](SwapStep step) {
      if (step != c.step) return;
      if (!across) return fs::rename(folder, moved);
      fs::copy(folder, moved, fs::copy_options::recursive);
      for (const fs::path& file : filesIn(folder)) fs::remove(file);
      if (c.how == How::MovedAcross) fs::remove(folder);
    });
    EXPECT_EQ(import({a, b}, table), tallymar::Status::Failed);
    tallymar::jobs::SetSwapStepsForTesting({});
    const std::string report = tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_NE(report.find(across ? gone : renamed), std::string::npos) << report;
    EXPECT_NE(report.find(across ? "Import the files again." : keptInIt), std::string::npos) << report;
    for (const char* blamed : {"database", "Database", "I/O", "HERKEND"})
      EXPECT_EQ(report.find(blamed), std::string::npos) << blamed << "\n" << report;
    if (c.how == How::HalfMovedAcross)
      EXPECT_EQ(filesIn(folder), std::vector<fs::path>{});
    else
      EXPECT_FALSE(fs::exists(folder)) << "a folder made again under the data folder's name";
    if (across) {
      EXPECT_EQ(names(filesIn(moved)), (std::vector<std::string>{"data.prev.sqlite", "data.sqlite"}));
    } else {
      EXPECT_TRUE(readFile(moved / "data.sqlite") == before);
      EXPECT_EQ(names(filesIn(moved)), std::vector<std::string>{"data.sqlite"});
    }
    // The folder back in its place (over what was made there, said above), and the
    // next start.
    fs::remove_all(folder);
    fs::rename(moved, folder);
    tallymar::jobs::RecoverInterruptedRun();
    EXPECT_TRUE(readFile(folder / "data.sqlite") == before);
    EXPECT_FALSE(fs::exists(folder / "data.prev.sqlite"));
  }
}

// A file removed between its choosing and its import is said to be gone, not taken
// for a file not recognised. Alone, nothing is imported and the job fails, as the
// command line refuses it; beside other files it is passed over.
TEST_F(JobRunnerTest, AFileGoneSinceItWasChosenIsSaidToBeGone) {
  createDataSet();
  addTransaction({{"StmtIBAN", "OLD"}});
  const std::string before = readFile(dataSet());
  const fs::path gone = home() / "gone.xml", a = homeFile("a.xml", kCamt);
  const std::vector<std::string> notice = {"BESTAND NIET GEVONDEN / FILE NOT FOUND", "Bestandsnaam        : gone.xml",
                                           ""};

  EXPECT_EQ(import({gone}, fakes()), tallymar::Status::Failed);
  EXPECT_EQ(ErrorModule::Rows(), notice);
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_TRUE(readFile(dataSet()) == before);

  ErrorModule::sErrorData.set({});
  EXPECT_EQ(import({gone, a}, fakes()), tallymar::Status::Done);
  EXPECT_EQ(names(read), std::vector<std::string>{"a.xml"});
  EXPECT_EQ(ErrorModule::Rows(), notice);
  EXPECT_EQ(summary()["FILE000"], "a.xml|CAMT|2");
  EXPECT_EQ(summary().count("FILE001"), 0u);
}

// A data folder that cannot be made fails the job naming the folder and why, not as
// a folder that is missing.
TEST_F(JobRunnerTest, ADataFolderThatCannotBeMadeSaysWhy) {
  const fs::path a = homeFile("a.xml", kCamt);
  writeFile(home() / "a file", "not a folder");
  RIVIruFUNCT::fappDATA = home() / "a file" / "Tallymar";
  EXPECT_EQ(import({a}, fakes()), tallymar::Status::Failed);
  EXPECT_TRUE(errorReportHas("the data folder " + (home() / "a file" / "Tallymar").string() +
                             " cannot be made: " + std::strerror(ENOTDIR)))
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_TRUE(read.empty());
}

// The data set's disk fills once every file is read, as the import decides what it
// keeps (here: the entries of an intraday report that the day's statement books,
// left out then): the failure names the data set and says that the previous one was
// kept, as when the disk fills while a file is read, not only that the disk is full.
// The disk is a small file system of a child's own, where the machine lets a test
// mount one; a last file's reader fills it, short of what the import's decision needs.
TEST_F(JobRunnerTest, ADiskThatFillsAsTheImportDecidesNamesTheDataSet) {
  constexpr int entries = 2000;
  std::string report = ":20:INTRADAY1\n:25:NL91ABNA0417164300EUR\n:28C:1/1\n:34F:EURD0,00\n:13D:2401021815+0100\n";
  std::string statement = ":20:940S\n:25:NL91ABNA0417164300\n:28C:1/1\n:60F:C240101EUR0,00\n";
  for (int i = 0; i < entries; ++i) {
    const std::string entry =
        ":61:2401020102C1,00NTRFNONREF\n:86:Invoice " + std::to_string(i) + std::string(60, 'x') + "\n";
    report += entry;
    statement += entry;
  }
  report += ":90D:0EUR0,00\n:90C:" + std::to_string(entries) + "EUR" + std::to_string(entries) + ",00\n-\n";
  statement += ":62F:C240102EUR" + std::to_string(entries) + ",00\n-\n";
  const std::vector<fs::path> files = {StoreTest::homeFile("a report.sta", report),
                                       StoreTest::homeFile("b statement.sta", statement),
                                       StoreTest::homeFile("z filler.json", "[{\"BankAccountId\":\"x\"}]")};
  FormatRegistry table = StandardFormats();
  table.find(codes::kJson)->read = [](const fs::path&, tallymar::StatementSink&, const tallymar::Job& job) {
    // Room left for the last file's record, not for what the report leaves out.
    struct statvfs disk {};
    if (::statvfs(job.dataSet.parent_path().c_str(), &disk) != 0) return tallymar::Status::Failed;
    const uint64_t free = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    writeFile(job.dataSet.parent_path() / "filler", std::string(free - (64 << 10), 'f'));
    return tallymar::Status::Done;
  };
  createDataSet();
  addTransaction({{"StmtIBAN", "OLD"}, {"Amt", "1"}, {"CdtDbtInd", "CRDT"}});
  constexpr int kCannotMount = 77;
  const ProgramResult child = runInChild([&](int out) {
    const fs::path small = home() / "small-disk";
    fs::create_directories(small);
    const std::string before = readFile(dataSet());
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16m") != 0)
      return kCannotMount;
    writeFile(small / "data.sqlite", before);
    RIVIruFUNCT::fappDATA = small;
    ErrorModule::ResetERROR();
    tallymar::JobContext job;
    CAMTMT940::sBANKactie = std::string("READ");
    CAMTMT940::fBankFiles = files;
    tallymar::jobs::JobOrder order = tallymar::jobs::ProgramStateOrder();
    order.job.context = &job;
    const tallymar::Status end = JobRunner(table).Run(order);
    std::string said = end == tallymar::Status::Failed ? "FAILED\n" : "NOT FAILED\n";
    for (const std::string& row : ErrorModule::Rows()) said += row + "\n";
    if (readFile(RIVIruFUNCT::DataSetFile()) == before) said += "KEPT\n";
    return ::write(out, said.data(), said.size()) < 0 ? 3 : 0;
  });
  if (child.exitCode == kCannotMount) GTEST_SKIP() << "no small file system can be made on this machine";
  ASSERT_EQ(child.exitCode, 0);
  const std::string& said = child.out;
  EXPECT_TRUE(said.starts_with("FAILED\n")) << said;
  EXPECT_NE(said.find("the disk is full: de gegevens konden niet worden opgeslagen / the data set could not be "
                      "stored: " +
                      (home() / "small-disk" / "data.sqlite").string()),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("the previous data set was kept."), std::string::npos) << said;
  EXPECT_NE(said.find("KEPT"), std::string::npos) << said;
}
