#include "charts/column_figures.h"

#include <algorithm>
#include <cmath>

namespace tallymar::charts {

FigureFit FitColumnFigures(const std::vector<ColumnFigure>& figures, double height, double low, double high, double gap,
                           const std::function<std::pair<double, double>(double, double)>& nice) {
  // The columns keep at least a third of the chart's height for themselves.
  constexpr double kMostForAFigure = 2.0 / 3;
  // Growing the range shortens the columns, so a figure may move out of its column;
  // a few rounds settle it.
  constexpr int kRounds = 8;
  FigureFit fit;
  fit.places.assign(figures.size(), FigurePlace::LeftOut);
  fit.low = low;
  fit.high = high;
  if (height <= 0) return fit;
  for (int round = 0; round < kRounds; ++round) {
    const auto [niceLow, niceHigh] = nice(low, high);
    const double span = niceHigh - niceLow;
    double needLow = niceLow, needHigh = niceHigh;
    for (size_t i = 0; i < figures.size(); ++i) {
      const ColumnFigure& f = figures[i];
      // The part of the plot's height the figure takes beyond its column's end.
      const double share = (f.length + gap) / height;
      if (span > 0 && std::abs(f.value) / span >= share + gap / height) {
        fit.places[i] = FigurePlace::Inside;
        continue;
      }
      if (share > kMostForAFigure) {
        fit.places[i] = FigurePlace::LeftOut;
        continue;
      }
      fit.places[i] = FigurePlace::Beyond;
      // A column of value v leaves room for its figure when high - v >= share * (high - low).
      if (f.value > 0)
        needHigh = std::max(needHigh, (f.value - share * niceLow) / (1 - share));
      else
        needLow = std::min(needLow, (f.value - share * niceHigh) / (1 - share));
    }
    if (needHigh <= niceHigh && needLow >= niceLow) {
      fit.low = low;
      fit.high = high;
      return fit;
    }
    low = std::min(low, needLow);
    high = std::max(high, needHigh);
  }
  // Unsettled: the plain range, without figures.
  fit.places.assign(figures.size(), FigurePlace::LeftOut);
  return fit;
}

}  // namespace tallymar::charts
