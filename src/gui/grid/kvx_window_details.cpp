#include "gui/grid/kvx_window_details.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QToolTip>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <vector>

#include "currency/iso_loader.h"
#include "gui/desktop.h"
#include "gui/escape_key.h"
#include "gui/hand_over.h"
#include "gui/hoofdscherm.h"
#include "gui/shapes.h"
#include "gui/task/task_window.h"
#include "gui/window_factory.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace tallymar::gui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString text(int number) { return qs(RIVIruFUNCT::Tekst(number)); }

// Layout size of the window and the places of its controls, measured from the
// bottom or the right where a control is anchored there.
constexpr int kWidth = 754;
constexpr int kHeight = 400;
// The narrowest a column gets, and how many rows its width is measured on.
constexpr int kMinimumColumn = 40;
// The narrowest a free text gets to leave room for the columns beside it.
constexpr int kMinimumFreeText = 120;
constexpr int64_t kRowsMeasured = 1000;
// A line's worth of a free text, in characters: a longer text in a list that
// scrolls shows this much, and the rest as its tooltip.
constexpr int kLongText = 48;

// Drill-down cells: a tinted background with its own text colour, one pair per
// appearance, so the text keeps its contrast whatever the palette says.
const QColor kDrillBackground(240, 251, 254);
const QColor kDrillText(0, 0, 0);
const QColor kDrillBackgroundDark(22, 62, 78);
const QColor kDrillTextDark(235, 245, 250);

// The width of a line's worth of a free text in a cell.
int lineOfText(const QFontMetrics& fm) { return fm.averageCharWidth() * kLongText + 16; }

// The scope label of the main window, "" when there is none.
std::string scopeLabel() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* main = qobject_cast<Hoofdscherm*>(w); main && main->LBfilteractief) {
      return main->LBfilteractief->text().toStdString();
    }
  }
  return {};
}

}  // namespace

// ---- model ----

GridModel::GridModel(std::shared_ptr<const grid::RowSource> rows, std::string sTitle, grid::NumberLocale locale,
                     std::function<bool()> darkAppearance, QObject* parent)
    : QAbstractTableModel(parent), pager_(std::move(rows)), locale_(std::move(locale)), dark_(std::move(darkAppearance)) {
  const Dataset& d = pager_.data();
  const std::string first = d.colcount > 0 ? d.GetHead(1) : std::string();
  for (int64_t k = 1; k <= d.colcount; ++k) {
    iHead_.push_back(d.GetType(k));
    groups_.push_back(grid::drillGroup(d.GetHead(k), first, sTitle));
    tips_.push_back(grid::tooltipKind(d.GetHead(k)));
  }
  pager_.Showdata(0);
}

int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(pager_.iRowShowCount());
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(pager_.data().colcount);
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const auto column = static_cast<size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      return qs(grid::displayCell(pager_.rows(), index.row(), index.column(), locale_));
    case Qt::TextAlignmentRole: {
      const bool right = grid::columnLayout(iHead_[column]).alignRight;
      return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
    }
    case Qt::BackgroundRole:
      if (groups_[column] == grid::DrillGroup::None) return {};
      return dark_() ? kDrillBackgroundDark : kDrillBackground;
    case Qt::ForegroundRole:
      if (groups_[column] == grid::DrillGroup::None) return {};
      return dark_() ? kDrillTextDark : kDrillText;
    case Qt::ToolTipRole: {
      if (tips_[column] == grid::TooltipKind::None) return {};
      const std::string code = grid::displayCell(pager_.rows(), index.row(), index.column(), locale_);
      const std::string name = tips_[column] == grid::TooltipKind::Country ? ISOloader::sISOcountryNAME(code)
                                                                            : ISOloader::sISOcurNAME(code);
      if (name.empty()) return {};
      return qs(name);
    }
    default:
      return {};
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return qs(pager_.data().GetHead(section + 1));
  if (role == Qt::TextAlignmentRole) {
    const bool right = grid::columnLayout(iHead_[static_cast<size_t>(section)]).alignRight;
    return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
  }
  return {};
}

