// MT940 and OFX exports of a small data set, compared byte for byte with files
// written out by hand; statement numbering, scope, line cutting, date fallbacks and
// failures.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/clock.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"
#include "writers/statements/export_output.h"

using namespace tallymar::test;
namespace fs = std::filesystem;

namespace {

// Splits on CRLF pairs only, so a lone CR or LF stays inside its line and makes a comparison with
// expected lines fail. An output that ends in CRLF gives no empty last entry, and empty bytes give
// no lines at all: "a\r\nb" becomes "a" and "b", and so does "a\r\nb\r\n". Tests that must prove
// the line endings themselves therefore look at the raw bytes as well.
std::vector<std::string> crlfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  // What follows the last CRLF counts as a line of its own, so an unterminated tail shows up in
  // the comparison instead of being dropped.
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// Compared whole with the sixth error row, in both directions: the failures marked `io` must show
// exactly this text and the others must not. A change of one character in the writers' message has
// to be made here too.
const std::string kIoText =
    "Er is een fout ontstaan bij het schrijven naar het outputbestand. Oorzaak kan zijn dat er geen rechten zijn om "
    "te schrijven in de betreffende map/folder of dat de schijf vol is. Probeer het bestand op een andere locatie op "
    "te slaan.";

}  // namespace

// Runs the MT940 and OFX writers against a data set in the test's home folder. The writers take
// their input from program-wide state (the target in fBankFiles, the scope, the settings, the
// clock), so a test first fills the data set, then sets that state, then exports. The helpers read
// back target_ whatever fBankFiles says; a test that points the export elsewhere has to read that
// file itself.
class WriterTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The run is pinned to 5 March 2024, 09:07:02. tm counts years from 1900 and months from zero,
    // hence 2 for March. mktime takes the fields as local time, so the local day is the same in
    // every time zone, and tm_isdst of -1 leaves it to the library whether summer time applies.
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 9;
    tm.tm_min = 7;
    tm.tm_sec = 2;
    tm.tm_isdst = -1;
    const auto pinned = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // The lambda holds its own copy of the time, because it is called long after SetUp has
    // returned.
    tallymar::platform::setClockForTesting([pinned] { return pinned; });
    target_ = home() / "out" / "export.sta";
    // The folder must be there before an export; a missing folder is a failure case of its own
    // further down.
    fs::create_directories(target_.parent_path());
    CAMTMT940::fBankFiles = std::vector<fs::path>{target_};
  }
  // The clock and the cancel flag are program-wide and would carry over into the next test;
  // CancelledExportLeavesNoFile ends with the flag still set.
  void TearDown() override {
    tallymar::platform::setClockForTesting({});
    CAMTMT940::bCancel = false;
    StoreTest::TearDown();
  }

  void useSettings(const std::string& type, const std::string& counter) {
    // The database is opened here only while its file is absent, so a test can call this before
    // every export in a loop and just put the two values back. That matters because an export may
    // move the counter on.
    if (!fs::exists(RIVIruFUNCT::DBfolderALG)) RIVIruFUNCT::OpenSettingsDatabase();
    RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", type);
    RIVIruFUNCT::SetALGEMEEN("AFSCHRNR", counter);
  }

  // Two accounts, three statements: sequence numbers 2 and 10 of one account (2
  // comes first), a detail row, a row without value date, a row without direction,
  // a statement without a balance row, a debit opening balance, text with "/", "&",
  // "<" and non-ASCII characters.
  // With `inExportOrder` the same rows are stored in the order the export writes them.
  void buildFixture(bool inExportOrder = false) {
    // Both balances go in before the entries, and the statement with number 10 gets none, so its
    // opening balance cannot come from a balance row of its own.
    createDataSet();
    addBalance({{"StmtIBAN", "NL20INGB0001234567"}, {"Tp", "PRCD"}, {"StmtElctrncSeqNb", "1"},
                {"Dt", "2024-03-01"}, {"Amt", "12.3"}, {"CdtDbtInd", "DBIT"}, {"Ccy", "EUR"}});
    addBalance({{"StmtIBAN", "NL91ABNA0417164300"}, {"Tp", "PRCD"}, {"StmtElctrncSeqNb", "2"},
                {"Dt", "2024-03-04"}, {"Amt", "1234.5"}, {"CdtDbtInd", "CRDT"}, {"Ccy", "EUR"}});
    addTransaction({{"StmtIBAN", "NL20INGB0001234567"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                    {"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-02"}, {"CdtDbtInd", "DBIT"}, {"Amt", "12.5"},
                    {"Details", "false"}, {"PartyNm", "A&B <Co>"}, {"PartyIBAN", "NL02RABO0123456789"},
                    {"PartyBIC", "RABONL2U"}, {"Ustrd", "Factuur 17"}});
    // The three entries of the second account are kept as lambdas so that both storage orders hold
    // identical rows; a change to a row then reaches both variants. The entry of the first account
    // is stored ahead of them in either case.
    const auto interest = [this] {
      addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "10"}, {"StmtCcy", "EUR"},
                      {"BookgDt", "2024-04-01"}, {"ValDt", "2024-04-02"}, {"Amt", "7"}, {"PartyNm", "Bank"},
                      {"Ustrd", "Rente"}, {"AddtlNtryInf", "Q1"}});
    };
    const auto rent = [this] {
      addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "2"}, {"StmtCcy", "EUR"},
                      {"BookgDt", "2024-03-05"}, {"ValDt", "2024-03-06"}, {"CdtDbtInd", "CRDT"}, {"Amt", "1234.5"},
                      {"PartyNm", " Jansen/Zn"}, {"PartyIBAN", "NL39RABO0300065264"}, {"PartyBIC", "RABONL2U"},
                      {"Ustrd", "Huur café €"}, {"AddtlNtryInf", "Ref 1"}});
    };
    // Details is "true" here, and such a row counts with AmtDtlsAmt, as in the query of the
    // round-trip test: 100.25, not 999. The two amounts lie far apart so that a mix-up changes the
    // entry and the balances visibly.
    const auto instalment = [this] {
      addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "2"}, {"StmtCcy", "EUR"},
                      {"BookgDt", "2024-03-05"}, {"CdtDbtInd", "DBIT"}, {"Details", "true"}, {"Amt", "999"},
                      {"AmtDtlsAmt", "100.25"},
                      {"Ustrd", "Termijn 3 van 12 voor project Noord/Zuid, factuur 2024-0042, zie bijlage"}});
    };
    if (inExportOrder) {
      // By value date, the row without one first.
      instalment();
      rent();
      interest();
    } else {
      // Stored against the export order: statement 10 before statement 2, and within statement 2
      // the entry valued on 6 March before the one that only has its booking date of 5 March. The
      // writer has to sort to reach the expected files.
      interest();
      rent();
      instalment();
    }
  }

  // Returns whatever lies at target_ after the run and does not look at the error state. After a
  // failed export that can be the file of an earlier one, so callers check ErrorModule::bIsError
  // themselves.
  std::string exportMt940(int64_t layout) {
    FormatCalls().WriteMT940(layout);
    return readFile(target_);
  }
  // Writes to the same target_ as exportMt940, so each export replaces the result of the one
  // before; a test that needs both must keep the first text.
  std::string exportOfx() {
    FormatCalls().WriteOFX();
    return readFile(target_);
  }

  fs::path target_;
};

