// The job window over the worker: it shows the job state it polls, closes once the
// worker has ended, and its cancel button only asks the worker to stop.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "gui/hand_over.h"
#include "gui/status_bank.h"
#include "gui/window_factory.h"
#include "gui_fakes.h"
#include "jobs/format_registry.h"
#include "platform/files.h"
#include "store/job/facade.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"
#include "writers/workbook_html/export_support.h"

using namespace tallymar::test;
using tallymar::gui::StatusBANK;
using tallymar::jobs::WorkerState;

namespace {

class JobWindowTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  }
  // An import of the given files, as the main window starts one.
  void importJob(const std::vector<fs::path>& files) {
    CAMTMT940::sBANKactie = std::string("READ");
    CAMTMT940::fBankFiles = files;
    ErrorModule::ResetERROR();
  }
  // How a fake reader ends a file it has read: one stored row, counted, and done.
  static void storeOneRow(tallymar::StatementSink& sink) {
    tallymar::rows::TransactionRow row;
    row.put(tallymar::rows::tx::NTRYcount, std::to_string(sink.entry()));
    row.put(tallymar::rows::tx::StmtIBAN, "NL91ABNA0417164300");
    sink.row(row);
  }
  static tallymar::Status storeOneRowAndFinish(tallymar::StatementSink& sink, const tallymar::Job& work) {
    storeOneRow(sink);
    work.context->finished();
    return tallymar::Status::Done;
  }
  bool closes(StatusBANK& job, int ms = 15000) {
    return QTest::qWaitFor([&] { return !job.isVisible(); }, ms);
  }
  RecordingWindows windows;
};

TEST_F(JobWindowTest, ShowsTheImportAndClosesWhenTheWorkerHasEnded) {
  std::atomic<int> reads{0};
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats().withoutHandlers();
  table.find("10")->read = ([&](const fs::path&, tallymar::StatementSink& sink, const tallymar::Job& work) {
                           work.context->phase("TRAN");
                           work.context->progress(0);
                           work.context->total(3);
                           for (int i = 0; i < 3; ++i) work.context->advance();
                           ++reads;
                           return storeOneRowAndFinish(sink, work);
                         });
  importJob({fixture("camt/statement.xml")});
  CAMTMT940::iBANKSCRxtop = 100;
  CAMTMT940::iBANKSCRytop = 90;
  CAMTMT940::iBANKSCRwidth = 741;
  CAMTMT940::iBANKSCRheight = 560;
  StatusBANK job(windows, nullptr, table);
  EXPECT_EQ(job.size(), QSize(472, 220));
  EXPECT_EQ(job.windowTitle(), "Status Bankbestand");
  EXPECT_FALSE(job.windowFlags() & Qt::WindowCloseButtonHint);
  job.open();
  EXPECT_TRUE(job.isModal());
  // Centred over the main window's rectangle, the halves truncated.
  EXPECT_EQ(job.pos(), QPoint(100 + 134, 90 + 170));
  EXPECT_EQ(job.LBstatus->text(), QString::fromStdString(RIVIruFUNCT::Tekst(307)));
  EXPECT_EQ(job.LBbestand->text(), QString::fromStdString(RIVIruFUNCT::Tekst(308)));
  EXPECT_EQ(job.PBannuleren->text(), "Cancel");
  ASSERT_TRUE(closes(job));
  EXPECT_EQ(job.result(), QDialog::Accepted);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(job.workerState(), WorkerState::Finished);
  EXPECT_EQ(job.LBstatinfo->text(), QString::fromStdString(RIVIruFUNCT::Tekst(302)));
  EXPECT_EQ(job.LBvantot->text(), "3 / 3");
  EXPECT_EQ(job.PB->value(), 100);
  EXPECT_EQ(job.LBfileStatus->text(), "1 / 1");
  EXPECT_EQ(job.PBfile->value(), 100);
  EXPECT_EQ(job.jobContext().phase(), "");
  EXPECT_EQ(queryValue("SELECT info FROM Generiek WHERE veld = 'FILE000'"), "statement.xml|CAMT|1");
}

