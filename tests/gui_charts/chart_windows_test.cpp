// The chart window with its two reports, the currency-conversion dialog and the
// snapshot window on Qt's offscreen platform, over small data sets.
#include <QApplication>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCategoryAxis>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QClipboard>
#include <QGuiApplication>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <QValueAxis>
#include <atomic>
#include <chrono>
#include <thread>

#include <set>

#include "currency/ecb_rates.h"
#include "gui/charts/chart_windows.h"
#include "gui/currency/currency_windows.h"
#include "gui/gui_fakes.h"
#include "gui/hand_over.h"
#include "gui/screen_fit.h"
#include "gui/shapes.h"
#include "gui/snapshots/snapshot_window.h"
#include "platform/text_case.h"
#include "snapshots/snapshot_store.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/local_http_server.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::gui::BANKWindowGraphic;
using tallymar::gui::RapportBijAF;

namespace {

QString tekst(int n) { return QString::fromStdString(RIVIruFUNCT::Tekst(n)); }
const QLocale kDutch(QLocale::Dutch, QLocale::Netherlands);

class ChartWindowTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
    ASSERT_EQ(RIVIruFUNCT::OpenSettingsDatabase().result, RIVIruFUNCT::SettingsOpenResult::Ok);
    createDataSet();
  }
  static void tx(const std::string& account, const std::string& date, const std::string& ind, const std::string& amt) {
    addTransaction({{"StmtIBAN", account},
                    {"StmtElctrncSeqNb", "1"},
                    {"BookgDt", date},
                    {"ValDt", date},
                    {"CdtDbtInd", ind},
                    {"Amt", amt},
                    {"StmtCcy", "EUR"}});
  }
  std::unique_ptr<BANKWindowGraphic> open(const char* mode, const char* title, const QString& scope = {}) {
    RIVIruFUNCT::sInstruct = mode;
    RIVIruFUNCT::sWindowName = title;
    return std::make_unique<BANKWindowGraphic>(nullptr, desktop, scope);
  }
  FakeDesktop desktop;
};

TEST_F(ChartWindowTest, DailyBalanceDrawsOnePointPerDayAndTwoOnDaysWithMovements) {
  tx("NL01", "2024-01-03", "CRDT", "120");
  tx("NL01", "2024-01-03", "DBIT", "20");
  addBalance({{"StmtIBAN", "NL01"},
              {"StmtElctrncSeqNb", "1"},
              {"Tp", "PRCD"},
              {"Dt", "2024-01-01"},
              {"Amt", "50"},
              {"CdtDbtInd", "CRDT"}});
  CAMTMT940::SetBANKalgemeen("IBAN", "NL01");
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-01-01", "2024-01-05");
  RIVIruFUNCT::SetALGEMEEN("WDETwidth", "800.9");
  RIVIruFUNCT::SetALGEMEEN("WDETheight", "500");

  auto window = open("1", "Grafisch verloop", "Rekening: NL01");
  EXPECT_EQ(window->windowTitle(), "Grafisch verloop - Rekening: NL01");
  EXPECT_EQ(window->size(), QSize(800, 500));
  ASSERT_NE(window->Rapport03, nullptr);
  EXPECT_EQ(window->Rapport01, nullptr);
  // No extra text: its box is hidden and the chart takes its room.
  EXPECT_TRUE(window->RoundRecEXTRA->isHidden());
  EXPECT_EQ(window->PagePanelStart->height(), 306 + 100);

  QChart* chart = window->Rapport03->ChartView1->chart();
  ASSERT_EQ(chart->series().size(), 1);
  auto* area = qobject_cast<QAreaSeries*>(chart->series().front());
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->name(), tekst(216));
  QList<qreal> balances;
  for (const QPointF& p : area->upperSeries()->points()) balances << p.y();
  // The last day's closing balance holds to the end of that day, drawn as a level.
  EXPECT_EQ(balances, (QList<qreal>{50, 50, 50, 150, 150, 150, 150}));
  // The two points of 2024-01-03 share their day on the date axis.
  EXPECT_EQ(area->upperSeries()->at(2).x(), area->upperSeries()->at(3).x());
  const qint64 lastDayStart = QDate(2024, 1, 5).startOfDay().toMSecsSinceEpoch();
  EXPECT_EQ(area->upperSeries()->at(5).x(), lastDayStart);
  EXPECT_EQ(area->upperSeries()->at(6).x(), QDate(2024, 1, 6).startOfDay().toMSecsSinceEpoch() - 1);
  const auto days = chart->axes(Qt::Horizontal);
  const auto amounts = chart->axes(Qt::Vertical);
  ASSERT_EQ(days.size(), 1);
  ASSERT_EQ(amounts.size(), 1);
  auto* dayAxis = qobject_cast<QCategoryAxis*>(days.front());
  auto* amountAxis = qobject_cast<QValueAxis*>(amounts.front());
  ASSERT_TRUE(dayAxis && amountAxis);
  EXPECT_EQ(dayAxis->min(), QDate(2024, 1, 1).startOfDay().toMSecsSinceEpoch());
  EXPECT_EQ(dayAxis->max(), QDate(2024, 1, 6).startOfDay().toMSecsSinceEpoch() - 1);
  // Six points: only the first is labelled.
  EXPECT_EQ(dayAxis->categoriesLabels(), QStringList{"1<br>2024"});
  EXPECT_EQ(dayAxis->endValue("1<br>2024"), QDate(2024, 1, 1).startOfDay().toMSecsSinceEpoch());
  EXPECT_LE(amountAxis->min(), 0);
  EXPECT_GE(amountAxis->max(), 150);

  window->Rapport03->readoutLocale = kDutch;
  window->Rapport03->showPoint(3);
  EXPECT_EQ(window->Rapport03->LBwaarde->text(), tekst(218) + " 2024-01-03 is : 150,00");
  EXPECT_TRUE(desktop.messages.isEmpty());
}

// The date axis labels every hundredth point with its month over its year: points,
// not days, so a day with movements (two points) moves the labels after it by one day.
TEST_F(ChartWindowTest, TheDateAxisLabelsEveryHundredthPoint) {
  tx("NL01", "2023-06-01", "CRDT", "10");
  CAMTMT940::SetBANKalgemeen("IBAN", "NL01");
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, "2022-01-01", "2024-12-31");
  RIVIruFUNCT::SetALGEMEEN("WDETwidth", "1600");
  RIVIruFUNCT::SetALGEMEEN("WDETheight", "700");
  auto window = open("1", "Grafisch verloop");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QChart* chart = window->Rapport03->ChartView1->chart();
  auto* days = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).front());
  ASSERT_NE(days, nullptr);
  ASSERT_EQ(window->Rapport03->points().size(), 1097u);
  const struct {
    QString label;
    QDate day;
  } expected[] = {{"1<br>2022", {2022, 1, 1}},   {"4<br>2022", {2022, 4, 11}},  {"7<br>2022", {2022, 7, 20}},
                  {"10<br>2022", {2022, 10, 28}}, {"2<br>2023", {2023, 2, 5}},   {"5<br>2023", {2023, 5, 16}},
                  {"8<br>2023", {2023, 8, 23}},   {"12<br>2023", {2023, 12, 1}}, {"3<br>2024", {2024, 3, 10}},
                  {"6<br>2024", {2024, 6, 18}},   {"9<br>2024", {2024, 9, 26}}};
  QStringList labels;
  for (const auto& e : expected) labels << e.label;
  EXPECT_EQ(days->categoriesLabels(), labels);
  for (const auto& e : expected)
    EXPECT_EQ(days->endValue(e.label), e.day.startOfDay().toMSecsSinceEpoch()) << e.label.toStdString();
  EXPECT_EQ(days->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
}

