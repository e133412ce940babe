#include "analyses/belastingdienst_checks.h"

#include <array>
#include <string_view>

#include "analyses/char_positions.h"
#include "platform/debug.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace {

using tallymar::analyses::midChars;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isLetter(char c) { return isUpperLetter(c) || (c >= 'a' && c <= 'z'); }
bool isWordChar(char c) { return isDigit(c) || isLetter(c) || c == '_'; }
// The white space that separates the groups of a written-out payment reference.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Numeric value of a one-character text: "0" to "9", anything else 0.
int64_t digitValue(std::string_view s) { return s.size() == 1 && isDigit(s[0]) ? s[0] - '0' : 0; }

std::string withoutDotsAndSpaces(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '.' && c != ' ') out += c;
  }
  return out;
}

bool digitsAt(std::string_view s, size_t at, size_t count) {
  if (at + count > s.size()) return false;
  for (size_t i = at; i < at + count; ++i) {
    if (!isDigit(s[i])) return false;
  }
  return true;
}

// Sixteen digits in a row; the leftmost such run, also inside a longer run.
std::string_view findSixteenDigits(std::string_view s) {
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    run = isDigit(s[i]) ? run + 1 : 0;
    if (run == 16) return s.substr(i - 15, 16);
  }
  return {};
}

// Four groups of four digits, one white-space character between groups, with no word
// character directly before or after the whole.
std::string_view findGroupedReference(std::string_view s) {
  constexpr size_t kLength = 19;
  for (size_t i = 0; i + kLength <= s.size(); ++i) {
    if (i > 0 && isWordChar(s[i - 1])) continue;
    if (i + kLength < s.size() && isWordChar(s[i + kLength])) continue;
    bool ok = true;
    for (size_t g = 0; g < 4 && ok; ++g) {
      ok = digitsAt(s, i + g * 5, 4) && (g == 3 || isSpace(s[i + g * 5 + 4]));
    }
    if (ok) return s.substr(i, kLength);
  }
  return {};
}

// `fiscalDigits` digits, a letter, then six digits when six follow and otherwise two;
// the leftmost place where that fits. The letter may be of either case, as the
// decoder reads it either way.
std::string_view findAssessment(std::string_view s, size_t fiscalDigits) {
  for (size_t i = 0; i + fiscalDigits + 3 <= s.size(); ++i) {
    if (!digitsAt(s, i, fiscalDigits) || !isLetter(s[i + fiscalDigits])) continue;
    const size_t after = i + fiscalDigits + 1;
    if (digitsAt(s, after, 6)) return s.substr(i, fiscalDigits + 7);
    if (digitsAt(s, after, 2)) return s.substr(i, fiscalDigits + 3);
  }
  return {};
}

std::string yearText(const std::string& yearDigit) { return "202" + yearDigit + " (201" + yearDigit + ")"; }

struct AssessmentKind {
  char letter;
  const char* name;
};

constexpr std::array<AssessmentKind, 14> kAssessmentKinds{{
    {'A', "Loonbelasting naheffing"},
    {'B', "Omzetbelasting"},
    {'D', "Dividendbelasting"},
    {'E', "????????Dividendbelasting"},
    {'F', "Omzetbelasting naheffing"},
    {'H', "Inkomstenbelasting / premie volksverzekering"},
    {'K', "Vermogensbelasting"},
    {'L', "Loonbelasting"},
    {'M', "Motorrijtuigenbelasting"},
    {'O', "Omzetbelasting teruggaaf"},
    {'S', "Premie ziekenfondswet zelfstandigen"},
    {'V', "Vennootschapsbelasting"},
    {'W', "Zorgverzekeringswet (ZVW)"},
    {'Y', "Motorrijtuigenbelasting naheffing"},
}};

// The six fixed middle digits (positions 3 to 8) of the missing-digit search.
constexpr std::array<int, 6> kMiddleDigits{3, 4, 5, 6, 7, 8};

}  // namespace

