// The account and period dialog, its date fields and calendar, and the account list
// with rename, on Qt's offscreen platform.
#include <QApplication>
#include <QHelpEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QDate>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>

#include "gui/gui_fakes.h"
#include "gui/hand_over.h"
#include "gui/hoofdscherm.h"
#include "gui/scope/account_list.h"
#include "gui/scope/datepick.h"
#include "gui/scope/placement.h"
#include "gui/scope/window_filter.h"
#include "gui/window_factory.h"
#include "scope/calendar.h"
#include "scope/scope.h"
#include "store/program/modules.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::gui::DatepickField;
using tallymar::gui::WindowDatepick;
using tallymar::gui::WindowFilter;
using tallymar::gui::WindowSHOWbankacc;

namespace {

QString tekst(int n) { return QString::fromStdString(RIVIruFUNCT::Tekst(n)); }

// Runs `act` on the modal window once it is up (the caller then enters its modal call).
void whenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    act(modal);
  });
}

class ScopeWindowsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
    RIVIruFUNCT::sTaal = "NL";
    main.setGeometry(100, 80, 740, 516);
  }
  QWidget main;
};

TEST_F(ScopeWindowsTest, ScopeDialogControlsAndOpeningState) {
  RIVIruFUNCT::sFILTERoptionsIBAN = {"1|NL91ABNA0417164300 ", "0| BE68539007547034"};
  RIVIruFUNCT::sStartDATE = "2024-01-02";
  RIVIruFUNCT::sEndDATE = "2024-06-30";
  WindowFilter dialog(&main);
  EXPECT_EQ(dialog.size(), QSize(626, 328));
  EXPECT_EQ(dialog.geometry().topLeft(), QPoint(157, 174));
  EXPECT_EQ(dialog.windowTitle(), tekst(155));
  struct Control {
    QWidget* widget;
    QRect rect;
    QString caption;
  };
  const Control controls[] = {
      {dialog.LBfilterIBAN, {29, 19, 176, 20}, tekst(156) + ":"},
      {dialog.LBiban, {29, 51, 267, 215}, {}},
      {dialog.CBdatum, {325, 19, 257, 20}, tekst(157)},
      {dialog.LBstartdd, {332, 70, 100, 20}, tekst(158)},
      {dialog.DatepickFieldStart, {444, 70, 160, 27}, {}},
      {dialog.LBeinddd, {332, 124, 100, 20}, tekst(159)},
      {dialog.DatepickFieldEind, {444, 124, 160, 27}, {}},
      {dialog.PBannuleren, {325, 278, 121, 30}, tekst(207)},
      {dialog.PBok, {485, 278, 121, 30}, tekst(208)},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    EXPECT_EQ(c.widget->geometry(), c.rect);
    if (auto* label = qobject_cast<QLabel*>(c.widget)) {
      EXPECT_EQ(label->text(), c.caption);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) {
      EXPECT_EQ(button->text(), c.caption);
    }
  }
  EXPECT_FALSE(tekst(155).isEmpty());
  EXPECT_FALSE(dialog.PBok->autoDefault() || dialog.PBannuleren->autoDefault());

  // The list: headings, the accounts without the blanks of the stored separator,
  // the marks as stored.
  ASSERT_EQ(dialog.LBiban->columnCount(), 2);
  EXPECT_EQ(dialog.LBiban->horizontalHeaderItem(0)->text(), "C");
  EXPECT_EQ(dialog.LBiban->horizontalHeaderItem(1)->text(), "BankAccount");
  ASSERT_EQ(dialog.LBiban->rowCount(), 2);
  EXPECT_EQ(dialog.LBiban->item(0, 1)->text(), "NL91ABNA0417164300");
  EXPECT_EQ(dialog.LBiban->item(1, 1)->text(), "BE68539007547034");
  EXPECT_EQ(dialog.LBiban->item(0, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(dialog.LBiban->item(1, 0)->checkState(), Qt::Unchecked);
  EXPECT_FALSE(dialog.LBiban->isSortingEnabled());

  // No date range: the data set's dates in disabled fields; the box enables them.
  EXPECT_FALSE(dialog.CBdatum->isChecked());
  EXPECT_FALSE(dialog.DatepickFieldStart->isEnabled());
  EXPECT_EQ(dialog.DatepickFieldStart->sDatum(), "2024-01-02");
  EXPECT_EQ(dialog.DatepickFieldEind->sDatum(), "2024-06-30");
  QTest::mouseClick(dialog.CBdatum, Qt::LeftButton, {}, QPoint(8, 10));
  EXPECT_TRUE(dialog.DatepickFieldStart->isEnabled() && dialog.DatepickFieldEind->isEnabled());

  // Neither Return nor Escape closes the dialog, on it or on a focused button: only
  // its two buttons do, and the scope stays unchanged until then.
  bool finished = false;
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&finished] { finished = true; });
  dialog.show();
  for (QWidget* target : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(dialog.PBok),
                          static_cast<QWidget*>(dialog.PBannuleren), static_cast<QWidget*>(dialog.LBiban)}) {
    target->setFocus(Qt::TabFocusReason);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(target, key);
    EXPECT_TRUE(dialog.isVisible()) << target->objectName().toStdString();
  }
  EXPECT_FALSE(finished);
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "");
  QTest::mouseClick(dialog.PBannuleren, Qt::LeftButton);
  EXPECT_TRUE(finished);
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "");
}

