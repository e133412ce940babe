// The main window and its menu bar on Qt's offscreen platform: layout, focus,
// radio group, menus, language switching, the start-up's window part and every
// command reaching its handler.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <utility>

#include "app/shell.h"
#include "app/startup.h"
#include "gui/hoofdscherm.h"
#include "gui/main_menu_bar.h"
#include "gui/pictures.h"
#include "gui/text_room.h"
#include "gui/window_factory.h"
#include "gui_fakes.h"
#include "jobs/format_registry.h"
#include "store/database/db.h"
#include "store/dataset/generiek.h"
#include "store/settings/settings.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::gui::Hoofdscherm;
using tallymar::gui::MainMenuBar;
namespace codes = tallymar::jobs::codes;

namespace {

QString tekst(int n) { return QString::fromStdString(RIVIruFUNCT::Tekst(n)); }

QImage iconImage(const QToolButton* b) { return b->icon().pixmap(QSize(48, 32)).toImage().convertToFormat(QImage::Format_ARGB32); }
QImage picture(const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32); }

class MainWindowTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    tallymar::gui::ForgetPictures();
  }
  void TearDown() override {
    window.reset();
    StoreTest::TearDown();
  }
  // A settings database with exactly these rows of Algemeen.
  void storeRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    ASSERT_EQ(RIVIruFUNCT::OpenSettingsDatabase().result, RIVIruFUNCT::SettingsOpenResult::Ok);
    tallymar::db::Connection db;
    ASSERT_TRUE(RIVIruFUNCT::ConnectSettings(db));
    db.executeOrThrow("DELETE FROM Algemeen");
    for (const auto& [tag, info] : rows)
      db.prepare("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)").bind(1, tag).bind(2, info).run();
  }
  // The program's start-up: the headless part, then the window's.
  void start() {
    started = tallymar::app::RunHeadlessStartup();
    window = std::make_unique<Hoofdscherm>(windows, desktop);
    window->Event_Open(started);
  }
  void build() { window = std::make_unique<Hoofdscherm>(windows, desktop); }
  QAction* item(const char* name) { return window->menu()->item(name); }
  QStringList checkedItems() {
    QStringList names;
    for (const char* n : {"MICAMT053B01", "MICAMT053B02", "MICAMT053B03", "MICAMT053B05", "MIdatumEXPsoortBOEK",
                          "MIdatumEXPsoortRENTE"})
      if (item(n)->isChecked()) names << n;
    return names;
  }

  RecordingWindows windows;
  FakeDesktop desktop;
  tallymar::app::StartupResult started;
  std::unique_ptr<Hoofdscherm> window;
};

TEST_F(MainWindowTest, ControlsAsDesigned) {
  build();
  struct Control {
    const char* name;
    const char* kind;
    QRect geometry;  // in the content area
    const char* text;
    bool bold;
    bool italic;
  } controls[] = {
      {"RectangleBodem", "tallymar::gui::ShapeWidget", {0, 488, 740, 28}, nullptr, false, false},
      {"LBbodem", "QLabel", {145, 491, 446, 22}, nullptr, true, false},
      {"RRecHuidigeKVX", "tallymar::gui::ShapeWidget", {20, 20, 636, 66}, nullptr, false, false},
      // Down to the scope's line while no scope is in force (see the status line's test).
      {"LBcurrentFile", "QLabel", {33, 21, 612, 60}, "geen bankbestand geopend", true, false},
      {"LBfilteractief", "QLabel", {33, 61, 612, 20}, "", false, true},
      {"PBopen", "QPushButton", {23, 108, 378, 49}, "Open", false, false},
      {"PBexport", "QPushButton", {23, 169, 377, 49}, "Exporteren", false, false},
      {"RBexportExcel", "QRadioButton", {439, 258, 175, 20}, "Excel", false, false},
      {"LBexportopties", "QLabel", {439, 226, 100, 20}, "Export opties:", true, false},
      {"RBexportCAMT", "QRadioButton", {439, 315, 175, 20}, "CAMT053", false, false},
      {"BBtaal", "QToolButton", {650, 419, 70, 50}, "", false, false},
      {"PBdeleteDB", "QPushButton", {23, 238, 184, 49}, "Verwijder database", false, false},
      {"PBswap", "QPushButton", {212, 238, 188, 49}, "Verwissel database", false, false},
      {"RBexportHTML", "QRadioButton", {439, 286, 175, 20}, "HTML view", false, false},
      {"BevelBfilter", "QToolButton", {668, 24, 57, 56}, "", false, false},
      {"RBexportOFX", "QRadioButton", {439, 376, 224, 20}, "Open Financial Exchange (OFX)", false, false},
      {"RBexportMT940", "QRadioButton", {439, 344, 175, 20}, "MT940", false, false},
      {"LBimportopties", "QLabel", {439, 108, 100, 20}, "Import opties:", true, false},
      {"CBfolderOPEN", "QCheckBox", {439, 140, 263, 20}, "Folder (inclusief onderliggend folders)", false, false},
      {"CBspecialTekens", "QCheckBox", {439, 169, 263, 20}, "Speciale tekens verwijderen (CAMT)", false, false},
  };
  QWidget* content = window->content();
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    auto* w = content->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
    EXPECT_EQ(QRect(w->mapTo(content, QPoint(0, 0)), w->size()), c.geometry);
    EXPECT_EQ(w->font().bold(), c.bold);
    EXPECT_EQ(w->font().italic(), c.italic);
    EXPECT_FALSE(w->font().underline());
    EXPECT_TRUE(w->toolTip().isEmpty());
    if (c.text) {
      QString shown = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : qobject_cast<QAbstractButton*>(w)->text();
      EXPECT_EQ(shown.toStdString(), c.text);
    }
  }
  EXPECT_EQ(window->LBfilteractief->parentWidget(), window->RRecHuidigeKVX);
  EXPECT_EQ(window->LBbodem->parentWidget(), window->RectangleBodem);
  EXPECT_LT(window->LBfilteractief->font().pointSizeF(), window->LBcurrentFile->font().pointSizeF());
  EXPECT_EQ(window->RectangleBodem->fill(), QColor(187, 187, 187));
  EXPECT_EQ(window->RRecHuidigeKVX->fill(), QColor(177, 251, 248));
  // Before the start-up: the layout's own state.
  EXPECT_EQ(window->windowTitle(), "Tallymar");
  EXPECT_TRUE(window->exportChoice(codes::kWorkbook)->isChecked());
  EXPECT_FALSE(window->CBfolderOPEN->isChecked());
  EXPECT_FALSE(window->CBspecialTekens->isChecked());
  EXPECT_EQ(iconImage(window->BBtaal), picture(tallymar::gui::Netherlands_flat()));
  EXPECT_FALSE(window->BevelBfilter->icon().isNull());
  EXPECT_TRUE(window->TimerUpdate->isActive());
  EXPECT_EQ(window->TimerUpdate->interval(), 1000);
}

