// The one-line input dialog: the hand-over in and out, and every way it ends.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "gui/hand_over.h"
#include "gui/task/text_input.h"
#include "store/program/modules.h"
#include "support/test_support.h"

using tallymar::gui::KVXtextInputWindow;

namespace {

// Drives the dialog through two global strings: the window's constructor takes its prompt from
// sSHARE and its starting text from sVALUE, empties both, and the answer comes back in sSHARE.
// Tests that build the window themselves must therefore set both strings first.
class TextInputTest : public tallymar::test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure in SetUp skips the test body, so no window is checked without its texts.
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  }
};

TEST_F(TextInputTest, OpeningMovesTheHandOverIntoTheControls) {
  RIVIruFUNCT::sSHARE = "Geef filter voor veld PartyNm:";
  RIVIruFUNCT::sVALUE = "Jansen";
  KVXtextInputWindow w;
  EXPECT_EQ(w.windowTitle(), "Input dialoog");
  EXPECT_EQ(w.LBdialoog->text(), "Geef filter voor veld PartyNm:");
  EXPECT_EQ(w.TFinput->text(), "Jansen");
  EXPECT_EQ(w.PBok->text(), "OK");
  EXPECT_EQ(w.PBannuleren->text(), "Cancel");
  EXPECT_EQ(RIVIruFUNCT::sSHARE, "");
  EXPECT_EQ(RIVIruFUNCT::sVALUE, "");
  // In a QDialog a default or auto-default button is clicked on the press of Return, which would
  // break the case below where Return is still held down.
  EXPECT_FALSE(w.PBok->isDefault() || w.PBok->autoDefault() || w.PBannuleren->autoDefault());
}

TEST_F(TextInputTest, EveryWayTheDialogEnds) {
  struct Case {
    const char* name;
    QString typed;
    std::function<void(KVXtextInputWindow&)> act;
    bool closed;
    std::string answer;
  };
  // An empty answer is ambiguous: OK on an empty field and Cancel both leave "". keyClick is a
  // press plus a release, so the two Return cases pin the closing to the release.
  const Case cases[] = {
      {"OK keeps blanks", "  12,50 ", [](auto& w) { w.PBok->click(); }, true, "  12,50 "},
      {"OK on an empty field", "", [](auto& w) { w.PBok->click(); }, true, ""},
      {"Return released", "zoek", [](auto& w) { QTest::keyClick(w.TFinput, Qt::Key_Return); }, true, "zoek"},
      {"Return pressed, not yet released", "zoek", [](auto& w) { QTest::keyPress(w.TFinput, Qt::Key_Return); },
       false, ""},
      {"Cancel", "zoek", [](auto& w) { w.PBannuleren->click(); }, true, ""},
      {"close box", "zoek", [](auto& w) { w.close(); }, true, ""},
      {"Escape ends nothing", "zoek", [](auto& w) { QTest::keyClick(w.TFinput, Qt::Key_Escape); }, false, ""},
  };
  for (const auto& c : cases) {
    RIVIruFUNCT::sSHARE = "Geef zoekterm op :";
    RIVIruFUNCT::sVALUE = "old";
    KVXtextInputWindow w;
    // Unless shown first, the window would count as closed before the action ran.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.TFinput->setText(c.typed);
    c.act(w);
    EXPECT_EQ(!w.isVisible(), c.closed) << c.name;
    EXPECT_EQ(RIVIruFUNCT::sSHARE, c.answer) << c.name;
    EXPECT_EQ(RIVIruFUNCT::sVALUE, "") << c.name;
  }
}

TEST_F(TextInputTest, AskTextLineReturnsTheStartingValueUnchangedOnOK) {
  // Queued beforehand because AskTextLine blocks; the timer fires inside the dialog's own event
  // loop.
  QTimer::singleShot(0, [] {
    auto* w = qobject_cast<KVXtextInputWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->LBdialoog->text(), "Pas filter waarde aan");
    w->PBok->click();
  });
  EXPECT_EQ(tallymar::gui::AskTextLine(nullptr, "Pas filter waarde aan", "NL91 ABNA"), "NL91 ABNA");
  // The answer also stays behind in sSHARE after the call returns.
  EXPECT_EQ(RIVIruFUNCT::sSHARE, "NL91 ABNA");
  EXPECT_EQ(RIVIruFUNCT::sVALUE, "");
}

}  // namespace