BelastingdienstCHECKS::Period BelastingdienstCHECKS::applyPeriodRule(const std::string& code) {
  Period period;
  if (code.empty()) return period;
  // The value is the leading digits of the first two characters.
  int64_t value = 0;
  for (size_t i = 0; i < 2 && i < code.size() && isDigit(code[i]); ++i) value = value * 10 + (code[i] - '0');
  switch (code[0]) {
    case '0':
    case '1':
      period = {"M", value};
      sBELDperiodeNaam = "Maand";
      break;
    case '2':
    case '3':
      period = {"K", (value - 18) / 3};  // 21, 24, 27, 30 are the quarters 1 to 4
      sBELDperiodeNaam = "Kwartaal";
      break;
    case '4':
      period = {"Y", 1};
      sBELDperiodeNaam = "Jaar";
      break;
    case '7':
    case '8':
      period = {"W", value - 70};
      sBELDperiodeNaam = "Week";
      break;
    default:
      break;
  }
  return period;
}

int64_t BelastingdienstCHECKS::CalculateControlDigit(const std::string& digits) {
  int64_t sum = 0;
  int64_t weight = 2;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, ++weight) {
    sum += (isDigit(*it) ? *it - '0' : 0) * weight;
  }
  const int64_t remainder = sum % 11;
  return remainder <= 9 ? remainder : -1;
}

std::string BelastingdienstCHECKS::CalculateBetaalkenmerk(const std::string& digits) {
  // Only decimal digits make a reference: a sign, a decimal point or an exponent would
  // pass a general number test but give a "reference" that no payment can carry.
  if (digits.size() != 15 || !digitsAt(digits, 0, 15)) return "ERR";
  static constexpr std::array<int64_t, 10> kWeights{2, 4, 8, 5, 10, 9, 7, 3, 6, 1};
  int64_t sum = 0;
  size_t place = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, ++place) {
    sum += (*it - '0') * kWeights[place % kWeights.size()];
  }
  const int64_t r = sum % 11;
  const int64_t check = r <= 1 ? r : 11 - r;
  return std::to_string(check) + digits;
}

bool BelastingdienstCHECKS::bCHECKbetaalkenmerkGELDIG() {
  const std::string& s = sBELDbetaalkenmerk;
  if (s.size() != 16 || !digitsAt(s, 0, 16)) return false;
  return CalculateBetaalkenmerk(s.substr(1)) == s;
}

void BelastingdienstCHECKS::BELASTINGvanBetaalkenmerk() {
  sBELDbetaalkenmerk = withoutDotsAndSpaces(sBELDbetaalkenmerk);
  const std::string& ref = sBELDbetaalkenmerk;
  const std::string kind = midChars(ref, 10, 1);
  std::string subNumber = midChars(ref, 12, 2);
  std::string fiscal = midChars(ref, 2, 8);
  std::string yearDigit;
  std::string periodCode;
  const char k = kind.size() == 1 ? kind[0] : '\0';

  auto setKind = [this](const char* letter, const char* name) {
    sBELDsoortBEL = letter;
    sBELDsoortBELnaam = name;
  };
  switch (k) {
    case '0': setKind("A", "Loonbelasting naheffing"); break;
    case '1': setKind("B", "Omzetbelasting"); break;
    case '2': setKind("M", "Motorrijtuigenbelasting"); break;
    case '3': setKind("D", "Dividendbelasting"); break;
    case '4': setKind("E", "????????Dividendbelasting"); break;
    case '5': setKind("F", "Omzetbelasting naheffing"); break;
    case '6': setKind("L", "Loonbelasting"); break;
    case '7': setKind("H", "Inkomstenbelasting"); break;
    case '8':
    case '9': setKind("V", "Vennootschapsbelasting"); break;
    default: break;
  }
  switch (k) {
    case '0':
    case '1':
    case '5':
    case '6':
      yearDigit = midChars(ref, 11, 1);
      periodCode = midChars(ref, 14, 3);
      break;
    case '7': {
      // Income tax: the last digit is the sequence of the assessment and tells a
      // provisional one (1 to 5) from a final one.
      yearDigit = midChars(ref, 12, 1);
      subNumber = midChars(ref, 16, 1);
      const int64_t sequence = digitValue(subNumber);
      sBELDperiodeNaam = sequence > 0 && sequence < 6 ? "voorlopige" : "definitieve";
      periodCode = " ";
      break;
    }
    case '8':
    case '9':
      // Corporate tax carries only six digits of the fiscal number.
      fiscal = "**" + midChars(ref, 2, 6) + "*";
      yearDigit = midChars(ref, 8, 1);
      subNumber = midChars(ref, 16, 1);
      periodCode = midChars(ref, 12, 4);
      break;
    default:
      break;
  }

  bBELDerror = false;
  Period period;
  if (!periodCode.empty()) period = applyPeriodRule(periodCode);
  if (k != '8' && k != '9') {
    const int64_t check = CalculateControlDigit(fiscal);
    if (check < 0) {
      bBELDerror = true;
    } else {
      fiscal += static_cast<char>('0' + check);
    }
  }

  sBELDbelJaar = yearText(yearDigit);
  sBELDbelNR = fiscal + sBELDsoortBEL + subNumber;
  sBELDbsn = fiscal;
  sBELDperiodeType = period.type;
  sBELDperiode = tallymar::zeroPad(period.number, 2);
  if (k == '7') {
    sBELDaanslagnummer = fiscal + sBELDsoortBEL + yearDigit + "0" + tallymar::zeroPad(digitValue(subNumber), 2);
    sBELDvolgnr = subNumber;
  } else if (k == '8' || k == '9') {
    sBELDaanslagnummer = fiscal + sBELDsoortBEL + yearDigit + "0" + periodCode;
  }
}

