// Where the monthly chart's figures stand: inside a column longer than the figure,
// else beyond its end (above the plot too, where the chart leaves room there) with
// the range grown to leave it room; a figure that cannot stand whole is left out by
// its own size, the others keep theirs, and the figure a month keeps stands where
// the columns can give it up to four fifths of the height.
#include "charts/column_figures.h"

#include <gtest/gtest.h>

#include <cmath>

using tallymar::charts::ColumnFigure;
using tallymar::charts::FigurePlace;
using tallymar::charts::FitColumnFigures;

namespace {

// The axis's round numbers: thousands.
std::pair<double, double> thousands(double low, double high) {
  return {std::floor(low / 1000) * 1000, std::ceil(high / 1000) * 1000};
}

constexpr double kGap = 4;

TEST(ColumnFigures, EachFigureStandsByItsOwnSize) {
  struct Case {
    const char* name;
    std::vector<ColumnFigure> figures;
    double height;  // the plot's
    double low, high;
    std::vector<FigurePlace> expected;
    double expectedHigh;  // before rounding
    double headroom = 0;  // room above the plot
  };
  using P = FigurePlace;
  const Case cases[] = {
      // A year's income at 5,000 a month and December's at 10,000, on a plot of 80
      // pixels (a laptop at scale factor 2): December's figure (58 long) fits its
      // column of 80; the others, 53 long on columns of 40, would need more than two
      // thirds of the chart above them and are left out. December keeps its figure.
      {"busiest month",
       {{5127.4, 53}, {5152.4, 53}, {10000, 58}},
       80,
       0,
       10000,
       {P::LeftOut, P::LeftOut, P::Inside},
       10000},
      // Room enough: a short column's figure stands beyond its end, below the top.
      {"figure beyond its column", {{2000, 40}, {9000, 45}}, 200, 0, 9000, {P::Beyond, P::Inside}, 9000},
      // The highest column is shorter than its figure: the range grows to leave the
      // figure room above it.
      {"highest column too short for its figure",
       {{1000, 50}, {-1000, 10}},
       100,
       -1000,
       1000,
       {P::Beyond, P::Inside},
       (1000 + 0.54 * 1000) / (1 - 0.54)},
      // A chart lower than any figure: none stands, the range stays plain.
      {"chart too low", {{100, 50}, {300, 50}}, 40, 0, 300, {P::LeftOut, P::LeftOut}, 300},
      // A falling column: its figure below its end, the range grown downwards.
      {"falling column", {{-500, 30}, {4000, 30}}, 120, -500, 4000, {P::Beyond, P::Inside}, 4000},
      // One busy month in a low chart (a laptop at scale factor 2): neither figure has
      // room in its column, and above the plot alone they would take nearly all of
      // it; with the chart's margin over the plot they stand above their columns,
      // the second in the room the first one's range leaves it.
      {"one busy month without the room above the plot", {{9000, 62}, {7600, 62}}, 67, 0, 9000,
       {P::LeftOut, P::LeftOut}, 9000},
      {"one busy month with the room above the plot", {{9000, 62}, {7600, 62}}, 67, 0, 9000, {P::Beyond, P::Beyond},
       9000 / (1 - 40.0 / 67), 26},
      // Less room above: a month whose figures would all be left out keeps the one
      // that grows the range the least (the shorter column's, the figures alike),
      // the columns giving it up to four fifths of the height; the other has no room
      // in the range grown for it.
      {"a month keeps a figure", {{9000, 62, 10}, {7600, 62, 10}}, 67, 0, 9000, {P::LeftOut, P::Beyond},
       7600 / (1 - 50.0 / 67), 16},
      {"figures of no month", {{9000, 62}, {7600, 62}}, 67, 0, 9000, {P::LeftOut, P::LeftOut}, 9000, 16},
      // A month that shows one figure by the rule keeps no other at the columns' cost.
      {"a month with a figure already", {{400, 20, 0}, {9000, 62, 0}}, 67, 0, 9000, {P::Beyond, P::LeftOut}, 9000, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fit = FitColumnFigures(c.figures, c.height, c.low, c.high, kGap, thousands, c.headroom);
    EXPECT_EQ(fit.places, c.expected);
    EXPECT_NEAR(fit.high, c.expectedHigh, 1e-6);
    // Every figure shown stands whole in the chart as its range is drawn.
    const auto [low, high] = thousands(fit.low, fit.high);
    const double scale = c.height / (high - low);
    for (size_t i = 0; i < c.figures.size(); ++i) {
      const ColumnFigure& f = c.figures[i];
      const double column = std::abs(f.value) * scale;
      if (fit.places[i] == P::Inside) {
        EXPECT_GE(column, f.length + 2 * kGap) << i;
      }
      if (fit.places[i] != P::Beyond) continue;
      const double room = f.value > 0 ? (high - f.value) * scale + c.headroom : (f.value - low) * scale;
      EXPECT_GE(room + 1e-9, f.length + kGap) << i;
    }
  }
}

}  // namespace
