// The main of the test programs without windows.
#include <gtest/gtest.h>

#include "support/test_language.h"

int main(int argc, char** argv) {
  tallymar::test::SpeakTheProgramsOwnLanguage();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
