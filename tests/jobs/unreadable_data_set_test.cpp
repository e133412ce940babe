// A data set that is no database: every export of the registry reports the failure and writes
// nothing; none ends as if it had written the data set.
#include <filesystem>

#include "jobs/format_registry.h"
#include "jobs/job_runner.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::jobs::JobRunner;

namespace {

class UnreadableDataSetTest : public StoreTest {};

TEST_F(UnreadableDataSetTest, EveryExportReportsTheFailureAndWritesNothing) {
  writeFile(dataSet(), std::string(5000, 'x'));
  RIVIruFUNCT::iBankSELECTED = 1;
  for (const tallymar::jobs::Format& format : tallymar::jobs::StandardFormats().formats()) {
    if (!format.write) continue;
    const std::string& code = format.code;
    SCOPED_TRACE(code);
    const fs::path target = home() / "out" / ("export." + code);
    fs::create_directories(target.parent_path());
    ErrorModule::ResetERROR();
    CAMTMT940::sBANKactie = std::string("WRITE");
    CAMTMT940::sBANKtype = code;
    CAMTMT940::fBankFiles = std::vector<fs::path>{target};
    EXPECT_EQ(JobRunner().Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Failed);
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(filesIn(target.parent_path()).empty());
  }
}

}  // namespace
