/*
 * Feeds the option functions tables of inputs and expected results. The tests share no state, so
 * their order is free, and a table loop prints the row's input when a check fails.
 */
#include "options/option_values.h"

#include <gtest/gtest.h>

using namespace tallymar::options;

namespace {

TEST(DialogPlacement, CentredOverTheMainWindowWithEachDialogsRuleForNegativeEdges) {
  struct Case {
    int64_t mainLeft, mainTop, mainWidth, mainHeight, width, height;
    NegativeEdge negative;
    Position expected;
  };
  // Half the difference in size is added to the main window's edge: 100 + (740 - 686) / 2 = 127
  // and 50 + (516 - 542) / 2 = 37. The rule then changes an edge only below zero: -400 + 159 =
  // -241 becomes 50 under Fifty.
  const Case cases[] = {
      {100, 50, 740, 516, 686, 542, NegativeEdge::Zero, {127, 37}},
      {100, 50, 741, 516, 686, 542, NegativeEdge::Zero, {127, 37}},  // an odd difference truncates
      {100, 5, 740, 516, 686, 542, NegativeEdge::Zero, {127, 0}},    // only the negative edge moves
      {100, 5, 740, 516, 686, 542, NegativeEdge::Keep, {127, -8}},
      {-400, 5, 740, 516, 422, 266, NegativeEdge::Fifty, {50, 130}},
      {0, 0, 421, 265, 422, 266, NegativeEdge::Fifty, {0, 0}},  // -0.5 truncates to 0 and stays
      {-10, -10, 100, 100, 200, 200, NegativeEdge::Keep, {-60, -60}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CentreOverMainWindow(c.mainLeft, c.mainTop, c.mainWidth, c.mainHeight, c.width, c.height, c.negative),
              c.expected)
        << c.mainLeft << "," << c.mainTop << " " << c.mainWidth << "x" << c.mainHeight;
}

TEST(StatementNumbering, FormShowsTheStoredSettings) {
  struct Case {
    const char* number;
    const char* type;
    NumberingForm expected;
  };
  // The number passes as stored, blanks and letters included, but an empty one becomes 0. The type
  // is upper-cased; X, AB and an empty type fall back to G.
  const Case cases[] = {
      {"", "", {"0", 'G'}},        {"12", "A", {"12", 'A'}},   {"12", "a", {"12", 'A'}},
      {" 7 ", "B", {" 7 ", 'B'}},  {"5", "g", {"5", 'G'}},     {"5", "X", {"5", 'G'}},
      {"abc", "AB", {"abc", 'G'}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberingFormFromSettings(c.number, c.type), c.expected) << "'" << c.number << "' '" << c.type << "'";
}

TEST(StructuredQuestion, AskedOnlyForTheAbnAmroMt940ExportAndAnsweredWithAVariant) {
  // The first value: the export's format has a structured and an unstructured form (MT940).
  const std::tuple<bool, int64_t, bool> asks[] = {
      {true, 2, true}, {true, 6, true}, {true, 1, false}, {true, 3, false}, {false, 2, false}, {false, 6, false}};
  for (const auto& [format, variant, asked] : asks)
    EXPECT_EQ(AsksStructuredQuestion(format, variant), asked) << format << " " << variant;
  // Just an exact upper-case S selects 6; lower case, a leading blank or a longer text gives 2.
  const std::pair<const char*, int64_t> answers[] = {{"S", 6}, {"s", 2}, {"U", 2}, {"", 2}, {"SU", 2}, {" S", 2}};
  for (const auto& [answer, variant] : answers) EXPECT_EQ(BankVariantAfterAnswer(answer), variant) << answer;
}

TEST(ExtraInformation, EveryBarBecomesALineEnd) {
  const std::pair<const char*, const char*> cases[] = {
      {"Fiscaalnummer : 123|jaar : 2024|Status: open", "Fiscaalnummer : 123\r\njaar : 2024\r\nStatus: open"},
      {"one line", "one line"},
      {"", ""},
      {"a||b", "a\r\n\r\nb"},
      {"a|", "a\r\n"},
  };
  for (const auto& [share, text] : cases) EXPECT_EQ(ExtraInfoText(share), text) << share;
}

TEST(DuplicateSearchSettings, DaysAreCheckedAndTheAnswerRoundTrips) {
  // The bounds 0 and 366 are included and empty text passes. A fraction does not count against the
  // limit: 366.5 is accepted, 367 is not.
  const std::pair<const char*, DaysCheck> days[] = {
      {"14", DaysCheck::Accepted},     {"0", DaysCheck::Accepted},         {"366", DaysCheck::Accepted},
      {"367", DaysCheck::OutOfRange},  {"-1", DaysCheck::OutOfRange},      {"", DaysCheck::Accepted},
      {" 12", DaysCheck::Accepted},    {"abc", DaysCheck::NotANumber},     {"12a", DaysCheck::NotANumber},
      {"7.9", DaysCheck::Accepted},    {"366.5", DaysCheck::Accepted},     {"nan", DaysCheck::NotANumber},
  };
  for (const auto& [text, check] : days) EXPECT_EQ(CheckDuplicateDays(text), check) << "'" << text << "'";

  // The flag picks DBIT or CRDT; the first field is true either way, and the days are copied as
  // typed, blank included.
  EXPECT_EQ(DuplicateSearchAnswer(true, "14"), "true|DBIT|14");
  EXPECT_EQ(DuplicateSearchAnswer(false, "14"), "true|CRDT|14");
  EXPECT_EQ(DuplicateSearchAnswer(true, ""), "true|DBIT|");
  EXPECT_EQ(DuplicateSearchAnswer(true, " 7"), "true|DBIT| 7");

  // Reading back turns the days into a number: a leading blank is skipped, empty days become 0,
  // and an empty answer means no search.
  const std::pair<const char*, std::optional<DuplicateSearch>> answers[] = {
      {"", std::nullopt},
      {"true|DBIT|14", DuplicateSearch{"DBIT", 14}},
      {"true|CRDT| 7", DuplicateSearch{"CRDT", 7}},
      {"true|DBIT|", DuplicateSearch{"DBIT", 0}},
  };
  for (const auto& [answer, search] : answers) EXPECT_EQ(ReadDuplicateSearchAnswer(answer), search) << answer;
}

}  // namespace
