// The error report, reader-message, new-version and about windows on Qt's offscreen
// platform: controls, texts, placement, the links they hand to the desktop and what
// they put on the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "../gui/gui_fakes.h"
#include "gui/hand_over.h"
#include "gui/options/option_windows.h"
#include "gui/support/support_windows.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/local_http_server.h"
#include "support/test_support.h"

using namespace tallymar::gui;
using namespace tallymar::test;

namespace {

// The table is shared by the whole program, so after another LoadTexts call this returns that
// language's texts.
QString tekst(int n) { return QString::fromStdString(RIVIruFUNCT::Tekst(n)); }

// Tests that create a window themselves pass it the fake desktop and read the opened links and the
// dark setting there. Tests that go through ProgramWindows find the window with the Open functions
// instead.
class SupportWindowsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
    ::setenv("TALLYMAR_UPDATE_HOST", "updates.example.org", 1);
    // The object name and rectangle stand in for the program's main window; the centred positions
    // below are computed from this rectangle.
    main.setObjectName("Hoofdscherm");
    main.setGeometry(100, 50, 740, 516);
  }
  // The environment belongs to the process and outlives the fixture, so the host is removed here,
  // also when a test has replaced it with its own.
  void TearDown() override {
    ::unsetenv("TALLYMAR_UPDATE_HOST");
    StoreTest::TearDown();
  }
  QMainWindow main;
  FakeDesktop desktop;
};

// Push buttons that Return or Escape would press.
int defaultButtons(QWidget* w) {
  int n = 0;
  // Qt makes push buttons inside a QDialog autoDefault unless this is switched off, so a newly
  // added button raises the count by itself. A button with both properties still counts once.
  for (auto* b : w->findChildren<QPushButton*>()) n += b->isDefault() || b->autoDefault();
  return n;
}

TEST_F(SupportWindowsTest, ErrorReportShowsEveryRowAndMailsOrCopiesTheEditedText) {
  // The error rows are shared by the whole program; without the reset, rows from an earlier test
  // would shift the line numbers checked below.
  ErrorModule::ResetERROR();
  ErrorModule::AddERRORrow("Bestand / file: /home/anna/Afschrift juni caf\xC3\xA9.xml");
  ErrorModule::AddERRORrow("Regel 12: datum 2024-02-30 is geen datum");
  WindowSHOWerror window(desktop, &main);

  EXPECT_EQ(window.windowTitle(), "Error details");
  EXPECT_EQ(window.LBerror->text(), "An error has occurred. Below you will find the details of the error message(s):");
  EXPECT_EQ(window.PBemail->text(), "e-mail to Orvenic");
  EXPECT_EQ(window.PBklembord->text(), "to clipboard");
  EXPECT_EQ(window.PBok->text(), "OK");
  EXPECT_EQ(window.size(), QSize(680, 558));
  EXPECT_FALSE(window.TAerrorMessage->isReadOnly());
  EXPECT_EQ(defaultButtons(&window), 0);
  const QStringList lines = window.TAerrorMessage->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 9);  // six header rows, two rows, and the last row's line end
  EXPECT_EQ(lines[6], QString::fromUtf8("Bestand / file: /home/anna/Afschrift juni caf\xC3\xA9.xml"));
  EXPECT_EQ(lines[8], "");

  // The sample mixes a letter outside ASCII, a line break, a tilde and a percent sign, because the
  // mail link and the clipboard treat these differently.
  window.TAerrorMessage->setPlainText(QString::fromUtf8("Import mislukt: caf\xC3\xA9\nzie bijlage ~ 100%"));
  QTest::mouseClick(window.PBemail, Qt::LeftButton);
  ASSERT_EQ(desktop.openedLinks.size(), 1);
  // In the link the accented letter is dropped, the line break becomes %0D%0A, and the blank,
  // colon, tilde and percent sign are escaped. The clipboard check below expects the same text
  // with its accent intact.
  EXPECT_EQ(desktop.openedLinks[0],
            "mailto:support@orvenic.nl?SUBJECT=Error%3A%20Tallymar&BODY=Import%20mislukt%3A%20caf%0D%0Azie%20bijlage%20%7E%"
            "20100%25");
  QTest::mouseClick(window.PBklembord, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Import mislukt: caf\xC3\xA9\nzie bijlage ~ 100%"));
  // Six header rows plus the two added ones; neither editing, mailing nor copying writes back to
  // the module.
  EXPECT_EQ(ErrorModule::Rows().size(), 8u);  // the report itself is unchanged
}

