// Escape in the windows that have no cancel button: pressed on the window or on any
// control of it that takes the keyboard, it leaves the window open, presses none of
// its buttons and hands nothing over; the close box still closes it.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "gui/charts/chart_windows.h"
#include "gui/currency/currency_windows.h"
#include "gui/filter/filter_dialog.h"
#include "gui/filter/saved_filters_window.h"
#include "gui/hand_over.h"
#include "gui/options/option_windows.h"
#include "gui/scope/account_list.h"
#include "gui/snapshots/snapshot_window.h"
#include "gui/task/text_input.h"
#include "gui_fakes.h"
#include "store/settings/settings.h"
#include "support/test_support.h"

using namespace tallymar::test;

namespace {

class EscapeKeyTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
    ASSERT_EQ(RIVIruFUNCT::OpenSettingsDatabase().result, RIVIruFUNCT::SettingsOpenResult::Ok);
    createDataSet();
    addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"PartyNm", "Jansen"}, {"Amt", "12.5"},
                    {"CdtDbtInd", "DBIT"}, {"BookgDt", "2024-01-03"}, {"StmtCcy", "EUR"}});
    // Known values that the end of the test reads back: a key press that stored another statement
    // number choice would show there.
    RIVIruFUNCT::SetALGEMEEN("AFSCHRNR", "12");
    RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
  }
  FakeDesktop desktop;
  RecordingWindows recording;
};

// A QDialog by itself takes Escape as a reject, which hides it and emits finished, so each window
// has to turn the key away itself. The checks look at both signs, and at the shared values a
// window could have changed on its way out.
TEST_F(EscapeKeyTest, EscapeLeavesEachWindowWithoutACancelButtonOpen) {
  using Make = std::function<std::unique_ptr<QDialog>()>;
  using P = std::unique_ptr<QDialog>;
  // Counts the calls of the conversion callback; it stays 0 as long as no Escape sets off the
  // conversion.
  int conversions = 0;
  // Functions rather than finished windows, so that each window is built at its own turn, just
  // after the shared values meant for it are set.
  const std::pair<const char*, Make> windows[] = {
      {"smart filter", [this] { return P(new tallymar::gui::FilterDialog(recording, desktop)); }},
      {"saved filters", [this] { return P(new tallymar::gui::SavedFiltersWindow(desktop)); }},
      {"accounts", [this] { return P(new tallymar::gui::WindowSHOWbankacc(nullptr, desktop)); }},
      {"one-line input",
       [] {
         RIVIruFUNCT::sSHARE = "Geef zoekterm op :";
         RIVIruFUNCT::sVALUE = "zoek";
         return P(new tallymar::gui::KVXtextInputWindow());
       }},
      {"chart",
       [this] {
         RIVIruFUNCT::sInstruct = "3";
         RIVIruFUNCT::sWindowName = "Saldo";
         return P(new tallymar::gui::BANKWindowGraphic(nullptr, desktop, QString()));
       }},
      {"currency conversion",
       [this, &conversions] {
         return P(new tallymar::gui::WindowCURconversion(nullptr, desktop, "EUR", [&conversions](const auto&) {
           ++conversions;
           return tallymar::currency::ConversionOutcome{};
         }));
       }},
      {"snapshots", [this] { return P(new tallymar::gui::SWAPwindow(nullptr, desktop)); }},
      {"statement number", [] { return P(new tallymar::gui::WindowsAfschriftnrINST(nullptr)); }},
      {"extra information", [] { return P(new tallymar::gui::WindowShowExtraInfo(nullptr, "Kenmerk|Omschrijving")); }},
  };
  for (const auto& [name, make] : windows) {
    SCOPED_TRACE(name);
    const std::unique_ptr<QDialog> w = make();
    // Set after the window is made, because the one-line input entry puts its own prompt in sSHARE
    // first.
    RIVIruFUNCT::sSHARE = "earlier";
    const auto earlier = std::make_shared<Dataset>();
    // An empty data set serves as a marker: the later check compares the pointers, so even an
    // equal data set put in its place would fail.
    RIVIruFUNCT::Dshare = earlier;
    bool finished = false;
    QObject::connect(w.get(), &QDialog::finished, w.get(), [&finished] { finished = true; });
    w->show();
    w->activateWindow();
    // Without an active window the controls would not get the keyboard focus the loop below gives
    // them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // On the window, then on every control that takes the keyboard (with a button
    // focused, a typed-in field, a list).
    QList<QWidget*> targets{w.get()};
    // Searched after show(), since isVisible() is false for the controls of a window not yet
    // shown. The bit test also takes in Qt::StrongFocus, which includes TabFocus, but not a
    // control with ClickFocus alone.
    for (QWidget* c : w->findChildren<QWidget*>())
      if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) targets << c;
    // The window itself and at least one control; otherwise the loop would pass without trying a
    // control.
    EXPECT_GE(targets.size(), 2);
    for (QWidget* target : targets) {
      target->setFocus(Qt::TabFocusReason);
      QTest::keyClick(target, Qt::Key_Escape);
      // Lets anything the key press has posted run before the window is looked at.
      QCoreApplication::processEvents();
      EXPECT_TRUE(w->isVisible()) << target->objectName().toStdString();
    }
    // Checked before the close box is used, which is expected to set the same flag.
    EXPECT_FALSE(finished);
    EXPECT_EQ(RIVIruFUNCT::sSHARE, "earlier");
    EXPECT_EQ(RIVIruFUNCT::Dshare, earlier);
    // The close box is still a way out.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(finished);
  }
  EXPECT_EQ(conversions, 0);
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNR"), "12");
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNRTYPE"), "A");
}

}  // namespace
