#include "gui/scope/window_filter.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>
#include <iterator>

#include "gui/escape_key.h"
#include "gui/scope/datepick.h"
#include "gui/scope/placement.h"
#include "gui/screen_fit.h"
#include "gui/text_room.h"
#include "scope/scope.h"
#include "store/program/modules.h"

namespace tallymar::gui {

namespace {
constexpr int kWidth = 626;
constexpr int kHeight = 328;

QString text(int number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }

template <class W>
W* control(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* w = new W(parent);
  w->setObjectName(name);
  w->setGeometry(left, top, width, height);
  return w;
}
// Room a list's cell takes beside its text: its margins either side.
constexpr int kCellRoom = 12;

}  // namespace

WindowFilter::WindowFilter(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName("WindowFilter");
  setWindowTitle("Filter");
  // No close button: the dialog is left through its two buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  KeepOpenOnEscape(this);
  setModal(true);

  LBfilterIBAN = control<QLabel>(this, "LBfilterIBAN", 29, 19, 176, 20);
  LBfilterIBAN->setText("Geselecteerde rekeningen:");
  LBiban = control<QTableWidget>(this, "LBiban", 29, 51, 267, 215);
  LBiban->setColumnCount(1);
  LBiban->horizontalHeader()->hide();
  LBiban->verticalHeader()->hide();
  LBiban->setSelectionMode(QAbstractItemView::SingleSelection);
  LBiban->setSelectionBehavior(QAbstractItemView::SelectRows);
  LBiban->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LBiban->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  LBiban->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LBiban->setSortingEnabled(false);  // row i stays entry i of the scope inputs
  LBiban->setShowGrid(false);
  CBdatum = control<QCheckBox>(this, "CBdatum", 325, 19, 257, 20);
  CBdatum->setText("datumfilter");
  LBstartdd = control<QLabel>(this, "LBstartdd", 332, 70, 100, 20);
  LBstartdd->setText("Startdatum");
  DatepickFieldStart = control<DatepickField>(this, "DatepickFieldStart", 444, 70, 160, 27);
  DatepickFieldStart->setEnabled(false);
  LBeinddd = control<QLabel>(this, "LBeinddd", 332, 124, 100, 20);
  LBeinddd->setText("Einddatum");
  DatepickFieldEind = control<DatepickField>(this, "DatepickFieldEind", 444, 124, 160, 27);
  DatepickFieldEind->setEnabled(false);
  PBannuleren = control<QPushButton>(this, "PBannuleren", 325, 278, 121, 30);
  PBannuleren->setText("Annuleren");
  PBok = control<QPushButton>(this, "PBok", 485, 278, 121, 30);
  PBok->setText("OK");
  // Neither button is the default: Enter does not confirm.
  for (QPushButton* b : {PBok, PBannuleren}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  // Tab goes through the controls in the order they stand: the accounts, the date
  // box, then the buttons below them (the date fields take no keyboard focus). The
  // list passes Tab on rather than going from cell to cell; the arrow keys move
  // within it.
  LBiban->setTabKeyNavigation(false);
  QWidget* const order[] = {LBiban, CBdatum, PBannuleren, PBok};
  for (size_t i = 1; i < std::size(order); ++i)
    setTabOrder(order[i - 1], order[i]);

  KeepInButtonRow({PBannuleren, PBok});
  connect(PBok, &QPushButton::clicked, this, &WindowFilter::PBok_Action);
  connect(PBannuleren, &QPushButton::clicked, this, &WindowFilter::PBannuleren_Action);
  connect(CBdatum, &QCheckBox::toggled, this, &WindowFilter::CBdatum_Action);
  connect(LBiban, &QTableWidget::itemChanged, this, &WindowFilter::LBiban_CheckChanged);

  // Open.
  setFixedSize(kWidth, kHeight);
  const QPoint at = centredOver(mainWindow, size());
  setGeometry(at.x(), at.y(), kWidth, kHeight);
  LBfilterIBAN->setText(text(156) + ":");
  LBstartdd->setText(text(158));
  LBeinddd->setText(text(159));
  PBannuleren->setText(text(207));
  PBok->setText(text(208));
  CBdatum->setText(text(157));
  setWindowTitle(text(155));
  DatepickFieldStart->sTaal = QString::fromStdString(RIVIruFUNCT::sTaal);
  DatepickFieldEind->sTaal = QString::fromStdString(RIVIruFUNCT::sTaal);
  FilterUpdate();
}

void WindowFilter::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The list may have grown for its accounts since its rows took their heights.
  LBiban->resizeRowsToContents();
}

void WindowFilter::FilterUpdate() {
  const QSignalBlocker quiet(LBiban);  // filling is not a change of a mark
  LBiban->clearContents();
  LBiban->setRowCount(0);
  LBiban->setColumnCount(2);
  LBiban->setHorizontalHeaderLabels({"C", "BankAccount"});
  LBiban->horizontalHeader()->show();
  LBiban->horizontalHeader()->setSectionsClickable(false);
  LBiban->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  LBiban->setColumnWidth(0, LBiban->width() / 10);
  LBiban->horizontalHeader()->setStretchLastSection(true);
  const auto& entries = RIVIruFUNCT::sFILTERoptionsIBAN;
  LBiban->setRowCount(static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    const size_t bar = entry.find('|');
    auto* mark = new QTableWidgetItem();
    mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    mark->setCheckState(entry.substr(0, bar) == "1" ? Qt::Checked : Qt::Unchecked);
    // The account as its condition names it: the blanks the stored " | " separator
    // left around it are no part of it.
    auto* account = new QTableWidgetItem(
        bar == std::string::npos ? QString() : QString::fromStdString(entry.substr(bar + 1)).trimmed());
    account->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    LBiban->setItem(static_cast<int>(i), 0, mark);
    LBiban->setItem(static_cast<int>(i), 1, account);
  }
  // Each account on one line, whole: the list says how wide that is, and the dialog
  // grows for it where the desktop's font needs more than the design.
  int widest = 0;
  for (int r = 0; r < LBiban->rowCount(); ++r)
    widest = std::max(widest, LBiban->fontMetrics().horizontalAdvance(LBiban->item(r, 1)->text()));
  NeedsWidthForRows(LBiban, LBiban->columnWidth(0) + widest + kCellRoom + 2 * LBiban->frameWidth() +
                                LBiban->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  LBiban->resizeRowsToContents();
  LBiban->setCurrentItem(nullptr);  // no row stands out before the user picks one

  const QStringList date = QString::fromStdString(RIVIruFUNCT::sFilteroptionDATE).split('|');
  if (date.value(0).compare("true", Qt::CaseInsensitive) == 0) {
    CBdatum->setChecked(true);
    DatepickFieldStart->setDatum(date.value(1));
    DatepickFieldEind->setDatum(date.value(2));
  } else {
    DatepickFieldStart->setDatum(QString::fromStdString(RIVIruFUNCT::sStartDATE));
    DatepickFieldEind->setDatum(QString::fromStdString(RIVIruFUNCT::sEndDATE));
  }
}

// A mark changed, by a click or by the keyboard: the entry of that row follows at
// once, whether or not the dialog is confirmed afterwards.
void WindowFilter::LBiban_CheckChanged(QTableWidgetItem* item) {
  if (!item || item->column() != 0) return;
  auto& entries = RIVIruFUNCT::sFILTERoptionsIBAN;
  const auto row = static_cast<size_t>(item->row());
  if (row >= entries.size()) return;
  entries[row] = scope::toggledEntry(entries[row], item->checkState() == Qt::Checked);
}

void WindowFilter::CBdatum_Action() {
  DatepickFieldStart->setEnabled(CBdatum->isChecked());
  DatepickFieldEind->setEnabled(CBdatum->isChecked());
}

WindowFilter::~WindowFilter() = default;

void WindowFilter::PBok_Action() {
  const scope::ScopeResult result =
      scope::confirmScope(RIVIruFUNCT::sFILTERoptionsIBAN, CBdatum->isChecked(), DatepickFieldStart->sDatum().toStdString(),
                          DatepickFieldEind->sDatum().toStdString());
  scope::applyScope(result);
  accept();
}

void WindowFilter::PBannuleren_Action() { reject(); }

}  // namespace tallymar::gui
