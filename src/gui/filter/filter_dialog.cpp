/*
 * Shows a filter or pivot definition and passes the user's edits to a model, which holds the real
 * state. Most handlers follow one path: read the widgets, change the model, then let render()
 * refill the controls from it; a flag and signal blockers keep such refills from being taken for
 * edits. Other windows are reached through replaceable functions and exchange text through the
 * shared RIVIruFUNCT variables, so a value must be set just before a call and read right after it.
 * Closing through done() stores the model in that shared state.
 */
#include "gui/filter/filter_dialog.h"

#include "gui/escape_key.h"
#include "gui/hand_over.h"
#include "gui/task/text_input.h"

#include <QAbstractItemModel>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>

#include "gui/desktop.h"
#include "gui/filter/saved_filters_window.h"
#include "gui/filter/value_picker_window.h"
#include "gui/screen_fit.h"
#include "gui/window_factory.h"
#include "store/program/modules.h"

namespace tallymar::gui {

namespace {

QString text(int number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }
QString q(const std::string& s) { return QString::fromStdString(s); }

// Refills without announcing a change of choice, so the handlers connected to the box stay quiet.
// A `current` of -1 leaves nothing chosen.
void fillCombo(QComboBox* box, const std::vector<std::string>& rows, int64_t current) {
  const QSignalBlocker block(box);
  box->clear();
  for (const auto& r : rows) box->addItem(q(r));
  box->setCurrentIndex(static_cast<int>(current));
}

// The list's model keeps its signals: the view lays its rows out from them, and a
// refill it does not hear of stays blank until the view is shown anew. A move the
// refill makes is no edit of the user's (render() guards against it).
void fillList(QListWidget* list, const std::vector<std::string>& rows) {
  list->clear();
  for (const auto& r : rows) list->addItem(q(r));
}

// Walks the list from top to bottom, so the row numbers come out ascending whatever order the user
// clicked in.
std::vector<int> selectedRows(const QListWidget* list) {
  std::vector<int> rows;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->isSelected()) rows.push_back(i);
  }
  return rows;
}

}  // namespace

// The dialog needs its final size before this call. Over a window at left 100 and 1000 wide, a
// dialog of 920 lands at 140; over one at 0 and 800 wide the result is -60, which is replaced.
// Without a window to centre on, the dialog stays where it is.
void CentreOver(QWidget* dialog, const QWidget* over, int negativeTo) {
  if (!over) return;
  const QRect o = over->window()->geometry();
  int left = static_cast<int>(o.left() + (o.width() - dialog->width()) / 2.0);
  int top = static_cast<int>(o.top() + (o.height() - dialog->height()) / 2.0);
  if (left < 0) left = negativeTo;
  if (top < 0) top = negativeTo;
  dialog->move(left, top);
}