// Until the job has something to count, the window says it is getting ready, with
// no count and its bars running to and fro; the job's figures then take over.
TEST_F(JobWindowTest, TheFirstMomentsSayTheJobIsGettingReady) {
  std::atomic<bool> release{false};
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats().withoutHandlers();
  table.find("10")->read = ([&](const fs::path&, tallymar::StatementSink& sink, const tallymar::Job& work) {
                           while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                           work.context->phase("TRAN");
                           work.context->total(2);
                           work.context->progress(2);
                           return storeOneRowAndFinish(sink, work);
                         });
  importJob({fixture("camt/statement.xml")});
  StatusBANK job(windows, nullptr, table);
  job.open();
  EXPECT_EQ(job.LBstatinfo->text(), QString::fromStdString(RIVIruFUNCT::Tekst(300)));
  EXPECT_FALSE(job.LBstatinfo->text().isEmpty());
  EXPECT_EQ(job.LBvantot->text(), "");
  EXPECT_EQ(job.LBfileStatus->text(), "1 / 1");
  for (QProgressBar* bar : {job.PB, job.PBfile}) EXPECT_EQ(bar->maximum(), 0);  // busy
  release = true;
  ASSERT_TRUE(closes(job));
  EXPECT_EQ(job.LBvantot->text(), "2 / 2");
  for (QProgressBar* bar : {job.PB, job.PBfile}) {
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 100);
  }
}

// A large export counts its rows and then sorts them before it writes the first:
// meanwhile the window says the data is being retrieved, with no "0" and its bars
// running to and fro; once rows are written they are counted. The cancel button
// then stops it, and nothing is left at the target.
TEST_F(JobWindowTest, ALargeExportSaysWhatItDoesBeforeItsFirstRow) {
  createDataSet();
  std::atomic<bool> sorting{false}, sorted{false}, writing{false};
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats().withoutHandlers();
  table.find("20")->write = [&](const tallymar::Job& work, tallymar::db::Connection&,
                                tallymar::platform::AtomicFile* output) {
    work.context->phase("TRAN");
    work.context->total(2000000);
    sorting = true;
    while (!sorted && !work.context->cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    output->write(":20:1\r\n");
    for (int i = 0; i < 3; ++i) work.context->advance();
    writing = true;
    while (!work.context->cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return tallymar::Status::Cancelled;
  };
  const fs::path target = outputs() / "out.sta";
  tallymar::gui::PrepareInteractiveJob(nullptr, "WRITE", {target}, "20");
  StatusBANK job(windows, nullptr, table);
  job.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sorting.load(); }, 10000));
  QTest::qWait(50);
  job.KVXtimer_Action();
  EXPECT_EQ(job.LBstatinfo->text(), QString::fromStdString(RIVIruFUNCT::Tekst(305)));
  EXPECT_EQ(job.LBvantot->text(), "");
  for (QProgressBar* bar : {job.PB, job.PBfile}) EXPECT_EQ(bar->maximum(), 0);  // busy
  sorted = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return writing.load(); }, 10000));
  job.KVXtimer_Action();
  EXPECT_EQ(job.LBstatinfo->text(), QString::fromStdString(RIVIruFUNCT::Tekst(306)));
  EXPECT_EQ(job.LBvantot->text(), "3 / 2000000");
  EXPECT_EQ(job.PB->maximum(), 100);
  QTest::mouseClick(job.PBannuleren, Qt::LeftButton);
  ASSERT_TRUE(closes(job, 5000));
  EXPECT_EQ(job.outcome(), tallymar::Status::Cancelled);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(JobWindowTest, ClosesAsSoonAsTheWorkerHasEndedNotAtAProgressTick) {
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats().withoutHandlers();
  table.find("10")->read = ([&](const fs::path&, tallymar::StatementSink& sink, const tallymar::Job& work) {
                           work.context->phase("TRAN");
                           work.context->progress(0);
                           work.context->total(2);
                           work.context->progress(2);
                           return storeOneRowAndFinish(sink, work);
                         });
  importJob({fixture("camt/statement.xml")});
  StatusBANK job(windows, nullptr, table);
  job.open();
  // No tick of the progress timer comes while the test waits: the end of the
  // worker alone closes the window, showing the job's final state.
  job.KVXtimer->setInterval(60 * 60 * 1000);
  ASSERT_TRUE(closes(job, 10000));
  EXPECT_EQ(job.result(), QDialog::Accepted);
  EXPECT_EQ(job.LBstatinfo->text(), QString::fromStdString(RIVIruFUNCT::Tekst(302)));
  EXPECT_EQ(job.LBvantot->text(), "2 / 2");
  EXPECT_EQ(job.PB->value(), 100);
  EXPECT_EQ(job.PBfile->value(), 100);
  EXPECT_EQ(job.jobContext().phase(), "");
}

