#include "gui/charts/chart_windows.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QtMath>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "charts/chart_window_values.h"
#include "charts/column_figures.h"
#include "gui/desktop.h"
#include "gui/escape_key.h"
#include "gui/hand_over.h"
#include "gui/qt_texts.h"
#include "gui/shapes.h"
#include "gui/task/analyse_commands.h"
#include "gui/window_factory.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace tallymar::gui {

namespace {

QString text(int64_t number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }

// The layout's window size: also the smallest the chart window may become.
constexpr int kLayoutWidth = 754;
constexpr int kLayoutHeight = 400;

// Room around a chart; under the monthly chart's legend, where figures need the
// height, the tighter one.
constexpr int kChartMargin = 20;
constexpr int kTightChartMargin = 4;

// The outline the chart kit of the original drew around its charts.
const QColor kChartBorder(130, 135, 144);

// Sets up `view` and its chart as both reports draw.
QChartView* makeChartView(QChartView* view) {
  QChart* chart = view->chart();
  chart->setMargins(QMargins(kChartMargin, kChartMargin, kChartMargin, kChartMargin));
  // Amounts and month names on the axes as a reader of the chosen language writes them.
  chart->setLocale(LocaleFor(RIVIruFUNCT::sTaal));
  chart->setLocalizeNumbers(true);
  chart->setBackgroundRoundness(0);
  view->setObjectName("ChartView1");
  view->setRenderHint(QPainter::Antialiasing);
  view->setFrameShape(QFrame::Box);
  view->setStyleSheet(QString("QChartView { border: 1px solid %1; }").arg(kChartBorder.name()));
  return view;
}

// A locale that groups digits even where its defaults would not (the C locale).
QLocale grouping(QLocale locale) {
  locale.setNumberOptions(QLocale::DefaultNumberOptions);
  return locale;
}

// Milliseconds of the start of a calendar day in local time: the x of a day on the
// date axis, whatever the day's length.
qint64 dayX(const std::string& isoDate) {
  const QDate day = QDate::fromString(QString::fromStdString(isoDate), Qt::ISODate);
  return day.startOfDay().toMSecsSinceEpoch();
}

// The last millisecond of a calendar day in local time.
qint64 dayEndX(const std::string& isoDate) {
  const QDate day = QDate::fromString(QString::fromStdString(isoDate), Qt::ISODate);
  return day.addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
}

// The monthly chart's view, which writes the value labels over the columns itself.
// The chart kit's own labels round to a number of significant digits and are clipped
// where a column is shorter than its label, so that a figure loses its leading
// digits; these are written whole, beyond the column's end, or not at all.
class ColumnLabelView : public QChartView {
 public:
  ColumnLabelView(QChart* chart, QWidget* parent, const std::vector<ColumnLabel>& labels)
      : QChartView(chart, parent), labels_(labels) {}
  QFont font;
  QColor colour;

 protected:
  void drawForeground(QPainter* painter, const QRectF& rect) override {
    QChartView::drawForeground(painter, rect);
    if (labels_.empty()) return;
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    for (const ColumnLabel& label : labels_) {
      // Upright, reading upwards from the box's bottom edge.
      const QPointF at = chart()->mapToScene(label.box.bottomLeft());
      painter->save();
      painter->translate(at);
      painter->rotate(-90);
      painter->drawText(QRectF(0, 0, label.box.height(), label.box.width()), Qt::AlignLeft | Qt::AlignVCenter,
                        label.text);
      painter->restore();
    }
    painter->restore();
  }

 private:
  const std::vector<ColumnLabel>& labels_;
};

}  // namespace

QString DayAxisLabel(const std::string& isoDate) {
  const QDate day = QDate::fromString(QString::fromStdString(isoDate), Qt::ISODate);
  return QString::number(day.month()) + "<br>" + QString::number(day.year());
}

std::vector<size_t> DayAxisLabelPoints(const std::vector<double>& pixelXs, double labelWidth) {
  constexpr size_t kEvery = 100;
  std::vector<size_t> points;
  for (size_t step = kEvery;; step += kEvery) {
    points.clear();
    bool apart = true;
    for (size_t i = 0; i < pixelXs.size(); i += step) {
      if (!points.empty() && pixelXs[i] <= pixelXs[points.back()]) continue;
      if (!points.empty() && pixelXs[i] - pixelXs[points.back()] < labelWidth) apart = false;
      points.push_back(i);
    }
    if (apart || points.size() < 2) return points;
  }
}

