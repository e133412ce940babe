// The smart-filter dialog, its saved filters window and value picker on Qt's
// offscreen platform, over a small data set: controls and combo states at opening,
// the hand-over to the task window, the restore at the next opening, saving and
// loading definitions, and the smart-filter command end to end.
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "filters/filter_dialog_model.h"
#include "grid/row_source.h"
#include "gui/filter/filter_dialog.h"
#include "gui/filter/saved_filters_window.h"
#include "gui/filter/value_picker_window.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/gui_fakes.h"
#include "gui/hand_over.h"
#include "gui/window_factory.h"
#include "platform/number_locale.h"
#include "store/database/db.h"
#include "store/settings/settings.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::gui::FilterDialog;
using tallymar::gui::SavedFiltersWindow;
using tallymar::gui::ValuePickerWindow;

namespace {

// Expected captions come from the program's numbered texts in the language loaded at that moment,
// so call it after LoadTexts and again after a change of language.
QString tekst(int n) { return QString::fromStdString(RIVIruFUNCT::Tekst(n)); }

// Entries come back in popup order, so a position found with indexOf is also the index to pass to
// setCurrentIndex. A name that is absent gives -1, which leaves the popup with nothing chosen.
QStringList items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}
QStringList rows(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}
// The three columns of a row are joined with "|" and a value may hold that sign itself: field Tp
// with value OPBD|CLBD ends in "|OPBD|CLBD". A row of three empty cells reads "||".
QStringList conditionRows(const QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const auto* it = list->topLevelItem(i);
    out << it->text(0) + "|" + it->text(1) + "|" + it->text(2);
  }
  return out;
}

// What the task window saw of the hand-over when the dialog ran it, and the result
// it leaves as a finished query does.
class TaskWindows : public RecordingWindows {
 public:
  int64_t task = 0;
  std::string table;
  std::vector<std::string> veld, op, waarde, fields;
  std::vector<int64_t> pivotRows;
  bool pivot = false;
  std::string colField, aggregate;
  // The result has one column, so this is also its number of rows.
  int resultCells = 2;
  // The base class records the call first. The shared filter state is then copied while the dialog
  // is still inside its run, because part of it is gone once the run ends. Last comes a small
  // result data set in Dshare, where the dialog and the command look for the outcome of a query.
  void RunTaskWindow(QWidget* parent) override {
    RecordingWindows::RunTaskWindow(parent);
    task = RIVIruFUNCT::iTaskprogressBar;
    // This name can be read just while the run lasts: after it, the same call gives an empty
    // string.
    table = tallymar::filters::OpenFilterDialogTable();
    veld = CAMTMT940::filterVELD;
    op = CAMTMT940::filterOPERATOR;
    waarde = CAMTMT940::filterWAARDE;
    fields = CAMTMT940::filterveldenAAN;
    pivotRows = CAMTMT940::filterDRAAIproperties;
    pivot = CAMTMT940::filterDRAAIaan;
    colField = CAMTMT940::filterDRAAIcolField;
    aggregate = CAMTMT940::filterDRAAIbewerkingField;
    auto result = std::make_shared<Dataset>();
    result->AddHead("Nm", kText);
    for (int i = 0; i < resultCells; ++i) result->AppendCell("Jansen");
    result->FinishBulk();
    RIVIruFUNCT::Dshare = result;
  }
};

class FilterDialogTest : public StoreTest {
 protected:
  // Texts are loaded before a dialog is built, since the captions come from them. Later
  // expectations count on these records: three different parties, two DBIT amounts and one CRDT
  // amount, and a single balance. Changing them changes the value picker's lists and the "2 / 2"
  // counter of the end-to-end test.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
    createDataSet();
    addTransaction({{"PartyNm", "Jansen"}, {"Amt", "12.5"}, {"CdtDbtInd", "DBIT"}});
    addTransaction({{"PartyNm", "Albert Heijn"}, {"Amt", "40"}, {"CdtDbtInd", "DBIT"}});
    addTransaction({{"PartyNm", "Werkgever BV"}, {"Amt", "2500"}, {"CdtDbtInd", "CRDT"}});
    addBalance({{"Tp", "OPBD"}, {"Amt", "100"}});
  }
  // The windows and desktop fakes belong to the fixture, so they outlive a dialog held by a local
  // variable in a test, and what they recorded can still be read after the dialog has finished. A
  // test that wants to answer for the value picker, the line question or the saved filters window
  // passes its own openers.
  std::unique_ptr<FilterDialog> open(FilterDialog::Openers openers = {}) {
    return std::make_unique<FilterDialog>(windows, desktop, nullptr, std::move(openers));
  }
  TaskWindows windows;
  FakeDesktop desktop;
};

