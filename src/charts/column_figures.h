#pragma once
// Where the figures of the monthly chart stand, worked out apart from the drawing:
// each figure is written upright along its own column, inside the column's end where
// the column is longer than the figure, else just beyond the end. The amounts' range
// grows (in the round numbers the chart's axis makes of it) until every figure
// beyond its column has room up to the chart's edge (above the plot, the room the
// chart leaves there counts as well). Each figure is fitted by its
// own length: one that could only have its room by squeezing the columns below a
// third of the chart's height is left out, and the others keep theirs; one that has
// its room in the range the others made stands there. A group (a month) whose
// figures would all be left out keeps the one that needs the least of the height,
// where the columns can give it up to four fifths.
#include <functional>
#include <utility>
#include <vector>

namespace tallymar::charts {

struct ColumnFigure {
  double value = 0;   // the column's amount (never 0: a column of 0 has no figure)
  double length = 0;  // the written figure's length along the column, in pixels
  // The figures of one group (a month) stand or fall together: where none of them
  // has room by the rule, the one that needs the least of the height has the
  // columns give up more of it, down to a fifth. -1: a group of its own.
  int group = -1;
};

enum class FigurePlace { Inside, Beyond, LeftOut };

struct FigureFit {
  double low = 0, high = 1;  // the amounts' range to show, before `nice` rounds it
  std::vector<FigurePlace> places;
};

// `height` is the plot's height in pixels, [low, high] the range the columns alone
// take, `gap` the room between a figure and its column's end (and, inside, the
// column's base); `nice` rounds a range outwards as the axis shows it. `headroom`
// is the room above the plot that a figure beyond a rising column may take too
// (the chart's margin over it, where nothing else is drawn).
FigureFit FitColumnFigures(const std::vector<ColumnFigure>& figures, double height, double low, double high, double gap,
                           const std::function<std::pair<double, double>(double, double)>& nice,
                           double headroom = 0);

}  // namespace tallymar::charts