// Labels that would overlap on a chart too narrow for its period go to a wider step,
// a multiple of a hundred points, and to the narrowest at which none overlaps.
TEST_F(ChartWindowTest, DateAxisLabelsTakeAWiderStepOnlyWhereTheyWouldOverlap) {
  const auto evenly = [](size_t points, double width) {
    std::vector<double> xs;
    for (size_t i = 0; i < points; ++i) xs.push_back(width * static_cast<double>(i) / static_cast<double>(points));
    return xs;
  };
  const auto stepOf = [](const std::vector<size_t>& labelled) { return labelled.size() < 2 ? 0 : labelled[1]; };
  const struct {
    const char* label;
    size_t points;
    double width, labelWidth;
    size_t step, count;
  } cases[] = {
      {"a year on a wide chart", 366, 1200, 40, 100, 4},
      {"three years on a wide chart", 1097, 1300, 40, 100, 11},
      {"ten years on a wide chart", 3653, 1300, 40, 200, 19},  // 100 points: 35.6 px
      {"ten years on a narrow chart", 3653, 600, 40, 300, 13},  // 200 points: 32.8 px
      {"a short period", 40, 600, 40, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<size_t> labelled = tallymar::gui::DayAxisLabelPoints(evenly(c.points, c.width), c.labelWidth);
    EXPECT_EQ(stepOf(labelled), c.step);
    EXPECT_EQ(labelled.size(), c.count);
    for (size_t i = 0; i < labelled.size(); ++i) EXPECT_EQ(labelled[i], i * c.step);
  }
  // A point left of the one labelled before it (a booking dated before the period)
  // is passed over.
  std::vector<double> xs = evenly(301, 900);
  xs[100] = 0;
  EXPECT_EQ(tallymar::gui::DayAxisLabelPoints(xs, 40), (std::vector<size_t>{0, 200, 300}));
}

TEST_F(ChartWindowTest, NumbersAndDatesFollowTheChosenLanguage) {
  tx("NL01", "2024-01-03", "CRDT", "1234.5");
  CAMTMT940::SetBANKalgemeen("IBAN", "NL01");
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, "2024-01-01", "2024-01-05");
  const struct {
    const char* code;
    QLocale::Language language;
    QString readout;  // the balance after the movement under the pointer
  } cases[] = {{"NL", QLocale::Dutch, "1.234,50"},
               {"EN", QLocale::English, "1,234.50"},
               {"DE", QLocale::German, "1.234,50"},
               {"FR", QLocale::French, QLocale(QLocale::French).toString(1234.5, 'f', 2)}};
  // The process locale is none of them: the chart must not take it.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    RIVIruFUNCT::sTaal = c.code;
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(c.code));
    for (const char* mode : {"1", "3"}) {
      auto window = open(mode, "chart");
      QChartView* view = window->Rapport03 ? window->Rapport03->ChartView1 : window->Rapport01->ChartView1;
      // Axis numbers and the month names of the date axis are the chart locale's.
      EXPECT_EQ(view->chart()->locale().language(), c.language);
      EXPECT_TRUE(view->chart()->localizeNumbers());
    }
    auto window = open("1", "chart");
    window->Rapport03->showPoint(3);
    EXPECT_EQ(window->Rapport03->LBwaarde->text(), tekst(218) + " 2024-01-03 is : " + c.readout);
  }
  QLocale::setDefault(QLocale::c());
}

TEST_F(ChartWindowTest, ReadoutsGroupDigits) {
  EXPECT_EQ(tallymar::gui::BalanceReadout("2024-01-03", -1234.5, kDutch), tekst(218) + " 2024-01-03 is : -1.234,50");
  EXPECT_EQ(tallymar::gui::BalanceReadout("2024-01-03", 1234567.89, QLocale::c()),
            tekst(218) + " 2024-01-03 is : 1,234,567.89");
  const std::pair<double, QString> monthly[] = {{5.4, "05"}, {0, "00"}, {1234.6, "1.235"}, {-3, "-03"}, {99.5, "100"}};
  for (const auto& [value, shown] : monthly) EXPECT_EQ(tallymar::gui::MonthlyReadout(value, kDutch), shown) << value;
}

TEST_F(ChartWindowTest, MonthlyChartShowsTwelveMonthsOfTheChosenYearAndTheExtraTextOnce) {
  tx("NL01", "2023-05-01", "CRDT", "7");
  tx("NL01", "2024-03-10", "CRDT", "100");
  tx("NL02", "2024-03-11", "DBIT", "40");
  tx("NL01", "2024-10-01", "DBIT", "25.5");
  RIVIruFUNCT::sExtraInfo = "Uitslag van de toets";

  auto window = open("3", "Grafisch bij / af per maand", "Rekening: NL01");
  EXPECT_EQ(window->windowTitle(), "Grafisch bij / af per maand");
  EXPECT_FALSE(window->RoundRecEXTRA->isHidden());
  EXPECT_EQ(window->LBextra->text(), "Uitslag van de toets");
  EXPECT_EQ(RIVIruFUNCT::sExtraInfo, "");
  ASSERT_NE(window->Rapport01, nullptr);
  auto* report = window->Rapport01;
  ASSERT_EQ(report->PMjaar->count(), 2);
  EXPECT_EQ(report->PMjaar->itemText(0), "2023");
  EXPECT_EQ(report->PMjaar->currentText(), "2024");

  auto sets = [&] { return report->series()->barSets(); };
  ASSERT_EQ(sets().size(), 2);
  EXPECT_EQ(sets()[0]->label(), tekst(233));
  EXPECT_EQ(sets()[1]->label(), tekst(234));
  EXPECT_EQ(sets()[0]->color(), QColor(0, 255, 0));
  EXPECT_EQ(sets()[1]->color(), QColor(255, 0, 0));
  for (int m = 0; m < 12; ++m) {
    EXPECT_EQ(sets()[0]->at(m), m == 2 ? 100 : 0) << m;
    EXPECT_EQ(sets()[1]->at(m), m == 2 ? 40 : m == 9 ? 25.5 : 0) << m;
  }
  QChart* chart = report->ChartView1->chart();
  auto* months = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
  ASSERT_NE(months, nullptr);
  ASSERT_EQ(months->count(), 12);
  EXPECT_EQ(months->at(0), tekst(221));
  EXPECT_EQ(months->at(11), tekst(232));

  // Another year replaces the columns; it never adds a second set.
  report->PMjaar->setCurrentIndex(0);
  ASSERT_EQ(chart->series().size(), 1);
  EXPECT_EQ(chart->axes().size(), 2);
  EXPECT_EQ(sets()[0]->at(4), 7);
  EXPECT_EQ(sets()[0]->at(2), 0);

  // The extra text was shown once.
  auto second = open("3", "Grafisch bij / af per maand");
  EXPECT_TRUE(second->RoundRecEXTRA->isHidden());
}

