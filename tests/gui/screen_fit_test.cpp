// Windows on a screen too small for them (a 1280x800 screen at scale factor 2 offers
// 640x400 logical pixels): each fits the room and every control stays reachable by
// scrolling; a window that fits stays exactly as designed.
#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "gui/charts/chart_windows.h"
#include "gui/filter/filter_dialog.h"
#include "gui/filter/saved_filters_window.h"
#include "gui/filter/value_picker_window.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/hand_over.h"
#include "gui/hoofdscherm.h"
#include "gui/screen_fit.h"
#include "gui/snapshots/snapshot_window.h"
#include "gui/support/support_windows.h"
#include "gui/text_room.h"
#include "gui_fakes.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::gui::FitIntoArea;

namespace {

const QRect kScaledLaptop(0, 0, 640, 400);
const QRect kLaptop(0, 0, 1280, 800);
const QRect kScaledWideLaptop(0, 0, 720, 450);  // 1440x900 at scale factor 2

class ScreenFitTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  }
  // The window with its frame lies inside the room.
  static void expectInside(const QWidget& w, const QRect& room) {
    EXPECT_LE(w.width() + 12, room.width()) << w.objectName().toStdString();
    EXPECT_LE(w.height() + 36, room.height()) << w.objectName().toStdString();
    EXPECT_TRUE(room.contains(w.pos())) << w.objectName().toStdString();
  }
  // Scrolling brings `control` wholly into the view of the window's scroll area.
  static void expectReachable(QScrollArea* scroll, QWidget* control) {
    QCoreApplication::processEvents();
    const QRect onCanvas(control->mapTo(scroll->widget(), QPoint(0, 0)), control->size());
    scroll->ensureVisible(onCanvas.center().x(), onCanvas.center().y(), onCanvas.width() / 2 + 1,
                          onCanvas.height() / 2 + 1);
    const QRect at(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
    const QRect view = scroll->viewport()->rect();
    // A control larger than the view shows as much of itself as the view holds.
    if (at.width() <= view.width() && at.height() <= view.height()) {
      EXPECT_TRUE(view.contains(at)) << control->metaObject()->className();
    } else {
      const QSize shown = view.intersected(at).size();
      const QSize most = at.size().boundedTo(view.size());
      EXPECT_GE(shown.width(), most.width() - 2) << control->metaObject()->className();
      EXPECT_GE(shown.height(), most.height() - 2) << control->metaObject()->className();
    }
  }
  RecordingWindows windows;
  FakeDesktop desktop;
};

// A screen smaller than any of the window's arrangements.
const QRect kTinyScreen(0, 0, 560, 340);

TEST_F(ScreenFitTest, TheMainWindowScrollsItsContentUnderTheMenuBar) {
  tallymar::gui::Hoofdscherm window(windows, desktop);
  window.show();
  const QSize designed = window.size();
  FitIntoArea(&window, kLaptop);
  EXPECT_EQ(window.size(), designed);
  EXPECT_EQ(window.centralWidget(), window.content());

  window.move(300, 200);
  FitIntoArea(&window, kTinyScreen);
  expectInside(window, kTinyScreen);
  auto* scroll = qobject_cast<QScrollArea*>(window.centralWidget());
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->widget(), window.content());
  EXPECT_EQ(window.content()->size(), QSize(740, 516));
  // Never larger than designed, and the language button and the footer in reach.
  EXPECT_LE(window.maximumWidth(), designed.width());
  for (QWidget* control : std::initializer_list<QWidget*>{window.BBtaal, window.LBbodem, window.PBopen})
    expectReachable(scroll, control);
  // Fitting again changes nothing.
  const QSize fitted = window.size();
  FitIntoArea(&window, kTinyScreen);
  EXPECT_EQ(window.size(), fitted);
  EXPECT_EQ(scroll, window.centralWidget());
}

