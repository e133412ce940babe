// The task window over fake tasks: its timer shows the phases, it closes at phase 3,
// its cancel button only asks the task to stop, and a failure reaches the user.
// Then the hand-over of the two task codes over a small data set.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "filters/filter_dialog_model.h"
#include "grid/row_source.h"
#include "gui/gui_fakes.h"
#include "gui/hand_over.h"
#include "gui/task/task_window.h"
#include "store/program/modules.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::grid::TaskContext;
using tallymar::grid::TaskStatus;
using tallymar::gui::WindowSTATUSgeneral;

namespace {

// A task that stops where the test tells it to: it waits for `release` to reach the
// step number it is at.
struct SteppedTask {
  std::atomic<int> release{0};
  void waitFor(int step, TaskContext& context) const {
    while (release.load() < step) {
      context.checkCancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

std::shared_ptr<Dataset> oneCell(const std::string& value) {
  auto d = std::make_shared<Dataset>();
  d->AddHead("x", 1);
  d->AddCell(value, 1, 1);
  return d;
}

class TaskWindowTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  }
  static bool closes(QWidget& w, int ms = 10000) {
    return QTest::qWaitFor([&] { return !w.isVisible(); }, ms);
  }
  // Waits for the next timer tick after the task reached `phase`.
  static void tickAfter(WindowSTATUSgeneral& w, int64_t phase) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.iUITVfase() == phase; }, 5000));
    QTest::qWait(600);
  }
};

TEST_F(TaskWindowTest, ShowsPhasesAndClosesWithTheResultAtPhase3) {
  SteppedTask steps;
  WindowSTATUSgeneral w(tallymar::gui::kTaskFilterQuery, [&](TaskContext& c) {
    steps.waitFor(1, c);
    c.beginRows(40000);
    c.setCount(1250);
    steps.waitFor(2, c);
    return oneCell("done");
  });
  w.show();
  EXPECT_EQ(w.windowTitle(), "Status");
  EXPECT_EQ(w.LBtaskDESC->text(), "Running the filter");
  EXPECT_EQ(w.PushButton1->text(), "Cancel");
  tickAfter(w, tallymar::grid::kPhaseStarted);
  EXPECT_EQ(w.LBstatus->text(), " /");
  EXPECT_EQ(w.ProgressBaruitv->value(), 0);
  EXPECT_TRUE(w.isVisible());

  steps.release = 1;
  tickAfter(w, tallymar::grid::kPhaseRows);
  EXPECT_EQ(w.LBstatus->text(), "1250 / 40000");
  EXPECT_EQ(w.ProgressBaruitv->value(), 3);

  steps.release = 2;
  ASSERT_TRUE(closes(w));
  EXPECT_EQ(w.outcome(), TaskStatus::Done);
  ASSERT_TRUE(w.result());
  EXPECT_EQ(w.result()->GetCell(1, 1), "done");
}

TEST_F(TaskWindowTest, RowsReadBeforeTheirTotalIsKnownClimbInTheLabel) {
  SteppedTask steps;
  WindowSTATUSgeneral w(tallymar::gui::kTaskFilterQuery, [&](TaskContext& c) {
    c.beginCounting();
    c.addCount(800);
    steps.waitFor(1, c);
    c.setShare(0.5);
    c.addCount(400);
    steps.waitFor(2, c);
    return oneCell("done");
  });
  w.show();
  tickAfter(w, tallymar::grid::kPhaseRows);
  EXPECT_EQ(w.LBstatus->text(), "800");
  EXPECT_EQ(w.ProgressBaruitv->value(), 0);
  steps.release = 1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.LBstatus->text() == "1200"; }, 5000));
  EXPECT_EQ(w.ProgressBaruitv->value(), 50);
  steps.release = 2;
  ASSERT_TRUE(closes(w));
  EXPECT_EQ(w.outcome(), TaskStatus::Done);
}