bool GridModel::onScroll(int64_t topRow) {
  grid::GridPager next = pager_;
  if (!next.onScroll(topRow)) return false;
  const int64_t before = pager_.iRowShowCount();
  const int64_t after = next.iRowShowCount();
  if (after > before) {
    beginInsertRows(QModelIndex(), static_cast<int>(before), static_cast<int>(after - 1));
    pager_ = next;
    endInsertRows();
  } else {
    pager_ = next;
  }
  return true;
}

// ---- window ----

KVXWindowDetails::KVXWindowDetails(WindowFactory& windows, Desktop& desktop, QWidget* parent,
                                   std::shared_ptr<grid::DrillDowns> drillDowns)
    : QWidget(parent, Qt::Window),
      windows_(windows),
      desktop_(desktop),
      drillDowns_(drillDowns ? std::move(drillDowns) : std::make_shared<grid::PelterixDrillDowns>()),
      locale_(platform::userNumberLocale()) {
  setObjectName("KVXWindowDetails");
  KeepOpenOnEscape(this);
  setWindowTitle("Details");
  setMinimumSize(kWidth, kHeight);
  setMaximumSize(32000, 32000);
  resize(kWidth, kHeight);

  LBdetails = new QTableView(this);
  LBdetails->setObjectName("LBdetails");
  LBdetails->setSelectionBehavior(QAbstractItemView::SelectRows);
  LBdetails->setSelectionMode(QAbstractItemView::SingleSelection);
  LBdetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LBdetails->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  LBdetails->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  LBdetails->setWordWrap(false);
  LBdetails->setTextElideMode(Qt::ElideRight);
  LBdetails->setContextMenuPolicy(Qt::CustomContextMenu);
  LBdetails->verticalHeader()->hide();
  // Rows of one height: the view never measures the rows of a page one by one.
  LBdetails->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  LBdetails->verticalHeader()->setDefaultSectionSize(QFontMetrics(LBdetails->font()).height() + 6);
  LBdetails->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  LBdetails->horizontalHeader()->setHighlightSections(false);
  LBdetails->viewport()->installEventFilter(this);

  RoundRecEXTRA = new ShapeWidget(this, Qt::white, 16);
  RoundRecEXTRA->setObjectName("RoundRecEXTRA");
  LBextra = new QLabel("info", RoundRecEXTRA);
  LBextra->setObjectName("LBextra");
  LBextra->setWordWrap(true);
  LBextra->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LBextra->setTextInteractionFlags(Qt::TextSelectableByMouse);

  PBok = new QPushButton("OK", this);
  PBok->setObjectName("PBok");
  PBok->setAutoDefault(false);

  RoundRectangleShow = new ShapeWidget(this, Qt::white, 16);
  RoundRectangleShow->setObjectName("RoundRectangleShow");
  LBshowed = new QLabel("Getoonde records:", RoundRectangleShow);
  LBshowed->setObjectName("LBshowed");
  LBshowed->setAlignment(Qt::AlignCenter);
  QFont bold = LBshowed->font();
  bold.setBold(true);
  LBshowed->setFont(bold);
  LBnrShows = new QLabel(" 0 / 0", RoundRectangleShow);
  LBnrShows->setObjectName("LBnrShows");
  LBnrShows->setAlignment(Qt::AlignCenter);
  QFont big = bold;
  big.setPointSizeF(15);
  LBnrShows->setFont(big);

  PBopslaanODS = new QPushButton("Opslaan als Excel", this);
  PBopslaanODS->setObjectName("PBopslaanODS");
  PBopslaanODS->setAutoDefault(false);

  chooseExportFile = [](QWidget* parent, const QString& proposed, bool ods) {
    const QString caption = ods ? "Opslaan als ODS/Excel" : "Opslaan als XLSX/Excel";
    const QString filter = ods ? "ODS/Excel (*.ods)" : "XLSX/Excel (*.xlsx)";
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
  };

  // Open: verdict, stored size, position, dark fills, captions, then the list.
  if (!RIVIruFUNCT::sExtraInfo.empty()) {
    LBextra->setText(qs(RIVIruFUNCT::sExtraInfo));
    RIVIruFUNCT::sExtraInfo.clear();
    verdictShown_ = true;
  } else {
    RoundRecEXTRA->hide();
  }
  const grid::WindowSize size =
      grid::storedWindowSize(RIVIruFUNCT::sGetALGEMEEN("WDETwidth"), RIVIruFUNCT::sGetALGEMEEN("WDETheight"));
  resize(static_cast<int>(std::min<int64_t>(size.width, 32000)), static_cast<int>(std::min<int64_t>(size.height, 32000)));
  PaintCounterBox(RoundRectangleShow, {LBshowed, LBnrShows}, desktop_.darkAppearance());
  if (desktop_.darkAppearance()) RoundRecEXTRA->setFill(Qt::black);
  PBok->setText(text(208));
  PBopslaanODS->setText(text(170));
  LBshowed->setText(text(172));

  DataSetAdd = RIVIruFUNCT::Dshare ? RIVIruFUNCT::Dshare : std::make_shared<Dataset>();
  // A list read from the data set as it is shown is taken over; any other is the
  // Dataset's own.
  rows_ = RIVIruFUNCT::DshareRows ? std::move(RIVIruFUNCT::DshareRows) : std::make_shared<grid::DatasetRows>(DataSetAdd);
  RIVIruFUNCT::DshareRows.reset();
  if (RIVIruFUNCT::sInstruct == "1") {
    setWindowTitle(qs(grid::gridTitle(RIVIruFUNCT::sWindowName, scopeLabel())));
    sTitle = RIVIruFUNCT::sWindowName;
    Showdata();
  }
  // Centred on the screen at the size it opens with.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }

  connect(PBok, &QPushButton::clicked, this, &QWidget::close);
  connect(PBopslaanODS, &QPushButton::clicked, this, &KVXWindowDetails::PBopslaanODS_Action);
  connect(LBdetails, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { LBdetails_DoubleClick(index.row(), index.column()); });
  // The menu works on the cell recorded by the press that opened it, not on the
  // point it opens at.
  connect(LBdetails, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu* menu = LBdetails_ConstructContextualMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::triggered, this, [this](QAction* chosen) { LBdetails_ContextualMenuAction(chosen); });
    menu->popup(LBdetails->viewport()->mapToGlobal(pos));
  });
  connect(LBdetails->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int top) {
    if (model_ && model_->onScroll(top)) showTotalRow();
  });
  layoutControls();
}