// The texts the chart's scene shows at the moment.
QStringList shownTexts(QChartView* view) {
  QStringList shown;
  for (QGraphicsItem* item : view->scene()->items()) {
    auto* t = dynamic_cast<QGraphicsTextItem*>(item);
    if (t && t->isVisible()) shown << t->toPlainText();
  }
  return shown;
}

// Every month keeps its name under its columns in each language, at the window's
// normal size as well as larger, and in the picture saved from it: the axis hides
// an end label that reaches past its room.
TEST_F(ChartWindowTest, EveryMonthKeepsItsLabelAtNormalSizeAndInThePicture) {
  tx("NL01", "2024-01-10", "CRDT", "100");
  tx("NL01", "2024-12-10", "DBIT", "40");
  for (const char* language : {"NL", "EN", "DE", "FR"}) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    for (const QSize size : {QSize(754, 400), QSize(1200, 700)}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()));
      auto window = open("3", "chart");
      window->resize(size);
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
      QChartView* view = window->Rapport01->ChartView1;
      auto missing = [&] {
        const QStringList shown = shownTexts(view);
        QStringList gone;
        for (int m = 221; m <= 232; ++m)
          if (!shown.contains(tekst(m))) gone << tekst(m);
        return gone;
      };
      // The axis lays its labels out once the window's layout has settled.
      for (int waited = 0; waited < 2000 && !missing().isEmpty(); waited += 20) QTest::qWait(20);
      EXPECT_EQ(missing(), QStringList());
      const QPixmap picture = window->Rapport01->finishedPicture();
      EXPECT_FALSE(picture.isNull());
      EXPECT_EQ(missing(), QStringList()) << "in the picture";
    }
  }
}

// The value labels of a year of small amounts (a few cents to a few hundred euros, as
// a card account has): each figure whole with one decimal, in the language's form,
// inside its column's end or just beyond it, inside the chart, no two on top of each
// other; a figure that cannot stand so is left out, and the others keep theirs.
TEST_F(ChartWindowTest, ValueLabelsStandWholeOnTheirColumnsOrAreLeftOut) {
  const std::vector<std::tuple<const char*, const char*, const char*>> rows = {
      {"2019-01-31", "CRDT", "2.3"},   {"2019-01-31", "DBIT", "34.5"},  {"2019-02-11", "CRDT", "1175.00"},
      {"2019-02-11", "DBIT", "108.75"}, {"2019-03-05", "CRDT", "178.28"}, {"2019-03-05", "DBIT", "26"},
      {"2019-04-02", "DBIT", "112.70"}, {"2019-05-20", "CRDT", "49"},     {"2019-05-21", "DBIT", "99"},
      {"2019-06-01", "DBIT", "0.07"}};
  for (const auto& [date, direction, amount] : rows) tx("NL01", date, direction, amount);
  struct Case {
    const char* language;
    QLocale locale;
    QString extra;  // an extra text leaves the chart less height
    bool shown;  // every figure
  } cases[] = {
      {"NL", kDutch, "", true},
      {"EN", QLocale(QLocale::English, QLocale::UnitedKingdom), "", true},
      {"DE", QLocale(QLocale::German, QLocale::Germany), "", true},
      {"FR", QLocale(QLocale::French, QLocale::France), "", true},
      {"NL", kDutch, "Uitslag van de toets", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.extra.isEmpty() ? "" : " with extra text"));
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(c.language));
    RIVIruFUNCT::sTaal = c.language;
    RIVIruFUNCT::sExtraInfo = c.extra.toStdString();
    if (!c.shown) {  // amounts whose figures are longer than a short chart is high
      tx("NL01", "2019-07-01", "CRDT", "12345678.9");
    }
    auto window = open("3", "chart");
    window->resize(754, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    RapportBijAF* report = window->Rapport01;
    QChart* chart = report->ChartView1->chart();
    auto* amounts = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
    ASSERT_NE(amounts, nullptr);
    const QPair<qreal, qreal> plain{amounts->min(), amounts->max()};
    report->Chk_DataLabel->setChecked(true);
    QTest::qWait(100);  // the chart lays itself out anew for the range the labels take
    const auto& labels = report->columnLabels();
    struct Column {
      int set, month;
      double value;
    };
    std::vector<Column> columns;
    QStringList expected;
    const QList<QBarSet*> sets = report->series()->barSets();
    for (int k = 0; k < sets.size(); ++k)
      for (int m = 0; m < sets[k]->count(); ++m)
        if (sets[k]->at(m) != 0) {
          columns.push_back({k, m, sets[k]->at(m)});
          expected << c.locale.toString(sets[k]->at(m), 'f', 1);
        }
    QStringList texts;
    for (const auto& label : labels) texts << label.text;
    if (!c.shown) {
      // The long figure of the high column cannot stand in so low a chart; some of
      // the short ones can, and keep their places.
      EXPECT_FALSE(texts.isEmpty());
      EXPECT_LT(texts.size(), expected.size());
      EXPECT_FALSE(texts.contains(c.locale.toString(12345678.9, 'f', 1)));
    } else {
      ASSERT_EQ(texts, expected);
      EXPECT_TRUE(texts.contains(c.locale.toString(178.28, 'f', 1)));
      EXPECT_TRUE(texts.contains(c.locale.toString(1175.0, 'f', 1)));
    }
    // The columns of the figures shown, in the same order.
    std::vector<Column> shownColumns;
    for (qsizetype k = 0, j = 0; k < texts.size(); ++k) {
      while (j < expected.size() && expected[j] != texts[k]) ++j;
      ASSERT_LT(j, expected.size()) << texts[k].toStdString();
      shownColumns.push_back(columns[static_cast<size_t>(j++)]);
    }
    columns = shownColumns;
    const QRectF plot = chart->plotArea();
    const QFont font = chart->axes(Qt::Horizontal).value(0)->labelsFont();
    for (size_t i = 0; i < labels.size(); ++i) {
      SCOPED_TRACE(labels[i].text.toStdString());
      const QRectF box = labels[i].box;
      EXPECT_TRUE(plot.contains(box));
      // Long enough for the whole figure, upright.
      EXPECT_GE(box.height(), QFontMetricsF(font).horizontalAdvance(labels[i].text));
      for (size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(box.intersects(labels[j].box)) << j;
      // On its own column: inside the column's end, or just beyond it.
      const qreal x = columns[i].month - 0.4 + (columns[i].set + 0.5) * 0.4;
      const QPointF end = chart->mapToPosition(QPointF(x, columns[i].value), report->series());
      const QPointF base = chart->mapToPosition(QPointF(x, 0), report->series());
      EXPECT_NEAR(box.center().x(), end.x(), 1.0);
      const bool within = box.top() >= end.y() && box.bottom() <= base.y();
      EXPECT_TRUE(within || box.bottom() <= end.y()) << box.top() << "-" << box.bottom() << " column " << end.y()
                                                     << "-" << base.y();
    }
    if (!c.shown) continue;
    // The highest column stays in view, and takes more than a third of the height.
    EXPECT_GE(amounts->max(), 1175.0);
    EXPECT_GT(1175.0 / amounts->max(), 1.0 / 3);
    const auto march = std::find_if(labels.begin(), labels.end(),
                                    [&](const auto& l) { return l.text == c.locale.toString(178.28, 'f', 1); });
    ASSERT_NE(march, labels.end());
    // The labels are drawn: their boxes hold text-coloured pixels that the chart
    // without labels does not have there.
    const QImage with = report->ChartView1->grab().toImage();
    report->Chk_DataLabel->setChecked(false);
    QTest::qWait(100);
    EXPECT_TRUE(report->columnLabels().empty());
    EXPECT_EQ(amounts->max(), plain.second);
    const QImage without = report->ChartView1->grab().toImage();
    const qreal ratio = with.devicePixelRatio();
    const QRect box = QRectF(march->box.topLeft() * ratio, march->box.size() * ratio).toAlignedRect();
    int differing = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) differing += with.pixel(x, y) != without.pixel(x, y);
    EXPECT_GT(differing, 20);
    // Another year: none, while the box stays ticked.
    report->Chk_DataLabel->setChecked(true);
    report->SHOWSbijenadPM();
    EXPECT_TRUE(report->columnLabels().empty());
    EXPECT_TRUE(report->Chk_DataLabel->isChecked());
  }
}

