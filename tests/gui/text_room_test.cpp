// Windows of fixed size at a larger desktop font, in German and French: each grows
// until every text is whole, nothing lies over another control and everything stays
// inside; at the program's own font the small dialogs keep their design.
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "gui/charts/chart_windows.h"
#include "gui/currency/currency_windows.h"
#include "gui/filter/filter_dialog.h"
#include "gui/filter/saved_filters_window.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/hand_over.h"
#include "gui/hoofdscherm.h"
#include "gui/options/option_windows.h"
#include "gui/scope/account_list.h"
#include "gui/scope/window_filter.h"
#include "gui/snapshots/snapshot_window.h"
#include "gui/status_bank.h"
#include "gui/support/support_windows.h"
#include "gui/task/text_input.h"
#include "gui/text_room.h"
#include "gui_fakes.h"
#include "support/dataset_builders.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::gui::CaptionWidth;
using tallymar::gui::GrowWithText;
using tallymar::gui::TextShortfall;

namespace {

class TextRoomTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
    ErrorModule::ResetERROR();
    ErrorModule::AddERRORrow("Regel 12: datum 2024-02-30 is geen datum");
    CAMTMT940::sERROR = std::string("Regel 3: :61: zonder bedrag");
    RIVIruFUNCT::sSHARE = "{}";
    RIVIruFUNCT::sFILTERoptionsIBAN = {"1|NL91ABNA0417164300", "1|DE89370400440532013000", "1|LU280019400644750000"};
  }
  void TearDown() override {
    QApplication::setFont(font_);
    StoreTest::TearDown();
  }
  // The windows of fixed size that a bookkeeper meets, as their callers make them.
  std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows() {
    using P = std::unique_ptr<QWidget>;
    return {
        {"conversion",
         [this] {
           return P(new tallymar::gui::WindowCURconversion(
               nullptr, desktop, "EUR", [](const auto&) { return tallymar::currency::ConversionOutcome{}; }));
         }},
        {"duplicate settings", [this] { return P(new tallymar::gui::WindowDoubleTRANsettings(desktop, nullptr)); }},
        {"statement number", [] { return P(new tallymar::gui::WindowsAfschriftnrINST(nullptr)); }},
        {"structured", [] { return P(new tallymar::gui::WindowSTRUCUNST(nullptr)); }},
        {"error report", [this] { return P(new tallymar::gui::WindowSHOWerror(desktop, nullptr)); }},
        {"reader messages", [] { return P(new tallymar::gui::WindowError(nullptr)); }},
        {"job", [this] { return P(new tallymar::gui::StatusBANK(recording, nullptr)); }},
        {"scope", [this] { return P(new tallymar::gui::WindowFilter(nullptr)); }},
        {"accounts", [this] { return P(new tallymar::gui::WindowSHOWbankacc(nullptr, desktop)); }},
        {"snapshots", [this] { return P(new tallymar::gui::SWAPwindow(nullptr, desktop)); }},
        {"saved filters", [this] { return P(new tallymar::gui::SavedFiltersWindow(desktop, nullptr)); }},
        {"text input", [] { return P(new tallymar::gui::KVXtextInputWindow(nullptr)); }},
        {"smart filter", [this] { return P(new tallymar::gui::FilterDialog(recording, desktop)); }},
    };
  }
  static void useFont(double points) {
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    QApplication::setFont(font);
  }
  const QFont font_ = QApplication::font();
  FakeDesktop desktop;
  RecordingWindows recording;
};

// The controls placed by hand, the window's own and those of its group boxes.
QList<QWidget*> placedControls(QWidget* window) {
  QList<QWidget*> controls;
  for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isWindow()) continue;
    controls << w;
    if (qobject_cast<QGroupBox*>(w))
      for (QWidget* inner : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) controls << inner;
  }
  return controls;
}

TEST_F(TextRoomTest, EveryFixedWindowGrowsUntilItsTextsAreWhole) {
  for (const char* language : {"DE", "FR"}) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    RIVIruFUNCT::sTaal = language;
    for (const auto& [name, make] : windows()) {
      QSize previous;
      for (const double points : {font_.pointSizeF(), 11.0, 13.0}) {
        SCOPED_TRACE(std::string(name) + " " + language + " " + std::to_string(points) + " pt");
        useFont(points);
        const std::unique_ptr<QWidget> window = make();
        // What overlaps in the design (a label on its panel) may; nothing else.
        const QList<QWidget*> controls = placedControls(window.get());
        std::vector<std::pair<QWidget*, QWidget*>> designed;
        for (QWidget* a : controls)
          for (QWidget* b : controls)
            if (a < b && a->parentWidget() == b->parentWidget() && a->geometry().intersects(b->geometry()))
              designed.emplace_back(a, b);
        std::map<QWidget*, int> lefts;
        for (QWidget* c : controls) lefts[c] = c->x();
        GrowWithText(window.get());
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        for (QWidget* c : controls) {
          EXPECT_TRUE(TextShortfall(c).isNull()) << c->objectName().toStdString() << " lacks "
                                                 << TextShortfall(c).width() << "x" << TextShortfall(c).height();
          EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry())) << c->objectName().toStdString();
          for (QWidget* other : controls) {
            const bool allowed = std::find(designed.begin(), designed.end(),
                                           std::pair{std::min(c, other), std::max(c, other)}) != designed.end();
            if (c != other && c->parentWidget() == other->parentWidget() && !allowed) {
              EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                  << c->objectName().toStdString() << " over " << other->objectName().toStdString();
            }
          }
        }
        // What stood in line under each other (a form's fields) still does.
        for (QWidget* a : controls)
          for (QWidget* b : controls)
            if (a->parentWidget() == b->parentWidget() && lefts[a] == lefts[b]) {
              EXPECT_EQ(a->x(), b->x()) << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }
        // A larger font never makes a window smaller.
        if (previous.isValid()) {
          EXPECT_GE(window->width(), previous.width());
          EXPECT_GE(window->height(), previous.height());
        }
        previous = window->size();
      }
    }
  }
}

