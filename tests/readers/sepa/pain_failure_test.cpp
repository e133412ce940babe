// A pain file that fails in any way leaves nothing behind and says so.
#include "readers/sepa/pain_import_fixture.h"
#include "support/read_with.h"
#include "readers/sepa/sepa_formats.h"

#include <functional>

#include "platform/plain_text.h"
#include "support/error_module.h"

using namespace tallymar::test;
namespace db = tallymar::db;

namespace {

// Feeds generated pain.001 (transfer) and pain.008 (debit) documents to their readers and checks
// what each run leaves in the Transactions table, the job and the error report. One parameterized
// suite crosses both kinds with a table of ways to fail; the other tests build their own XML, and
// those that loop over a table call TearDown and SetUp before each case, because rows and reports
// would otherwise carry over. In each test the XML goes to a file under the test's home, a reader
// takes it through ReadWith, and the outcome is read back with SQL and from ErrorModule.
// CurrentJob, ErrorModule, CAMTMT940::bCancel and g_blocker are shared by the whole process, so a
// test that sets a flag or takes a lock must undo it before it ends.
enum class Kind { Transfer, Debit };

// Returns a complete document with three identical payments of 1.00 EUR in one PmtInf. Three is
// the least that lets the ThirdRowRefused trigger fail a row after others of the same file were
// accepted.
std::string threeItems(Kind kind) {
  std::string header = "<GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-01T09:30:00</CreDtTm></GrpHdr>";
  // The two formats place the amount differently: a transfer wraps InstdAmt in Amt, a debit holds
  // it directly. Mixing them up would make the file fail for want of an amount instead of for the
  // reason the case arranges.
  if (kind == Kind::Transfer) {
    const std::string item = "<CdtTrfTxInf><Amt><InstdAmt Ccy=\"EUR\">1.00</InstdAmt></Amt></CdtTrfTxInf>";
    return pain001Doc(header + "<PmtInf>" + item + item + item + "</PmtInf>");
  }
  const std::string item = "<DrctDbtTxInf><InstdAmt Ccy=\"EUR\">1.00</InstdAmt></DrctDbtTxInf>";
  return pain008Doc(header + "<PmtInf>" + item + item + item + "</PmtInf>");
}

// One way to make an import fail. The arrange function runs after the earlier row and the count
// are in place but before the job is built, so it may still change the fixture's jobDataSet.
struct FailureCase {
  // Becomes the tail of the test's name, so it must be unique in the table and hold only letters,
  // digits or underscores, as GoogleTest demands.
  const char* name;
  // Prepares the input file (or not) and whatever else the case needs; returns the
  // reason fragment the report must carry.
  std::function<std::string(PainImportTest& t, Kind kind, const fs::path& file)> arrange;
};

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the types they print. PrintToString(kind) in the traces further down uses this one
// as well.
void PrintTo(Kind k, std::ostream* os) { *os << (k == Kind::Transfer ? "pain.001" : "pain.008"); }
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The order in the tuple must match that of the generators given to Combine: kind first, then
// failure.
class PainFailureTest : public PainImportTest,
                        public ::testing::WithParamInterface<std::tuple<Kind, FailureCase>> {};

// At namespace scope because the lock has to outlast the arrange function that takes it; the test
// body releases it after the read.
db::Connection g_blocker;  // holds a read lock so that the import cannot commit

// The returned text is looked for as a part of the report's error row, so a fragment of the
// message is enough. Each case but MissingFile writes its input, which keeps the arranged fault
// the only one.
const FailureCase kCases[] = {
    {"MissingFile", [](PainImportTest&, Kind, const fs::path&) { return std::string("file not found"); }},
    {"EmptyFile",
     [](PainImportTest&, Kind, const fs::path& f) {
       // A file that exists with zero bytes takes another path than a missing one: it opens, and
       // then fails as XML.
       writeFile(f, "");
       return std::string("not well-formed");
     }},
    {"CutOff",
     [](PainImportTest&, Kind k, const fs::path& f) {
       // Dropping the last 40 characters takes away the closing tags at the end, so the start of
       // the document parses and the fault shows only near its end. The text must be longer than
       // 40 characters, or the unsigned subtraction would wrap and substr would return all of it.
       std::string xml = threeItems(k);
       writeFile(f, xml.substr(0, xml.size() - 40));
       return std::string("not well-formed");
     }},
    {"ThirdRowRefused",
     [](PainImportTest&, Kind k, const fs::path& f) {
       writeFile(f, threeItems(k));
       // The trigger is not TEMP, so it is stored in the data set's schema and also fires for
       // inserts made over the reader's own connection.
       db::Connection c;
       c.open(RIVIruFUNCT::DataSetFile(), false);
       // Counts the row that the test adds beforehand. Payment 1 finds 1 row and payment 2 finds
       // 2, so both pass; payment 3 finds 3 and is refused. RAISE(ABORT) undoes just the failing
       // statement and leaves the transaction open, so the two accepted rows disappear only if the
       // reader rolls back.
       c.executeOrThrow(
           "CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN (SELECT count(*) FROM Transactions) >= 3 "
           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
       return std::string("refused by the test");
     }},
    {"NoDataSet",
     [](PainImportTest& t, Kind k, const fs::path& f) {
       writeFile(f, threeItems(k));
       // SQLite can create a database file but not its directory, so the absent directory makes
       // the open itself fail. A path to an absent file in an existing directory might simply be
       // created.
       t.jobDataSet = f.parent_path() / "missing" / "data.sqlite";
       return std::string("Can't connect to database");
     }},
    {"NoDataSetGiven",
     [](PainImportTest& t, Kind k, const fs::path& f) {
       writeFile(f, threeItems(k));
       // An empty path must be refused with the same message as an unreachable one, not replaced
       // by the data set the program has in use.
       t.jobDataSet = fs::path();
       return std::string("Can't connect to database");
     }},
    {"CommitRefused",
     [](PainImportTest&, Kind k, const fs::path& f) {
       writeFile(f, threeItems(k));
       // The read lock must belong to another connection than the reader's, since a connection
       // does not block itself.
       g_blocker.open(RIVIruFUNCT::DataSetFile(), false);
       // A plain BEGIN takes no lock in SQLite; the SELECT after it takes the shared lock, which
       // the open transaction then keeps. With a rollback journal a writer may still prepare its
       // rows but cannot commit past that lock, so the failure comes at the very last step. In WAL
       // mode readers do not block a commit, and this case would not fail.
       g_blocker.executeOrThrow("BEGIN; SELECT count(*) FROM Transactions;");
       return std::string("locked");
     }},
};

}  // namespace

// Starts from a data set that already holds a row and a job that already has a count, so that
// restoring the earlier state can be told apart from wiping it.
TEST_P(PainFailureTest, RollsBackRestoresTheCountAndReportsTheFile) {
  const auto& [kind, failure] = GetParam();
  addTransaction({{"FileName", "earlier.xml"}, {"Amt", "1"}});
  // Four is neither zero nor a number this file could produce from zero. A reader that reset the
  // count would leave 0, and one that kept counting two accepted rows would leave 6.
  tallymar::CurrentJob().run().iDETAILcount = 4;
  // Only the path is made here; whether a file exists there is left to the case, and MissingFile
  // depends on that.
  fs::path file = home() / "bad.xml";
  const tallymar::test::ShortBusyWait shortWait;
  // Must run before the job is filled in, because two cases replace jobDataSet, which is copied
  // into the job below.
  std::string reason = failure.arrange(*this, kind, file);

  tallymar::Job job;
  job.input = file;
  job.dataSet = jobDataSet;
  // The report has to repeat this code after READ, BANKTYPE, which is checked at the end.
  job.format = kind == Kind::Transfer ? "50" : "51";
  if (kind == Kind::Transfer)
    tallymar::test::ReadWith(tallymar::readers::Pain001Format(), job);
  else
    tallymar::test::ReadWith(tallymar::readers::Pain008Format(), job);
  // Runs for each case, also those that never opened the blocker. It must come before the checks,
  // so that the test's own lock is not taken for one the reader left behind, and the connection
  // must be closed because the other kind's CommitRefused case opens it again.
  g_blocker.rollback();
  g_blocker.close();

  // A failed job still counts as finished; the failure itself shows in bIsError.
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 4);
  EXPECT_TRUE(DataSetReleased(RIVIruFUNCT::DataSetFile()));
  // Joining the names of all rows checks count and content at once: a single row left over from
  // the import would give a list with bad.xml in it.
  EXPECT_EQ(queryValue("SELECT group_concat(FileName) FROM Transactions"), "earlier.xml");

