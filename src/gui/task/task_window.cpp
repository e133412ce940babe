#include "gui/task/task_window.h"

#include "filters/filter_dialog_model.h"

#include "analyses/analysis_support.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "grid/grid_export.h"
#include "gui/desktop.h"
#include "gui/escape_key.h"
#include "gui/hand_over.h"
#include "gui/screen_fit.h"
#include "gui/window_factory.h"
#include "query/query_builder.h"
#include "store/program/modules.h"
#include "writers/ods/ods_write.h"

namespace tallymar::gui {

using tallymar::grid::Task;
using tallymar::grid::TaskContext;
using tallymar::grid::TaskStatus;

namespace {

constexpr int kTimerMilliseconds = 500;

QString text(int number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }

// UI texts of the task window's failures.
constexpr int kTextNoTable = 476;
constexpr int kTextUnknownField = 477;
constexpr int kTextFilterFailed = 478;
constexpr int kTextExcelFailed = 479;
constexpr int kTextNoDataSet = 104;
constexpr int kTextAnalysisFailed = 451;
// The description of task 3.
constexpr int kTextReadingRows = 262;
// How long a task runs before the task window shows it.
constexpr int kShownAfterMilliseconds = 300;

// Every task runs through this: a failure leaves it as a UserMessage, whatever the
// task threw, so the window only ever shows a UI text.
Task inTheUsersLanguage(int64_t code, Task task) {
  return [code, task = std::move(task)](TaskContext& context) -> std::shared_ptr<Dataset> {
    try {
      if (!task) throw std::logic_error("no task to run");
      return task(context);
    } catch (const tallymar::Cancelled&) {
      throw;
    } catch (const UserMessage&) {
      throw;
    } catch (const std::exception& e) {
      throw UserMessage(FailureText(code, e));
    } catch (...) {
      throw UserMessage(FailureText(code, std::runtime_error("unknown failure")));
    }
  };
}

// The filter query: a selection's rows stay in the data set, read as the grid shows
// them, and are left in `rows`; its Dataset holds its heads and number of rows.
std::shared_ptr<Dataset> runFilterQuery(const tallymar::query::FilterDescription& filter,
                                        const std::shared_ptr<std::shared_ptr<tallymar::grid::RowSource>>& rows,
                                        TaskContext& context) {
  tallymar::query::FilterResult result = tallymar::query::RunFilter(filter, context);
  *rows = std::move(result.rows);
  return result.data;
}

// The ODS writer keeps its own row count and cancel flag: while it runs on a
// thread of its own, the task hands the count on to the window and the cancel on to
// the writer.
void writeOds(const std::shared_ptr<Dataset>& data, const std::filesystem::path& target, TaskContext& context) {
  ODSwrite ods;
  ods.datasetIN = data;
  ods.fODSfileOUT = target;
  auto done = std::async(std::launch::async, [&ods] { return ods.maakODSbestand(); });
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    context.setCount(ods.iRowCount.load());
    if (context.cancelRequested()) ods.bCancel = true;
  }
  const bool ok = done.get();
  if (context.cancelRequested()) throw tallymar::Cancelled{};
  if (!ok) throw tallymar::Failure(ods.sLastError);
}

// A list read from the data set (`rows`) is exported from there, a block at a time.
std::shared_ptr<Dataset> exportGrid(std::shared_ptr<Dataset> data,
                                    const std::shared_ptr<const tallymar::grid::RowSource>& rows,
                                    const std::filesystem::path& target, int64_t splitRows, bool ods,
                                    TaskContext& context) {
  if (!data) throw UserMessage(RIVIruFUNCT::Tekst(kTextExcelFailed) + "\n" + target.string());
  if (!ods) {
    if (rows) return tallymar::grid::exportTask(rows, target, splitRows)(context);
    return tallymar::grid::exportTask(std::shared_ptr<const Dataset>(data), target, splitRows)(context);
  }
  if (rows) {
    // The OpenDocument writer takes a list in memory.
    auto whole = std::make_shared<Dataset>(rows->heads());
    whole->sData.clear();
    rows->forEachRow([&](const std::vector<std::string_view>& cells) {
      for (std::string_view cell : cells) whole->AppendCell(std::string(cell));
      return true;
    }, &context);
    whole->FinishBulk();
    data = std::move(whole);
  }
  context.beginRows(data->rowcount);
  writeOds(data, target, context);
  return nullptr;
}

// The export's failures name the file the user chose.
std::shared_ptr<Dataset> exportGridNamingTheFile(const std::shared_ptr<Dataset>& data,
                                                 const std::shared_ptr<const tallymar::grid::RowSource>& rows,
                                                 const std::filesystem::path& target, int64_t splitRows, bool ods,
                                                 TaskContext& context) {
  try {
    return exportGrid(data, rows, target, splitRows, ods, context);
  } catch (const tallymar::Cancelled&) {
    throw;
  } catch (const UserMessage&) {
    throw;
  } catch (const std::exception&) {
    throw UserMessage(RIVIruFUNCT::Tekst(kTextExcelFailed) + "\n" + target.string());
  }
}

}  // namespace

