// Where a refused entry stands: the line and column of its <Ntry>, named in the
// message and the failure's place, whatever the file's line ends, on one line or
// many, far into the file, with characters beyond ASCII before it.
#include <string>

#include "jobs/format_registry.h"
#include "jobs/read_frame.h"
#include "readers/camt/camt_formats.h"
#include "readers/camt/camt_reader.h"
#include "store/program/modules.h"
#include "support/test_support.h"

using namespace tallymar::test;

namespace {

class EntryPlaceTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }
  tallymar::Outcome readText(const std::string& bytes, size_t blockSize) {
    const fs::path file = home() / "input.xml";
    writeFile(file, bytes);
    tallymar::Format format = tallymar::readers::CamtFormat();
    format.read = [blockSize](const fs::path& input, tallymar::StatementSink& sink, const tallymar::Job& job) {
      return Camt053reader(job, blockSize).Read(input, sink);
    };
    tallymar::Job job;
    job.input = file;
    job.dataSet = dataSet();
    job.format = tallymar::jobs::codes::kCamt053;
    return tallymar::jobs::ReadFile(format, job);
  }
};

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const std::string kHead = "<Document><BkToCstmrStmt><Stmt><Id>S</Id>";
const std::string kTail = "</Stmt></BkToCstmrStmt></Document>";
const std::string kGood =
    "<Ntry><Amt Ccy=\"EUR\">1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>";
// An entry without its amount: refused.
const std::string kBad = "<Ntry><NtryRef>N-1</NtryRef><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>";

std::string repeated(const std::string& s, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += s;
  return all;
}

}  // namespace

TEST_F(EntryPlaceTest, ARefusedEntryIsNamedByTheLineAndColumnItStartsAt) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string oneLine = kDeclaration + kHead + kGood;
  struct Case {
    const char* what;
    std::string bytes;
    int64_t line, column;
  };
  const Case cases[] = {
      {"lines ending in LF", kDeclaration + "\n" + kHead + "\n" + kGood + "\n  " + kBad + kTail, 4, 3},
      {"lines ending in CR LF", kDeclaration + "\r\n" + kHead + "\r\n" + kGood + "\r\n\t" + kBad + kTail, 4, 2},
      {"lines ending in CR", kDeclaration + "\r" + kHead + "\r\r" + kGood + "\r   " + kBad + kTail, 5, 4},
      // A byte order mark is one character; everything else on the line is ASCII.
      {"one line after a byte order mark", bom + oneLine + kBad + kTail, 1,
       1 + 1 + static_cast<int64_t>(oneLine.size())},
      // After the declaration every byte is a column of its own.
      {"characters beyond ASCII before it on its line",
       kDeclaration + "\n<Document><BkToCstmrStmt><Stmt><Id>\xC3\xA9t\xC3\xA9</Id>" + kBad + kTail, 2,
       1 + static_cast<int64_t>(std::string("<Document><BkToCstmrStmt><Stmt><Id>\xC3\xA9t\xC3\xA9</Id>").size())},
      // Without a declaration (no '?' anywhere) a character is one column.
      {"characters beyond ASCII in a file without a declaration",
       "<Document><BkToCstmrStmt><Stmt><Id>\xC3\xA9t\xC3\xA9</Id>" + kBad + kTail, 1,
       1 + static_cast<int64_t>(std::string("<Document><BkToCstmrStmt><Stmt><Id>ete</Id>").size())},
      {"after thousands of entries, line ends split between blocks",
       kDeclaration + "\r\n" + kHead + "\r\n" + repeated(kGood + "\r\n", 3000) + " " + kBad + kTail, 3003, 2},
  };
  for (const Case& c : cases) {
    for (size_t block : {size_t{61}, Camt053reader::kBlockSize}) {
      SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
      const tallymar::Outcome outcome = readText(c.bytes, block);
      ASSERT_TRUE(outcome.failed());
      EXPECT_EQ(outcome.place.line, c.line);
      EXPECT_EQ(outcome.place.column, c.column);
      EXPECT_NE(outcome.message.find("regel / line " + std::to_string(c.line) + ": <Ntry> 'N-1' zonder <Amt>"),
                std::string::npos)
          << outcome.message;
    }
  }
}
