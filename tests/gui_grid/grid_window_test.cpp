// The result grid window on Qt's offscreen platform: over an analysis of the fixture
// data set, paging and its counter, numbers in the user's locale, the context menu by
// heading and its dispatch by the item's data, drill-downs with the stored value,
// highlighting and tooltips, sums, search and quick filter, the stored size and the
// export handed to the task window.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "analyses/analyses_fixture.h"
#include "currency/iso_loader.h"
#include "grid/grid_export.h"
#include "grid/stored_rows.h"
#include "grid/task_runner.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/gui_fakes.h"
#include "gui/hand_over.h"
#include "gui/hoofdscherm.h"
#include "gui/task/task_window.h"
#include "gui/window_factory.h"
#include "store/settings/settings.h"
#include "support/dataset_builders.h"
#include "support/fake_drill_downs.h"
#include "support/xlsx_read.h"

using namespace tallymar::test;
using tallymar::gui::KVXWindowDetails;
using tallymar::grid::GridAction;

namespace {

// A transaction list as banks' data gives it: descriptions with an IBAN and an
// accented name, a missing counter-party, a foreign currency.
std::shared_ptr<Dataset> transactions() {
  return makeData({{"StmtIBAN", kCode},
                   {"BookgDt", kDate},
                   {"Amount", kAmount},
                   {"StmtCcy", kCode},
                   {"Ustrd", kText},
                   {"PartyNm", kText},
                   {"PartyIBAN", kCode},
                   {"PartyCtry", kCode}},
                  {{kAccountA, "2024-03-01", "-1234.5", "EUR", "Huur maart NL02ABNA0123456789", "Jansen", kJansen, "NL"},
                   {kAccountA, "2024-03-04", "12.5", "USD", "Café Zoë", "Zoë Müller", kMueller, "DE"},
                   {kAccountA, "2024-03-05", "7", "XXX", "", "", "", "ZZ"}});
}

// Runs the export task the way the task window does, and keeps its outcome.
class ExportingWindows : public RecordingWindows {
 public:
  tallymar::grid::TaskStatus status = tallymar::grid::TaskStatus::Running;
  std::string message;
  void RunTaskWindow(QWidget* parent) override {
    RecordingWindows::RunTaskWindow(parent);
    tallymar::grid::TaskRunner runner;
    runner.start(tallymar::grid::exportTask(RIVIruFUNCT::Dshare, RIVIruFUNCT::Fshare, RIVIruFUNCT::ISplitSET));
    runner.wait();
    status = runner.status();
    message = runner.message();
  }
};

// Runs the export task as the task window makes it from the hand-over.
class HandOverExportWindows : public RecordingWindows {
 public:
  tallymar::grid::TaskStatus status = tallymar::grid::TaskStatus::Running;
  void RunTaskWindow(QWidget* parent) override {
    RecordingWindows::RunTaskWindow(parent);
    tallymar::grid::TaskRunner runner;
    runner.start(tallymar::gui::TaskForCode(RIVIruFUNCT::iTaskprogressBar.load()));
    runner.wait();
    status = runner.status();
  }
};

class GridWindowTest : public AnalysesTest {
 protected:
  void SetUp() override {
    AnalysesTest::SetUp();
    ASSERT_EQ(RIVIruFUNCT::OpenSettingsDatabase().result, RIVIruFUNCT::SettingsOpenResult::Ok);
    tallymar::platform::setUserNumberLocale({".", ","});
    QGuiApplication::clipboard()->setText("before");
  }
  void TearDown() override {
    tallymar::platform::setUserNumberLocale(tallymar::platform::cNumberLocale());
    AnalysesTest::TearDown();
  }
  // A grid as a caller opens one: the hand-over, then a new window.
  std::unique_ptr<KVXWindowDetails> open(std::shared_ptr<Dataset> data, const std::string& name = "Lijst",
                                         std::shared_ptr<tallymar::grid::DrillDowns> drill = nullptr) {
    RIVIruFUNCT::Dshare = std::move(data);
    RIVIruFUNCT::sWindowName = name;
    RIVIruFUNCT::sInstruct = "1";
    auto w = std::make_unique<KVXWindowDetails>(windows, desktop, nullptr, std::move(drill));
    return w;
  }
  QString cellText(KVXWindowDetails& w, int row, int column, int role = Qt::DisplayRole) {
    return w.model()->data(w.model()->index(row, column), role).toString();
  }
  static std::vector<int> actionData(QMenu* menu) {
    std::vector<int> out;
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return out;
  }
  QString clipboard() { return QGuiApplication::clipboard()->text(); }