TEST_F(TaskWindowTest, TotalZeroShowsZeroesAndAnExportDescription) {
  SteppedTask steps;
  WindowSTATUSgeneral w(tallymar::gui::kTaskGridExport, [&](TaskContext& c) -> std::shared_ptr<Dataset> {
    c.beginRows(0);
    steps.waitFor(1, c);
    return nullptr;
  });
  w.show();
  EXPECT_EQ(w.LBtaskDESC->text(), "Saving the Excel file");
  tickAfter(w, tallymar::grid::kPhaseRows);
  EXPECT_EQ(w.LBstatus->text(), "0 / 0");
  EXPECT_EQ(w.ProgressBaruitv->value(), 0);
  steps.release = 1;
  ASSERT_TRUE(closes(w));
  EXPECT_EQ(w.outcome(), TaskStatus::Done);
}

// Work of a moment ends without a window; longer work shows the task window with
// its description and its count until it ends, and can be cancelled there.
TEST_F(TaskWindowTest, ATaskRunWhenLongShowsTheWindowOnlyOnceItTakesLonger) {
  using tallymar::gui::RunTaskWindowWhenLong;
  const auto shownWindow = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* w = qobject_cast<WindowSTATUSgeneral*>(top); w && w->isVisible()) return w;
    return static_cast<WindowSTATUSgeneral*>(nullptr);
  };
  bool shownForShortWork = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { shownForShortWork = shownForShortWork || shownWindow(); });
  watch.start(1);
  auto end = RunTaskWindowWhenLong(nullptr, tallymar::gui::kTaskListRows, [](TaskContext&) { return oneCell("quick"); });
  watch.stop();
  EXPECT_EQ(end.status, TaskStatus::Done);
  ASSERT_TRUE(end.result);
  EXPECT_EQ(end.result->sData, std::vector<std::string>{"quick"});
  EXPECT_FALSE(shownForShortWork);

  // The task goes on until the window has shown its count; then it ends, or the
  // user cancels it.
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    SteppedTask steps;
    QString description, count;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      WindowSTATUSgeneral* w = shownWindow();
      if (!w || w->LBstatus->text() != "1500") return;
      description = w->LBtaskDESC->text();
      count = w->LBstatus->text();
      look.stop();
      if (cancel) w->PushButton1->click();
      else steps.release = 1;
    });
    look.start(1);
    end = RunTaskWindowWhenLong(nullptr, tallymar::gui::kTaskListRows, [&steps](TaskContext& c) {
      c.beginCounting();
      c.setCount(1500);
      steps.waitFor(1, c);
      return oneCell("long");
    });
    look.stop();
    EXPECT_EQ(description, "Reading the transactions");
    EXPECT_EQ(count, "1500");
    EXPECT_EQ(end.status, cancel ? TaskStatus::Cancelled : TaskStatus::Done);
    EXPECT_EQ(end.result != nullptr, !cancel);
  }
}

TEST_F(TaskWindowTest, CancelClosesAtOnceAndHandsNothingOver) {
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  auto w = std::make_unique<WindowSTATUSgeneral>(tallymar::gui::kTaskFilterQuery, [stopped](TaskContext& c) {
    c.beginRows(10);
    try {
      for (;;) {
        c.checkCancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } catch (...) {
      *stopped = true;
      throw;
    }
    return oneCell("never");
  });
  w->show();
  // Escape and the window's close request do not end the task.
  QTest::keyClick(w.get(), Qt::Key_Escape);
  w->close();
  QTest::qWait(600);
  ASSERT_TRUE(w->isVisible());

  w->PushButton1->click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->outcome(), TaskStatus::Cancelled);
  EXPECT_FALSE(w->result());
  w.reset();  // never waits for the worker
  EXPECT_TRUE(QTest::qWaitFor([&] { return stopped->load(); }, 5000));
}

TEST_F(TaskWindowTest, CancelAfterThePhase3KeepsTheResult) {
  WindowSTATUSgeneral w(tallymar::gui::kTaskFilterQuery, [](TaskContext&) { return oneCell("kept"); });
  w.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.iUITVfase() == tallymar::grid::kPhaseDone; }, 5000));
  w.PushButton1->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.outcome(), TaskStatus::Done);
  ASSERT_TRUE(w.result());
  EXPECT_EQ(w.result()->GetCell(1, 1), "kept");
}