TEST_F(JobWindowTest, AFileWithoutARowTotalShowsItsRowsAndTheShareOfItsBytes) {
  std::atomic<bool> shown{false}, release{false};
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats().withoutHandlers();
  table.find("10")->read = ([&](const fs::path&, tallymar::StatementSink& sink, const tallymar::Job& work) {
                           // A CAMT.053 file without entry counts, half read.
                           work.context->phase("TRAN");
                           work.context->total(0);
                           work.context->progress(500);
                           work.context->fileSize(1000);
                           work.context->bytesRead(500);
                           shown = true;
                           while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                           work.context->bytesRead(work.context->fileBytes());
                           return storeOneRowAndFinish(sink, work);
                         });
  importJob({fixture("camt/statement.xml")});
  StatusBANK job(windows, nullptr, table);
  job.open();
  EXPECT_EQ(job.LBfileStatus->text(), "1 / 1");
  EXPECT_FALSE(job.LBvantot->text().endsWith(" / 0"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.load(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return job.LBvantot->text() == "500"; }, 5000))
      << job.LBvantot->text().toStdString();
  EXPECT_EQ(job.PB->value(), 50);
  EXPECT_EQ(job.LBfileStatus->text(), "1 / 1");
  EXPECT_EQ(job.PBfile->value(), 50);
  release = true;
  ASSERT_TRUE(closes(job));
  EXPECT_EQ(job.LBvantot->text(), "500 / 500");
  EXPECT_EQ(job.PBfile->value(), 100);
}

// A cancel throws away what the job has begun, so no key does it: Return, Enter
// and Escape, on the window and on the focused cancel button, leave the import
// running and the window open; only a press of the button cancels.
TEST_F(JobWindowTest, NoKeyCancelsTheJobOnlyTheButtonDoes) {
  std::atomic<bool> reading{false}, release{false};
  std::atomic<const tallymar::JobContext*> running{nullptr};
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats().withoutHandlers();
  table.find("10")->read = ([&](const fs::path&, tallymar::StatementSink&, const tallymar::Job& work) {
                           work.context->phase("TRAN");
                           running = work.context;
                           reading = true;
                           while (!release && !work.context->cancelled())
                             std::this_thread::sleep_for(std::chrono::milliseconds(2));
                           if (work.context->cancelled()) return tallymar::Status::Cancelled;
                           return tallymar::Status::Done;
                         });
  importJob({fixture("camt/statement.xml")});
  StatusBANK job(windows, nullptr, table);
  job.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reading.load(); }, 10000));
  job.PBannuleren->setFocus();
  for (QWidget* target : {static_cast<QWidget*>(&job), static_cast<QWidget*>(job.PBannuleren)}) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(target, key);
  }
  QTest::qWait(100);
  EXPECT_FALSE(running.load()->cancelled());
  EXPECT_TRUE(job.isVisible());
  EXPECT_TRUE(job.PBannuleren->isEnabled());
  EXPECT_EQ(job.workerState(), WorkerState::Running);
  EXPECT_TRUE(fs::exists(dataSet()));

  QTest::mouseClick(job.PBannuleren, Qt::LeftButton);
  EXPECT_TRUE(running.load()->cancelled());
  ASSERT_TRUE(closes(job, 5000));
  EXPECT_EQ(job.workerState(), WorkerState::Stopped);
  EXPECT_FALSE(fs::exists(dataSet()));
  release = true;
}