TEST_F(MainWindowTest, FixedSizeWithMinimiseAndClose) {
  build();
  window->show();
  EXPECT_EQ(window->content()->size(), QSize(740, 516));
  EXPECT_EQ(window->content()->geometry().bottom() + 1, window->height());
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  window->resize(1000, 800);
  EXPECT_EQ(window->content()->size(), QSize(740, 516));
  EXPECT_EQ(window->size(), window->minimumSize());
}

// At a larger desktop font the window grows to the right until every caption of
// its option column is whole, and its buttons widen until theirs stand clear of
// their frames ("Datenbank wechseln" at 13 points), in every arrangement; it keeps a
// fixed size, and at the program's own font stays as designed.
TEST_F(MainWindowTest, TheWindowFitsItsCaptionsAtTheDesktopsFont) {
  const QFont before = QApplication::font();
  struct Restore {
    QFont font;
    ~Restore() { QApplication::setFont(font); }
  } restore{before};
  for (const QFont& font : {before, QFont("DejaVu Sans", 11), QFont("DejaVu Sans", 13)}) {
    QApplication::setFont(font);
    start();
    window->show();
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
      SCOPED_TRACE(font.toString().toStdString() + " " + language);
      while (RIVIruFUNCT::sTaal != language) QTest::mouseClick(window->BBtaal, Qt::LeftButton);
      QWidget* content = window->content();
      // As designed, and in the arrangements for the screens of scale 2 where the
      // window takes them at this font.
      for (const QSize room : {QSize(), QSize(708, 414), QSize(628, 364)}) {
        SCOPED_TRACE(room.width());
        if (!room.isEmpty() && !window->arrangeCompactly(room)) continue;
        for (QAbstractButton* b : content->findChildren<QAbstractButton*>()) {
          if (b->text().isEmpty()) continue;
          EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
          EXPECT_LE(b->geometry().right(), content->width()) << b->text().toStdString();
        }
        const std::initializer_list<QPushButton*> column{window->PBopen, window->PBexport, window->PBdeleteDB,
                                                         window->PBswap};
        for (QPushButton* b : column) {
          EXPECT_LE(tallymar::gui::CaptionWidth(b), b->width()) << b->text().toStdString();
          // Clear of the options' column beside it.
          EXPECT_LT(b->geometry().right() + 10, window->LBimportopties->x()) << b->text().toStdString();
        }
        EXPECT_LT(window->PBdeleteDB->geometry().right(), window->PBswap->x());
        // The column's buttons end in line, as designed.
        EXPECT_LE(std::abs(window->PBopen->geometry().right() - window->PBswap->geometry().right()), 1);
        for (QLabel* l : {window->LBexportopties, window->LBimportopties, window->LBbodem}) {
          EXPECT_LE(l->sizeHint().width(), l->width()) << l->objectName().toStdString();
        }
      }
      // Back to the design: no smaller arrangement fits so small a room.
      window->arrangeCompactly(QSize(1, 1));
      // The buttons at the right edge, the panel and the footer go along with the edge.
      EXPECT_EQ(content->width() - window->BBtaal->geometry().right(), 740 - (650 + 70) + 1);
      EXPECT_EQ(window->RectangleBodem->width(), content->width());
      EXPECT_EQ(window->BevelBfilter->x() - window->RRecHuidigeKVX->geometry().right(), 668 - (20 + 636) + 1);
      EXPECT_EQ(window->minimumSize(), window->maximumSize());
      EXPECT_EQ(window->content()->geometry().right() + 1, window->width());
      if (font == before) {
        EXPECT_EQ(content->size(), QSize(740, 516));
      }
    }
    window.reset();
  }
}

TEST_F(MainWindowTest, ExactlyOneExportFormatIsChosen) {
  build();
  window->show();
  const QList<QRadioButton*> radios = window->content()->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), static_cast<qsizetype>(window->exportChoices().size()));
  // Each in turn, backwards and then the last one again: a click ticks it and
  // clears whichever was ticked before.
  std::vector<QRadioButton*> clicks;
  for (auto choice = window->exportChoices().rbegin(); choice != window->exportChoices().rend(); ++choice)
    clicks.push_back(choice->first);
  clicks.push_back(window->exportChoices().back().first);
  for (QRadioButton* r : clicks) {
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
    EXPECT_TRUE(r->isChecked()) << r->objectName().toStdString();
    EXPECT_EQ(std::count_if(radios.begin(), radios.end(), [](QRadioButton* b) { return b->isChecked(); }), 1);
  }
}

// Every export of the format registry has its choice in the main window, one
// under the other in the registry's order, and the export button with that choice
// asks the save dialog for that format: also an export the program's registry
// does not have, below the others.
TEST_F(MainWindowTest, EveryExportOfTheRegistryHasItsChoice) {
  tallymar::jobs::FormatRegistry oneMore = tallymar::jobs::StandardFormats().withoutHandlers();
  oneMore.add({.code = "97",
               .exportRadio = "RBexportExtra",
               .exportCaption = "Extra",
               .dialogLabel = "EXT/Extra",
               .nameEnding = "EXT",
               .extension = "ext",
               .dialogOrder = 99});
  for (const tallymar::jobs::FormatRegistry* formats : {&tallymar::jobs::StandardFormats(), &std::as_const(oneMore)}) {
    const std::vector<const tallymar::jobs::Format*> exports = formats->exports();
    SCOPED_TRACE(exports.size());
    ASSERT_FALSE(exports.empty());
    window = std::make_unique<Hoofdscherm>(windows, desktop, nullptr, *formats);
    window->show();
    EXPECT_EQ(window->content()->findChildren<QRadioButton*>().size(), static_cast<qsizetype>(exports.size()));
    QRadioButton* above = nullptr;
    for (const tallymar::jobs::Format* format : exports) {
      SCOPED_TRACE(format->code);
      auto* choice = window->findChild<QRadioButton*>(QString::fromStdString(format->exportRadio));
      ASSERT_NE(choice, nullptr) << "an export without its choice: " << format->exportRadio;
      EXPECT_EQ(window->exportChoice(format->code), choice);
      EXPECT_EQ(choice->text().toStdString(), format->exportCaption);
      EXPECT_TRUE(choice->isVisible());
      EXPECT_TRUE(choice->isEnabled());
      EXPECT_TRUE(window->content()->rect().contains(choice->geometry())) << choice->y();
      if (above) {
        EXPECT_EQ(choice->x(), above->x());
        EXPECT_GE(choice->y(), above->geometry().bottom() + 1);
      }
      above = choice;
      QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
      ASSERT_TRUE(choice->isChecked());
      EXPECT_EQ(window->chosenExport(), format->code);
      windows.calls.clear();
      QTest::mouseClick(window->PBexport, Qt::LeftButton);
      EXPECT_EQ(windows.calls, QStringList{"SaveBank:" + QString::fromStdString(format->code)});
    }
  }
  EXPECT_EQ(window->exportChoice("97"), window->exportChoices().back().first);
  EXPECT_EQ(window->exportChoice(codes::kMt942), nullptr);  // read, never exported
}

