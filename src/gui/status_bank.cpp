#include "gui/status_bank.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "gui/escape_key.h"
#include "gui/hand_over.h"
#include "gui/screen_fit.h"
#include "gui/window_factory.h"
#include "jobs/job_runner.h"
#include "platform/text_case.h"
#include "store/job/progress_watch.h"
#include "store/program/modules.h"

namespace tallymar::gui {

namespace {

constexpr int kWidth = 472;
constexpr int kHeight = 220;
// The window looks for the worker's end this often, so it closes as soon as the
// worker has finished (or, after a cancel, let go of its files), not at the next
// tick of its one-second progress timer; a phase the job holds until the window
// has shown it is shown as soon, too.
constexpr int kEndPollMilliseconds = 20;

QString text(int number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }

QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect geometry, bool bold,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  l->setGeometry(geometry);
  QFont f = QApplication::font();
  f.setBold(bold);
  l->setFont(f);
  l->setAlignment(alignment);
  return l;
}

QProgressBar* bar(QWidget* parent, const char* name, QRect geometry) {
  auto* b = new QProgressBar(parent);
  b->setObjectName(name);
  b->setGeometry(geometry);
  b->setRange(0, 100);
  b->setValue(0);
  b->setTextVisible(false);
  return b;
}

}  // namespace

StatusBANK::StatusBANK(WindowFactory& windows, QWidget* parent, const tallymar::jobs::FormatRegistry& table)
    : QDialog(parent),
      windows_(windows),
      worker_(std::make_unique<tallymar::jobs::JobWorker>(table)),
      switchedOn_(std::make_shared<std::atomic<bool>>(false)) {
  setObjectName("StatusBANK");
  setWindowTitle("Status Bankbestand");
  // Movable and modal, without close, minimise or maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  KeepOpenOnEscape(this);
  setModal(true);
  setFixedSize(kWidth, kHeight);

  PBannuleren = new QPushButton("Annuleren", this);
  PBannuleren->setObjectName("PBannuleren");
  PBannuleren->setGeometry(381, 187, 80, 22);
  // Not the default button: Return must not throw an import away.
  PBannuleren->setAutoDefault(false);
  PBannuleren->setDefault(false);
  KeepInButtonRow({PBannuleren});
  PB = bar(this, "PB", QRect(20, 77, 432, 29));
  LBstatus = label(this, "LBstatus", "Huidige proces", QRect(20, 8, 200, 20), true);
  LBstatinfo = label(this, "LBstatinfo", " ", QRect(20, 52, 432, 20), false);
  LBvantot = label(this, "LBvantot", "0", QRect(140, 33, 193, 20), true, Qt::AlignCenter);
  KVXtimer = new QTimer(this);
  KVXtimer->setObjectName("KVXtimer");
  KVXtimer->setInterval(1000);
  LBbestand = label(this, "LBbestand", "Bestand", QRect(28, 113, 150, 20), true);
  LBfileStatus = label(this, "LBfileStatus", "0", QRect(186, 113, 100, 21), true, Qt::AlignCenter);
  PBfile = bar(this, "PBfile", QRect(20, 142, 432, 29));
  endWatch_ = new QTimer(this);
  endWatch_->setInterval(kEndPollMilliseconds);

  connect(PBannuleren, &QPushButton::clicked, this, &StatusBANK::PBannuleren_Action);
  connect(KVXtimer, &QTimer::timeout, this, &StatusBANK::KVXtimer_Action);
  connect(endWatch_, &QTimer::timeout, this, [this] {
    if (worker_->state() != tallymar::jobs::WorkerState::Running || tallymar::JobPhaseHeld()) KVXtimer_Action();
  });
}

StatusBANK::~StatusBANK() {
  tallymar::WatchJobProgress(false);
  // The window only goes once the worker has ended (or was never started), so this
  // join does not wait; should it still run, it is asked to stop first.
  if (worker_) worker_->cancel();
}

void StatusBANK::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!opened_) Event_Open();
}

