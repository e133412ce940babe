// The format registry is the one place a format is known: every registered format
// is recognised from a file of its own, read through its entry, and a format that
// is written comes back through its own entry when it is read again.
#include "jobs/format_registry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "jobs/format_detection.h"
#include "jobs/import_run.h"
#include "jobs/read_frame.h"
#include "jobs/write_frame.h"
#include "store/dataset/generiek.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_fixtures.h"
#include "support/test_support.h"
#include "support/xlsx_read.h"
#include "writers/workbook_html/export_support.h"

using namespace tallymar::test;
using tallymar::jobs::Format;
using tallymar::jobs::StandardFormats;

namespace {

// The file every written format is written from.
const char* const kSource = tallymar::jobs::codes::kCamt053;

class FormatRegistryTest : public StoreTest {
 protected:
  // Reads `file` through the entry its first bytes give into a fresh data set;
  // the entry, or nullptr when none was recognised.
  const Format* readThroughTheRegistry(const fs::path& file) {
    fs::remove(dataSet());
    createDataSet();
    ErrorModule::sErrorData.set({});
    ErrorModule::bIsError = false;
    ResetCounters();
    const Format* format = tallymar::jobs::DetectFile(StandardFormats(), file);
    if (!format) return nullptr;
    CAMTMT940::sBANKtype = format->code;
    CAMTMT940class facade;
    facade.fDatabase = dataSet();
    const tallymar::Outcome outcome = tallymar::jobs::ReadOneFile(StandardFormats(), facade, file, format->code);
    EXPECT_TRUE(outcome.done()) << format->code << ": " << outcome.message;
    EXPECT_NE(queryValue("SELECT COUNT(*) FROM Transactions"), "0") << format->code;
    return format;
  }

  static void ResetCounters() { tallymar::CurrentJob().run() = tallymar::RunTotals(); }