// Tab goes through the controls in the order the window was designed with, each
// export choice a stop of its own wherever the design puts it, not the five as one
// stop; in the arrangements for small screens too. Shift+Tab goes back the same way.
TEST_F(MainWindowTest, TabGoesThroughTheControlsInTheDesignedOrder) {
  build();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  const QStringList designed{"PBopen",     "PBexport", "RBexportExcel", "RBexportCAMT", "BBtaal",
                             "PBdeleteDB", "PBswap",   "RBexportHTML",  "BevelBfilter", "RBexportOFX",
                             "RBexportMT940", "CBfolderOPEN", "CBspecialTekens"};
  const QSize rooms[] = {{}, {708, 414}, {628, 364}};  // nothing: as designed
  for (const QSize& room : rooms) {
    SCOPED_TRACE(room.width());
    if (!room.isEmpty()) {
      ASSERT_TRUE(window->arrangeCompactly(room));
    }
    window->PBopen->setFocus(Qt::TabFocusReason);
    // Twice round, so that a choice passed over once (Qt gives a group one stop
    // after its first choice has had the focus) is caught the second time.
    for (int round = 0; round < 2; ++round) {
      QStringList visited{QApplication::focusWidget()->objectName()};
      for (qsizetype i = 1; i < designed.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
      }
      EXPECT_EQ(visited.join(" ").toStdString(), designed.join(" ").toStdString()) << "round " << round;
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), window->PBopen) << "round " << round;
    }
    QStringList back;
    for (qsizetype i = 0; i < designed.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      back.prepend(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(back.join(" ").toStdString(), designed.join(" ").toStdString());
    // Tab moves the focus only: the choice ticked stays ticked.
    EXPECT_TRUE(window->exportChoice(codes::kWorkbook)->isChecked());
  }
  for (QLabel* l : window->content()->findChildren<QLabel*>()) EXPECT_EQ(l->focusPolicy(), Qt::NoFocus);
}

// An export choice the design does not name still has its stop: after the last one
// it does.
TEST_F(MainWindowTest, AnExportChoiceBeyondTheDesignFollowsTheLastDesignedOne) {
  tallymar::jobs::FormatRegistry oneMore = tallymar::jobs::StandardFormats().withoutHandlers();
  oneMore.add({.code = "97",
               .exportRadio = "RBexportExtra",
               .exportCaption = "Extra",
               .dialogLabel = "EXT/Extra",
               .nameEnding = "EXT",
               .extension = "ext",
               .dialogOrder = 99});
  window = std::make_unique<Hoofdscherm>(windows, desktop, nullptr, std::as_const(oneMore));
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->findChild<QWidget*>("RBexportMT940")->setFocus(Qt::TabFocusReason);
  QStringList visited;
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(visited.join(" ").toStdString(), "RBexportExtra CBfolderOPEN CBspecialTekens");
}

TEST_F(MainWindowTest, MenuBarStructure) {
  build();
  auto* bar = window->menu();
  struct Menu {
    const char* name;
    const char* caption;
    QStringList items;
  } menus[] = {
      {"FileMenu", "Bestand", {"MexportDatabase", "MimportDatabase", "UntitledSeparator", "FileQuit"}},
      {"MIanalyse",
       "Analyse",
       {"MIinfoBANKfile", "MIsmartfilter", "MIstreep1", "MItoonTransactiesDetails", "MItransPerPartyIBAN",
        "MItegenrekeningPerPeriode", "MIsaldoRek", "MIstreep3", "MIbenfordLaw", "MIdayofweek", "MIdoubleUseIBAN",
        "MInameAndDoubeIBAN", "MIinvalidIBAN", "MIDoubleTransactions", "MIstreep2", "MIGrapverloop", "MIGrapBijAf"}},
      {"MIbewerken", "Bewerken", {"MIafschriftnumDAG", "MIbeheerBANKrekeningen", "MIconverteerValuta"}},
      {"MIinstellingen", "Instellingen", {"MIsoortCAMT", "MIexportdatumsoort", "MIafschriftNRinstel"}},
      {"MIinfo", "Info", {"MIinfoshow"}},
  };
  ASSERT_EQ(bar->actions().size(), 5);
  for (int i = 0; i < 5; ++i) {
    QAction* menu = bar->actions()[i];
    EXPECT_EQ(menu->objectName().toStdString(), menus[i].name);
    EXPECT_EQ(menu->text().toStdString(), menus[i].caption);
    QStringList items;
    for (QAction* a : menu->menu()->actions()) items << a->objectName();
    EXPECT_EQ(items, menus[i].items) << menus[i].name;
  }
  auto children = [&](const QStringList& path) {
    QStringList names;
    for (QAction* a : bar->find(path)->menu()->actions()) names << a->objectName() + "=" + a->text();
    return names;
  };
  EXPECT_EQ(children({"MIinstellingen", "MIsoortCAMT"}),
            (QStringList{"MICAMT053B01=ING Bank (NL)", "MICAMT053B02=ABN AMRO Bank (NL)",
                         "MICAMT053B03=Rabobank (NL)", "MICAMT053B05=SNS / ASN (NL)"}));
  EXPECT_EQ(children({"MIinstellingen", "MIexportdatumsoort"}),
            (QStringList{"MIdatumEXPsoortBOEK=Boekdatum", "MIdatumEXPsoortRENTE=Rentedatum"}));
  EXPECT_EQ(bar->find({"MIinfo", "MIinfoshow"})->text(), "Info");
  EXPECT_EQ(bar->find({"MIanalyse", "MIsoortCAMT"}), nullptr);
  EXPECT_EQ(bar->item("FileQuit")->menuRole(), QAction::QuitRole);
  for (const char* s : {"UntitledSeparator", "MIstreep1", "MIstreep2", "MIstreep3"}) EXPECT_TRUE(bar->item(s)->isSeparator());
  EXPECT_EQ(bar->commandNames().size(), 28);
  // No shortcuts, no letters marked, nothing hidden, disabled or checked yet.
  for (QAction* a : bar->findChildren<QAction*>()) {
    if (a->objectName().isEmpty()) continue;
    SCOPED_TRACE(a->objectName().toStdString());
    EXPECT_TRUE(a->shortcut().isEmpty());
    EXPECT_FALSE(a->text().contains('&'));
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(a->isChecked());
  }
  EXPECT_EQ(window->menuBar(), bar);
}