// The factory and desktop are kept as references and must outlive the dialog. Controls are created
// before captions are set, since their pointers are null until then, and the model is restored
// last, so that render() finds complete controls.
FilterDialog::FilterDialog(WindowFactory& windows, Desktop& desktop, QWidget* mainWindow, Openers openers)
    : QDialog(mainWindow),
      windows_(windows),
      desktop_(desktop),
      openers_(std::move(openers)),
      model_(RIVIruFUNCT::DataSetFile()) {
  // Each opener is defaulted on its own, so a caller can replace one and keep the others.
  if (!openers_.askLine) openers_.askLine = AskTextFromHandOver;
  if (!openers_.savedFilters) {
    openers_.savedFilters = [this](QWidget* parent) {
      SavedFiltersWindow window(desktop_, parent);
      window.exec();
    };
  }
  if (!openers_.valuePicker) {
    openers_.valuePicker = [](FilterDialog& dialog) {
      ValuePickerWindow picker(&dialog, dialog.sTabel(), dialog.chosenField(), dialog.sFilter);
      picker.exec();
    };
  }
  setWindowTitle("Tallymar - Filter");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  KeepOpenOnEscape(this);
  setFixedSize(920, 602);
  createControls();

  // Open: placement, the fixed popups, the captions, then the model's restore.
  CentreOver(this, mainWindow, 50);
  LBfilter->setHeaderLabels({text(212), text(215), text(214)});
  // Two columns of 137 pixels (687 * 20 / 100, rounded down); the last column stretches over the
  // rest.
  LBfilter->setColumnWidth(0, 687 * 20 / 100);
  LBfilter->setColumnWidth(1, 687 * 20 / 100);
  fillCombo(POPMbewerking, {}, -1);
  for (int n = 311; n <= 316; ++n) POPMbewerking->addItem(text(n));
  {
    // A combo box makes the first row added to it current, so the choice is taken back to none
    // after the operations are in.
    const QSignalBlocker block(POPMbewerking);
    POPMbewerking->setCurrentIndex(-1);
  }
  LBtabel->setText(text(178));
  LBveld->setText(text(212) + ":");
  LBfilters->setText(text(155) + ":");
  PBtoevoegen->setText(text(205));
  PBremove->setText(text(206));
  PBuitvoeren->setText(text(209));
  PBannuleren->setText(text(207));
  PBselWaarde->setText(text(211));
  LBveldaan->setText(text(184));
  LBvelduit->setText(text(185));
  LBkolom->setText(text(180));
  LBrij->setText(text(181));
  LBwaarde->setText(text(182));
  LBberwerking->setText(text(183));
  // Must follow the caption texts above, because it measures them.
  fitPivotLabels();
  RBfilter->setText(text(151));
  RBdraaitabel->setText(text(152));
  PBsaveFILTER->setText(text(250));
  PBloadFILTER->setText(text(251));
  // Measures the two mode captions, so it comes after their texts and after the bold font set in
  // createControls().
  fitModeChoices();
  model_.restoreFromHandOver();
  render();
}

// Repeats what done() does, for a dialog that is destroyed without having been closed.
FilterDialog::~FilterDialog() { filters::SetOpenFilterDialogTable(""); }