QString BalanceReadout(const QString& date, double value, const QLocale& locale) {
  return text(218) + " " + date + " is : " + grouping(locale).toString(value, 'f', 2);
}

QString MonthlyReadout(double value, const QLocale& locale) {
  const long long whole = std::llround(value);
  const long long magnitude = whole < 0 ? -whole : whole;
  QString digits = grouping(locale).toString(magnitude);
  if (magnitude < 10) digits.prepend('0');
  return whole < 0 ? QString(locale.negativeSign()) + digits : digits;
}

// ---- daily balance ----

RapportSaldoVerloop::RapportSaldoVerloop(QWidget* parent, Desktop& desktop)
    : QWidget(parent), readoutLocale(LocaleFor(RIVIruFUNCT::sTaal)), desktop_(desktop) {
  setObjectName("RapportSaldoVerloop");
  LBuitleg = new QLabel(text(217), this);
  LBuitleg->setObjectName("LBuitleg");
  LBwaarde = new QLabel(this);
  LBwaarde->setObjectName("LBwaarde");
  LBwaarde->setMinimumWidth(368);
  LBwaarde->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ChartView1 = makeChartView(new QChartView(new QChart(), this));

  auto* top = new QHBoxLayout;
  top->setContentsMargins(20, 12, 20, 6);
  top->addWidget(LBuitleg);
  top->addStretch(1);
  top->addWidget(LBwaarde);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(top);
  column->addWidget(ChartView1, 1);
  draw();
}

void RapportSaldoVerloop::draw() {
  const tallymar::charts::DailyBalance daily = tallymar::charts::DailyBalanceSeries();
  // No data set: an empty chart and no message; a database error: the message
  // and an empty chart, never half a series.
  if (!daily.available) return;
  if (!daily.error.empty()) {
    desktop_.message(this, "Fout opgetreden.");
    return;
  }
  points_ = daily.points;
  rows_ = daily.rows;

  QChart* chart = ChartView1->chart();
  auto* upper = new QLineSeries(chart);
  QList<QPointF> xy;
  xy.reserve(static_cast<qsizetype>(points_.size()));
  for (const auto& p : points_) xy.append(QPointF(static_cast<qreal>(dayX(p.date)), p.balance));
  // A day's closing balance holds until the next day begins; the last day's holds
  // to the end of that day, so it is drawn as a level like every other.
  if (!points_.empty()) xy.append(QPointF(static_cast<qreal>(dayEndX(points_.back().date)), points_.back().balance));
  upper->replace(xy);
  auto* area = new QAreaSeries(upper);
  area->setObjectName("balance");
  area->setName(text(216));
  QColor fill(0xFF, 0x26, 0x00);
  QPen pen(fill);
  pen.setWidth(3);
  area->setPen(pen);
  fill.setAlpha(128);  // half transparent
  area->setBrush(fill);
  chart->addSeries(area);

  // Every hundredth point gets its date on the axis: month over year.
  auto* days = new QCategoryAxis(chart);
  days->setObjectName("days");
  days->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  days->setTruncateLabels(false);
  auto* amounts = new QValueAxis(chart);
  amounts->setObjectName("amounts");
  amounts->setLabelFormat("%.0f");
  QPen grid = amounts->gridLinePen();
  grid.setWidth(1);
  amounts->setGridLinePen(grid);
  chart->addAxis(days, Qt::AlignBottom);
  chart->addAxis(amounts, Qt::AlignLeft);
  area->attachAxis(days);
  area->attachAxis(amounts);
  if (!points_.empty()) {
    const auto [low, high] = std::minmax_element(points_.begin(), points_.end(),
                                                 [](const auto& a, const auto& b) { return a.balance < b.balance; });
    // The area is filled down to zero, so zero stays in view.
    amounts->setRange(std::min(0.0, low->balance), std::max(0.0, high->balance));
    amounts->applyNiceNumbers();
    const auto [first, last] = std::minmax_element(points_.begin(), points_.end(),
                                                   [](const auto& a, const auto& b) { return a.date < b.date; });
    days->setRange(static_cast<qreal>(dayX(first->date)), static_cast<qreal>(dayEndX(last->date)));
  }
  chart->legend()->setAlignment(Qt::AlignBottom);
  connect(area, &QAreaSeries::hovered, this, &RapportSaldoVerloop::hovered);
  connect(chart, &QChart::plotAreaChanged, this, &RapportSaldoVerloop::fitDateLabels);
  fitDateLabels();
}

void RapportSaldoVerloop::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitDateLabels();
}