// Tab visits every control that takes the keyboard in the order they stand, the
// account list included and never kept inside it, and comes round again. The date
// fields take no keyboard focus.
TEST_F(ScopeWindowsTest, TabGoesThroughTheScopeDialogInTheOrderItsControlsStand) {
  RIVIruFUNCT::sFILTERoptionsIBAN = {"1|NL91ABNA0417164300", "1|BE68539007547034", "1|LU280019400644750000"};
  RIVIruFUNCT::sFilteroptionDATE = "true|2024-01-01|2024-03-31";
  WindowFilter dialog(&main);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.LBiban->setFocus();
  dialog.LBiban->setCurrentCell(0, 0);
  const QList<QWidget*> order{dialog.LBiban, dialog.CBdatum, dialog.PBannuleren, dialog.PBok, dialog.LBiban};
  for (qsizetype i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
  }
  // Backwards the same way.
  for (qsizetype i = order.size() - 2; i >= 0; --i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
  }
  for (DatepickField* field : {dialog.DatepickFieldStart, dialog.DatepickFieldEind}) {
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(field->findChildren<QWidget*>().isEmpty()) << "the field is drawn whole, with no control inside";
  }
  // Within the list the arrow keys and the space bar still work its marks.
  QTest::keyClick(dialog.LBiban, Qt::Key_Down);
  QTest::keyClick(dialog.LBiban, Qt::Key_Space);
  EXPECT_EQ(RIVIruFUNCT::sFILTERoptionsIBAN[1], "0|BE68539007547034");
}

TEST_F(ScopeWindowsTest, DialogsOpenAtZeroWhenCentringWouldPutThemOffScreen) {
  main.setGeometry(-300, -200, 740, 516);
  WindowFilter dialog(&main);
  EXPECT_EQ(dialog.geometry().topLeft(), QPoint(0, 0));
  main.setGeometry(50, -200, 740, 516);
  EXPECT_EQ(tallymar::gui::centredOver(&main, {550, 272}), QPoint(145, 0));
  EXPECT_EQ(tallymar::gui::centredOver(&main, {551, 273}), QPoint(144, 0));  // 144.5 truncated
}