// The fixture has three statements, so a layout that takes numbers from the counter uses 41, 42
// and 43 and leaves 44 as the next one. The other layouts must leave 41 behind.
TEST_F(WriterTest, Mt940LayoutsMatchHandWrittenFiles) {
  buildFixture();
  // Layouts 1, 2, 3 and 6 number their statements from the counter; the others do not touch it.
  const struct {
    int64_t layout;
    const char* golden;
    const char* counterAfter;
  } cases[] = {{1, "layout1.sta", "44"}, {2, "layout2.sta", "44"}, {3, "layout3.sta", "44"},
               {4, "layout4.sta", "41"}, {5, "layout5.sta", "41"}, {6, "layout6.sta", "44"},
               {99, "layout99.sta", "41"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    // The counter goes back to 41 for each layout; otherwise layout 2 would start at 44 and differ
    // from its expected file.
    useSettings("A", "41");
    // Clears the finished mark of the previous round, so that isFinished below speaks for this
    // export alone.
    tallymar::CurrentJob().unfinished();
    EXPECT_EQ(exportMt940(c.layout), readFile(fixture(std::string("writers/mt940_ofx/") + c.golden)));
    EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNR"), c.counterAfter);
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_EQ(tallymar::CurrentJob().phase(), "TRAN");
    // Progress counts transaction rows, not statements: the fixture holds four rows in three
    // statements, and the detail row counts as one like the rest.
    EXPECT_EQ(tallymar::CurrentJob().announced(), 4);
    EXPECT_EQ(tallymar::CurrentJob().current(), 4);
    EXPECT_FALSE(ErrorModule::bIsError);
  }
}

// The fixture's "é" and "€" take two and three bytes in UTF-8 but one byte each in Windows-1252
// (E9 and 80), so the byte comparison also settles the encoding.
TEST_F(WriterTest, OfxMatchesHandWrittenFileInWindows1252) {
  buildFixture();
  EXPECT_EQ(exportOfx(), readFile(fixture("writers/mt940_ofx/export.ofx")));
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_EQ(tallymar::CurrentJob().current(), 4);
  EXPECT_FALSE(ErrorModule::bIsError);
}

// Holds the exports of rows that need no sorting to the very files used for the unsorted fixture.
// The counter starts at 41 because those files were numbered from there.
TEST_F(WriterTest, RowsStoredInExportOrderAreReadAsStoredWithTheSameResult) {
  buildFixture(/*inExportOrder=*/true);
  useSettings("A", "41");
  EXPECT_EQ(exportMt940(1), readFile(fixture("writers/mt940_ofx/layout1.sta")));
  EXPECT_EQ(exportOfx(), readFile(fixture("writers/mt940_ofx/export.ofx")));
  EXPECT_FALSE(ErrorModule::bIsError);
}

// The tag counts towards the 65 characters: 4 + 61 fills one line, 4 + 62 leaves one character for
// the next, and 4 + 126 = 130 fills two. In layout 1, 27 + 363 = 390 fills six lines exactly, and
// one character more goes over the cap.
TEST_F(WriterTest, InformationTextIsCutInto65CharacterLines) {
  // Layout 2 writes ":86:" and the remittance text; layout 1 wraps it in keywords
  // (27 characters) and caps the whole at 390 characters.
  const struct {
    int64_t layout;
    std::string remittance;
    std::vector<size_t> lineLengths;  // in characters
    bool capped;
  } cases[] = {
      {2, std::string(61, 'x'), {65}, false},
      {2, std::string(62, 'x'), {65, 1}, false},
      {2, std::string(126, 'x'), {65, 65}, false},
      {2, std::string(127, 'x'), {65, 65, 1}, false},
      // Characters, not bytes: 62 two-byte letters still make 65 + 1.
      {2, [] { std::string s; for (int i = 0; i < 62; ++i) s += "é"; return s; }(), {65, 1}, false},
      {1, std::string(363, 'x'), {65, 65, 65, 65, 65, 65}, false},
      {1, std::string(364, 'x'), {65, 65, 65, 65, 65, 65}, true},
  };
  for (const auto& c : cases) {
    // The size is in bytes, so the case of 62 two-byte letters is traced as 2/124 and cannot be
    // confused with the case of 62 plain ones.
    SCOPED_TRACE(std::to_string(c.layout) + "/" + std::to_string(c.remittance.size()));
    // Each case needs a data set with its own single entry; rows left from the previous case would
    // add further information lines.
    fs::remove(dataSet());
    createDataSet();
    addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                    {"BookgDt", "2024-03-05"}, {"ValDt", "2024-03-05"}, {"CdtDbtInd", "CRDT"}, {"Amt", "1"},
                    {"Ustrd", c.remittance}});
    auto lines = crlfLines(exportMt940(c.layout));
    // With a single entry, everything from the first ":86:" line up to the closing balance is that
    // entry's text, continuation lines included. This would no longer hold with a second entry in
    // the data set.
    auto first = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind(":86:", 0) == 0; });
    auto last = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind(":62F:", 0) == 0; });
    ASSERT_TRUE(first != lines.end() && last != lines.end());
    std::vector<std::string> info(first, last);
    std::vector<size_t> lengths;
    std::string joined;
    for (const auto& l : info) {
      size_t chars = 0;
      // Counts the bytes that begin a UTF-8 character and passes over continuation bytes, whose
      // top two bits are 10. For "é" (C3 A9) only C3 counts.
      for (unsigned char ch : l) chars += (ch & 0xC0) != 0x80;
      lengths.push_back(chars);
      joined += l;
    }
    EXPECT_EQ(lengths, c.lineLengths);
    const std::string full = c.layout == 2 ? ":86:" + c.remittance : ":86:/CNTP//////REMI/USTD//" + c.remittance + "/";
    // Joining the lines must give back the text, so the cut neither loses nor adds a character.
    // When capped, the first 389 characters stay and the 390th is a slash, so that the field still
    // ends with its closing "/".
    EXPECT_EQ(joined, c.capped ? full.substr(0, 389) + "/" : full);
  }
}