  auto report = ErrorModule::Rows();
  // Both parts must be found in the same row, the prefix at its very start. Searching the whole
  // report for the fragment alone would accept a reason printed under some other label.
  auto has = [&](const std::string& prefix, const std::string& fragment) {
    // Calling rfind with position 0 can match only at the start of the row, so it works as a
    // starts-with test.
    for (const auto& row : report)
      if (row.rfind(prefix, 0) == 0 && row.find(fragment) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("READ, BANKTYPE : ", kind == Kind::Transfer ? "50" : "51"));
  // An empty fragment is found in any string, so only the prefix counts here. As the name follows
  // the label directly, this also shows that the file is reported without its directory.
  EXPECT_TRUE(has("Bestandnaam / filename  : bad.xml", ""));
  EXPECT_TRUE(has("Fout / error            : ", reason)) << ::testing::PrintToString(report);
}

// Two kinds times seven failures make fourteen tests.
INSTANTIATE_TEST_SUITE_P(Cases, PainFailureTest,
                         ::testing::Combine(::testing::Values(Kind::Transfer, Kind::Debit),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           // Builds names such as Pain001_MissingFile, so a single combination can
                           // be picked with a filter.
                           return std::string(std::get<0>(info.param) == Kind::Transfer ? "Pain001_" : "Pain008_") +
                                  std::get<1>(info.param).name;
                         });

// Both files are valid and hold three payments each, so cancelling is the only reason for the
// empty table. It must end the job without counting as an error, unlike the failures above.
TEST_F(PainImportTest, ACancelledJobKeepsNothingAndReportsNothing) {
  fs::path transfer = homeFile("t.xml", threeItems(Kind::Transfer));
  fs::path debit = homeFile("d.xml", threeItems(Kind::Debit));
  // Set before either reader starts, so this covers a job that is already cancelled when it
  // begins, not one stopped halfway.
  CAMTMT940::bCancel = true;
  tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(transfer));
  tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(debit));
  // The flag is static and would otherwise cancel the imports of the tests that run after this
  // one.
  CAMTMT940::bCancel = false;
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
  EXPECT_EQ(queryValue("SELECT count(*) FROM Transactions"), "0");
}