TEST_F(ScopeWindowsTest, MouseAndKeyboardMarksAreKeptEvenWhenCancelled) {
  RIVIruFUNCT::sFILTERoptionsIBAN = {"1|A", "1|B", "1|C"};
  RIVIruFUNCT::sMainFilter.set("StmtIBAN IN ('A')|");
  {
    WindowFilter dialog(&main);
    dialog.show();
    QTableWidget* list = dialog.LBiban;
    // A click on row 0's box, then the space bar on row 2's.
    const QRect box = list->visualItemRect(list->item(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    list->setCurrentCell(2, 0);
    QTest::keyClick(list, Qt::Key_Space);
    // A click on an account text changes no mark.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1, 1)).center());
    EXPECT_EQ(RIVIruFUNCT::sFILTERoptionsIBAN, (std::vector<std::string>{"0|A", "1|B", "0|C"}));
    EXPECT_EQ(list->item(2, 0)->checkState(), Qt::Unchecked);
    QTest::mouseClick(dialog.PBannuleren, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "StmtIBAN IN ('A')|");
  WindowFilter again(&main);
  EXPECT_EQ(again.LBiban->item(0, 0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(again.LBiban->item(1, 0)->checkState(), Qt::Checked);
}

TEST_F(ScopeWindowsTest, ConfirmingWritesTheScopeAndTheMainWindowLabelFollows) {
  FakeDesktop desktop;
  RecordingWindows recording;
  tallymar::gui::Hoofdscherm window(recording, desktop);
  tallymar::gui::ProgramWindows program;
  RIVIruFUNCT::sFILTERoptionsIBAN = {"1|A", "0|O'Brien ", "1| B"};
  RIVIruFUNCT::sStartDATE = "2024-03-31";
  RIVIruFUNCT::sEndDATE = "2024-01-01";
  whenModal([](QWidget* modal) {
    auto* dialog = qobject_cast<WindowFilter*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->CBdatum->setChecked(true);
    QTest::mouseClick(dialog->PBok, Qt::LeftButton);
  });
  program.ShowScopeDialog(&window);
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "StmtIBAN IN ('A','B')|(BookgDt BETWEEN '2024-01-01' AND '2024-03-31')");
  EXPECT_EQ(RIVIruFUNCT::sFilteroptionDATE, "true|2024-01-01|2024-03-31");
  EXPECT_EQ(window.LBfilteractief->text(),
            "Filter op : IBAN(s): StmtIBAN IN ('A','B')| DatumFilter : 2024-01-01' tussen '2024-03-31'");

  // The next opening shows the confirmed, swapped range in enabled fields.
  {
    WindowFilter again(&window);
    EXPECT_TRUE(again.CBdatum->isChecked());
    EXPECT_TRUE(again.DatepickFieldStart->isEnabled());
    EXPECT_EQ(again.DatepickFieldStart->sDatum(), "2024-01-01");
    EXPECT_EQ(again.DatepickFieldEind->sDatum(), "2024-03-31");
  }

  // Cancelling keeps the label; a quote in a ticked account is doubled.
  whenModal([](QWidget* modal) {
    auto* dialog = qobject_cast<WindowFilter*>(modal);
    dialog->LBiban->item(1, 0)->setCheckState(Qt::Checked);
    dialog->LBiban->item(2, 0)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(dialog->PBannuleren, Qt::LeftButton);
  });
  program.ShowScopeDialog(&window);
  EXPECT_TRUE(window.LBfilteractief->text().startsWith("Filter op : IBAN(s): StmtIBAN IN ('A','B')|"));
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "StmtIBAN IN ('A','B')|(BookgDt BETWEEN '2024-01-01' AND '2024-03-31')");
  whenModal([](QWidget* modal) {
    auto* dialog = qobject_cast<WindowFilter*>(modal);
    dialog->CBdatum->setChecked(false);
    QTest::mouseClick(dialog->PBok, Qt::LeftButton);
  });
  program.ShowScopeDialog(&window);
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "StmtIBAN IN ('A','O''Brien')|");
  EXPECT_EQ(RIVIruFUNCT::sFilteroptionDATE, "false||");
  EXPECT_EQ(RIVIruFUNCT::sStartDATE, "2024-01-01");  // kept without a range

  // A changed data set resets the scope, and the main window's refresh shows it.
  tallymar::scope::resetScopeInForce();
  window.updateFileOpen();
  EXPECT_EQ(window.LBfilteractief->text(), "");
}

// A scope label wider than its line keeps its start and its period and leaves out
// part of the accounts between them; the whole text is its tip. One that fits is
// shown whole, with no tip.
TEST_F(ScopeWindowsTest, AScopeLabelWiderThanItsLineKeepsItsPeriodAndTipsTheWhole) {
  FakeDesktop desktop;
  RecordingWindows recording;
  tallymar::gui::Hoofdscherm window(recording, desktop);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  tallymar::gui::MiddleElidedLabel* label = window.LBfilteractief;
  const struct {
    std::vector<std::string> accounts;
    bool whole;
  } cases[] = {
      {{"NL91ABNA0417164300"}, true},
      {{"NL91ABNA0417164300", "NL20INGB0001234567", "BE68539007547034", "LU280019400644750000",
        "CH9300762011623852957"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accounts.size());
    RIVIruFUNCT::sMainFilter.set(RIVIruFUNCT::MakeMainFilter(c.accounts, false, true, "2024-01-01", "2024-03-31"));
    window.showScopeInForce();
    const QString text = label->text();
    ASSERT_TRUE(text.startsWith("Filter op : IBAN(s): StmtIBAN IN ('NL91ABNA0417164300'"));
    const QString shown = label->shownText();
    EXPECT_EQ(shown == text, c.whole) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_TRUE(shown.startsWith("Filter op : IBAN(s): StmtIBAN IN ('NL91")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("| DatumFilter : 2024-01-01' tussen '2024-03-31'")) << shown.toStdString();
    QHelpEvent tip(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
    QApplication::sendEvent(label, &tip);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.whole ? QString() : text);
    QToolTip::hideText();
  }
}

// The field is drawn: a white box with a black frame, the date from a tenth of its
// width, the calendar icon inside its right edge. An empty field takes today's date.
TEST_F(ScopeWindowsTest, DateFieldShowsItsDateBesideTheIcon) {
  const QString today = tallymar::gui::todayIso();
  const struct {
    QString given, held;
  } cases[] = {{"2024-02-29", "2024-02-29"}, {"", today}, {"31-12-2024", today}, {"2024-02-30", today},
               {"2024-05-06T10:00:00", "2024-05-06"}};
  for (const auto& c : cases) {
    DatepickField field;
    field.setDatum(c.given);
    EXPECT_EQ(field.sDatum(), c.held) << c.given.toStdString();
  }
  DatepickField field;
  field.resize(160, 27);
  EXPECT_EQ(field.sDatum(), today);  // read before any paint
  field.setDatum("2024-11-15");
  const QImage image = field.grab().toImage();
  const auto dark = [&image](int x, int y) { return image.pixelColor(x, y).lightness() < 128; };
  EXPECT_TRUE(dark(0, 0) && dark(159, 26) && dark(80, 0) && dark(0, 13));  // the frame
  EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
  // Ink between x = 16 (a tenth of 160) and the icon, none left of x = 16 inside the frame.
  int inkLeft = 160, inkRight = -1;
  for (int y = 2; y < 25; ++y)
    for (int x = 2; x < 130; ++x)
      if (dark(x, y)) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
  EXPECT_GE(inkLeft, 16);
  EXPECT_LE(inkLeft, 18);
  EXPECT_GT(inkRight, 60);  // "2024-11-15" drawn whole
  // The icon: H - 4 = 23 pixels high from y = 2, its right edge 2 pixels inside the field's.
  int iconTop = 27, iconBottom = -1, iconRight = -1;
  for (int y = 1; y < 26; ++y)
    for (int x = 130; x < 159; ++x)
      if (image.pixelColor(x, y) != QColor(Qt::white)) {
        iconTop = std::min(iconTop, y);
        iconBottom = std::max(iconBottom, y);
        iconRight = std::max(iconRight, x);
      }
  EXPECT_GE(iconTop, 2);
  EXPECT_LE(iconBottom, 24);
  EXPECT_LE(iconRight, 157);
  EXPECT_GT(iconBottom - iconTop, 10) << "the icon is drawn";
}

TEST_F(ScopeWindowsTest, AClickAnywhereInTheDateFieldOpensTheCalendarBelowIt) {
  WindowFilter dialog(&main);
  dialog.show();
  DatepickField* field = dialog.DatepickFieldStart;
  field->setDatum("2024-02-10");
  // Disabled: a click opens nothing.
  bool opened = false;
  QTimer::singleShot(0, [&opened] {
    if (auto* calendar = qobject_cast<WindowDatepick*>(QApplication::activeModalWidget())) {
      opened = true;
      calendar->close();
    }
  });
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(140, 13));
  QApplication::processEvents();
  EXPECT_FALSE(opened);
  EXPECT_EQ(field->sDatum(), "2024-02-10");
  dialog.CBdatum->setChecked(true);

  QPoint opensAt;
  whenModal([&opensAt](QWidget* modal) {
    auto* calendar = qobject_cast<WindowDatepick*>(modal);
    ASSERT_NE(calendar, nullptr);
    opensAt = calendar->geometry().topLeft();
    EXPECT_EQ(calendar->windowTitle(), "Untitled");
    EXPECT_EQ(calendar->PMmaand->currentText(), "Februari");
    EXPECT_EQ(calendar->PMjaar->currentText(), "2024");
    QTest::mouseClick(calendar->CanvasDate, Qt::LeftButton, {}, QPoint(125, 110));  // day 29
  });
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, 13));  // on the date's text
  EXPECT_EQ(opensAt, field->mapToGlobal(QPoint(0, 28)));
  EXPECT_EQ(field->sDatum(), "2024-02-29");

  // Escape keeps the date; a month change alone chooses nothing. The click is on
  // the icon this time.
  whenModal([](QWidget* modal) {
    auto* calendar = qobject_cast<WindowDatepick*>(modal);
    calendar->PMmaand->setCurrentIndex(5);
    QTest::keyClick(calendar, Qt::Key_Escape);
  });
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(150, 13));
  EXPECT_EQ(field->sDatum(), "2024-02-29");
}