TEST_F(SupportWindowsTest, WindowsCentreOverTheMainWindowEachWithItsOwnRuleForNegativeEdges) {
  struct Case {
    QRect main;
    QPoint errorReport, readerMessages, about;
  };
  // The error report turns a negative coordinate into 0, while the other two windows keep it.
  // Fractions are cut from the whole sum and not from the half width: for a main window at -300
  // that is 741 wide, the reader messages get -300 + (741 - 472) / 2 = -165.5, so -165. Halving to
  // 134 first would give -166, which is the answer for width 740.
  const Case cases[] = {
      {{100, 50, 740, 516}, {130, 29}, {234, 159}, {182, 133}},
      {{0, 0, 400, 516}, {0, 0}, {-36, 109}, {-88, 83}},
      {{100, 50, 741, 516}, {130, 29}, {234, 159}, {182, 133}},
      {{-300, 50, 741, 516}, {0, 29}, {-165, 159}, {-217, 133}},
      {{-300, 50, 740, 516}, {0, 29}, {-166, 159}, {-218, 133}},
  };
  for (const auto& c : cases) {
    main.setGeometry(c.main);
    WindowSHOWerror report(desktop, &main);
    WindowError messages(&main);
    info about(desktop, &main);
    EXPECT_EQ(report.geometry().topLeft(), c.errorReport) << c.main.x() << " " << c.main.width();
    EXPECT_EQ(messages.geometry().topLeft(), c.readerMessages) << c.main.x() << " " << c.main.width();
    EXPECT_EQ(about.geometry().topLeft(), c.about) << c.main.x() << " " << c.main.width();
  }
}

TEST_F(SupportWindowsTest, ReaderMessagesGetCrLfLineEndsAndKeepTheirDutchCaptions) {
  // French texts are loaded on purpose: the Dutch captions expected below can then not come from
  // the text table.
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("FR"));
  // One lone line feed and one lone carriage return, so both kinds of line end are seen to become
  // CR LF.
  CAMTMT940::sERROR = std::string("Regel 3: :61: zonder bedrag\nRegel 9: onbekende tag :99:\rRegel 14: :86: te lang");
  WindowError window(&main);
  // The constructor writes the converted text back into sERROR, so the shared value changes as
  // soon as the window is made, before any button is pressed.
  EXPECT_EQ(CAMTMT940::sERROR.get(),
            "Regel 3: :61: zonder bedrag\r\nRegel 9: onbekende tag :99:\r\nRegel 14: :86: te lang");
  EXPECT_EQ(window.TFerror->toPlainText().split('\n').size(), 3);
  EXPECT_TRUE(window.TFerror->isReadOnly());
  EXPECT_EQ(window.windowTitle(), "Foutmelding");
  EXPECT_EQ(window.PBok->text(), "OK");
  EXPECT_EQ(window.PBklembord->text(), "Naar klembord");
  EXPECT_EQ(window.size(), QSize(472, 298));
  EXPECT_EQ(defaultButtons(&window), 0);
  // The second press checks that copying again gives the same text and does not double the line
  // ends.
  for (int press = 0; press < 2; ++press) {
    QTest::mouseClick(window.PBklembord, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), CAMTMT940::sERROR.get());
  }
}

// No button of the error report, the reader messages or the duplicate search's
// settings answers Return or Escape: pressed in each control that Tab reaches, in
// the order Tab reaches them, neither key closes the window, mails, copies or hands
// anything over.
TEST_F(SupportWindowsTest, ReturnAndEscapePressNoButton) {
  ErrorModule::ResetERROR();
  ErrorModule::AddERRORrow("Regel 12: datum 2024-02-30 is geen datum");
  CAMTMT940::sERROR = std::string("Regel 3: :61: zonder bedrag");
  WindowSHOWerror report(desktop, &main);
  WindowError messages(&main);
  WindowDoubleTRANsettings settings(desktop, &main);
  struct Case {
    QDialog* window;
    QStringList tabOrder;  // empty: not checked
  } cases[] = {{&report, {"TAerrorMessage", "PBemail", "PBok", "PBklembord"}},
               {&messages, {"TFerror", "PBok", "PBklembord"}},
               {&settings, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window->objectName().toStdString());
    EXPECT_EQ(defaultButtons(c.window), 0);
    RIVIruFUNCT::sSHARE = "";
    // A marker text, because an empty clipboard could not be told apart from one that had been
    // overwritten with nothing.
    QApplication::clipboard()->setText("left alone");
    bool finished = false;
    // Catches a dialog that ends by being accepted or rejected, in addition to the visibility
    // check after each control.
    QObject::connect(c.window, &QDialog::finished, c.window, [&finished] { finished = true; });
    c.window->show();
    c.window->activateWindow();
    // Key presses and Tab depend on the focus, which a window gets only once it is active, so both
    // waits must succeed before the walk starts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000));
    QWidget* const first = QApplication::focusWidget();
    QStringList visited;
    QWidget* at = first;
    // Presses the three keys in the focused control and then moves on with Tab, until the focus is
    // back at the first control. The limit of 12 ends the walk if the focus never returns there. A
    // text field that kept Tab for itself would end it after one control, which the minimum of
    // three below would report.
    do {
      visited << at->objectName();
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(at, key);
      EXPECT_TRUE(c.window->isVisible()) << at->objectName().toStdString();
      QTest::keyClick(at, Qt::Key_Tab);
      at = QApplication::focusWidget();
    } while (at && at != first && visited.size() < 12);
    EXPECT_GE(visited.size(), 3);
    if (!c.tabOrder.isEmpty()) {
      EXPECT_EQ(visited.join(" ").toStdString(), c.tabOrder.join(" ").toStdString());
    }
    EXPECT_FALSE(finished);
    EXPECT_TRUE(desktop.openedLinks.isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), "left alone");
    EXPECT_EQ(RIVIruFUNCT::sSHARE, "");
    // Hidden before the next round, so the next window can become active and take the focus.
    c.window->hide();
  }
}