TEST_F(MainWindowTest, LanguageButtonCyclesCaptionsFlagAndSetting) {
  start();
  const std::pair<const char*, QPixmap (*)()> cycle[] = {{"EN", tallymar::gui::UnitedKingdom_flat},
                                                         {"DE", tallymar::gui::Germany_flat},
                                                         {"FR", tallymar::gui::France_flat},
                                                         {"NL", tallymar::gui::Netherlands_flat}};
  for (const auto& [code, flag] : cycle) {
    SCOPED_TRACE(code);
    QTest::mouseClick(window->BBtaal, Qt::LeftButton);
    EXPECT_EQ(RIVIruFUNCT::sTaal, code);
    EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("Taal"), code);
    EXPECT_EQ(iconImage(window->BBtaal), picture(flag()));
    for (const auto& c : tallymar::app::MenuCaptions()) {
      QStringList path;
      for (const auto& n : c.path) path << QString::fromStdString(n);
      EXPECT_EQ(window->menu()->find(path)->text(), tekst(c.text)) << c.path.back();
    }
    for (const auto& c : tallymar::app::ControlCaptions()) {
      auto* w = window->content()->findChild<QWidget*>(QString::fromStdString(c.control));
      QString shown = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : qobject_cast<QAbstractButton*>(w)->text();
      EXPECT_EQ(shown, tekst(c.text)) << c.control;
    }
    // No caption is cut: each control is at least as wide as its text needs.
    for (QAbstractButton* b : window->content()->findChildren<QAbstractButton*>()) {
      if (!b->text().isEmpty()) {
        EXPECT_LE(b->sizeHint().width(), b->width()) << b->objectName().toStdString();
      }
    }
    for (QLabel* l : {window->LBexportopties, window->LBimportopties, window->LBbodem})
      EXPECT_LE(l->sizeHint().width(), l->width()) << l->objectName().toStdString();
    EXPECT_EQ(item("MICAMT053B02")->text(), "ABN AMRO Bank (NL)");
    EXPECT_EQ(window->exportChoice(codes::kOfx)->text(), "Open Financial Exchange (OFX)");
    EXPECT_EQ(window->LBbodem->text(), "Copyright \u00A9 Orvenic Software");
  }
  EXPECT_EQ(item("FileQuit")->text(), "Einde");
  EXPECT_EQ(window->PBexport->text(), "Exporteren");
  QTest::mouseClick(window->BBtaal, Qt::LeftButton);
  EXPECT_EQ(item("FileQuit")->text(), tekst(12));
  EXPECT_NE(tekst(12), "Einde");

  // A code outside the four counts as Dutch: the click leads to Dutch, never to
  // a table without texts.
  RIVIruFUNCT::sTaal = "XX";
  QTest::mouseClick(window->BBtaal, Qt::LeftButton);
  EXPECT_EQ(RIVIruFUNCT::sTaal, "NL");
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("Taal"), "NL");
  EXPECT_EQ(iconImage(window->BBtaal), picture(tallymar::gui::Netherlands_flat()));
  EXPECT_EQ(item("FileQuit")->text(), "Einde");
}

// The menus carry no keys: in every language, no Alt and letter of a menu's title,
// and no F10, opens a menu; the mouse opens them.
TEST_F(MainWindowTest, NoKeyOpensAMenu) {
  start();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto* bar = window->menu();
  for (const char* language : {"NL", "EN", "DE", "FR"}) {
    SCOPED_TRACE(language);
    while (RIVIruFUNCT::sTaal != language) QTest::mouseClick(window->BBtaal, Qt::LeftButton);
    for (QAction* menu : bar->actions()) {
      const QString shown = menu->text();
      SCOPED_TRACE(shown.toStdString());
      EXPECT_FALSE(shown.contains('&'));
      // Every letter of the title, each with Alt, from the window and from the focused button.
      for (QWidget* target : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(window->PBopen)}) {
        for (const QChar c : shown.toLower()) {
          if (c < 'a' || c > 'z') continue;
          QTest::keyClick(target, Qt::Key(Qt::Key_A + (c.unicode() - 'a')), Qt::AltModifier);
        }
      }
      QTest::qWait(20);
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
      EXPECT_EQ(bar->activeAction(), nullptr);
    }
    QTest::keyClick(window.get(), Qt::Key_F10);
    QTest::keyClick(window->PBopen, Qt::Key_F10);
    QTest::qWait(20);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(bar->activeAction(), nullptr);
  }
  // A title whose text holds "&" shows it as it stands, marking no letter for Alt.
  std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
  texts[1] = "Bestand R&D";
  RIVIruFUNCT::sTeksten.set(std::move(texts));
  window->ApplyCaptions();
  EXPECT_EQ(item("FileMenu")->text(), "Bestand R&&D");
  QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
  QTest::qWait(20);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // The mouse still opens a menu.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().front()).center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == bar->actions().front()->menu(); }, 1000));
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

TEST_F(MainWindowTest, AStoredLanguageWithoutTextsStartsInDutchAndTheButtonLeavesIt) {
  for (const char* stored : {"XX", "gb", "Nederlands"}) {
    SCOPED_TRACE(stored);
    RIVIruFUNCT::sTaal.clear();
    storeRows({{"Progversion", "1.6"}, {"Taal", stored}});
    start();
    EXPECT_EQ(RIVIruFUNCT::sTaal, "NL");
    EXPECT_EQ(iconImage(window->BBtaal), picture(tallymar::gui::Netherlands_flat()));
    // Every caption and the status line carry a text: nothing is blank.
    for (const auto& c : tallymar::app::MenuCaptions()) {
      QStringList path;
      for (const auto& n : c.path) path << QString::fromStdString(n);
      EXPECT_FALSE(window->menu()->find(path)->text().isEmpty()) << c.path.back();
    }
    EXPECT_EQ(window->PBexport->text(), "Exporteren");
    EXPECT_FALSE(window->LBcurrentFile->text().isEmpty());
    EXPECT_EQ(window->LBcurrentFile->text(), tekst(104));
    QTest::mouseClick(window->BBtaal, Qt::LeftButton);
    EXPECT_EQ(RIVIruFUNCT::sTaal, "EN");
    EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("Taal"), "EN");
    EXPECT_EQ(window->PBexport->text(), "Export");
    window.reset();
  }
}

TEST_F(MainWindowTest, QtsOwnButtonsFollowTheChosenLanguage) {
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_nl.qm"))
    GTEST_SKIP() << "this machine has no Qt captions for other languages";
  const auto noButton = [] {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return box.button(QMessageBox::No)->text();
  };
  start();
  EXPECT_EQ(RIVIruFUNCT::sTaal, "NL");
  EXPECT_EQ(noButton(), "&Nee");
  for (const char* expected : {"&No", "&Nein", "&Non", "&Nee"}) {
    QTest::mouseClick(window->BBtaal, Qt::LeftButton);
    EXPECT_EQ(noButton(), expected) << RIVIruFUNCT::sTaal;
  }
}

