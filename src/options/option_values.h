#pragma once
// The value logic of the small option dialogs, apart from their widgets: where a
// dialog opens over the main window, what the statement-numbering dialog shows
// for the stored settings, the structured/unstructured question, the text of the
// extra-information window and the duplicate-search settings.
#include <cstdint>
#include <optional>
#include <string>

namespace tallymar::options {

// ---- placement ----
// What a dialog does with a left or top edge that comes out negative.
enum class NegativeEdge { Keep, Zero, Fifty };
struct Position {
  int64_t left = 0;
  int64_t top = 0;
  bool operator==(const Position&) const = default;
};
// Centred over the main window: each edge main + (main size - own size) / 2,
// worked out as a real number and truncated toward zero.
Position CentreOverMainWindow(int64_t mainLeft, int64_t mainTop, int64_t mainWidth, int64_t mainHeight,
                              int64_t width, int64_t height, NegativeEdge negative);

// ---- statement numbering (settings AFSCHRNR and AFSCHRNRTYPE) ----
struct NumberingForm {
  std::string number;  // the field's text: the stored number, "0" when none is stored
  char type = 'G';     // the selected choice: 'G' always the same, 'A' numbered on, 'B' from the source file
  bool operator==(const NumberingForm&) const = default;
};
NumberingForm NumberingFormFromSettings(const std::string& storedNumber, const std::string& storedType);

// ---- structured/unstructured question of the ABN AMRO MT940 export ----
// Asked for an export whose format has a structured and an unstructured form of
// its descriptions (MT940) while the bank variant is 2 or 6.
bool AsksStructuredQuestion(bool formatHasDescriptionForms, int64_t bankVariant);
// The bank variant after the answer: 6 (structured) for exactly "S", else 2. The
// export asks through these two and nothing else decides the variant.
int64_t BankVariantAfterAnswer(const std::string& answer);

// ---- extra-information window ----
// The handed-over text with every "|" turned into a line end (CR LF).
std::string ExtraInfoText(const std::string& handedOver);

// ---- duplicate-search settings ----
enum class DaysCheck { Accepted, NotANumber, OutOfRange };  // refused with UI text 365 or 366
// Blanks around the text are ignored; empty is accepted; a number is taken in
// whole days and must lie in 0..366.
DaysCheck CheckDuplicateDays(const std::string& text);
// "true|DBIT|<days>" for cash out, "true|CRDT|<days>" for cash in; days as typed.
std::string DuplicateSearchAnswer(bool cashOut, const std::string& daysText);
struct DuplicateSearch {
  std::string direction;  // "DBIT" or "CRDT"
  int64_t days = 0;
  bool operator==(const DuplicateSearch&) const = default;
};
// What the menu command runs for an answer; nothing for an empty (cancelled) one.
std::optional<DuplicateSearch> ReadDuplicateSearchAnswer(const std::string& answer);

}  // namespace tallymar::options