// Where the controls, moved closer together, fit, the main window shows them all
// without scrolling: the scope button, the language button and every export choice,
// on a laptop at scale factor 2 of 1440x900 and of 1280x800 alike.
TEST_F(ScreenFitTest, TheMainWindowFitsASmallScreenWithoutScrolling) {
  for (const auto& [language, screen] : {std::pair{"NL", kScaledWideLaptop}, std::pair{"EN", kScaledWideLaptop},
                                         std::pair{"DE", kScaledWideLaptop}, std::pair{"FR", kScaledWideLaptop},
                                         std::pair{"NL", kScaledLaptop}, std::pair{"EN", kScaledLaptop},
                                         std::pair{"DE", kScaledLaptop}, std::pair{"FR", kScaledLaptop}}) {
    SCOPED_TRACE(std::string(language) + " " + std::to_string(screen.width()));
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    RIVIruFUNCT::sTaal = language;
    tallymar::gui::Hoofdscherm window(windows, desktop);
    window.Taalkeuze();
    window.show();
    window.move(300, 200);
    FitIntoArea(&window, screen);
    QCoreApplication::processEvents();
    expectInside(window, screen);
    ASSERT_EQ(window.centralWidget(), window.content());  // no scroll area
    const QRect content = window.content()->rect();
    std::vector<std::pair<QWidget*, QRect>> placed;
    for (QWidget* w : window.content()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(&window) || w->objectName().isEmpty() || w->parentWidget() != window.content()) continue;
      const QRect at(w->mapTo(window.content(), QPoint(0, 0)), w->size());
      EXPECT_TRUE(content.contains(at)) << w->objectName().toStdString();
      placed.emplace_back(w, at);
    }
    EXPECT_EQ(placed.size(), 17u);  // the labels of the panel and the footer lie inside them
    // No control lies over another.
    for (size_t i = 0; i < placed.size(); ++i)
      for (size_t j = i + 1; j < placed.size(); ++j)
        EXPECT_FALSE(placed[i].second.intersects(placed[j].second))
            << placed[i].first->objectName().toStdString() << " " << placed[j].first->objectName().toStdString();
    // Each caption whole.
    for (QAbstractButton* b : window.content()->findChildren<QAbstractButton*>()) {
      if (!b->text().isEmpty()) {
        EXPECT_GE(b->width(), b->sizeHint().width() - 4) << b->text().toStdString();
      }
    }
  }
}

TEST_F(ScreenFitTest, AFixedDialogScrollsItsControlsOnOneCanvas) {
  tallymar::gui::FilterDialog dialog(windows, desktop);
  const QSize designed = dialog.size();
  QMap<QWidget*, QRect> places;
  for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->isWindow()) places[w] = w->geometry();
  ASSERT_GT(places.size(), 10);
  dialog.show();
  FitIntoArea(&dialog, kLaptop);
  EXPECT_EQ(dialog.size(), designed);

  FitIntoArea(&dialog, kScaledLaptop);
  expectInside(dialog, kScaledLaptop);
  auto* scroll = dialog.findChild<QScrollArea*>("screenFitScroller", Qt::FindDirectChildrenOnly);
  ASSERT_NE(scroll, nullptr);
  // Every control but Run and Cancel keeps its place on the canvas, which ends below
  // the lowest of them, and is in reach.
  const QList<QWidget*> row{dialog.PBuitvoeren, dialog.PBannuleren};
  int lowest = 0;
  for (auto it = places.begin(); it != places.end(); ++it) {
    QWidget* control = it.key();
    if (row.contains(control)) continue;
    lowest = std::max(lowest, it.value().bottom() + 1);
    EXPECT_EQ(control->parentWidget(), scroll->widget());
    EXPECT_EQ(control->geometry(), it.value());
    if (!control->isHidden()) expectReachable(scroll, control);
  }
  EXPECT_EQ(scroll->widget()->width(), designed.width());
  EXPECT_LE(scroll->widget()->height(), designed.height());
  EXPECT_GE(scroll->widget()->height(), lowest);
}