// Two statements of the same day are exported under different numbering types. Type A, in either
// case, gives each statement a number and moves the counter from 41 to 43; with G and B both
// statements carry 41 and the counter stays. The width and the "/1" belong to the layout, not to
// the type: layout 3 writes three digits, layouts 1, 2 and 6 write five.
TEST_F(WriterTest, StatementNumberingFollowsTheNumberingType) {
  createDataSet();
  for (const char* seq : {"10", "2"})
    addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", seq}, {"StmtCcy", "EUR"},
                    {"BookgDt", "2024-03-05"}, {"CdtDbtInd", "CRDT"}, {"Amt", "1"}});
  const struct {
    int64_t layout;
    const char* type;
    std::vector<std::string> numberLines;
    const char* counterAfter;
  } cases[] = {
      {1, "A", {":28:00041", ":28:00042"}, "43"},
      {1, "a", {":28:00041", ":28:00042"}, "43"},
      {3, "A", {":28C:041", ":28C:042"}, "43"},
      {6, "G", {":28:00041/1", ":28:00041/1"}, "41"},
      {2, "B", {":28:00041/1", ":28:00041/1"}, "41"},
      // SNS writes the statement's own sequence number and leaves the counter alone;
      // statements of one day go out in the order of their numbers (2 before 10).
      {5, "A", {":28C:2", ":28C:10"}, "41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.layout) + c.type);
    useSettings(c.type, "41");
    std::vector<std::string> numbers;
    // The prefix without its closing colon catches both ":28:" and ":28C:", as the layouts differ
    // in the tag they use.
    for (const auto& l : crlfLines(exportMt940(c.layout)))
      if (l.rfind(":28", 0) == 0) numbers.push_back(l);
    EXPECT_EQ(numbers, c.numberLines);
    EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNR"), c.counterAfter);
  }
  // An export that fails after numbering two statements hands out no numbers.
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "30"}, {"StmtCcy", "EUR"},
                  {"BookgDt", "2024-13-01"}, {"CdtDbtInd", "CRDT"}, {"Amt", "1"}});
  // The entry just added has month 13 and no value date to fall back on. Its statement comes after
  // the two good ones, so numbers have already been given out when the export fails; the stored
  // counter must still be 41 afterwards.
  useSettings("A", "41");
  FormatCalls().WriteMT940(1);
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_EQ(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNR"), "41");
}