KVXWindowDetails::~KVXWindowDetails() { LBdetails->viewport()->removeEventFilter(this); }

void KVXWindowDetails::Showdata() {
  const auto darkOf = [&desktop = desktop_] { return desktop.darkAppearance(); };
  model_ = new GridModel(rows_, sTitle, locale_, darkOf, this);
  LBdetails->setModel(model_);
  if (!isVisible()) widenForColumns();
  fitColumns();
  showTotalRow();
}

// Room the list takes beside its columns: its vertical scroll bar and frame.
int KVXWindowDetails::listExtra() const { return LBdetails->verticalScrollBar()->sizeHint().width() + 4; }

KVXWindowDetails::ColumnNeeds KVXWindowDetails::columnNeeds(int cap) const {
  const QFontMetrics fm(LBdetails->font());
  const QFontMetrics headFm(LBdetails->horizontalHeader()->font());
  const int64_t rows = std::min<int64_t>(rows_->rowCount(), kRowsMeasured);
  const int line = lineOfText(fm);
  ColumnNeeds needs;
  for (int64_t k = 1; k <= DataSetAdd->colcount; ++k) {
    const QString head = qs(DataSetAdd->GetHead(k));
    const int headWidth = headFm.horizontalAdvance(head) + 24;
    // Accounts, one or a list of them ("IBANlijst"), are no free text: they are
    // shown whole, however wide, and the list scrolls sideways for them.
    const bool freeText = DataSetAdd->GetType(k) == kText && !head.contains("IBAN", Qt::CaseInsensitive);
    const int most = freeText ? std::max(kMinimumColumn, cap) : std::numeric_limits<int>::max();
    int width = headWidth;
    for (int64_t r = 0; r < rows && width < most; ++r)
      width = std::max(width, fm.horizontalAdvance(qs(grid::displayCell(*rows_, r, k - 1, locale_))) + 16);
    width = std::clamp(width, kMinimumColumn, most);
    needs.natural.push_back(width);
    // A free text no longer than a line's worth (a name, a remark) is read whole, or
    // it loses its sense ("Ustrd matchscore: 10…"); only a longer one (a description)
    // gives up width, down to a readable minimum.
    needs.least.push_back(freeText && width > line ? std::max(headWidth, kMinimumFreeText) : width);
    needs.freeText.push_back(freeText);
  }
  return needs;
}

