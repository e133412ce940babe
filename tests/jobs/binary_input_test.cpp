// A text statement file that holds binary content or a line no statement format
// writes is refused where that is met, by every reader of text, and the data set of
// the run before stays.
#include <algorithm>
#include <string>

#include "jobs/job_runner.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;

namespace {
class BinaryInputTest : public StoreTest {};
}  // namespace

TEST_F(BinaryInputTest, TextFormatsRefuseANulByteAndAnOverlongLine) {
  const char* formats[] = {"mt940/rabobank.sta", "mt940/mt942.sta", "other/statement.cod", "other/statement.ofx"};
  // Each damage lies on the file's last line, behind what detection looks at.
  struct Damage {
    const char* label;
    std::string (*apply)(const std::string& text, size_t lastLine);
    std::string refusal;  // followed by " op regel / at line <the last line>," except when padded
  };
  const Damage damages[] = {
      // A real file padded with zeros (the shape of a file cut from a disk image).
      {"padded with zeros", [](const std::string& t, size_t) { return t + std::string(3 << 20, '\0'); },
       "binary content (NUL byte)"},
      {"a NUL byte on its last line",
       [](const std::string& t, size_t last) {
         std::string out = t;
         out.insert(last + 1, 1, '\0');
         return out;
       },
       "binary content (NUL byte)"},
      {"a last line of two megabytes",
       [](const std::string& t, size_t last) {
         std::string out = t;
         out.insert(last, std::string(2 << 20, 'A'));
         return out;
       },
       "line too long"},
  };
  for (const char* format : formats) {
    std::string text = readFile(fixture(format));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    text += "\n";
    const size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
    const std::string lineNumber = std::to_string(std::count(text.begin(), text.begin() + lastLine, '\n') + 1);
    for (const Damage& d : damages) {
      SCOPED_TRACE(std::string(format) + ", " + d.label);
      const fs::path file = homeFile("in/" + fs::path(format).filename().string(), d.apply(text, lastLine));
      fs::remove(dataSet());
      createDataSet();
      addTransaction({{"StmtIBAN", "MARK"}});
      const std::string before = readFile(dataSet());
      ErrorModule::ResetERROR();
      tallymar::CurrentJob().keepNotes(0);
      CAMTMT940::sBANKactie = std::string("READ");
      CAMTMT940::fBankFiles = std::vector<fs::path>{file};
      tallymar::jobs::JobRunner runner;
      EXPECT_EQ(runner.Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Failed);
      std::string said = tallymar::CurrentJob().messages();
      for (const std::string& row : ErrorModule::Rows()) said += row + "\n";
      EXPECT_NE(said.find(d.refusal), std::string::npos) << said;
      if (std::string(d.label) != "padded with zeros") {
        EXPECT_NE(said.find(d.refusal + " op regel / at line " + lineNumber + ","), std::string::npos) << said;
      }
      EXPECT_TRUE(readFile(dataSet()) == before);
    }
  }
}