// The figures follow every change of the chart's size, with the box ticked once:
// each where its column stands now, inside the column where the column is longer
// than the figure, else just beyond its end.
TEST_F(ChartWindowTest, ValueLabelsFollowEveryResize) {
  for (int month = 1; month <= 12; ++month) {
    const std::string day = "2024-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-15";
    tx("NL01", day, "CRDT", month == 12 ? "10352.40" : std::to_string(5100 + 25 * month) + ".40");
    tx("NL01", day, "DBIT", std::to_string(2000 + 13 * month) + ".15");
  }
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("DE"));
  RIVIruFUNCT::sTaal = "DE";
  auto window = open("3", "chart");
  window->resize(754, 400);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  RapportBijAF* report = window->Rapport01;
  QChart* chart = report->ChartView1->chart();
  report->Chk_DataLabel->setChecked(true);
  const QLocale german(QLocale::German, QLocale::Germany);
  for (const QSize size : {QSize(754, 400), QSize(1200, 700), QSize(900, 520), QSize(760, 420), QSize(1000, 460),
                           QSize(1400, 800), QSize(754, 400)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    window->resize(size);
    QTest::qWait(300);  // the chart lays itself out, and again for the range its figures take
    const auto& labels = report->columnLabels();
    ASSERT_EQ(labels.size(), 24u);
    const QRectF plot = chart->plotArea();
    size_t i = 0;
    const QList<QBarSet*> sets = report->series()->barSets();
    for (int k = 0; k < sets.size(); ++k) {
      for (int m = 0; m < 12; ++m, ++i) {
        const QRectF box = labels[i].box;
        EXPECT_EQ(labels[i].text, german.toString(sets[k]->at(m), 'f', 1));
        EXPECT_TRUE(plot.contains(box)) << i;
        const qreal x = m - 0.4 + (k + 0.5) * 0.4;
        const QPointF end = chart->mapToPosition(QPointF(x, sets[k]->at(m)), report->series());
        const QPointF base = chart->mapToPosition(QPointF(x, 0), report->series());
        EXPECT_NEAR(box.center().x(), end.x(), 1.0) << i;
        // Inside the column where the column is longer than the figure, else above it.
        if (base.y() - end.y() >= box.height() + 8) {
          EXPECT_TRUE(box.top() >= end.y() && box.bottom() <= base.y()) << i;
        } else {
          EXPECT_LE(box.bottom(), end.y()) << i;
        }
      }
    }
  }
}

// A month with data never loses both its figures: a year of one busy month in a
// chart of the window's first size at a large desktop font, or as small as a laptop
// at scale 2 leaves it, where neither figure has room in its column nor below the
// plot's top; and a year of twelve months at 13 points, where a month's two figures
// are about as wide as its columns. Each stands whole (over its column, or above it
// in the room the chart leaves over the plot), and none over another.
TEST_F(ChartWindowTest, AMonthWithDataNeverLosesBothFigures) {
  const QFont before = QApplication::font();
  struct Restore {
    QFont font;
    ~Restore() { QApplication::setFont(font); }
  } restore{before};
  struct Case {
    const char* what;
    bool busyMonthOnly;
    const char* language;
    double points;
    QSize size;
    size_t figures;  // shown in all
  } cases[] = {{"one busy month, 13 pt", true, "FR", 13, QSize(754, 400), 2},
               {"one busy month, a laptop's room at scale 2", true, "FR", 9, QSize(626, 340), 2},
               // Slanted month names leave the plot less height: one of the two.
               {"one busy month, German", true, "DE", 13, QSize(754, 400), 1},
               {"twelve months, 13 pt", false, "FR", 13, QSize(754, 400), 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dataSet());
    createDataSet();
    if (c.busyMonthOnly) {
      tx("NL01", "2023-11-06", "CRDT", "180000.00");
      tx("NL01", "2023-11-20", "DBIT", "151831.25");
    } else {
      for (int month = 1; month <= 12; ++month) {
        const std::string day = "2023-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-15";
        tx("NL01", day, "CRDT", std::to_string(5100 + 25 * month) + ".40");
        tx("NL01", day, "DBIT", std::to_string(2000 + 13 * month) + ".15");
      }
    }
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(c.language));
    RIVIruFUNCT::sTaal = c.language;
    QFont font = before;
    font.setPointSizeF(c.points);
    QApplication::setFont(font);
    auto window = open("3", "chart");
    window->setMinimumSize(c.size);
    window->resize(c.size);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    RapportBijAF* report = window->Rapport01;
    report->Chk_DataLabel->setChecked(true);
    QTest::qWait(300);  // the chart lays itself out anew for its figures
    QChart* chart = report->ChartView1->chart();
    const QRectF room = chart->plotArea().adjusted(0, -chart->plotArea().top(), 0, 0);
    const QFontMetricsF metrics(chart->axes(Qt::Horizontal).value(0)->labelsFont());
    const auto& labels = report->columnLabels();
    std::set<int> monthsWithFigures;
    const QRectF plot = chart->plotArea();
    for (size_t i = 0; i < labels.size(); ++i) {
      const QRectF box = labels[i].box;
      EXPECT_TRUE(room.contains(box)) << labels[i].text.toStdString();
      EXPECT_GE(box.height(), metrics.horizontalAdvance(labels[i].text));
      for (size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(box.intersects(labels[j].box)) << j;
      monthsWithFigures.insert(static_cast<int>((box.center().x() - plot.left()) / (plot.width() / 12)));
    }
    const std::set<int> monthsWithData = c.busyMonthOnly ? std::set<int>{10} : std::set<int>{0, 1, 2, 3, 4, 5, 6,
                                                                                             7, 8, 9, 10, 11};
    EXPECT_EQ(monthsWithFigures, monthsWithData);
    EXPECT_EQ(labels.size(), c.figures);
    QApplication::setFont(before);
  }
}