// Builds the controls at fixed places with provisional captions, and connects them at the end, so
// that the initial choices made here reach no handler.
void FilterDialog::createControls() {
  auto label = [](QWidget* parent, const char* caption, int l, int t, int w, int h) {
    auto* lb = new QLabel(QString::fromUtf8(caption), parent);
    lb->setGeometry(l, t, w, h);
    return lb;
  };
  auto button = [](QWidget* parent, const char* caption, int l, int t, int w, int h) {
    auto* pb = new QPushButton(QString::fromUtf8(caption), parent);
    pb->setGeometry(l, t, w, h);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // one.
    pb->setAutoDefault(false);
    return pb;
  };
  auto combo = [](QWidget* parent, int l, int t, int w, int h) {
    auto* cb = new QComboBox(parent);
    // The height is raised to at least 24: the callers that ask for 22 get 24.
    cb->setGeometry(l, t, w, std::max(h, 24));
    return cb;
  };

  POPMtabel = combo(this, 215, 20, 161, 22);
  LBtabel = label(this, "Selecteer tabel", 33, 21, 162, 20);
  LBfilter = new QTreeWidget(this);
  LBfilter->setGeometry(33, 136, 687, 195);
  LBfilter->setColumnCount(3);
  LBfilter->setRootIsDecorated(false);
  LBfilter->setSelectionMode(QAbstractItemView::SingleSelection);
  LBfilter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LBfilter->header()->setStretchLastSection(true);
  LBfilter->header()->setSectionsMovable(false);
  POPMveld = combo(this, 33, 86, 170, 22);
  LBveld = label(this, "Veld:", 33, 60, 100, 20);
  POPMbewerking = combo(this, 253, 86, 170, 22);
  TFfilterwaarde = new QLineEdit(this);
  TFfilterwaarde->setGeometry(457, 86, 239, 24);
  LBsoort = label(this, "Operator:", 253, 60, 100, 20);
  LBfilters = label(this, "Filter:", 457, 60, 100, 20);
  PBtoevoegen = button(this, "Toevoegen", 739, 136, 149, 33);
  PBremove = button(this, "Verwijderen", 739, 188, 149, 33);
  PBuitvoeren = button(this, "Uitvoeren", 682, 480, 158, 37);
  PBannuleren = button(this, "Annuleren", 682, 529, 158, 34);
  PBselWaarde = button(this, "Selecteer waarden", 708, 86, 180, 24);
  KeepInButtonRow({PBuitvoeren, PBannuleren});
  CBamt2saldo = new QCheckBox("amnt naar Saldo", this);
  CBamt2saldo->setGeometry(658, 352, 200, 20);
  CBamt2saldo->setChecked(true);
  // Stays hidden; render() keeps its tick equal to the model's amtAsSaldo.
  CBamt2saldo->setVisible(false);

  PPFilterDraai = new QStackedWidget(this);
  PPFilterDraai->setGeometry(20, 343, 626, 252);
  // Pages hold their controls at window coordinates less the panel's origin.
  auto* page0 = new QWidget;
  auto* page1 = new QWidget;
  PPFilterDraai->addWidget(page0);
  PPFilterDraai->addWidget(page1);
  // The panel's origin in the window. A list meant for window position (40, 384) is thus placed at
  // (20, 41) on its page.
  const int ox = 20, oy = 343;
  ListBveldenAAN = new QListWidget(page0);
  ListBveldenAAN->setGeometry(40 - ox, 384 - oy, 225, 190);
  ListBveldenAAN->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Dragging within this list changes the order of the output fields; takeFieldOrder() picks up
  // the result.
  ListBveldenAAN->setDragDropMode(QAbstractItemView::InternalMove);
  LBveldaan = label(page0, "Geselecteerde velden:", 40 - ox, 352 - oy, 225, 20);
  PBremoveField = button(page0, ">>", 283 - ox, 398 - oy, 80, 22);
  PBaddField = button(page0, "<<", 283 - ox, 435 - oy, 80, 22);
  PBremoveall = button(page0, ">>>>", 283 - ox, 471 - oy, 80, 22);
  PBaddAll = button(page0, "<<<<", 284 - ox, 508 - oy, 80, 22);
  LBvelduit = label(page0, "Niet geselecteerde velden:", 375 - ox, 352 - oy, 243, 20);
  ListBveldenUIT = new QListWidget(page0);
  ListBveldenUIT->setGeometry(379 - ox, 384 - oy, 226, 191);
  ListBveldenUIT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBveldenUIT->setDragEnabled(true);
  ListBveldenUIT->setDragDropMode(QAbstractItemView::DragOnly);
  LBkolom = label(page1, "Selecteer kolomveld", 40 - ox, 378 - oy, 222, 20);
  LBrij = label(page1, "Selecteer rijveld", 40 - ox, 422 - oy, 222, 20);
  LBwaarde = label(page1, "Selecteer waarde", 40 - ox, 474 - oy, 222, 20);
  LBberwerking = label(page1, "Selecteer bewerking", 40 - ox, 517 - oy, 222, 20);
  PMdraaiCOL = combo(page1, 274 - ox, 375 - oy, 200, 24);
  PMdraaiROW = combo(page1, 274 - ox, 422 - oy, 200, 24);
  PMdraaiVALUE = combo(page1, 274 - ox, 471 - oy, 200, 24);
  PMdraaiBEWERKING = combo(page1, 274 - ox, 517 - oy, 200, 24);
  // Filled once, as these rows do not depend on the table; render() sets just the choice.
  fillCombo(PMdraaiBEWERKING, filters::AggregateRows(), 0);

  RBfilter = new QRadioButton("Filtermodus", this);
  RBfilter->setGeometry(471, 21, 199, 20);
  RBdraaitabel = new QRadioButton("Draaitabelmodus", this);
  RBdraaitabel->setGeometry(689, 21, 151, 20);
  QFont bold = RBfilter->font();
  bold.setBold(true);
  RBfilter->setFont(bold);
  RBdraaitabel->setFont(bold);
  RBfilter->setChecked(true);
  PBsaveFILTER = button(this, "Filter opslaan", 739, 251, 149, 33);
  PBloadFILTER = button(this, "Filter laden", 740, 296, 148, 33);

  // Each call places its second control directly after its first, so the calls must run in this
  // order to form one chain.
  setTabOrder(POPMtabel, LBfilter);
  setTabOrder(LBfilter, POPMveld);
  setTabOrder(POPMveld, POPMbewerking);
  setTabOrder(POPMbewerking, TFfilterwaarde);
  setTabOrder(TFfilterwaarde, PBtoevoegen);
  setTabOrder(PBtoevoegen, PBremove);
  setTabOrder(PBremove, PBuitvoeren);
  setTabOrder(PBuitvoeren, PBannuleren);
  setTabOrder(PBannuleren, PBselWaarde);
  setTabOrder(PBselWaarde, PPFilterDraai);
  setTabOrder(PPFilterDraai, RBfilter);
  setTabOrder(RBfilter, RBdraaitabel);
  setTabOrder(RBdraaitabel, PBsaveFILTER);
  setTabOrder(PBsaveFILTER, PBloadFILTER);

  connect(POPMtabel, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (rendering_) return;
    model_.changeTable(index);
    render();
  });
  connect(PBtoevoegen, &QPushButton::clicked, this, [this] { PBtoevoegen_Action(); });
  connect(PBremove, &QPushButton::clicked, this, [this] { PBremove_Action(); });
  connect(PBuitvoeren, &QPushButton::clicked, this, [this] { PBuitvoeren_Action(); });
  connect(PBannuleren, &QPushButton::clicked, this, [this] { PBannuleren_Action(); });
  connect(PBselWaarde, &QPushButton::clicked, this, [this] { PBselWaarde_Action(); });
  connect(PBsaveFILTER, &QPushButton::clicked, this, [this] { PBsaveFILTER_Action(); });
  connect(PBloadFILTER, &QPushButton::clicked, this, [this] { PBloadFILTER_Action(); });
  // The row can serve as index into the model's conditions because render() adds them in the same
  // order.
  connect(LBfilter, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { LBfilter_DoubleClick(LBfilter->indexOfTopLevelItem(item)); });
  // The flag tells the direction: true takes fields out of the selected list, false brings them
  // in.
  connect(PBremoveField, &QPushButton::clicked, this, [this] {
    model_.moveFields(true, selectedRows(ListBveldenAAN));
    render();
  });
  connect(PBaddField, &QPushButton::clicked, this, [this] {
    model_.moveFields(false, selectedRows(ListBveldenUIT));
    render();
  });
  connect(PBremoveall, &QPushButton::clicked, this, [this] {
    model_.moveAllFields(true);
    render();
  });
  connect(PBaddAll, &QPushButton::clicked, this, [this] {
    model_.moveAllFields(false);
    render();
  });
  // Connected to the list's model, which stays the same object when render() clears and refills
  // the list.
  connect(ListBveldenAAN->model(), &QAbstractItemModel::rowsMoved, this, [this] { takeFieldOrder(); });
  // One connection covers both mode buttons: they exclude each other, so choosing the pivot
  // switches this one off and the handler runs with false.
  connect(RBfilter, &QRadioButton::toggled, this, [this](bool on) {
    if (rendering_) return;
    model_.setPivot(!on);
    PPFilterDraai->setCurrentIndex(on ? 0 : 1);
  });
  for (QComboBox* box : {PMdraaiCOL, PMdraaiROW, PMdraaiVALUE, PMdraaiBEWERKING}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this] { takePivotRows(); });
  }
}