// An amount or control sum is stored as written or the file is refused, naming
// the element: not a decimal number, an amount with a minus, a part of a cent.
TEST_F(PainImportTest, AmountsAreExactOrRefused) {
  // One payment with its amount and its block's control sum. An empty reason marks a case that
  // must be read; otherwise the reason must appear in the report and no row may remain.
  struct Case {
    std::string amount, ctrlSum;
    std::string stored;  // Amt as stored; empty when refused
    std::string reason;  // the refusal's text
    // Most rows leave this out and get EUR; it comes last so that they can.
    std::string currency = "EUR";
  };
  // The stored form is SQLite's text for a REAL: trailing zeros go and a whole number gets one
  // decimal, so 12.50 gives 12.5 and 1000 gives 1000.0. Decimals past the currency's unit are
  // refused only when they are not zero: 5442.09000 passes in EUR, 0.001 does not. A control sum
  // may be negative, and it is checked for form and size but not against the payments, as 5442.09
  // beside a sum of 0 shows. 9999999999999.99 has 15 significant digits, which a double still
  // returns unchanged.
  const std::vector<Case> cases = {
      {"12.50", "12.50", "12.5", ""},
      {"+7.10", "-1.00", "7.1", ""},
      {"5442.09000", "0", "5442.09", ""},
      {"123456789012.34", "1", "123456789012.34", ""},
      {"12,50", "1", "", "not a decimal amount: <InstdAmt> '12,50'"},
      {"1.234,56", "1", "", "not a decimal amount: <InstdAmt> '1.234,56'"},
      {"1e3", "1", "", "not a decimal amount: <InstdAmt> '1e3'"},
      {"-5.25", "1", "", "negatief bedrag / negative amount: <InstdAmt> '-5.25'"},
      {"0.001", "1", "", "more than two decimals: <InstdAmt> '0.001'"},
      {"1.00", "12,5", "", "not a decimal amount: <CtrlSum> '12,5'"},
      {"1.00", "1.005", "", "more than two decimals: <CtrlSum> '1.005'"},
      // Below 10^13, amounts and control sums alike: what the data set keeps exactly.
      {"9999999999999.99", "-9999999999999.99", "9999999999999.99", ""},
      // Leading zeros count for nothing, there as anywhere.
      {"00000000000000040.50", "00000000000000040.50", "40.5", ""},
      {"0010000000000000.00", "1", "", "amount too large (10,000,000,000,000 or more): <InstdAmt> '0010000000000000.00'"},
      {"10000000000000.00", "1", "", "amount too large (10,000,000,000,000 or more): <InstdAmt> '10000000000000.00'"},
      {"99999999999999.98", "1", "", "amount too large (10,000,000,000,000 or more): <InstdAmt> '99999999999999.98'"},
      {"1.00", "12345678901234.56", "", "amount too large (10,000,000,000,000 or more): <CtrlSum> '12345678901234.56'"},
      // Each currency keeps to its own unit.
      {"1000", "1", "1000.0", "", "JPY"},
      {"1000.00", "1", "1000.0", "", "JPY"},
      {"1000.50", "1", "", "more than zero decimals: <InstdAmt> '1000.50'", "JPY"},
      {"1.234", "1", "1.234", "", "BHD"},
      {"1.2345", "1", "", "more than three decimals: <InstdAmt> '1.2345'", "BHD"},
  };
  // One table serves both kinds because the refusals name InstdAmt and CtrlSum, which both formats
  // use.
  for (Kind kind : {Kind::Transfer, Kind::Debit}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(kind) + " " + c.amount + " / " + c.ctrlSum);
      // The framework has already called SetUp before the body and calls TearDown after it, so
      // this order keeps the calls paired. Without the reset, the query for one stored amount and
      // the count of 0 would also see rows of earlier cases.
      TearDown();
      SetUp();
      // Ends inside an open PmtInf, which each branch below closes after its payment. The creation
      // date has no time part here and must be accepted like that.
      const std::string block = "<GrpHdr><CreDtTm>2024-03-01</CreDtTm></GrpHdr><PmtInf><CtrlSum>" + c.ctrlSum +
                                "</CtrlSum>";
      const std::string instructed = "<InstdAmt Ccy=\"" + c.currency + "\">" + c.amount + "</InstdAmt>";
      const fs::path file = home() / "amount.xml";
      if (kind == Kind::Transfer) {
        writeFile(file, pain001Doc(block + "<CdtTrfTxInf><Amt>" + instructed + "</Amt></CdtTrfTxInf></PmtInf>"));
        tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(file));
      } else {
        writeFile(file, pain008Doc(block + "<DrctDbtTxInf>" + instructed + "</DrctDbtTxInf></PmtInf>"));
        tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(file));
      }
      if (c.reason.empty()) {
        // Stops the test instead of going on, since after a refusal there is no amount to compare.
        ASSERT_FALSE(ErrorModule::bIsError) << ::testing::PrintToString(ErrorModule::Rows());
        // typeof shows that the amount is kept as a number; a text 12.5 would look the same in the
        // first part, so the expected value is, for example, "12.5 real".
        EXPECT_EQ(queryValue("SELECT CAST(Amt AS TEXT) || ' ' || typeof(Amt) FROM Transactions"), c.stored + " real");
      } else {
        EXPECT_TRUE(errorReportHas(c.reason)) << ::testing::PrintToString(ErrorModule::Rows());
        EXPECT_EQ(queryValue("SELECT count(*) FROM Transactions"), "0");
      }
    }
  }
}

