// The window tests need one application object for the whole run.
#include <QApplication>
#include <gtest/gtest.h>

#include "gui/hand_over.h"

namespace {

// Every window test starts with the window hand-over as the program starts with it,
// whatever the test before left there.
class FreshHandOver : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { RIVIruFUNCT::ResetHandOver(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHandOver);
  return RUN_ALL_TESTS();
}