// The labels of the date axis: every hundredth point's, or, where these would
// overlap on a chart too narrow for the period, those of a wider step (see
// DayAxisLabelPoints); never one over another.
void RapportSaldoVerloop::fitDateLabels() {
  const auto axes = ChartView1->chart()->axes(Qt::Horizontal);
  auto* days = axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(axes.front());
  if (!days || points_.empty()) return;
  const QRectF plot = ChartView1->chart()->plotArea();
  const double width = plot.width() > 0 ? plot.width() : ChartView1->width() - 120.0;
  const double span = std::max(1.0, days->max() - days->min());
  std::vector<double> xs;
  xs.reserve(points_.size());
  for (const auto& p : points_) xs.push_back((static_cast<double>(dayX(p.date)) - days->min()) * width / span);
  // Month over year: the year is the wider line.
  const double labelWidth = QFontMetricsF(days->labelsFont()).horizontalAdvance("0000") + 12;
  std::vector<size_t> labelled = DayAxisLabelPoints(xs, labelWidth);
  if (labelled == labelled_ && days->count() > 0) return;
  labelled_ = std::move(labelled);
  for (const QString& label : days->categoriesLabels()) days->remove(label);
  for (size_t i : labelled_) days->append(DayAxisLabel(points_[i].date), static_cast<qreal>(dayX(points_[i].date)));
}

void RapportSaldoVerloop::hovered(const QPointF& at, bool state) {
  if (!state || points_.empty()) return;
  // The nearest day; of the two points of a day with movements, the nearer balance.
  size_t best = 0;
  double bestDx = -1, bestDy = 0;
  for (size_t i = 0; i < points_.size(); ++i) {
    const double dx = std::abs(static_cast<double>(dayX(points_[i].date)) - at.x());
    const double dy = std::abs(points_[i].balance - at.y());
    if (bestDx < 0 || dx < bestDx || (dx == bestDx && dy < bestDy)) {
      best = i;
      bestDx = dx;
      bestDy = dy;
    }
  }
  showPoint(best);
}

void RapportSaldoVerloop::showPoint(size_t i) {
  if (i >= points_.size()) return;
  LBwaarde->setText(BalanceReadout(QString::fromStdString(points_[i].date), points_[i].balance, readoutLocale));
}

// ---- monthly income and expenditure ----

RapportBijAF::RapportBijAF(QWidget* parent) : QWidget(parent), readoutLocale(LocaleFor(RIVIruFUNCT::sTaal)) {
  setObjectName("RapportBijAF");
  LBomschr = new QLabel(text(219), this);
  LBomschr->setObjectName("LBomschr");
  // A description longer than the room beside the label box and the year (German,
  // French, a large scale) goes on to a second line rather than under the box.
  LBomschr->setWordWrap(true);
  Chk_DataLabel = new QCheckBox(text(220), this);
  Chk_DataLabel->setObjectName("Chk_DataLabel");
  LBwaarde = new QLabel(this);
  LBwaarde->setObjectName("LBwaarde");
  LBwaarde->setMinimumWidth(100);
  LBwaarde->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  PMjaar = new QComboBox(this);
  PMjaar->setObjectName("PMjaar");
  PMjaar->setMinimumWidth(113);

  auto* chart = new QChart();
  chart->setAnimationOptions(QChart::SeriesAnimations);
  chart->setAnimationDuration(800);
  chart->legend()->setAlignment(Qt::AlignBottom);
  ChartView1 = makeChartView(new ColumnLabelView(chart, this, labels_));

  auto* top = new QHBoxLayout;
  top->setContentsMargins(20, 12, 20, 6);
  top->addWidget(LBomschr, 1);
  top->addSpacing(12);
  top->addWidget(Chk_DataLabel);
  top->addSpacing(12);
  top->addWidget(LBwaarde);
  top->addSpacing(8);
  top->addWidget(PMjaar);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(top);
  column->addWidget(ChartView1, 1);

  for (const std::string& year : tallymar::charts::ChartYears()) PMjaar->addItem(QString::fromStdString(year));
  if (PMjaar->count() > 0) PMjaar->setCurrentIndex(PMjaar->count() - 1);
  SHOWSbijenadPM();
  replace_ = new QTimer(this);
  replace_->setSingleShot(true);
  replace_->setInterval(0);
  connect(replace_, &QTimer::timeout, this, [this] { placeColumnLabels(); });
  connect(chart, &QChart::plotAreaChanged, this, [this] {
    fitMonthLabels();
    placeColumnLabels();
  });
  connect(PMjaar, &QComboBox::currentIndexChanged, this, [this] { SHOWSbijenadPM(); });
  connect(Chk_DataLabel, &QCheckBox::toggled, this, [this] { applyDataLabels(); });
}

