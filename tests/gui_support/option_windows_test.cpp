// The option dialogs on Qt's offscreen platform: what they show for the stored
// settings, what they write or hand over, their checks, captions and placement.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include "../gui/gui_fakes.h"
#include "gui/hand_over.h"
#include "gui/options/option_windows.h"
#include "gui/support/support_windows.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/test_support.h"

using namespace tallymar::gui;
using namespace tallymar::test;

namespace {

// Reads the text table that SetUp fills with LoadTexts, so an expected caption is whatever the
// table holds under that number and not a copy of the wording.
QString tekst(int n) { return QString::fromStdString(RIVIruFUNCT::Tekst(n)); }

// Keeps the main window as a member while the tests create dialogs as locals. A dialog with &main
// as parent is thus destroyed before its parent.
class OptionWindowsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A failed ASSERT in SetUp keeps the test body from running, so no test compares captions or
    // settings without the texts and the settings database.
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
    ASSERT_EQ(RIVIruFUNCT::OpenSettingsDatabase().result, RIVIruFUNCT::SettingsOpenResult::Ok);
    main.setObjectName("Hoofdscherm");
    // The expected positions further down are worked out from this rectangle; changing it shifts
    // the numbers in the placement checks.
    main.setGeometry(100, 50, 740, 516);
  }
  QMainWindow main;
  FakeDesktop desktop;
};

// Returns the object name of the first checked button, so a failed comparison names the wrong
// choice. "none" means that no button was checked.
QString chosen(const std::vector<QRadioButton*>& buttons) {
  for (auto* b : buttons)
    if (b->isChecked()) return b->objectName();
  return "none";
}

TEST_F(OptionWindowsTest, StatementNumberingShowsAndStoresBothSettings) {
  struct Case {
    const char* number;  // nullptr: not stored
    const char* type;
    QString field, choice;
    const char* typed;  // then OK
    std::string storedNumber, storedType;
  };
  // The rows run in order against one database, and the first must stay first because it needs
  // both settings absent. A lower-case "a" is accepted and written back as "A". The unknown type
  // "X" and the empty type both select RBgelijk and are stored as "G". The number is stored
  // exactly as typed, including blanks, letters and an empty text.
  const Case cases[] = {
      {nullptr, nullptr, "0", "RBgelijk", nullptr, "0", "G"},
      {"12", "a", "12", "RBautonummering", nullptr, "12", "A"},
      {"0007", "B", "0007", "RBuitbron", nullptr, "0007", "B"},
      {"5", "X", "5", "RBgelijk", nullptr, "5", "G"},
      {"5", "", "5", "RBgelijk", "", "", "G"},
      {"5", "G", "5", "RBgelijk", "  42 ", "  42 ", "G"},
      {"5", "G", "5", "RBgelijk", "abc", "abc", "G"},
  };
  for (const auto& c : cases) {
    // A nullptr skips the write, which differs from storing "": with nothing stored the field
    // shows "0" and OK then writes that "0".
    if (c.number) RIVIruFUNCT::SetALGEMEEN("AFSCHRNR", c.number);
    if (c.type) RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", c.type);
    WindowsAfschriftnrINST dialog(&main);
    EXPECT_EQ(dialog.TFgetal->text(), c.field) << c.field.toStdString();
    EXPECT_EQ(chosen({dialog.RBgelijk, dialog.RBautonummering, dialog.RBuitbron}), c.choice) << c.field.toStdString();
    if (c.typed) dialog.TFgetal->setText(c.typed);
    QTest::mouseClick(dialog.ButOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNR"), c.storedNumber);
    EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNRTYPE"), c.storedType);
  }

  // The close box writes nothing, whatever was typed or chosen.
  RIVIruFUNCT::SetALGEMEEN("AFSCHRNR", "8");
  RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
  {
    WindowsAfschriftnrINST dialog(&main);
    // Both controls are moved away from the stored 8 and A, so a write on closing would show in
    // the checks below.
    dialog.TFgetal->setText("99");
    dialog.RBuitbron->setChecked(true);
    // QDialog turns a close event into a rejection only while it is visible, so the dialog is
    // shown before it is closed.
    dialog.show();
    dialog.close();
  }
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNR"), "8");
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNRTYPE"), "A");
}

TEST_F(OptionWindowsTest, StatementNumberingCaptionsAndUncorrectedPlacement) {
  WindowsAfschriftnrINST dialog(&main);
  EXPECT_EQ(dialog.windowTitle(), tekst(236));
  EXPECT_EQ(dialog.LBnummer->text(), tekst(237));
  EXPECT_EQ(dialog.RBgelijk->text(), tekst(238));
  EXPECT_EQ(dialog.RBautonummering->text(), tekst(239));
  EXPECT_EQ(dialog.RBuitbron->text(), tekst(240));
  EXPECT_EQ(dialog.ButOK->text(), "OK");
  EXPECT_EQ(dialog.size(), QSize(464, 181));
  // Centred over the main window with the half pixel dropped: x = 100 + (740 - 464) / 2 = 238 and
  // y = 50 + (516 - 181) / 2 = 217.5, which becomes 217.
  EXPECT_EQ(dialog.geometry().topLeft(), QPoint(238, 217));
  main.setGeometry(-300, -200, 300, 100);
  WindowsAfschriftnrINST offScreen(&main);
  // Negative positions are kept here: x = -300 + (300 - 464) / 2 = -382, and y = -200 - 40.5 =
  // -240.5, which is cut towards zero to -240.
  EXPECT_EQ(offScreen.geometry().topLeft(), QPoint(-382, -240));
}

TEST_F(OptionWindowsTest, StructuredQuestionAnswersSOrUOnlyThroughOk) {
  const std::pair<bool, std::string> cases[] = {{false, "S"}, {true, "U"}};
  for (const auto& [unstructured, answer] : cases) {
    RIVIruFUNCT::sSHARE = "U";  // an earlier answer is neither read nor cleared
    WindowSTRUCUNST dialog(&main);
    // The structured choice is preselected although sSHARE holds "U", and merely opening the
    // dialog leaves sSHARE as it was.
    EXPECT_TRUE(dialog.RBstructured->isChecked());
    EXPECT_EQ(RIVIruFUNCT::sSHARE, "U");
    if (unstructured) dialog.RBunstructured->setChecked(true);
    QTest::mouseClick(dialog.PBok, Qt::LeftButton);
    EXPECT_EQ(RIVIruFUNCT::sSHARE, answer);
  }
  WindowSTRUCUNST dialog(&main);
  EXPECT_EQ(dialog.windowTitle(), "Structured / unstructured");
  EXPECT_EQ(dialog.RBstructured->text(), "Structured");
  EXPECT_EQ(dialog.RBunstructured->text(), "Unstructured");
  EXPECT_EQ(dialog.PBok->text(), tekst(208));
  // Without a close box and with Escape ignored, a caller gets no ending without an answer.
  // Turning off autoDefault also keeps Return from answering unseen.
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog.PBok->autoDefault() || dialog.PBok->isDefault());
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());  // OK is the way out

  // Each coordinate is corrected on its own: a negative one becomes 0 and the other keeps its
  // centred value. The second row gives (0, 231) and the third (295, 0).
  const std::pair<QRect, QPoint> placements[] = {
      {{100, 50, 740, 516}, {295, 231}}, {{-300, 50, 300, 516}, {0, 231}}, {{100, -100, 740, 100}, {295, 0}}};
  for (const auto& [mainRect, at] : placements) {
    main.setGeometry(mainRect);
    WindowSTRUCUNST placed(&main);
    EXPECT_EQ(placed.geometry().topLeft(), at) << mainRect.x() << "," << mainRect.y();
  }
}