  tallymar::Outcome writeThroughTheRegistry(const Format& format, const fs::path& target) {
    CAMTMT940::fBankFiles = std::vector<fs::path>{target};
    CAMTMT940::sBANKtype = format.code;
    CAMTMT940class facade;
    return tallymar::jobs::WriteOneOutput(StandardFormats(), facade, format.code, target);
  }
};

TEST_F(FormatRegistryTest, EveryFormatIsRecognisedFromItsOwnFileAndReadThroughItsEntry) {
  // Each format a seeds file names is registered and read: a folder's table the
  // registry leaves out, or an entry the build dropped, is missed here.
  for (const auto& [code, file] : FormatFixtures()) {
    const Format* format = StandardFormats().find(code);
    ASSERT_NE(format, nullptr) << "a format with seeds that the registry lacks: " << code;
    EXPECT_TRUE(format->read) << code;
  }
  for (const Format& format : StandardFormats().formats()) {
    if (!format.read) continue;
    SCOPED_TRACE(format.code);
    auto fixtureOf = FormatFixtures().find(format.code);
    ASSERT_NE(fixtureOf, FormatFixtures().end()) << "a read format without a fixture";
    ASSERT_TRUE(format.detect) << "a read format that cannot be recognised";
    const fs::path file = home() / ("in" + fs::path(fixtureOf->second).extension().string());
    fs::copy_file(fixture(fixtureOf->second), file, fs::copy_options::overwrite_existing);
    EXPECT_EQ(readThroughTheRegistry(file), &format);
    EXPECT_FALSE(ErrorModule::bIsError) << format.code;
  }
}

TEST_F(FormatRegistryTest, EveryWrittenFormatComesBackThroughItsOwnEntry) {
  // A bank variant whose statements carry their own tags (99, "none chosen", writes
  // balances only).
  struct Variant {
    int64_t before = RIVIruFUNCT::iBankSELECTED.exchange(1);
    ~Variant() { RIVIruFUNCT::iBankSELECTED = before; }
  } variant;
  const fs::path source = home() / "source.xml";
  fs::copy_file(fixture(FormatFixtures().at(kSource)), source);
  for (const Format& format : StandardFormats().formats()) {
    if (!format.write) continue;
    SCOPED_TRACE(format.code);
    ASSERT_EQ(readThroughTheRegistry(source), StandardFormats().find(kSource));
    const fs::path target = outputs() / ("out." + format.extension);
    fs::remove(target);
    const tallymar::Outcome written = writeThroughTheRegistry(format, target);
    ASSERT_TRUE(written.done()) << written.message;
    ASSERT_GT(fs::file_size(target), 0u);
    // What is read as well as written is recognised as itself and read back.
    if (format.read) {
      EXPECT_EQ(readThroughTheRegistry(target), &format);
    }
  }
}

// Every detector over every fixture and every file of the shared corpus: where two
// formats take one file, the registry lists which goes first, and detection answers
// that one. A new format whose test overlaps another's files fails here until its
// precedence is listed, with its reason, in standard().
TEST(FormatDetectionOrder, WhereTwoFormatsTakeOneFileAListedPrecedenceDecides) {
  const tallymar::jobs::FormatRegistry& registry = StandardFormats();
  auto listed = [&registry](const std::string& first, const std::string& then) {
    for (const auto& p : registry.precedences())
      if (p.first == first && p.then == then) return true;
    return false;
  };
  std::vector<fs::path> folders = {fixture("")};
  if (auto corpus = corpusDir("")) folders.push_back(*corpus);
  size_t overlaps = 0;
  for (const fs::path& folder : folders)
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      std::string head = readFile(entry.path());
      head.resize(std::min(head.size(), tallymar::jobs::kDetectionBytes));
      std::vector<const Format*> taking;
      for (const Format& format : registry.formats())
        if (format.detect && format.detect(head)) taking.push_back(&format);
      const Format* detected = registry.detect(head);
      EXPECT_EQ(detected, taking.empty() ? nullptr : taking.front());
      for (const Format* other : taking) {
        if (other == detected) continue;
        ++overlaps;
        EXPECT_TRUE(listed(detected->code, other->code))
            << other->code << " takes the file as well as " << detected->code << ", and no precedence says which"
            << (listed(other->code, detected->code) ? " (one is listed, but detection ignores it)" : "");
      }
    }
  // The fixtures hold an MT942 report with its reference line, which the MT940 test takes too.
  EXPECT_GT(overlaps, 0u);
  if (folders.size() == 1) std::printf("shared corpus not present: the fixtures alone were checked\n");
}

// The order detection tries is the order the folders were added, but where a
// precedence says otherwise; a precedence that would go round in a circle, or
// names a format not registered, is refused and leaves the order as it was.
TEST(FormatDetectionOrder, APrecedenceMovesOneFormatBeforeAnotherWhereverItsFolderStands) {
  tallymar::jobs::FormatRegistry registry;
  auto takes = [](std::string mark) {
    return [mark](std::string_view head) { return head.find(mark) != std::string_view::npos; };
  };
  auto codesInOrder = [&registry] {
    std::string order;
    for (const Format& format : registry.formats()) order += format.code + " ";
    return order;
  };
  registry.add(std::vector<Format>{{.code = "A", .detect = takes("a")}, {.code = "B", .detect = takes("ab")}});
  registry.add(std::vector<Format>{{.code = "C", .detect = takes("c")}, {.code = "D", .detect = takes("b")}});
  EXPECT_EQ(tallymar::jobs::CodeOf(registry.detect("ab")), "A");
  registry.detectBefore("D", "A");
  registry.detectBefore("B", "D");
  EXPECT_EQ(codesInOrder(), "B D A C ");
  EXPECT_EQ(tallymar::jobs::CodeOf(registry.detect("ab")), "B");
  EXPECT_EQ(tallymar::jobs::CodeOf(registry.detect("a b")), "D");
  EXPECT_THROW(registry.detectBefore("A", "B"), std::logic_error);
  EXPECT_THROW(registry.detectBefore("A", "E"), std::logic_error);
  EXPECT_EQ(codesInOrder(), "B D A C ");
  EXPECT_EQ(registry.precedences().size(), 2u);
  // A writing side added later joins its reading side in its place.
  registry.add(Format{.code = "C", .write = [](const tallymar::Job&, tallymar::db::Connection&,
                                               tallymar::platform::AtomicFile*) { return tallymar::Status::Done; },
                      .writesParts = true});
  EXPECT_EQ(codesInOrder(), "B D A C ");
  EXPECT_TRUE(registry.find("C")->detect && registry.find("C")->write && registry.find("C")->writesParts);
}