TEST_F(MainWindowTest, StartUpRestoresTheStoredChoices) {
  storeRows({{"Progversion", "1.6"},
             {"Taal", "DE"},
             {"LASTEXPORT", "20"},
             {"CAMT053EXPORT", "5"},
             {"DATETYPEEXPORT", "true"}});
  start();
  EXPECT_EQ(window->windowTitle(), "Tallymar 1.6");
  EXPECT_TRUE(window->exportChoice(codes::kMt940)->isChecked());
  EXPECT_FALSE(window->exportChoice(codes::kWorkbook)->isChecked());
  EXPECT_EQ(checkedItems(), (QStringList{"MICAMT053B05", "MIdatumEXPsoortRENTE"}));
  EXPECT_EQ(iconImage(window->BBtaal), picture(tallymar::gui::Germany_flat()));
  EXPECT_EQ(item("FileMenu")->text(), tekst(1));
  EXPECT_EQ(window->LBcurrentFile->text(), tekst(104));
  EXPECT_TRUE(window->acceptDrops());
  EXPECT_TRUE(window->updateThreadStarted());

  // A first start marks the defaults; a start with unreadable settings marks nothing.
  window.reset();
  fs::remove(home() / "main.sqlite");
  start();
  EXPECT_TRUE(window->exportChoice(codes::kWorkbook)->isChecked());
  EXPECT_EQ(checkedItems(), (QStringList{"MICAMT053B01", "MIdatumEXPsoortBOEK"}));
  window.reset();
  ::setenv("TALLYMAR_SETTINGS_KEY", "another-key-0000", 1);
  fs::remove(home() / "main.sqlite");
  ASSERT_EQ(RIVIruFUNCT::OpenSettingsDatabase().result, RIVIruFUNCT::SettingsOpenResult::Ok);
  ::unsetenv("TALLYMAR_SETTINGS_KEY");
  start();
  EXPECT_TRUE(checkedItems().isEmpty());
  EXPECT_TRUE(window->exportChoice(codes::kWorkbook)->isChecked());
  EXPECT_EQ(window->windowTitle(), "Tallymar 1.6");
}

TEST_F(MainWindowTest, ASettingsDatabaseThatCannotBeCreatedStopsTheStartUpAfterItsMessage) {
  const fs::path blocked = home() / "blocked";
  writeFile(blocked, "a file where the data folder should be");
  ::setenv("TALLYMAR_HOME", blocked.c_str(), 1);
  start();
  ::setenv("TALLYMAR_HOME", home().c_str(), 1);
  ASSERT_EQ(desktop.messages.size(), 1);
  EXPECT_TRUE(desktop.messages[0].startsWith("Fout met aanmaken database. Fout : "));
  EXPECT_EQ(window->windowTitle(), "Tallymar");
  EXPECT_FALSE(window->acceptDrops());
  EXPECT_FALSE(window->updateThreadStarted());
}

// A start without its texts tells the user at once, in English, what could not be
// read and from where, rather than showing blank captions and an empty status line
// without a word.
TEST_F(MainWindowTest, AStartWithoutTheTextsSaysWhy) {
  const fs::path resources = home() / "resources";
  fs::create_directories(resources);
  writeFile(resources / "Language.db", "not a database");
  ::setenv("TALLYMAR_RESOURCES", resources.c_str(), 1);
  start();
  ::setenv("TALLYMAR_RESOURCES", TALLYMAR_RESOURCES_BUILD_DIR, 1);
  ASSERT_EQ(desktop.messages.size(), 1);
  EXPECT_EQ(desktop.messages[0].toStdString(), "The program's texts could not be read from " +
                                                   (resources / "Language.db").string() +
                                                   " (the file is damaged or is no database); messages and "
                                                   "captions are shown without their words.");
  // The start-up goes on: the window is usable.
  EXPECT_EQ(window->windowTitle(), "Tallymar 1.6");
  EXPECT_TRUE(window->acceptDrops());

  // With its texts it says nothing.
  window.reset();
  desktop.messages.clear();
  start();
  EXPECT_TRUE(desktop.messages.isEmpty());
}

TEST_F(MainWindowTest, DarkAppearanceColoursThePanelAndFooter) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    desktop.dark = dark;
    start();
    const QColor panel = dark ? QColor(0, 0, 0) : QColor(177, 251, 248);
    const QColor footer = dark ? QColor(0, 0, 0) : QColor(187, 187, 187);
    EXPECT_EQ(window->RRecHuidigeKVX->fill(), panel);
    EXPECT_EQ(window->RectangleBodem->fill(), footer);
    if (dark) {
      EXPECT_EQ(window->LBcurrentFile->palette().color(QPalette::WindowText), QColor(255, 255, 255));
      EXPECT_EQ(window->LBfilteractief->palette().color(QPalette::WindowText), QColor(255, 255, 255));
      EXPECT_EQ(window->LBbodem->palette().color(QPalette::WindowText), QColor(255, 251, 0));
    }
    window.reset();
  }
}

