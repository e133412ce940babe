// IBAN check digits by the ISO 7064 MOD 97-10 remainder, the first valid IBAN in a
// free text, and a Dutch IBAN composed from a bank code and an account number.
//
// The check works on the text exactly as given: nothing is trimmed or upper-cased, so
// blanks and lower-case letters take part in the number with their own character
// codes. That keeps the analyses honest about how an IBAN was stored; the free-text
// search is the forgiving one.
#include "analyses/iban.h"

#include <array>
#include <string_view>

#include "analyses/char_positions.h"
#include "platform/encoding.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace {

struct CountryLength {
  const char* code;
  int64_t length;
};

constexpr std::array<CountryLength, 44> kIbanLengths{{
    {"AD", 24}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22}, {"CH", 21},
    {"CY", 28}, {"CZ", 24}, {"DE", 22}, {"DK", 18}, {"EE", 20}, {"ES", 24}, {"FI", 18}, {"FR", 27},
    {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GR", 27}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IS", 26},
    {"IT", 27}, {"LI", 21}, {"LT", 20}, {"LU", 20}, {"LV", 21}, {"MC", 27}, {"ME", 22}, {"MT", 31},
    {"NL", 18}, {"NO", 15}, {"PL", 28}, {"PT", 25}, {"RO", 24}, {"RS", 22}, {"SE", 24}, {"SI", 19},
    {"SK", 24}, {"SM", 27}, {"TR", 26}, {"UA", 29},
}};

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Byte offset of the next place at or after `from` where two letters (either case) are
// followed by two digits; npos when there is none. Multi-byte characters never hold
// ASCII bytes, so a byte scan finds the same places as a character scan.
size_t findCountryAndCheck(std::string_view s, size_t from) {
  for (size_t i = from; i + 4 <= s.size(); ++i) {
    if (isAsciiLetter(s[i]) && isAsciiLetter(s[i + 1]) && isAsciiDigit(s[i + 2]) && isAsciiDigit(s[i + 3])) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string IBANclass::sPosalfabet(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    char32_t cp = tallymar::platform::decodeUtf8(text, pos);
    if (cp == 0xFFFD && pos - start == 1) cp = static_cast<unsigned char>(text[start]);  // a stray byte
    if (cp >= '0' && cp <= '9') {
      out += static_cast<char>(cp);
    } else {
      out += std::to_string(static_cast<int64_t>(cp) - 55);
    }
  }
  return out;
}

int64_t IBANclass::iMODBIGNUMBER(const std::string& digits, int64_t divisor) {
  // Unsigned arithmetic: with a divisor of 0 the value is never reduced and wraps
  // around like a 64-bit register instead of being undefined.
  uint64_t remainder = 0;
  for (char c : digits) {
    const uint64_t value = isAsciiDigit(c) ? static_cast<uint64_t>(c - '0') : 0;
    const uint64_t next = remainder * 10 + value;
    remainder = divisor == 0 ? next : static_cast<uint64_t>(static_cast<int64_t>(next) % divisor);
  }
  return static_cast<int64_t>(remainder);
}

std::string IBANclass::Repeat(const std::string& text, int64_t count) { return tallymar::repeatText(text, count); }

int64_t IBANclass::iBepaalIBANLengte(const std::string& countryCode) {
  const std::string code = tallymar::toUpperAscii(countryCode);
  for (const auto& entry : kIbanLengths) {
    if (code == entry.code) return entry.length;
  }
  return 0;
}

bool IBANclass::bIBANvalid() {
  using tallymar::analyses::midChars;
  sCountryISO = midChars(sIBAN, 1, 2);
  const int64_t stated = tallymar::leadingInteger(midChars(sIBAN, 3, 2));
  const std::string rest = midChars(sIBAN, 5, 100);
  const std::string number = sPosalfabet(rest + sCountryISO + "00");
  return 98 - iMODBIGNUMBER(number, 97) == stated;
}

std::string IBANclass::sZoekIBAN(const std::string& text) {
  sIBAN.clear();
  // An IBAN written in groups or broken over lines becomes one run of characters;
  // tabs and other white space still separate.
  std::string joined;
  joined.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\r' && c != '\n') joined += c;
  }
  const std::string_view s = joined;
  size_t at = findCountryAndCheck(s, 0);
  while (at != std::string_view::npos) {
    const int64_t length = iBepaalIBANLengte(std::string(s.substr(at, 2)));
    if (length > 4) {
      const size_t end = tallymar::analyses::advanceChars(s, at, static_cast<size_t>(length));
      if (end != std::string_view::npos) {
        sIBAN = std::string(s.substr(at, end - at));
        if (bIBANvalid()) return sIBAN;
      }
    }
    sIBAN.clear();
    // The next candidate may overlap this one: the search goes on after the four
    // characters that matched, not after the whole candidate.
    at = findCountryAndCheck(s, at + 4);
  }
  return sIBAN;
}

void IBANclass::calcIBAN() {
  if (!tallymar::textEqualsIgnoreCase(sCountryISO, "NL") || sBIC.empty()) return;
  const int64_t length = static_cast<int64_t>(tallymar::analyses::charCount(sBBAN));
  const std::string account = Repeat("0", 10 - length) + sBBAN;
  const std::string bank = tallymar::analyses::midChars(sBIC, 1, 4);
  const int64_t check = 98 - iMODBIGNUMBER(sPosalfabet(bank + account + sCountryISO + "00"), 97);
  sIBAN = sCountryISO + tallymar::zeroPad(check, 2) + bank + account;
}
