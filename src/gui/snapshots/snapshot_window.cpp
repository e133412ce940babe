#include "gui/snapshots/snapshot_window.h"

#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>

#include "gui/desktop.h"
#include "gui/screen_fit.h"
#include "gui/window_factory.h"
#include "scope/scope.h"
#include "snapshots/snapshot_store.h"
#include "store/modules.h"

namespace tallymar::gui {

namespace {
QString text(int64_t number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
constexpr int kWidth = 686;
constexpr int kHeight = 542;
}  // namespace

SWAPwindow::SWAPwindow(QWidget* mainWindow, Desktop& desktop) : QDialog(mainWindow), desktop_(desktop) {
  setObjectName("SWAPwindow");
  setWindowTitle("SWAP database");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kWidth, kHeight);
  today = QDate::currentDate().toString(Qt::ISODate);

  LBswapFiles = new QTreeWidget(this);
  LBswapFiles->setObjectName("LBswapFiles");
  LBswapFiles->setRootIsDecorated(false);
  LBswapFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  LBswapFiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LBswapFiles->setAlternatingRowColors(true);
  // A long name continues on further lines of its row, never cut.
  LBswapFiles->setWordWrap(true);
  LBswapFiles->setUniformRowHeights(false);
  LBswapFiles->setTextElideMode(Qt::ElideNone);
  LBswapFiles->setGeometry(20, 20, 646, 400);
  PBchooseSWAP = new QPushButton("Kiezen", this);
  PBchooseSWAP->setObjectName("PBchooseSWAP");
  PBaddSWAP = new QPushButton("Toevoegen", this);
  PBaddSWAP->setObjectName("PBaddSWAP");
  PBdeleteSWAP = new QPushButton("Verwijderen", this);
  PBdeleteSWAP->setObjectName("PBdeleteSWAP");
  PBannuleren = new QPushButton("Annuleren", this);
  PBannuleren->setObjectName("PBannuleren");
  int left = 20;
  for (QPushButton* b : {PBchooseSWAP, PBaddSWAP, PBdeleteSWAP}) {
    b->setGeometry(left, 436, 140, 32);
    left += 156;
  }
  PBannuleren->setGeometry(526, 436, 140, 32);
  for (QPushButton* b : {PBchooseSWAP, PBaddSWAP, PBdeleteSWAP, PBannuleren}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  KeepInButtonRow({PBchooseSWAP, PBaddSWAP, PBdeleteSWAP, PBannuleren});
  LBnaam = new QLabel("Naam huidig bankbestand:", this);
  LBnaam->setObjectName("LBnaam");
  TFnaam = new WrappingLineField(this);
  TFnaam->setObjectName("TFnaam");
  // Three lines of the name below the buttons, the label beside the first.
  const int lines = 3 * TFnaam->fontMetrics().lineSpacing() +
                    2 * static_cast<int>(TFnaam->document()->documentMargin()) + 2 * TFnaam->frameWidth() + 4;
  const int fieldHeight = std::max(26, std::min(lines, kHeight - 8 - 476));
  TFnaam->setGeometry(256, kHeight - 8 - fieldHeight, 410, fieldHeight);
  LBnaam->setGeometry(20, TFnaam->y(), 230, 26);

  // Centred over the main window, never above or left of the screen's origin.
  if (mainWindow) {
    const QRect main = mainWindow->frameGeometry();
    move(std::max(0, main.left() + (main.width() - kWidth) / 2),
         std::max(0, main.top() + (main.height() - kHeight) / 2));
  }
  LBswapFiles->setColumnCount(4);
  LBswapFiles->setHeaderLabels({"ID", "IBAN", text(153), text(154)});
  LBswapFiles->header()->setStretchLastSection(false);
  setWindowTitle(text(102));
  PBaddSWAP->setText(text(205));
  PBannuleren->setText(text(207));
  PBchooseSWAP->setText(text(204));
  PBdeleteSWAP->setText(text(206));
  LBnaam->setText(text(177));
  UpdateLBswapFiles();
  TFnaam->setText(qs(tallymar::snapshots::SnapshotNamePrefill()));

  connect(PBaddSWAP, &QPushButton::clicked, this, &SWAPwindow::PBaddSWAP_Action);
  connect(PBchooseSWAP, &QPushButton::clicked, this, &SWAPwindow::PBchooseSWAP_Action);
  connect(PBdeleteSWAP, &QPushButton::clicked, this, &SWAPwindow::PBdeleteSWAP_Action);
  connect(PBannuleren, &QPushButton::clicked, this, &QDialog::reject);
}

WrappingLineField::WrappingLineField(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void WrappingLineField::setText(const QString& text) {
  setPlainText(QString(text).replace('\n', ' ').replace('\r', ' '));
  moveCursor(QTextCursor::Start);
}

void WrappingLineField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void WrappingLineField::insertFromMimeData(const QMimeData* source) {
  if (source && source->hasText()) {
    insertPlainText(source->text().replace("\r\n", " ").replace('\n', ' ').replace('\r', ' '));
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}

// The code, the period and the date take the width they need to be read whole; the
// name (the accounts, as the window suggests it) takes the rest of the list's width
// (less its frame and scroll bar) and wraps onto further lines of its row.
void SWAPwindow::sizeColumns() {
  const int width =
      LBswapFiles->width() - 2 * LBswapFiles->frameWidth() - LBswapFiles->verticalScrollBar()->sizeHint().width();
  int taken = 0;
  for (int c : {0, 2, 3}) {
    LBswapFiles->resizeColumnToContents(c);
    taken += LBswapFiles->columnWidth(c);
  }
  LBswapFiles->setColumnWidth(1, std::max(width - taken, width / 3));
  LBswapFiles->doItemsLayout();
}

void SWAPwindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  sizeColumns();
}

void SWAPwindow::UpdateLBswapFiles() {
  LBswapFiles->clear();
  for (const auto& row : tallymar::snapshots::ListSnapshots())
    // A name made of the accounts shows one account a line.
    LBswapFiles->addTopLevelItem(new QTreeWidgetItem(
        {qs(row.code), qs(row.iban).split(" | ").join('\n'), qs(row.lastDT), qs(row.datum)}));
  sizeColumns();
}

QString SWAPwindow::selectedCode() const {
  const QList<QTreeWidgetItem*> selected = LBswapFiles->selectedItems();
  return selected.isEmpty() ? QString() : selected.front()->text(0);
}

void SWAPwindow::PBaddSWAP_Action() {
  const auto outcome = tallymar::snapshots::SaveSnapshot(TFnaam->text().toStdString(), today.toStdString());
  if (!outcome.ok) desktop_.message(this, qs(outcome.message));
  UpdateLBswapFiles();
}

void SWAPwindow::PBchooseSWAP_Action() {
  const QString code = selectedCode();
  if (code.isEmpty()) return;
  const auto outcome = tallymar::snapshots::RestoreSnapshot(code.toStdString());
  if (!outcome.ok) {
    desktop_.message(this, qs(outcome.message));
    UpdateLBswapFiles();
    return;
  }
  // The accounts of the old data set would select nothing in the new one.
  tallymar::scope::resetScopeInForce();
  swapped_ = true;
  accept();
}

void SWAPwindow::PBdeleteSWAP_Action() {
  const QString code = selectedCode();
  if (code.isEmpty()) return;
  const auto outcome = tallymar::snapshots::DeleteSnapshot(code.toStdString());
  if (!outcome.ok) desktop_.message(this, qs(outcome.message));
  UpdateLBswapFiles();
  LBswapFiles->clearSelection();
  LBswapFiles->setCurrentItem(nullptr);
}

void ProgramWindows::ShowSnapshotWindow(QWidget* mainWindow) {
  Desktop desktop;
  SWAPwindow window(mainWindow, desktop);
  window.exec();
  if (!window.swapped() || !mainWindow) return;
  if (auto* label = mainWindow->findChild<QLabel*>("LBfilteractief")) label->setText(QString());
}

}  // namespace tallymar::gui