TEST_F(SupportWindowsTest, UpdateCheckOffTheUiThreadThenOneNoticeWithTheAnnouncement) {
  LocalHttpServer server([](const LocalHttpServer::Request&) {
    return LocalHttpServer::Reply{200, "1.7|Tallymar 1.7 leest nu ook CAMT.052./nDownload gratis.", "text/plain"};
  });
  ::setenv("TALLYMAR_UPDATE_HOST", server.baseUrl().substr(7).c_str(), 1);
  ProgramWindows windows;
  std::thread check([&] { windows.RunUpdateCheck(); });
  // Joined before the flags are read, so the check has finished and the UI thread sees its
  // results.
  check.join();
  EXPECT_TRUE(RIVIruFUNCT::bUpdateklaar);
  EXPECT_FALSE(RIVIruFUNCT::bUpdate);

  // Called twice to show that an open notice is reused: the main window has a single child of this
  // type afterwards.
  windows.ShowNewVersionNotice(&main);
  windows.ShowNewVersionNotice(&main);
  Updatebeschikbaar* notice = OpenNewVersionNotice();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(main.findChildren<Updatebeschikbaar*>().size(), 1);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_FALSE(notice->isModal());
  EXPECT_EQ(notice->TAupdate->toPlainText(), "Tallymar 1.7 leest nu ook CAMT.052.\nDownload gratis.");
  EXPECT_EQ(notice->windowTitle(), tekst(175));
  EXPECT_EQ(notice->LBnewversion->text(), tekst(176));
  EXPECT_EQ(notice->PBtowebsite->text(), tekst(174));
  EXPECT_EQ(notice->BPannuleren->text(), tekst(207));
  QTest::mouseClick(notice->BPannuleren, Qt::LeftButton);
  // The closed notice is removed by a deferred delete, which needs an event loop. None runs here,
  // so the pending deletes are carried out by hand before the pointer is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenNewVersionNotice(), nullptr);
}

TEST_F(SupportWindowsTest, NoticeButtonOpensTheProductPageAndStaysOpen) {
  Updatebeschikbaar notice(desktop, &main);
  notice.show();
  QTest::mouseClick(notice.PBtowebsite, Qt::LeftButton);
  // The address is built from the host that SetUp put in the environment, followed by the product
  // path.
  EXPECT_EQ(desktop.openedLinks, QStringList{"https://updates.example.org/software/tallymar"});
  EXPECT_TRUE(notice.isVisible());
}

TEST(AboutLogo, PictureFitsItsCanvasWithoutGrowing) {
  struct Case {
    int W, H, w, h;
    QRectF expected;
  };
  // A picture that fits keeps its size, and a larger one is scaled by the tighter side. For 500 x
  // 400 on 289 x 297 the factor is 289 / 500 = 0.578, giving 289 x 231.2. The corner is cut to
  // whole pixels, (297 - 231.2) / 2 = 32.9 becoming 32, while the size keeps its fraction. A width
  // of 0 gives an empty rectangle instead of a division by zero.
  const Case cases[] = {
      {98, 79, 40, 30, {29, 24, 40, 30}},       {98, 79, 98, 79, {0, 0, 98, 79}},
      {98, 79, 200, 100, {0, 15, 98, 49}},      {289, 297, 500, 400, {0, 32, 289, 231.2}},
      {98, 79, 50, 200, {39, 0, 19.75, 79}},    {98, 79, 0, 10, {}},
  };
  for (const auto& c : cases) {
    const QRectF r = FitPicture(c.W, c.H, c.w, c.h);
    // The corner holds whole numbers and is compared directly; the scaled size is a floating-point
    // result and needs the small tolerance.
    EXPECT_EQ(r.topLeft(), c.expected.topLeft()) << c.w << "x" << c.h;
    EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << c.w << "x" << c.h;
  }
}

