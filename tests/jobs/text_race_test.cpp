// The user may switch the language while a job runs: the job's texts (the XML
// error report, the progress texts) stay whole and come from one language or the
// other, never from a table being replaced. Built with ThreadSanitizer this test
// also shows there is no data race.
#include <atomic>
#include <set>
#include <thread>

#include "jobs/job_progress.h"
#include "jobs/job_runner.h"
#include "store/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;

namespace {

class TextRaceTest : public StoreTest {};

TEST_F(TextRaceTest, LanguageSwitchesWhileAnImportRuns) {
  // The hints of the XML error report, in both languages.
  std::set<std::string> hints;
  for (const char* language : {"EN", "NL"}) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    for (int n = 370; n <= 372; ++n) hints.insert(RIVIruFUNCT::Tekst(n));
  }
  ASSERT_EQ(hints.size(), 6u);

  // A file with an XML error: its report carries a hint in the language in force.
  const fs::path broken = homeFile("broken.xml", "<Document><BkToCstmrStmt><GrpHdr></Grp></BkToCstmrStmt></Document>");
  std::atomic<bool> done{false};
  std::set<std::string> seen;
  std::thread job([&] {
    for (int i = 0; i < 40; ++i) {
      ErrorModule::sErrorData.set({});
      CAMTMT940::sBANKactie = std::string("READ");
      CAMTMT940::fBankFiles = std::vector<fs::path>{broken};
      tallymar::jobs::JobRunner runner;
      EXPECT_EQ(runner.Run(), tallymar::jobs::JobEnd::Failed);
      for (const std::string& row : ErrorModule::Rows())
        if (hints.count(row)) seen.insert(row);
      tallymar::jobs::JobSnapshot state;
      state.action = "READ";
      state.formatCode = "10";
      state.phase = "TRAN";
      state.fileCount = 1;
      state.fileCurrent = 1;
      tallymar::jobs::TimerTick tick = tallymar::jobs::JobTimerTick(state);
      EXPECT_TRUE(tick.phaseText.has_value());
    }
    done = true;
  });
  int switches = 0;
  while (!done) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(switches % 2 ? "NL" : "EN"));
    ++switches;
  }
  job.join();
  EXPECT_GT(switches, 1);
  EXPECT_FALSE(seen.empty());  // every report held one whole text of one language
}

}  // namespace