// At the program's own font a small dialog keeps its design; at 13 points it grows,
// and growing it again changes nothing.
TEST_F(TextRoomTest, ADialogGrowsWithItsFontAndOnlyThen) {
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  tallymar::gui::WindowDoubleTRANsettings designed(desktop, nullptr);
  EXPECT_FALSE(GrowWithText(&designed));
  EXPECT_EQ(designed.size(), QSize(422, 266));

  useFont(13);
  tallymar::gui::WindowDoubleTRANsettings larger(desktop, nullptr);
  EXPECT_TRUE(GrowWithText(&larger));
  EXPECT_GT(larger.height(), 266);
  EXPECT_FALSE(GrowWithText(&larger));
  // Its explanation shows every line, the buttons stay in their row below the days.
  EXPECT_GE(larger.LBuitleg->height(), larger.LBuitleg->heightForWidth(larger.LBuitleg->width()));
  EXPECT_GT(larger.PBuitvoeren->y(), larger.TTFdays->geometry().bottom());
  EXPECT_EQ(larger.PBuitvoeren->y(), larger.PBannuleren->y());
  // The run button keeps to the right of the cancel button, the days to the right of their caption.
  EXPECT_GT(larger.PBuitvoeren->x(), larger.PBannuleren->geometry().right());
  EXPECT_GT(larger.TTFdays->x(), larger.LBdays->geometry().right());
}

// The result list and the chart window, which the user sizes: at every font, in
// German and French, at the size they open with and wider, each button of their
// bottom row shows its caption clear of its frame ("Enregistrer en Excel" at 13
// points), and the counter between them its texts whole, nothing over another.
TEST_F(TextRoomTest, TheBottomRowOfAResizableWindowShowsEveryCaption) {
  struct Row {
    QPushButton* left;
    QWidget* box;
    QPushButton* right;
    std::vector<QLabel*> labels;
  };
  for (const char* language : {"DE", "FR"}) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    RIVIruFUNCT::sTaal = language;
    for (const double points : {9.0, 11.0, 13.0}) {
      useFont(points);
      RIVIruFUNCT::Dshare = makeData({{"PartyNm", kText}, {"Amount", kAmount}}, {{"WERKGEVER BV", "3012.4"}});
      RIVIruFUNCT::sWindowName = "Lijst";
      RIVIruFUNCT::sInstruct = "1";
      tallymar::gui::KVXWindowDetails grid(recording, desktop);
      RIVIruFUNCT::sInstruct = "3";
      tallymar::gui::BANKWindowGraphic chart(nullptr, desktop, QString());
      const std::pair<QWidget*, Row> rows[] = {
          {&grid, {grid.PBok, grid.RoundRectangleShow, grid.PBopslaanODS, {grid.LBshowed, grid.LBnrShows}}},
          {&chart, {chart.PBok, chart.RoundRectangleShow, chart.PBopslaanPNG, {chart.LBshowed, chart.LBnrShows}}}};
      for (const auto& [window, row] : rows) {
        for (const int width : {754, 1100}) {
          SCOPED_TRACE(window->objectName().toStdString() + " " + language + " " + std::to_string(points) + " pt, " +
                       std::to_string(width));
          window->resize(width, 400);
          for (QPushButton* b : {row.left, row.right}) {
            EXPECT_LE(CaptionWidth(b), b->width()) << b->text().toStdString();
            EXPECT_TRUE(window->rect().contains(b->geometry())) << b->text().toStdString();
          }
          EXPECT_LT(row.left->geometry().right(), row.box->x());
          EXPECT_LT(row.box->geometry().right(), row.right->x());
          for (QLabel* l : row.labels) {
            EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
          }
        }
      }
    }
  }
}

// The counter box of the result list and of the chart window, in the light and in
// the dark appearance: the same fill in both windows, its texts in strong contrast
// to it (never black on dark grey).
TEST_F(TextRoomTest, TheCounterBoxReadsAlikeInBothWindowsAndBothLooks) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    desktop.dark = dark;
    RIVIruFUNCT::Dshare = makeData({{"PartyNm", kText}}, {{"WERKGEVER BV"}});
    RIVIruFUNCT::sInstruct = "1";
    tallymar::gui::KVXWindowDetails grid(recording, desktop);
    RIVIruFUNCT::sInstruct = "3";
    tallymar::gui::BANKWindowGraphic chart(nullptr, desktop, QString());
    EXPECT_EQ(chart.RoundRectangleShow->fill(), grid.RoundRectangleShow->fill());
    EXPECT_EQ(grid.RoundRectangleShow->fill().lightness() < 128, dark);
    for (QLabel* label : {grid.LBshowed, grid.LBnrShows, chart.LBshowed, chart.LBnrShows}) {
      const int text = label->palette().color(QPalette::WindowText).lightness();
      EXPECT_GE(std::abs(text - grid.RoundRectangleShow->fill().lightness()), 150) << label->objectName().toStdString();
    }
  }
}

}  // namespace