void KVXWindowDetails::widenForColumns() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The frame the window manager adds around the window.
  constexpr int kFrame = 12;
  const int room = screen->availableGeometry().width() - kFrame;
  const ColumnNeeds needs = columnNeeds(room);
  int total = listExtra();
  for (int w : needs.natural) total += w;
  if (total > width()) resize(std::min(total, std::max(width(), room)), height());
}

// Each column as wide as its heading and the texts it shows in its first rows need,
// no free text wider than the list itself (an account, or a list of accounts, is
// shown whole however wide). Where the columns together are wider than the
// list, the free texts longer than a line's worth (descriptions, the longest names)
// give up their width first, the widest first, down to a readable minimum, so that
// the figures, codes, dates and accounts beside them stay whole and in view; a text
// cut so shows the rest as its tooltip. Where even that does not bring every column
// into view, nothing is narrowed for it: the list scrolls, and every figure,
// account, name and remark is shown whole; only a text longer than a line's worth
// keeps to that width.
void KVXWindowDetails::fitColumns() {
  // The list spans the window's width (it is laid out after this).
  const int widest = std::max(kMinimumColumn, width() - listExtra());
  const ColumnNeeds needs = columnNeeds(widest);
  int leastTotal = 0;
  for (int w : needs.least) leastTotal += w;
  std::vector<int> widths;
  if (leastTotal <= widest) {
    widths = grid::sharedColumnWidths(needs.natural, needs.least, widest);
  } else {
    const int line = lineOfText(QFontMetrics(LBdetails->font()));
    for (size_t c = 0; c < needs.natural.size(); ++c)
      widths.push_back(needs.freeText[c] ? std::min(needs.natural[c], std::max(needs.least[c], line))
                                         : needs.natural[c]);
  }
  for (size_t c = 0; c < widths.size(); ++c) LBdetails->setColumnWidth(static_cast<int>(c), widths[c]);
}

void KVXWindowDetails::showTotalRow() {
  if (!model_) return;
  LBnrShows->setText(qs(model_->pager().counterText()));
  layoutControls();  // a longer count may need a wider box
}

void KVXWindowDetails::layoutControls() {
  const int w = width();
  const int h = height();
  // Anchored to the bottom and, where the layout stretches, to the right.
  LBdetails->setGeometry(0, 0, w, h - (verdictShown_ ? kHeight - 225 : kHeight - 306));
  RoundRecEXTRA->setGeometry(8, h - (kHeight - 237), w - (kWidth - 739), 76);
  LBextra->setGeometry(13, 7, RoundRecEXTRA->width() - 24, 69 - 8);
  PBok->setGeometry(37, h - (kHeight - 337), 164, 32);
  RoundRectangleShow->setGeometry(231, h - (kHeight - 325), w - (kWidth - 283), 63);
  PBopslaanODS->setGeometry(w - (kWidth - 546), h - (kHeight - 337), 168, 32);
  // A window narrower than designed (a small screen) still shows the counter whole.
  WidenBetween(PBok, RoundRectangleShow, PBopslaanODS,
               std::max(LBshowed->sizeHint().width(), LBnrShows->sizeHint().width()) + 16);
  LBshowed->setGeometry(8, 4, RoundRectangleShow->width() - 16, 20);
  LBnrShows->setGeometry(8, 30, RoundRectangleShow->width() - 16, 26);
}

void KVXWindowDetails::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutControls();
}

// The size is stored once, as the window closes: the next grid opens with it.
void KVXWindowDetails::closeEvent(QCloseEvent* event) {
  // The grids opened from this one go first: each ends its own wait.
  for (KVXWindowDetails* child : findChildren<KVXWindowDetails*>(Qt::FindDirectChildrenOnly))
    if (child->isVisible()) child->close();
  RIVIruFUNCT::SetALGEMEEN("WDETwidth", std::to_string(width()));
  RIVIruFUNCT::SetALGEMEEN("WDETheight", std::to_string(height()));
  QWidget::closeEvent(event);
  emit closed();
}