TEST_F(ChartWindowTest, PictureExportWritesAPngOrReportsWhyNot) {
  tx("NL01", "2024-03-10", "CRDT", "100");
  TempDir target;
  struct Case {
    const char* mode;
    QString chosen;  // "" cancels
    bool written;
  };
  const Case cases[] = {
      {"1", QString::fromStdString((target / "Grafiek.png").string()), true},
      {"3", QString::fromStdString((target / "AfBij.png").string()), true},
      {"1", QString::fromStdString((target / "missing" / "Grafiek.png").string()), false},
      {"3", QString(), false},
  };
  for (const Case& c : cases) {
    RIVIruFUNCT::SetALGEMEEN("SaveFolder", "before");
    desktop.messages.clear();
    auto window = open(c.mode, "chart");
    QString suggested;
    window->chooseFile = [&](QWidget*, const QString&, const QString& name) {
      suggested = name;
      return c.chosen;
    };
    window->show();
    window->PBopslaanPNG_Action();
    EXPECT_EQ(suggested, QString(c.mode) == "1" ? "Grafiek.png" : "AfBij.png");
    const fs::path file = c.chosen.toStdString();
    if (c.chosen.isEmpty()) {
      EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("SaveFolder"), "before");
      EXPECT_TRUE(desktop.messages.isEmpty());
      continue;
    }
    // The folder is remembered even when the picture cannot be written there.
    EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("SaveFolder"), file.parent_path().string());
    EXPECT_EQ(fs::exists(file), c.written) << c.chosen.toStdString();
    if (c.written) {
      EXPECT_EQ(readFile(file).substr(0, 4), "\x89PNG");
      EXPECT_TRUE(desktop.messages.isEmpty());
      EXPECT_TRUE(window->Rapport01 == nullptr ||
                  window->Rapport01->ChartView1->chart()->animationOptions() == QChart::SeriesAnimations);
    } else {
      ASSERT_EQ(desktop.messages.size(), 1);
      EXPECT_TRUE(desktop.messages.front().contains("Grafiek.png"));
    }
  }
}

TEST_F(ChartWindowTest, RecordsShownCountTheRowsTheChartIsDrawnFrom) {
  tx("NL01", "2023-05-01", "CRDT", "7");
  tx("NL01", "2024-03-10", "CRDT", "100");
  tx("NL02", "2024-03-11", "DBIT", "40");
  tx("NL01", "2024-10-01", "DBIT", "25.5");
  auto monthly = open("3", "Grafisch bij / af per maand");
  EXPECT_EQ(monthly->LBnrShows->text(), " 3 / 4");  // the rows of 2024 of all rows
  monthly->Rapport01->PMjaar->setCurrentIndex(0);
  EXPECT_EQ(monthly->LBnrShows->text(), " 1 / 4");

  CAMTMT940::SetBANKalgemeen("IBAN", "NL01");
  RIVIruFUNCT::sStartDATE = "2024-01-01";
  RIVIruFUNCT::sEndDATE = "2024-12-31";
  auto daily = open("1", "Saldoverloop");
  ASSERT_NE(daily->Rapport03, nullptr);
  ASSERT_FALSE(daily->Rapport03->points().empty());
  EXPECT_EQ(daily->LBnrShows->text(), QString(" %1 / 4").arg(daily->Rapport03->rowsDrawn()));
  EXPECT_GT(daily->Rapport03->rowsDrawn(), 0);
}

TEST_F(ChartWindowTest, TheMonthlyPictureShowsTheFinishedColumnsWhileTheyStillGrow) {
  tx("NL01", "2024-03-10", "CRDT", "100");
  tx("NL01", "2024-04-10", "DBIT", "60");
  tx("NL01", "2023-04-10", "CRDT", "80");
  TempDir target;
  const fs::path file = target / "AfBij.png";
  struct Case {
    const char* label;
    bool changeYear;
    bool labels;
  };
  const Case cases[] = {{"just opened", false, false}, {"year changed", true, false}, {"labels on", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto window = open("3", "chart");
    window->chooseFile = [&](QWidget*, const QString&, const QString&) {
      return QString::fromStdString(file.string());
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    if (c.changeYear) window->Rapport01->PMjaar->setCurrentIndex(0);
    if (c.labels) window->Rapport01->Chk_DataLabel->setChecked(true);
    QTest::qWait(300);  // the columns grow for 800 ms
    window->PBopslaanPNG_Action();
    const QImage saved = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(saved.isNull());
    QTest::qWait(1500);  // well after the animation's end
    const QImage settled = window->Rapport01->ChartView1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The finished chart has columns, and the picture is that chart.
    int green = 0;
    for (int y = 0; y < settled.height(); ++y)
      for (int x = 0; x < settled.width(); ++x) green += settled.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_GT(green, 20);
    EXPECT_EQ(saved.size(), settled.size());
    EXPECT_TRUE(saved == settled);
  }
}

TEST_F(ChartWindowTest, AModeWithoutChartKeepsTheLayoutTitleAndWritesNoPicture) {
  tx("NL01", "2024-03-10", "CRDT", "100");
  TempDir target;
  auto window = open("7", "chart", "Rekening: NL01");
  EXPECT_EQ(window->windowTitle(), "Details");
  EXPECT_EQ(window->Rapport01, nullptr);
  EXPECT_EQ(window->Rapport03, nullptr);
  window->chooseFile = [&](QWidget*, const QString&, const QString&) {
    return QString::fromStdString((target / "x.png").string());
  };
  window->PBopslaanPNG_Action();
  EXPECT_FALSE(fs::exists(target / "x.png"));
  EXPECT_TRUE(desktop.messages.isEmpty());
}

TEST_F(ChartWindowTest, ResizingStoresTheSizeForTheNextWindow) {
  auto window = open("3", "chart");
  window->show();
  window->resize(900, 610);
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("WDETwidth"), "900");
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("WDETheight"), "610");
  // Anchored controls follow: the save button keeps its distance to the corner.
  EXPECT_EQ(window->PBopslaanPNG->geometry(), QRect(546 + 146, 337 + 210, 168, 32));
  EXPECT_EQ(window->PBok->geometry(), QRect(37, 337 + 210, 164, 32));
}