// Statements are told apart by the text of their number, so "7" holds 1 and 3 March and "07" holds
// 2 March alone. "07" ends first and is written first: it opens at 0 and closes at 1,00. "7" then
// opens at that 1,00, dated the day before its first entry (29 February), and closes at 3,00 after
// two entries.
TEST_F(WriterTest, SequenceNumbersEqualAsNumbersButNotAsTextFormSeparateStatements) {
  createDataSet();
  const char* rows[][2] = {{"7", "2024-03-01"}, {"07", "2024-03-02"}, {"7", "2024-03-03"}};
  for (auto& r : rows)
    addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", r[0]}, {"StmtCcy", "EUR"},
                    {"BookgDt", r[1]}, {"ValDt", r[1]}, {"CdtDbtInd", "CRDT"}, {"Amt", "1"}});
  // Each statement whole, by its last day; without balances the second carries on
  // from the first.
  EXPECT_EQ(crlfLines(exportMt940(99)),
            (std::vector<std::string>{":940:", ":60F:C240301EUR0,00", ":62F:C240302EUR1,00", ":940:",
                                      ":60F:C240229EUR1,00", ":62F:C240303EUR3,00"}));
}

// The account named with an apostrophe must be found as it stands, although a quote would end a
// text in SQL.
TEST_F(WriterTest, ScopeValuesAreBoundAndThePeriodLimitsTheSummary) {
  createDataSet();
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                  {"BookgDt", "2024-03-01"}, {"ValDt", "2024-03-01"}, {"CdtDbtInd", "CRDT"}, {"Amt", "10"}});
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                  {"BookgDt", "2024-03-15"}, {"ValDt", "2024-03-15"}, {"CdtDbtInd", "DBIT"}, {"Amt", "5"}});
  addTransaction({{"StmtIBAN", "NL'01"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"}, {"BookgDt", "2024-03-15"},
                  {"ValDt", "2024-03-15"}, {"CdtDbtInd", "CRDT"}, {"Amt", "3"}});

  // The period leaves out the credit of 10 on 1 March, so the summary line has to read one debit,
  // no credits, 5,00 and 0,00. Had it been taken over the whole account, the credit would show in
  // it.
  RIVIruFUNCT::sMainFilter =
      RIVIruFUNCT::MakeMainFilter({"NL91ABNA0417164300"}, false, true, "2024-03-10", "2024-03-31");
  auto lines = crlfLines(exportMt940(1));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ":25:NL91ABNA0417164300EUR"), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind(":61:", 0) == 0; }), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ":86:/SUM/1/0/5,00/0,00/"), 1);

  // Replaces the earlier scope, which would otherwise still apply to the OFX export.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL'01"}, false, false, "", "");
  lines = crlfLines(exportOfx());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "          <ACCTID>NL'01"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "            <TRNAMT>3.00"), 1);
  EXPECT_FALSE(ErrorModule::bIsError);
}