void KVXWindowDetails::exec() {
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  connect(this, &KVXWindowDetails::closed, &loop, &QEventLoop::quit);
  show();
  if (isVisible()) loop.exec(QEventLoop::DialogExec);
}

bool KVXWindowDetails::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LBdetails->viewport() && event->type() == QEvent::MouseButtonPress) {
    const QModelIndex index = LBdetails->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (index.isValid()) LBdetails_CellClick(index.row(), index.column());
  }
  if (watched == LBdetails->viewport() && event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = LBdetails->indexAt(help->pos());
    const QString tip = index.isValid() ? cellTip(index.row(), index.column()) : QString();
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, LBdetails->viewport(), LBdetails->visualRect(index));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QString KVXWindowDetails::cellTip(int row, int column) const {
  if (!model_) return {};
  const QModelIndex index = model_->index(row, column);
  if (!index.isValid()) return {};
  const QString own = model_->data(index, Qt::ToolTipRole).toString();
  if (!own.isEmpty()) return own;
  const QString shown = model_->data(index, Qt::DisplayRole).toString();
  // The cell's text margins, as the column widths allow for them.
  const int room = LBdetails->columnWidth(column) - 12;
  return QFontMetrics(LBdetails->font()).horizontalAdvance(shown) > room ? shown : QString();
}

std::string KVXWindowDetails::heading(int64_t column) const {
  if (column < 0 || column >= DataSetAdd->colcount) return {};
  return DataSetAdd->GetHead(column + 1);
}

// ---- context menu ----

void KVXWindowDetails::LBdetails_CellClick(int64_t row, int64_t column) {
  iRowClick = row;
  iColClick = column;
}

QMenu* KVXWindowDetails::LBdetails_ConstructContextualMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName("LBdetailsMenu");
  for (const grid::MenuEntry& entry : grid::contextMenu(heading(iColClick))) {
    if (entry.action == grid::GridAction::None) {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(qs(entry.caption));
    item->setData(static_cast<int>(entry.action));
  }
  return menu;
}

void KVXWindowDetails::LBdetails_ContextualMenuAction(const QAction* item) {
  if (!item || !item->data().isValid()) return;
  runAction(grid::actionFromData(item->data().toInt()));
}

void KVXWindowDetails::runAction(grid::GridAction action) {
  using grid::GridAction;
  const grid::RowSource& data = *rows_;
  // The recorded cell may lie outside the data (a menu on a grid without rows):
  // the builders then answer nothing and the action does nothing.
  const bool cellValid = data.validCell(iRowClick, iColClick);
  const std::string cell = cellValid ? data.cell(iRowClick, iColClick) : std::string();
  auto toClipboard = [](const std::optional<std::string>& text) {
    if (text) QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
  };
  switch (action) {
    case GridAction::CopyGrid: {
      auto copied = std::make_shared<std::optional<std::string>>();
      if (overAllRows([copied, rows = rows_, locale = locale_](grid::TaskContext* task) {
            *copied = grid::copyGridText(*rows, locale, task);
          }))
        toClipboard(*copied);
      break;
    }
    case GridAction::CopyRow:
      toClipboard(grid::copyRowText(data, iRowClick, locale_));
      break;
    case GridAction::CopyCell:
      toClipboard(grid::copyCellText(data, iRowClick, iColClick, locale_));
      break;
    case GridAction::QuickFilter: {
      if (iColClick < 0 || iColClick >= data.columnCount()) break;
      const int64_t column = iColClick;
      RIVIruFUNCT::sSHARE = grid::quickFilterPrompt(heading(column));
      RIVIruFUNCT::sVALUE.clear();
      windows_.AskTextInput(this);
      if (!RIVIruFUNCT::sSHARE.empty()) QuickFilterdataSet(RIVIruFUNCT::sSHARE, column);
      break;
    }
    case GridAction::Search:
      RIVIruFUNCT::sSHARE = grid::searchPrompt();
      RIVIruFUNCT::sVALUE.clear();
      windows_.AskTextInput(this);
      if (!RIVIruFUNCT::sSHARE.empty()) SearchINdataSet(RIVIruFUNCT::sSHARE);
      break;
    case GridAction::Sums:
      sumCols();
      break;
    case GridAction::IbanCheck:
      for (const std::string& message : grid::ibanCheckMessages(data, iRowClick)) desktop_.message(this, qs(message));
      break;
    case GridAction::FindIban:
      if (cellValid) desktop_.message(this, qs(grid::findIbanMessage(cell)));
      break;
    case GridAction::TaxReference:
      if (!cellValid) break;
      if (const auto report = grid::taxReferenceReport(cell)) {
        RIVIruFUNCT::sSHARE = *report;
        windows_.ShowExtraInformation(this, qs(*report).replace('|', '\n'));
      }
      break;
    case GridAction::None:
      break;
  }
}