std::string FailureText(int64_t code, const std::exception& failure) {
  if (dynamic_cast<const UserMessage*>(&failure)) return failure.what();
  if (const auto* query = dynamic_cast<const tallymar::query::QueryError*>(&failure)) {
    switch (query->kind()) {
      case tallymar::query::QueryError::Kind::NoTable: return RIVIruFUNCT::Tekst(kTextNoTable);
      case tallymar::query::QueryError::Kind::UnknownColumn:
        return RIVIruFUNCT::Tekst(kTextUnknownField) + " " + query->subject();
      case tallymar::query::QueryError::Kind::NoDataSet: return RIVIruFUNCT::Tekst(kTextNoDataSet);
      case tallymar::query::QueryError::Kind::Other: break;
    }
  }
  if (code == kTaskListRows) return tallymar::analyses::failureNote(RIVIruFUNCT::Tekst(kTextAnalysisFailed), failure.what());
  return RIVIruFUNCT::Tekst(code == kTaskGridExport ? kTextExcelFailed : kTextFilterFailed);
}

Task TaskForCode(int64_t code, std::shared_ptr<std::shared_ptr<tallymar::grid::RowSource>> rows) {
  if (code == kTaskFilterQuery) {
    if (!rows) rows = std::make_shared<std::shared_ptr<tallymar::grid::RowSource>>();
    return [filter = tallymar::query::fromHandOver(tallymar::filters::OpenFilterDialogTable()),
            rows = std::move(rows)](TaskContext& context) { return runFilterQuery(filter, rows, context); };
  }
  if (code == kTaskGridExport) {
    return [data = RIVIruFUNCT::Dshare, rows = RIVIruFUNCT::DshareRows, target = RIVIruFUNCT::Fshare,
            split = RIVIruFUNCT::ISplitSET.load(), ods = RIVIruFUNCT::bODS.load()](TaskContext& context) {
      return exportGridNamingTheFile(data, rows, target, split, ods, context);
    };
  }
  return {};
}

WindowSTATUSgeneral::WindowSTATUSgeneral(int64_t code, Task task, QWidget* parent)
    : QDialog(parent),
      code_(code),
      task_(inTheUsersLanguage(code, std::move(task))),
      runner_(std::make_shared<tallymar::grid::TaskRunner>()) {
  setObjectName("WindowSTATUSgeneral");
  setWindowTitle("Status");
  // Movable and modal, without close, minimise or maximise boxes: only the end of
  // the task and the cancel button close it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  KeepOpenOnEscape(this);
  setModal(true);
  setFixedSize(600, 252);

  LBtaskDESC = new QLabel(this);
  LBtaskDESC->setObjectName("LBtaskDESC");
  LBtaskDESC->setGeometry(20, 10, 515, 20);
  QFont bold = QApplication::font();
  bold.setBold(true);
  LBtaskDESC->setFont(bold);

  LBstatus = new QLabel(" /", this);
  LBstatus->setObjectName("LBstatus");
  LBstatus->setGeometry(178, 50, 241, 20);
  LBstatus->setAlignment(Qt::AlignCenter);

  ProgressBaruitv = new QProgressBar(this);
  ProgressBaruitv->setObjectName("ProgressBaruitv");
  ProgressBaruitv->setGeometry(20, 106, 560, 40);
  ProgressBaruitv->setRange(0, 100);
  ProgressBaruitv->setValue(0);
  ProgressBaruitv->setTextVisible(false);

  PushButton1 = new QPushButton("Annuleren", this);
  PushButton1->setObjectName("PushButton1");
  PushButton1->setGeometry(444, 193, 113, 24);
  // Neither default nor cancel button: Return and Escape do not press it.
  PushButton1->setAutoDefault(false);
  PushButton1->setDefault(false);
  KeepInButtonRow({PushButton1});

  TimerUitvoer = new QTimer(this);
  TimerUitvoer->setObjectName("TimerUitvoer");
  TimerUitvoer->setInterval(kTimerMilliseconds);

  connect(PushButton1, &QPushButton::clicked, this, &WindowSTATUSgeneral::PushButton1_Action);
  connect(TimerUitvoer, &QTimer::timeout, this, &WindowSTATUSgeneral::TimerUitvoer_Action);
}

WindowSTATUSgeneral::~WindowSTATUSgeneral() {
  if (runner_->phase() == tallymar::grid::kPhaseIdle || runner_->phase() == tallymar::grid::kPhaseDone) return;
  // Still running (the window went by a cancel, or with its parent): ask the task
  // to stop and let it end on a thread of its own rather than blocking this one.
  runner_->requestCancel();
  std::thread([runner = std::move(runner_)]() mutable { runner.reset(); }).detach();
}

WindowSTATUSgeneral::WindowSTATUSgeneral(int64_t code, std::shared_ptr<tallymar::grid::TaskRunner> running,
                                         QWidget* parent)
    : WindowSTATUSgeneral(code, Task(), parent) {
  runner_ = std::move(running);
  started_ = true;
}