// Each case gives one statement with one entry. The first has a value date that is no calendar day
// (30 February), which counts as no date, so the booking date takes over. In the ":61:" line the
// value date comes first with its year and the booking day follows without it: 240305 and 0305.
// The opening balance is dated one day earlier, 240304.
TEST_F(WriterTest, EveryDateFieldIsWrittenFromTheFallbacks) {
  // The chosen date, else the other one, else the statement's creation date, else the
  // day of the run (5 March 2024): no line of either format has an empty date.
  const struct {
    const char* valDt;
    const char* bookgDt;
    const char* created;
    const char* openingLine;
    const char* entryLine;  // layout 2
    const char* closingLine;
    const char* dtPosted;
  } cases[] = {
      {"2024-02-30", "2024-03-05", "", ":60F:C240304EUR0,00", ":61:2403050305C1,00N526NONREF", ":62F:C240305EUR1,00",
       "<DTPOSTED>20240305120000"},
      {"2024-03-07", "", "", ":60F:C240306EUR0,00", ":61:2403070307C1,00N526NONREF", ":62F:C240307EUR1,00",
       "<DTPOSTED>20240307120000"},
      {"", "", "2024-03-02T09:00:00+01:00", ":60F:C240301EUR0,00", ":61:2403020302C1,00N526NONREF",
       ":62F:C240302EUR1,00", "<DTPOSTED>20240302120000"},
      {"", "", "", ":60F:C240304EUR0,00", ":61:2403050305C1,00N526NONREF", ":62F:C240305EUR1,00",
       "<DTPOSTED>20240305120000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.valDt) + "/" + c.bookgDt + "/" + c.created);
    fs::remove(dataSet());
    createDataSet();
    addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                    {"BookgDt", c.bookgDt}, {"ValDt", c.valDt}, {"StmtCreDtTm", c.created}, {"CdtDbtInd", "CRDT"},
                    {"Amt", "1"}});
    EXPECT_EQ(crlfLines(exportMt940(99)), (std::vector<std::string>{":940:", c.openingLine, c.closingLine}));
    auto layout2 = crlfLines(exportMt940(2));
    EXPECT_EQ(std::count(layout2.begin(), layout2.end(), c.entryLine), 1);
    auto ofx = crlfLines(exportOfx());
    // OFX lines are indented by their depth, so the blanks go first and a tag can be looked for at
    // the start of the line.
    auto trimmed = [](std::string s) { return s.erase(0, s.find_first_not_of(' ')); };
    std::vector<std::string> body;
    for (auto& l : ofx) body.push_back(trimmed(l));
    // Each tag must occur once with exactly 14 characters behind it, the length of a date and time
    // such as 20240305120000. An empty or shortened date changes the length and is not counted.
    for (const char* tag : {"<DTSTART>", "<DTEND>", "<DTASOF>", "<DTPOSTED>", "<DTAVAIL>"})
      EXPECT_EQ(std::count_if(body.begin(), body.end(),
                              [&](const std::string& l) { return l.rfind(tag, 0) == 0 && l.size() == strlen(tag) + 14; }),
                1)
          << tag;
    EXPECT_EQ(std::count(body.begin(), body.end(), c.dtPosted), 1);
    EXPECT_FALSE(ErrorModule::bIsError);
  }
}

TEST_F(WriterTest, RowsSortByTheDateTheyAreWrittenWithAndBalancesAgreeWithTheCamtExport) {
  // The second row has no value date: it stands at its booking date, after the
  // first row, and is counted once.
  createDataSet();
  addBalance({{"StmtIBAN", "NL91ABNA0417164300"}, {"Tp", "PRCD"}, {"StmtElctrncSeqNb", "1"}, {"Dt", "2024-03-09"},
              {"Amt", "0"}, {"CdtDbtInd", "CRDT"}, {"Ccy", "EUR"}});
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                  {"BookgDt", "2024-03-12"}, {"CdtDbtInd", "CRDT"}, {"Amt", "0.5"}, {"Ustrd", "second"}});
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                  {"BookgDt", "2024-03-10"}, {"ValDt", "2024-03-10"}, {"CdtDbtInd", "CRDT"}, {"Amt", "100"},
                  {"Ustrd", "first"}});
  // Rows now go by value date. The entry of 0.50 has none and takes its booking date, 12 March, so
  // it follows the 100 of 10 March although it was stored first. Starting from 0, every format
  // must close on 100.50.
  RIVIruFUNCT::bUSEvalDT = true;
  useSettings("A", "1");
  EXPECT_EQ(crlfLines(exportMt940(2)),
            (std::vector<std::string>{"ABNANL2A", "940", "ABNANL2A", ":20:ABN AMRO BANK NV", ":25:NL91ABNA0417164300",
                                      ":28:00001/1", ":60F:C240309EUR0,00", ":61:2403100310C100,00N526NONREF",
                                      ":86:first", ":61:2403120312C0,50N526NONREF", ":86:second",
                                      ":62F:C240312EUR100,50", "-"}));
  auto ofx = crlfLines(exportOfx());
  EXPECT_EQ(std::count(ofx.begin(), ofx.end(), "          <BALAMT>100.50"), 1);
  EXPECT_EQ(std::count(ofx.begin(), ofx.end(), "          <DTEND>20240312120000"), 1);

  // Points the export at a file of its own, so the helpers, which read target_, are of no use for
  // this last step.
  CAMTMT940::fBankFiles = std::vector<fs::path>{home() / "export.xml"};
  FormatCalls().WriteCAMT053(99);
  // The searched text runs across the line break into the next element, which ties the amount to
  // its direction: 100.50 as a credit. The amount alone could also match an entry or a debit
  // balance.
  EXPECT_NE(readFile(home() / "export.xml").find("<Amt Ccy=\"EUR\">100.50</Amt>\r\n\t\t\t\t<CdtDbtInd>CRDT"),
            std::string::npos);
  EXPECT_FALSE(ErrorModule::bIsError);
}