void StatusBANK::Event_Open() {
  if (opened_) return;
  opened_ = true;
  const int64_t x = CAMTMT940::iBANKSCRxtop, y = CAMTMT940::iBANKSCRytop;
  const int64_t w = CAMTMT940::iBANKSCRwidth, h = CAMTMT940::iBANKSCRheight;
  if (x > 0 && y > 0 && w > 0 && h > 0)
    move(static_cast<int>((static_cast<double>(w) - width()) / 2 + static_cast<double>(x)),
         static_cast<int>((static_cast<double>(h) - height()) / 2 + static_cast<double>(y)));
  if (!text(307).isEmpty()) LBstatus->setText(text(307));
  if (!text(308).isEmpty()) LBbestand->setText(text(308));
  if (!text(207).isEmpty()) PBannuleren->setText(text(207));
  // Until the job has something to count, the window says it is getting ready and
  // its bars run to and fro, rather than a count of 0 over two empty bars.
  LBstatinfo->setText(text(300));
  LBvantot->clear();
  for (QProgressBar* b : {PB, PBfile}) b->setRange(0, 0);
  // The job as the main window handed it over, read once: from here on the worker
  // holds it, and the window reads the worker's context.
  tallymar::jobs::JobOrder order = tallymar::jobs::ProgramStateOrder();
  // The files of the job before the first tick: an import's list, an export's one file.
  const bool import = tallymar::textEqualsIgnoreCase(order.action, "READ");
  const int64_t files = import ? static_cast<int64_t>(order.files.size()) : 1;
  if (files > 0) LBfileStatus->setText(QString::fromStdString(tallymar::jobs::CounterText(1, files)));

  // The timer ticks from now on but shows nothing until the worker has switched it
  // on (until then the job has prepared nothing to show) or has ended.
  KVXtimer->start();
  endWatch_->start();
  // A job holding a phase for this window to show waits only until it is shown.
  tallymar::WatchJobProgress(true);
  auto switchedOn = switchedOn_;
  worker_->start(std::move(order), [switchedOn] { *switchedOn = true; });
}

tallymar::jobs::WorkerState StatusBANK::workerState() const { return worker_->state(); }

const tallymar::JobContext& StatusBANK::jobContext() const { return worker_->context(); }

tallymar::Status StatusBANK::outcome() const { return worker_->result(); }

void StatusBANK::KVXtimer_Action() {
  const auto state = worker_->state();
  if (cancelling_) {
    if (state != tallymar::jobs::WorkerState::Running) endJob(false);
    return;
  }
  if (!*switchedOn_ && state == tallymar::jobs::WorkerState::Running) return;
  tallymar::JobProgressShown();
  apply(tallymar::jobs::JobTimerTick(tallymar::jobs::JobState(worker_->action(), worker_->context(), state)));
}

void StatusBANK::apply(const tallymar::jobs::TimerTick& tick) {
  // A bar that waited for the job's first figures measures from now on.
  const auto show = [](QProgressBar* bar, int value) {
    if (bar->maximum() == 0) bar->setRange(0, 100);
    bar->setValue(value);
  };
  if (tick.fileCounter) LBfileStatus->setText(QString::fromStdString(*tick.fileCounter));
  if (tick.fileBar) show(PBfile, *tick.fileBar);
  if (tick.fileBarBusy) PBfile->setRange(0, 0);
  if (tick.phaseText) LBstatinfo->setText(QString::fromStdString(*tick.phaseText));
  if (tick.rowCounter) LBvantot->setText(QString::fromStdString(*tick.rowCounter));
  if (tick.rowBar) show(PB, *tick.rowBar);
  if (tick.rowBarBusy) PB->setRange(0, 0);
  if (tick.redrawRowBar) PB->repaint();
  if (tick.newPhase) worker_->context().phase(*tick.newPhase);
  if (tick.stopTimer) KVXtimer->stop();
  if (tick.closeWindow) endJob(tick.showReaderMessages);
}

void StatusBANK::endJob(bool showReaderMessages) {
  if (ending_) return;
  ending_ = true;
  tallymar::WatchJobProgress(false);
  KVXtimer->stop();
  endWatch_->stop();
  accept();
  if (showReaderMessages) {
    // The error window shows the messages it is handed; the next job starts without them.
    CAMTMT940::sERROR = worker_->context().messages();
    windows_.ShowReaderMessages(parentWidget());
    CAMTMT940::sERROR = std::string();
  }
}

void StatusBANK::PBannuleren_Action() {
  if (cancelling_) return;
  cancelling_ = true;
  PBannuleren->setEnabled(false);
  // A request only: the worker stops at its next pass and removes what it had
  // begun (the import's data set, the export's half-written file); the timer then
  // sees it has ended and closes the window.
  worker_->cancel();
  if (!opened_ || worker_->state() != tallymar::jobs::WorkerState::Running) {
    endJob(false);
    return;
  }
  // The end watch closes the window once the worker has stopped.
}

void StatusBANK::keyPressEvent(QKeyEvent* event) {
  // Cancelling throws away what the job has begun (an import's whole data set), so
  // only a press of the button does it: Return and Enter do nothing here, no more
  // than Escape.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void StatusBANK::closeEvent(QCloseEvent* event) {
  // Only the job's end closes the window.
  if (!ending_) event->ignore();
  else QDialog::closeEvent(event);
}

}  // namespace tallymar::gui
