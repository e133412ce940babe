/*
 * Scores two texts by the characters they share at nearby positions, by the order of those
 * characters and by a common start. Both are folded to code points first, so positions count
 * characters and not bytes.
 */
#include "analyses/jaro_winkler.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_case.h"

namespace RIVIruFUNCT {

double JaroWinkler(std::string_view a, std::string_view b) {
  std::u32string s1 = tallymar::platform::foldedCodePoints(a);
  std::u32string s2 = tallymar::platform::foldedCodePoints(b);
  if (s1 == s2) return 1.0;
  if (s1.empty() || s2.empty()) return 0.0;
  const int64_t l1 = static_cast<int64_t>(s1.size());
  const int64_t l2 = static_cast<int64_t>(s2.size());
  // How far apart two equal characters may stand: lengths of 6 give 2, while two single characters
  // give -1 and so an empty window.
  const int64_t distance = std::max(l1, l2) / 2 - 1;
  std::vector<bool> matched1(s1.size(), false), matched2(s2.size(), false);
  int64_t m = 0;
  for (int64_t i = 0; i < l1; ++i) {
    int64_t lo = std::max<int64_t>(0, i - distance);
    int64_t hi = std::min<int64_t>(l2 - 1, i + distance);
    for (int64_t j = lo; j <= hi; ++j) {
      if (!matched2[static_cast<size_t>(j)] && s2[static_cast<size_t>(j)] == s1[static_cast<size_t>(i)]) {
        matched1[static_cast<size_t>(i)] = true;
        matched2[static_cast<size_t>(j)] = true;
        ++m;
        break;
      }
    }
  }
  // Without a match the division by m below would be by zero.
  if (m == 0) return 0.0;
  int64_t t = 0;
  size_t k = 0;
  for (size_t i = 0; i < s1.size(); ++i) {
    if (!matched1[i]) continue;
    while (!matched2[k]) ++k;
    // One swapped pair counts twice, hence the halving below: MARTHA and MARHTA give m 6, t 2 and
    // jaro 0.944, raised to 0.961 by their prefix of 3.
    if (s1[i] != s2[k]) ++t;
    ++k;
  }
  const double dm = static_cast<double>(m);
  const double jaro =
      (dm / static_cast<double>(l1) + dm / static_cast<double>(l2) + (dm - static_cast<double>(t) / 2.0) / dm) / 3.0;
  int64_t prefix = 0;
  const int64_t maxPrefix = std::min<int64_t>(4, std::min(l1, l2));
  while (prefix < maxPrefix && s1[static_cast<size_t>(prefix)] == s2[static_cast<size_t>(prefix)]) ++prefix;
  return jaro + static_cast<double>(prefix) * 0.1 * (1.0 - jaro);
}

}  // namespace RIVIruFUNCT