// The pivot page's four captions are read whole (longer in French and at a larger
// font than their design places allow): they widen to the longest, and grow to a
// line of their font, and the four choices beside them move right by as much; the
// page has the room.
void FilterDialog::fitPivotLabels() {
  constexpr int kGap = 12;
  const std::initializer_list<QLabel*> labels{LBkolom, LBrij, LBwaarde, LBberwerking};
  const std::initializer_list<QComboBox*> choices{PMdraaiCOL, PMdraaiROW, PMdraaiVALUE, PMdraaiBEWERKING};
  int width = 0;
  // The widest of the four present widths and the four text widths becomes the common width.
  for (QLabel* l : labels) width = std::max({width, l->width(), l->sizeHint().width()});
  for (QLabel* l : labels) {
    const int height = std::max(l->height(), l->sizeHint().height());
    // Extra height is split above and below, keeping the caption level with its choice: growing
    // from 20 to 26 moves it up by 3.
    l->setGeometry(l->x(), l->y() - (height - l->height()) / 2, width, height);
  }
  // With the design width of 222 the sum is 20 + 222 + 12 = 254, exactly where the choices already
  // stand. A caption of 250 moves them to 282.
  const int left = std::max(PMdraaiCOL->x(), LBkolom->x() + width + kGap);
  for (QComboBox* c : choices) c->move(left, c->y());
}