  RecordingWindows windows;
  FakeDesktop desktop;
};

TEST_F(GridWindowTest, BenfordOfTheFixtureWithItsVerdictAndADrillDownOnTheStoredDigit) {
  fillTransactions();
  const Pelterix::NotedList benford = Pelterix::DSbenfordLaw(false, false, Pelterix::DisplayLocale::C());
  const std::string verdict = benford.sExtraInfo;
  ASSERT_FALSE(verdict.empty());
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>(benford);
  RIVIruFUNCT::sExtraInfo = verdict;
  RIVIruFUNCT::sWindowName = "Benford";
  RIVIruFUNCT::sInstruct = "1";
  KVXWindowDetails w(windows, desktop, nullptr, std::make_shared<tallymar::grid::PelterixDrillDowns>());
  EXPECT_EQ(w.windowTitle(), "Details - Benford");
  EXPECT_EQ(w.LBextra->text().toStdString(), verdict);
  EXPECT_TRUE(RIVIruFUNCT::sExtraInfo.empty());
  EXPECT_FALSE(w.RoundRecEXTRA->isHidden());
  EXPECT_EQ(w.LBdetails->height(), 225);
  EXPECT_EQ(w.LBnrShows->text(), "9 / 9");
  EXPECT_EQ(w.model()->headerData(0, Qt::Horizontal).toString(), "T329");
  EXPECT_EQ(cellText(w, 0, 3), "33.33");  // a share, two decimals
  EXPECT_EQ(w.PBok->text(), "T208");
  EXPECT_EQ(w.PBopslaanODS->text(), "T170");

  // Digit 1 of the Benford result opens the amounts that begin with 1.
  w.LBdetails->setCurrentIndex(w.model()->index(0, 0));
  w.LBdetails_DoubleClick(0, 0);
  EXPECT_EQ(windows.calls, QStringList{"ShowResultGrid"});
  ASSERT_TRUE(RIVIruFUNCT::Dshare);
  EXPECT_EQ(RIVIruFUNCT::Dshare->GetHead(1), "amnt");
  EXPECT_EQ(RIVIruFUNCT::Dshare->rowcount, 4);  // 100 (twice), 120, 15 and 180
  EXPECT_EQ(RIVIruFUNCT::sWindowName, "T346 1");

  // The next grid without a verdict has no panel and a taller list.
  auto next = open(numberedRows(2));
  EXPECT_TRUE(next->RoundRecEXTRA->isHidden());
  EXPECT_EQ(next->LBdetails->height(), 306);
}

TEST_F(GridWindowTest, PagesAndCounterAsTheTopRowMovesDown) {
  struct Step {
    int top;
    int rows;
    const char* counter;
  };
  struct Case {
    int64_t rows;
    const char* first;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {0, " 0 / 0", {}},
      {30000, "30000 / 30000", {{20001, 30000, "30000 / 30000"}}},
      {30001, "30000 / 30001", {{20000, 30000, "30000 / 30001"}, {20001, 30001, "30001 / 30001"}}},
      {75000, "30000 / 75000", {{20001, 60000, "60000 / 75000"}, {40001, 60000, "60000 / 75000"},
                                {40002, 75000, "75000 / 75000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    auto w = open(numberedRows(c.rows));
    w->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->LBnrShows->text(), c.first);
    EXPECT_EQ(w->model()->rowCount(), std::min<int64_t>(c.rows, 30000));
    for (const Step& s : c.steps) {
      QCoreApplication::processEvents();  // the view's scroll range follows the rows loaded
      w->LBdetails->verticalScrollBar()->setValue(s.top);
      ASSERT_EQ(w->LBdetails->verticalScrollBar()->value(), s.top);
      EXPECT_EQ(w->model()->rowCount(), s.rows) << s.top;
      EXPECT_EQ(w->LBnrShows->text(), s.counter) << s.top;
    }
    if (c.rows == 75000) {
      EXPECT_EQ(cellText(*w, 74999, 0), "74,999");
    }
  }
}

TEST_F(GridWindowTest, NumbersInTheUsersLocaleAlignedByColumnType) {
  struct Case {
    tallymar::platform::NumberLocale locale;
    const char* amount;
    const char* negative;
    const char* whole;
  };
  const Case cases[] = {{{",", "."}, "12,50", "-1.234,50", "1.234.567"}, {{".", ","}, "12.50", "-1,234.50", "1,234,567"}};
  for (const Case& c : cases) {
    tallymar::platform::setUserNumberLocale(c.locale);
    auto w = open(makeData({{"Nm", kText}, {"Amount", kAmount}, {"Count", kWholeNumber}, {"BookgDt", kDate}},
                           {{"a", "12.5", "1234567", "2024-03-31"}, {"b", "-1234.5", "", "x"}}));
    EXPECT_EQ(cellText(*w, 0, 1), c.amount);
    EXPECT_EQ(cellText(*w, 1, 1), c.negative);
    EXPECT_EQ(cellText(*w, 0, 2), c.whole);
    EXPECT_EQ(cellText(*w, 1, 2), "0");
    EXPECT_EQ(cellText(*w, 0, 3), "2024-03-31");
    const auto align = [&](int col) {
      return w->model()->data(w->model()->index(0, col), Qt::TextAlignmentRole).value<Qt::Alignment>() &
             Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(align(0), Qt::AlignLeft);
    EXPECT_EQ(align(1), Qt::AlignRight);
    EXPECT_EQ(align(2), Qt::AlignRight);
    // The whole grid is copied as shown.
    w->runAction(GridAction::CopyGrid);
    EXPECT_EQ(clipboard(), QString("Nm\tAmount\tCount\tBookgDt\r\na\t%1\t%2\t2024-03-31\r\nb\t%3\t0\tx\r\n")
                               .arg(c.amount, c.whole, c.negative));
  }
}

// Each column shows its heading and its texts whole where the window has room for
// them, and no column grows past the window: a very long text gives up the room the
// figures beside it need, and is cut there.
TEST_F(GridWindowTest, ColumnsFitTheirContentUpToTheWindow) {
  const std::string accounts = "NL91ABNA0417164300 | BE68539007547034 | NL02RABO0123456789 | DE89370400440532013000";
  const std::string longText(600, 'x');
  auto w = open(makeData({{"Veld", kText}, {"Waarde", kText}, {"Amount", kAmount}, {"Ccy", kCode}},
                         {{"IBAN", accounts, "-1234567.5", "EUR"}, {"Omschrijving", longText, "1", "USD"}}));
  w->show();
  const QFontMetrics fm(w->LBdetails->font());
  const QFontMetrics headFm(w->LBdetails->horizontalHeader()->font());
  auto whole = [&](int column, const QString& text) {
    return w->LBdetails->columnWidth(column) >= fm.horizontalAdvance(text) + 8;
  };
  EXPECT_TRUE(whole(0, "Omschrijving"));
  EXPECT_TRUE(whole(2, cellText(*w, 0, 2)));
  EXPECT_GE(w->LBdetails->columnWidth(3), headFm.horizontalAdvance("Ccy") + 8);
  // The short columns leave the room to the long one: narrower than a fixed 250.
  EXPECT_LT(w->LBdetails->columnWidth(0), 250);
  EXPECT_LT(w->LBdetails->columnWidth(3), 100);
  // The long text takes the room the others leave, and no more.
  const int room = w->LBdetails->viewport()->width();
  int others = 0;
  for (int c : {0, 2, 3}) others += w->LBdetails->columnWidth(c);
  EXPECT_LE(others + w->LBdetails->columnWidth(1), room);
  EXPECT_GT(w->LBdetails->columnWidth(1), room - others - 40);

  // Without the long text, the accounts show whole.
  auto info = open(makeData({{"Veld", kText}, {"Waarde", kText}}, {{"IBAN", accounts}, {"Bestanden", "1"}}));
  info->show();
  EXPECT_GE(info->LBdetails->columnWidth(1), fm.horizontalAdvance(QString::fromStdString(accounts)) + 8);
}

// The totals per counter-account at the window's first size: long names beside the
// accounts leave the count and the sums whole and in view.
TEST_F(GridWindowTest, FiguresStayInViewBesideLongNames) {
  const std::string name = "BETAALVERZOEK VIA BUNQ ME VAN ZORGVERZEKERAAR ZILVEREN KRUIS ACHMEA NEDERLAND BV";
  auto w = open(makeData({{"PartyIBAN", kText},
                          {"PartyNm", kText},
                          {"LineCount", kWholeNumber},
                          {"CashIN", kAmount},
                          {"CashOUT", kAmount},
                          {"Saldo", kAmount}},
                         {{"", name, "1250", "12345678.9", "9876543.21", "2469135.69"},
                          {"GB29NWBK60161331926819", "O'BRIEN LTD", "2", "500", "0", "500"}}),
                "T53");
  w->show();
  QTableView* list = w->LBdetails;
  const QFontMetrics fm(list->font());
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    if (c == 1) continue;
    EXPECT_LE(list->columnViewportPosition(c) + list->columnWidth(c), list->viewport()->width());
    for (int r = 0; r < 2; ++r) EXPECT_GT(list->columnWidth(c), fm.horizontalAdvance(cellText(*w, r, c)));
  }
  // The name, cut, tells the rest as its tooltip.
  EXPECT_LT(list->columnWidth(1), fm.horizontalAdvance(QString::fromStdString(name)));
  EXPECT_EQ(w->cellTip(0, 1).toStdString(), name);
  EXPECT_EQ(w->cellTip(1, 1), "");  // a name shown whole needs no tip
  EXPECT_EQ(w->cellTip(0, 3), "");
}

// Lists of a Belgian bank file, whose counter-accounts run to 34 characters: each
// list opens as wide as its columns need where the screen has room, and where even
// that is too narrow for every column it scrolls, every account, figure, name and
// remark shown whole and the last column within reach: at every desktop font, and
// at a stored size a little narrower than its columns (the duplicates at 13 points
// in a window of 1268, which cut "Ustrd matchscore: 10…" rather than scroll).
TEST_F(GridWindowTest, LongAccountsLeaveEveryFigureNameAndRemarkWhole) {
  const std::string account = "0000000000000278004000106589380301";
  struct Case {
    const char* what;
    std::shared_ptr<Dataset> data;
  } cases[] = {
      {"totals per counter-account",
       makeData({{"PartyIBAN", kText},
                 {"PartyNm", kText},
                 {"LineCount", kWholeNumber},
                 {"CashIN", kAmount},
                 {"CashOUT", kAmount},
                 {"Saldo", kAmount}},
                {{account, "OLGERDIN EGILL SKALLAGRIMS", "2", "12064698.67", "2629250", "9435448.67"},
                 {"728051142478          002WR2", "CBC BANQUE S.A.", "1", "0", "104.23", "-104.23"}})},
      {"duplicates",
       makeData({{"amnt", kAmount},
                 {"CdtDbtInd", kCode},
                 {"PartyIBAN", kText},
                 {"PartyNm", kText},
                 {"CountDouble", kWholeNumber},
                 {"Remark1", kText},
                 {"Remark2", kText},
                 {"Remark3", kText}},
                {{"128000", "DBIT", account, "ECONOLER  S.A.", "2", "Double within 8 days", "Ustrd matchscore: 98.75 %",
                  "RmtInfRef matchscore: 97.5 %"}})},
      // A municipality collecting from six accounts: the list of them is read whole.
      {"names with their accounts",
       makeData({{"PartyNM", kText}, {"countIBAN", kWholeNumber}, {"IBANlijst", kText}},
                {{"GEMEENTE UTRECHT", "6",
                  "NL35BNGH0285072648,NL71RABO0123456789,NL13ABNA0518203942,NL47TRIO0198765432,"
                  "NL58SNSB0912345678,NL86INGB0002445588"},
                 {"HYDRO-QUEBEC", "1", "CA0098765432"}})},
  };
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QFont before = QApplication::font();
  struct Restore {
    QFont font;
    ~Restore() { QApplication::setFont(font); }
  } restore{before};
  for (const double points : {before.pointSizeF(), 11.0, 13.0}) {
    QFont font = before;
    font.setPointSizeF(points);
    QApplication::setFont(font);
    for (const int stored : {0, 1268}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(points) + " pt, stored width " +
                     std::to_string(stored));
        RIVIruFUNCT::SetALGEMEEN("WDETwidth", stored ? std::to_string(stored) : "");
        RIVIruFUNCT::SetALGEMEEN("WDETheight", stored ? "400" : "");
        auto w = open(c.data);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QTableView* list = w->LBdetails;
        const QFontMetrics fm(list->font());
        int total = 0;
        for (int col = 0; col < w->model()->columnCount(); ++col) {
          total += list->columnWidth(col);
          for (int r = 0; r < w->model()->rowCount(); ++r)
            EXPECT_GT(list->columnWidth(col), fm.horizontalAdvance(cellText(*w, r, col))) << col << "," << r;
        }
        // Wider than it was designed where its columns need it, and within the screen.
        EXPECT_GE(w->width(), 754);
        if (!stored) {
          EXPECT_LE(w->width(), screen.width());
        }
        if (total > list->viewport()->width()) {
          if (!stored) {
            EXPECT_EQ(w->width(), screen.width() - 12);
          }
          list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
          const int last = w->model()->columnCount() - 1;
          EXPECT_LE(list->columnViewportPosition(last) + list->columnWidth(last), list->viewport()->width());
        }
        w->close();
      }
    }
  }
}

TEST_F(GridWindowTest, TitleTakesTheScopeOfTheMainWindowExceptForFilterResults) {
  tallymar::gui::Hoofdscherm main(windows, desktop);
  main.LBfilteractief->setText("NL91ABNA0417164300");
  EXPECT_EQ(open(numberedRows(1), "Benford")->windowTitle(), "Details - Benford - NL91ABNA0417164300");
  EXPECT_EQ(open(numberedRows(1), "Resultaat FILTER op Transactions")->windowTitle(),
            "Details - Resultaat FILTER op Transactions");
  main.LBfilteractief->setText("");
  EXPECT_EQ(open(numberedRows(1), "Benford")->windowTitle(), "Details - Benford");
}

TEST_F(GridWindowTest, ContextMenuByHeadingOfTheRecordedCell) {
  const std::vector<int> common = {317, 318, 319, 0, 320, 321, 322};
  auto w = open(transactions());
  w->show();
  struct Case {
    int column;
    std::vector<int> extra;
  };
  const Case cases[] = {{0, {}}, {4, {324, 325}}, {6, {323}}, {7, {}}};
  for (const Case& c : cases) {
    QCoreApplication::processEvents();
    // A right press on a cell records it; the menu that opens then is built for it.
    const QModelIndex index = w->model()->index(1, c.column);
    w->LBdetails->scrollTo(index);
    const QPoint at = w->LBdetails->visualRect(index).center();
    QTest::mousePress(w->LBdetails->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(w->LBdetails->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(w->iRowClick, 1);
    EXPECT_EQ(w->iColClick, c.column);
    emit w->LBdetails->customContextMenuRequested(at);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    std::vector<int> expected = common;
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(actionData(menu), expected) << c.column;
    if (c.column == 6) {
      // Choosing an item runs its action on the recorded cell.
      menu->actions().at(2)->trigger();
      EXPECT_EQ(clipboard(), kMueller.c_str());
    }
    menu->close();
  }
}

TEST_F(GridWindowTest, ItemsAreDispatchedByTheirDataNeverByCaption) {
  std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
  texts[317] = texts[318] = texts[319] = "Kopieer";  // a translation with equal captions
  RIVIruFUNCT::sTeksten.set(texts);
  auto w = open(transactions());
  w->LBdetails_CellClick(1, 5);
  std::unique_ptr<QMenu> menu(w->LBdetails_ConstructContextualMenu(w.get()));
  auto item = [&](GridAction a) {
    for (QAction* x : menu->actions())
      if (x->data().toInt() == static_cast<int>(a)) return x;
    return static_cast<QAction*>(nullptr);
  };
  w->LBdetails_ContextualMenuAction(item(GridAction::CopyCell));
  EXPECT_EQ(clipboard(), "Zoë Müller");  // the cell unchanged
  w->LBdetails_ContextualMenuAction(item(GridAction::CopyRow));
  EXPECT_EQ(clipboard(), QString(kAccountA.c_str()) + "\t2024-03-04\t12.50\tUSD\tCaf   Zo  \tZo   M  ller\t" +
                             kMueller.c_str() + "\tDE\t");
  // An item of no action, or one without data, does nothing.
  QGuiApplication::clipboard()->setText("kept");
  QAction stray("Kopieer");
  w->LBdetails_ContextualMenuAction(&stray);
  stray.setData(999);
  w->LBdetails_ContextualMenuAction(&stray);
  EXPECT_EQ(clipboard(), "kept");
}

TEST_F(GridWindowTest, RecordedCellOutsideTheRowsDoesNothing) {
  auto w = open(makeData({{"Ustrd", kText}, {"PartyIBAN", kCode}}, {}));
  QGuiApplication::clipboard()->setText("kept");
  for (GridAction a : {GridAction::CopyGrid, GridAction::CopyRow, GridAction::CopyCell, GridAction::IbanCheck,
                       GridAction::FindIban, GridAction::TaxReference}) {
    w->runAction(a);
  }
  w->LBdetails_CellClick(0, 7);  // beyond the columns
  w->runAction(GridAction::QuickFilter);
  EXPECT_EQ(clipboard(), "kept");
  EXPECT_TRUE(desktop.messages.isEmpty());
  EXPECT_TRUE(windows.calls.isEmpty());
}

TEST_F(GridWindowTest, IbanAndTaxActionsOnTheRecordedCell) {
  auto w = open(transactions());
  w->LBdetails_CellClick(0, 4);
  w->runAction(GridAction::FindIban);
  w->LBdetails_CellClick(1, 6);
  w->runAction(GridAction::IbanCheck);
  EXPECT_EQ(desktop.messages, (QStringList{"NL02ABNA0123456789 is gevonden.",
                                           QString(kMueller.c_str()) + " is een geldige IBAN nummer."}));
  // No tax reference in the text: no window.
  w->LBdetails_CellClick(0, 4);
  w->runAction(GridAction::TaxReference);
  EXPECT_TRUE(windows.calls.isEmpty());
}

TEST_F(GridWindowTest, SumsSearchAndQuickFilterOpenTheDerivedResult) {
  auto w = open(transactions());
  w->runAction(GridAction::Sums);
  ASSERT_EQ(windows.calls, QStringList{"ShowResultGrid"});
  EXPECT_EQ(RIVIruFUNCT::sWindowName, "T322");
  EXPECT_EQ(RIVIruFUNCT::Dshare->sData, (std::vector<std::string>{"Amount", "-1215"}));

  struct Case {
    GridAction action;
    int column;
    const char* answer;
    const char* prompt;
    std::string name;
    int64_t rows;
  };
  const Case cases[] = {
      {GridAction::Search, 0, "zoë", "Geef zoekterm op :", "T332 zoë", 1},
      {GridAction::QuickFilter, 7, " nl ", "Geef filter voor veld PartyCtry:", "T330 PartyCtry T331  nl ", 1},
      {GridAction::QuickFilter, 2, "-1234.5", "Geef filter voor veld Amount:", "T330 Amount T331 -1234.5", 1},
      {GridAction::QuickFilter, 2, "-1,234.50", "Geef filter voor veld Amount:", "T330 Amount T331 -1,234.50", 0},
  };
  for (const Case& c : cases) {
    windows.calls.clear();
    windows.textAnswer = c.answer;
    w->LBdetails_CellClick(0, c.column);
    w->runAction(c.action);
    EXPECT_EQ(windows.calls, (QStringList{QString("AskTextInput:") + c.prompt, "ShowResultGrid"})) << c.answer;
    EXPECT_EQ(RIVIruFUNCT::sWindowName, c.name);
    EXPECT_EQ(RIVIruFUNCT::sInstruct, "1");
    EXPECT_EQ(RIVIruFUNCT::Dshare->rowcount, c.rows) << c.answer;
  }
  // An empty answer opens nothing.
  windows.calls.clear();
  windows.textAnswer = "";
  w->runAction(GridAction::Search);
  EXPECT_EQ(windows.calls, QStringList{"AskTextInput:Geef zoekterm op :"});
}

TEST_F(GridWindowTest, DoubleClickDrillsDownWithTheStoredValue) {
  tallymar::platform::setUserNumberLocale({",", "."});
  auto fake = std::make_shared<FakeDrillDowns>();
  auto w = open(makeData({{"amnt", kAmount}, {"LinesCount", kWholeNumber}}, {{"1234.5", "2"}}), "T346 1", fake);
  w->show();
  QCoreApplication::processEvents();
  const QPoint at = w->LBdetails->visualRect(w->model()->index(0, 0)).center();
  QTest::mouseClick(w->LBdetails->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(w->LBdetails->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(cellText(*w, 0, 0), "1.234,50");
  EXPECT_EQ(fake->calls, std::vector<std::string>{"AMNT 1234.5"});
  EXPECT_EQ(windows.calls, QStringList{"ShowResultGrid"});
  EXPECT_EQ(RIVIruFUNCT::sWindowName, "AMNT 1234.5");
  // A column without a drill-down does nothing.
  w->LBdetails_DoubleClick(0, 1);
  EXPECT_EQ(fake->calls.size(), 1u);
}

TEST_F(GridWindowTest, HighlightAndTooltipRolesPerGroup) {
  ISOloader::sLANDISOCODE = {"NL", "DE"};
  ISOloader::sLANDISONAME = {"Nederland", "Duitsland"};
  ISOloader::sCURISOCODE = {"EUR"};
  ISOloader::sCURISONAME = {"Euro"};
  for (bool dark : {false, true}) {
    desktop.dark = dark;
    auto w = open(transactions());
    for (int column = 0; column < 8; ++column) {
      const bool drill = column == 5 || column == 6;  // PartyNm, PartyIBAN
      const QVariant bg = w->model()->data(w->model()->index(0, column), Qt::BackgroundRole);
      const QVariant fg = w->model()->data(w->model()->index(0, column), Qt::ForegroundRole);
      // A highlighted cell brings its text colour with its background, in either
      // appearance, and the two stand well apart; other cells take the palette's.
      EXPECT_EQ(bg.isValid(), drill) << column;
      EXPECT_EQ(fg.isValid(), drill) << column;
      if (!drill) continue;
      const QColor back = bg.value<QColor>();
      const QColor text = fg.value<QColor>();
      EXPECT_GT(std::abs(back.lightness() - text.lightness()), 150) << column;
      EXPECT_EQ(back.lightness() < 128, dark) << column;
      EXPECT_FALSE(text.hsvSaturation() > 128 && std::abs(text.hsvHue() - 60) < 20) << "yellow text";
    }
  }
  desktop.dark = false;
  auto w = open(transactions());
  EXPECT_EQ(cellText(*w, 0, 7, Qt::ToolTipRole), "Nederland");
  EXPECT_EQ(cellText(*w, 0, 3, Qt::ToolTipRole), "Euro");
  EXPECT_FALSE(w->model()->data(w->model()->index(2, 7), Qt::ToolTipRole).isValid());  // ZZ: no list entry
  EXPECT_FALSE(w->model()->data(w->model()->index(0, 4), Qt::ToolTipRole).isValid());
  // The weekday counts and the month columns by their results.
  auto weekdays = open(makeData({{"T328", kText}, {"BookgDt", kWholeNumber}}, {{"3 woensdag", "4"}}));
  EXPECT_TRUE(weekdays->model()->data(weekdays->model()->index(0, 1), Qt::BackgroundRole).isValid());
  auto months = open(makeData({{"PartyIBAN", kCode}, {"2024-03", kAmount}}, {{"x", "1"}}), "T368");
  EXPECT_TRUE(months->model()->data(months->model()->index(0, 1), Qt::BackgroundRole).isValid());
  auto other = open(makeData({{"PartyIBAN", kCode}, {"2024-03", kAmount}}, {{"x", "1"}}), "T367");
  EXPECT_FALSE(other->model()->data(other->model()->index(0, 1), Qt::BackgroundRole).isValid());
}

TEST_F(GridWindowTest, GridsAreModalAndTheirCallersWaitUntilTheyClose) {
  tallymar::gui::ProgramWindows program;
  QWidget mainWindow;
  mainWindow.show();
  RIVIruFUNCT::Dshare = numberedRows(3);
  RIVIruFUNCT::sWindowName = "Lijst";
  RIVIruFUNCT::sInstruct = "1";
  bool firstReturned = false, secondReturned = false;
  KVXWindowDetails* first = nullptr;
  QPointer<KVXWindowDetails> second;
  QTimer::singleShot(0, [&] {
    first = qobject_cast<KVXWindowDetails*>(QApplication::activeModalWidget());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(first->parentWidget(), &mainWindow);
    EXPECT_TRUE(first->isWindow());
    EXPECT_FALSE(firstReturned);
    QTimer::singleShot(0, [&] {
      second = qobject_cast<KVXWindowDetails*>(QApplication::activeModalWidget());
      ASSERT_TRUE(second);
      EXPECT_NE(second.data(), first);
      // A grid opened from a grid is its child, a window of its own above it.
      EXPECT_EQ(second->parentWidget(), first);
      EXPECT_TRUE(second->isWindow());
      EXPECT_TRUE(first->isVisible());
      EXPECT_FALSE(secondReturned);
      // Closing the grid below closes the one above with it.
      first->close();
    });
    first->sumCols();
    secondReturned = true;
    EXPECT_FALSE(second);
  });
  program.ShowResultGrid(&mainWindow);
  firstReturned = true;
  EXPECT_TRUE(secondReturned);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(mainWindow.findChildren<KVXWindowDetails*>().isEmpty());
}

TEST_F(GridWindowTest, SizeIsStoredWhenTheWindowClosesAndUsedByTheNext) {
  auto w = open(numberedRows(3));
  EXPECT_EQ(w->size(), QSize(754, 400));
  w->show();
  w->resize(900, 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("WDETwidth"), "");
  EXPECT_EQ(w->LBdetails->height(), 500 - 94);
  EXPECT_EQ(w->PBopslaanODS->geometry().right() + 1, 900 - 40);
  w->close();
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("WDETwidth"), "900");
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("WDETheight"), "500");
  EXPECT_EQ(open(numberedRows(1))->size(), QSize(900, 500));
}

// Its OK button is no cancel button: Escape, from the window and from its list,
// leaves the grid open; OK closes it.
TEST_F(GridWindowTest, EscapeLeavesTheGridOpen) {
  for (const bool fromList : {false, true}) {
    SCOPED_TRACE(fromList);
    auto w = open(numberedRows(3));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QTest::keyClick(fromList ? static_cast<QWidget*>(w->findChild<QTableView*>()) : w.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    QTest::mouseClick(w->PBok, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
  }
}

TEST_F(GridWindowTest, ExportHandsTheGridToTheTaskWindowAndIsReadBack) {
  ExportingWindows exporting;
  RIVIruFUNCT::Dshare = transactions();
  RIVIruFUNCT::sWindowName = "Lijst";
  RIVIruFUNCT::sInstruct = "1";
  KVXWindowDetails w(exporting, desktop);
  TempDir out;
  QString proposed;
  w.chooseExportFile = [&](QWidget*, const QString& p, bool) {
    proposed = p;
    return QString();
  };
  // A cancelled dialog changes nothing.
  RIVIruFUNCT::Dshare = nullptr;
  w.PBopslaanODS->click();
  EXPECT_TRUE(proposed.endsWith("/ExportDetails.xlsx"));
  EXPECT_TRUE(exporting.calls.isEmpty());
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("SaveFolder"), "");
  EXPECT_EQ(RIVIruFUNCT::iTaskprogressBar.load(), 0);
  EXPECT_FALSE(RIVIruFUNCT::Dshare);

  const auto file = out.path() / "Lijst.xlsx";
  w.chooseExportFile = [&](QWidget*, const QString&, bool) { return QString::fromStdString(file.string()); };
  w.PBopslaanODS->click();
  EXPECT_EQ(exporting.calls, QStringList{"RunTaskWindow"});
  EXPECT_EQ(RIVIruFUNCT::Dshare, w.DataSetAdd);
  EXPECT_EQ(RIVIruFUNCT::iTaskprogressBar.load(), 2);
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("SaveFolder"), out.path().string());
  EXPECT_EQ(exporting.status, tallymar::grid::TaskStatus::Done);
  const xlsx::Book book = xlsx::read(file);
  const xlsx::Sheet& sheet = book.sheet("Mutaties");
  EXPECT_EQ(sheet.text(0, 5), "PartyNm");
  ASSERT_TRUE(sheet.at(1, 2));
  EXPECT_EQ(sheet.at(1, 2)->number(), -1234.5);
  EXPECT_EQ(sheet.usedRows(), 4);

  // A file that cannot be written fails the task with its reason.
  w.chooseExportFile = [&](QWidget*, const QString&, bool) {
    return QString::fromStdString((out.path() / "missing" / "x.xlsx").string());
  };
  w.PBopslaanODS->click();
  EXPECT_EQ(exporting.status, tallymar::grid::TaskStatus::Failed);
  EXPECT_FALSE(exporting.message.empty());
  EXPECT_FALSE(std::filesystem::exists(out.path() / "missing"));
}

// The transaction list read from the data set: the window shows and counts its
// rows as a list in memory would, reads only the blocks it shows, and derives,
// copies and exports its rows from the data set.
TEST_F(GridWindowTest, ATransactionListReadFromTheDataSetShowsDerivesAndExportsItsRows) {
  fillTransactions();
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(RIVIruFUNCT::DataSetFile(), false));
    db.executeOrThrow(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
        "INSERT INTO Transactions (StmtIBAN, BookgDt, Amt, CdtDbtInd, Ustrd, PartyNm) "
        "SELECT 'NL91ABNA0417164300', printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), i % 1000, 'CRDT', "
        "'rij ' || i, 'Relatie ' || (i % 7) FROM n");
  }
  const Dataset whole = Pelterix::DSanalyse(Pelterix::kTransactionDetails);
  auto rows = std::make_shared<tallymar::grid::StoredRows>(Pelterix::TransactionListParts());
  rows->load();
  HandOverExportWindows exporting;
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>(rows->heads());
  RIVIruFUNCT::DshareRows = rows;
  RIVIruFUNCT::sWindowName = "T52";
  RIVIruFUNCT::sInstruct = "1";
  KVXWindowDetails w(exporting, desktop);
  EXPECT_FALSE(RIVIruFUNCT::DshareRows);  // taken over
  w.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.LBnrShows->text(), "30000 / 40016");
  EXPECT_EQ(w.model()->rowCount(), 30000);
  EXPECT_TRUE(w.DataSetAdd->sData.empty());
  // The rows shown and measured, no more: the first blocks.
  EXPECT_LE(rows->blocksRead(), 3);
  for (int row : {0, 1, 15, 29999}) {
    for (int column = 0; column < whole.colcount; ++column)
      EXPECT_EQ(cellText(w, row, column).toStdString(), tallymar::grid::displayCell(whole, row, column,
                                                                                    tallymar::platform::userNumberLocale()));
  }
  w.LBdetails->verticalScrollBar()->setValue(20001);
  EXPECT_EQ(w.LBnrShows->text(), "40016 / 40016");
  EXPECT_EQ(cellText(w, 40015, 5).toStdString(), whole.sData[40015 * whole.colcount + 5]);

