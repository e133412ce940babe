// Date and amount subfields of MT940/MT942 fields in the stored forms of the data
// set: ISO calendar dates and amounts with "." and exactly two decimals.
#include <string>

#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "readers/mt940/mt940_text.h"
#include "store/job/facade.h"

using tallymar::mt940::left;
using tallymar::mt940::mid;
using tallymar::mt940::right;

// A six-character date is YYMMDD in the 21st century. Anything else is taken as
// MMDD whose year comes from the reference date, one year back for a December
// date under a January reference and one year on for a January date under a
// December reference (an entry date just across the year end from its value date).
std::string CAMTMT940class::sConvDatumMT940(const std::string& date, const std::string& reference) {
  if (date.size() == 6) {
    // Every entry's dates pass here: the digits are put in place, no text joined.
    std::string out = "20YY-MM-DD";
    for (size_t i = 0; i < 6; ++i) out[2 + i + i / 2] = date[i];
    return out;
  }
  std::string year(left(reference, 4));
  const std::string_view month = left(date, 2);
  const std::string_view day = right(date, 2);
  const std::string_view referenceMonth = mid(reference, 6, 2);
  if (referenceMonth == "01" && month == "12") year = tallymar::zeroPad(tallymar::leadingInteger(year) - 1, 4);
  if (referenceMonth == "12" && month == "01") year = tallymar::zeroPad(tallymar::leadingInteger(year) + 1, 4);
  std::string out;
  out.reserve(year.size() + month.size() + day.size() + 2);
  out.append(year).append("-").append(month).append("-").append(day);
  return out;
}

// The number at the start of the text, with the first "," read as the decimal
// point, rounded half away from zero to two decimals. The rounding works on the
// decimal digits themselves, so no amount is disturbed by binary fractions and
// long digit strings keep every digit. A text that does not begin with a number
// gives 0.00; whatever follows the number (a second comma, letters) is ignored.
std::string CAMTMT940class::sConvAmntMT940(const std::string& amount) {
  std::string text = amount;
  if (size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';

  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t intStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  std::string whole = text.substr(intStart, i - intStart);
  std::string fraction;
  if (i < text.size() && text[i] == '.') {
    const size_t fracStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    fraction = text.substr(fracStart, i - fracStart);
  }
  if (whole.empty() && fraction.empty()) return "0.00";

  const bool roundUp = fraction.size() > 2 && fraction[2] >= '5';
  fraction.resize(2, '0');
  const size_t firstDigit = whole.find_first_not_of('0');
  whole = firstDigit == std::string::npos ? "0" : whole.substr(firstDigit);

  std::string digits = whole + fraction;  // the value in hundredths
  if (roundUp) {
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0) digits.insert(digits.begin(), '1');
    else ++digits[k - 1];
  }
  std::string out = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
  if (negative && digits.find_first_not_of('0') != std::string::npos) out.insert(out.begin(), '-');
  return out;
}