TEST_F(OptionWindowsTest, ExtraInformationShowsLinesAndCopiesTheEditedText) {
  // Every "|" becomes one line break, and empty parts are kept: "a||b|" gives an empty line
  // between a and b and a line end after b.
  const std::pair<QString, QString> cases[] = {
      {"Fiscaalnummer : 123456782|jaar : 2024|Aanslagnummer: 1234.56.789.H.01",
       "Fiscaalnummer : 123456782\njaar : 2024\nAanslagnummer: 1234.56.789.H.01"},
      {"one line", "one line"},
      {"", ""},
      {"a||b|", "a\n\nb\n"},
  };
  for (const auto& [handedOver, shown] : cases) {
    WindowShowExtraInfo window(&main, handedOver);
    EXPECT_EQ(window.TAinfo->toPlainText(), shown) << handedOver.toStdString();
  }
  RIVIruFUNCT::sSHARE = "Status: open|Periode: 2024-03";
  WindowShowExtraInfo window(&main, QString::fromStdString(RIVIruFUNCT::sSHARE));
  EXPECT_EQ(window.windowTitle(), "Extra info");
  EXPECT_EQ(window.PBklembord->text(), tekst(350));
  EXPECT_EQ(window.PBok->text(), tekst(208));
  window.show();
  // The text is changed after opening, so the clipboard check can tell the edited text from the
  // one handed over. sSHARE must keep the original, as edits do not flow back.
  window.TAinfo->setPlainText("Status: betaald");
  QTest::mouseClick(window.PBklembord, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "Status: betaald");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(RIVIruFUNCT::sSHARE, "Status: open|Periode: 2024-03");
  // The clipboard still holds the previous copy, so finding it empty afterwards proves that
  // copying an empty field overwrites it.
  window.TAinfo->clear();
  QTest::mouseClick(window.PBklembord, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "");
}

