#pragma once
// Converting the amounts stored in the data set from its working currency to
// another, at one rate typed by the user or at the ECB's daily reference rates.
//
// Every rate is known before anything is written; the amounts (Amt and the same
// rows' AmtDtlsAmt, each movement at the rate of its booking date and rounded to
// the target's minor unit, an entry's details shared so that they add up to it),
// their currency code, the statements' balances (Amt, CdtDbtInd and Ccy of
// Balansen: a statement opens at the bank's opening at its own date's rate, or
// where the statement before it closed when it follows that one within a day or
// has no balance of its own, and closes at that plus its converted movements, so
// that every statement adds up) and the data set's Currency record change together
// in one transaction, or not at all: an export never mixes the converted movements
// with balances in the old currency.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ECBfunctions;

namespace tallymar::currency {

// What the conversion dialog hands over.
struct ConversionChoice {
  std::string source;     // the working currency before the conversion
  std::string target;     // trimmed and upper-cased
  bool useEcb = true;     // ECB daily rates, else `manualRate`
  double manualRate = 0;  // multiplies: 2 turns 10.00 into 20.00
};

// The dialog's check of its values when OK is pressed.
struct DialogAnswer {
  bool accepted = false;
  // When refused: the UI text number to show (0: `message` holds a fixed text),
  // with "XXX" replaced by `code` for text 356.
  int64_t messageText = 0;
  std::string message;
  std::string code;
  ConversionChoice choice;  // when accepted
};
// `rateText` takes "," or "." as decimal mark; the target is trimmed and upper-cased.
DialogAnswer CheckConversionDialog(const std::string& source, const std::string& targetText, bool useEcb,
                                   const std::string& rateText);

enum class ConversionResult { Converted, InvalidChoice, RatesUnavailable, NoConnection, NoRows, MissingRate, DatabaseError };
struct ConversionOutcome {
  ConversionResult result = ConversionResult::Converted;
  std::string message;  // for every result but Converted
  int64_t rows = 0;     // rows converted
};

// The message after a conversion: UI text 358 as it stands; for any other result
// the outcome's message.
std::string ConversionDoneText(const ConversionOutcome& outcome);

// The first day of the ECB series a conversion asks for, unless the data set has
// earlier rows: then a week before its first booking date, so that a booking on
// a weekend or holiday still finds the last rate before it.
inline constexpr const char* kFirstRateDate = "2019-01-01";

// Converts every Transactions row of data.sqlite (in RIVIruFUNCT::fappDATA) whose
// StmtCcy is the source, and every balance whose Ccy is the source (or empty, when
// its statement has such rows). In ECB mode `ecb` fetches one series for the whole run
// (the target's when it is not the euro, multiplying; else the source's,
// dividing) up to `today` (YYYY-MM-DD); each booking date's rate is looked up once.
ConversionOutcome ConvertStoredAmounts(const ConversionChoice& choice, ECBfunctions& ecb, const std::string& today);

// The whole run behind the menu command: shows the dialog (which gets the working
// currency and returns its accepted choice, or nothing when cancelled), hands the
// target over to the module state (RIVIruFUNCT::sValuta), converts, and shows the
// outcome (ConversionDoneText). After a failed run
// sValuta is the source again.
void RunCurrencyConversion(const std::function<std::optional<ConversionChoice>(const std::string& source)>& dialog,
                           const std::function<void(const std::string& message)>& showMessage, ECBfunctions& ecb,
                           const std::string& today);

}  // namespace tallymar::currency