// Line breaks stand in the account, the name, the counterparty account and both free texts,
// followed by what would pass for a closing balance, an entry or a message end. Each CR and each
// LF must come out as a blank, so "Jansen\r\nBV" has two blanks in it.
TEST_F(WriterTest, LineBreaksInStoredTextCannotEndALineOrForgeARecord) {
  createDataSet();
  addTransaction({{"StmtIBAN", "NL91ABNA0417164300\r\n:62F:C240305EUR1,00\r\n-"}, {"StmtElctrncSeqNb", "1"},
                  {"StmtCcy", "EUR"}, {"BookgDt", "2024-03-05"}, {"ValDt", "2024-03-05"}, {"CdtDbtInd", "CRDT"},
                  {"Amt", "1"}, {"PartyNm", "Jansen\r\nBV"}, {"PartyIBAN", "NL39RABO0300065264\n"},
                  {"Ustrd", "Factuur 1\n:61:2403050305D999999,99N526NONREF\r\n:86:x"}, {"AddtlNtryInf", "a\rb"}});
  // In layout 1 the 65-character cut puts the forged ":61:" at the start of a
  // continuation line.
  for (int64_t layout : {1, 2, 3, 4, 5, 6, 99}) {
    SCOPED_TRACE(layout);
    useSettings("A", "41");
    const std::string bytes = exportMt940(layout);
    // CR only before LF, LF only after CR.
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Checked on the raw bytes, since crlfLines would hide a lone CR or LF inside a line. The
      // index is tested against the length before the neighbour is read.
      if (bytes[i] == '\r') {
        ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << i;
      }
      if (bytes[i] == '\n') {
        ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << i;
      }
    }
    auto lines = crlfLines(bytes);
    auto starting = [&](const char* tag) {
      return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(tag, 0) == 0; });
    };
    // Exactly one entry and one closing balance may begin a line. Layout 99 writes balances only,
    // hence no ":61:" there, and a line of just "-" ends the message in layouts 2 and 6 alone.
    EXPECT_EQ(starting(":61:"), layout == 99 ? 0 : 1);
    EXPECT_EQ(starting(":62F:"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "-"), layout == 2 || layout == 6 ? 1 : 0);
  }
  // The information text keeps its words, a blank for each line break, and its
  // 65-character lines.
  auto lines = crlfLines(exportMt940(2));
  // The file ends with the closing balance and the "-" line, so the two lines before those are the
  // entry's text. The first is full at 65 characters, which is why the amount is cut after
  // "D99999".
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end() - 2),
            (std::vector<std::string>{":86:NL39RABO0300065264  Jansen  BV Factuur 1 :61:2403050305D99999",
                                      "9,99N526NONREF  :86:x a b"}));

  const std::string ofx = exportOfx();
  for (size_t i = 0; i < ofx.size(); ++i) {
    if (ofx[i] != '\r' && ofx[i] != '\n') continue;
    // A CR must be followed directly by LF; an LF met here has no CR before it and fails as well.
    // The extra step of the index passes over the LF of a good pair.
    ASSERT_EQ(ofx.substr(i, 2), "\r\n") << i;
    ++i;
  }
  auto ofxLines = crlfLines(ofx);
  EXPECT_EQ(std::count(ofxLines.begin(), ofxLines.end(), "            <NAME>Jansen  BV"), 1);
  EXPECT_EQ(std::count(ofxLines.begin(), ofxLines.end(),
                       "            <MEMO>NL39RABO0300065264  Factuur 1 :61:2403050305D999999,99N526NONREF  :86:x"),
            1);
  EXPECT_FALSE(ErrorModule::bIsError);
}