TEST_F(TaskWindowTest, AFailureClosesTheWindowAndIsShownAfterwards) {
  FakeDesktop desktop;
  RecordingWindows windows;
  std::shared_ptr<Dataset> result = oneCell("earlier");
  const auto outcome = tallymar::gui::RunTaskInWindow(
      nullptr, desktop, windows, tallymar::gui::kTaskFilterQuery,
      [](TaskContext& c) -> std::shared_ptr<Dataset> {
        c.beginRows(5);
        throw std::runtime_error("the disk is full");
      },
      &result);
  EXPECT_EQ(outcome, TaskStatus::Failed);
  // The user reads the task's failure text, not the exception's own wording.
  EXPECT_EQ(desktop.messages, QStringList{"The filter could not be run."});
  EXPECT_EQ(result->GetCell(1, 1), "earlier");
}

// ---- the task codes over the hand-over ----

class TaskCodeTest : public TaskWindowTest {
 protected:
  void SetUp() override {
    TaskWindowTest::SetUp();
    prepare();
  }
  // A data set of three rows and a filter hand-over that finds two of them.
  void prepare() {
    fs::remove(dataSet());
    createDataSet();
    addTransaction({{"PartyNm", "O'Brien"}, {"CdtDbtInd", "DBIT"}, {"Amt", "10.5"}, {"BookgDt", "2024-01-02"}});
    addTransaction({{"PartyNm", "Jansen"}, {"CdtDbtInd", "CRDT"}, {"Amt", "30"}, {"BookgDt", "2024-01-03"}});
    addTransaction({{"PartyNm", "O'Brien"}, {"CdtDbtInd", "CRDT"}, {"Amt", "7"}, {"BookgDt", "2024-01-04"}});
    earlier = oneCell("earlier");
    RIVIruFUNCT::Dshare = earlier;
    RIVIruFUNCT::iTaskprogressBar = tallymar::gui::kTaskFilterQuery;
    tallymar::filters::SetOpenFilterDialogTable("Transactions");
    CAMTMT940::filterDRAAIaan = false;
    CAMTMT940::filterveldenAAN = {"PartyNm", "Amt"};
    CAMTMT940::filterVELD = {"PartyNm"};
    CAMTMT940::filterOPERATOR = {"bevat"};
    CAMTMT940::filterWAARDE = {"O'B"};
  }
  void TearDown() override {
    tallymar::filters::SetOpenFilterDialogTable("");
    TaskWindowTest::TearDown();
  }
  std::shared_ptr<Dataset> earlier;
  FakeDesktop desktop;
  RecordingWindows windows;
};

TEST_F(TaskCodeTest, AFinishedFilterQueryReplacesDshare) {
  EXPECT_EQ(tallymar::gui::RunTaskWindowFor(nullptr, desktop, windows), TaskStatus::Done);
  ASSERT_NE(RIVIruFUNCT::Dshare, earlier);
  // A selection's rows stay in the data set: Dshare holds its heads and number of
  // rows, and DshareRows reads the rows as the grid shows them.
  EXPECT_TRUE(RIVIruFUNCT::Dshare->sData.empty());
  EXPECT_EQ(RIVIruFUNCT::Dshare->rowcount, 2);
  EXPECT_EQ(RIVIruFUNCT::Dshare->sHead, (std::vector<std::string>{"PartyNm", "Amt"}));
  EXPECT_EQ(RIVIruFUNCT::Dshare->GetType(2), static_cast<int64_t>(2));  // Amt is an amount
  ASSERT_TRUE(RIVIruFUNCT::DshareRows);
  std::vector<std::string> cells;
  for (int64_t r = 0; r < RIVIruFUNCT::DshareRows->rowCount(); ++r)
    for (int64_t c = 0; c < 2; ++c) cells.push_back(RIVIruFUNCT::DshareRows->cell(r, c));
  EXPECT_EQ(cells, (std::vector<std::string>{"O'Brien", "10.5", "O'Brien", "7.0"}));
  EXPECT_TRUE(desktop.messages.isEmpty());

  // A pivot of one result row per name.
  CAMTMT940::filterDRAAIaan = true;
  CAMTMT940::filterDRAAIrowField = "PartyNm";
  CAMTMT940::filterDRAAIcolField = "CdtDbtInd";
  CAMTMT940::filterDRAAIvalueField = "Amt";
  CAMTMT940::filterDRAAIbewerkingField = "Som";
  CAMTMT940::filterVELD.clear();
  EXPECT_EQ(tallymar::gui::RunTaskWindowFor(nullptr, desktop, windows), TaskStatus::Done);
  EXPECT_EQ(RIVIruFUNCT::Dshare->sHead, (std::vector<std::string>{"PartyNm", "CRDT", "DBIT"}));
  EXPECT_EQ(RIVIruFUNCT::Dshare->rowcount, 2);
  EXPECT_EQ(RIVIruFUNCT::Dshare->sData.size(), 6u);  // a pivot's table is held whole
  EXPECT_FALSE(RIVIruFUNCT::DshareRows);
}