TEST_F(ScopeWindowsTest, CalendarNamesClampedYearsAndDayClicks) {
  const struct {
    std::string taal;
    tallymar::CivilDate date;
    QString month, year;
  } cases[] = {{"EN", {2023, 5, 17}, "May", "2023"},
               {"FR", {2024, 8, 1}, "Août", "2024"},
               {"xx", {1975, 3, 3}, "Maart", "1980"},
               {"DE", {2150, 12, 31}, "Dezember", "2100"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taal);
    DatePickerModule::DPdate = c.date;
    DatePickerModule::DPiXtop = 40;
    DatePickerModule::DPiYtop = 60;
    WindowDatepick calendar(QString::fromStdString(c.taal));
    EXPECT_EQ(calendar.geometry(), QRect(40, 60, 298, 206));
    EXPECT_EQ(calendar.windowTitle(), "Untitled");
    EXPECT_EQ(calendar.PMmaand->count(), 12);
    EXPECT_EQ(calendar.PMjaar->count(), 121);
    EXPECT_EQ(calendar.PMmaand->currentText(), c.month);
    EXPECT_EQ(calendar.PMjaar->currentText(), c.year);
    EXPECT_EQ(calendar.iDagenMaand, tallymar::daysInMonth(c.year.toInt(), calendar.PMmaand->currentIndex() + 1));
  }
  // October 2023 starts on a Sunday: day 1 in the last column, day 31 on the sixth row.
  DatePickerModule::DPdate = {2023, 10, 20};
  WindowDatepick calendar("NL");
  EXPECT_EQ(calendar.iStartDay, 6);
  calendar.CanvasDate_MouseUp(50, 30);  // empty cell before day 1
  calendar.CanvasDate_MouseUp(100, 5);  // weekday header
  EXPECT_EQ(calendar.result(), 0);
  EXPECT_EQ(DatePickerModule::DPdate, (tallymar::CivilDate{2023, 10, 20}));
  calendar.CanvasDate_MouseUp(50, 130);
  EXPECT_EQ(DatePickerModule::DPdate, (tallymar::CivilDate{2023, 10, 31}));
  EXPECT_EQ(calendar.result(), QDialog::Accepted);
}