// What the reader cannot take exactly refuses the file, naming the payment or the
// element: a payment without a readable amount, with two amounts, past its
// currency's unit, or without a date.
TEST_F(PainImportTest, PaymentsThatCannotBeReadExactlyAreRefused) {
  // The valid group header. The cases about dates leave it out or put their own in its place.
  const std::string header = "<GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-01T09:30:00</CreDtTm></GrpHdr>";
  const std::string account = "<DbtrAcct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></DbtrAcct>";
  // A transfer with its end-to-end id and the children of its Amt.
  const auto transfer = [](const std::string& id, const std::string& amount) {
    return "<CdtTrfTxInf><PmtId><EndToEndId>" + id + "</EndToEndId></PmtId>" + amount + "</CdtTrfTxInf>";
  };
  // Stands first in the files built below, so the faulty payment is number 2. The refusal must
  // then name the right payment, and a row that was already readable must not survive it.
  const std::string good = transfer("T1", "<Amt><InstdAmt Ccy=\"EUR\">10.00</InstdAmt></Amt>");
  // The payment block of the good transfer and one more, after `head`.
  const auto transfers = [&](const std::string& head, const std::string& second) {
    // The head is a parameter so that a case can spoil the date while the payment stays good; with
    // nothing for `second`, the good transfer is payment 1 and is the one named.
    return pain001Doc(head + "<PmtInf>" + account + good + second + "</PmtInf>");
  };
  const auto secondTransfer = [&](const std::string& amount) { return transfers(header, transfer("T2", amount)); };
  const std::string creditorAccount = "<CdtrAcct><Id><IBAN>NL44RABO0123456789</IBAN></Id></CdtrAcct>";
  // The children go straight under DrctDbtTxInf, without an Amt around them. That is why the case
  // that adds an Amt ends as a payment without an amount.
  const auto debit = [](const std::string& id, const std::string& children) {
    return "<DrctDbtTxInf><PmtId><EndToEndId>" + id + "</EndToEndId></PmtId>" + children + "</DrctDbtTxInf>";
  };
  const auto debits = [&](const std::string& second) {
    return pain008Doc(header + "<PmtInf>" + creditorAccount +
                      debit("D1", "<InstdAmt Ccy=\"EUR\">10.00</InstdAmt>") + debit("D2", second) + "</PmtInf>");
  };
  // The label only feeds the trace; the refusal is matched as a part of the report, so some cases
  // give just the second language or stop after the payment's number.
  struct Case {
    const char* label;
    Kind kind;
    std::string xml;
    std::string refusal;
  };
  // An element that is present but empty counts as an occurrence: alone it means no amount, beside
  // 5.00 it means more than one. Amounts in different places count together too, as with InstdAmt
  // beside EqvtAmt, even when they are equal. The date is needed when a payment is read, so a
  // group header that follows the payments comes too late. 2024-02-30 has the right form but is no
  // calendar day, leap year or not, and must not roll over into March.
  const std::vector<Case> cases = {
      {"no Amt", Kind::Transfer, secondTransfer(""),
       "Betaling zonder bedrag / payment without an amount: CdtTrfTxInf 2 (EndToEndId T2)"},
      {"an empty InstdAmt", Kind::Transfer, secondTransfer("<Amt><InstdAmt Ccy=\"EUR\"></InstdAmt></Amt>"),
       "payment without an amount: CdtTrfTxInf 2 (EndToEndId T2)"},
      {"a self-closing InstdAmt", Kind::Transfer, secondTransfer("<Amt><InstdAmt Ccy=\"EUR\"/></Amt>"),
       "payment without an amount: CdtTrfTxInf 2 (EndToEndId T2)"},
      {"an empty equivalent amount", Kind::Transfer,
       secondTransfer("<Amt><EqvtAmt><Amt Ccy=\"EUR\"/><CcyOfTrf>USD</CcyOfTrf></EqvtAmt></Amt>"),
       "payment without an amount: CdtTrfTxInf 2 (EndToEndId T2)"},
      {"two InstdAmt", Kind::Transfer,
       secondTransfer("<Amt><InstdAmt Ccy=\"EUR\">5.00</InstdAmt><InstdAmt Ccy=\"EUR\">7.25</InstdAmt></Amt>"),
       "Meer dan een bedrag / more than one amount: <InstdAmt> (CdtTrfTxInf 2 (EndToEndId T2))"},
      {"one InstdAmt in two currencies", Kind::Transfer,
       secondTransfer("<Amt><InstdAmt Ccy=\"EUR\">5.00</InstdAmt><InstdAmt Ccy=\"USD\">5.00</InstdAmt></Amt>"),
       "more than one amount: <InstdAmt> (CdtTrfTxInf 2"},
      {"an InstdAmt and an empty one", Kind::Transfer,
       secondTransfer("<Amt><InstdAmt Ccy=\"EUR\">5.00</InstdAmt><InstdAmt Ccy=\"EUR\"/></Amt>"),
       "more than one amount: <InstdAmt> (CdtTrfTxInf 2"},
      {"two Amt", Kind::Transfer,
       secondTransfer("<Amt><InstdAmt Ccy=\"EUR\">5.00</InstdAmt></Amt><Amt><InstdAmt Ccy=\"EUR\">7.25</InstdAmt></Amt>"),
       "more than one amount: <InstdAmt> (CdtTrfTxInf 2"},
      {"an instructed and an equivalent amount", Kind::Transfer,
       secondTransfer("<Amt><InstdAmt Ccy=\"EUR\">5.00</InstdAmt><EqvtAmt><Amt Ccy=\"EUR\">5.00</Amt>"
                      "<CcyOfTrf>USD</CcyOfTrf></EqvtAmt></Amt>"),
       "more than one amount: <EqvtAmt><Amt> (CdtTrfTxInf 2"},
      {"a currency of four letters", Kind::Transfer, secondTransfer("<Amt><InstdAmt Ccy=\"EURO\">5.00</InstdAmt></Amt>"),
       "geen valutacode van drie letters / no currency code of three letters: <InstdAmt Ccy> 'EURO' (CdtTrfTxInf 2 "
       "(EndToEndId T2))"},
      {"a digit in a debit's currency", Kind::Debit, debits("<InstdAmt Ccy=\"E1R\">5.00</InstdAmt>"),
       "no currency code of three letters: <InstdAmt Ccy> 'E1R' (DrctDbtTxInf 2 (EndToEndId D2))"},
      {"a yen amount past its unit", Kind::Transfer, secondTransfer("<Amt><InstdAmt Ccy=\"JPY\">1000.50</InstdAmt></Amt>"),
       "more than zero decimals: <InstdAmt> '1000.50' (CdtTrfTxInf 2 (EndToEndId T2))"},
      {"no creation date", Kind::Transfer, transfers("<GrpHdr><MsgId>M</MsgId></GrpHdr>", ""),
       "Geen datum / no date: <GrpHdr><CreDtTm> ontbreekt voor / missing before CdtTrfTxInf 1 (EndToEndId T1)"},
      {"the group header after the payments", Kind::Transfer,
       pain001Doc("<PmtInf>" + account + good + "</PmtInf>" + header),
       "no date: <GrpHdr><CreDtTm> ontbreekt voor / missing before CdtTrfTxInf 1"},
      {"a 30 February", Kind::Transfer, transfers("<GrpHdr><CreDtTm>2024-02-30T10:00:00</CreDtTm></GrpHdr>", ""),
       "Geen datum / not a date: <GrpHdr><CreDtTm> '2024-02-30T10:00:00'"},
      {"a creation date in words", Kind::Transfer, transfers("<GrpHdr><CreDtTm>gisteren</CreDtTm></GrpHdr>", ""),
       "not a date: <GrpHdr><CreDtTm> 'gisteren'"},
      {"two creation dates", Kind::Transfer,
       transfers("<GrpHdr><CreDtTm>2024-03-01</CreDtTm><CreDtTm>2024-03-02</CreDtTm></GrpHdr>", ""),
       "Meer dan een datum / more than one date: <GrpHdr><CreDtTm>"},
      {"a debit without InstdAmt", Kind::Debit, debits(""),
       "payment without an amount: DrctDbtTxInf 2 (EndToEndId D2)"},
      {"a debit whose amount stands inside Amt", Kind::Debit,
       debits("<Amt><InstdAmt Ccy=\"EUR\">9.99</InstdAmt></Amt>"),
       "payment without an amount: DrctDbtTxInf 2 (EndToEndId D2)"},
      {"a debit with two InstdAmt", Kind::Debit,
       debits("<InstdAmt Ccy=\"EUR\">5.00</InstdAmt><InstdAmt Ccy=\"EUR\">7.25</InstdAmt>"),
       "more than one amount: <InstdAmt> (DrctDbtTxInf 2 (EndToEndId D2))"},
      {"a debit past the yen's unit", Kind::Debit, debits("<InstdAmt Ccy=\"JPY\">1000.5</InstdAmt>"),
       "more than zero decimals: <InstdAmt> '1000.5' (DrctDbtTxInf 2"},
      {"a debit file without a date", Kind::Debit,
       pain008Doc("<PmtInf>" + debit("D1", "<InstdAmt Ccy=\"EUR\">1.00</InstdAmt>") + "</PmtInf>"),
       "no date: <GrpHdr><CreDtTm> ontbreekt voor / missing before DrctDbtTxInf 1 (EndToEndId D1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    const fs::path file = homeFile("refused.xml", c.xml);
    // Both branches return the reader's Outcome, which is checked beside the report: a refusal
    // that was reported but still counted as done would fail here.
    const tallymar::Outcome outcome = c.kind == Kind::Transfer ? tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(file))
                                                               : tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(file));
    EXPECT_FALSE(outcome.done());
    EXPECT_TRUE(errorReportHas(c.refusal)) << ::testing::PrintToString(ErrorModule::Rows());
    // Zero, not one: in the cases with a faulty second payment the first was good and must go as
    // well.
    EXPECT_EQ(queryValue("SELECT count(*) FROM Transactions"), "0");
  }
}