TEST_F(FormatRegistryTest, TheWindowsChoicesAndTheCommandLineWordsAreTheRegistrysOwn) {
  for (const Format* format : StandardFormats().exports()) {
    SCOPED_TRACE(format->code);
    EXPECT_TRUE(format->write) << "an export choice that nothing writes";
    EXPECT_FALSE(format->dialogLabel.empty());
    EXPECT_FALSE(format->extension.empty());
    EXPECT_EQ(StandardFormats().findExportRadio(format->exportRadio), format);
  }
  for (const Format& format : StandardFormats().formats()) {
    if (format.outputType.empty()) continue;
    EXPECT_EQ(StandardFormats().findOutputType(format.outputType), &format);
    EXPECT_TRUE(format.write) << format.code;
  }
  EXPECT_EQ(StandardFormats().find(tallymar::jobs::kNotAFormat), nullptr);
}

// A name the tests give a code is the registry's format of that name: what it
// reads is called so in the summary, what it writes has its ending.
TEST_F(FormatRegistryTest, TheNamedCodesAreTheRegistrysFormatsOfThoseNames) {
  namespace codes = tallymar::jobs::codes;
  const struct {
    const char* code;
    const char* summaryKind;  // "" when it is not read
    const char* extension;    // "" when it is not written
  } named[] = {
      {codes::kCamt053, "CAMT52/53", "xml"},
      {codes::kOfx, "OFX", "ofx"},
      {codes::kMt940, "MT940", "txt"},
      {codes::kMt942, "MT942", ""},
      {codes::kCoda, "CODA", ""},
      {codes::kJson, "JSON", ""},
      {codes::kPain001, "PAIN001", ""},
      {codes::kPain008, "PAIN008", ""},
      {codes::kWorkbook, "", "xlsx"},
      {codes::kHtml, "", "htm"},
  };
  for (const auto& n : named) {
    SCOPED_TRACE(n.code);
    const Format* format = StandardFormats().find(n.code);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->summaryKind, n.summaryKind);
    EXPECT_EQ(static_cast<bool>(format->read), *n.summaryKind != '\0');
    EXPECT_EQ(format->extension, n.extension);
    EXPECT_EQ(static_cast<bool>(format->write), *n.extension != '\0');
  }
}

// Every reader stops when its own job is cancelled and keeps nothing of the file;
// a cancel of the job window, which is another job, does not stop it.
TEST_F(FormatRegistryTest, EveryReaderStopsOnItsOwnJobsCancelAndOnNoOtherOne) {
  for (const Format& format : StandardFormats().formats()) {
    if (!format.read) continue;
    SCOPED_TRACE(format.code);
    const fs::path file = home() / ("in" + fs::path(FormatFixtures().at(format.code)).extension().string());
    fs::copy_file(fixture(FormatFixtures().at(format.code)), file, fs::copy_options::overwrite_existing);
    for (const bool ownCancel : {true, false}) {
      fs::remove(dataSet());
      createDataSet();
      ResetCounters();
      std::atomic<bool> token{ownCancel};
      CAMTMT940::bCancel = !ownCancel;
      tallymar::JobContext context(token);
      tallymar::Job job;
      job.dataSet = dataSet();
      job.format = format.code;
      job.context = &context;
      job.input = file;
      const tallymar::Outcome outcome = tallymar::jobs::ReadFile(format, job);
      CAMTMT940::bCancel = false;
      EXPECT_EQ(outcome.cancelled(), ownCancel) << outcome.message;
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions") == "0", ownCancel);
    }
  }
}

