#include "gui/filter/value_picker_window.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "filters/value_display.h"
#include "filters/value_picker.h"
#include "gui/escape_key.h"
#include "gui/filter/filter_dialog.h"
#include "gui/screen_fit.h"
#include "store/program/modules.h"

namespace tallymar::gui {

namespace {
QString text(int number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }

QTreeWidget* valueList(QWidget* parent, int l, int t, int w, int h) {
  auto* list = new QTreeWidget(parent);
  list->setGeometry(l, t, w, h);
  list->setColumnCount(1);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A value wider than the list is read whole: the list scrolls sideways for it.
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->header()->setStretchLastSection(true);
  list->setUniformRowHeights(true);
  return list;
}

// How many of the longest values are measured, beside the first rows: a list of a
// million values is not measured whole.
constexpr size_t kLongestMeasured = 200;
constexpr size_t kFirstMeasured = 1000;

// The column as wide as its widest value (the longest in characters measured in
// the list's font), and never narrower than the list.
void fitColumn(QTreeWidget* list, const QStringList& texts) {
  std::vector<qsizetype> order(static_cast<size_t>(texts.size()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<qsizetype>(i);
  const size_t longest = std::min(order.size(), kLongestMeasured);
  std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(longest), order.end(),
                   [&](qsizetype a, qsizetype b) { return texts[a].size() > texts[b].size(); });
  const QFontMetrics fm(list->font());
  int widest = fm.horizontalAdvance(list->headerItem()->text(0));
  for (size_t i = 0; i < longest; ++i) widest = std::max(widest, fm.horizontalAdvance(texts[order[i]]));
  for (qsizetype i = 0; i < std::min<qsizetype>(texts.size(), kFirstMeasured); ++i)
    widest = std::max(widest, fm.horizontalAdvance(texts[i]));
  const int room = list->width() - 2 * list->frameWidth() - list->verticalScrollBar()->sizeHint().width();
  // The item's margins either side of its text.
  list->setColumnWidth(0, std::max(room, widest + 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12));
}

QPushButton* button(QWidget* parent, const char* caption, int l, int t, int w, int h) {
  auto* pb = new QPushButton(caption, parent);
  pb->setGeometry(l, t, w, h);
  pb->setAutoDefault(false);
  return pb;
}

// The stored value of a row rides along with the text it is shown as.
constexpr int kStoredRole = Qt::UserRole;

void fill(QTreeWidget* list, const std::vector<std::string>& rows, const std::function<QString(const std::string&)>& shown,
          bool amounts) {
  list->clear();
  QList<QTreeWidgetItem*> items;
  QStringList texts;
  items.reserve(static_cast<qsizetype>(rows.size()));
  texts.reserve(static_cast<qsizetype>(rows.size()));
  for (const auto& r : rows) {
    const QString stored = QString::fromStdString(r);
    auto* item = new QTreeWidgetItem(QStringList{shown(r)});
    item->setData(0, kStoredRole, stored);
    // Amounts line up on their last digit, as in a column of figures.
    if (amounts) item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    // A value wider than its list is read whole in its tooltip.
    item->setToolTip(0, item->text(0));
    texts << item->text(0);
    items << item;
  }
  list->addTopLevelItems(items);
  fitColumn(list, texts);
}
}  // namespace

std::vector<std::string> listRows(const QTreeWidget* list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    const QVariant stored = item->data(0, kStoredRole);
    rows.push_back((stored.isValid() ? stored.toString() : item->text(0)).toStdString());
  }
  return rows;
}

std::vector<int> listSelection(const QTreeWidget* list) {
  std::vector<int> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->isSelected()) rows.push_back(i);
  }
  return rows;
}

