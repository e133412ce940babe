#include "charts/column_figures.h"

#include <algorithm>
#include <cmath>

namespace tallymar::charts {

FigureFit FitColumnFigures(const std::vector<ColumnFigure>& figures, double height, double low, double high, double gap,
                           const std::function<std::pair<double, double>(double, double)>& nice, double headroom) {
  // The columns keep at least a third of the chart's height for themselves; a fifth,
  // where a month would otherwise show no figure at all.
  constexpr double kMostForAFigure = 2.0 / 3;
  constexpr double kMostForAKeptFigure = 4.0 / 5;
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
      // Inside, the figure takes its length and a gap at either end of the column.
      if (span > 0 && std::abs(f.value) / span >= (f.length + 2 * gap) / height) {
        fit.places[i] = FigurePlace::Inside;
        continue;
      }
      // The part of the plot's height the figure takes beyond its column's end: above
      // a rising column less the room over the plot.
      const double above = f.value > 0 ? headroom : 0;
      const double share = std::max(0.0, f.length + gap - above) / height;
      fit.places[i] = FigurePlace::Beyond;
      // Room enough in the range as it stands (another figure may have grown it).
      const double beyond = span > 0 ? (f.value > 0 ? niceHigh - f.value : f.value - niceLow) / span : 0;
      if (beyond >= share) continue;
      if (share > (f.kept ? kMostForAKeptFigure : kMostForAFigure)) {
        fit.places[i] = FigurePlace::LeftOut;
        continue;
      }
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
