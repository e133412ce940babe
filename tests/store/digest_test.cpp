#include "store/values/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/statements/ledger.h"

namespace {

using tallymar::Digester;
using tallymar::TextDigest;

std::string shown(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += "[" + std::string(t.c_str()) + "/" + std::to_string(t.size()) + "]";
  return out;
}

TextDigest digestOf(const std::vector<std::string>& texts) {
  Digester d;
  for (const std::string& t : texts) d.text(t);
  return d.done();
}

// A key is its texts one after another: texts that split, end or pad the same bytes
// otherwise are other keys, at every size a text is fed by (short, one word, past
// one word, its last word overlapping the one before).
TEST(DigestTest, TextsThatDifferAnywhereNeverDigestAlike) {
  const std::vector<std::vector<std::string>> keys = {
      {},
      {""},
      {"", ""},
      {"a"},
      {std::string("a\0", 2)},
      {std::string("\0a", 2)},
      {"ab", "c"},
      {"a", "bc"},
      {"abc"},
      {"abc", ""},
      {"", "abc"},
      {"1234567"},
      {"12345678"},
      {"123456789"},
      {"12345678", "9"},
      {"1234567", "89"},
      {"223456789"},
      {"123456780"},
      {"1234567890123456"},
      {"123456789012345"},
      {"12345678901234567"},
      {"1234567890123456", "7"},
      {"12345678", "12345678"},
      {std::string("12345678") + std::string("\x04\0\0\0\0\0\0\0", 8) + "12345678"},
      {"NL01BANK0000000001", "EUR", "2024-03-05"},
      {"NL01BANK0000000001", "EUR2024-03-05"},
      {"NL01BANK0000000001EUR", "2024-03-05"},
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(digestOf(keys[i]), digestOf(keys[i])) << shown(keys[i]);
    for (size_t j = i + 1; j < keys.size(); ++j)
      EXPECT_NE(digestOf(keys[i]), digestOf(keys[j])) << shown(keys[i]) << " " << shown(keys[j]);
  }
  EXPECT_EQ(TextDigest::of("2024-03-05"), digestOf({"2024-03-05"}));
}

// Numbers and digests are fed whole, in order; each half of a digest counts.
TEST(DigestTest, NumbersAndDigestsCountInTheirOrder) {
  const TextDigest one = TextDigest::of("one"), two = TextDigest::of("two");
  const TextDigest keys[] = {
      Digester().number(1).number(2).done(),
      Digester().number(2).number(1).done(),
      Digester().number(1).done(),
      Digester().number(1).number(2).number(0).done(),
      Digester().digest(one).digest(two).done(),
      Digester().digest(two).digest(one).done(),
      Digester().digest(one).done(),
      Digester().digest({one.a, two.b}).done(),
      Digester().digest({two.a, one.b}).done(),
  };
  for (size_t i = 0; i < std::size(keys); ++i)
    for (size_t j = i + 1; j < std::size(keys); ++j) EXPECT_NE(keys[i], keys[j]) << i << " " << j;
}

// A statement's rows digest in their stored order: the same rows in another order,
// or one row more, are another statement's.
TEST(DigestTest, RowsDigestInTheirOrder) {
  tallymar::RowsDigest ab, ba, abb, again;
  ab.add(1, 2);
  ab.add(3, 4);
  ba.add(3, 4);
  ba.add(1, 2);
  abb = ab;
  abb.add(3, 4);
  again.add(1, 2);
  again.add(3, 4);
  EXPECT_EQ(ab, again);
  EXPECT_NE(ab, ba);
  EXPECT_NE(ab, abb);
  EXPECT_NE(tallymar::contentKey(ab, {}), tallymar::contentKey(ba, {}));
  EXPECT_NE(tallymar::contentKey(ab, {}), tallymar::contentKey({}, ab));
  EXPECT_EQ(tallymar::contentKey(ab, {}), tallymar::contentKey(again, {}));
}

}  // namespace