  // A drill-down on a name lists that name's entries.
  const int64_t nameColumn = whole.SearchCol("PartyNm");
  const std::string name = whole.sData[static_cast<size_t>(29999 * whole.colcount + nameColumn)];
  int64_t named = 0;
  for (int64_t r = 0; r < whole.rowcount; ++r)
    named += whole.sData[static_cast<size_t>(r * whole.colcount + nameColumn)] == name;
  exporting.calls.clear();
  w.LBdetails_DoubleClick(29999, static_cast<int>(nameColumn));
  EXPECT_EQ(exporting.calls, QStringList{"ShowResultGrid"});
  ASSERT_TRUE(RIVIruFUNCT::Dshare);
  EXPECT_EQ(RIVIruFUNCT::Dshare->rowcount, named);
  EXPECT_EQ(RIVIruFUNCT::sWindowName, "T347 PartyNM #" + name);

  // A copy of the grid holds every row.
  w.runAction(GridAction::CopyGrid);
  EXPECT_EQ(clipboard().count("\r\n"), 40017);

  // A search reads its rows from the data set again; the sums are the list's.
  exporting.textAnswer = "RIJ 3999";
  w.runAction(GridAction::Search);
  ASSERT_TRUE(RIVIruFUNCT::DshareRows);
  EXPECT_EQ(RIVIruFUNCT::DshareRows->rowCount(), 11);  // rij 3999 and rij 39990 to 39999
  EXPECT_EQ(RIVIruFUNCT::Dshare->rowcount, RIVIruFUNCT::DshareRows->rowCount());
  EXPECT_EQ(RIVIruFUNCT::sWindowName, "T332 RIJ 3999");
  w.runAction(GridAction::Sums);
  EXPECT_FALSE(RIVIruFUNCT::DshareRows);
  EXPECT_EQ(RIVIruFUNCT::Dshare->sData, tallymar::grid::sumCols(whole).data->sData);

  // The export writes every row from the data set.
  TempDir out;
  const auto file = out.path() / "Transacties.xlsx";
  w.chooseExportFile = [&](QWidget*, const QString&, bool) { return QString::fromStdString(file.string()); };
  w.PBopslaanODS->click();
  EXPECT_EQ(exporting.status, tallymar::grid::TaskStatus::Done);
  const xlsx::Book book = xlsx::read(file);
  const xlsx::Sheet& sheet = book.sheet("Mutaties");
  EXPECT_EQ(sheet.usedRows(), 40017);
  EXPECT_EQ(sheet.text(40016, 5), whole.sData[40015 * whole.colcount + 5]);
  // The next grid, of another list, does not open on these rows.
  EXPECT_FALSE(RIVIruFUNCT::DshareRows);
}

}  // namespace
