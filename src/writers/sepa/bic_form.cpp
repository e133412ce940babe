/*
 * Tests the form of a BIC by length and position, on ASCII ranges, so lower case fails.
 */
#include "writers/sepa/bic_form.h"

#include <cstddef>

namespace tallymar {

bool looksLikeBic(std::string_view t) {
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Goes first: the tests below index up to t[7] unchecked.
  if (t.size() != 8 && t.size() != 11) return false;
  for (size_t i = 0; i < 6; ++i)
    if (!upper(t[i])) return false;
  if (!(upper(t[6]) || (t[6] >= '2' && t[6] <= '9'))) return false;
  if (!((upper(t[7]) && t[7] != 'O') || digit(t[7]))) return false;
  for (size_t i = 8; i < t.size(); ++i)
    if (!(upper(t[i]) || digit(t[i]))) return false;
  return true;
}

}  // namespace tallymar
