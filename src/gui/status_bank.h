#pragma once
// The job window: runs one import or export on its worker thread and shows the
// progress that its one-second timer reads from the worker's job context. The window
// never waits for the worker: it only polls, also after a cancel, and closes once
// the worker has ended.
#include <QDialog>
#include <memory>

#include "jobs/format_registry.h"
#include "jobs/job_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tallymar::jobs {
class JobWorker;
}

namespace tallymar::gui {

class WindowFactory;

class StatusBANK : public QDialog {
  Q_OBJECT
 public:
  explicit StatusBANK(WindowFactory& windows, QWidget* parent = nullptr,
                      const tallymar::jobs::FormatRegistry& table = tallymar::jobs::StandardFormats());
  ~StatusBANK() override;

  // Places the window, captions it and starts the worker (called by exec() and
  // open(); tests may call it before showing the window themselves).
  void Event_Open();

  QPushButton* PBannuleren = nullptr;
  QProgressBar* PB = nullptr;
  QLabel* LBstatus = nullptr;
  QLabel* LBstatinfo = nullptr;
  QLabel* LBvantot = nullptr;
  QTimer* KVXtimer = nullptr;
  QLabel* LBbestand = nullptr;
  QLabel* LBfileStatus = nullptr;
  QProgressBar* PBfile = nullptr;

  void PBannuleren_Action();
  void KVXtimer_Action();

  // The worker's state as the timer sees it.
  tallymar::jobs::WorkerState workerState() const;
  // The job's own state, which the timer reads.
  const tallymar::JobContext& jobContext() const;
  // How the job ended, once the window has closed: Cancelled when the cancel put
  // back what the job had begun.
  tallymar::Status outcome() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void apply(const tallymar::jobs::TimerTick& tick);
  void endJob(bool showReaderMessages);

  WindowFactory& windows_;
  std::unique_ptr<tallymar::jobs::JobWorker> worker_;
  // Polls for the worker's end between the progress timer's ticks.
  QTimer* endWatch_ = nullptr;
  // Shared with the worker thread, which switches the timer on; kept alive by the
  // worker's callback should the window go first.
  std::shared_ptr<std::atomic<bool>> switchedOn_;
  bool opened_ = false;
  bool ending_ = false;
  bool cancelling_ = false;
};

}  // namespace tallymar::gui