// The buttons that end a window stay in view where the window must scroll to fit a
// laptop's screen at scale factor 2: in a row along its bottom, below the part that
// scrolls, side by side and whole, whatever the rest of the window scrolls to.
TEST_F(ScreenFitTest, TheButtonsThatEndAWindowStayInView) {
  RIVIruFUNCT::sSHARE = "{}";
  ErrorModule::ResetERROR();
  tallymar::gui::FilterDialog filter(windows, desktop);
  tallymar::gui::SWAPwindow snapshots(nullptr, desktop);
  tallymar::gui::WindowSHOWerror report(desktop, nullptr);
  tallymar::gui::SavedFiltersWindow saved(desktop, nullptr);
  // A window a little wider than the screen narrows its lists and fields rather than
  // scroll sideways; one much wider scrolls.
  struct Case {
    QDialog* window;
    QList<QPushButton*> row;
    bool sideways;
  } cases[] = {
      {&filter, {filter.PBuitvoeren, filter.PBannuleren}, true},
      {&snapshots, {snapshots.PBchooseSWAP, snapshots.PBaddSWAP, snapshots.PBdeleteSWAP, snapshots.PBannuleren}, false},
      {&report, {report.PBemail, report.PBklembord, report.PBok}, false},
      {&saved, {saved.PBchooseFILTER, saved.PBaddFILTER, saved.PBdeleteFILTER, saved.PBannuleren}, false},
  };
  for (const QRect& screen : {kScaledLaptop, kScaledWideLaptop}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.window->objectName().toStdString() + " " + std::to_string(screen.width()));
      if (!c.window->findChild<QScrollArea*>("screenFitScroller")) c.window->show();
      FitIntoArea(c.window, screen);
      QCoreApplication::processEvents();
      expectInside(*c.window, screen);
      auto* scroll = c.window->findChild<QScrollArea*>("screenFitScroller", Qt::FindDirectChildrenOnly);
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->horizontalScrollBar()->maximum() > 0, c.sideways);
      for (QWidget* control : scroll->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(tallymar::gui::TextShortfall(control).isNull()) << control->objectName().toStdString();
      // Scrolled to its end and back, the row stays where it is.
      for (int to : {scroll->verticalScrollBar()->maximum(), 0}) {
        scroll->verticalScrollBar()->setValue(to);
        for (QPushButton* b : c.row) {
          EXPECT_EQ(b->parentWidget(), c.window) << b->objectName().toStdString();
          EXPECT_TRUE(b->isVisibleTo(c.window));
          EXPECT_TRUE(c.window->rect().contains(b->geometry())) << b->objectName().toStdString();
          EXPECT_GE(b->y(), scroll->geometry().bottom() + 1) << b->objectName().toStdString();
          EXPECT_GE(b->width(), std::min(b->sizeHint().width(), 140)) << b->objectName().toStdString();
          for (QPushButton* other : c.row) {
            if (other != b) {
              EXPECT_FALSE(b->geometry().intersects(other->geometry()));
            }
          }
        }
      }
    }
  }
}

// The value picker on a laptop's screen at scale factor 2 does not scroll: its lists
// give up height, whole and side by side with room for several values, their
// sideways scroll bars in view, and the buttons follow below them. On a screen of
// its size it keeps its design.
TEST_F(ScreenFitTest, TheValuePickerFitsALowScreenWithoutScrolling) {
  std::string picked;
  tallymar::gui::ValuePickerWindow picker(nullptr, "Transactions", "Amt", picked);
  const QSize designed = picker.size();
  const int designedList = picker.LBuniekwaarde->height();
  picker.show();
  FitIntoArea(&picker, kLaptop);
  EXPECT_EQ(picker.size(), designed);
  EXPECT_EQ(picker.LBuniekwaarde->height(), designedList);
  for (const QRect& screen : {kScaledLaptop, kScaledWideLaptop}) {
    SCOPED_TRACE(screen.width());
    FitIntoArea(&picker, screen);
    QCoreApplication::processEvents();
    expectInside(picker, screen);
    EXPECT_EQ(picker.findChild<QScrollArea*>("screenFitScroller"), nullptr);
    for (QTreeWidget* list : {picker.LBuniekwaarde, picker.LBfilter}) {
      EXPECT_TRUE(picker.rect().contains(list->geometry()));
      EXPECT_GE(list->height(), 5 * list->fontMetrics().height());
      EXPECT_LT(list->geometry().bottom(), picker.PBok->y());
    }
    for (QPushButton* b : {picker.PBok, picker.PBannuleren})
      EXPECT_TRUE(picker.rect().contains(b->geometry())) << b->objectName().toStdString();
    EXPECT_FALSE(picker.PBok->geometry().intersects(picker.PBannuleren->geometry()));
  }
}

// A window manager frames a new window around the place asked for its inside, its
// title bar above it. A dialog not yet framed, centred high on the screen (an open
// dialog over a main window at the top), keeps room above its inside for the title
// bar; once framed, its frame is brought inside by what it measures.
TEST_F(ScreenFitTest, ADialogKeepsRoomForItsTitleBarBeforeItIsFramed) {
  QWidget main;
  main.setGeometry(0, 0, 700, 420);
  QFileDialog open(&main, "Open bank files");
  open.setOption(QFileDialog::DontUseNativeDialog);
  QDialog small(&main);
  small.resize(300, 200);
  struct Case {
    QDialog* dialog;
    QPoint inside;  // asked for before it is framed
    QPoint expected;
  } cases[] = {
      {&open, {40, 4}, {40, 30}},
      {&small, {1, -20}, {6, 30}},
      {&small, {200, 120}, {200, 120}},  // room for the frame already: stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog->metaObject()->className());
    if (c.dialog == &open) open.resize(620, 380);
    c.dialog->move(c.inside);
    ASSERT_EQ(c.dialog->frameGeometry(), c.dialog->geometry());  // not framed yet
    FitIntoArea(c.dialog, kScaledWideLaptop);
    EXPECT_EQ(c.dialog->geometry().topLeft(), c.expected);
    EXPECT_TRUE(kScaledWideLaptop.contains(c.dialog->geometry().adjusted(-6, -30, 6, 6)));
  }
  // Framed (here by the platform's own margins) with its title bar above the screen.
  small.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
  const QMargins frame(small.geometry().left() - small.frameGeometry().left(),
                       small.geometry().top() - small.frameGeometry().top(), 0, 0);
  ASSERT_GT(frame.top(), 0);
  small.move(50, -frame.top() - 5);
  FitIntoArea(&small, kScaledWideLaptop);
  EXPECT_EQ(small.frameGeometry().top(), kScaledWideLaptop.top());
}

