// A pain file that fails in any way leaves nothing behind and says so.
#include "readers/sepa/pain_import_fixture.h"

#include <functional>

#include "support/error_module.h"

using namespace tallymar::test;
namespace db = tallymar::db;

namespace {

enum class Kind { Transfer, Debit };

std::string threeItems(Kind kind) {
  std::string header = "<GrpHdr><MsgId>M</MsgId></GrpHdr>";
  if (kind == Kind::Transfer)
    return pain001Doc(header + "<PmtInf><CdtTrfTxInf/><CdtTrfTxInf/><CdtTrfTxInf/></PmtInf>");
  return pain008Doc(header + "<PmtInf><DrctDbtTxInf/><DrctDbtTxInf/><DrctDbtTxInf/></PmtInf>");
}

struct FailureCase {
  const char* name;
  // Prepares the input file (or not) and whatever else the case needs; returns the
  // reason fragment the report must carry.
  std::function<std::string(PainImportTest& t, Kind kind, const fs::path& file)> arrange;
};

void PrintTo(Kind k, std::ostream* os) { *os << (k == Kind::Transfer ? "pain.001" : "pain.008"); }
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PainFailureTest : public PainImportTest,
                        public ::testing::WithParamInterface<std::tuple<Kind, FailureCase>> {};

db::Connection g_blocker;  // holds a read lock so that the import cannot commit

const FailureCase kCases[] = {
    {"MissingFile", [](PainImportTest&, Kind, const fs::path&) { return std::string("does not exist"); }},
    {"EmptyFile",
     [](PainImportTest&, Kind, const fs::path& f) {
       writeFile(f, "");
       return std::string("not well-formed");
     }},
    {"CutOff",
     [](PainImportTest&, Kind k, const fs::path& f) {
       std::string xml = threeItems(k);
       writeFile(f, xml.substr(0, xml.size() - 40));
       return std::string("not well-formed");
     }},
    {"ThirdRowRefused",
     [](PainImportTest&, Kind k, const fs::path& f) {
       writeFile(f, threeItems(k));
       db::Connection c;
       c.open(RIVIruFUNCT::DataSetFile(), false);
       c.executeOrThrow(
           "CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN (SELECT count(*) FROM Transactions) >= 3 "
           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
       return std::string("refused by the test");
     }},
    {"NoDataSet",
     [](PainImportTest&, Kind k, const fs::path& f) {
       writeFile(f, threeItems(k));
       CAMTMT940::fDATAdb = f.parent_path() / "missing" / "data.sqlite";
       return std::string("cannot be opened");
     }},
    {"NoDataSetGiven",
     [](PainImportTest&, Kind k, const fs::path& f) {
       writeFile(f, threeItems(k));
       CAMTMT940::fDATAdb = fs::path();
       return std::string("no data set given");
     }},
    {"CommitRefused",
     [](PainImportTest&, Kind k, const fs::path& f) {
       writeFile(f, threeItems(k));
       g_blocker.open(RIVIruFUNCT::DataSetFile(), false);
       g_blocker.executeOrThrow("BEGIN; SELECT count(*) FROM Transactions;");
       return std::string("locked");
     }},
};

}  // namespace

TEST_P(PainFailureTest, RollsBackRestoresTheCountAndReportsTheFile) {
  const auto& [kind, failure] = GetParam();
  addTransaction({{"FileName", "earlier.xml"}, {"Amt", "1"}});
  CAMTMT940::iDETAILcount = 4;
  fs::path file = home() / "bad.xml";
  const tallymar::test::ShortBusyWait shortWait;
  std::string reason = failure.arrange(*this, kind, file);

  tallymar::Job job;
  job.input = file;
  job.dataSet = CAMTMT940::fDATAdb.get();
  job.format = kind == Kind::Transfer ? "50" : "51";
  if (kind == Kind::Transfer)
    tallymar::sepa::ImportPain001(job);
  else
    tallymar::sepa::ImportPain008(job);
  g_blocker.rollback();
  g_blocker.close();

  EXPECT_TRUE(CAMTMT940::bBANKklaar);
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_EQ(CAMTMT940::iDETAILcount, 4);
  EXPECT_FALSE(CAMTMT940::DBbf.isOpen());
  EXPECT_EQ(queryValue("SELECT group_concat(FileName) FROM Transactions"), "earlier.xml");

  auto report = ErrorModule::Rows();
  auto has = [&](const std::string& prefix, const std::string& fragment) {
    for (const auto& row : report)
      if (row.rfind(prefix, 0) == 0 && row.find(fragment) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("READ, BANKTYPE : ", kind == Kind::Transfer ? "50" : "51"));
  EXPECT_TRUE(has("Bestandnaam / filename  : bad.xml", ""));
  EXPECT_TRUE(has("Fout / error            : ", reason)) << ::testing::PrintToString(report);
}

INSTANTIATE_TEST_SUITE_P(Cases, PainFailureTest,
                         ::testing::Combine(::testing::Values(Kind::Transfer, Kind::Debit),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Kind::Transfer ? "Pain001_" : "Pain008_") +
                                  std::get<1>(info.param).name;
                         });

TEST_F(PainImportTest, ACancelledJobKeepsNothingAndReportsNothing) {
  fs::path transfer = homeFile("t.xml", threeItems(Kind::Transfer));
  fs::path debit = homeFile("d.xml", threeItems(Kind::Debit));
  CAMTMT940::bCancel = true;
  tallymar::sepa::ImportPain001(ProgramJobReading(transfer));
  tallymar::sepa::ImportPain008(ProgramJobReading(debit));
  CAMTMT940::bCancel = false;
  EXPECT_TRUE(CAMTMT940::bBANKklaar);
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_EQ(CAMTMT940::iDETAILcount, 0);
  EXPECT_EQ(queryValue("SELECT count(*) FROM Transactions"), "0");
}

// An amount or control sum is stored as written or the file is refused, naming
// the element: not a decimal number, an amount with a minus, a part of a cent.
TEST_F(PainImportTest, AmountsAreExactOrRefused) {
  struct Case {
    std::string amount, ctrlSum;
    std::string stored;  // Amt as stored; empty when refused
    std::string reason;  // the refusal's text
  };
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
  };
  for (Kind kind : {Kind::Transfer, Kind::Debit}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(kind) + " " + c.amount + " / " + c.ctrlSum);
      TearDown();
      SetUp();
      const std::string block = "<PmtInf><CtrlSum>" + c.ctrlSum + "</CtrlSum>";
      const fs::path file = home() / "amount.xml";
      if (kind == Kind::Transfer) {
        writeFile(file, pain001Doc(block + "<CdtTrfTxInf><Amt><InstdAmt Ccy=\"EUR\">" + c.amount +
                                   "</InstdAmt></Amt></CdtTrfTxInf></PmtInf>"));
        tallymar::sepa::ImportPain001(ProgramJobReading(file));
      } else {
        writeFile(file, pain008Doc(block + "<DrctDbtTxInf><InstdAmt Ccy=\"EUR\">" + c.amount +
                                   "</InstdAmt></DrctDbtTxInf></PmtInf>"));
        tallymar::sepa::ImportPain008(ProgramJobReading(file));
      }
      if (c.reason.empty()) {
        ASSERT_FALSE(ErrorModule::bIsError) << ::testing::PrintToString(ErrorModule::Rows());
        EXPECT_EQ(queryValue("SELECT CAST(Amt AS TEXT) || ' ' || typeof(Amt) FROM Transactions"), c.stored + " real");
      } else {
        EXPECT_TRUE(errorReportHas(c.reason)) << ::testing::PrintToString(ErrorModule::Rows());
        EXPECT_EQ(queryValue("SELECT count(*) FROM Transactions"), "0");
      }
    }
  }
}