TEST_F(SupportWindowsTest, AboutWindowShowsVersionLinkAndLogosAndGoesDarkWithoutWhiteBoxes) {
  for (bool dark : {false, true}) {
    // Set before the window is created, so each round builds a new window with its own appearance.
    desktop.dark = dark;
    info about(desktop, &main);
    EXPECT_EQ(about.LBhead->text(), "Tallymar 1.6");
    EXPECT_EQ(about.windowTitle(), "Tallymar 1.6");
    EXPECT_EQ(about.Label2->text(), tekst(171));
    EXPECT_EQ(about.OKknop->text(), tekst(208));
    EXPECT_EQ(about.size(), QSize(576, 350));
    EXPECT_FALSE(about.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(about.palette().color(QPalette::Window), dark ? QColor(0, 0, 0) : QColor(255, 255, 255));
    EXPECT_EQ(about.LBhead->palette().color(QPalette::WindowText), QColor(255, 255, 128));
    // The link sentence has the window's background and a text that stands out on it.
    const QPalette link = about.Label2->palette();
    EXPECT_EQ(link.color(QPalette::Window), about.palette().color(QPalette::Window));
    // Compares lightness and not exact colours, so the check holds for dark text on white as well
    // as for light text on black.
    EXPECT_GT(std::abs(link.color(QPalette::Window).lightness() - link.color(QPalette::WindowText).lightness()), 150);
    EXPECT_EQ(defaultButtons(&about), 0);

    about.show();
    // Renders the window into an image, because the band and the logos are painted and cannot be
    // read from a palette.
    const QImage shown = about.grab().toImage();
    EXPECT_EQ(shown.pixelColor(100, 26), QColor(192, 0, 0));  // the band keeps its red
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 0, 0));       // and its black border
    // The product logo's dark lettering stands on a light ground in both appearances.
    EXPECT_GT(shown.pixelColor(30, 200).lightness(), 200);
  }

  // The link reddens under the pointer and returns to its own colour when it leaves.
  for (bool dark : {false, true}) {
    desktop.dark = dark;
    info about(desktop, &main);
    about.show();
    const QColor resting = about.Label2->palette().color(QPalette::WindowText);
    EXPECT_EQ(resting, dark ? QColor(235, 235, 235) : QColor(0, 0, 0));
    // The events are sent straight to the label, so no real pointer is needed. The move carries no
    // button, which makes it hovering and not a click.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(about.Label2, &move);
    // The fourth value is the opacity and is part of the comparison, so a fully opaque red would
    // fail.
    EXPECT_EQ(about.Label2->palette().color(QPalette::WindowText), QColor(255, 0, 0, 91));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(about.Label2, &leave);
    EXPECT_EQ(about.Label2->palette().color(QPalette::WindowText), resting);
  }
  info about(desktop, &main);
  QTest::mouseClick(about.Label2, Qt::LeftButton);
  // The list holds this one link, so hovering over the label in the rounds above opened nothing.
  EXPECT_EQ(desktop.openedLinks, QStringList{"https://updates.example.org/"});
}

TEST_F(SupportWindowsTest, OneAboutWindowAtATimeClosedByOkAlone) {
  ProgramWindows windows;
  windows.ShowAbout(&main);
  info* about = OpenAboutWindow();
  ASSERT_NE(about, nullptr);
  // Moved away from the centred position of (182, 133), so a second placement by ShowAbout would
  // be noticed.
  about->move(5, 5);
  windows.ShowAbout(&main);
  EXPECT_EQ(OpenAboutWindow(), about);
  EXPECT_EQ(about->pos(), QPoint(5, 5));  // brought to the front, not placed again
  EXPECT_EQ(main.findChildren<info*>().size(), 1);

  QTest::mouseClick(about->OKknop, Qt::LeftButton);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenAboutWindow(), nullptr);

  // Neither Escape nor Return closes it, on the window or on the focused OK button.
  windows.ShowAbout(&main);
  about = OpenAboutWindow();
  ASSERT_NE(about, nullptr);
  about->OKknop->setFocus(Qt::TabFocusReason);
  // The casts give both entries the same pointer type, which the braced list needs. The keys go to
  // the window and to the focused button because each handles key presses itself.
  for (QWidget* target : {static_cast<QWidget*>(about), static_cast<QWidget*>(about->OKknop)})
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(target, key);
  // Carries out pending deletes before looking, so a key that had closed the window would show as
  // a null pointer here.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenAboutWindow(), about);
  EXPECT_TRUE(about->isVisible());
  // Shows that the mouse still closes the window after the ignored keys, and leaves no about
  // window open for a later test.
  QTest::mouseClick(about->OKknop, Qt::LeftButton);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenAboutWindow(), nullptr);
}

}  // namespace