TEST_F(OptionWindowsTest, DuplicateSettingsCheckTheDaysAfterEveryChange) {
  struct Case {
    const char* typed;
    int message;  // 0: none
    QString field;
  };
  // The message column holds text numbers; that one of them equals the upper limit of 366 days is
  // a coincidence. Both 0 and 366 are accepted, while 367 and -1 give text 366 and "abc" gives
  // text 365, and each of these empties the field. "1e2" passes because it reads as the number
  // 100, and it stays as typed.
  const Case cases[] = {
      {"0", 0, "0"},     {"366", 0, "366"}, {"367", 366, ""}, {"-1", 366, ""},
      {"abc", 365, ""},  {" 12", 0, " 12"}, {"", 0, ""},      {"1e2", 0, "1e2"},
  };
  for (const auto& c : cases) {
    WindowDoubleTRANsettings dialog(desktop, &main);
    // Cleared after construction, so the list holds just what the next setText causes. Emptying a
    // refused field is itself a change, but an empty field gives no message, which leaves exactly
    // one.
    desktop.messages.clear();
    dialog.TTFdays->setText(c.typed);
    EXPECT_EQ(dialog.TTFdays->text(), c.field) << c.typed;
    EXPECT_EQ(desktop.messages, c.message ? QStringList{tekst(c.message)} : QStringList{}) << c.typed;
  }
  WindowDoubleTRANsettings dialog(desktop, &main);
  dialog.show();
  dialog.TTFdays->clear();
  // 123 lies within the accepted range, so the result shows the length limit alone and is not
  // emptied by the check on the days.
  QTest::keyClicks(dialog.TTFdays, "1234");
  EXPECT_EQ(dialog.TTFdays->text(), "123");  // no fourth character
}

TEST_F(OptionWindowsTest, DuplicateSettingsAnswerOnConfirmOnly) {
  struct Case {
    bool cashIn;
    const char* days;  // nullptr: the default
    bool confirm;
    std::string answer;
  };
  // The answer is "true", the direction and the days, joined by "|". Cash out gives DBIT and cash
  // in CRDT. The days are passed on as typed, so " 7" keeps its blank and an empty field leaves
  // nothing after the last "|".
  const Case cases[] = {
      {false, nullptr, true, "true|DBIT|14"}, {true, nullptr, true, "true|CRDT|14"}, {false, "", true, "true|DBIT|"},
      {false, " 7", true, "true|DBIT| 7"},    {true, "30", false, ""},
  };
  for (const auto& c : cases) {
    // Emptied for each row, so that an empty sSHARE after cancelling shows that the dialog wrote
    // nothing.
    RIVIruFUNCT::sSHARE = "";
    WindowDoubleTRANsettings dialog(desktop, &main);
    EXPECT_TRUE(dialog.RBdebit->isChecked());  // every opening starts from the defaults
    EXPECT_EQ(dialog.TTFdays->text(), "14");
    if (c.cashIn) dialog.Rbcredit->setChecked(true);
    if (c.days) dialog.TTFdays->setText(c.days);
    QTest::mouseClick(c.confirm ? dialog.PBuitvoeren : dialog.PBannuleren, Qt::LeftButton);
    EXPECT_EQ(RIVIruFUNCT::sSHARE, c.answer);
  }
}

TEST_F(OptionWindowsTest, DuplicateSettingsCaptionsAndPlacement) {
  WindowDoubleTRANsettings dialog(desktop, &main);
  EXPECT_EQ(dialog.windowTitle(), tekst(362));
  EXPECT_EQ(dialog.LBuitleg->text(), tekst(363));
  EXPECT_EQ(dialog.LBdays->text(), tekst(364));
  EXPECT_EQ(dialog.PBannuleren->text(), tekst(207));
  EXPECT_EQ(dialog.PBuitvoeren->text(), tekst(209));
  EXPECT_EQ(dialog.GBinOrOut->title(), "CASH IN / CASH OUT");
  EXPECT_EQ(dialog.RBdebit->text(), "Cash out");
  EXPECT_EQ(dialog.Rbcredit->text(), "Cash in");
  EXPECT_EQ(dialog.size(), QSize(422, 266));
  EXPECT_FALSE(dialog.PBuitvoeren->autoDefault() || dialog.PBannuleren->autoDefault());

  // A negative coordinate becomes 50 here and not 0, each axis on its own. In the second row x =
  // -400 + (740 - 422) / 2 = -241 becomes 50, while y = 5 + (516 - 266) / 2 = 130 stays.
  const std::pair<QRect, QPoint> placements[] = {
      {{100, 50, 740, 516}, {259, 175}},
      {{-400, 5, 740, 516}, {50, 130}},
      {{0, 0, 421, 265}, {0, 0}},  // -0.5 truncates to 0 and stays
      {{100, -300, 740, 516}, {259, 50}},
  };
  for (const auto& [mainRect, at] : placements) {
    main.setGeometry(mainRect);
    WindowDoubleTRANsettings placed(desktop, &main);
    EXPECT_EQ(placed.geometry().topLeft(), at) << mainRect.x() << "," << mainRect.y();
  }
}

}  // namespace