TEST_F(JobWindowTest, AJobThatNeverStartsItsTimerStillCloses) {
  struct Case {
    const char* label;
    const char* action;
    std::vector<fs::path> files;
  } cases[] = {
      {"empty file list", "READ", {}},
      {"unknown action", "PRINT", {}},
      {"export without a writer for the code", "WRITE", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    importJob(c.files);
    CAMTMT940::sBANKactie = std::string(c.action);
    CAMTMT940::sBANKtype = std::string("77");
    StatusBANK job(windows, nullptr, tallymar::jobs::StandardFormats().withoutHandlers());
    job.open();
    EXPECT_TRUE(closes(job));
    EXPECT_NE(job.workerState(), WorkerState::Running);
  }
}

// A file removed since it was chosen: the job ends as failed, the report saying
// the file is gone, and the data set stays as it was.
TEST_F(JobWindowTest, AnImportOfAFileGoneSinceItWasChosenFails) {
  createDataSet();
  addTransaction({{"StmtIBAN", "OLD"}});
  const std::string before = readFile(dataSet());
  importJob({home() / "gone.xml"});
  StatusBANK job(windows, nullptr, tallymar::jobs::StandardFormats());
  job.open();
  ASSERT_TRUE(closes(job));
  EXPECT_EQ(job.workerState(), WorkerState::Stopped);
  EXPECT_EQ(job.outcome(), tallymar::Status::Failed);
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_TRUE(errorReportHas("BESTAND NIET GEVONDEN / FILE NOT FOUND"));
  EXPECT_TRUE(readFile(dataSet()) == before);
}

TEST_F(JobWindowTest, CancelAsksTheWorkerToStopAndClosesOnceItHas) {
  std::atomic<bool> reading{false}, release{false}, sawCancel{false};
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats().withoutHandlers();
  table.find("10")->read = ([&](const fs::path&, tallymar::StatementSink&, const tallymar::Job& work) {
                           work.context->phase("TRAN");
                           reading = true;
                           while (!work.context->cancelled())
                             std::this_thread::sleep_for(std::chrono::milliseconds(2));
                           sawCancel = true;
                           // A worker slow to let go: the window must not wait for it.
                           while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                           return tallymar::Status::Cancelled;
                         });
  importJob({fixture("camt/statement.xml"), fixture("camt/statement.xml")});
  StatusBANK job(windows, nullptr, table);
  job.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reading.load(); }, 10000));
  EXPECT_TRUE(fs::exists(dataSet()));
  QTest::mouseClick(job.PBannuleren, Qt::LeftButton);
  // The click has returned while the worker still holds on: nothing blocked.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sawCancel.load(); }, 5000));
  QTest::qWait(100);
  EXPECT_TRUE(job.isVisible());
  EXPECT_EQ(job.workerState(), WorkerState::Running);
  EXPECT_FALSE(job.PBannuleren->isEnabled());
  release = true;
  ASSERT_TRUE(closes(job, 5000));
  EXPECT_EQ(job.workerState(), WorkerState::Stopped);
  EXPECT_FALSE(fs::exists(dataSet()));
}

TEST_F(JobWindowTest, ReaderMessagesFollowTheWindow) {
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats().withoutHandlers();
  table.find("10")->read = ([&](const fs::path&, tallymar::StatementSink& sink, const tallymar::Job& work) {
                           work.context->note("line 3: no :20: tag");
                           storeOneRow(sink);
                           work.context->finished();
                           return tallymar::Status::Done;
                         });
  importJob({fixture("camt/statement.xml")});
  StatusBANK job(windows, nullptr, table);
  job.open();
  ASSERT_TRUE(closes(job));
  EXPECT_EQ(windows.calls, QStringList{"ShowReaderMessages"});
  EXPECT_EQ(CAMTMT940::sERROR.get(), "");
}

// An import of a good file and a refused one keeps neither: the window shows the
// good file's messages first, and the error report, after naming the refused file,
// says that no file of the import was imported.
TEST_F(JobWindowTest, AnImportWithARefusedFileSaysThatNoneOfItsFilesWasImported) {
  createDataSet();
  addTransaction({{"StmtIBAN", "OLD"}});
  const std::string before = readFile(dataSet());
  const fs::path good = homeFile("a.xml", readFile(fixture("camt/statement.xml")));
  const fs::path refused = homeFile("b.xml", readFile(fixture("camt/statement.xml")) + "\n<!-- b -->\n");
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats().withoutHandlers();
  table.find("10")->read = ([&](const fs::path& file, tallymar::StatementSink& sink, const tallymar::Job& work) {
                           if (file == refused) throw tallymar::Failure("refused for what it holds");
                           work.context->note("a.xml: an entry of this statement was left out");
                           return storeOneRowAndFinish(sink, work);
                         });
  MessageWindows messages;
  importJob({good, refused});
  StatusBANK job(messages, nullptr, table);
  job.open();
  ASSERT_TRUE(closes(job));
  EXPECT_EQ(job.outcome(), tallymar::Status::Failed);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].find("a.xml: an entry of this statement was left out"), std::string::npos);
  EXPECT_TRUE(errorReportHas("b.xml"));
  EXPECT_FALSE(errorReportHas("a.xml"));
  std::vector<std::string> rows = ErrorModule::Rows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(),
            "None of the files of this import was imported, not even those without errors; the data set was kept as "
            "it was.");
  EXPECT_TRUE(readFile(dataSet()) == before);
}