void RapportBijAF::SHOWSbijenadPM() {
  const auto sums = tallymar::charts::MonthlyIncomeExpenditure(PMjaar->currentText().toStdString());
  if (!sums) return;  // no data set: the chart keeps what it showed
  sums_ = *sums;
  draw(*sums);
  emit drawn();
}

QPixmap RapportBijAF::finishedPicture() {
  QChart* chart = ChartView1->chart();
  chart->setAnimationOptions(QChart::NoAnimation);
  if (sums_ && series_) {
    // Switching the animation off leaves running columns where they stood; the same
    // columns drawn anew stand at their full height at once.
    const bool labels = labelsShown_;
    draw(*sums_);
    if (labels) applyDataLabels();
    // The replaced axes and columns leave the scene only once their deletion has
    // been delivered, and the layout of the new ones waits for its event too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
  }
  const QPixmap picture = ChartView1->grab();
  chart->setAnimationOptions(QChart::SeriesAnimations);
  return picture;
}

void RapportBijAF::draw(const tallymar::charts::MonthlySums& sums) {
  QChart* chart = ChartView1->chart();
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }

  auto* income = new QBarSet(text(233));
  auto* expenditure = new QBarSet(text(234));
  income->setColor(QColor(0x00, 0xFF, 0x00));
  expenditure->setColor(QColor(0xFF, 0x00, 0x00));
  QStringList months;
  double low = 0, high = 0;
  for (size_t m = 0; m < 12; ++m) {
    months << text(221 + static_cast<int64_t>(m));
    income->append(sums.income[m]);
    expenditure->append(sums.expenditure[m]);
    low = std::min({low, sums.income[m], sums.expenditure[m]});
    high = std::max({high, sums.income[m], sums.expenditure[m]});
  }
  series_ = new QBarSeries(chart);
  series_->setObjectName("monthly");
  // Columns wide enough for an upright figure beside its neighbour's.
  series_->setBarWidth(0.8);
  series_->append(income);
  series_->append(expenditure);
  chart->addSeries(series_);

  auto* monthAxis = new QBarCategoryAxis(chart);
  monthAxis->setObjectName("months");
  monthAxis->append(months);
  monthAxis->setTruncateLabels(false);
  auto* amounts = new QValueAxis(chart);
  amounts->setObjectName("amounts");
  amounts->setGridLineColor(QColor(0xEA, 0xEA, 0xEA));
  amounts->setLabelFormat("%.0f");
  range_ = {low, high > low ? high : low + 1};
  amounts->setRange(range_.first, range_.second);
  amounts->applyNiceNumbers();
  chart->addAxis(monthAxis, Qt::AlignBottom);
  chart->addAxis(amounts, Qt::AlignLeft);
  series_->attachAxis(monthAxis);
  series_->attachAxis(amounts);
  connect(series_, &QBarSeries::hovered, this, [this](bool status, int index, QBarSet* set) {
    if (status && set) LBwaarde->setText(MonthlyReadout(set->at(index), readoutLocale));
  });
  fitMonthLabels();
  // A new drawing starts without value labels, whatever the box shows.
  labelsShown_ = false;
  labels_.clear();
  useLegendMargin(true);
  ChartView1->viewport()->update();
}

// Every month keeps its whole name under its columns. The axis hides a label at
// either end whose drawn width reaches past its month's room (December would go
// missing in a window of normal size), so the names lie flat where the widest fits
// its room, else slant only as far as needed for it to fit, upright at the most.
void RapportBijAF::fitMonthLabels() {
  const auto axes = ChartView1->chart()->axes(Qt::Horizontal);
  auto* months = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.front());
  if (!months || months->count() == 0) return;
  qreal plot = ChartView1->chart()->plotArea().width();
  // Before the chart's first layout: its view less the margins and the amounts.
  if (plot <= 0) plot = ChartView1->width() - 140.0;
  const qreal room = plot / months->count();
  const QFontMetricsF metrics(months->labelsFont());
  qreal widest = 0;
  for (const QString& name : months->categories()) widest = std::max(widest, metrics.horizontalAdvance(name));
  // As the axis measures a label: the text with a margin all round, then turned.
  constexpr qreal kMargin = 6;
  const qreal w = widest + 2 * kMargin, h = metrics.height() + 2 * kMargin;
  int angle = 90;
  for (int candidate : {0, 30, 45, 60, 75}) {
    const qreal a = qDegreesToRadians(static_cast<qreal>(candidate));
    if (w * std::cos(a) + h * std::sin(a) <= room) {
      angle = candidate;
      break;
    }
  }
  months->setLabelsAngle(-angle);
}