ValuePickerWindow::ValuePickerWindow(QWidget* filterDialog, const std::string& table, const std::string& column,
                                     std::string& result)
    : QDialog(filterDialog), result_(result) {
  setWindowTitle("Untitled");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  KeepOpenOnEscape(this);
  setFixedSize(550, 548);
  LBuniekwaarde = valueList(this, 20, 56, 190, 365);
  LBfilter = valueList(this, 333, 56, 197, 365);
  LBwaarden = new QLabel("Waarden", this);
  LBwaarden->setGeometry(20, 34, 100, 20);
  LBfil = new QLabel("Filter", this);
  LBfil->setGeometry(333, 34, 100, 20);
  PBok = button(this, "OK", 70, 463, 140, 42);
  PBannuleren = button(this, "Annuleren", 315, 463, 140, 42);
  PBremoveField = button(this, ">>", 231, 66, 80, 22);
  PBaddField = button(this, "<<", 231, 111, 80, 22);
  KeepInButtonRow({PBok, PBannuleren});
  connect(PBok, &QPushButton::clicked, this, [this] { PBok_Action(); });
  connect(PBannuleren, &QPushButton::clicked, this, [this] { PBannuleren_Action(); });
  connect(PBremoveField, &QPushButton::clicked, this, [this] { PBremoveField_Action(); });
  connect(PBaddField, &QPushButton::clicked, this, [this] { PBaddField_Action(); });

  CentreOver(this, filterDialog, 0);
  LBuniekwaarde->setHeaderLabels({text(212)});
  LBfilter->setHeaderLabels({text(212)});
  fitColumn(LBuniekwaarde, {});
  fitColumn(LBfilter, {});
  PBannuleren->setText(text(207));
  PBok->setText(text(208));
  LBwaarden->setText(text(213));
  LBfil->setText(text(155));
  // Amounts read as amounts, with the decimals of the data set's currency; every
  // other value as stored.
  amounts_ = filters::isAmountColumn(table, column);
  if (amounts_) {
    const int decimals = filters::currencyDecimals(RIVIruFUNCT::sValuta);
    const platform::NumberLocale locale = platform::userNumberLocale();
    shown_ = [decimals, locale](const std::string& stored) {
      return QString::fromStdString(filters::amountDisplayText(stored, decimals, locale));
    };
  } else {
    shown_ = [](const std::string& stored) { return QString::fromStdString(stored); };
  }
  if (table.empty() || column.empty()) return;
  try {
    // The column and table are checked against the data set's real columns there.
    fill(LBuniekwaarde, filters::distinctColumnValues(table, column), shown_, amounts_);
  } catch (const std::exception&) {
    // No values to offer: the lists stay empty and OK hands nothing back.
  }
}

bool ValuePickerWindow::arrangeCompactly(const QSize& room) {
  constexpr int kGap = 12;  // between the lists and the buttons, and below the buttons
  // A list keeps room for its header, a few values and its sideways scroll bar.
  const int fewest = LBuniekwaarde->header()->sizeHint().height() + 5 * LBuniekwaarde->fontMetrics().height() +
                     LBuniekwaarde->horizontalScrollBar()->sizeHint().height() + 2 * LBuniekwaarde->frameWidth();
  const int top = std::max(LBuniekwaarde->y(), LBfilter->y());
  const int buttons = std::max(PBok->height(), PBannuleren->height());
  const int listHeight = room.height() - top - 2 * kGap - buttons;
  if (width() > room.width() || listHeight < fewest) return false;
  for (QTreeWidget* list : {LBuniekwaarde, LBfilter}) list->resize(list->width(), std::min(list->height(), listHeight));
  const int buttonsTop = top + std::max(LBuniekwaarde->height(), LBfilter->height()) + kGap;
  for (QPushButton* b : {PBok, PBannuleren}) b->move(b->x(), buttonsTop);
  setFixedSize(width(), buttonsTop + buttons + kGap);
  return true;
}

void ValuePickerWindow::move(QTreeWidget* from, QTreeWidget* to) {
  std::vector<std::string> source = listRows(from), target = listRows(to);
  filters::moveSelected(source, target, listSelection(from));
  fill(from, source, shown_, amounts_);
  fill(to, target, shown_, amounts_);
}

void ValuePickerWindow::PBremoveField_Action() { move(LBuniekwaarde, LBfilter); }
void ValuePickerWindow::PBaddField_Action() { move(LBfilter, LBuniekwaarde); }

void ValuePickerWindow::PBok_Action() {
  result_ = filters::pickedText(listRows(LBfilter), listRows(LBuniekwaarde), listSelection(LBuniekwaarde));
  accept();
}

void ValuePickerWindow::PBannuleren_Action() { reject(); }

}  // namespace tallymar::gui