// The two mode choices keep their whole captions (longer in German and French than
// their design places allow): the pivot choice ends at the dialog's right margin at
// the latest, and the filter choice stands before it, both moving left into the free
// room beside the table choice where they need to.
void FilterDialog::fitModeChoices() {
  constexpr int kMargin = 20, kGap = 12;
  const int pivotWidth = std::max(151, RBdraaitabel->sizeHint().width());
  // A caption 151 wide could start at 749, so the design place 689 holds; one 250 wide starts at
  // 650.
  const int pivotLeft = std::min(689, width() - kMargin - pivotWidth);
  RBdraaitabel->setGeometry(pivotLeft, RBdraaitabel->y(), pivotWidth, RBdraaitabel->height());
  const int filterWidth = RBfilter->sizeHint().width();
  // With the pivot choice at 650 and a filter caption of 190, this gives 448 instead of 471. The
  // width set next is at most 199 unless the caption itself needs more, and so keeps clear of the
  // pivot choice.
  const int filterLeft = std::min(471, pivotLeft - kGap - filterWidth);
  RBfilter->setGeometry(filterLeft, RBfilter->y(), std::max(filterWidth, std::min(199, pivotLeft - kGap - filterLeft)),
                        RBfilter->height());
}

// Makes the controls show the model's state. The flag is up during the refill, so handlers that
// test it ignore changes made here. Choices the model does not hold, such as the field and the
// current condition, are remembered and put back.
void FilterDialog::render() {
  rendering_ = true;
  const auto& s = model_.state();
  filters::SetOpenFilterDialogTable(s.sTabel);
  fillCombo(POPMtabel, filters::TableRows(), s.tableIndex);
  {
    // Read before the refill below, which empties the box and loses the choice.
    const QString field = POPMveld->currentText();
    const bool sameColumns = shownColumns_ == s.sSelVelden;
    fillCombo(POPMveld, s.sSelVelden, -1);
    shownColumns_ = s.sSelVelden;
    // The field choice survives a refill of the same columns, not a table change.
    if (sameColumns && !field.isEmpty()) {
      const QSignalBlocker block(POPMveld);
      POPMveld->setCurrentIndex(POPMveld->findText(field));
    }
  }
  fillCombo(PMdraaiCOL, s.sSelVelden, s.colIndex);
  fillCombo(PMdraaiROW, s.sSelVelden, s.rowIndex);
  fillCombo(PMdraaiVALUE, s.sSelVelden, s.valueIndex);
  {
    const QSignalBlocker block(PMdraaiBEWERKING);
    PMdraaiBEWERKING->setCurrentIndex(static_cast<int>(s.aggregateIndex));
  }
  // Remembered as a row number, because clear() deletes the items. After a removal the next
  // condition moves into that row and becomes current; if the last one was removed, nothing is put
  // back.
  const int current = LBfilter->indexOfTopLevelItem(LBfilter->currentItem());
  LBfilter->clear();
  for (const auto& c : s.conditions) {
    LBfilter->addTopLevelItem(new QTreeWidgetItem(QStringList{q(c.Veld), q(c.Conditie), q(c.Waarde)}));
  }
  if (current >= 0 && current < LBfilter->topLevelItemCount()) {
    LBfilter->setCurrentItem(LBfilter->topLevelItem(current));
  }
  fillList(ListBveldenAAN, s.fieldsOn);
  fillList(ListBveldenUIT, s.fieldsOff);
  {
    // With the signals blocked the toggle handler does not run, which is why the page is switched
    // separately below.
    const QSignalBlocker a(RBfilter), b(RBdraaitabel);
    (s.pivot ? RBdraaitabel : RBfilter)->setChecked(true);
  }
  PPFilterDraai->setCurrentIndex(s.pivot ? 1 : 0);
  CBamt2saldo->setChecked(s.amtAsSaldo);
  rendering_ = false;
}

std::string FilterDialog::chosenField() const { return POPMveld->currentText().toStdString(); }

// Hands over the four pivot choices together, as row numbers with -1 for none. Also called before
// a run and on closing, so that the model then matches what the boxes show.
void FilterDialog::takePivotRows() {
  if (rendering_) return;
  model_.setPivotRows(PMdraaiCOL->currentIndex(), PMdraaiROW->currentIndex(), PMdraaiVALUE->currentIndex(),
                      PMdraaiBEWERKING->currentIndex());
}

