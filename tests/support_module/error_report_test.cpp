#include "support/test_support.h"

#include "store/modules.h"
#include "support/error_module.h"

using namespace tallymar::test;

namespace {

class ErrorReportTest : public StoreTest {};

TEST_F(ErrorReportTest, ResetWritesSixHeaderRowsAndClearsTheFlag) {
  ErrorModule::bIsError = true;
  ErrorModule::AddERRORrow("old");
  ErrorModule::ResetERROR();
  ErrorModule::ResetERROR();
  auto rows = ErrorModule::Rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_FALSE(ErrorModule::bIsError);
  const std::string pad(32, ' ');
  EXPECT_EQ(rows[0], pad + "--- FOUTMELDING(EN) / ERROR(S) ---");
  EXPECT_EQ(rows[0].size(), 66u);
  EXPECT_EQ(rows[1], pad + "Tallymar 1.6");
  EXPECT_EQ(rows[2], pad + AXOSVersion::VersionString());
  EXPECT_EQ(rows[3], pad + "Darkmode uit");
  EXPECT_EQ(rows[4], "");
  EXPECT_EQ(rows[5], std::string(78, '-'));

  ErrorModule::SetDarkModeQuery([] { return true; });
  ErrorModule::ResetERROR();
  EXPECT_EQ(ErrorModule::Rows()[3], pad + "Darkmode aan");
  ErrorModule::SetDarkModeQuery(nullptr);
}

TEST_F(ErrorReportTest, RowsLoseLineBreaksAndNeverTouchTheFlag) {
  ErrorModule::ResetERROR();
  ErrorModule::AddERRORrow("");
  ErrorModule::AddERRORrow("\r\n\r\n");
  ErrorModule::AddERRORrow("x\r\ny\nz");
  auto rows = ErrorModule::Rows();
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[6], "");
  EXPECT_EQ(rows[7], "");
  EXPECT_EQ(rows[8], "xyz");
  EXPECT_FALSE(ErrorModule::bIsError);
}

TEST_F(ErrorReportTest, WriteFailureBlockNamesExportCodeErrorAndRow) {
  ErrorModule::ResetERROR();
  CAMTMT940::iBANKcurrent = 17;
  ErrorModule::AddWriteFailure("95", 28, "No space left on device", "Probeer het opnieuw.");
  auto rows = ErrorModule::Rows();
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 6, rows.end()),
            (std::vector<std::string>{"WRITE, BANKTYPE : 95", "",
                                      "Foutcode / naam        : 28  --->  No space left on device",
                                      "Regel / row                   : 17", "", "Probeer het opnieuw.", "",
                                      std::string(78, '-')}));
}

TEST(OsVersionTest, VersionTextHasTheReportForm) {
  std::string v = AXOSVersion::VersionString();
  EXPECT_EQ(v, "Linux " + std::to_string(AXOSVersion::MajorVersion()) + "." +
                   std::to_string(AXOSVersion::MinorVersion()) + " (" + AXOSVersion::BuildVersion() + ")");
  EXPECT_GT(AXOSVersion::MajorVersion(), 0);
}

}  // namespace