void WindowSTATUSgeneral::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!opened_) Event_Open();
}

void WindowSTATUSgeneral::Event_Open() {
  if (opened_) return;
  opened_ = true;
  if (!text(207).isEmpty()) PushButton1->setText(text(207));
  if (!text(30).isEmpty()) setWindowTitle(text(30));
  if (code_ == kTaskFilterQuery) LBtaskDESC->setText(text(260));
  if (code_ == kTaskGridExport) LBtaskDESC->setText(text(261));
  if (code_ == kTaskListRows) LBtaskDESC->setText(text(kTextReadingRows));
  TimerUitvoer->start();
  // Nothing to run still ends the way every task ends: at the first tick, with the
  // task's failure text.
  if (!started_) runner_->start(std::move(task_));
  // The count so far as soon as the window shows, not half a second later.
  if (started_) QTimer::singleShot(0, this, &WindowSTATUSgeneral::TimerUitvoer_Action);
}

void WindowSTATUSgeneral::TimerUitvoer_Action() {
  const tallymar::grid::TimerView view = runner_->tick();
  if (view.close) {
    end();
    return;
  }
  if (!view.update) return;
  LBstatus->setText(QString::fromStdString(view.label));
  ProgressBaruitv->setValue(view.percent);
}

void WindowSTATUSgeneral::end() {
  if (ending_) return;
  ending_ = true;
  TimerUitvoer->stop();
  // Phase 3 is set after the status: what it says is final now.
  outcome_ = runner_->status();
  message_ = runner_->message();
  result_ = runner_->result();
  notices_ = runner_->notices();
  accept();
}

void WindowSTATUSgeneral::PushButton1_Action() {
  if (ending_) return;
  // A task that has already ended counts as ended, not as cancelled: its result is
  // handed over as after the timer's next tick.
  if (runner_->phase() == tallymar::grid::kPhaseDone) {
    end();
    return;
  }
  ending_ = true;
  TimerUitvoer->stop();
  runner_->requestCancel();
  outcome_ = TaskStatus::Cancelled;
  reject();
}

void WindowSTATUSgeneral::closeEvent(QCloseEvent* event) {
  if (!ending_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

TaskStatus RunTaskInWindow(QWidget* parent, Desktop& desktop, WindowFactory& windows, int64_t code, Task task,
                           std::shared_ptr<Dataset>* result) {
  TaskStatus outcome;
  std::string message, notices;
  {
    WindowSTATUSgeneral window(code, std::move(task), parent);
    window.exec();
    outcome = window.outcome();
    message = window.message();
    notices = window.notices();
    if (result && outcome == TaskStatus::Done) *result = window.result();
  }
  if (outcome == TaskStatus::Failed) desktop.message(parent, QString::fromStdString(message));
  if (!notices.empty()) {
    // The message window shows what it is handed, as after a job; the next starts without it.
    CAMTMT940::sERROR = notices;
    windows.ShowReaderMessages(parent);
    CAMTMT940::sERROR = std::string();
  }
  return outcome;
}

TaskEnd RunTaskWindowWhenLong(QWidget* parent, int64_t code, Task task) {
  auto runner = std::make_shared<tallymar::grid::TaskRunner>();
  runner->start(inTheUsersLanguage(code, std::move(task)));
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (runner->phase() == tallymar::grid::kPhaseDone ||
          std::chrono::steady_clock::now() - started > std::chrono::milliseconds(kShownAfterMilliseconds))
        loop.quit();
    });
    poll.start();
    if (runner->phase() != tallymar::grid::kPhaseDone) loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
  }
  TaskEnd end;
  if (runner->phase() == tallymar::grid::kPhaseDone) {
    end.status = runner->status();
    end.message = runner->message();
    if (end.status == TaskStatus::Done) end.result = runner->result();
    return end;
  }
  WindowSTATUSgeneral window(code, runner, parent);
  window.exec();
  end.status = window.outcome();
  end.message = window.message();
  if (end.status == TaskStatus::Done) end.result = window.result();
  return end;
}

TaskStatus RunTaskWindowFor(QWidget* parent, Desktop& desktop, WindowFactory& windows) {
  const int64_t code = RIVIruFUNCT::iTaskprogressBar.load();
  // Shared with the task: a cancelled task may still end after the window has closed.
  auto rows = std::make_shared<std::shared_ptr<tallymar::grid::RowSource>>();
  Task task = TaskForCode(code, rows);
  if (!task) return TaskStatus::Failed;
  std::shared_ptr<Dataset> result;
  const TaskStatus outcome = RunTaskInWindow(parent, desktop, windows, code, std::move(task), &result);
  if (code == kTaskFilterQuery && outcome == TaskStatus::Done && result) {
    RIVIruFUNCT::Dshare = std::move(result);
    RIVIruFUNCT::DshareRows = std::move(*rows);
  }
  return outcome;
}

}  // namespace tallymar::gui