TEST_F(TaskCodeTest, AFailedFilterQueryKeepsDshareAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"unknown column", [] { CAMTMT940::filterveldenAAN = {"Amt; DROP TABLE Transactions"}; }},
      {"no table chosen", [] { tallymar::filters::SetOpenFilterDialogTable(""); }},
      {"no data set", [this] { fs::remove(dataSet()); }},
  };
  for (const auto& c : cases) {
    desktop.messages.clear();
    tallymar::filters::SetOpenFilterDialogTable("Transactions");
    CAMTMT940::filterveldenAAN = {"PartyNm", "Amt"};
    c.spoil();
    EXPECT_EQ(tallymar::gui::RunTaskWindowFor(nullptr, desktop, windows), TaskStatus::Failed) << c.name;
    EXPECT_EQ(RIVIruFUNCT::Dshare, earlier) << c.name;
    EXPECT_FALSE(RIVIruFUNCT::DshareRows) << c.name;
    EXPECT_EQ(desktop.messages.size(), 1) << c.name;
  }
}

// Every way the task window can fail reaches the user as a UI text of the chosen
// language (with the name of a field or file where that helps), never as the
// developer's wording of an exception.
TEST_F(TaskCodeTest, EveryMessageOfTheTaskWindowIsAUiTextOfTheChosenLanguage) {
  const fs::path unwritable = home() / "no such folder" / "grid.xlsx";
  struct Case {
    const char* name;
    int64_t code;
    std::function<void()> spoil;
    int text;            // the UI text the message is
    std::string detail;  // what follows it on the same or the next line
  };
  const Case cases[] = {
      {"unknown column", tallymar::gui::kTaskFilterQuery, [] { CAMTMT940::filterveldenAAN = {"PartyNaam"}; }, 477,
       " PartyNaam"},
      {"unknown condition field", tallymar::gui::kTaskFilterQuery, [] { CAMTMT940::filterVELD = {"Nergens"}; }, 477,
       " Nergens"},
      {"no table chosen", tallymar::gui::kTaskFilterQuery, [] { tallymar::filters::SetOpenFilterDialogTable(""); }, 476,
       ""},
      {"not a table", tallymar::gui::kTaskFilterQuery,
       [] { tallymar::filters::SetOpenFilterDialogTable("sqlite_master"); }, 478, ""},
      {"unknown operator", tallymar::gui::kTaskFilterQuery, [] { CAMTMT940::filterOPERATOR = {"lijkt op"}; }, 478, ""},
      {"no data set", tallymar::gui::kTaskFilterQuery, [this] { fs::remove(dataSet()); }, 104, ""},
      {"not a data set", tallymar::gui::kTaskFilterQuery, [this] { writeFile(dataSet(), "not a database"); }, 478, ""},
      {"unwritable file", tallymar::gui::kTaskGridExport, [&] { RIVIruFUNCT::Fshare = unwritable; }, 479,
       "\n" + unwritable.string()},
      {"no list", tallymar::gui::kTaskGridExport,
       [&] {
         RIVIruFUNCT::Dshare = nullptr;
         RIVIruFUNCT::Fshare = home() / "grid.xlsx";
       },
       479, "\n" + (home() / "grid.xlsx").string()},
  };
  for (const char* language : {"NL", "EN", "DE", "FR"}) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.name);
      prepare();
      desktop.messages.clear();
      RIVIruFUNCT::iTaskprogressBar = c.code;
      c.spoil();
      EXPECT_EQ(tallymar::gui::RunTaskWindowFor(nullptr, desktop, windows), TaskStatus::Failed);
      ASSERT_EQ(desktop.messages.size(), 1);
      ASSERT_FALSE(RIVIruFUNCT::Tekst(c.text).empty());
      EXPECT_EQ(desktop.messages[0].toStdString(), RIVIruFUNCT::Tekst(c.text) + c.detail);
    }
    // Whatever a task throws, and a window without a task, end in the task's text.
    for (const int64_t code : {tallymar::gui::kTaskFilterQuery, tallymar::gui::kTaskGridExport}) {
      const int text = code == tallymar::gui::kTaskGridExport ? 479 : 478;
      desktop.messages.clear();
      tallymar::gui::RunTaskInWindow(nullptr, desktop, windows, code, [](TaskContext&) -> std::shared_ptr<Dataset> {
        throw std::logic_error("vector::_M_range_check");
      });
      tallymar::gui::RunTaskInWindow(nullptr, desktop, windows, code,
                                     [](TaskContext&) -> std::shared_ptr<Dataset> { throw 42; });
      tallymar::gui::RunTaskInWindow(nullptr, desktop, windows, code, {});
      tallymar::gui::RunTaskInWindow(nullptr, desktop, windows, code, [](TaskContext&) -> std::shared_ptr<Dataset> {
        throw tallymar::gui::UserMessage("said in the task's own words");
      });
      const QString expected = QString::fromStdString(RIVIruFUNCT::Tekst(text));
      EXPECT_EQ(desktop.messages, (QStringList{expected, expected, expected, "said in the task's own words"})) << code;
    }
  }
}