// The room a popup's shown text has: its edit field, less the pixel the style keeps
// clear either side of the text.
int textRoom(const QComboBox* popup) {
  QStyleOptionComboBox option;
  option.initFrom(popup);
  option.editable = popup->isEditable();
  option.frame = popup->hasFrame();
  option.currentText = popup->currentText();
  return popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup).width() - 2;
}

// Every month's name whole in its popup, in each language at a desktop font of 9 to
// 13 points; the year too, the day grid inside the window, and the calendar still
// where the date field put it.
TEST_F(ScopeWindowsTest, CalendarShowsEveryMonthWholeAtEachFontSize) {
  DesktopFontSize font;
  for (const char* language : {"NL", "EN", "DE", "FR"}) {
    for (const double points : {9.0, 10.0, 11.0, 12.0, 13.0}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(points) + " pt");
      font.set(points);
      DatePickerModule::DPdate = {2024, 1, 15};
      DatePickerModule::DPiXtop = 40;
      DatePickerModule::DPiYtop = 60;
      WindowDatepick calendar(language);
      calendar.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
      EXPECT_EQ(calendar.geometry().topLeft(), QPoint(40, 60));
      for (int month = 0; month < 12; ++month) {
        calendar.PMmaand->setCurrentIndex(month);
        const QString name = calendar.PMmaand->currentText();
        EXPECT_LE(calendar.PMmaand->fontMetrics().horizontalAdvance(name), textRoom(calendar.PMmaand))
            << name.toStdString();
      }
      calendar.PMjaar->setCurrentIndex(calendar.PMjaar->count() - 1);
      EXPECT_LE(calendar.PMjaar->fontMetrics().horizontalAdvance(calendar.PMjaar->currentText()),
                textRoom(calendar.PMjaar));
      EXPECT_LE(calendar.PMmaand->geometry().right(), calendar.PMjaar->x());
      for (QWidget* w : {static_cast<QWidget*>(calendar.PMmaand), static_cast<QWidget*>(calendar.PMjaar),
                         calendar.CanvasDate})
        EXPECT_TRUE(calendar.rect().contains(w->geometry())) << w->objectName().toStdString();
    }
  }
}

