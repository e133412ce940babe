/*
 * Turns stored settings and typed text into the values the dialogs work with, keeping no state
 * between calls. For the duplicate search, CheckDuplicateDays judges the typed days,
 * DuplicateSearchAnswer packs them unchanged into a text with "|" between its fields, and
 * ReadDuplicateSearchAnswer takes that text apart, so the check has to come before the packing.
 */
#include "options/option_values.h"

#include <cmath>
#include <vector>

#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace tallymar::options {

namespace {

// Truncation comes before the test for a negative edge. Main edge 0, main size 801 and own size
// 1000 give -99.5, so -99: Keep returns -99, Zero 0 and Fifty 50. An edge of -0.5 truncates to 0
// and stays 0 even with Fifty.
int64_t centredEdge(int64_t mainEdge, int64_t mainSize, int64_t ownSize, NegativeEdge negative) {
  const double edge = static_cast<double>(mainEdge) + (static_cast<double>(mainSize) - static_cast<double>(ownSize)) / 2.0;
  const int64_t truncated = static_cast<int64_t>(std::trunc(edge));
  if (truncated >= 0) return truncated;
  switch (negative) {
    case NegativeEdge::Zero:
      return 0;
    case NegativeEdge::Fifty:
      return 50;
    case NegativeEdge::Keep:
      break;
  }
  return truncated;
}

}  // namespace

Position CentreOverMainWindow(int64_t mainLeft, int64_t mainTop, int64_t mainWidth, int64_t mainHeight,
                              int64_t width, int64_t height, NegativeEdge negative) {
  return {centredEdge(mainLeft, mainWidth, width, negative), centredEdge(mainTop, mainHeight, height, negative)};
}

NumberingForm NumberingFormFromSettings(const std::string& storedNumber, const std::string& storedType) {
  NumberingForm form;
  form.number = storedNumber.empty() ? "0" : storedNumber;
  // Case is ignored, and whatever is neither A nor B, an empty setting included, falls to 'G'.
  if (textEqualsIgnoreCase(storedType, "A"))
    form.type = 'A';
  else if (textEqualsIgnoreCase(storedType, "B"))
    form.type = 'B';
  else
    form.type = 'G';
  return form;
}

bool AsksStructuredQuestion(bool formatHasDescriptionForms, int64_t bankVariant) {
  return formatHasDescriptionForms && (bankVariant == 2 || bankVariant == 6);
}

// The question writes "S" or "U"; anything but exactly "S" counts as unstructured.
int64_t BankVariantAfterAnswer(const std::string& answer) { return answer == "S" ? 6 : 2; }

std::string ExtraInfoText(const std::string& handedOver) { return replaceAll(handedOver, "|", "\r\n"); }

DaysCheck CheckDuplicateDays(const std::string& text) {
  const std::string t = trim(text);
  if (t.empty()) return DaysCheck::Accepted;
  const std::optional<double> number = parseDouble(t);
  // A NaN would slip through the range test below, since both of its comparisons are false for it.
  if (!number || !std::isfinite(*number)) return DaysCheck::NotANumber;
  // The range is tested on whole days: 366.9 counts as 366 and is accepted, 367 is refused.
  const double days = std::trunc(*number);
  return days < 0 || days > 366 ? DaysCheck::OutOfRange : DaysCheck::Accepted;
}

std::string DuplicateSearchAnswer(bool cashOut, const std::string& daysText) {
  return std::string(cashOut ? "true|DBIT|" : "true|CRDT|") + daysText;
}

// "true|DBIT|30" gives direction "DBIT" and 30 days; fewer than three fields, or a first field
// other than exactly "true", gives nothing.
std::optional<DuplicateSearch> ReadDuplicateSearchAnswer(const std::string& answer) {
  if (answer.empty()) return std::nullopt;
  const std::vector<std::string> fields = split(answer, "|");
  if (fields.size() < 3 || fields[0] != "true") return std::nullopt;
  DuplicateSearch search;
  search.direction = fields[1];
  // The field passed the days check; an empty one means 0 days.
  search.days = leadingInteger(trim(fields[2]));
  return search;
}

}  // namespace tallymar::options