// Two jobs, one after the other in one process, each with its own input, data set
// and output, while the program state names other files altogether: each reader
// and writer works on its job's files and never on the state's.
TEST_F(FormatRegistryTest, AJobsReaderAndWriterTakeTheirFilesFromTheJobAndNotFromTheProgramState) {
  const fs::path decoyOutput = home() / "decoy" / "out.file";
  CAMTMT940::fBankFiles = std::vector<fs::path>{decoyOutput};
  CAMTMT940::sBANKtype = std::string(tallymar::jobs::codes::kHtml);
  fs::remove(dataSet());
  const std::string stateDataSet = RIVIruFUNCT::DataSetFile().string();

  struct Run {
    const char* name;
    std::string format;  // read and written
    const char* fixture;
    const char* account;
  };
  const Run runs[] = {
      {"first", tallymar::jobs::codes::kCamt053, "camt/statement.xml", "NL91ABNA0417164300"},
      {"second", tallymar::jobs::codes::kMt940, "mt940/ing.sta", "NL69INGB0123456789"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const fs::path folder = home() / run.name;
    fs::create_directories(folder);
    tallymar::Job job;
    job.input = folder / "in.statement";
    job.dataSet = folder / "data.sqlite";
    job.output = folder / "out.statement";
    job.format = run.format;
    job.bankVariant = 1;
    fs::copy_file(fixture(run.fixture), job.input);
    CAMTMT940class creator;
    creator.fDatabase = job.dataSet;
    creator.CreateDatabase();
    ResetCounters();

    const Format* format = StandardFormats().find(run.format);
    ASSERT_NE(format, nullptr);
    tallymar::Outcome read = tallymar::jobs::ReadFile(*format, job);
    ASSERT_TRUE(read.done()) << read.message;
    EXPECT_NE(queryValue("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN = '" + std::string(run.account) + "'",
                         job.dataSet),
              "0");
    tallymar::Outcome written = tallymar::jobs::RunWrite(*format, job);
    ASSERT_TRUE(written.done()) << written.message;
    const std::string text = readFile(job.output);
    EXPECT_NE(text.find(run.account), std::string::npos);
    // The other run's account is in neither file.
    for (const Run& other : runs)
      if (&other != &run) {
        EXPECT_EQ(text.find(other.account), std::string::npos);
      }
  }
  EXPECT_FALSE(fs::exists(decoyOutput));
  EXPECT_FALSE(fs::exists(stateDataSet));
}

// What stands once in a written format's output for every row it writes; for the
// workbook, a row of its transactions sheet.
size_t writtenRows(const Format& format, const fs::path& output) {
  if (format.extension == "xlsx") {
    const int used = tallymar::test::xlsx::read(output).sheet("Mutaties").usedRows();
    return used > 0 ? static_cast<size_t>(used - 1) : 0;  // less the heading row
  }
  const std::map<std::string, std::string_view> perRow = {
      {"xml", "<Ntry>"}, {"txt", ":61:"}, {"ofx", "<STMTTRN>"}, {"htm", "<td class =\"alignC\">"}};
  auto marker = perRow.find(format.extension);
  if (marker == perRow.end()) {
    ADD_FAILURE() << "a written format this test cannot count the rows of: " << format.code;
    return 0;
  }
  const std::string text = readFile(output);
  size_t count = 0;
  for (size_t at = text.find(marker->second); at != std::string::npos; at = text.find(marker->second, at + 1)) ++count;
  return count;
}

// Every text of the output: the file's bytes, or a workbook's cells on every sheet.
std::string writtenText(const Format& format, const fs::path& output) {
  if (format.extension != "xlsx") return readFile(output);
  std::string text;
  for (const auto& sheet : tallymar::test::xlsx::read(output).sheets)
    for (const auto& [place, cell] : sheet.cells) text += cell.text + "\n";
  return text;
}

// A job that names its data set and leaves its scope and part size alone writes
// every row of its own data set into its one target, whatever the program state's
// scope leaves out (or cannot say), however small its part size, and whatever its
// own data set holds.
TEST_F(FormatRegistryTest, AJobsWriterTakesItsScopeAndPartSizeFromTheJobAndNotFromTheProgramState) {
  const std::string decoyAccount = "NL02DECO0000000001";
  // The program state's data set: another account, and a summary that names it.
  createDataSet();
  addTransaction({{"StmtIBAN", decoyAccount}, {"StmtElctrncSeqNb", "1"}, {"BookgDt", "1990-06-01"},
                  {"ValDt", "1990-06-01"}, {"CdtDbtInd", "CRDT"}, {"Amt", "1"}, {"StmtCcy", "EUR"}});
  CAMTMT940::SetBANKalgemeen("IBAN", decoyAccount);
  struct PartSize {
    int64_t before = RIVIruFUNCT::ISplitSET;
    ~PartSize() { RIVIruFUNCT::ISplitSET = before; }
  } partSize;
  struct NoPause {
    NoPause() { tallymar::exports::setQueryPause(std::chrono::milliseconds(0)); }
    ~NoPause() { tallymar::exports::setQueryPause(std::chrono::milliseconds(1000)); }
  } noPause;
  CAMTMT940::fBankFiles = std::vector<fs::path>{home() / "decoy" / "out.file"};

  tallymar::Job job;
  job.input = home() / "job" / "in.xml";
  job.dataSet = home() / "job" / "data.sqlite";
  job.format = kSource;
  job.bankVariant = 1;
  fs::create_directories(job.input.parent_path());
  fs::copy_file(fixture(FormatFixtures().at(kSource)), job.input);
  CAMTMT940class creator;
  creator.fDatabase = job.dataSet;
  creator.CreateDatabase();
  ResetCounters();
  const tallymar::Outcome read = tallymar::jobs::ReadFile(*StandardFormats().find(kSource), job);
  ASSERT_TRUE(read.done()) << read.message;
  const std::string jobAccount = queryValue("SELECT StmtIBAN FROM Transactions LIMIT 1", job.dataSet);
  const size_t jobRows = std::stoul(queryValue("SELECT COUNT(*) FROM Transactions", job.dataSet));
  ASSERT_GT(jobRows, 1u);

  // The program state's scope and workbook part size.
  const struct {
    const char* name;
    std::string scope;
    int64_t partSize;
  } states[] = {
      {"another account", RIVIruFUNCT::MakeMainFilter({decoyAccount}, false, false, "", ""), partSize.before},
      {"a period without the job's rows", RIVIruFUNCT::MakeMainFilter({}, true, true, "1990-01-01", "1990-12-31"),
       partSize.before},
      {"a scope that cannot be read", "1=1) OR (1=1|", partSize.before},
      {"parts of one row", "|", 1},
  };
  for (const auto& state : states) {
    RIVIruFUNCT::sMainFilter = state.scope;
    RIVIruFUNCT::ISplitSET = state.partSize;
    for (const Format& format : StandardFormats().formats()) {
      if (!format.write) continue;
      SCOPED_TRACE(std::string(state.name) + ", format " + format.code);
      const fs::path folder = home() / "out" / (state.name + format.code);
      fs::create_directories(folder);
      job.output = folder / ("out." + format.extension);
      CAMTMT940::sBANKtype = format.code;
      ErrorModule::sErrorData.set({});
      const tallymar::Outcome written = tallymar::jobs::RunWrite(format, job);
      ASSERT_TRUE(written.done()) << written.message << ::testing::PrintToString(ErrorModule::Rows());
      // The target alone: no part files beside it.
      size_t files = 0;
      for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path(), job.output);
        ++files;
      }
      EXPECT_EQ(files, 1u);
      EXPECT_EQ(writtenRows(format, job.output), jobRows);
      const std::string text = writtenText(format, job.output);
      EXPECT_NE(text.find(jobAccount), std::string::npos);
      EXPECT_EQ(text.find(decoyAccount), std::string::npos);
    }
  }
}

}  // namespace
