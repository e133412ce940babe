#include "writers/sepa/bic_lookup.h"

#include <array>
#include <utility>

#include "platform/encoding.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "writers/sepa/dutch_bank_codes.h"

namespace SEPAtoolsMOD {

namespace {

// The bytes of characters [from, from + count) of UTF-8 text, counted from 0; what
// exists of them when the text ends earlier.
std::string_view characters(std::string_view text, size_t from, size_t count) {
  size_t pos = 0;
  for (size_t i = 0; i < from && pos < text.size(); ++i) tallymar::platform::decodeUtf8(text, pos);
  size_t start = pos;
  for (size_t i = 0; i < count && pos < text.size(); ++i) tallymar::platform::decodeUtf8(text, pos);
  return text.substr(start, pos - start);
}

}  // namespace

std::string sBIClookup(std::string_view iban) {
  if (!tallymar::textEqualsIgnoreCase(characters(iban, 0, 2), "NL")) return std::string(kNoBIC);
  std::string_view code = characters(iban, 4, 4);
  for (const DutchBankCode& bank : kDutchBankCodes)
    if (tallymar::textEqualsIgnoreCase(code, bank.code)) return std::string(bank.bic);
  return std::string(kNoBIC);
}

}  // namespace SEPAtoolsMOD