void RapportBijAF::applyDataLabels() {
  if (!series_) return;
  labelsShown_ = Chk_DataLabel->isChecked();
  placeColumnLabels();
}

// Each figure with one decimal, written upright along its column (charts::
// FitColumnFigures says where), the amounts' range grown to leave the figures beyond
// their columns room inside the chart; above the plot, the chart's margin over it
// takes a figure too. A figure that cannot stand whole is left out, each by its own
// size: the others keep theirs. The larger figure of each month is placed first, so
// that a month with data never loses both for the other's sake; the two of a month
// stand side by side, apart from each other where they are wider than their columns.
void RapportBijAF::placeColumnLabels() {
  if (placing_) {
    // The chart changed while the figures were being placed: once more, after it.
    replace_->start();
    return;
  }
  placing_ = true;
  struct Done {
    RapportBijAF* report;
    ~Done() {
      report->placing_ = false;
      report->ChartView1->viewport()->update();
    }
  } done{this};
  labels_.clear();
  QChart* chart = ChartView1->chart();
  const auto horizontal = chart->axes(Qt::Horizontal);
  const auto vertical = chart->axes(Qt::Vertical);
  auto* months = horizontal.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(horizontal.front());
  auto* amounts = vertical.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(vertical.front());
  if (!series_ || !months || !amounts || months->count() == 0) return;
  // The range from `from` to `to` in round numbers, as a new axis takes it.
  const auto nice = [](double from, double to) {
    QValueAxis axis;
    axis.setRange(from, to);
    axis.applyNiceNumbers();
    return std::pair<double, double>{axis.min(), axis.max()};
  };
  // Set only where it differs, so that placing the figures again changes nothing;
  // a range that changed lays the chart out anew, after which they are placed again
  // where its columns then stand.
  const auto use = [amounts, this](double from, double to) {
    QValueAxis axis;
    axis.setRange(from, to);
    axis.applyNiceNumbers();
    if (amounts->min() == axis.min() && amounts->max() == axis.max() && amounts->tickCount() == axis.tickCount())
      return;
    amounts->setRange(axis.min(), axis.max());
    amounts->setTickCount(axis.tickCount());
    replace_->start();
  };
  // The figures need the height: with them shown, the plot takes the margin under
  // the legend (the chart lays itself out anew, and they are placed again).
  useLegendMargin(!labelsShown_);
  const QRectF plot = chart->plotArea();
  if (!labelsShown_ || plot.height() <= 0 || plot.width() <= 0) return use(range_.first, range_.second);

  auto* view = static_cast<ColumnLabelView*>(ChartView1);
  view->font = months->labelsFont();
  // Black on the columns and on the chart's background, which stays light in the
  // dark appearance too.
  view->colour = Qt::black;
  const QFontMetricsF metrics(view->font);
  const QLocale locale = grouping(readoutLocale);
  constexpr qreal kGap = 4;
  const QList<QBarSet*> sets = series_->barSets();
  // Above the plot up to the chart's edge, less a gap, nothing else is drawn.
  const qreal headroom = std::max<qreal>(0, plot.top() - kGap);
  const QRectF room = plot.adjusted(0, -headroom, 0, 0);

  struct Figure {
    int set, month;
    QString text;
  };
  std::vector<Figure> figures;
  std::vector<tallymar::charts::ColumnFigure> columns;
  for (int k = 0; k < sets.size(); ++k) {
    for (int m = 0; m < sets[k]->count(); ++m) {
      const double value = sets[k]->at(m);
      if (value == 0) continue;  // no column, no figure
      const QString text = locale.toString(value, 'f', 1);
      figures.push_back({k, m, text});
      columns.push_back({value, metrics.horizontalAdvance(text)});
    }
  }
  for (size_t i = 0; i < figures.size(); ++i) columns[i].group = figures[i].month;
  const tallymar::charts::FigureFit fit =
      tallymar::charts::FitColumnFigures(columns, plot.height(), range_.first, range_.second, kGap, nice, headroom);
  use(fit.low, fit.high);
  // Each month's first figure to place: of those that can stand, the larger.
  std::vector<bool> first(figures.size(), false);
  for (size_t i = 0; i < figures.size(); ++i) {
    if (fit.places[i] == tallymar::charts::FigurePlace::LeftOut) continue;
    first[i] = true;
    for (size_t j = 0; j < i; ++j)
      if (first[j] && figures[j].month == figures[i].month)
        (std::abs(columns[j].value) >= std::abs(columns[i].value) ? first[i] : first[j]) = false;
  }
  std::vector<size_t> order(figures.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (first[a] != first[b]) return static_cast<bool>(first[a]);
    return figures[a].month < figures[b].month;
  });
  const qreal monthWidth = plot.width() / months->count();
  std::vector<QRectF> placed;
  std::vector<std::pair<size_t, ColumnLabel>> shown;
  for (const size_t i : order) {
    if (fit.places[i] == tallymar::charts::FigurePlace::LeftOut) continue;
    const Figure& f = figures[i];
    const double value = columns[i].value;
    const qreal x = f.month - series_->barWidth() / 2 + (f.set + 0.5) * series_->barWidth() / sets.size();
    const QPointF end = chart->mapToPosition(QPointF(x, value), series_);
    const qreal advance = columns[i].length;
    // Upwards from the end of a column that rises, downwards from one that falls.
    const bool inside = fit.places[i] == tallymar::charts::FigurePlace::Inside;
    const bool up = (value > 0) != inside;
    const qreal top = up ? end.y() - kGap - advance : end.y() + kGap;
    QRectF box(end.x() - metrics.height() / 2, top, metrics.height(), advance);
    // Beside its month's other figure where the two columns are narrower than the
    // figures, each moved away from the other, within the month.
    const qreal monthLeft = plot.left() + monthWidth * f.month;
    for (const QRectF& other : placed) {
      if (!other.intersects(box) || other.right() < monthLeft || other.left() > monthLeft + monthWidth) continue;
      box.moveLeft(box.center().x() < other.center().x() ? other.left() - 1 - box.width() : other.right() + 1);
    }
    // Whole or not at all, and never over another figure: a chart that has not yet
    // taken its new range shows the figure once it has.
    const bool clear = std::none_of(placed.begin(), placed.end(), [&](const QRectF& r) { return r.intersects(box); });
    if (!room.contains(box) || !clear || box.left() < monthLeft - 1 || box.right() > monthLeft + monthWidth + 1)
      continue;
    shown.emplace_back(i, ColumnLabel{f.text, box});
    placed.push_back(box);
  }
  // The labels in the order of their columns, as the series hold them.
  std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [i, label] : shown) labels_.push_back(std::move(label));
}

