#include "charts/column_figures.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tallymar::charts {

namespace {

// The columns keep at least a third of the chart's height for themselves; a fifth,
// where a month would otherwise show no figure at all.
constexpr double kMostForAFigure = 2.0 / 3;
constexpr double kMostForAKeptFigure = 4.0 / 5;

// The part of the plot's height a figure takes beyond its column's end: above a
// rising column less the room over the plot.
double shareBeyond(const ColumnFigure& f, double height, double gap, double headroom) {
  const double above = f.value > 0 ? headroom : 0;
  return std::max(0.0, f.length + gap - above) / height;
}

// The fit with the figures marked in `kept` allowed the larger share.
FigureFit fitWith(const std::vector<ColumnFigure>& figures, const std::vector<bool>& kept, double height, double low,
                  double high, double gap, const std::function<std::pair<double, double>(double, double)>& nice,
                  double headroom) {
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
      const double share = shareBeyond(f, height, gap, headroom);
      fit.places[i] = FigurePlace::Beyond;
      // Room enough in the range as it stands (another figure may have grown it).
      const double beyond = span > 0 ? (f.value > 0 ? niceHigh - f.value : f.value - niceLow) / span : 0;
      if (beyond >= share) continue;
      if (share > (kept[i] ? kMostForAKeptFigure : kMostForAFigure)) {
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

}  // namespace

FigureFit FitColumnFigures(const std::vector<ColumnFigure>& figures, double height, double low, double high, double gap,
                           const std::function<std::pair<double, double>(double, double)>& nice, double headroom) {
  std::vector<bool> kept(figures.size(), false);
  const FigureFit fit = fitWith(figures, kept, height, low, high, gap, nice, headroom);
  // Each group left without a figure keeps the one that needs the least height (of
  // two alike, the shorter column's, which grows the range the least).
  std::map<int, size_t> keep;
  for (size_t i = 0; i < figures.size(); ++i) {
    if (figures[i].group < 0) continue;
    const auto [it, fresh] = keep.emplace(figures[i].group, i);
    if (fresh) continue;
    const ColumnFigure& best = figures[it->second];
    const double share = shareBeyond(figures[i], height, gap, headroom);
    const double bestShare = shareBeyond(best, height, gap, headroom);
    if (share < bestShare || (share == bestShare && std::abs(figures[i].value) < std::abs(best.value))) it->second = i;
  }
  bool any = false;
  for (const auto& entry : keep) {
    // Named apart: a lambda may not capture a structured binding on every compiler we build with.
    const auto group = entry.first;
    const auto i = entry.second;
    const bool shown = std::any_of(figures.begin(), figures.end(), [&](const ColumnFigure& f) {
      return f.group == group && fit.places[static_cast<size_t>(&f - figures.data())] != FigurePlace::LeftOut;
    });
    if (!shown) kept[i] = any = true;
  }
  return any ? fitWith(figures, kept, height, low, high, gap, nice, headroom) : fit;
}

}  // namespace tallymar::charts