// Puts the window's inside (not its frame) at `at` as the window first appears, as a
// window manager does that frames a window only as it maps it.
class FramedAtItsInside : public QObject {
 public:
  FramedAtItsInside(QWidget* window, QPoint at) : window_(window), at_(at) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Expose && !done_) {
      done_ = true;
      window_->setGeometry(QRect(at_, window_->size()));
    }
    return false;
  }

 private:
  QWidget* window_;
  QPoint at_;
  bool done_ = false;
};

// A size stored on a large screen, on a smaller one: the window opens inside the room
// its screen offers, its title bar on the screen, also when the window manager frames
// it around the place asked for its inside (which puts the title bar above the screen).
TEST_F(ChartWindowTest, OpensWithItsFrameInsideTheScreenWhateverItsStoredSize) {
  RIVIruFUNCT::SetALGEMEEN("WDETwidth", "2400");
  RIVIruFUNCT::SetALGEMEEN("WDETheight", "1600");
  const std::unique_ptr<QObject> fitter(tallymar::gui::KeepWindowsOnScreen());
  QWidget main;
  main.show();
  for (const bool framedAtItsInside : {false, true}) {
    SCOPED_TRACE(framedAtItsInside ? "framed around its inside" : "framed as asked");
    auto window = open("3", "chart");
    window->setParent(&main, window->windowFlags());
    window->show();
    const QRect room = window->screen()->availableGeometry();
    ASSERT_LT(room.width(), 2400);
    ASSERT_LT(room.height(), 1600);
    // The window manager: as the window appears, its inside where the frame was asked.
    FramedAtItsInside manager(window.get(), room.topLeft());
    if (framedAtItsInside) window->windowHandle()->installEventFilter(&manager);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const bool inside = QTest::qWaitFor([&] { return room.contains(window->frameGeometry()); }, 1000);
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(inside) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_LT(window->frameGeometry().top(), window->geometry().top());  // the title bar, drawn by the frame
  }
}

// ---- currency conversion ----

class ConversionDialogTest : public ChartWindowTest {
 protected:
  std::unique_ptr<tallymar::gui::WindowCURconversion> dialog(const std::string& source) {
    auto d = std::make_unique<tallymar::gui::WindowCURconversion>(nullptr, desktop, source, [this](const auto& choice) {
      ++calls;
      handed = choice;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return answer;
    });
    d->show();
    return d;
  }
  std::atomic<int> calls{0};
  std::atomic<bool> release{false};
  tallymar::currency::ConversionChoice handed;
  tallymar::currency::ConversionOutcome answer;  // what the conversion gives back
};

TEST_F(ConversionDialogTest, OpensWithTheEcbRatesChosenAndTheRateFieldOff) {
  RIVIruFUNCT::sSHARE = "OK";
  auto d = dialog("EUR");
  EXPECT_EQ(RIVIruFUNCT::sSHARE, "");
  EXPECT_TRUE(d->CBuseECB->isChecked());
  EXPECT_FALSE(d->TFkoers->isEnabled());
  EXPECT_EQ(d->TFkoers->text(), "1,0");
  EXPECT_EQ(d->CBtargetCUR->currentText(), "EUR");
  EXPECT_EQ(d->CBtargetCUR->count(), 4);
  EXPECT_TRUE(d->CBtargetCUR->isEditable());
  EXPECT_EQ(d->windowTitle(), tekst(351));
  // Greyed, but still read: "1,0" must not pass for "1.0" at a small font.
  const QPalette& colours = d->TFkoers->palette();
  EXPECT_GE(std::abs(colours.color(QPalette::Disabled, QPalette::Text).lightness() -
                     colours.color(QPalette::Disabled, QPalette::Base).lightness()),
            90);
  d->CBuseECB->click();
  EXPECT_TRUE(d->TFkoers->isEnabled());
}

// The explanation is as high as its lines at every font, and what the conversion
// reaches follows right after it: no empty lines between them at a small font.
TEST_F(ConversionDialogTest, TheExplanationTakesTheRoomOfItsLinesAtEveryFont) {
  const QFont before = QApplication::font();
  struct Restore {
    QFont font;
    ~Restore() { QApplication::setFont(font); }
  } restore{before};
  for (const char* language : {"NL", "FR"}) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    for (const double points : {9.0, 11.0, 13.0}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(points));
      QFont font = before;
      font.setPointSizeF(points);
      QApplication::setFont(font);
      auto d = dialog("EUR");
      const int lines = d->LBuitleg->heightForWidth(d->LBuitleg->width());
      EXPECT_GE(d->LBuitleg->height(), lines);
      EXPECT_LE(d->LBuitleg->height(), lines + d->LBuitleg->fontMetrics().lineSpacing() / 2);
      EXPECT_GT(d->CBuseECB->y(), d->LBuitleg->geometry().bottom());
      EXPECT_LE(d->CBuseECB->y() - d->LBuitleg->geometry().bottom(), 12);
    }
  }
}