TEST_F(MainWindowTest, EveryCommandReachesItsHandler) {
  start();
  windows.calls.clear();
  struct Case {
    const char* item;
    const char* call;
  } cases[] = {
      {"MexportDatabase", "SaveDataSetCopy"},
      {"MimportDatabase", "LoadDataSetCopy"},
      {"FileQuit", "QuitProgram"},
      {"MIinfoBANKfile", "ShowDataSetInfo"},
      {"MIsmartfilter", "ShowSmartFilter"},
      {"MItoonTransactiesDetails", "ShowTransactionDetails"},
      {"MItransPerPartyIBAN", "ShowTotalsPerCounterparty"},
      {"MItegenrekeningPerPeriode", "ShowCounterpartyPerPeriod"},
      {"MIsaldoRek", "ShowBalancePerStatement"},
      {"MIbenfordLaw", "ShowBenfordTest"},
      {"MIdayofweek", "ShowDayOfWeek"},
      {"MIdoubleUseIBAN", "ShowAccountUnderSeveralNames"},
      {"MInameAndDoubeIBAN", "ShowNameWithAccounts"},
      {"MIinvalidIBAN", "ShowInvalidIBANs"},
      {"MIDoubleTransactions", "ShowDuplicatePayments"},
      {"MIGrapverloop", "ShowDailyBalanceChart"},
      {"MIGrapBijAf", "ShowMonthlyChart"},
      {"MIafschriftnumDAG", "RenumberStatementsByDay"},
      {"MIbeheerBANKrekeningen", "ShowAccountList"},
      {"MIconverteerValuta", "ShowCurrencyConversion"},
      {"MIafschriftNRinstel", "ShowStatementNumberOptions"},
      {"MIinfoshow", "ShowAbout"},
  };
  for (const auto& c : cases) {
    windows.calls.clear();
    item(c.item)->trigger();
    EXPECT_EQ(windows.calls, QStringList{c.call}) << c.item;
  }
  // Menus, submenus and separators run nothing.
  windows.calls.clear();
  for (const char* n : {"FileMenu", "MIinstellingen", "MIsoortCAMT", "MIstreep1", "UntitledSeparator"})
    item(n)->trigger();
  EXPECT_TRUE(windows.calls.isEmpty());

  // The check-mark groups: the chosen item marked, the rest of its group cleared,
  // the choice in force and stored at once; choosing it again keeps the mark.
  struct Choice {
    const char* item;
    QStringList marked;
    int64_t variant;
    bool valueDate;
    const char* setting;
    const char* stored;
  } choices[] = {
      {"MICAMT053B03", {"MICAMT053B03", "MIdatumEXPsoortBOEK"}, 3, false, "CAMT053EXPORT", "3"},
      {"MICAMT053B03", {"MICAMT053B03", "MIdatumEXPsoortBOEK"}, 3, false, "CAMT053EXPORT", "3"},
      {"MICAMT053B05", {"MICAMT053B05", "MIdatumEXPsoortBOEK"}, 5, false, "CAMT053EXPORT", "5"},
      {"MIdatumEXPsoortRENTE", {"MICAMT053B05", "MIdatumEXPsoortRENTE"}, 5, true, "DATETYPEEXPORT", "true"},
      {"MICAMT053B02", {"MICAMT053B02", "MIdatumEXPsoortRENTE"}, 2, true, "CAMT053EXPORT", "2"},
      {"MIdatumEXPsoortBOEK", {"MICAMT053B02", "MIdatumEXPsoortBOEK"}, 2, false, "DATETYPEEXPORT", "false"},
      {"MICAMT053B01", {"MICAMT053B01", "MIdatumEXPsoortBOEK"}, 1, false, "CAMT053EXPORT", "1"},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(c.item);
    item(c.item)->trigger();
    EXPECT_EQ(checkedItems(), c.marked);
    EXPECT_EQ(RIVIruFUNCT::iBankSELECTED, c.variant);
    EXPECT_EQ(RIVIruFUNCT::bUSEvalDT, c.valueDate);
    EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN(c.setting), c.stored);
  }

  // The buttons.
  windows.calls.clear();
  QTest::mouseClick(window->PBopen, Qt::LeftButton);
  window->exportChoice(codes::kMt940)->setChecked(true);
  QTest::mouseClick(window->PBexport, Qt::LeftButton);
  window->exportChoice(codes::kHtml)->setChecked(true);
  QTest::mouseClick(window->PBexport, Qt::LeftButton);
  QTest::mouseClick(window->PBswap, Qt::LeftButton);
  QTest::mouseClick(window->BevelBfilter, Qt::LeftButton);
  EXPECT_EQ(windows.calls, (QStringList{"OpenBank", QString("SaveBank:") + codes::kMt940,
                                        QString("SaveBank:") + codes::kHtml, "ShowSnapshotWindow", "ShowScopeDialog"}));
  QTest::mouseClick(window->CBspecialTekens, Qt::LeftButton, {}, QPoint(8, 10));
  EXPECT_TRUE(CAMTMT940::bDeleteSpecial);
  QTest::mouseClick(window->CBspecialTekens, Qt::LeftButton, {}, QPoint(8, 10));
  EXPECT_FALSE(CAMTMT940::bDeleteSpecial);
}

// The program's own windows behind the buttons and menus, without a data set: each
// command says so in one sentence of the chosen language; no job runs, no error
// report or empty grid opens.
TEST_F(MainWindowTest, WithoutADataSetExportAndAnalysesSaySoInTheChosenLanguage) {
  tallymar::gui::ProgramWindows program;
  for (const char* language : {"NL", "EN"}) {
    SCOPED_TRACE(language);
    RIVIruFUNCT::sTaal = language;
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    Hoofdscherm main(program, desktop);
    main.show();
    QStringList shown;
    QStringList others;
    // Answers every window that opens: a message box is read and closed; anything
    // else modal (a save dialog, an error report, a grid) is recorded and closed.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        shown << box->text();
        box->accept();
        return;
      }
      others << modal->metaObject()->className();
      modal->close();
    });
    answer.start();
    for (QRadioButton* format : {main.exportChoice(codes::kWorkbook), main.exportChoice(codes::kMt940)}) {
      format->setChecked(true);
      QTest::mouseClick(main.PBexport, Qt::LeftButton);
    }
    // The lists, the data-set summary, the smart filter and both charts alike.
    const char* commands[] = {"MItoonTransactiesDetails", "MIbenfordLaw", "MIDoubleTransactions", "MIinfoBANKfile",
                              "MIsmartfilter",            "MIGrapverloop", "MIGrapBijAf"};
    for (const char* command : commands) main.menu()->item(command)->trigger();
    answer.stop();
    EXPECT_EQ(shown, QStringList(QList<QString>(2 + std::size(commands), tekst(104))));
    EXPECT_TRUE(others.isEmpty()) << others.join(", ").toStdString();
    EXPECT_FALSE(tekst(104).isEmpty());
  }
  EXPECT_EQ(tekst(104), "No bank file opened");
}

// The accounts of a data set of several banks are read whole on the status's two
// lines, also with the scope's line below in use; more than those hold are cut in
// the middle of the last line, the count at its end in view, and shown whole as the
// label's tip.
TEST_F(MainWindowTest, TheStatusShowsEveryAccountOnItsTwoLines) {
  start();
  createDataSet();
  const QStringList accounts = {"NL10BUNQ2290325400", "BE68539007547034", "NL91ABNA0417164300",
                                "DE89370400440532013000", "GB29NWBK60161331926819"};
  struct Case {
    qsizetype accounts;
    bool whole;
  } cases[] = {{1, true}, {4, true}, {5 * 4, false}};
  RIVIruFUNCT::sMainFilter.set("StmtIBAN IN ('NL91ABNA0417164300')|");
  for (const Case& c : cases) {
    QStringList stored;
    for (qsizetype i = 0; i < c.accounts; ++i) stored << accounts[i % accounts.size()];
    CAMTMT940::SetBANKalgemeen("IBAN", stored.join(" | ").toStdString());
    CAMTMT940::SetBANKalgemeen("transactions", "107200");
    window->updateFileOpen();
    ASSERT_FALSE(window->LBfilteractief->text().isEmpty());
    tallymar::gui::ElidedLabel* status = window->LBcurrentFile;
    const QStringList lines = status->shownLines();
    SCOPED_TRACE(lines.join(" / ").toStdString());
    EXPECT_EQ(status->shownWhole(), c.whole);
    EXPECT_EQ(lines.size(), c.accounts == 1 ? 1 : 2);
    for (const QString& line : lines) EXPECT_LE(status->fontMetrics().horizontalAdvance(line), status->width());
    // The lines lie above the scope's line.
    EXPECT_LE(status->y() + status->height(), window->LBfilteractief->y());
    EXPECT_LE(static_cast<int>(lines.size()) * status->fontMetrics().lineSpacing(), status->height());
    EXPECT_TRUE(lines.last().endsWith("(107200)"));
    // A line that continues the list begins with the separator's bar.
    for (qsizetype i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].startsWith("| ")) << i;
    if (c.whole) {
      EXPECT_EQ(lines.join(' '), status->text());
    } else {
      EXPECT_TRUE(lines.last().contains(QChar(0x2026)));
    }
  }
}