// One row that names a currency settles it for the whole statement: SEK stands on the first row's
// statement too, which closes at 2 - 0.50 = 1,50. The last account has no currency and no opening
// balance, so it goes from 0 to a debit of 3,00 in the record's dollars.
TEST_F(WriterTest, CurrencyComesFromTheStatementElseFromTheDataSetRecord) {
  // CH: its balance names CHF. SE: its second row names SEK. US: nothing names one,
  // the data set's record says USD.
  createDataSet();
  addBalance({{"StmtIBAN", "CH9300762011623852957"}, {"Tp", "PRCD"}, {"StmtElctrncSeqNb", "1"},
              {"Dt", "2024-03-04"}, {"Amt", "10"}, {"CdtDbtInd", "CRDT"}, {"Ccy", "CHF"}});
  addTransaction({{"StmtIBAN", "CH9300762011623852957"}, {"StmtElctrncSeqNb", "1"}, {"BookgDt", "2024-03-05"},
                  {"ValDt", "2024-03-05"}, {"CdtDbtInd", "CRDT"}, {"Amt", "1"}});
  addTransaction({{"StmtIBAN", "SE4550000000058398257466"}, {"StmtElctrncSeqNb", "1"}, {"BookgDt", "2024-03-05"},
                  {"ValDt", "2024-03-05"}, {"CdtDbtInd", "CRDT"}, {"Amt", "2"}});
  addTransaction({{"StmtIBAN", "SE4550000000058398257466"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "SEK"},
                  {"BookgDt", "2024-03-06"}, {"ValDt", "2024-03-06"}, {"CdtDbtInd", "DBIT"}, {"Amt", "0.5"}});
  addTransaction({{"StmtIBAN", "US64SVBKUS6S3300958879"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", ""},
                  {"BookgDt", "2024-03-05"}, {"ValDt", "2024-03-05"}, {"CdtDbtInd", "DBIT"}, {"Amt", "3"}});
  CAMTMT940::SetBANKalgemeen("Currency", "USD");
  useSettings("A", "1");
  auto lines = crlfLines(exportMt940(1));
  std::vector<std::string> tagged;
  for (const auto& l : lines)
    if (l.rfind(":25:", 0) == 0 || l.rfind(":60F:", 0) == 0 || l.rfind(":62F:", 0) == 0) tagged.push_back(l);
  EXPECT_EQ(tagged, (std::vector<std::string>{
                        ":25:CH9300762011623852957CHF", ":60F:C240304CHF10,00", ":62F:C240305CHF11,00",
                        ":25:SE4550000000058398257466SEK", ":60F:C240304SEK0,00", ":62F:C240306SEK1,50",
                        ":25:US64SVBKUS6S3300958879USD", ":60F:C240304USD0,00", ":62F:D240305USD3,00"}));
  // Read back, every account keeps its currency and its balances.
  TempDir again;
  // The data set calls work in the folder named by this global, so it has to change before
  // createDataSet; otherwise the reader would not get an empty data set of its own.
  RIVIruFUNCT::fappDATA = again.path();
  createDataSet();
  FormatCalls reader;
  reader.fDatabase = again / "data.sqlite";
  reader.fFile = target_;
  // Starts the import with empty totals, as a job of its own, instead of those left by the export.
  tallymar::CurrentJob().run() = tallymar::RunTotals();
  reader.ReadMT940(false);
  EXPECT_EQ(query("SELECT DISTINCT StmtIBAN, StmtCcy FROM Transactions ORDER BY 1", again / "data.sqlite"),
            (std::vector<std::vector<std::string>>{{"CH9300762011623852957", "CHF"},
                                                   {"SE4550000000058398257466", "SEK"},
                                                   {"US64SVBKUS6S3300958879", "USD"}}));
  // Back to the first data set before the OFX exports below; without this they would write the
  // data set just read back, where every row already names its currency.
  RIVIruFUNCT::fappDATA = home();

  // Exports anew at each call, so the second call sees the changed record. The currency is what
  // follows the first ">" of the line.
  auto curdef = [&] {
    std::vector<std::string> found;
    for (const auto& l : crlfLines(exportOfx()))
      if (l.find("<CURDEF>") != std::string::npos) found.push_back(l.substr(l.find('>') + 1));
    return found;
  };
  EXPECT_EQ(curdef(), (std::vector<std::string>{"CHF", "SEK", "USD"}));
  // Without a record either, the data set counts as EUR, as the main window takes it.
  CAMTMT940::SetBANKalgemeen("Currency", "");
  EXPECT_EQ(curdef(), (std::vector<std::string>{"CHF", "SEK", "EUR"}));
}

// A missing folder stops the export before any row, hence row 0. A folder that bears the target's
// name gets in the way only after the single entry has been handled, hence row 1. The unusable
// booking date fails because the value date, 30 February, cannot replace it; in the other cases
// the booking date is valid and the value date does no harm.
TEST_F(WriterTest, FailuresAreReportedAndLeaveNoFileBehind) {
  enum Kind { kMissingFolder, kTargetIsFolder, kInvalidDate, kNoTable, kUnreadableScope };
  const struct {
    const char* name;
    Kind kind;
    bool ofx;
    const char* errorNumber;  // nullptr: not checked
    const char* row;          // "Regel / row" value
    bool io;
  } cases[] = {
      // An export that stops before its first row names row 0, never the row an
      // earlier job left in the progress (5 here).
      {"mt940 missing folder", kMissingFolder, false, "2", "0", true},
      {"ofx missing folder", kMissingFolder, true, "2", "0", true},
      {"mt940 target is a folder", kTargetIsFolder, false, "21", "1", true},
      {"ofx target is a folder", kTargetIsFolder, true, "21", "1", true},
      {"mt940 invalid date", kInvalidDate, false, "0", "0", false},
      {"ofx invalid date", kInvalidDate, true, "0", "0", false},
      {"mt940 no table", kNoTable, false, nullptr, "0", false},
      {"ofx unreadable scope", kUnreadableScope, true, "0", "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dataSet());
    createDataSet();
    addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                    {"BookgDt", c.kind == kInvalidDate ? "2024-13-01" : "2024-03-05"}, {"ValDt", "2024-02-30"},
                    {"CdtDbtInd", "CRDT"}, {"Amt", "1"}});
    fs::path target = target_;
    // An earlier case may have left a folder with contents at this name, which a plain remove
    // would refuse, so the whole tree goes.
    fs::remove_all(target);
    writeFile(target, "earlier export");
    if (c.kind == kMissingFolder) target = home() / "missing" / "export.sta";
    if (c.kind == kTargetIsFolder) {
      fs::remove(target);
      fs::create_directories(target / "inside");
    }
    if (c.kind == kNoTable) query("DROP TABLE Transactions");
    // The unreadable scope closes a bracket it never opened and must end in an error. Every other
    // case sets an empty scope, which also clears the one before.
    RIVIruFUNCT::sMainFilter = std::string(c.kind == kUnreadableScope ? "1=1) OR (1=1|" : "");
    CAMTMT940::fBankFiles = std::vector<fs::path>{target};
    CAMTMT940::sBANKtype = std::string(c.ofx ? "11" : "20");
    tallymar::CurrentJob().progress(5);
    tallymar::CurrentJob().unfinished();
    // The error flag and its rows outlast a run, so they are emptied here; otherwise a case could
    // pass on the error of the case before.
    ErrorModule::bIsError = false;
    ErrorModule::sErrorData.set({});

    c.ofx ? FormatCalls().WriteOFX() : FormatCalls().WriteMT940(1);

    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_TRUE(ErrorModule::bIsError);
    auto rows = ErrorModule::Rows();
    // The writers' eight rows; an error without a number shows 0.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], std::string("WRITE, BANKTYPE : ") + (c.ofx ? "11" : "20"));
    EXPECT_EQ(rows[1], "");
    const std::string errorPrefix =
        "Foutcode / naam        : " + (c.errorNumber ? std::string(c.errorNumber) + "  --->  " : std::string());
    // Only the beginning is compared, since the system's own wording follows the number. Without
    // an expected number just the label is checked.
    EXPECT_EQ(rows[2].rfind(errorPrefix, 0), 0u) << rows[2];
    EXPECT_EQ(rows[3], std::string("Regel / row                   : ") + c.row);
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(rows[5] == kIoText, c.io) << rows[5];
    EXPECT_EQ(rows[6], "");
    EXPECT_EQ(rows[7], std::string(78, '-'));
    // Nothing half-written: an earlier file stays as it was, no temporary file remains.
    if (c.kind == kTargetIsFolder) {
      EXPECT_TRUE(fs::is_directory(target));
    } else if (c.kind == kMissingFolder) {
      EXPECT_FALSE(fs::exists(target.parent_path()));
    } else {
      EXPECT_EQ(readFile(target), "earlier export");
    }
    // Counts files in the usual output folder, where a temporary file would show as one too many.
    // The earlier export is the one file expected, also when the target was in the missing folder;
    // when the target is itself a folder, no file is left.
    EXPECT_EQ(filesIn(target_.parent_path()).size(), c.kind == kTargetIsFolder ? 0u : 1u);
  }
}