TEST_F(ConversionDialogTest, RefusedValuesKeepTheDialogOpenAndConvertNothing) {
  struct Case {
    std::string source, target;
    bool ecb;
    QString rate;
    QString shown;
  };
  QString notReference = tekst(356);
  notReference.replace(notReference.indexOf("XXX"), 3, "EUR");
  QString unknown = tekst(356);
  unknown.replace(unknown.indexOf("XXX"), 3, "XYZ");
  const Case cases[] = {
      {"EUR", "EUR", true, "1,0", notReference},
      {"EUR", " xyz ", true, "1,0", unknown},
      {"USD", "GBP", true, "1,0", tekst(357)},
      {"EUR", "USD", false, "0",
       "De wisselkoers moet een positief getal zijn / The exchange rate must be a positive number."},
      {"EUR", "USD", false, "-2,5",
       "De wisselkoers moet een positief getal zijn / The exchange rate must be a positive number."},
      {"EUR", "", false, "2", "Geef een doelvaluta op / Enter a target currency."},
  };
  for (const Case& c : cases) {
    desktop.messages.clear();
    RIVIruFUNCT::sValuta = c.source;
    auto d = dialog(c.source);
    d->CBuseECB->setChecked(c.ecb);
    d->TFkoers->setText(c.rate);
    d->CBtargetCUR->setCurrentText(QString::fromStdString(c.target));
    d->PBOK->click();
    EXPECT_EQ(desktop.messages, QStringList{c.shown}) << c.target;
    EXPECT_TRUE(d->isVisible()) << c.target;
    EXPECT_FALSE(d->busy());
    EXPECT_EQ(RIVIruFUNCT::sSHARE, "");
    EXPECT_EQ(RIVIruFUNCT::sValuta, c.source);
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(ConversionDialogTest, TheConversionRunsOffTheUiThreadAndTheDialogClosesAfterIt) {
  RIVIruFUNCT::sValuta = "EUR";
  auto d = dialog("EUR");
  d->CBuseECB->setChecked(false);
  d->TFkoers->setText("1,1");
  d->CBtargetCUR->setCurrentText("usd");
  d->PBOK->click();
  ASSERT_TRUE(d->busy());
  EXPECT_EQ(RIVIruFUNCT::sValuta, "USD");
  EXPECT_EQ(RIVIruFUNCT::sSHARE, "OK");

  // The window keeps handling events while the worker waits, and cannot be closed.
  bool ticked = false;
  QTimer::singleShot(0, [&] { ticked = true; });
  QTRY_VERIFY_WITH_TIMEOUT(ticked, 2000);
  // The worker may start a moment after the tick on a busy machine.
  QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, 5000);
  d->reject();
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->PBOK->isEnabled());

  release = true;
  QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 5000);
  EXPECT_EQ(d->result(), QDialog::Accepted);
  ASSERT_TRUE(d->outcome().has_value());
  EXPECT_EQ(handed.source, "EUR");
  EXPECT_EQ(handed.target, "USD");
  EXPECT_DOUBLE_EQ(handed.manualRate, 1.1);
}

// However the box is entered, a typed code replaces the one it shows.
TEST_F(ConversionDialogTest, ATypedCodeReplacesTheOneShown) {
  auto d = dialog("EUR");
  d->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  QLineEdit* code = d->CBtargetCUR->lineEdit();
  const struct {
    const char* how;
    std::function<void()> enter;
  } ways[] = {
      {"a click at the end of the code",
       [&] { QTest::mouseClick(code, Qt::LeftButton, {}, QPoint(code->width() - 4, code->height() / 2)); }},
      {"the keyboard", [&] { code->setFocus(Qt::TabFocusReason); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    d->CBuseECB->setFocus();
    d->CBtargetCUR->setCurrentIndex(0);
    way.enter();
    QTest::qWait(20);  // the selection follows the click
    QTest::keyClicks(code, "USD");
    EXPECT_EQ(d->CBtargetCUR->currentText(), "USD");
  }
}

// Without the ECB service the run ends at the failed connection and says so in the
// language in force, with what to do; the data set is untouched.
TEST_F(ConversionDialogTest, WithoutTheEcbServiceTheUserIsToldWhyAndWhatToDo) {
  tx("NL01", "2024-03-10", "CRDT", "100");
  query("UPDATE Transactions SET StmtCcy = 'EUR'");
  std::string closed;
  {
    LocalHttpServer server([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply{200, ""}; });
    closed = server.baseUrl();
  }
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("DE"));
  ECBfunctions ecb;
  ecb.sBaseAddress = closed;
  tallymar::currency::ConversionChoice choice;
  choice.source = "EUR";
  choice.target = "USD";
  const auto outcome = tallymar::gui::ConvertTellingWhy(choice, ecb, "2024-12-31");
  EXPECT_EQ(outcome.result, tallymar::currency::ConversionResult::RatesUnavailable);
  EXPECT_EQ(outcome.message, RIVIruFUNCT::Tekst(491));
  EXPECT_TRUE(tallymar::startsWithIgnoreCase(outcome.message, "Die Wechselkurse der EZB")) << outcome.message;
  EXPECT_EQ(queryValue("SELECT Amt FROM Transactions"), "100.0");
}

TEST_F(ConversionDialogTest, AFailedRunOffersTheDataSetsCurrencyAgain) {
  RIVIruFUNCT::sValuta = "EUR";
  answer.result = tallymar::currency::ConversionResult::MissingRate;
  answer.message = "Geen wisselkoers voor 2018-05-10";
  release = true;
  auto d = dialog("EUR");
  d->CBtargetCUR->setCurrentText("USD");
  d->PBOK->click();
  QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 5000);
  ASSERT_TRUE(d->outcome().has_value());
  EXPECT_EQ(d->outcome()->result, tallymar::currency::ConversionResult::MissingRate);
  EXPECT_EQ(RIVIruFUNCT::sValuta, "EUR");
}

// ---- snapshots ----

class SnapshotWindowTest : public ChartWindowTest {
 protected:
  void SetUp() override {
    ChartWindowTest::SetUp();
    CAMTMT940::SetBANKalgemeen("IBAN", "NL91ABNA0417164300");
    CAMTMT940::SetBANKalgemeen("StartDate", "2024-01-01");
    CAMTMT940::SetBANKalgemeen("EndDate", "2024-03-31");
  }
  std::unique_ptr<tallymar::gui::SWAPwindow> window() {
    auto w = std::make_unique<tallymar::gui::SWAPwindow>(nullptr, desktop);
    w->today = "2024-04-02";
    w->show();
    return w;
  }
  static QStringList rows(const tallymar::gui::SWAPwindow& w) {
    QStringList out;
    for (int i = 0; i < w.LBswapFiles->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = w.LBswapFiles->topLevelItem(i);
      out << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(";");
    }
    return out;
  }
};