// ---- derived results and drill-downs ----

void KVXWindowDetails::openDerived(grid::DerivedResult result) {
  RIVIruFUNCT::Dshare = std::move(result.data);
  RIVIruFUNCT::DshareRows = std::move(result.rows);
  RIVIruFUNCT::sInstruct = "1";
  RIVIruFUNCT::sWindowName = result.windowName;
  windows_.ShowResultGrid(this);
}

bool KVXWindowDetails::overAllRows(const std::function<void(grid::TaskContext*)>& work) {
  if (!rows_->readsTheDataSet()) {
    work(nullptr);
    return true;
  }
  const TaskEnd end = RunTaskWindowWhenLong(this, kTaskListRows, [work](grid::TaskContext& task) {
    work(&task);
    return std::shared_ptr<Dataset>();
  });
  if (end.status == grid::TaskStatus::Failed) desktop_.message(this, qs(end.message));
  return end.status == grid::TaskStatus::Done;
}

void KVXWindowDetails::derive(const std::function<grid::DerivedResult(grid::TaskContext*)>& work) {
  // Shared with the task: a cancelled task may still end after this has returned.
  auto result = std::make_shared<grid::DerivedResult>();
  if (overAllRows([result, work](grid::TaskContext* task) { *result = work(task); })) openDerived(std::move(*result));
}

void KVXWindowDetails::sumCols() {
  derive([rows = rows_](grid::TaskContext* task) { return rows->sums(task); });
}

void KVXWindowDetails::SearchINdataSet(const std::string& text) {
  derive([rows = rows_, text](grid::TaskContext* task) { return rows->search(text, task); });
}

void KVXWindowDetails::QuickFilterdataSet(const std::string& value, int64_t column) {
  derive([rows = rows_, value, column](grid::TaskContext* task) { return rows->quickFilter(value, column, task); });
}

void KVXWindowDetails::LBdetails_DoubleClick(int64_t row, int64_t column) {
  const QModelIndex current = LBdetails->currentIndex();
  const int64_t selected = current.isValid() ? current.row() : row;
  // Shared with the task: a cancelled task may still end after this has returned.
  auto lists = std::make_shared<std::vector<Pelterix::ResultList>>();
  // The drill-downs of a list read from the data set read it again, off this thread.
  if (!overAllRows([lists, rows = rows_, row, column, selected, title = sTitle, module = drillDowns_](grid::TaskContext*) {
        *lists = grid::drillDown(*rows, row, column, selected, title, *module);
      }))
    return;
  for (const Pelterix::ResultList& result : *lists) {
    RIVIruFUNCT::HandOver(result);
    windows_.ShowResultGrid(this);
  }
}

// ---- export ----

void KVXWindowDetails::PBopslaanODS_Action() {
  const bool ods = RIVIruFUNCT::bODS.load();
  QString folder = qs(RIVIruFUNCT::sGetALGEMEEN("SaveFolder"));
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString proposed = folder + "/" + (ods ? "ExportDetails.ods" : "ExportDetails.xlsx");
  const QString chosen = chooseExportFile(this, proposed, ods);
  if (chosen.isEmpty()) return;
  const std::filesystem::path file(chosen.toStdString());
  RIVIruFUNCT::SetALGEMEEN("SaveFolder", file.parent_path().string());
  RIVIruFUNCT::Dshare = DataSetAdd;
  RIVIruFUNCT::DshareRows = rows_->readsTheDataSet() ? rows_ : nullptr;
  RIVIruFUNCT::Fshare = file;
  RIVIruFUNCT::iTaskprogressBar = 2;
  windows_.RunTaskWindow(this);
  // The next grid opens on a list of its own.
  RIVIruFUNCT::DshareRows.reset();
}

}  // namespace tallymar::gui