void RapportBijAF::useLegendMargin(bool normal) {
  QChart* chart = ChartView1->chart();
  QMargins margins = chart->margins();
  const int bottom = normal ? kChartMargin : kTightChartMargin;
  if (margins.bottom() == bottom) return;
  margins.setBottom(bottom);
  // The chart lays itself out anew, and the figures are placed again in the new plot.
  chart->setMargins(margins);
}

// ---- the window ----

BANKWindowGraphic::BANKWindowGraphic(QWidget* parent, Desktop& desktop, const QString& scopeCaption)
    : QDialog(parent), desktop_(desktop) {
  setObjectName("BANKWindowGraphic");
  setWindowTitle("Details");
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
  KeepOpenOnEscape(this);
  setMinimumSize(kLayoutWidth, kLayoutHeight);
  setMaximumSize(32000, 32000);
  resize(kLayoutWidth, kLayoutHeight);

  PagePanelStart = new QStackedWidget(this);
  PagePanelStart->setObjectName("PagePanelStart");
  PagePanelStart->addWidget(new QWidget);
  PagePanelStart->addWidget(new QWidget);
  PagePanelStart->setCurrentIndex(0);
  // The extra text's box is white, or black in the dark appearance where the text is
  // light: its text keeps its contrast either way, as in the result grid.
  RoundRecEXTRA = new ShapeWidget(this, desktop_.darkAppearance() ? QColor(0, 0, 0) : QColor(255, 255, 255), 16);
  RoundRecEXTRA->setObjectName("RoundRecEXTRA");
  LBextra = new QLabel("info", this);
  LBextra->setObjectName("LBextra");
  LBextra->setWordWrap(true);
  LBextra->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LBextra->setTextInteractionFlags(Qt::TextSelectableByMouse);
  RoundRectangleShow = new ShapeWidget(this, Qt::white, 16);
  RoundRectangleShow->setObjectName("RoundRectangleShow");
  LBshowed = new QLabel("Getoonde records:", this);
  LBshowed->setObjectName("LBshowed");
  LBnrShows = new QLabel(" 0 / 0", this);
  LBnrShows->setObjectName("LBnrShows");
  for (QLabel* l : {LBshowed, LBnrShows}) {
    QFont f = l->font();
    f.setBold(true);
    if (l == LBnrShows) f.setPointSize(15);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
  }
  PaintCounterBox(RoundRectangleShow, {LBshowed, LBnrShows}, desktop_.darkAppearance());
  PBok = new QPushButton("OK", this);
  PBok->setObjectName("PBok");
  PBopslaanPNG = new QPushButton("Opslaan als PNG", this);
  PBopslaanPNG->setObjectName("PBopslaanPNG");
  for (QPushButton* b : {PBok, PBopslaanPNG}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  anchor(PBok, {37, 337, 164, 32}, true, false, false, true);
  anchor(PBopslaanPNG, {546, 337, 168, 32}, false, false, true, true);
  anchor(RoundRectangleShow, {231, 325, 283, 63}, true, false, true, true);
  anchor(LBshowed, {294, 325, 152, 20}, true, false, true, true);
  anchor(LBnrShows, {251, 357, 243, 20}, true, false, true, true);
  anchor(RoundRecEXTRA, {8, 237, 739, 76}, true, false, true, true);
  anchor(LBextra, {21, 244, 715, 69}, true, false, true, true);
  anchor(PagePanelStart, {0, 0, 754, 235}, true, true, true, true);
  setTabOrder(PBok, PBopslaanPNG);

  // The extra text is shown once; without one the chart takes the room of its box.
  if (!RIVIruFUNCT::sExtraInfo.empty()) {
    LBextra->setText(QString::fromStdString(RIVIruFUNCT::sExtraInfo));
    RIVIruFUNCT::sExtraInfo.clear();
  } else {
    for (Anchored& a : anchored_)
      if (a.widget == PagePanelStart) a.layout.setHeight(306);
    RoundRecEXTRA->hide();
    LBextra->hide();
  }
  layOut();

  if (const auto size = tallymar::charts::StoredWindowSize(RIVIruFUNCT::sGetALGEMEEN("WDETwidth"),
                                                           RIVIruFUNCT::sGetALGEMEEN("WDETheight")))
    resize(static_cast<int>(std::min<int64_t>(size->first, 32000)),
           static_cast<int>(std::min<int64_t>(size->second, 32000)));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  layOut();

  PBok->setText(text(208));
  PBopslaanPNG->setText(text(173));
  LBshowed->setText(text(172));

  sType = QString::fromStdString(RIVIruFUNCT::sInstruct);
  setWindowTitle(QString::fromStdString(tallymar::charts::ChartWindowTitle(
      RIVIruFUNCT::sInstruct, RIVIruFUNCT::sWindowName, scopeCaption.toStdString())));
  QWidget* page = PagePanelStart->widget(0);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  switch (tallymar::charts::ChartModeOf(RIVIruFUNCT::sInstruct)) {
    case tallymar::charts::ChartMode::DailyBalance:
      Rapport03 = new RapportSaldoVerloop(page, desktop_);
      pageLayout->addWidget(Rapport03);
      break;
    case tallymar::charts::ChartMode::Monthly:
      Rapport01 = new RapportBijAF(page);
      pageLayout->addWidget(Rapport01);
      connect(Rapport01, &RapportBijAF::drawn, this, &BANKWindowGraphic::showRecordCount);
      break;
    case tallymar::charts::ChartMode::None: break;
  }
  showRecordCount();

  chooseFile = [](QWidget* parent, const QString& folder, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, "Opslaan als PNG afbeelding",
                                        suggested.isEmpty() ? folder : QDir(folder).filePath(suggested),
                                        "PNG/Icture (*.png)");
  };
  connect(PBok, &QPushButton::clicked, this, &QDialog::accept);
  connect(PBopslaanPNG, &QPushButton::clicked, this, &BANKWindowGraphic::PBopslaanPNG_Action);
  opened_ = true;
}