TEST_F(SnapshotWindowTest, SavesRestoresAndDeletesAndShowsEveryFailure) {
  auto w = window();
  EXPECT_EQ(w->windowTitle(), tekst(102));
  EXPECT_EQ(w->LBswapFiles->headerItem()->text(2), tekst(153));
  EXPECT_EQ(w->TFnaam->text(), "NL91ABNA0417164300");
  EXPECT_TRUE(rows(*w).isEmpty());

  w->PBaddSWAP->click();
  EXPECT_EQ(rows(*w), QStringList{"NL9101;NL91ABNA0417164300;2024-01-01/2024-03-31;2024-04-02"});
  const std::string saved = readFile(home() / "NL9101.swap");

  // A copy that cannot be made (a file-size limit stops it half-way) stores no
  // row, leaves no file and says so.
  const std::vector<fs::path> filesBefore = filesIn(home());
  {
    const FileSizeLimit limit(1000);
    w->PBaddSWAP->click();
  }
  EXPECT_EQ(rows(*w).size(), 1);
  EXPECT_EQ(filesIn(home()), filesBefore);
  ASSERT_EQ(desktop.messages.size(), 1);

  // Nothing selected: choosing and deleting do nothing.
  w->PBchooseSWAP->click();
  w->PBdeleteSWAP->click();
  EXPECT_EQ(rows(*w).size(), 1);
  EXPECT_TRUE(w->isVisible());

  // Restoring puts the snapshot in place, resets the scope and closes the window.
  tx("NL99", "2024-05-01", "CRDT", "1");
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL99"}, false, false, "", "");
  w->LBswapFiles->setCurrentItem(w->LBswapFiles->topLevelItem(0));
  w->PBchooseSWAP->click();
  EXPECT_TRUE(w->swapped());
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_EQ(readFile(dataSet()), saved);
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(), "|");

  // A register row whose file is gone: reported and removed; deleting removes the file.
  auto again = window();
  again->PBaddSWAP->click();
  ASSERT_EQ(rows(*again).size(), 2);
  fs::remove(home() / "NL9101.swap");
  desktop.messages.clear();
  again->LBswapFiles->setCurrentItem(again->LBswapFiles->topLevelItem(0));
  again->PBchooseSWAP->click();
  EXPECT_EQ(desktop.messages, QStringList{"Bestand is niet meer aanwezig!"});
  EXPECT_FALSE(again->swapped());
  ASSERT_EQ(rows(*again).size(), 1);
  again->LBswapFiles->setCurrentItem(again->LBswapFiles->topLevelItem(0));
  again->PBdeleteSWAP->click();
  EXPECT_TRUE(rows(*again).isEmpty());
  EXPECT_FALSE(fs::exists(home() / "NL9102.swap"));
}

TEST_F(SnapshotWindowTest, EveryColumnOfTheListIsReadWhole) {
  // A data set of three banks: its name is its accounts.
  const QString accounts = "NL10BUNQ2290325400 | BE68539007547034 | NL91ABNA0417164300 | DE89370400440532013000";
  CAMTMT940::SetBANKalgemeen("IBAN", accounts.toStdString());
  CAMTMT940::SetBANKalgemeen("StartDate", "2019-01-01");
  CAMTMT940::SetBANKalgemeen("EndDate", "2019-12-31");
  auto w = window();
  ASSERT_EQ(w->TFnaam->text(), accounts);
  w->PBaddSWAP->click();
  ASSERT_EQ(w->LBswapFiles->topLevelItemCount(), 1);
  QTreeWidget* list = w->LBswapFiles;
  QTreeWidgetItem* item = list->topLevelItem(0);
  const QStringList lines = accounts.split(" | ");
  EXPECT_EQ(item->text(1), lines.join('\n'));  // one account a line
  const int room = list->viewport()->width();
  int widths = 0;
  for (int c = 0; c < list->columnCount(); ++c) widths += list->columnWidth(c);
  EXPECT_LE(widths, room);
  const QFontMetrics metrics(list->font());
  // The code, the period, the date and every account at their whole width.
  for (int c : {0, 2, 3})
    EXPECT_GT(list->columnWidth(c), metrics.horizontalAdvance(item->text(c))) << c;
  for (const QString& account : lines) EXPECT_GT(list->columnWidth(1), metrics.horizontalAdvance(account));
  // And the row as high as its lines.
  EXPECT_GE(list->visualItemRect(item).height(), static_cast<int>(lines.size()) * metrics.height());
}

// A name of words wider than its column continues on the next lines of its row, at
// the desktop's font and at a larger one: no line is cut and the row is as high as
// its lines; the list's other columns stay whole beside it.
TEST_F(SnapshotWindowTest, ANameWiderThanItsColumnContinuesOnTheNextLines) {
  const tallymar::test::DesktopFontSize font;
  const QString name = "Spaarrekening NL20INGB0001234567 van de Vereniging Vrienden van het Stadsarchief Utrecht";
  for (const double points : {font.original(), 13.0}) {
    SCOPED_TRACE(points);
    font.set(points);
    for (const auto& row : tallymar::snapshots::ListSnapshots()) tallymar::snapshots::DeleteSnapshot(row.code);
    auto w = window();
    w->TFnaam->setText(name);
    w->PBaddSWAP->click();
    ASSERT_EQ(w->LBswapFiles->topLevelItemCount(), 1);
    QTreeWidget* list = w->LBswapFiles;
    QTreeWidgetItem* item = list->topLevelItem(0);
    const QStringList lines = item->text(1).split('\n');
    EXPECT_EQ(lines.join(' '), name);
    EXPECT_GT(lines.size(), 1);
    const QFontMetrics metrics(list->font());
    for (const QString& line : lines)
      EXPECT_LT(metrics.horizontalAdvance(line), list->columnWidth(1) - 4) << line.toStdString();
    EXPECT_GE(list->visualItemRect(item).height(), static_cast<int>(lines.size()) * metrics.height());
    for (int c : {0, 2, 3}) EXPECT_GT(list->columnWidth(c), metrics.horizontalAdvance(item->text(c))) << c;
  }
}

// The name a snapshot is saved under, made of six accounts, is read whole in its
// field, at the desktop's font and at a larger one: it wraps onto the field's lines
// instead of showing only its end, the window growing down where it needs more lines.
// It stays one line of text: Return adds no line break, and a pasted one becomes a
// blank.
TEST_F(SnapshotWindowTest, TheSuggestedNameOfSixAccountsIsReadWhole) {
  const QString accounts = "BE68539007547034 | BE71096123456769 | NL91ABNA0417164300 | BE43068999999501 | "
                           "LU280019400644750000 | NL20INGB0001234567";
  CAMTMT940::SetBANKalgemeen("IBAN", accounts.toStdString());
  const tallymar::test::DesktopFontSize font;
  std::unique_ptr<tallymar::gui::SWAPwindow> w;
  for (const double points : {13.0, font.original()}) {
    SCOPED_TRACE(points);
    font.set(points);
    w = window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* field = w->TFnaam;
    ASSERT_EQ(field->text(), accounts);
    QCoreApplication::processEvents();
    // Nothing to scroll to: every line of the name lies in the field's view.
    EXPECT_EQ(field->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(field->document()->lineCount(), 1);
    EXPECT_LE(field->geometry().bottom(), w->height());
    EXPECT_FALSE(field->geometry().intersects(w->PBaddSWAP->geometry()));
  }
  auto* field = w->TFnaam;
  field->moveCursor(QTextCursor::End);
  QTest::keyClick(field, Qt::Key_Return);
  QGuiApplication::clipboard()->setText("\nspaar\r\nrekening");
  field->paste();
  EXPECT_EQ(field->text(), accounts + " spaar rekening");
  w->PBaddSWAP->click();
  EXPECT_EQ(tallymar::snapshots::ListSnapshots().at(0).iban, (accounts + " spaar rekening").toStdString());
}

}  // namespace