// Without a data set there is nothing to read: nothing is written, the earlier file
// stays and the job ends. (A data set whose scope holds no statement writes the
// format's empty file: see BalanceOnlyOutputsTest.)
TEST_F(WriterTest, NoDataSetWritesNothing) {
  // No data set is created in this test, so the writers meet an empty home folder.
  writeFile(target_, "earlier export");
  for (bool ofx : {false, true}) {
    tallymar::CurrentJob().unfinished();
    ofx ? FormatCalls().WriteOFX() : FormatCalls().WriteMT940(1);
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_EQ(readFile(target_), "earlier export");
  }
}

TEST_F(WriterTest, CancelledExportLeavesNoFile) {
  buildFixture();
  for (bool ofx : {false, true}) {
    // Set again for each writer, so the second does not depend on how the first leaves the flag.
    // No earlier file exists here, so the target must be absent afterwards, and a cancelled export
    // does not count as an error.
    CAMTMT940::bCancel = true;
    tallymar::CurrentJob().unfinished();
    ofx ? FormatCalls().WriteOFX() : FormatCalls().WriteMT940(3);
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_FALSE(fs::exists(target_));
    EXPECT_TRUE(filesIn(target_.parent_path()).empty());
    EXPECT_FALSE(ErrorModule::bIsError);
  }
}

TEST(WriterHelpers, TextFunctions) {
  EXPECT_EQ(FormatCalls::sSpatie(0), "");
  // Two blanks per level: three levels give six.
  EXPECT_EQ(FormatCalls::sSpatie(3), "      ");

  // Characters, not bytes: a multi-byte character is never split, and a stray
  // continuation byte stays with the character before it.
  struct Advance {
    std::string_view text;
    size_t from, count, to;
  };
  // The result is a byte position, counted from the start of the text. Four characters of "Café x"
  // end at byte 5 because "é" takes two; asking for ten from position 2 of "240305" stops at its
  // end, 6; a start past the end, 5 in "ab", comes back unchanged. The literals are split before
  // "c" and "ab" because a hex escape would swallow those letters as further digits.
  for (const Advance& c : {Advance{"240305", 0, 4, 4}, Advance{"240305", 2, 10, 6}, Advance{"ab", 5, 1, 5},
                           Advance{"Caf\xc3\xa9 x", 0, 4, 5}, Advance{"Caf\xc3\xa9 x", 0, 3, 3},
                           Advance{"Caf\xc3\xa9 x", 2, 3, 6}, Advance{"ab\x80\x80" "c", 0, 2, 4},
                           Advance{"ab\x80" "c", 1, 0, 1}, Advance{"\xe2\x82\xac" "ab", 0, 2, 4}})
    EXPECT_EQ(tallymar::writers::advanceChars(c.text, c.from, c.count), c.to) << c.text << " " << c.from;
  std::string lines = "x";
  // The text is added behind what is already there, and its own CR and LF become a blank each, the
  // final pair included. The only line break is the CRLF that the call itself puts at the end.
  tallymar::writers::appendLine(lines, "a\rb\nc\r\n");
  EXPECT_EQ(lines, "xa b c  \r\n");
}