void FilterDialog::takeFieldOrder() {
  if (rendering_) return;
  std::vector<std::string> order;
  for (int i = 0; i < ListBveldenAAN->count(); ++i) order.push_back(ListBveldenAAN->item(i)->text().toStdString());
  // When the model refuses the order, render() puts its own order back in the list.
  if (!model_.reorderSelectedFields(order)) render();
}

// render() leaves the operation and the typed value alone, and keeps the field while the columns
// are the same, so a similar condition can be added straight away.
void FilterDialog::PBtoevoegen_Action() {
  model_.addCondition(POPMveld->currentText().toStdString(), POPMbewerking->currentText().toStdString(),
                      TFfilterwaarde->text().toStdString());
  render();
}

void FilterDialog::PBremove_Action() {
  // The row is -1 when no condition is current; the model is left to deal with that.
  model_.removeCondition(LBfilter->indexOfTopLevelItem(LBfilter->currentItem()));
  render();
}

void FilterDialog::LBfilter_DoubleClick(int row) {
  // A double click can arrive with row -1, and the index below needs a row that exists.
  if (row < 0 || row >= static_cast<int>(model_.state().conditions.size())) return;
  const std::string value = model_.state().conditions[static_cast<size_t>(row)].Waarde;
  if (value.empty()) return;
  // sSHARE carries the prompt in and the answer out, so it has to be read directly after the call,
  // before another window uses it.
  RIVIruFUNCT::sSHARE = "Pas filter waarde aan";
  RIVIruFUNCT::sVALUE = value;
  openers_.askLine(this);
  if (model_.editConditionValue(row, RIVIruFUNCT::sSHARE)) render();
}

void FilterDialog::PBselWaarde_Action() {
  if (chosenField().empty()) return;
  // Emptied first, so that a value from an earlier pick cannot be mistaken for a new one when the
  // picker leaves nothing.
  sFilter.clear();
  openers_.valuePicker(*this);
  if (!sFilter.empty()) TFfilterwaarde->setText(q(sFilter));
}

void FilterDialog::PBuitvoeren_Action() {
  takePivotRows();
  // The title waits in a local variable and is written after the task window's call returns, so it
  // replaces whatever that call left in sWindowName.
  const std::string title = model_.fillHandOverForRun();
  RIVIruFUNCT::iTaskprogressBar = 1;
  windows_.RunTaskWindow(this);
  RIVIruFUNCT::sWindowName = title;
  accept();
}

// Replaces any result by a new, empty data set and drops its rows, because ShowSmartFilter()
// inspects Dshare after the dialog to decide whether to open the grid.
void FilterDialog::PBannuleren_Action() {
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>();
  RIVIruFUNCT::DshareRows.reset();
  reject();
}

void FilterDialog::PBsaveFILTER_Action() {
  // A filled sSHARE is what puts the saved filters window in saving mode.
  RIVIruFUNCT::sSHARE = filters::toJson(model_.definition());
  openers_.savedFilters(this);
}

void FilterDialog::PBloadFILTER_Action() {
  // An empty sSHARE opens the window for choosing; the chosen definition comes back in the same
  // variable.
  RIVIruFUNCT::sSHARE.clear();
  openers_.savedFilters(this);
  filters::LoadedDefinition loaded;
  try {
    loaded = filters::parseDefinition(RIVIruFUNCT::sSHARE);
  } catch (const filters::DefinitionError&) {
    desktop_.message(this, text(487));
    return;
  }
  // apply() returns the names it passed over. The dialog is redrawn before they are reported, so
  // the loaded filter is already visible behind the message.
  const auto ignored = model_.apply(loaded);
  render();
  if (!ignored.empty()) {
    QStringList names;
    for (const auto& n : ignored) names << q(n);
    desktop_.message(this, text(488) + "\n" + names.join("\n"));
  }
}

// accept() and reject() both end here. The pivot choices go into the model before it is stored,
// and the base class comes last because it hides the dialog and ends exec().
void FilterDialog::done(int result) {
  takePivotRows();
  model_.storeToHandOver();
  filters::SetOpenFilterDialogTable("");
  QDialog::done(result);
}

}  // namespace tallymar::gui