// The box of day `day`'s number on the calendar's canvas.
QRect dayBox(const WindowDatepick& calendar, int day) {
  const QFontMetrics metrics(calendar.CanvasDate->font());
  const tallymar::scope::Point at =
      tallymar::scope::dayPosition({calendar.iStartDay, calendar.iDagenMaand}, day,
                                   tallymar::scope::cellWidth(calendar.CanvasDate->width()));
  return QRect(at.x - 4, at.y - metrics.ascent() - 2, metrics.horizontalAdvance("00") + 8, metrics.height() + 4);
}

// Neither today nor the date the calendar opened on stands out: the grid holds the
// ink of its numbers on the background and nothing else, no colour, and today's
// number is drawn as every other number.
TEST_F(ScopeWindowsTest, CalendarMarksNoDay) {
  const QDate today = QDate::currentDate();
  DatePickerModule::DPdate = {today.year(), today.month(), today.day()};
  WindowDatepick calendar("NL");
  calendar.show();
  const QImage image = calendar.CanvasDate->grab().toImage();
  int coloured = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).hslSaturation() > 0) ++coloured;
  EXPECT_EQ(coloured, 0);
  // Today's box holds as much ink as another day of the same digits' width would:
  // its background is the grid's.
  const QRect box = dayBox(calendar, today.day());
  EXPECT_EQ(image.pixelColor(box.left() + 1, box.top() + 1), image.pixelColor(1, 1));
  EXPECT_EQ(image.pixelColor(box.right() - 1, box.bottom() - 1), image.pixelColor(1, 1));
}

// White with black days in the light appearance; in the dark one the calendar takes
// the dark window colours, its days light on them.
TEST_F(ScopeWindowsTest, CalendarFollowsTheAppearance) {
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  for (const bool isDark : {false, true}) {
    SCOPED_TRACE(isDark ? "dark" : "light");
    QApplication::setPalette(isDark ? dark : before);
    DatePickerModule::DPdate = {2024, 3, 15};
    WindowDatepick calendar("NL");
    calendar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
    const QImage image = calendar.grab().toImage();
    // The background beside the popups, and the darkest and lightest ink of day 14.
    const int background = image.pixelColor(5, 5).lightness();
    const QRect day = dayBox(calendar, 14).translated(calendar.CanvasDate->pos());
    int darkest = 255, lightest = 0;
    for (int y = day.top(); y <= day.bottom(); ++y)
      for (int x = day.left(); x <= day.right(); ++x) {
        darkest = std::min(darkest, image.pixelColor(x, y).lightness());
        lightest = std::max(lightest, image.pixelColor(x, y).lightness());
      }
    if (isDark) {
      EXPECT_LT(background, 100);
      EXPECT_GT(lightest, 180);  // the number, light on dark
    } else {
      EXPECT_EQ(background, 255);
      EXPECT_LT(darkest, 80);  // the number, black on white
    }
  }
  QApplication::setPalette(before);
}