// In every language each caption is whole: no control is narrower than its text,
// none reaches past the dialog's edge, and the two mode choices lie side by side.
TEST_F(FilterDialogTest, EveryCaptionIsWholeInEachLanguage) {
  for (const char* language : {"NL", "EN", "DE", "FR"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    auto d = open();
    // The filter page is checked first and the pivot page second. The click is not undone within a
    // language; the next language starts with a new dialog.
    for (const bool pivot : {false, true}) {
      if (pivot) d->RBdraaitabel->click();
      QList<QWidget*> captioned;
      for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) captioned << b;
      for (QLabel* l : d->findChildren<QLabel*>()) captioned << l;
      for (QWidget* w : captioned) {
        const QString caption = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                         : qobject_cast<QAbstractButton*>(w)->text();
        // The dialog is not shown here, so isVisible() would be false for all its controls.
        // isVisibleTo() asks whether a control would show once the dialog does, which leaves out
        // the controls of the page that is not in front.
        if (!w->isVisibleTo(d.get()) || caption.isEmpty()) continue;
        SCOPED_TRACE(caption.toStdString());
        EXPECT_GE(w->width(), w->sizeHint().width());
        // Controls may lie inside a page of the stacked widget, so their position is translated to
        // dialog coordinates before it is compared with the dialog's rectangle.
        const QRect inDialog(w->mapTo(d.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(d->rect().contains(inDialog));
      }
    }
    const QRect filter = d->RBfilter->geometry(), pivotChoice = d->RBdraaitabel->geometry();
    EXPECT_FALSE(filter.intersects(pivotChoice));
    EXPECT_FALSE(filter.intersects(d->POPMtabel->geometry()));
  }
}

TEST_F(FilterDialogTest, FirstOpeningControlsAndCombosStartUnchosen) {
  auto d = open();
  EXPECT_EQ(d->windowTitle(), "Tallymar - Filter");
  EXPECT_EQ(d->size(), QSize(920, 602));
  EXPECT_EQ(items(d->POPMtabel), (QStringList{"", "Transactions", "Balansen"}));
  EXPECT_EQ(d->POPMtabel->currentIndex(), 0);
  EXPECT_EQ(d->POPMveld->count(), 0);
  QStringList operators;
  for (int n = 311; n <= 316; ++n) operators << tekst(n);
  EXPECT_EQ(items(d->POPMbewerking), operators);
  // The condition operator starts with nothing chosen, at -1, while the pivot operation below
  // starts at its first entry, "Som".
  EXPECT_EQ(d->POPMbewerking->currentIndex(), -1);
  EXPECT_EQ(items(d->PMdraaiBEWERKING), (QStringList{"Som", "Aantal", "Gemiddeld", "Laagste", "Hoogste"}));
  EXPECT_EQ(d->PMdraaiBEWERKING->currentIndex(), 0);
  EXPECT_TRUE(d->RBfilter->isChecked());
  EXPECT_EQ(d->PPFilterDraai->currentIndex(), 0);
  EXPECT_TRUE(d->CBamt2saldo->isChecked());
  // isHidden() reports a hide set on the control itself; a dialog that has not been shown yet does
  // not make its children hidden in this sense. The box is thus checked and yet out of the user's
  // sight.
  EXPECT_TRUE(d->CBamt2saldo->isHidden());
  EXPECT_EQ(d->LBfilter->columnCount(), 3);
  EXPECT_EQ(d->LBfilter->headerItem()->text(0), tekst(212));
  EXPECT_EQ(d->LBfilter->headerItem()->text(2), tekst(214));
  EXPECT_EQ(d->LBveld->text(), tekst(212) + ":");
  EXPECT_EQ(d->LBsoort->text(), "Operator:");
  EXPECT_EQ(d->PBuitvoeren->text(), tekst(209));
  EXPECT_EQ(d->PBremoveall->text(), ">>>>");
  // Qt makes push buttons in a dialog auto-default unless told otherwise, and Return would then
  // press one of them while the user is typing a value.
  for (auto* b : d->findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();
}

TEST_F(FilterDialogTest, TableChoiceFillsListsAndLeavesFieldPopupsUnchosen) {
  auto d = open();
  d->POPMtabel->setCurrentIndex(2);  // as the user chooses: the change handler runs
  EXPECT_EQ(d->sTabel(), "Balansen");
  EXPECT_EQ(rows(d->ListBveldenAAN).first(), "StmtIBAN");  // table order
  EXPECT_EQ(items(d->POPMveld).first(), "Amt");            // sorted
  // Filling a combo box normally makes its first entry current, so the field popups have to be put
  // back to -1 after they are filled.
  for (auto* box : {d->POPMveld, d->PMdraaiCOL, d->PMdraaiROW, d->PMdraaiVALUE}) EXPECT_EQ(box->currentIndex(), -1);

  d->POPMveld->setCurrentIndex(items(d->POPMveld).indexOf("Tp"));
  d->POPMbewerking->setCurrentIndex(0);
  d->TFfilterwaarde->setText("OPBD|CLBD");
  d->PBtoevoegen->click();
  d->POPMveld->setCurrentIndex(-1);
  d->POPMbewerking->setCurrentIndex(-1);
  d->TFfilterwaarde->clear();
  d->PBtoevoegen->click();  // nothing chosen: a row of empty cells
  EXPECT_EQ(conditionRows(d->LBfilter), (QStringList{"Tp|" + tekst(311) + "|OPBD|CLBD", "||"}));
  d->ListBveldenAAN->item(0)->setSelected(true);
  // Rows 0 and 2 are StmtIBAN and Amt in table order. Both move in one click and keep their order
  // in the other list.
  d->ListBveldenAAN->item(2)->setSelected(true);
  d->PBremoveField->click();
  EXPECT_EQ(rows(d->ListBveldenUIT), (QStringList{"StmtIBAN", "Amt"}));

  d->POPMtabel->setCurrentIndex(1);  // another table discards rows and choices
  EXPECT_EQ(d->LBfilter->topLevelItemCount(), 0);
  EXPECT_EQ(d->ListBveldenUIT->count(), 0);
  EXPECT_EQ(d->POPMveld->currentIndex(), -1);
}

TEST_F(FilterDialogTest, FirstTableChoiceOfAShownDialogDrawsTheFieldLists) {
  // The dialog as a user first sees it: open, no table chosen, lists empty.
  auto d = open();
  // Most of the tests work on a dialog that is never displayed. This one needs a real show,
  // because the lists first get a layout while empty and are filled afterwards.
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  ASSERT_EQ(d->ListBveldenAAN->count(), 0);
  d->POPMtabel->setCurrentIndex(1);
  // Layout and painting are queued, so the event loop has to run before the view can be asked
  // where its rows are.
  QApplication::processEvents();
  ASSERT_GT(d->ListBveldenAAN->count(), 0);
  // The rows are in the list and drawn by its view: the view finds the first row
  // where it draws it.
  const QRect first = d->ListBveldenAAN->visualItemRect(d->ListBveldenAAN->item(0));
  // An empty rectangle has no useful centre, so the lookup by position below would say nothing
  // about the row.
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(d->ListBveldenAAN->itemAt(first.center()), d->ListBveldenAAN->item(0));

  // The same after fields are moved to the other list.
  d->PBremoveall->click();
  QApplication::processEvents();
  ASSERT_GT(d->ListBveldenUIT->count(), 0);
  const QRect moved = d->ListBveldenUIT->visualItemRect(d->ListBveldenUIT->item(0));
  ASSERT_FALSE(moved.isEmpty());
  EXPECT_EQ(d->ListBveldenUIT->itemAt(moved.center()), d->ListBveldenUIT->item(0));
}

// Neither Return nor Escape presses OK or Annuleren of the value picker: pressed in
// each control that Tab reaches, with values chosen and highlighted, the picker stays
// open and picks nothing; OK then picks the chosen values.
TEST_F(FilterDialogTest, ReturnAndEscapeLeaveTheValuePickerOpen) {
  // A text that is no party name tells a result left alone apart from one overwritten with an
  // empty string.
  std::string picked = "earlier";
  ValuePickerWindow picker(nullptr, "Transactions", "PartyNm", picked);
  for (auto* b : picker.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault() || b->autoDefault());
  ASSERT_EQ(picker.LBuniekwaarde->topLevelItemCount(), 3);
  picker.LBuniekwaarde->topLevelItem(0)->setSelected(true);
  picker.PBremoveField->click();  // ">>"
  // Albert Heijn has moved to the chosen list, so row 0 is now Jansen. It is highlighted but not
  // moved, and the final OK must therefore give "Albert Heijn" without Jansen.
  picker.LBuniekwaarde->topLevelItem(0)->setSelected(true);
  bool finished = false;
  // QDialog emits finished for accept and reject alike, so the flag catches a key that presses OK
  // as well as one that cancels.
  QObject::connect(&picker, &QDialog::finished, &picker, [&finished] { finished = true; });
  picker.show();
  picker.activateWindow();
  // Keyboard focus needs an active window; without this wait focusWidget() could still be null.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
  QWidget* const first = QApplication::focusWidget();
  ASSERT_NE(first, nullptr);
  QWidget* at = first;
  int stops = 0;
  // The test stands at the end of the loop because "at" starts out equal to "first". Each round
  // sends the three keys to one control and then tabs on, until focus comes back to the start. The
  // limit of 12 ends the loop if focus never returns there.
  do {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(at, key);
    EXPECT_TRUE(picker.isVisible()) << at->objectName().toStdString();
    QTest::keyClick(at, Qt::Key_Tab);
    at = QApplication::focusWidget();
  } while (at && at != first && ++stops < 12);
  // The count rises only when Tab lands on a control other than the first, so 2 means that at
  // least three controls received the keys.
  EXPECT_GE(stops, 2);
  EXPECT_FALSE(finished);
  EXPECT_EQ(picked, "earlier");
  ASSERT_EQ(picker.LBfilter->topLevelItemCount(), 1);
  QTest::mouseClick(picker.PBok, Qt::LeftButton);
  EXPECT_TRUE(finished);
  EXPECT_EQ(picked, "Albert Heijn");
}

TEST_F(FilterDialogTest, RunHandsTheModelToTheTaskWindowAndTheNextOpeningRestoresIt) {
  auto d = open();
  d->POPMtabel->setCurrentIndex(1);
  d->POPMveld->setCurrentIndex(items(d->POPMveld).indexOf("CdtDbtInd"));
  d->POPMbewerking->setCurrentIndex(0);
  d->TFfilterwaarde->setText("DBIT");
  d->PBtoevoegen->click();
  d->PBremoveall->click();
  // The popup and the list hold the same fields, so the popup's size less one is the last row of
  // the list that just received all fields. Moving that row back leaves exactly one output field.
  d->ListBveldenUIT->item(items(d->POPMveld).size() - 1)->setSelected(true);  // keep one output field
  d->PBaddField->click();
  // Read before the run, as the name to expect in what the task window saw.
  const QString field = rows(d->ListBveldenAAN).first();
  d->PBuitvoeren->click();

  EXPECT_EQ(windows.calls, QStringList{"RunTaskWindow"});
  EXPECT_EQ(windows.task, 1);
  EXPECT_EQ(windows.table, "Transactions");  // the open dialog's table, read during the run
  EXPECT_EQ(windows.veld, std::vector<std::string>{"CdtDbtInd"});
  EXPECT_EQ(windows.op, std::vector<std::string>{tekst(311).toStdString()});
  EXPECT_EQ(windows.waarde, std::vector<std::string>{"DBIT"});
  EXPECT_EQ(windows.fields, std::vector<std::string>{field.toStdString()});
  // The three pivot field popups are unchosen, each -1, and the operation stands at its first
  // entry, 0. They are handed over even though this is a plain filter run.
  EXPECT_EQ(windows.pivotRows, (std::vector<int64_t>{-1, -1, -1, 0}));
  EXPECT_FALSE(windows.pivot);
  // The window name lists a condition as [field|operator|{value}] and ends in a space, which is
  // part of the expected text.
  EXPECT_EQ(RIVIruFUNCT::sWindowName, "Filter op tabel: Transactions [CdtDbtInd|" + tekst(311).toStdString() + "|{DBIT}] ");
  EXPECT_EQ(d->result(), QDialog::Accepted);
  // The dialog object still exists here, so it is the end of the run that clears the table name
  // and not the destructor.
  EXPECT_EQ(tallymar::filters::OpenFilterDialogTable(), "");
  // With the first dialog destroyed, what the next one shows can come only from the state kept
  // outside it.
  d.reset();

  auto next = open();
  EXPECT_EQ(next->POPMtabel->currentIndex(), 1);
  EXPECT_EQ(conditionRows(next->LBfilter), QStringList{"CdtDbtInd|" + tekst(311) + "|DBIT"});
  EXPECT_EQ(next->ListBveldenUIT->count(), 0);  // every output field selected again
  EXPECT_TRUE(next->RBfilter->isChecked());
}

TEST_F(FilterDialogTest, PivotRunAndRestore) {
  auto d = open();
  d->POPMtabel->setCurrentIndex(1);
  // A click, as the user makes it, so that the page behind the choice is switched along with the
  // button.
  d->RBdraaitabel->click();
  EXPECT_EQ(d->PPFilterDraai->currentIndex(), 1);
  d->PMdraaiCOL->setCurrentIndex(items(d->PMdraaiCOL).indexOf("CdtDbtInd"));
  d->PMdraaiROW->setCurrentIndex(items(d->PMdraaiROW).indexOf("PartyNm"));
  d->PMdraaiVALUE->setCurrentIndex(items(d->PMdraaiVALUE).indexOf("Amt"));
  // Entry 1 of the operations is "Aantal", which is handed over and restored as text.
  d->PMdraaiBEWERKING->setCurrentIndex(1);
  d->PBuitvoeren->click();
  EXPECT_TRUE(windows.pivot);
  EXPECT_EQ(windows.colField, "CdtDbtInd");
  EXPECT_EQ(windows.aggregate, "Aantal");
  EXPECT_EQ(RIVIruFUNCT::sWindowName, "Draaitabel op tabel: Transactions|CdtDbtInd|PartyNm|Amt|Aantal");
  d.reset();

  auto next = open();
  EXPECT_TRUE(next->RBdraaitabel->isChecked());
  EXPECT_EQ(next->PPFilterDraai->currentIndex(), 1);
  EXPECT_EQ(next->PMdraaiROW->currentText(), "PartyNm");
  EXPECT_EQ(next->PMdraaiBEWERKING->currentText(), "Aantal");
  next->RBfilter->click();
  EXPECT_EQ(next->PPFilterDraai->currentIndex(), 0);
}

// Cancelling does two separate things: it empties the shared result, so that no earlier outcome is
// taken for a new one, and it still keeps the form's state for the next opening.
TEST_F(FilterDialogTest, CancelLeavesAnEmptyResultAndStoresTheRows) {
  auto d = open();
  d->POPMtabel->setCurrentIndex(2);
  d->PBtoevoegen->click();
  // An earlier result with a heading and a row source is put in place, so that the checks after
  // the cancel have something that must disappear.
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>();
  RIVIruFUNCT::Dshare->AddHead("x", kText);
  RIVIruFUNCT::DshareRows = std::make_shared<tallymar::grid::DatasetRows>(RIVIruFUNCT::Dshare);
  d->PBannuleren->click();
  EXPECT_TRUE(RIVIruFUNCT::Dshare->sData.empty());
  EXPECT_TRUE(RIVIruFUNCT::Dshare->sHead.empty());
  EXPECT_FALSE(RIVIruFUNCT::DshareRows);
  EXPECT_TRUE(windows.calls.isEmpty());
  EXPECT_EQ(CAMTMT940::filterTABLElistindex, 2);
  // The one stored condition is the row of empty cells added above; an empty row counts like a
  // filled one.
  EXPECT_EQ(CAMTMT940::filterVELD.size(), 1u);
}

TEST_F(FilterDialogTest, ValueButtonAndValueEdit) {
  std::vector<std::string> picked;
  std::string answer;
  int asked = 0;
  FilterDialog::Openers openers;
  openers.valuePicker = [&](FilterDialog& dialog) {
    picked = {dialog.sTabel(), dialog.chosenField(), dialog.sFilter};
    dialog.sFilter = answer;
  };
  // The question travels through shared variables: sSHARE carries the prompt in and the answer
  // out, and sVALUE carries the value being edited. An empty answer means cancelled.
  openers.askLine = [&](QWidget*) {
    ++asked;
    EXPECT_EQ(RIVIruFUNCT::sSHARE, "Pas filter waarde aan");
    EXPECT_EQ(RIVIruFUNCT::sVALUE, "Jansen");
    RIVIruFUNCT::sSHARE = answer;
  };
  auto d = open(openers);
  d->POPMtabel->setCurrentIndex(1);
  d->TFfilterwaarde->setText("typed");
  d->PBselWaarde->click();  // no field chosen: the picker does not open
  EXPECT_TRUE(picked.empty());
  d->POPMveld->setCurrentIndex(items(d->POPMveld).indexOf("PartyNm"));
  d->PBselWaarde->click();  // nothing picked: the field keeps its text
  // The third element is sFilter as the picker finds it: empty, although "typed" stands in the
  // edit field.
  EXPECT_EQ(picked, (std::vector<std::string>{"Transactions", "PartyNm", ""}));
  EXPECT_EQ(d->TFfilterwaarde->text(), "typed");
  answer = "Jansen";
  d->PBselWaarde->click();
  EXPECT_EQ(d->TFfilterwaarde->text(), "Jansen");
  d->PBtoevoegen->click();
  d->TFfilterwaarde->clear();
  // The list now has two rows: row 0 with value Jansen and row 1 with an empty value. The calls
  // below depend on these positions.
  d->PBtoevoegen->click();

  d->LBfilter_DoubleClick(1);  // empty value: not editable
  d->LBfilter_DoubleClick(5);  // below the rows
  EXPECT_EQ(asked, 0);
  answer = "";
  d->LBfilter_DoubleClick(0);  // cancelled
  answer = "Jansen|Albert Heijn";
  d->LBfilter_DoubleClick(0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(d->LBfilter->topLevelItem(0)->text(2), "Jansen|Albert Heijn");
}

TEST_F(FilterDialogTest, SaveAndLoadThroughTheSavedFiltersHandOver) {
  std::string stored, handBack;
  FilterDialog::Openers openers;
  // One opener serves both buttons and tells them apart by sSHARE: text on entry is a definition
  // to save, empty means a definition is to be loaded and handed back in the same variable.
  openers.savedFilters = [&](QWidget*) {
    if (!RIVIruFUNCT::sSHARE.empty()) stored = RIVIruFUNCT::sSHARE;
    else RIVIruFUNCT::sSHARE = handBack;
  };
  auto d = open(openers);
  d->POPMtabel->setCurrentIndex(2);
  d->POPMveld->setCurrentIndex(items(d->POPMveld).indexOf("Tp"));
  d->TFfilterwaarde->setText("OPBD");
  d->PBtoevoegen->click();
  d->ListBveldenAAN->item(1)->setSelected(true);
  d->PBremoveField->click();
  d->PBsaveFILTER->click();
  ASSERT_FALSE(stored.empty());
  // rfind with start position 0 gives 0 only when the string begins with this text. The fields
  // after the table name are left to the loading part of the test.
  EXPECT_EQ(stored.rfind(R"({"FilterModes":"1","AmtAsSaldo":"true","TableName":"Balansen",)", 0), 0u);
  EXPECT_EQ(RIVIruFUNCT::sSHARE, stored);

  d->POPMtabel->setCurrentIndex(1);
  const QStringList before = conditionRows(d->LBfilter) + rows(d->ListBveldenAAN);
  // The first text is cut-off JSON. The second parses, but has a string where the list of fields
  // belongs. Both must be refused as a whole, with one message each and the rows, fields and table
  // unchanged.
  for (const std::string& broken : {std::string("{\"FilterOptions\":"), std::string(R"({"SelectedFields":"Amt"})")}) {
    handBack = broken;
    d->PBloadFILTER->click();
    EXPECT_EQ(conditionRows(d->LBfilter) + rows(d->ListBveldenAAN), before);
    EXPECT_EQ(d->sTabel(), "Transactions");
  }
  EXPECT_EQ(desktop.messages, (QStringList{tekst(487), tekst(487)}));
  handBack = "";  // nothing chosen: unchanged, no message
  d->PBloadFILTER->click();
  EXPECT_EQ(conditionRows(d->LBfilter) + rows(d->ListBveldenAAN), before);

  handBack = stored;
  d->PBloadFILTER->click();
  EXPECT_EQ(d->POPMtabel->currentIndex(), 2);
  // No operator was chosen when this condition was added, so the middle cell is empty and survives
  // the round trip that way.
  EXPECT_EQ(conditionRows(d->LBfilter), QStringList{"Tp||OPBD"});
  EXPECT_EQ(rows(d->ListBveldenUIT), QStringList{"Tp"});
  EXPECT_EQ(desktop.messages.size(), 2);

  // One field exists in the table and the other does not. The definition is loaded with Amt alone,
  // and the message names the field that was left out.
  handBack = R"({"TableName":"Balansen","SelectedFields":[{"FieldName":"Amt"},{"FieldName":"x FROM Generiek --"}]})";
  d->PBloadFILTER->click();
  EXPECT_EQ(rows(d->ListBveldenAAN), QStringList{"Amt"});
  ASSERT_EQ(desktop.messages.size(), 3);
  EXPECT_TRUE(desktop.messages.last().startsWith(tekst(488)));
  EXPECT_TRUE(desktop.messages.last().contains("x FROM Generiek --"));
}

class SavedFiltersTest : public FilterDialogTest {
 protected:
  void SetUp() override {
    FilterDialogTest::SetUp();
    // The settings database has to be open and set up before a test builds the saved filters
    // window or stored() queries the Filters table.
    ASSERT_EQ(RIVIruFUNCT::OpenSettingsDatabase().result, RIVIruFUNCT::SettingsOpenResult::Ok);
  }
  // Each call opens its own connection, so it sees what has really been written and not what a
  // window holds in memory. Sorting by code puts the highest code last, which is what a caller
  // reading back() relies on.
  std::vector<std::vector<std::string>> stored() {
    tallymar::db::Connection db;
    EXPECT_TRUE(RIVIruFUNCT::ConnectSettings(db));
    std::vector<std::vector<std::string>> out;
    auto st = db.prepare("SELECT Code, Naam, JSON FROM Filters ORDER BY Code");
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
    return out;
  }
};

TEST_F(SavedFiltersTest, SavingModeStoresUnderABoundNameAndCode) {
  // The window decides its mode from sSHARE when it is built, so the text must be set first. The
  // quote here, like those in the name below, would break a statement in which values were pasted
  // as text.
  RIVIruFUNCT::sSHARE = R"({"TableName":"O'Brien"})";
  {
    SavedFiltersWindow w(desktop);
    EXPECT_TRUE(w.PBaddFILTER->isEnabled());
    EXPECT_FALSE(w.PBchooseFILTER->isEnabled());
    EXPECT_EQ(w.windowTitle(), tekst(252));
    EXPECT_EQ(w.LBfilters->headerItem()->text(0), "ID");
    w.PBaddFILTER->click();  // empty name
    EXPECT_EQ(desktop.messages, QStringList{tekst(248)});
    // A dialog's result is 0 until it finishes, so a refused empty name leaves the window open for
    // another try.
    EXPECT_EQ(w.result(), 0);
    EXPECT_TRUE(stored().empty());
    w.TFnaam->setText("Mijn 'filter'");
    w.PBaddFILTER->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  EXPECT_EQ(RIVIruFUNCT::sSHARE, "");
  // "Mijn 'filter'" gets the code MIJN01: the first four letters in capitals and a two-digit
  // number. The later name "mijn" gives the same letters, finds 01 taken and becomes MIJN02.
  EXPECT_EQ(stored(), (std::vector<std::vector<std::string>>{{"MIJN01", "Mijn 'filter'", R"({"TableName":"O'Brien"})"}}));

  RIVIruFUNCT::sSHARE = "{}";
  SavedFiltersWindow again(desktop);
  ASSERT_EQ(again.LBfilters->topLevelItemCount(), 1);
  EXPECT_EQ(again.LBfilters->topLevelItem(0)->text(1), "Mijn 'filter'");
  EXPECT_EQ(again.LBfilters->topLevelItem(0)->text(2), QDate::currentDate().toString(Qt::ISODate));
  again.TFnaam->setText("mijn");
  again.PBaddFILTER->click();
  EXPECT_EQ(stored().back()[0], "MIJN02");
}

TEST_F(SavedFiltersTest, FailingSettingsDatabaseIsReportedAndStoresNothing) {
  RIVIruFUNCT::sSHARE = "{}";
  SavedFiltersWindow w(desktop);
  const auto settingsFile = RIVIruFUNCT::DBfolderALG;
  // The window was built with a working database; the path is changed only now, so it is the
  // saving that fails and not the opening. The folder does not exist.
  RIVIruFUNCT::DBfolderALG = home() / "missing" / "main.sqlite";
  w.TFnaam->setText("Huur");
  w.PBaddFILTER->click();
  EXPECT_EQ(desktop.messages, QStringList{tekst(489)});
  // A failed save ends like a successful one for the caller: sSHARE is emptied and the window
  // closes as accepted. The message is what tells the user.
  EXPECT_EQ(RIVIruFUNCT::sSHARE, "");
  EXPECT_EQ(w.result(), QDialog::Accepted);
  // The path is put back before stored() connects, so the check reads the real settings database.
  RIVIruFUNCT::DBfolderALG = settingsFile;
  EXPECT_TRUE(stored().empty());
  // The failed attempt must not have created the folder either.
  EXPECT_FALSE(std::filesystem::exists(home() / "missing"));
}

TEST_F(SavedFiltersTest, ChoosingModeChoosesAndDeletesTheSelectedRow) {
  {
    // This connection lives in its own block, so it is closed before the window opens and changes
    // the same database.
    tallymar::db::Connection db;
    ASSERT_TRUE(RIVIruFUNCT::ConnectSettings(db));
    tallymar::filters::storeFilterDefinition(db, "Huur", R"({"TableName":"Transactions"})", "2026-12-01");
    tallymar::filters::storeFilterDefinition(db, "Boodschappen", R"({"TableName":"Balansen"})", "2026-12-02");
  }
  RIVIruFUNCT::sSHARE = "";
  SavedFiltersWindow w(desktop);
  EXPECT_FALSE(w.PBaddFILTER->isEnabled());
  EXPECT_TRUE(w.PBchooseFILTER->isEnabled());
  ASSERT_EQ(w.LBfilters->topLevelItemCount(), 2);
  w.PBchooseFILTER->click();  // nothing selected
  w.PBdeleteFILTER->click();
  EXPECT_EQ(w.result(), 0);
  EXPECT_EQ(stored().size(), 2u);
  // Row 0 is Huur, the first one stored, although Boodschappen comes earlier in the alphabet.
  // After the delete the remaining definition is therefore the one for Balansen.
  w.LBfilters->setCurrentItem(w.LBfilters->topLevelItem(0));
  w.PBdeleteFILTER->click();
  EXPECT_EQ(stored().size(), 1u);
  ASSERT_EQ(w.LBfilters->topLevelItemCount(), 1);
  // With nothing selected after a delete, a second click on the button cannot remove the row that
  // moved up.
  EXPECT_TRUE(w.LBfilters->selectedItems().isEmpty());
  w.LBfilters->setCurrentItem(w.LBfilters->topLevelItem(0));
  w.PBchooseFILTER->click();
  EXPECT_EQ(RIVIruFUNCT::sSHARE, R"({"TableName":"Balansen"})");
  EXPECT_EQ(w.result(), QDialog::Accepted);
}

// The pivot page's captions are read whole at a large desktop font in German and
// French too, each beside its choice without running into it.
TEST_F(FilterDialogTest, PivotCaptionsAreWholeBesideTheirChoicesAtEveryFont) {
  const DesktopFontSize font;
  for (const char* language : {"DE", "FR", "NL"}) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    for (const double points : {9.0, 11.0, 13.0}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(points) + " pt");
      // The size is set before the dialog is built, so that its layout is measured with that font.
      font.set(points);
      auto d = open();
      d->RBdraaitabel->click();
      const std::pair<QLabel*, QComboBox*> rows[] = {{d->LBkolom, d->PMdraaiCOL},
                                                     {d->LBrij, d->PMdraaiROW},
                                                     {d->LBwaarde, d->PMdraaiVALUE},
                                                     {d->LBberwerking, d->PMdraaiBEWERKING}};
      for (const auto& [label, choice] : rows) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_GE(label->height(), label->fontMetrics().height());
        // Label and choice must not overlap: the label's last pixel column lies left of where the
        // choice begins.
        EXPECT_LT(label->geometry().right(), choice->x());
        EXPECT_TRUE(d->PPFilterDraai->rect().contains(choice->geometry()));
        // The column choice sets the left edge that the other choices must share, however long
        // their own captions are.
        EXPECT_EQ(choice->x(), d->PMdraaiCOL->x());
      }
    }
  }
}

// A name wider than the narrow list is read whole: the list scrolls sideways for it
// instead of cutting it, in the chosen list too.
TEST_F(FilterDialogTest, ValuePickerScrollsSidewaysForLongNames) {
  const QString longName = "AMERICAN EXPRESS EUROPE S.A. (GERMANY BRANCH) FRANKFURT AM MAIN";
  addTransaction({{"PartyNm", longName.toStdString()}, {"Amt", "1"}, {"CdtDbtInd", "DBIT"}});
  std::string result;
  ValuePickerWindow p(nullptr, "Transactions", "PartyNm", result);
  p.show();
  QApplication::processEvents();
  // Three conditions together: the column is wide enough for the full name, the scroll bar has
  // room to move, so the content is wider than the view, and the column is no narrower than the
  // view.
  const auto wholeIn = [&](QTreeWidget* list) {
    const int needed = list->fontMetrics().horizontalAdvance(longName);
    EXPECT_GE(list->columnWidth(0), needed);
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(list->columnWidth(0), list->viewport()->width());
  };
  wholeIn(p.LBuniekwaarde);
  // Each row's selection is set explicitly, so the long name is the only one moved and the short
  // names stay behind for the last check.
  for (int i = 0; i < p.LBuniekwaarde->topLevelItemCount(); ++i)
    p.LBuniekwaarde->topLevelItem(i)->setSelected(p.LBuniekwaarde->topLevelItem(i)->text(0) == longName);
  p.PBremoveField->click();
  QApplication::processEvents();
  wholeIn(p.LBfilter);
  // Short names alone fill the list's width, without a scroll bar.
  EXPECT_EQ(p.LBuniekwaarde->horizontalScrollBar()->maximum(), 0);
  EXPECT_GE(p.LBuniekwaarde->columnWidth(0), p.LBuniekwaarde->viewport()->width());
}

TEST_F(FilterDialogTest, ValuePickerListsMovesAndHandsBack) {
  std::string result = "untouched";
  ValuePickerWindow p(nullptr, "Transactions", "PartyNm", result);
  EXPECT_EQ(p.size(), QSize(550, 548));
  // The layout's title stands: opening the picker replaces it by no text.
  EXPECT_EQ(p.windowTitle(), "Untitled");
  EXPECT_EQ(tallymar::gui::listRows(p.LBuniekwaarde),
            (std::vector<std::string>{"Albert Heijn", "Jansen", "Werkgever BV"}));
  p.LBuniekwaarde->topLevelItem(0)->setSelected(true);
  p.LBuniekwaarde->topLevelItem(2)->setSelected(true);
  p.PBremoveField->click();
  EXPECT_EQ(tallymar::gui::listRows(p.LBfilter), (std::vector<std::string>{"Albert Heijn", "Werkgever BV"}));
  p.LBfilter->topLevelItem(0)->setSelected(true);
  p.PBaddField->click();
  // A value moved back is added at the end and the list is not sorted again, so Albert Heijn now
  // follows Jansen.
  EXPECT_EQ(tallymar::gui::listRows(p.LBuniekwaarde), (std::vector<std::string>{"Jansen", "Albert Heijn"}));
  p.PBannuleren->click();
  EXPECT_EQ(result, "untouched");
  // The picker object still holds its lists after the cancel, so OK can be tried on the same one.
  // The chosen list has just Werkgever BV left.
  p.PBok->click();
  EXPECT_EQ(result, "Werkgever BV");

  std::string none;
  // A name that is not a column of the table gives an empty list, and OK then hands back an empty
  // string.
  ValuePickerWindow unknown(nullptr, "Transactions", "PartyNm FROM Generiek --", none);
  EXPECT_EQ(unknown.LBuniekwaarde->topLevelItemCount(), 0);
  unknown.PBok->click();
  EXPECT_EQ(none, "");
}

// Amounts read as a bookkeeper reads them: the decimals of the data set's currency,
// more where a value has more, the user's separators; what OK hands back is the
// stored value, which the filter finds again.
TEST_F(FilterDialogTest, ValuePickerShowsAmountsWithTheirCurrencysDecimals) {
  // Together with the fixture's 12.5, 40 and 2500 this makes six different amounts. The balance of
  // 100 is in another table and does not appear.
  for (const char* amount : {"0.3", "1234.5", "0.004"}) addTransaction({{"Amt", amount}, {"CdtDbtInd", "DBIT"}});
  // The number locale is shared by the whole process, so it is remembered here and put back at the
  // end; otherwise later tests would format with these separators.
  const tallymar::platform::NumberLocale before = tallymar::platform::userNumberLocale();
  tallymar::platform::setUserNumberLocale({",", "."});
  struct Case {
    const char* currency;
    QStringList shown;
  } cases[] = {
      {"EUR", {"0,004", "0,30", "12,50", "40,00", "1.234,50", "2.500,00"}},
      {"JPY", {"0,004", "0,3", "12,5", "40", "1.234,5", "2.500"}},
      {"KWD", {"0,004", "0,300", "12,500", "40,000", "1.234,500", "2.500,000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currency);
    // The currency is set before the picker is built, which formats its rows for it. For 12.5, EUR
    // shows 12,50, JPY keeps the one decimal as 12,5 although it has none itself, and KWD shows
    // 12,500.
    RIVIruFUNCT::sValuta = c.currency;
    std::string result;
    ValuePickerWindow p(nullptr, "Transactions", "Amt", result);
    QStringList shown;
    // This reads the text on screen, while listRows below returns the stored values behind it. The
    // order is by number and not by text: 1234.5 comes after 40.0.
    for (int i = 0; i < p.LBuniekwaarde->topLevelItemCount(); ++i) shown << p.LBuniekwaarde->topLevelItem(i)->text(0);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(tallymar::gui::listRows(p.LBuniekwaarde),
              (std::vector<std::string>{"0.004", "0.3", "12.5", "40.0", "1234.5", "2500.0"}));
    // Moved to the chosen list, a value keeps how it is shown and what it stands for.
    p.LBuniekwaarde->topLevelItem(1)->setSelected(true);
    p.PBremoveField->click();
    EXPECT_EQ(p.LBfilter->topLevelItem(0)->text(0), c.shown[1]);
    p.PBok->click();
    // Shown as 0,30, 0,3 or 0,300, the value handed back is the same stored 0.3 for each currency.
    EXPECT_EQ(result, "0.3");
  }
  // Not an amount: as stored.
  std::string result;
  ValuePickerWindow names(nullptr, "Transactions", "CdtDbtInd", result);
  EXPECT_EQ(names.LBuniekwaarde->topLevelItem(0)->text(0), "CRDT");
  tallymar::platform::setUserNumberLocale(before);
}

// The menu command: the dialog runs modally; a run with a result opens the grid.
class CommandWindows : public tallymar::gui::ProgramWindows {
 public:
  QStringList calls;
  int resultCells = 0;
  // With resultCells at 0 the result has a heading but no rows, which is how a query without
  // matches looks to the command.
  void RunTaskWindow(QWidget*) override {
    calls << "RunTaskWindow";
    auto result = std::make_shared<Dataset>();
    result->AddHead("Nm", kText);
    for (int i = 0; i < resultCells; ++i) result->AppendCell("x");
    result->FinishBulk();
    RIVIruFUNCT::Dshare = result;
  }
  // sInstruct is noted along with the call, so a test sees the value the grid would find at
  // opening.
  void ShowResultGrid(QWidget*) override { calls << "ShowResultGrid:" + QString::fromStdString(RIVIruFUNCT::sInstruct); }
};

TEST_F(FilterDialogTest, SmartFilterCommandOpensTheGridOnlyForAResult) {
  struct Case {
    bool run;
    int cells;
    // The last case has cells ready but cancels, so no task window runs and nothing is recorded.
    QStringList calls;
  } cases[] = {{true, 3, {"RunTaskWindow", "ShowResultGrid:1"}}, {true, 0, {"RunTaskWindow"}}, {false, 3, {}}};
  for (const auto& c : cases) {
    CommandWindows program;
    program.resultCells = c.cells;
    // Cleared for each case, so the "1" seen by the grid must have been set by the command itself.
    RIVIruFUNCT::sInstruct.clear();
    // ShowSmartFilter does not return while its modal dialog is open. The timer is therefore
    // queued beforehand and fires inside the dialog's own event loop, where it makes the choices
    // and closes the dialog.
    QTimer::singleShot(0, [&] {
      FilterDialog* dialog = nullptr;
      // The command builds the dialog itself, so the test has no pointer to it and looks for the
      // visible one among the top-level windows.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<FilterDialog*>(w); f && f->isVisible()) dialog = f;
      }
      ASSERT_TRUE(dialog);
      dialog->POPMtabel->setCurrentIndex(1);
      (c.run ? dialog->PBuitvoeren : dialog->PBannuleren)->click();
    });
    program.ShowSmartFilter(nullptr);
    EXPECT_EQ(program.calls, c.calls) << c.run << c.cells;
  }
}

// The command end to end, over the task window and the result grid: a selection's
// rows are read from the data set as the grid shows them, and go with the grid when
// it closes; a selection of nothing opens no grid.
class GridWindows : public tallymar::gui::ProgramWindows {
 public:
  int grids = 0;
  // A weak pointer, so that the test's own record does not keep the rows alive and spoil the check
  // that they are released.
  std::weak_ptr<tallymar::grid::RowSource> rows;
  QString counter;
  QStringList names;  // the PartyNm column as shown
  bool cellsHeld = true;
  // The grid window is a local variable here: it is read while shown, closed and destroyed before
  // this returns, so whatever rows it holds are let go by then.
  void ShowResultGrid(QWidget* parent) override {
    ++grids;
    rows = RIVIruFUNCT::DshareRows;
    FakeDesktop desktop;
    tallymar::gui::KVXWindowDetails window(*this, desktop, parent);
    window.show();
    QApplication::processEvents();
    counter = window.LBnrShows->text();
    cellsHeld = !window.DataSetAdd->sData.empty();
    // The column is looked up by name, since its position depends on which output fields were
    // chosen.
    const int column = static_cast<int>(window.DataSetAdd->SearchCol("PartyNm"));
    for (int r = 0; r < window.model()->rowCount(); ++r)
      names << window.model()->data(window.model()->index(r, column)).toString();
    window.close();
  }
};

TEST_F(FilterDialogTest, SmartFilterResultIsReadFromTheDataSetAndGoesWithItsGrid) {
  struct Case {
    const char* direction;
    int grids;
    QStringList names;
  } cases[] = {{"DBIT", 1, {"Jansen", "Albert Heijn"}}, {"nobody", 0, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    GridWindows program;
    QTimer::singleShot(0, [&] {
      FilterDialog* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<FilterDialog*>(w); f && f->isVisible()) dialog = f;
      }
      ASSERT_TRUE(dialog);
      // Chosen anew: no condition rows of the run before, every field an output field.
      dialog->POPMtabel->setCurrentIndex(0);
      // The dialog may open with this table restored from the run before, and a combo box signals
      // a change only when its index differs. Going through entry 0 makes sure the change handler
      // runs.
      dialog->POPMtabel->setCurrentIndex(1);
      dialog->POPMveld->setCurrentIndex(items(dialog->POPMveld).indexOf("CdtDbtInd"));
      dialog->POPMbewerking->setCurrentIndex(0);
      dialog->TFfilterwaarde->setText(c.direction);
      dialog->PBtoevoegen->click();
      dialog->PBuitvoeren->click();
    });
    program.ShowSmartFilter(nullptr);
    // "nobody" matches no transaction, so no grid opens and the names stay empty. DBIT matches two
    // of the three transactions.
    EXPECT_EQ(program.grids, c.grids);
    EXPECT_EQ(program.names, c.names);
    if (c.grids) {
      EXPECT_EQ(program.counter, "2 / 2");
      // The grid shows both rows while its data set holds no cells: they are read through the row
      // source instead.
      EXPECT_FALSE(program.cellsHeld);
    }
    // Once the grid has closed nothing holds the result's rows.
    EXPECT_TRUE(program.rows.expired());
    EXPECT_FALSE(RIVIruFUNCT::DshareRows);
    // The shared data set object itself remains after the command; it is just empty.
    ASSERT_TRUE(RIVIruFUNCT::Dshare);
    EXPECT_TRUE(RIVIruFUNCT::Dshare->sData.empty());
  }
}

}  // namespace