// A payment's amount element written again alike (amount and currency) is read:
// the last holds what the first did. Otherwise it refuses the file (above), as an
// instructed and an equivalent amount do, alike or not.
TEST_F(PainImportTest, AnAmountWrittenTwiceAlikeIsRead) {
  const std::string header = "<GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-01T09:30:00</CreDtTm></GrpHdr>";
  // Each entry repeats the second payment's amount in another place: within one Amt, across two
  // Amt, within EqvtAmt, and directly in a debit. The first pairs 5.00 with 5.0, so alike means
  // equal in value, not in spelling.
  const struct {
    Kind kind;
    std::string amounts;  // the second payment's amount elements
  } cases[] = {
      {Kind::Transfer, "<Amt><InstdAmt Ccy=\"EUR\">5.00</InstdAmt><InstdAmt Ccy=\"EUR\">5.0</InstdAmt></Amt>"},
      {Kind::Transfer, "<Amt><InstdAmt Ccy=\"EUR\">5.00</InstdAmt></Amt><Amt><InstdAmt Ccy=\"EUR\">5.00</InstdAmt></Amt>"},
      {Kind::Transfer, "<Amt><EqvtAmt><Amt Ccy=\"EUR\">5.00</Amt><Amt Ccy=\"EUR\">5.00</Amt><CcyOfTrf>USD</CcyOfTrf>"
                       "</EqvtAmt></Amt>"},
      {Kind::Debit, "<InstdAmt Ccy=\"EUR\">5.00</InstdAmt><InstdAmt Ccy=\"EUR\">5.00</InstdAmt>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amounts);
    TearDown();
    SetUp();
    fs::path file;
    if (c.kind == Kind::Transfer) {
      const auto transfer = [](const std::string& id, const std::string& amount) {
        return "<CdtTrfTxInf><PmtId><EndToEndId>" + id + "</EndToEndId></PmtId>" + amount + "</CdtTrfTxInf>";
      };
      // The first payment has a different amount, 10.00, so a value carried over from it into the
      // second would show in the result.
      file = homeFile("twice.xml", pain001Doc(header + "<PmtInf><DbtrAcct><Id><IBAN>NL91ABNA0417164300</IBAN></Id>"
                                                       "</DbtrAcct>" +
                                              transfer("T1", "<Amt><InstdAmt Ccy=\"EUR\">10.00</InstdAmt></Amt>") +
                                              transfer("T2", c.amounts) + "</PmtInf>"));
    } else {
      const auto debit = [](const std::string& id, const std::string& children) {
        return "<DrctDbtTxInf><PmtId><EndToEndId>" + id + "</EndToEndId></PmtId>" + children + "</DrctDbtTxInf>";
      };
      file = homeFile("twice.xml", pain008Doc(header + "<PmtInf><CdtrAcct><Id><IBAN>NL44RABO0123456789</IBAN></Id>"
                                                       "</CdtrAcct>" +
                                              debit("D1", "<InstdAmt Ccy=\"EUR\">10.00</InstdAmt>") +
                                              debit("D2", c.amounts) + "</PmtInf>"));
    }
    const tallymar::Outcome outcome =
        c.kind == Kind::Transfer ? tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(file))
                                 : tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(file));
    ASSERT_TRUE(outcome.done()) << ::testing::PrintToString(ErrorModule::Rows());
    // Two rows are expected, with the second at 5.00: the repeated amount is neither added up to
    // 10.00 nor given a row of its own. For the equivalent amount the currency is the EUR of its
    // Amt, not the USD in CcyOfTrf.
    EXPECT_EQ(queryValue("SELECT GROUP_CONCAT(printf('%.2f', Amt) || ' ' || StmtCcy, '|') FROM Transactions"),
              "10.00 EUR|5.00 EUR");
  }
}