class AccountListTest : public ScopeWindowsTest {
 protected:
  void fill() {
    createDataSet();
    addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"Amt", "1"}});
    addTransaction({{"StmtIBAN", "BE68539007547034"}, {"Amt", "2"}});
    addBalance({{"StmtIBAN", "NL91ABNA0417164300"}, {"Tp", "OPBD"}});
    query("DELETE FROM Generiek");
    query("INSERT INTO Generiek (veld, info) VALUES ('IBAN', 'NL91ABNA0417164300 | BE68539007547034')");
  }
  QStringList rows(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  // The input dialog's stand-in: records the prompt and value, answers `answer`.
  tallymar::gui::TextAsker answering(const std::string& answer) {
    return [this, answer](QWidget*) {
      asked << QString::fromStdString(RIVIruFUNCT::sSHARE + "=" + RIVIruFUNCT::sVALUE);
      RIVIruFUNCT::sSHARE = answer;
      RIVIruFUNCT::sVALUE.clear();
    };
  }
  FakeDesktop desktop;
  QStringList asked;
};

TEST_F(AccountListTest, ControlsAndAnEmptyListWithoutADataSet) {
  WindowSHOWbankacc window(&main, desktop, answering("X"));
  EXPECT_EQ(window.geometry(), QRect(195, 202, 550, 272));
  EXPECT_EQ(window.windowTitle(), tekst(253));
  EXPECT_EQ(window.LBbankrekening->geometry(), QRect(27, 20, 340, 232));
  EXPECT_EQ(window.PBok->geometry(), QRect(396, 217, 134, 28));
  EXPECT_EQ(window.PBhernoem->geometry(), QRect(396, 80, 134, 28));
  EXPECT_EQ(window.PBhernoem->text(), tekst(254));
  EXPECT_EQ(window.PBok->text(), tekst(208));
  EXPECT_EQ(window.LBbankrekening->count(), 0);
  QTest::mouseClick(window.PBhernoem, Qt::LeftButton);
  EXPECT_TRUE(asked.isEmpty());
  // Escape leaves it open; its close box closes it.
  window.show();
  QTest::keyClick(window.LBbankrekening, Qt::Key_Escape);
  EXPECT_TRUE(window.isVisible());
  window.close();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(AccountListTest, RenameAnswersTable) {
  const QString nl = "NL91ABNA0417164300";
  const struct {
    std::string answer;
    QStringList after;
    bool selectionKept;
  } cases[] = {
      {"  Spaar 'O'  ", {"Spaar 'O'", "BE68539007547034"}, false},
      {"nl91abna0417164300", {nl, "BE68539007547034"}, true},  // unchanged: nothing re-read
      {"   ", {nl, "BE68539007547034"}, false},                // empty: refused, list re-read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    fill();
    asked.clear();
    WindowSHOWbankacc window(&main, desktop, answering(c.answer));
    ASSERT_EQ(rows(window.LBbankrekening), (QStringList{nl, "BE68539007547034"}));
    QTest::mouseClick(window.PBhernoem, Qt::LeftButton);  // nothing selected
    EXPECT_TRUE(asked.isEmpty());
    window.LBbankrekening->setCurrentRow(0);
    QTest::mouseClick(window.PBhernoem, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{tekst(255) + "=" + nl});
    EXPECT_EQ(rows(window.LBbankrekening), c.after);
    EXPECT_EQ(!window.LBbankrekening->selectedItems().isEmpty(), c.selectionKept);
    EXPECT_TRUE(desktop.messages.isEmpty());
    std::filesystem::remove(dataSet());
  }
}

TEST_F(AccountListTest, AFailedRenameIsReportedAndChangesNothing) {
  fill();
  query("CREATE TRIGGER stop BEFORE UPDATE ON Generiek BEGIN SELECT RAISE(ABORT, 'summary locked'); END");
  RIVIruFUNCT::sMainFilter.set("StmtIBAN IN ('BE68539007547034')|");
  WindowSHOWbankacc window(&main, desktop, answering("NEW"));
  window.LBbankrekening->setCurrentRow(0);
  QTest::mouseClick(window.PBhernoem, Qt::LeftButton);
  ASSERT_EQ(desktop.messages.size(), 1);
  EXPECT_TRUE(desktop.messages[0].contains("summary locked"));
  EXPECT_EQ(rows(window.LBbankrekening), (QStringList{"NL91ABNA0417164300", "BE68539007547034"}));
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE StmtIBAN = 'NL91ABNA0417164300'"), "1");
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "StmtIBAN IN ('BE68539007547034')|");  // nothing changed
}

}  // namespace