void BANKWindowGraphic::showRecordCount() {
  const int64_t shown = Rapport03 ? Rapport03->rowsDrawn() : Rapport01 ? Rapport01->rowsDrawn() : 0;
  if (!dataSetRows_) dataSetRows_ = tallymar::charts::TransactionRows().value_or(0);
  const int64_t available = *dataSetRows_;
  LBnrShows->setText(QString(" %1 / %2").arg(shown).arg(std::max(shown, available)));
  layOut();  // a longer count may need a wider box
}

void BANKWindowGraphic::anchor(QWidget* w, QRect layout, bool left, bool top, bool right, bool bottom) {
  anchored_.push_back({w, layout, left, top, right, bottom});
}

// Each control keeps its distance to the window edges it is anchored to: anchored
// on both sides it stretches, on the far side alone it moves.
void BANKWindowGraphic::layOut() {
  const int dw = width() - kLayoutWidth;
  const int dh = height() - kLayoutHeight;
  for (const Anchored& a : anchored_) {
    QRect r = a.layout;
    if (a.left && a.right)
      r.setWidth(r.width() + dw);
    else if (a.right)
      r.moveLeft(r.left() + dw);
    if (a.top && a.bottom)
      r.setHeight(r.height() + dh);
    else if (a.bottom)
      r.moveTop(r.top() + dh);
    a.widget->setGeometry(r);
  }
  // The counter's two labels fill its box, widened where the window is narrower than
  // designed: their text is centred in it and never cut.
  WidenBetween(PBok, RoundRectangleShow, PBopslaanPNG,
               std::max(LBshowed->sizeHint().width(), LBnrShows->sizeHint().width()) + 16);
  const QRect box = RoundRectangleShow->geometry();
  LBshowed->setGeometry(box.left() + 8, LBshowed->y(), box.width() - 16, LBshowed->height());
  LBnrShows->setGeometry(box.left() + 8, LBnrShows->y(), box.width() - 16, LBnrShows->height());
  RoundRectangleShow->lower();
  RoundRecEXTRA->lower();
}