// Every payment is read, each currency of an account a statement of its own: a
// Swiss firm's block paying EUR beside CHF from its CHF account, or a file paying
// GBP from an account an earlier file of the run holds in EUR. Each currency an
// account comes to hold beside another is named in the import's messages, with
// the statement its payments make.
TEST_F(PainImportTest, EachCurrencyOfAnAccountIsAStatementOfItsOwn) {
  UseNumberedTexts();
  {
    // Works on a copy of the shared texts and hands the changed copy back as a whole. The list
    // must already have an entry 442.
    std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
    // The four markers are replaced in the message; the checks below show the order: account, the
    // currency that is new, the one it stands beside, then the statement with its file.
    texts[442] = "T442 XXX YYY ZZZ VVV";
    RIVIruFUNCT::sTeksten.set(std::move(texts));
  }
  const auto transfer = [](const std::string& id, const std::string& currency, const std::string& amount) {
    return "<CdtTrfTxInf><PmtId><EndToEndId>" + id + "</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"" + currency +
           "\">" + amount + "</InstdAmt></Amt></CdtTrfTxInf>";
  };
  const auto file = [&](const std::string& name, const std::string& blocks) {
    return homeFile(name, pain001Doc("<GrpHdr><CreDtTm>2024-03-01</CreDtTm></GrpHdr>" + blocks));
  };
  // The block's id is the base of the statement's id. The first currency in a block gets the plain
  // id, a further one gets the id with its code added, such as B1 and then B1 EUR.
  const auto block = [](const std::string& id, const std::string& iban, const std::string& transfers) {
    return "<PmtInf><PmtInfId>" + id + "</PmtInfId><DbtrAcct><Id><IBAN>" + iban + "</IBAN></Id></DbtrAcct>" +
           transfers + "</PmtInf>";
  };
  const std::string ch = "CH5481230000001998736";
  const std::string nl = "NL91ABNA0417164300";
  // Written in small letters with a space behind it, so recognising this account's EUR later
  // requires the stored code to be trimmed and compared without regard to case.
  addTransaction({{"FileName", "earlier.sta"}, {"StmtIBAN", nl}, {"StmtCcy", "eur "}, {"Amt", "1"}});

  // CHF, then EUR and CHF again in one block, then a block of its own in EUR.
  tallymar::CurrentJob().keepNotes(0);
  // Asserted, because the rows and messages checked next mean nothing if the file was refused.
  ASSERT_TRUE(tallymar::test::ReadWith(
                  tallymar::readers::Pain001Format(),
                  ProgramJobReading(file("swiss.xml",
                                         block("B1", ch,
                                               transfer("T1", "CHF", "100.00") + transfer("T2", "EUR", "20.00") +
                                                   transfer("T3", "CHF", "5.00")) +
                                             block("B2", ch, transfer("T4", "EUR", "7.00")))))
                  .done())
      << ::testing::PrintToString(ErrorModule::Rows());
  // The order of rowid is the order of insertion. T3 returns to statement B1 after T2 left it, so
  // the statement follows the currency and not the change from one payment to the next. T4 gets
  // plain B2, since EUR is the first currency of its own block.
  EXPECT_EQ(query("SELECT RefsEndToEndId, StmtId, PmtInfId, StmtCcy FROM Transactions WHERE FileName='swiss.xml' "
                  "ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"T1", "B1", "B1", "CHF"},
                                                   {"T2", "B1 EUR", "B1", "EUR"},
                                                   {"T3", "B1", "B1", "CHF"},
                                                   {"T4", "B2", "B2", "EUR"}}));
  // Exactly one message: EUR is new beside CHF at T2, and when T4 brings EUR again the account
  // already holds it.
  EXPECT_EQ(tallymar::CurrentJob().messages(), "T442 " + ch + " EUR CHF B1 EUR (swiss.xml)");

  // Another file of the run: the account the data set holds in EUR pays GBP and EUR.
  tallymar::CurrentJob().keepNotes(0);
  ASSERT_TRUE(tallymar::test::ReadWith(
                  tallymar::readers::Pain001Format(),
                  ProgramJobReading(file("pounds.xml",
                                         block("P1", nl, transfer("G1", "GBP", "2.00") + transfer("G2", "EUR", "3.00")))))
                  .done())
      << ::testing::PrintToString(ErrorModule::Rows());
  // The plain id goes to GBP because it comes first in the block, although the account held EUR
  // before this file.
  EXPECT_EQ(query("SELECT StmtId, StmtCcy FROM Transactions WHERE FileName='pounds.xml' ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"P1", "GBP"}, {"P1 EUR", "EUR"}}));
  // Only GBP is named as new. The EUR payment matches the currency of the earlier row, so it gets
  // a statement of its own but no message.
  EXPECT_EQ(tallymar::CurrentJob().messages(), "T442 " + nl + " GBP EUR P1 (pounds.xml)");
  // Every payment stands in the balances of its currency's statement alone.
  EXPECT_EQ(query("SELECT StmtIBAN, StmtId, printf('%.2f', SUM(Amt)) FROM Transactions WHERE FileName<>'earlier.sta' "
                  "GROUP BY 1, 2 ORDER BY 1, 2"),
            (std::vector<std::vector<std::string>>{{ch, "B1", "105.00"},
                                                   {ch, "B1 EUR", "20.00"},
                                                   {ch, "B2", "7.00"},
                                                   {nl, "P1", "2.00"},
                                                   {nl, "P1 EUR", "3.00"}}));

  // The same currency in small letters is that currency, kept in capitals: no second one.
  tallymar::CurrentJob().keepNotes(0);
  ASSERT_TRUE(tallymar::test::ReadWith(tallymar::readers::Pain001Format(),
                                       ProgramJobReading(file("small.xml", block("S1", nl, transfer("S1", "eur", "4.00")))))
                  .done())
      << ::testing::PrintToString(ErrorModule::Rows());
  // The plain id S1 and the capitals show that the code was normalised before it was stored.
  EXPECT_EQ(query("SELECT StmtId, StmtCcy FROM Transactions WHERE FileName='small.xml'"),
            (std::vector<std::vector<std::string>>{{"S1", "EUR"}}));
  // The account already holds EUR by now, so no message may appear; treating eur as another
  // currency would add one.
  EXPECT_EQ(tallymar::CurrentJob().messages(), "");
}

// A file past the limits of every XML file is refused where the limit is met,
// naming the element and its line, and keeps nothing; nothing of it is held whole
// meanwhile: a name over 1 MiB, elements nested deeper than 256 levels, a tag over
// 16 MiB, a payment over 16 MiB of values each within the limits. A name of 1 MiB
// and a nesting of 256 levels are read.
TEST_F(PainImportTest, ValuesPastTheLimitsRefuseTheFileNamingTheElement) {
  // Exactly 1,048,576 characters, the longest name that is still read; the case over the limit
  // adds a single n.
  const std::string mib(size_t{1} << 20, 'n');
  // Document, the initiation, PmtInf and the payment are four of the 256 levels.
  std::string nested, tooDeep;
  // 252 open tags on top of the four outer levels reach 256 exactly.
  for (int i = 0; i < 252; ++i) nested += "<x>";
  // Must be copied here, while `nested` holds only opening tags. One more makes 257 levels; its
  // closing tags are left out, because the file has to be refused at that tag, before their
  // absence could matter.
  tooDeep = nested + "<x>";
  for (int i = 0; i < 252; ++i) nested += "</x>";
  std::string addressLines;  // 17 lines of just under 1 MiB
  // Each line is one character under 1 MiB, so none meets the limit for a single text. Sixteen of
  // them hold 16,777,200 characters, still 16 short of 16 MiB; the seventeenth brings the payment
  // to 17,825,775 and over it.
  for (int i = 0; i < 17; ++i) addressLines += "<AdrLine>" + std::string((size_t{1} << 20) - 1, 'a') + "</AdrLine>";
  struct Case {
    const char* label;
    std::string party;  // the children of the second payment's counterparty (Cdtr, Dbtr)
    std::string more;   // what the second payment holds after it
    std::string refusal;  // empty: read
  };
  // The first two cases sit exactly on a limit and must be read, the others go past one. PAYMENT
  // stands for the payment element's name, which differs per kind and is filled in below. The
  // large tag is a single attribute of 17 MiB, so the limit is met before the tag ends.
  const Case cases[] = {
      {"a name of 1 MiB", "<Nm>" + mib + "</Nm>", "", ""},
      {"a nesting of 256 levels", "<Nm>N</Nm>", nested, ""},
      {"a name over 1 MiB", "<Nm>" + mib + "n</Nm>", "",
       "regel / line 5: <Nm> tekst langer dan 1 MiB / text longer than 1 MiB"},
      {"a nesting deeper than 256 levels", "<Nm>N</Nm>", tooDeep,
       "regel / line 5: <x> elementen dieper genest dan 256 niveaus / elements nested deeper than 256 levels"},
      {"a tag over 16 MiB", "<Nm>N</Nm>", "<RmtInf Note=\"" + std::string(size_t{17} << 20, 'E') + "\"/>",
       "deel van de XML (een tag, attribuut of commentaar) groter dan 16 MiB / part of the XML (a tag, attribute "
       "or comment) larger than 16 MiB"},
      {"a payment over 16 MiB", "<Nm>N</Nm><PstlAdr>" + addressLines + "</PstlAdr>", "",
       "regel / line 5: <PAYMENT> element groter dan 16 MiB / element larger than 16 MiB"},
  };
  const std::string header = "<GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-01T09:30:00</CreDtTm></GrpHdr>\n";
  for (Kind kind : {Kind::Transfer, Kind::Debit}) {
    const std::string payment = kind == Kind::Transfer ? "CdtTrfTxInf" : "DrctDbtTxInf";
    const std::string party = kind == Kind::Transfer ? "Cdtr" : "Dbtr";
    // Builds a payment of either kind with its counterparty, then `more` after that as a further
    // child of the payment. The nested tags go there, so the first of them is at level 5.
    const auto item = [&](const std::string& id, const std::string& children, const std::string& more) {
      const std::string amount = "<InstdAmt Ccy=\"EUR\">1.00</InstdAmt>";
      return "<" + payment + "><PmtId><EndToEndId>" + id + "</EndToEndId></PmtId>" +
             (kind == Kind::Transfer ? "<Amt>" + amount + "</Amt>" : amount) + "<" + party + ">" + children + "</" +
             party + ">" + more + "</" + payment + ">";
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(kind) + ": " + c.label);
      TearDown();
      SetUp();
      // Has to follow the reset, which would otherwise remove it. It shows that a refusal takes
      // away the import's rows and nothing else.
      addTransaction({{"FileName", "earlier.xml"}, {"Amt", "1"}});
      // The second payment stands on line 5.
      const std::string inner =
          header + "<PmtInf>\n" + item("E1", "<Nm>First</Nm>", "") + "\n" + item("E2", c.party, c.more) + "\n</PmtInf>";
      const fs::path file = homeFile("limits.xml", kind == Kind::Transfer ? pain001Doc(inner) : pain008Doc(inner));
      const tallymar::Outcome outcome =
          kind == Kind::Transfer ? tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(file))
                                 : tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(file));
      if (c.refusal.empty()) {
        // The report is cut to 2000 characters because it could repeat parts of a file of many
        // megabytes.
        ASSERT_TRUE(outcome.done()) << ::testing::PrintToString(ErrorModule::Rows()).substr(0, 2000);
        // Compares lengths so that a failure does not print a name of 1 MiB. Taking the 9
        // characters of the empty Nm tags from the party's size gives 1,048,576 for the long name
        // and 1 for "N"; "First" gives 5.
        EXPECT_EQ(query("SELECT RefsEndToEndId, length(PartyNm) FROM Transactions WHERE FileName = 'limits.xml' "
                        "ORDER BY rowid"),
                  (std::vector<std::vector<std::string>>{
                      {"E1", "5"}, {"E2", std::to_string(c.party.size() - std::string("<Nm></Nm>").size())}}));
        continue;
      }
      EXPECT_TRUE(outcome.failed());
      // Turns <PAYMENT> into <CdtTrfTxInf> or <DrctDbtTxInf>; refusals without that word stay as
      // they are.
      const std::string refusal = tallymar::replaceAll(c.refusal, "PAYMENT", payment);
      EXPECT_TRUE(errorReportHas(refusal)) << ::testing::PrintToString(ErrorModule::Rows()).substr(0, 2000);
      // The report also gives the position in a row of its own. The space after the 5 keeps a line
      // number such as 50 from matching.
      EXPECT_TRUE(errorReportHas("Regel / kolom                  : 5 "))
          << ::testing::PrintToString(ErrorModule::Rows()).substr(0, 2000);
      // The first payment, E1, was complete before the limit was met, yet only the row from before
      // the import may be left.
      EXPECT_EQ(queryValue("SELECT group_concat(FileName) FROM Transactions"), "earlier.xml");
    }
  }
}
