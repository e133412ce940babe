#include "gui/snapshots/snapshot_window.h"

#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTreeWidget>
#include <algorithm>

#include "gui/desktop.h"
#include "gui/escape_key.h"
#include "gui/screen_fit.h"
#include "gui/window_factory.h"
#include "scope/scope.h"
#include "snapshots/snapshot_store.h"
#include "store/program/modules.h"

namespace tallymar::gui {

namespace {
QString text(int64_t number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
constexpr int kWidth = 686;
constexpr int kHeight = 542;

// `text` broken into lines no wider than `width` in `font`, at its blanks where it can
// (a word wider than a line anywhere); its own line breaks kept.
QString wrapped(const QString& text, const QFont& font, int width) {
  QStringList lines;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  for (const QString& paragraph : text.split('\n')) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    const qsizetype before = lines.size();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.size() == before) lines << QString();  // an empty line stays a line
  }
  return lines.join('\n');
}
}  // namespace

SWAPwindow::SWAPwindow(QWidget* mainWindow, Desktop& desktop) : QDialog(mainWindow), desktop_(desktop) {
  setObjectName("SWAPwindow");
  setWindowTitle("SWAP database");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  KeepOpenOnEscape(this);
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
  // The columns follow the list's width, wherever that comes from.
  LBswapFiles->installEventFilter(this);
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
  // The name below the buttons, the label beside its first line: on three lines
  // where the design has room for them, and on as many as the suggested name needs
  // (up to six) where a larger font needs more, the window growing down for them.
  const QString prefill = qs(tallymar::snapshots::SnapshotNamePrefill());
  constexpr int kFieldWidth = 410;
  const int edges = 2 * static_cast<int>(TFnaam->document()->documentMargin()) + 2 * TFnaam->frameWidth();
  const int nameLines = static_cast<int>(wrapped(prefill, TFnaam->font(), kFieldWidth - edges).count('\n')) + 1;
  const int lineSpacing = TFnaam->fontMetrics().lineSpacing();
  const int fieldHeight = std::max(
      {26, std::min(3 * lineSpacing + edges + 4, kHeight - 8 - 476), std::min(nameLines, 6) * lineSpacing + edges + 4});
  const int height = std::max(kHeight, 476 + fieldHeight + 8);
  setFixedSize(kWidth, height);
  TFnaam->setGeometry(256, height - 8 - fieldHeight, kFieldWidth, fieldHeight);
  LBnaam->setGeometry(20, TFnaam->y(), 230, 26);

  // Centred over the main window, never above or left of the screen's origin.
  if (mainWindow) {
    const QRect main = mainWindow->frameGeometry();
    move(std::max(0, main.left() + (main.width() - kWidth) / 2),
         std::max(0, main.top() + (main.height() - height) / 2));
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
  TFnaam->setText(prefill);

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
// (less its frame and scroll bar) and wraps onto further lines of its row: broken
// here, as the list makes a row as high as the lines of its text, not of its wrapping.
void SWAPwindow::sizeColumns() {
  const int width =
      LBswapFiles->width() - 2 * LBswapFiles->frameWidth() - LBswapFiles->verticalScrollBar()->sizeHint().width();
  int taken = 0;
  for (int c : {0, 2, 3}) {
    LBswapFiles->resizeColumnToContents(c);
    taken += LBswapFiles->columnWidth(c);
  }
  LBswapFiles->setColumnWidth(1, std::max(width - taken, width / 3));
  // Within the margins the style keeps either side of a cell's text.
  const int margin = LBswapFiles->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, LBswapFiles) + 1;
  const int room = LBswapFiles->columnWidth(1) - 2 * margin - 2;
  for (int i = 0; i < LBswapFiles->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = LBswapFiles->topLevelItem(i);
    item->setText(1, wrapped(item->data(1, Qt::UserRole).toString(), LBswapFiles->font(), room));
  }
  LBswapFiles->doItemsLayout();
}

bool SWAPwindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LBswapFiles && event->type() == QEvent::Resize) sizeColumns();
  return QDialog::eventFilter(watched, event);
}

void SWAPwindow::UpdateLBswapFiles() {
  LBswapFiles->clear();
  for (const auto& row : tallymar::snapshots::ListSnapshots()) {
    auto* item = new QTreeWidgetItem({qs(row.code), QString(), qs(row.lastDT), qs(row.datum)});
    // A name made of the accounts shows one account a line.
    item->setData(1, Qt::UserRole, qs(row.iban).split(" | ").join('\n'));
    LBswapFiles->addTopLevelItem(item);
  }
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
