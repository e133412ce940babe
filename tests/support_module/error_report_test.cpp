#include "support/test_support.h"

#include "store/database/db.h"
#include "store/job/job_frame.h"
#include "store/program/modules.h"
#include "support/error_module.h"

using namespace tallymar::test;

namespace {

class ErrorReportTest : public StoreTest {};

// The fault a job's frame makes of what `raise` throws.
tallymar::Fault faultOf(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    return tallymar::CurrentFault();
  }
  return {};
}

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

// Every failure, of a reader or a writer, is one block built from its Outcome: a
// row for each thing the Outcome knows, in one order, and a closing rule. A reader's
// and a writer's blocks are laid out each in their own way.
TEST_F(ErrorReportTest, EveryFailureBlockIsBuiltFromItsOutcome) {
  const std::string rule(78, '-');
  tallymar::CurrentJob().progress(17);
  tallymar::Outcome withDetails = tallymar::Outcome::Failed("mismatched tag", tallymar::Place{2, 19, 40, ""});
  withDetails.number = 7;
  withDetails.details = {"the bytes around it", ""};
  tallymar::Outcome withHint = tallymar::Outcome::Failed("the part file is in use");
  withHint.hint = "Close the workbook and export again.";
  tallymar::Outcome fullTemporaryFolder = tallymar::Outcome::Failed("the temporary folder is full");
  fullTemporaryFolder.number = 13;
  fullTemporaryFolder.hint = "Free space in the temporary folder.";
  struct Case {
    const char* label;
    std::string action, file;
    tallymar::Outcome outcome;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // An export's block is the writers' own: no file row, the error number always
      // (0 where there is none), the entry reached, what to do.
      {"a full disk under an export", "WRITE", "out.xml",
       ErrorModule::ExportFailure(28, "No space left on device", /*output=*/true),
       {"WRITE, BANKTYPE : 95", "", "Foutcode / naam        : 28  --->  No space left on device",
        "Regel / row                   : 17", "", ErrorModule::kWriteFailureHint, "", rule}},
      {"stored data an export cannot write", "WRITE", "out.xml",
       ErrorModule::ExportFailure(0, "Ongeldige datum / Invalid date", /*output=*/false),
       {"WRITE, BANKTYPE : 95", "", "Foutcode / naam        : 0  --->  Ongeldige datum / Invalid date",
        "Regel / row                   : 17", "", ErrorModule::kDataFailureHint, "", rule}},
      // What a writer raises: only a failure of the data it read gets the data's
      // explanation; one that says what to do keeps its own words.
      {"a statement the data set refused under an export", "WRITE", "out.xml",
       ErrorModule::ExportFailure(faultOf([] { throw tallymar::db::Error("disk I/O error", 10); })),
       {"WRITE, BANKTYPE : 95", "", "Foutcode / naam        : 10  --->  disk I/O error",
        "Regel / row                   : 17", "", ErrorModule::kDataFailureHint, "", rule}},
      {"an export's failure with a hint of its own", "WRITE", "out.xml",
       ErrorModule::ExportFailure(faultOf([&withHint] { throw tallymar::Failure(withHint); })),
       {"WRITE, BANKTYPE : 95", "", "Foutcode / naam        : 0  --->  the part file is in use",
        "Regel / row                   : 17", "", "Close the workbook and export again.", "", rule}},
      // A full temporary folder (the export's sort) stops it before any entry of its output.
      {"a full temporary folder under an export", "WRITE", "out.xml",
       ErrorModule::ExportFailure(faultOf([&fullTemporaryFolder] {
         throw tallymar::db::Error(fullTemporaryFolder, /*temporaryFolder=*/true);
       })),
       {"WRITE, BANKTYPE : 95", "", "Foutcode / naam        : 13  --->  the temporary folder is full",
        "Regel / row                   : 0", "", "Free space in the temporary folder.", "", rule}},
      {"a refusal worded for the user", "WRITE", "out.xml",
       ErrorModule::ExportFailure(faultOf([] { throw tallymar::Failure::Refusal("Choose an account."); })),
       {"WRITE, BANKTYPE : 95", "", "Foutcode / naam        : 0  --->  Choose an account.",
        "Regel / row                   : 17", rule}},
      {"an error number, a line and column and detail rows", "READ", "in.xml", withDetails,
       {"READ, BANKTYPE : 95", "", "Bestandnaam / filename  : in.xml", "Foutcode / naam             : 7  --->  mismatched tag",
        "Regel / kolom                  : 2    /   19", "", "the bytes around it", "", rule}},
      {"a line alone", "READ", "in.sta", tallymar::Outcome::Failed("cut short", tallymar::Place{9, -1, -1, ""}),
       {"READ, BANKTYPE : 95", "", "Bestandnaam / filename  : in.sta", "Fout / error            : cut short (regel / line 9)",
        rule}},
      {"an element alone, no message, no file", "READ", "", tallymar::Outcome::Failed("", tallymar::Place{-1, -1, -1, "Amt"}),
       {"READ, BANKTYPE : 95", "", "Fout / error            : unknown failure (Amt)", rule}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ErrorModule::ResetERROR();
    ErrorModule::AddFailure(c.action, "95", c.file, c.outcome);
    EXPECT_TRUE(ErrorModule::bIsError);
    const auto rows = ErrorModule::Rows();
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 6, rows.end()), c.rows);
  }
}

TEST(OsVersionTest, VersionTextHasTheReportForm) {
  std::string v = AXOSVersion::VersionString();
  EXPECT_EQ(v, "Linux " + std::to_string(AXOSVersion::MajorVersion()) + "." +
                   std::to_string(AXOSVersion::MinorVersion()) + " (" + AXOSVersion::BuildVersion() + ")");
  EXPECT_GT(AXOSVersion::MajorVersion(), 0);
}

}  // namespace