// Where every window is fitted as it opens, a message box or a dialog that does not
// place itself still opens centred over the window it belongs to, as the platform
// places it, not at the screen's corner; one that places itself keeps its place.
TEST_F(ScreenFitTest, ADialogThatDoesNotPlaceItselfOpensCentredOverItsWindow) {
  const std::unique_ptr<QObject> fitter(tallymar::gui::KeepWindowsOnScreen());
  QWidget main;
  main.setGeometry(200, 150, 740, 516);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QMessageBox box(QMessageBox::NoIcon, QString(), "Weet u zeker dat u de database wilt verwijderen ?",
                  QMessageBox::Ok | QMessageBox::Cancel, &main);
  QDialog dialog(&main);
  dialog.resize(300, 200);
  QDialog placed(&main);
  placed.resize(300, 200);
  placed.move(250, 180);
  for (QDialog* d : std::initializer_list<QDialog*>{&box, &dialog}) {
    d->show();
    QCoreApplication::processEvents();
    const QPoint off = d->geometry().center() - main.geometry().center();
    EXPECT_LE(off.manhattanLength(), 4) << d->metaObject()->className() << " " << off.x() << "," << off.y();
    d->hide();
  }
  placed.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(placed.pos(), QPoint(250, 180));
}

// A result list and a chart window narrowed to a small screen keep their counter's
// caption whole in every language: the box widens into the buttons' spare room.
TEST_F(ScreenFitTest, TheCounterBoxStaysWholeInANarrowWindow) {
  for (const char* language : {"NL", "EN", "DE", "FR"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    RIVIruFUNCT::Dshare = std::make_shared<Dataset>();
    RIVIruFUNCT::sInstruct = "1";
    tallymar::gui::KVXWindowDetails grid(windows, desktop);
    RIVIruFUNCT::sInstruct = "3";
    tallymar::gui::BANKWindowGraphic chart(nullptr, desktop, QString());
    struct Row {
      QWidget* window;
      QWidget *left, *box, *right;
      QLabel *caption, *count;
    } rows[] = {{&grid, grid.PBok, grid.RoundRectangleShow, grid.PBopslaanODS, grid.LBshowed, grid.LBnrShows},
                {&chart, chart.PBok, chart.RoundRectangleShow, chart.PBopslaanPNG, chart.LBshowed, chart.LBnrShows}};
    for (const Row& r : rows) {
      SCOPED_TRACE(r.window->objectName().toStdString());
      r.window->show();
      FitIntoArea(r.window, kScaledLaptop);
      QCoreApplication::processEvents();
      ASSERT_LE(r.window->width(), kScaledLaptop.width());
      EXPECT_GE(r.caption->width(), r.caption->sizeHint().width());
      EXPECT_GE(r.count->width(), r.count->sizeHint().width());
      EXPECT_TRUE(r.box->geometry().contains(QRect(r.caption->mapTo(r.window, QPoint(0, 0)), r.caption->size())));
      for (QWidget* button : {r.left, r.right}) {
        EXPECT_FALSE(button->geometry().intersects(r.box->geometry()));
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_TRUE(r.window->rect().contains(button->geometry()));
      }
      r.window->hide();
    }
  }
}

TEST_F(ScreenFitTest, AResizableWindowMayBecomeSmallerThanItsDesign) {
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>();
  RIVIruFUNCT::sInstruct = "1";
  tallymar::gui::KVXWindowDetails grid(windows, desktop);
  grid.move(-300, 700);
  grid.show();
  FitIntoArea(&grid, kScaledLaptop);
  expectInside(grid, kScaledLaptop);
  QCoreApplication::processEvents();
  // The buttons along the bottom stay inside the window.
  for (QWidget* control : std::initializer_list<QWidget*>{grid.PBok, grid.PBopslaanODS, grid.LBnrShows})
    EXPECT_TRUE(grid.rect().contains(QRect(control->mapTo(&grid, QPoint(0, 0)), control->size())))
        << control->objectName().toStdString();
}

}  // namespace