// At every desktop font, and in every arrangement the window takes, the status line
// has two lines of its font above the scope's line, and the panel grows downwards for
// them, the controls below moving down; without a scope in force the status line
// takes the scope's line too, so that four accounts are read whole.
TEST_F(MainWindowTest, TheStatusLineWrapsAtEveryFont) {
  const tallymar::test::DesktopFontSize font;
  const QStringList accounts = {"12300 004 435000000080", "NL91ABNA0417164300", "BE68539007547034",
                                "DE89370400440532013000"};
  for (const double points : {font.original(), 11.0, 13.0}) {
    font.set(points);
    for (const QSize room : {QSize(), QSize(708, 414), QSize(628, 364)}) {
      SCOPED_TRACE(std::to_string(points) + " pt, room " + std::to_string(room.width()));
      start();
      createDataSet();
      CAMTMT940::SetBANKalgemeen("IBAN", accounts.join(" | ").toStdString());
      CAMTMT940::SetBANKalgemeen("transactions", "168");
      // Where even the arrangement for the room does not fit, the window keeps its design.
      if (!room.isEmpty() && !window->arrangeCompactly(room)) continue;
      tallymar::gui::ElidedLabel* status = window->LBcurrentFile;
      QLabel* scope = window->LBfilteractief;
      const int line = status->fontMetrics().lineSpacing();

      RIVIruFUNCT::sMainFilter.set("StmtIBAN IN ('NL91ABNA0417164300')|");
      window->updateFileOpen();
      ASSERT_FALSE(scope->text().isEmpty());
      EXPECT_EQ(status->shownLines().size(), 2);
      EXPECT_GE(status->height(), 2 * line);
      EXPECT_GE(scope->height(), scope->fontMetrics().lineSpacing());
      EXPECT_LE(status->y() + status->height(), scope->y());
      EXPECT_LE(scope->geometry().bottom(), window->RRecHuidigeKVX->height());
      for (QWidget* below : std::initializer_list<QWidget*>{window->PBopen, window->LBimportopties})
        EXPECT_GT(below->y(), window->RRecHuidigeKVX->geometry().bottom()) << below->objectName().toStdString();
      EXPECT_LE(window->RectangleBodem->geometry().bottom() + 1, window->content()->height());

      RIVIruFUNCT::sMainFilter.set("|");
      window->updateFileOpen();
      ASSERT_TRUE(scope->text().isEmpty());
      EXPECT_TRUE(status->shownWhole()) << status->shownLines().join(" / ").toStdString();
      window.reset();
    }
  }
}

// Every account in the status line is read whole: on the lines it has, never cut
// out of its middle; what they do not hold gives way to "…" before the count, and
// the whole list is the tip wherever the pointer rests on the status line, also on
// the lower line that the empty scope's label lies over. At 11 and 13 points, in
// German and French, with ten accounts, and with one long account and its count.
TEST_F(MainWindowTest, EveryAccountInTheStatusLineIsReadWholeOrInItsTip) {
  const tallymar::test::DesktopFontSize font;
  const QStringList ten = {"NL10BUNQ2290325400",   "BE68539007547034",       "NL91ABNA0417164300",
                           "DE89370400440532013000", "GB29NWBK60161331926819", "FR1420041010050500013M02606",
                           "1.62.483.153",           "NL02RABO0123456789",     "CH9300762011623852957",
                           "12300 004 435000000080"};
  const QStringList one = {"FR1420041010050500013M02606"};
  for (const char* language : {"DE", "FR"}) {
    for (const double points : {11.0, 13.0}) {
      font.set(points);
      for (const QStringList& accounts : {ten, one}) {
        for (const bool scoped : {true, false}) {
          SCOPED_TRACE(std::string(language) + " " + std::to_string(points) + " pt, " +
                       std::to_string(accounts.size()) + " accounts, scope " + (scoped ? "set" : "none"));
          start();
          ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
          createDataSet();
          CAMTMT940::SetBANKalgemeen("IBAN", accounts.join(" | ").toStdString());
          CAMTMT940::SetBANKalgemeen("transactions", "2000000");
          RIVIruFUNCT::sMainFilter.set(scoped ? "StmtIBAN IN ('NL91ABNA0417164300')|" : "|");
          window->show();
          window->updateFileOpen();
          tallymar::gui::ElidedLabel* status = window->LBcurrentFile;
          const QStringList lines = status->shownLines();
          SCOPED_TRACE(lines.join(" / ").toStdString());
          // Each part of a line is a whole account, the label before the list, the
          // count or the mark of what the tip holds.
          for (const QString& line : lines) {
            EXPECT_LE(status->fontMetrics().horizontalAdvance(line), status->contentsRect().width());
            QString rest = line.startsWith("| ") ? line.mid(2) : line;
            for (QString part : rest.split(" | ")) {
              part.remove(QRegularExpression(" ?\\(2000000\\)$"));
              part.remove(QRegularExpression("^.*IBAN ?: ?"));
              if (part.isEmpty() || part == QString(QChar(0x2026))) continue;
              EXPECT_TRUE(accounts.contains(part)) << part.toStdString();
            }
          }
          EXPECT_TRUE(lines.last().endsWith("(2000000)"));
          if (!status->shownWhole()) {
            EXPECT_TRUE(lines.last().contains(QChar(0x2026)));
          }
          // The tip wherever the pointer rests: every account, one a line.
          for (const double share : {0.25, 0.9}) {
            const QPoint inStatus(status->width() / 2, static_cast<int>(status->height() * share));
            const QPoint inContent = status->mapTo(window->content(), inStatus);
            QWidget* under = window->content()->childAt(inContent);
            ASSERT_TRUE(under) << share;
            QHelpEvent help(QEvent::ToolTip, under->mapFrom(window->content(), inContent),
                            under->mapToGlobal(under->mapFrom(window->content(), inContent)));
            QToolTip::hideText();
            QApplication::sendEvent(under, &help);
            if (status->shownWhole()) continue;
            EXPECT_EQ(under, status) << share;
            for (const QString& account : accounts)
              EXPECT_TRUE(QToolTip::text().split('\n').contains(account)) << account.toStdString() << " at " << share;
          }
          window.reset();
        }
      }
    }
  }
}

