/*
 * Pins the Jaro-Winkler score at its ends, 0 and 1, and at worked values between them.
 */
#include <gtest/gtest.h>

#include "analyses/jaro_winkler.h"

namespace {

TEST(JaroWinklerTest, JaroWinklerKnownValues) {
  EXPECT_EQ(RIVIruFUNCT::JaroWinkler("Jansen", "JANSEN"), 1.0);
  EXPECT_EQ(RIVIruFUNCT::JaroWinkler("", ""), 1.0);
  EXPECT_EQ(RIVIruFUNCT::JaroWinkler("", "a"), 0.0);
  EXPECT_EQ(RIVIruFUNCT::JaroWinkler("ab", "ba"), 0.0);
  EXPECT_EQ(RIVIruFUNCT::JaroWinkler("a", "b"), 0.0);
  EXPECT_NEAR(RIVIruFUNCT::JaroWinkler("DIXON", "DICKSONX"), 0.81333, 1e-4);
  // The two shared leading letters lift 0.46667 by 2 * 0.1 * 0.53333, so the prefix bonus needs no
  // minimum score.
  EXPECT_NEAR(RIVIruFUNCT::JaroWinkler("ABCDEFGHIJ", "ABXXXXXXXX"), 0.57333, 1e-4);
  EXPECT_NEAR(RIVIruFUNCT::JaroWinkler("MARTHA", "MARHTA"), 0.96111, 1e-4);
  EXPECT_NEAR(RIVIruFUNCT::JaroWinkler("Soci\xC3\xA9t\xC3\xA9", "SOCI\xC3\x89T\xC3\x89"), 1.0, 1e-12);
}

}  // namespace