void BANKWindowGraphic::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  layOut();
  // Only a resize of the shown window is the user's: not the layout's own sizing
  // while the window is built or first shown.
  if (!opened_ || !isVisible() || !event->oldSize().isValid() || event->oldSize() == event->size()) return;
  RIVIruFUNCT::SetALGEMEEN("WDETwidth", std::to_string(width()));
  RIVIruFUNCT::SetALGEMEEN("WDETheight", std::to_string(height()));
}

void BANKWindowGraphic::PBopslaanPNG_Action() {
  const std::string stored = RIVIruFUNCT::sGetALGEMEEN("SaveFolder");
  const QString folder = stored.empty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                        : QDir::fromNativeSeparators(QString::fromStdString(stored));
  const QString suggested = QString::fromStdString(tallymar::charts::SuggestedPictureName(sType.toStdString()));
  const QString file = chooseFile(this, folder, suggested);
  if (file.isEmpty()) return;
  RIVIruFUNCT::SetALGEMEEN("SaveFolder", QDir::toNativeSeparators(QFileInfo(file).absolutePath()).toStdString());

  QPixmap picture;
  if (Rapport03) {
    picture = Rapport03->ChartView1->grab();
  } else if (Rapport01) {
    // The picture shows the finished columns, not a frame of their animation.
    picture = Rapport01->finishedPicture();
  } else {
    return;
  }
  // Written beside the target and renamed over it: a failed save leaves no half file.
  QSaveFile out(file);
  const bool written = out.open(QIODevice::WriteOnly) && picture.save(&out, "PNG") && out.commit();
  if (!written) {
    desktop_.message(this, "Kan de afbeelding niet opslaan / Can't save the picture:\n" +
                               QDir::toNativeSeparators(file) + "\n" + out.errorString());
  }
}

// ---- the menu commands ----

namespace {
QString scopeCaptionOf(QWidget* mainWindow) {
  if (!mainWindow) return {};
  const auto* label = mainWindow->findChild<QLabel*>("LBfilteractief");
  return label ? label->text() : QString();
}

void showChart(QWidget* mainWindow, const char* mode, int64_t title) {
  Desktop desktop;
  // Without a data set there is nothing to draw: the message alone, no empty chart.
  if (!DataSetToAnalyse(desktop, mainWindow)) return;
  RIVIruFUNCT::sInstruct = mode;
  RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(title);
  BANKWindowGraphic window(mainWindow, desktop, scopeCaptionOf(mainWindow));
  window.exec();
}
}  // namespace

void ProgramWindows::ShowDailyBalanceChart(QWidget* mainWindow) { showChart(mainWindow, "1", 58); }
void ProgramWindows::ShowMonthlyChart(QWidget* mainWindow) { showChart(mainWindow, "3", 59); }

}  // namespace tallymar::gui
