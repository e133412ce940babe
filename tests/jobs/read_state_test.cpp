// A reader counts into the read state its job hands it, never into the run's
// totals: the run takes a file's counts in one place, once the file was read whole,
// and two files read in states of their own do not see each other's counts.
#include "store/job/read_state.h"

#include <algorithm>
#include <string>
#include <vector>

#include "jobs/format_registry.h"
#include "jobs/read_frame.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"
#include "support/format_fixtures.h"
#include "support/test_support.h"

using namespace tallymar::test;

namespace {

namespace codes = tallymar::jobs::codes;
using tallymar::jobs::Format;
using tallymar::jobs::StandardFormats;

class ReadStateTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }

  // Reads the fixture of `code` with its format's reader in `state`.
  tallymar::Outcome read(const std::string& code, tallymar::ReadState& state) {
    const fs::path file = home() / FixtureCopyName(code);
    fs::copy_file(fixture(FormatFixtures().at(code)), file, fs::copy_options::overwrite_existing);
    tallymar::Job job = ProgramJobReading(file);
    job.dataSet = dataSet();
    job.format = code;
    job.read = &state;
    return tallymar::jobs::ReadFile(*StandardFormats().find(code), job);
  }

  // The run so far: counters and an account standing from an earlier file.
  static void earlierFile() {
    tallymar::CurrentJob().run().iNTRYcount = 7;
    tallymar::CurrentJob().run().iDETAILcount = 7;
    tallymar::CurrentJob().run().sIBANread = {"NL02EARLIER0123456"};
  }
};

TEST_F(ReadStateTest, EveryReaderCountsIntoItsStateAndTheRunTakesItOnPublish) {
  for (const Format& format : StandardFormats().formats()) {
    if (!format.read) continue;
    SCOPED_TRACE(format.code);
    fs::remove(dataSet());
    createDataSet();
    earlierFile();
    tallymar::ReadState state;
    const tallymar::Outcome outcome = read(format.code, state);
    ASSERT_TRUE(outcome.done()) << outcome.message;
    // The reader went on from the run, in its state only.
    const int64_t rows = std::stoll(queryValue("SELECT COUNT(*) FROM Transactions"));
    EXPECT_EQ(state.details, 7 + rows);
    EXPECT_EQ(state.accounts.front(), "NL02EARLIER0123456");
    // A statement format numbers its entries and lists its accounts; a pain file's
    // rows belong to no account.
    if (!format.accountless) {
      EXPECT_GT(state.entries, 7);
      EXPECT_EQ(queryValue("SELECT MIN(CAST(NTRYcount AS INTEGER)) FROM Transactions"), "8");
      EXPECT_GT(state.accounts.size(), 1u);
    }
    EXPECT_FALSE(state.db.isOpen());
    EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, 7);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 7);
    EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, std::vector<std::string>{"NL02EARLIER0123456"});

    state.publish();
    EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, state.entries);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, state.details);
    EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, state.accounts);
  }
}

TEST_F(ReadStateTest, TwoFilesInStatesOfTheirOwnDoNotMix) {
  earlierFile();
  tallymar::ReadState first, second;
  ASSERT_TRUE(read(codes::kCamt053, first).done());
  const std::string firstRows = queryValue("SELECT COUNT(*) FROM Transactions");
  ASSERT_TRUE(read(codes::kMt940, second).done());
  const int64_t secondRows = std::stoll(queryValue("SELECT COUNT(*) FROM Transactions")) - std::stoll(firstRows);
  // Each counted its own file from where the run stood; the other's rows are not in it.
  EXPECT_EQ(first.details, 7 + std::stoll(firstRows));
  EXPECT_EQ(second.details, 7 + secondRows);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE FileName = 'in-20.sta' AND CAST(NTRYcount AS INTEGER) = 8"), "1");
  EXPECT_EQ(std::find(second.accounts.begin(), second.accounts.end(), first.accounts.back()), second.accounts.end());

  // A state that was not read whole is abandoned: the run keeps only what was published.
  first.publish();
  second.abandon();
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, first.details);
  EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, first.entries);
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, first.accounts);
}

}  // namespace