// A good import, a refused one, then an export: the refused import shows its own
// reader messages, and no job shows another job's.
TEST_F(JobWindowTest, EachJobShowsOnlyItsOwnReaderMessages) {
  MessageWindows messages;
  RIVIruFUNCT::iBankSELECTED = 1;
  auto run = [&](const std::string& action, const std::vector<fs::path>& files, const std::string& code) {
    messages.shown.clear();
    tallymar::gui::PrepareInteractiveJob(nullptr, action, files, code);
    StatusBANK job(messages, nullptr);
    job.open();
    EXPECT_TRUE(closes(job));
    return job.workerState();
  };
  ASSERT_EQ(run("READ", {fixture("mt940/ing.sta")}, ""), WorkerState::Finished);
  EXPECT_TRUE(messages.shown.empty());
  const std::string kept = readFile(dataSet());

  // A file that ends inside a statement, before its closing balance, is refused.
  const std::string ing = readFile(fixture("mt940/ing.sta"));
  const fs::path truncated = homeFile("in/truncated.sta", ing.substr(0, ing.find(":62F:")));
  EXPECT_EQ(run("READ", {truncated}, ""), WorkerState::Stopped);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].find("truncated.sta"), std::string::npos) << messages.shown[0];
  EXPECT_EQ(CAMTMT940::sERROR.get(), "");
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_TRUE(readFile(dataSet()) == kept);

  // The export that follows, also with messages some earlier job left unshown.
  for (const char* leftOver : {"", "messages of an earlier job"}) {
    SCOPED_TRACE(leftOver);
    CAMTMT940::sERROR = std::string(leftOver);
    const fs::path out = outputs() / "out.txt";
    fs::remove(out);
    EXPECT_EQ(run("WRITE", {out}, "20"), WorkerState::Finished);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(ErrorModule::bIsError);
    EXPECT_NE(readFile(out).find("NL69INGB0123456789"), std::string::npos);
  }
}

}  // namespace

namespace {

// The workbook holds its query phase until the window has shown it, and no longer:
// the window shows a held phase at once, and the export goes on as soon as it has.
TEST_F(JobWindowTest, TheWorkbookHoldsItsQueryPhaseUntilTheWindowHasShownIt) {
  createDataSet();
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"BookgDt", "2024-03-01"},
                  {"Amt", "12.5"}, {"CdtDbtInd", "CRDT"}});
  tallymar::exports::setQueryPause(std::chrono::hours(1));
  std::atomic<bool> exported{false}, release{false};
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats();
  const tallymar::WriteFunction workbook = table.find("95")->write;
  // The worker stays after the export, so the window shows what it last showed.
  table.find("95")->write = [&](const tallymar::Job& job, tallymar::db::Connection& rows,
                                tallymar::platform::AtomicFile* output) {
    const tallymar::Status status = workbook(job, rows, output);
    exported = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return status;
  };
  const fs::path out = outputs() / "out.xlsx";
  tallymar::gui::PrepareInteractiveJob(nullptr, "WRITE", {out}, "95");
  StatusBANK job(windows, nullptr, table);
  job.open();
  // No tick of the progress timer comes while the test waits: the window shows the
  // held phase without waiting for one.
  job.KVXtimer->setInterval(60 * 60 * 1000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return exported.load(); }, 10000));
  EXPECT_EQ(job.LBstatinfo->text(), QString::fromStdString(RIVIruFUNCT::Tekst(305)));
  release = true;
  EXPECT_TRUE(closes(job));
  tallymar::exports::setQueryPause(std::chrono::milliseconds(1000));
  EXPECT_EQ(job.workerState(), WorkerState::Finished);
  EXPECT_TRUE(fs::exists(out));
}

}  // namespace
