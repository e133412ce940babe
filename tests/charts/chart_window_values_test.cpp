/*
 * Checks with tables of inputs the texts and the size a chart window derives from stored strings:
 * its title, the file name offered for its picture, and its width and height.
 */
#include "charts/chart_window_values.h"

#include <gtest/gtest.h>

using namespace tallymar::charts;

namespace {

TEST(ChartWindow, TitleCarriesTheScopeOnlyInTheDailyBalanceMode) {
  struct Case {
    const char* mode;
    const char* name;
    const char* scope;
    const char* title;
  };
  // The scope follows "Saldoverloop" in modes 1 and 2, and an empty scope leaves no dangling dash;
  // the other names stand alone, and mode 4 or an empty mode gives "Details" whatever the name.
  const Case cases[] = {
      {"1", "Saldoverloop", "NL01 2024", "Saldoverloop - NL01 2024"},
      {"2", "Saldoverloop", "NL01", "Saldoverloop - NL01"},
      {"1", "Saldoverloop", "", "Saldoverloop"},
      {"1", "Saldo filter op rekening", "NL01", "Saldo filter op rekening"},
      {"1", "DRAAITABEL OP maand", "NL01", "DRAAITABEL OP maand"},
      {"3", "Af en bij", "NL01", "Af en bij"},
      {"4", "Af en bij", "NL01", "Details"},
      {"", "Af en bij", "", "Details"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChartWindowTitle(c.mode, c.name, c.scope), c.title) << c.mode << " " << c.name;
  EXPECT_EQ(SuggestedPictureName("1"), "Grafiek.png");
  EXPECT_EQ(SuggestedPictureName("2"), "Grafiek.png");
  EXPECT_EQ(SuggestedPictureName("3"), "AfBij.png");
  // An unknown mode yields an empty name, not a default picture.
  EXPECT_EQ(SuggestedPictureName("x"), "");
}

TEST(ChartWindow, StoredSizeAppliesOnlyWhenBothPartsArePositive) {
  using Size = std::optional<std::pair<int64_t, int64_t>>;
  // Fractions are cut, not rounded (800.9 gives 800), and trailing text is ignored (1200px gives
  // 1200); one unusable part discards the other too.
  const std::tuple<const char*, const char*, Size> cases[] = {
      {"800.9", "500", std::make_pair(int64_t{800}, int64_t{500})},
      {"1000", "", std::nullopt},
      {"", "", std::nullopt},
      {"0", "500", std::nullopt},
      {"-800", "500", std::nullopt},
      {"abc", "500", std::nullopt},
      {"1200px", "700", std::make_pair(int64_t{1200}, int64_t{700})},
  };
  for (const auto& [w, h, size] : cases) EXPECT_EQ(StoredWindowSize(w, h), size) << w << " x " << h;
}

}  // namespace