void BelastingdienstCHECKS::BELASTINGvanAanslagnummer() {
  sBELDaanslagnummer = withoutDotsAndSpaces(sBELDaanslagnummer);
  const std::string& number = sBELDaanslagnummer;
  sBELDsoortBEL = midChars(number, 10, 1);
  const std::string fiscal = midChars(number, 1, 9);
  const std::string subNumber = midChars(number, 11, 2);
  const std::string yearDigit = midChars(number, 13, 1);
  const std::string periodCode = midChars(number, 14, 3);

  const Period period = applyPeriodRule(periodCode);
  sBELDbelJaar = yearText(yearDigit);
  if (sBELDsoortBEL.size() == 1) {
    const char letter = tallymar::toUpperAscii(sBELDsoortBEL)[0];
    for (const auto& kind : kAssessmentKinds) {
      if (kind.letter == letter) {
        sBELDsoortBEL = std::string(1, kind.letter);
        sBELDsoortBELnaam = kind.name;
        break;
      }
    }
  }
  sBELDbelNR = fiscal + sBELDsoortBEL + subNumber;
  sBELDbsn = fiscal;
  sBELDperiodeType = period.type;
  sBELDperiode = tallymar::zeroPad(period.number, 2);
}

void BelastingdienstCHECKS::ZoekBelastingNummerInSTRING(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text) {
    if (c != '.') plain += c;
  }
  const std::string_view s = plain;
  bFoundAanslagnummer = false;
  bFoundBetaalkenmerk = false;

  // A payment reference wins over an assessment number; among the assessment forms the
  // longest fiscal number wins, and the shorter ones get their leading zeros back.
  if (auto found = findSixteenDigits(s); !found.empty()) {
    bFoundBetaalkenmerk = true;
    sBELDbetaalkenmerk = std::string(found);
    return;
  }
  if (auto found = findGroupedReference(s); !found.empty()) {
    bFoundBetaalkenmerk = true;
    sBELDbetaalkenmerk = std::string(found);
    return;
  }
  static constexpr std::array<std::pair<size_t, const char*>, 3> kForms{{{9, ""}, {8, "0"}, {7, "00"}}};
  for (const auto& [digits, prefix] : kForms) {
    if (auto found = findAssessment(s, digits); !found.empty()) {
      bFoundAanslagnummer = true;
      sBELDaanslagnummer = prefix + std::string(found);
      return;
    }
  }
}

void BelastingdienstCHECKS::CalculateMissingDigits() {
  const auto& d = kMiddleDigits;
  const int middle = 7 * d[0] + 6 * d[1] + 5 * d[2] + 4 * d[3] + 3 * d[4] + 2 * d[5];
  std::string middleText;
  for (int digit : d) middleText += static_cast<char>('0' + digit);
  for (int i = 0; i <= 9; ++i) {
    for (int j = 0; j <= 9; ++j) {
      for (int k = 0; k <= 9; ++k) {
        if ((9 * i + 8 * j + middle - k) % 11 != 0) continue;
        // A fiscal number is personal data: it goes to the debug output only, which
        // stays silent unless debugging is switched on.
        std::string line = "Valid BSN: ";
        line += static_cast<char>('0' + i);
        line += static_cast<char>('0' + j);
        line += middleText;
        line += static_cast<char>('0' + k);
        tallymar::platform::debugLog(line);
      }
    }
  }
}
