#pragma once
// The task window WindowSTATUSgeneral: runs one long task on a worker thread, shows
// its count, total and bar from a 500 ms timer, and closes when the task reports
// phase 3 or the user cancels. The window never waits for its worker: a cancel only
// asks the task to stop, and a worker that is still running when the window goes is
// left to end on its own (it owns everything it uses).
#include <QDialog>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "grid/task_runner.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tallymar::grid {
class RowSource;
}

namespace tallymar::gui {

class Desktop;
class WindowFactory;

// Task codes of RIVIruFUNCT::iTaskprogressBar.
enum TaskCode : int64_t {
  kTaskFilterQuery = 1,  // the filter or pivot query of the CAMTMT940 filter hand-over
  kTaskGridExport = 2,   // RIVIruFUNCT::Dshare written to RIVIruFUNCT::Fshare
  kTaskListRows = 3,     // a list read from the data set: its rows found, summed, searched or copied
};

// A failure as the user reads it: a sentence of the UI text table in the chosen
// language, with a name (a field, a file) where one helps. A task throws it to say
// what went wrong; whatever else a task throws is shown as the task's general
// failure text, never as the exception's own developer wording.
class UserMessage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The sentence a failure of the task `code` shows: the UserMessage's own, or the
// UI text for what the exception says went wrong.
std::string FailureText(int64_t code, const std::exception& failure);

// The work of a task code as the hand-over stands now (task 1: the filter
// properties and the open filter dialog's table; task 2: Dshare, Fshare, ISplitSET and bODS). The task
// owns copies of what it needs. An empty function for any other code. Task 1's
// result of a selection holds its heads and number of rows; its rows, read from the
// data set as they are shown, are left in `rows` (a pivot leaves it empty).
tallymar::grid::Task TaskForCode(int64_t code,
                                 std::shared_ptr<std::shared_ptr<tallymar::grid::RowSource>> rows = nullptr);

class WindowSTATUSgeneral : public QDialog {
  Q_OBJECT
 public:
  // A window for the task code `code` (its description), running `task`.
  WindowSTATUSgeneral(int64_t code, tallymar::grid::Task task, QWidget* parent = nullptr);
  // A window for a task already running on `running`, which it shows until its end.
  WindowSTATUSgeneral(int64_t code, std::shared_ptr<tallymar::grid::TaskRunner> running, QWidget* parent = nullptr);
  ~WindowSTATUSgeneral() override;

  // Captions the window, enters phase 1, starts the timer and the worker (called
  // when the window is first shown; tests may call it themselves).
  void Event_Open();

  QLabel* LBtaskDESC = nullptr;
  QLabel* LBstatus = nullptr;
  QProgressBar* ProgressBaruitv = nullptr;
  QPushButton* PushButton1 = nullptr;
  QTimer* TimerUitvoer = nullptr;

  void PushButton1_Action();
  void TimerUitvoer_Action();

  // How the task ended, once the window has closed: Running before that.
  tallymar::grid::TaskStatus outcome() const { return outcome_; }
  // The failure's message when the outcome is Failed.
  const std::string& message() const { return message_; }
  // The task's result when the outcome is Done (none for an export).
  std::shared_ptr<Dataset> result() const { return result_; }
  // What a task that finished has to tell (the texts an export cut), each on a
  // line of its own; "" otherwise.
  const std::string& notices() const { return notices_; }
  // The task's phase as the timer sees it (iUITVfase).
  int64_t iUITVfase() const { return runner_->phase(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void end();

  int64_t code_;
  tallymar::grid::Task task_;
  // Shared so that a worker still running when the window goes can be left to end
  // on a thread of its own instead of being waited for.
  std::shared_ptr<tallymar::grid::TaskRunner> runner_;
  tallymar::grid::TaskStatus outcome_ = tallymar::grid::TaskStatus::Running;
  std::string message_;
  std::string notices_;
  std::shared_ptr<Dataset> result_;
  bool opened_ = false;
  bool ending_ = false;
  bool started_ = false;
};

// Runs `task` under code `code` in a modal task window and returns once the window
// has closed. A failure is shown to the user through `desktop` after the window has
// closed, and the notices of a task that finished in the message window of
// `windows` (ShowReaderMessages, handed them in CAMTMT940::sERROR), as after a job;
// a cancel shows nothing. Hands nothing over itself.
tallymar::grid::TaskStatus RunTaskInWindow(QWidget* parent, Desktop& desktop, WindowFactory& windows, int64_t code,
                                           tallymar::grid::Task task, std::shared_ptr<Dataset>* result = nullptr);

// How a task run by RunTaskWindowWhenLong ended, and what it handed back.
struct TaskEnd {
  tallymar::grid::TaskStatus status = tallymar::grid::TaskStatus::Running;
  std::string message;  // the failure, in the user's language
  std::shared_ptr<Dataset> result;
};
// Runs `task` under code `code` on a worker while this thread goes on painting
// (clicks and keys wait), and once it has taken longer than a moment shows the task
// window over it, with its count and its cancel button: work of a moment leaves no
// window flashing by. Shows nothing else; the caller tells the user what it needs to.
TaskEnd RunTaskWindowWhenLong(QWidget* parent, int64_t code, tallymar::grid::Task task);

// The task window as its callers open it: the task RIVIruFUNCT::iTaskprogressBar.
// Task 1 replaces RIVIruFUNCT::Dshare (and DshareRows, with a selection's rows read
// from the data set) with its result only when it finished; a failed or cancelled
// query leaves them as they were. Any other code opens nothing.
tallymar::grid::TaskStatus RunTaskWindowFor(QWidget* parent, Desktop& desktop, WindowFactory& windows);

}  // namespace tallymar::gui
