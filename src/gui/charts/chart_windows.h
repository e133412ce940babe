#pragma once
// The chart window BANKWindowGraphic and its two reports: the daily balance of the
// accounts in scope (RapportSaldoVerloop) and the monthly income and expenditure of
// one year (RapportBijAF). The series come from src/charts; these classes only draw
// them on Qt Charts and read values back under the mouse pointer.
#include <QDialog>
#include <QLocale>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "charts/chart_series.h"

class QBarSeries;
class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace tallymar::gui {

class Desktop;
class ShapeWidget;

// Text under the pointer of the daily-balance chart: "<218> <date> is : <value>",
// the value with digit grouping and two decimals in `locale`.
QString BalanceReadout(const QString& date, double value, const QLocale& locale);
// Text under the pointer of the monthly chart: a whole number with digit grouping,
// at least two digits.
QString MonthlyReadout(double value, const QLocale& locale);

// The label the daily-balance chart's date axis gives a point: the month of its
// date (1 to 12), a line end and the year ("4" over "2024"); in the axis's markup,
// which breaks a line at "<br>".
QString DayAxisLabel(const std::string& isoDate);
// The points whose labels the date axis shows: every hundredth point from the
// first. Where such labels would overlap (the points standing at `pixelXs`, each
// label `labelWidth` wide with the room it keeps), every two hundredth, three
// hundredth ..., the first of these steps at which no two of them do. A point that
// stands left of the one labelled before it gets no label.
std::vector<size_t> DayAxisLabelPoints(const std::vector<double>& pixelXs, double labelWidth);

// The daily-balance report: one area series over calendar days, drawn once when it
// is made, over the period of the scope in force (charts::DailyBalanceSeries).
class RapportSaldoVerloop : public QWidget {
  Q_OBJECT
 public:
  RapportSaldoVerloop(QWidget* parent, Desktop& desktop);

  QChartView* ChartView1 = nullptr;
  QLabel* LBuitleg = nullptr;
  QLabel* LBwaarde = nullptr;

  // The points drawn (empty until a drawing found rows).
  const std::vector<tallymar::charts::BalancePoint>& points() const { return points_; }
  // Shows the point of index `i` in LBwaarde, as a pointer over it does.
  void showPoint(size_t i);
  // The data-set rows the drawing carries.
  int64_t rowsDrawn() const { return rows_; }
  QLocale readoutLocale;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void draw();
  void hovered(const QPointF& at, bool state);
  void fitDateLabels();
  Desktop& desktop_;
  std::vector<tallymar::charts::BalancePoint> points_;
  std::vector<size_t> labelled_;  // the points the date axis labels
  int64_t rows_ = 0;
};

// A value label of the monthly chart: the column's figure written whole, and the
// box it is drawn in (upright, reading upwards), in the chart's coordinates.
struct ColumnLabel {
  QString text;
  QRectF box;
};

// The monthly report: income and expenditure columns of the year chosen in PMjaar,
// over every account.
class RapportBijAF : public QWidget {
  Q_OBJECT
 public:
  explicit RapportBijAF(QWidget* parent);

  QChartView* ChartView1 = nullptr;
  QLabel* LBomschr = nullptr;
  QCheckBox* Chk_DataLabel = nullptr;
  QLabel* LBwaarde = nullptr;
  QComboBox* PMjaar = nullptr;

  // Draws the chart anew for the year PMjaar shows.
  void SHOWSbijenadPM();
  QBarSeries* series() const { return series_; }
  // The data-set rows summed into the columns drawn.
  int64_t rowsDrawn() const { return sums_ ? sums_->rows : 0; }
  // A picture of the chart as it stands once drawn, whatever frame its animation
  // is at: the columns are drawn anew without animation first.
  QPixmap finishedPicture();
  // The value labels as they are drawn now, in the order of their columns: none
  // while the box is unticked; of the others, each that stands whole in the chart
  // (over the plot, or in the room above it) and clear of the others.
  const std::vector<ColumnLabel>& columnLabels() const { return labels_; }
  QLocale readoutLocale;

 signals:
  // The chart has been drawn anew (another year).
  void drawn();

 private:
  void draw(const tallymar::charts::MonthlySums& sums);
  void applyDataLabels();
  void fitMonthLabels();
  void placeColumnLabels();
  // The chart's margin under its legend: as designed, or the tighter one that
  // leaves the plot more height for its figures.
  void useLegendMargin(bool normal);
  QBarSeries* series_ = nullptr;
  std::optional<tallymar::charts::MonthlySums> sums_;
  std::vector<ColumnLabel> labels_;
  // The amounts' range without room for labels, as the drawing set it.
  std::pair<double, double> range_{0, 1};
  bool placing_ = false;
  bool labelsShown_ = false;
  // Places the figures again once the chart has been laid out anew.
  QTimer* replace_ = nullptr;
};

class BANKWindowGraphic : public QDialog {
  Q_OBJECT
 public:
  // Takes its mode, title and extra text from RIVIruFUNCT::sInstruct, sWindowName
  // and sExtraInfo; `scopeCaption` is the main window's scope label.
  BANKWindowGraphic(QWidget* parent, Desktop& desktop, const QString& scopeCaption);

  QPushButton* PBok = nullptr;
  QPushButton* PBopslaanPNG = nullptr;
  ShapeWidget* RoundRectangleShow = nullptr;
  QLabel* LBshowed = nullptr;
  QLabel* LBnrShows = nullptr;
  ShapeWidget* RoundRecEXTRA = nullptr;
  QLabel* LBextra = nullptr;
  QStackedWidget* PagePanelStart = nullptr;

  QString sType;
  RapportSaldoVerloop* Rapport03 = nullptr;
  RapportBijAF* Rapport01 = nullptr;

  // Asks where the picture goes: (parent, folder, suggested name) -> chosen file or
  // "" when cancelled. The save dialog unless a test answers instead.
  std::function<QString(QWidget*, const QString&, const QString&)> chooseFile;

  void PBopslaanPNG_Action();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Anchored {
    QWidget* widget;
    QRect layout;
    bool left, top, right, bottom;
  };
  void anchor(QWidget* w, QRect layout, bool left, bool top, bool right, bool bottom);
  void layOut();
  // LBnrShows: the rows the chart is drawn from, of the data set's rows.
  void showRecordCount();
  Desktop& desktop_;
  std::vector<Anchored> anchored_;
  bool opened_ = false;
  // The data set's Transactions rows, counted at the first showing: the window is
  // modal, so they cannot change while it is open.
  std::optional<int64_t> dataSetRows_;
};

}  // namespace tallymar::gui