// What a task that finished has to tell (the texts the grid's export cut) is shown
// once the task window has closed, in the message window, as after a job, and the
// next task starts without it. A task that failed shows its failure alone, its
// notices gone with its work; one that noted nothing shows no message window.
TEST_F(TaskCodeTest, AFinishedTasksNoticesAreShownOnceItsWindowHasClosed) {
  MessageWindows messages;
  RIVIruFUNCT::iTaskprogressBar = tallymar::gui::kTaskGridExport;
  RIVIruFUNCT::Dshare = oneCell(std::string(40000, 'o'));
  RIVIruFUNCT::Fshare = home() / "grid.xlsx";
  EXPECT_EQ(tallymar::gui::RunTaskWindowFor(nullptr, desktop, messages), TaskStatus::Done);
  EXPECT_EQ(messages.shown, std::vector<std::string>{"grid.xlsx, row 2: the text in column x was cut at the 32,767 "
                                                     "characters a cell holds; 7233 characters were left out."});
  EXPECT_EQ(CAMTMT940::sERROR.get(), "");
  EXPECT_TRUE(desktop.messages.isEmpty());

  messages.shown.clear();
  for (const bool fails : {true, false}) {
    tallymar::gui::RunTaskInWindow(nullptr, desktop, messages, tallymar::gui::kTaskGridExport,
                                   [fails](TaskContext& c) -> std::shared_ptr<Dataset> {
                                     if (!fails) return nullptr;
                                     c.note("a cut text");
                                     throw std::runtime_error("the disk is full");
                                   });
  }
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(desktop.messages.size(), 1);
}

TEST_F(TaskCodeTest, TheExportWritesDshareOrReportsItsFailure) {
  RIVIruFUNCT::iTaskprogressBar = tallymar::gui::kTaskGridExport;
  RIVIruFUNCT::Fshare = home() / "grid.xlsx";
  EXPECT_EQ(tallymar::gui::RunTaskWindowFor(nullptr, desktop, windows), TaskStatus::Done);
  EXPECT_TRUE(fs::is_regular_file(home() / "grid.xlsx"));
  EXPECT_EQ(RIVIruFUNCT::Dshare, earlier);
  EXPECT_TRUE(desktop.messages.isEmpty());

  RIVIruFUNCT::Fshare = home() / "no such folder" / "grid.xlsx";
  EXPECT_EQ(tallymar::gui::RunTaskWindowFor(nullptr, desktop, windows), TaskStatus::Failed);
  EXPECT_EQ(desktop.messages.size(), 1);

  // Any other code opens no window.
  RIVIruFUNCT::iTaskprogressBar = 0;
  EXPECT_EQ(tallymar::gui::RunTaskWindowFor(nullptr, desktop, windows), TaskStatus::Failed);
  EXPECT_EQ(desktop.messages.size(), 1);
}

}  // namespace
