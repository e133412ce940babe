// The user may switch the language while a job runs: the job's texts (the XML
// error report, the progress texts) stay whole and come from one language or the
// other, never from a table being replaced: each text the job shows must be one
// of the whole texts of either language, so a torn text fails here in any build.
// Built with ThreadSanitizer this test also shows there is no data race.
#include <atomic>
#include <set>
#include <thread>

#include "jobs/format_registry.h"
#include "jobs/job_progress.h"
#include "jobs/job_runner.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
namespace codes = tallymar::jobs::codes;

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
  // The phase text of a CAMT import being read, in both languages.
  std::set<std::string> phaseTexts;
  for (const char* language : {"EN", "NL"}) {
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts(language));
    phaseTexts.insert(RIVIruFUNCT::Tekst(301));
  }
  ASSERT_EQ(phaseTexts.size(), 2u);

  // A file with an XML error: its report carries a hint in the language in force.
  const fs::path broken = homeFile("broken.xml", "<Document><BkToCstmrStmt><GrpHdr></Grp></BkToCstmrStmt></Document>");
  std::atomic<bool> done{false};
  std::thread job([&] {
    for (int i = 0; i < 40; ++i) {
      ErrorModule::sErrorData.set({});
      CAMTMT940::sBANKactie = std::string("READ");
      CAMTMT940::fBankFiles = std::vector<fs::path>{broken};
      tallymar::jobs::JobRunner runner;
      EXPECT_EQ(runner.Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Failed);
      // The report holds its hint once, whole: a row torn between two languages
      // (or read from a table being replaced) matches none of them.
      int wholeHints = 0;
      for (const std::string& row : ErrorModule::Rows()) wholeHints += static_cast<int>(hints.count(row));
      EXPECT_EQ(wholeHints, 1) << "run " << i;
      tallymar::jobs::JobSnapshot state;
      state.action = "READ";
      state.formatCode = codes::kCamt053;
      state.phase = "TRAN";
      state.fileCount = 1;
      state.fileCurrent = 1;
      tallymar::jobs::TimerTick tick = tallymar::jobs::JobTimerTick(state);
      ASSERT_TRUE(tick.phaseText.has_value());
      EXPECT_EQ(phaseTexts.count(*tick.phaseText), 1u) << *tick.phaseText;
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
}

}  // namespace