TEST_F(MainWindowTest, DeletingTheDataSetAsksFirst) {
  start();
  QTest::mouseClick(window->PBdeleteDB, Qt::LeftButton);
  EXPECT_EQ(desktop.questions, 0);  // no data set: nothing asked

  createDataSet();
  CAMTMT940::SetBANKalgemeen("IBAN", "NL91ABNA0417164300");
  CAMTMT940::SetBANKalgemeen("transactions", "3");
  CAMTMT940::SetBANKalgemeen("Currency", "USD");
  window->updateFileOpen();
  const QString line = tekst(150) + " IBAN: NL91ABNA0417164300 (3)";
  EXPECT_EQ(window->LBcurrentFile->text(), line);

  desktop.answer = false;
  QTest::mouseClick(window->PBdeleteDB, Qt::LeftButton);
  EXPECT_EQ(desktop.questions, 1);
  EXPECT_EQ(desktop.messages.last(), "Weet u zeker dat u de database wilt verwijderen ?");
  EXPECT_TRUE(fs::exists(dataSet()));
  EXPECT_EQ(window->LBcurrentFile->text(), line);

  // The scope chosen for the deleted data set does not filter the next one.
  RIVIruFUNCT::sMainFilter.set("StmtIBAN IN ('NL91ABNA0417164300')|");
  window->showScopeInForce();
  ASSERT_FALSE(window->LBfilteractief->text().isEmpty());
  desktop.answer = true;
  QTest::mouseClick(window->PBdeleteDB, Qt::LeftButton);
  EXPECT_FALSE(fs::exists(dataSet()));
  EXPECT_EQ(window->LBcurrentFile->text(), tekst(104));
  EXPECT_EQ(RIVIruFUNCT::sValuta, "USD");  // the scope of the deleted set stays offered
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "|");
  EXPECT_TRUE(window->LBfilteractief->text().isEmpty());
  EXPECT_TRUE(fs::exists(home() / "main.sqlite"));
}

// The real question box: Return and Escape both answer with the button that keeps
// the data set; only OK itself deletes.
TEST_F(MainWindowTest, ReturnOnTheDeleteQuestionKeepsTheDataSet) {
  tallymar::gui::Desktop real;
  RecordingWindows program;
  struct Case {
    const char* what;
    std::function<void(QMessageBox*)> answer;
    bool deleted;
  } cases[] = {
      {"Return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
      {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
      {"OK clicked", [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    createDataSet();
    Hoofdscherm main(program, real);
    main.show();
    bool cancelIsDefault = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      answer.stop();
      cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
      c.answer(box);
    });
    answer.start();
    QTest::mouseClick(main.PBdeleteDB, Qt::LeftButton);
    EXPECT_TRUE(cancelIsDefault);
    EXPECT_EQ(!fs::exists(dataSet()), c.deleted);
  }
}

TEST_F(MainWindowTest, ACancelledOrRefusedDatabaseImportChangesNothing) {
  start();
  createDataSet();
  CAMTMT940::SetBANKalgemeen("IBAN", "NL91ABNA0417164300");
  CAMTMT940::SetBANKalgemeen("transactions", "3");
  // What the scope dialog offers after the user unticked the account.
  RIVIruFUNCT::sFILTERoptionsIBAN = {"0|NL91ABNA0417164300"};
  const QString before = window->LBcurrentFile->text();

  windows.copyLoaded = false;
  item("MimportDatabase")->trigger();
  EXPECT_EQ(RIVIruFUNCT::sFILTERoptionsIBAN, std::vector<std::string>{"0|NL91ABNA0417164300"});
  EXPECT_EQ(window->LBcurrentFile->text(), before);

  // A loaded copy is refreshed: the status line and the scope defaults describe it.
  windows.copyLoaded = true;
  item("MimportDatabase")->trigger();
  EXPECT_EQ(RIVIruFUNCT::sFILTERoptionsIBAN, std::vector<std::string>{"1|NL91ABNA0417164300"});
  EXPECT_EQ(window->LBcurrentFile->text(), tekst(150) + " IBAN: NL91ABNA0417164300 (3)");
}

TEST_F(MainWindowTest, UpdateTimerActsOnlyOnceTheCheckHasFinished) {
  for (bool found : {false, true}) {
    SCOPED_TRACE(found);
    windows.updateFound = found;
    windows.calls.clear();
    start();
    ASSERT_TRUE(QTest::qWaitFor([] { return RIVIruFUNCT::bUpdateklaar.load(); }, 5000));
    window->TimerUpdate_Action();
    EXPECT_FALSE(window->TimerUpdate->isActive());
    EXPECT_EQ(windows.calls.contains("ShowNewVersionNotice"), found);
    window.reset();
  }
  build();
  RIVIruFUNCT::bUpdateklaar = false;
  window->TimerUpdate_Action();
  EXPECT_TRUE(window->TimerUpdate->isActive());
}

TEST_F(MainWindowTest, PicturesAreKeptOnceLoadedAndRetriedWhenMissing) {
  TempDir resources;
  const fs::path flagFile = fs::path(TALLYMAR_RESOURCES_BUILD_DIR) / "Germany_flat.png";
  ::setenv("TALLYMAR_RESOURCES", resources.path().c_str(), 1);
  EXPECT_TRUE(tallymar::gui::Germany_flat().isNull());
  fs::copy_file(flagFile, resources / "Germany_flat.png");
  const QPixmap first = tallymar::gui::Germany_flat();
  EXPECT_FALSE(first.isNull());
  fs::remove(resources / "Germany_flat.png");
  EXPECT_EQ(tallymar::gui::Germany_flat().cacheKey(), first.cacheKey());
  ::setenv("TALLYMAR_RESOURCES", TALLYMAR_RESOURCES_BUILD_DIR, 1);
  // Every picture the program names is drawn into the resources folder.
  for (auto accessor : {tallymar::gui::LogoPelterix300, tallymar::gui::MakerLogo, tallymar::gui::FilterIcon,
                        tallymar::gui::Netherlands_flat, tallymar::gui::UnitedKingdom_flat, tallymar::gui::France_flat,
                        tallymar::gui::date1})
    EXPECT_FALSE(accessor().isNull());
  EXPECT_TRUE(fs::exists(fs::path(TALLYMAR_RESOURCES_BUILD_DIR) / "United-Kingdom_flat.png"));
}

}  // namespace
