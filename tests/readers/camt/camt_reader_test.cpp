#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <set>

#include "jobs/format_registry.h"
#include "jobs/read_frame.h"
#include "platform/plain_text.h"
#include "readers/camt/camt_formats.h"
#include "readers/camt/camt_reader.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"

using namespace tallymar::test;
using Status = tallymar::Status;

namespace {

using Rows = std::vector<std::vector<std::string>>;
namespace codes = tallymar::jobs::codes;

// The texts as their numbers ("T386"), the counts of 373 and 390 in front of them,
// what 374, 392, 393 and 414 are filled with after them ("T392<2, 3>").
void useNumberedReaderTexts() {
  UseNumberedTexts({{373, "XXX T373"}, {390, "XXX T390"}, {374, "T374<XXX|YYY>"}, {392, "T392<XXX>"},
                    {393, "T393<XXX>"}, {414, "T414<XXX|YYY>"}});
}

class CamtReaderTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
    CAMTMT940::sBANKtype = std::string(codes::kCamt053);
  }

  // Reads `file` in the read frame, `blockSize` bytes at a time.
  tallymar::Outcome read(const fs::path& file, size_t blockSize = Camt053reader::kBlockSize,
                         tallymar::JobContext* context = &tallymar::CurrentJob()) {
    tallymar::Format format = tallymar::readers::CamtFormat();
    format.read = [blockSize](const fs::path& input, tallymar::StatementSink& sink, const tallymar::Job& job) {
      return Camt053reader(job, blockSize).Read(input, sink);
    };
    tallymar::Job job;
    job.input = file;
    job.dataSet = dataSet();
    job.format = codes::kCamt053;
    job.deleteSpecial = deleteSpecial;
    job.context = context;
    return tallymar::jobs::ReadFile(format, job);
  }
  Status import(const fs::path& file, size_t blockSize = Camt053reader::kBlockSize) {
    return read(file, blockSize).status;
  }

  // Writes `bytes` to a file in the home folder and imports it.
  Status importText(const std::string& bytes, size_t blockSize = Camt053reader::kBlockSize) {
    fs::path file = home() / "input.xml";
    writeFile(file, bytes);
    return import(file, blockSize);
  }

  Rows transactions(const std::string& columns) {
    return query("SELECT " + columns + " FROM Transactions ORDER BY rowid");
  }
  Rows everything() {
    Rows all = query("SELECT * FROM Transactions ORDER BY rowid");
    Rows balances = query("SELECT * FROM Balansen ORDER BY rowid");
    all.insert(all.end(), balances.begin(), balances.end());
    return all;
  }

  // A fresh data set and job, for the next case of a table: the texts as their
  // numbers, every note of the job kept.
  void afresh() {
    TearDown();
    SetUp();
    useNumberedReaderTexts();
    tallymar::CurrentJob().keepNotes(0);
  }

  bool deleteSpecial = false;  // the job's option of the reads that follow
};

// A one-entry statement whose single detail names its creditor `name`.
std::string statementWithParty(const std::string& name, const std::string& declaration = "<?xml version=\"1.0\"?>") {
  return declaration +
         "\n<Document><BkToCstmrStmt><Stmt><Id>S</Id><Ntry><Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt><NtryDtls>"
         "<TxDtls><RltdPties><Cdtr><Nm>" +
         name + "</Nm></Cdtr></RltdPties></TxDtls></NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>\n";
}

}  // namespace

TEST_F(CamtReaderTest, StatementElementsLandInTheirColumns) {
  ASSERT_EQ(import(fixture("camt/statement.xml")), Status::Done);

  Rows rows = transactions(
      "MsgId, CreDtTm, Nm, StmtId, StmtElctrncSeqNb, StmtCreDtTm, StmtIBAN, StmtCcy, StmtBIC, NTRYcount, NtryRef, Amt, "
      "CdtDbtInd, BookgDt, ValDt, DomnCd, FmlyCd, SubFmlyCd, PrtryCd, PrtryIssr, AddtlNtryInf, Details, FileName, "
      "typeof(NtryRef), typeof(ValDt)");
  ASSERT_EQ(rows.size(), 5u);
  // An entry without details: its own amount, not that of its charges or interest.
  EXPECT_EQ(rows[0], (std::vector<std::string>{
                         "MSG-1", "2024-03-01T08:00:00", "Jansen BV", "STMT-1", "12", "2024-03-01T07:00:00",
                         "NL91ABNA0417164300", "EUR", "ABNANL2A", "1", "E1", "40.5", "DBIT", "2024-03-01",
                         "2024-03-02", "PMNT", "ICDT", "ESCT", "N123", "ABNAMRO", "Betaling O'Brien", "false",
                         "statement.xml", "text", "text"}));
  // Two details of one entry share its number and get its text through the update.
  for (int i : {1, 2}) {
    EXPECT_EQ(rows[i][9], "2");
    EXPECT_EQ(rows[i][10], "E2");
    EXPECT_EQ(rows[i][20], "Batch 'PMT-9' van 'maart'");
    EXPECT_EQ(rows[i][21], "true");
  }
  // Nothing of the previous entry carries over to one that lacks the elements.
  EXPECT_EQ(rows[3][10], "");
  EXPECT_EQ(rows[3][23], "null");
  EXPECT_EQ(rows[3][24], "null");
  EXPECT_EQ(rows[3][15], "");
  EXPECT_EQ(rows[3][21], "false");
  // The second statement: account from Othr/Id, its Id as sequence number, no BIC
  // left over from the first statement, and without Acct/Ccy the currency of its
  // entry's amount.
  EXPECT_EQ(rows[4][3], "STMT-2");
  EXPECT_EQ(rows[4][4], "STMT-2");
  EXPECT_EQ(rows[4][6], "ACC-OTHER");
  EXPECT_EQ(rows[4][7], "EUR");
  EXPECT_EQ(rows[4][8], "");
  EXPECT_EQ(rows[4][9], "4");
}

TEST_F(CamtReaderTest, DetailColumnsComeFromTheirOwnDetail) {
  ASSERT_EQ(import(fixture("camt/statement.xml")), Status::Done);
  Rows rows = transactions(
      "RefsMsgId, RefsAcctSvcrRef, RefsEndToEndId, RefsMndtId, AmtDtlsAmt, InstdAmt, SrcCcy, TrgtCcy, UnitCcy, "
      "XchgRate, PrtryAmtTp, PartyType, PartyNm, PartyIBAN, PartyBIC, PartyCtry, PartyAdress, PartyUltmtNm, "
      "InitgPtyNm, PrtryTp, PrvtId, Ustrd, RmtInfRef, AddtlRmtInf, BtchPmtInfId, BtchNbOfTxs, BtchTtlAmt, "
      "BtchCdtDbtInd, PmtInfId IS NULL");
  ASSERT_EQ(rows.size(), 5u);
  // The transaction amount replaces the instructed one; the debtor's agent gives
  // the BIC, the creditor's agent (no creditor met) is passed over; several Ustrd
  // lines are joined.
  EXPECT_EQ(rows[1], (std::vector<std::string>{
                         "M-1", "ASR-1", "E2E-1", "MNDT-1", "200.0", "220.0", "USD", "EUR", "USD", "0.9091", "FEE",
                         "Dbtr", "Café Zoë", "NL02RABO0123456789", "RABONL2U", "NL", "Dorpsstraat 1|1234 AB Ergens",
                         "Ultimate Payer", "Initiator Ltd", "PT", "PRIV-7", "Factuur 2024-001 en 2024-002",
                         "RF18539007547034", "Extra", "PMT-9", "2", "250.0", "CRDT", "1"}));
  // A detail without amount details takes what the entry's other details leave of
  // its amount (250 - 200), so the entry's rows add up to the entry; the batch is shared.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"", "", "E2E-2", "", "50.0", "", "", "", "", "", "", "Cdtr",
                                               "Second Party", "", "", "", "", "", "", "", "", "", "", "", "PMT-9",
                                               "2", "250.0", "CRDT", "1"}));
}

// An entry's rows add up to the entry, also where only some details, or none,
// carry an amount of their own: details split it where their amounts make it up
// (one detail without an amount books what the others leave); otherwise the entry
// is one row of its own amount, and no row of 0.00 is made up.
TEST_F(CamtReaderTest, TheDetailsOfAnEntryAddUpToTheEntry) {
  const std::string withAmount = "<TxDtls><AmtDtls><TxAmt><Amt Ccy=\"EUR\">%</Amt></TxAmt></AmtDtls></TxDtls>";
  const std::string withoutAmount = "<TxDtls><Refs><EndToEndId>X</EndToEndId></Refs></TxDtls>";
  auto detail = [&](const char* amount) {
    if (!*amount) return withoutAmount;
    std::string d = withAmount;
    return d.replace(d.find('%'), 1, amount);
  };
  struct Case {
    const char* name;
    std::vector<const char*> details;  // "" for a detail without an amount
    std::vector<std::string> stored;   // Details and the amount of each row
  } cases[] = {
      {"one detail without an amount", {""}, {"true 250.0"}},
      {"the rest of the entry", {"200.00", ""}, {"true 200.0", "true 50.0"}},
      {"no detail with an amount", {"", "", ""}, {"false 250.0"}},
      {"two details without an amount", {"200.00", "", ""}, {"false 250.0"}},
      {"every detail with its own", {"100.00", "150.00"}, {"true 100.0", "true 150.0"}},
      {"details that leave nothing", {"250.00", ""}, {"false 250.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    query("DELETE FROM Transactions");
    std::string details;
    for (const char* amount : c.details) details += detail(amount);
    ASSERT_EQ(importText("<?xml version=\"1.0\"?>\n<Document><BkToCstmrStmt><Stmt><Id>S</Id><Ntry><Amt Ccy=\"EUR\">250.00</Amt>"
                         "<CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt><NtryDtls>" +
                         details + "</NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>\n"),
              Status::Done);
    std::vector<std::string> stored;
    for (const auto& r : transactions("Details || ' ' || CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END"))
      stored.push_back(r[0]);
    EXPECT_EQ(stored, c.stored);
  }
}

namespace {

// A German camt.052 account report: the group header and report dated
// 2024-03-05, the account without Acct/Ccy, then `balances` and `entries`.
std::string germanReport(const std::string& entries, const std::string& balances,
                         const std::string& created = "<CreDtTm>2024-03-05T06:00:00+01:00</CreDtTm>") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.052.001.02\">\n"
         "<BkToCstmrAcctRpt><GrpHdr><MsgId>052-0305</MsgId>" + created + "</GrpHdr>\n"
         "<Rpt><Id>RPT-0305</Id>" + created + "\n"
         "<Acct><Id><IBAN>DE89370400440532013000</IBAN></Id></Acct>\n" +
         balances + entries + "</Rpt></BkToCstmrAcctRpt></Document>\n";
}

const std::string kClosing =
    "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">500.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
    "<Dt><Dt>2024-03-04</Dt></Dt></Bal>\n";
const std::string kInterim =
    "<Bal><Tp><CdOrPrtry><Cd>ITBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">500.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
    "<Dt><DtTm>2024-03-05T06:00:00</DtTm></Dt></Bal>\n";

// An entry of `amount` in direction `way` (empty leaves out the element) with
// the dates and entry details given, and the bank's text after its details.
std::string entry(const std::string& ref, const std::string& amount, const std::string& way,
                  const std::string& dates, const std::string& details = "") {
  std::string e = "<Ntry><NtryRef>" + ref + "</NtryRef>";
  if (!amount.empty()) e += "<Amt Ccy=\"EUR\">" + amount + "</Amt>";
  if (!way.empty()) e += "<CdtDbtInd>" + way + "</CdtDbtInd>";
  e += "<Sts>BOOK</Sts>" + dates +
       "<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RDDT</Cd><SubFmlyCd>ESDD</SubFmlyCd></Fmly></Domn>"
       "<Prtry><Cd>NDDT+105+9913+997</Cd><Issr>DK</Issr></Prtry></BkTxCd>";
  if (!details.empty()) e += "<NtryDtls>" + details + "</NtryDtls>";
  return e + "<AddtlNtryInf>SEPA-BASISLASTSCHRIFT</AddtlNtryInf></Ntry>\n";
}

const std::string kBooked = "<BookgDt><Dt>2024-03-04</Dt></BookgDt><ValDt><Dt>2024-03-04</Dt></ValDt>";

// A detail whose booked amount is `amount` (its own Amt, without currency when
// `ccy` is empty) in direction `way` (the entry's when empty).
std::string detail(const std::string& amount, const std::string& way = "", const std::string& ccy = "EUR") {
  std::string d = "<TxDtls><Refs><EndToEndId>E2E-" + amount + "</EndToEndId></Refs>";
  d += ccy.empty() ? "<Amt>" + amount + "</Amt>" : "<Amt Ccy=\"" + ccy + "\">" + amount + "</Amt>";
  if (!way.empty()) d += "<CdtDbtInd>" + way + "</CdtDbtInd>";
  return d + "<RmtInf><Ustrd>Beitrag " + amount + "</Ustrd></RmtInf></TxDtls>";
}

// The one detail of a returned direct debit as German banks write it: only the
// instructed amount, the return charges beside it, and the return reason.
const std::string kReturnDetail =
    "<TxDtls><Refs><EndToEndId>RE-2024-17</EndToEndId><MndtId>M-0815</MndtId></Refs>"
    "<AmtDtls><InstdAmt><Amt Ccy=\"EUR\">50.00</Amt></InstdAmt></AmtDtls>"
    "<Chrgs><Amt Ccy=\"EUR\">3.00</Amt></Chrgs>"
    "<RltdPties><Dbtr><Nm>Max Mustermann</Nm></Dbtr>"
    "<DbtrAcct><Id><IBAN>DE02120300000000202051</IBAN></Id></DbtrAcct></RltdPties>"
    "<RmtInf><Ustrd>Rechnung 4711</Ustrd></RmtInf><RtrInf><Rsn><Cd>AC04</Cd></Rsn></RtrInf></TxDtls>";

// A detail that paid `amount` in US dollars, worth `counter` in euros.
std::string counterValued(const std::string& amount, const std::string& counter) {
  return "<TxDtls><AmtDtls><TxAmt><Amt Ccy=\"USD\">" + amount + "</Amt></TxAmt><CntrValAmt><Amt Ccy=\"EUR\">" +
         counter + "</Amt></CntrValAmt></AmtDtls></TxDtls>";
}

// A detail that says only what was instructed: `amount` in `ccy`, direction `way`
// (the entry's when empty).
std::string instructed(const std::string& amount, const std::string& ccy = "EUR", const std::string& way = "") {
  std::string d = "<TxDtls>";
  if (!way.empty()) d += "<CdtDbtInd>" + way + "</CdtDbtInd>";
  return d + "<AmtDtls><InstdAmt><Amt Ccy=\"" + ccy + "\">" + amount + "</Amt></InstdAmt></AmtDtls></TxDtls>";
}

}  // namespace

// Broken and odd entries: each file either reads to the rows the bank booked or is
// refused whole, naming the entry or element. Details that do not make up their
// entry leave it one row of its own amount.
TEST_F(CamtReaderTest, BrokenAndOddEntries) {
  const std::string good = entry("OK-1", "12.00", "CRDT", kBooked);
  struct Case {
    const char* name;
    std::string file;
    std::string refusal;  // empty: the file reads to `rows`
    Rows rows = {};       // Amt, CdtDbtInd, BookgDt, ValDt, AmtDtlsAmt, InstdAmt of each row
  };
  const Case cases[] = {
      {"a return debit booked with its charges",
       germanReport(entry("RD-1", "53.00", "DBIT", kBooked, kReturnDetail), kClosing), "",
       {{"53.0", "DBIT", "2024-03-04", "2024-03-04", "53.0", "50.0"}}},
      {"details without currencies that add up",
       germanReport(entry("B-1", "100.00", "CRDT", kBooked, detail("60.00", "", "") + detail("40.00", "", "")),
                    kClosing),
       "",
       {{"100.0", "CRDT", "2024-03-04", "2024-03-04", "60.0", ""},
        {"100.0", "CRDT", "2024-03-04", "2024-03-04", "40.0", ""}}},
      {"a batch netting credits and a debit",
       germanReport(entry("B-2", "97.00", "CRDT", kBooked, detail("70.00") + detail("30.00") + detail("3.00", "DBIT")),
                    kClosing),
       "",
       {{"97.0", "CRDT", "2024-03-04", "2024-03-04", "70.0", ""},
        {"97.0", "CRDT", "2024-03-04", "2024-03-04", "30.0", ""},
        {"97.0", "DBIT", "2024-03-04", "2024-03-04", "3.0", ""}}},
      // Only an amount in the entry's currency is booked; the other currency's
      // amount stays beside it as the instructed one.
      {"a detail in the currency it was paid in",
       germanReport(entry("FX-1", "92.10", "DBIT", kBooked, detail("100.00", "", "USD")), kClosing), "",
       {{"92.1", "DBIT", "2024-03-04", "2024-03-04", "92.1", "100.0"}}},
      {"a detail in another currency beside one in the entry's",
       germanReport(entry("FX-2", "100.00", "DBIT", kBooked, detail("30.00") + detail("50.00", "", "USD")), kClosing),
       "",
       {{"100.0", "DBIT", "2024-03-04", "2024-03-04", "30.0", ""},
        {"100.0", "DBIT", "2024-03-04", "2024-03-04", "70.0", "50.0"}}},
      {"two details in another currency without counter values",
       germanReport(entry("FX-3", "100.00", "DBIT", kBooked, detail("60.00", "", "USD") + detail("40.00", "", "USD")),
                    kClosing),
       "",
       {{"100.0", "DBIT", "2024-03-04", "2024-03-04", "", ""}}},
      {"counter values that do not add up",
       germanReport(good + entry("FX-4", "100.00", "DBIT", kBooked,
                                 counterValued("60.00", "50.00") + counterValued("40.00", "45.00")),
                    kClosing),
       "",
       {{"12.0", "CRDT", "2024-03-04", "2024-03-04", "", ""}, {"100.0", "DBIT", "2024-03-04", "2024-03-04", "", ""}}},
      // Details that book nothing of their own split the entry by what was
      // instructed only where that adds up to the entry in its currency.
      {"instructed amounts that add up",
       germanReport(entry("IN-1", "145.70", "CRDT", kBooked, instructed("100.00") + instructed("45.70")), kClosing), "",
       {{"145.7", "CRDT", "2024-03-04", "2024-03-04", "100.0", "100.0"},
        {"145.7", "CRDT", "2024-03-04", "2024-03-04", "45.7", "45.7"}}},
      {"instructed amounts netting a debit",
       germanReport(entry("IN-2", "90.00", "CRDT", kBooked,
                          instructed("100.00") + instructed("10.00", "EUR", "DBIT")), kClosing), "",
       {{"90.0", "CRDT", "2024-03-04", "2024-03-04", "100.0", "100.0"},
        {"90.0", "DBIT", "2024-03-04", "2024-03-04", "10.0", "10.0"}}},
      {"instructed amounts that do not add up",
       germanReport(entry("IN-3", "145.70", "CRDT", kBooked, instructed("100.00") + instructed("40.00")), kClosing), "",
       {{"145.7", "CRDT", "2024-03-04", "2024-03-04", "", ""}}},
      {"instructed amounts in another currency",
       germanReport(entry("IN-4", "145.70", "CRDT", kBooked, instructed("100.00", "USD") + instructed("45.70", "USD")),
                    kClosing),
       "",
       {{"145.7", "CRDT", "2024-03-04", "2024-03-04", "", ""}}},
      {"details above their entry",
       germanReport(entry("B-3", "100.00", "CRDT", kBooked, detail("60.00") + detail("70.00")), kClosing), "",
       {{"100.0", "CRDT", "2024-03-04", "2024-03-04", "", ""}}},
      {"a detail the other way below its entry",
       germanReport(entry("B-4", "100.00", "CRDT", kBooked, detail("60.00") + detail("30.00", "DBIT")), kClosing), "",
       {{"100.0", "CRDT", "2024-03-04", "2024-03-04", "", ""}}},
      {"details that leave nothing to a detail without an amount",
       germanReport(entry("B-5", "100.00", "CRDT", kBooked,
                          detail("120.00") + "<TxDtls><RmtInf><Ustrd>x</Ustrd></RmtInf></TxDtls>"),
                    kClosing),
       "", {{"100.0", "CRDT", "2024-03-04", "2024-03-04", "", ""}}},
      // An entry's only detail books the entry; what it instructed is what the
      // file says it instructed, never the detail's own amount.
      {"an only detail below its entry",
       germanReport(entry("O-1", "1.60", "DBIT", kBooked, detail("0.60")), kClosing), "",
       {{"1.6", "DBIT", "2024-03-04", "2024-03-04", "1.6", ""}}},
      {"an only detail at its entry's amount",
       germanReport(entry("O-2", "1.60", "DBIT", kBooked, detail("1.60")), kClosing), "",
       {{"1.6", "DBIT", "2024-03-04", "2024-03-04", "1.6", ""}}},
      {"an entry without its amount", germanReport(good + entry("N-1", "", "DBIT", kBooked), kClosing),
       "line 8: <Ntry> 'N-1' zonder <Amt> / without <Amt>"},
      {"a detail whose entry has no amount",
       germanReport(good + entry("N-2", "", "DBIT", kBooked, detail("5.00")), kClosing), "without <Amt>"},
      {"an entry without its direction", germanReport(good + entry("N-3", "5.00", "", kBooked), kClosing),
       "<Ntry> 'N-3' zonder <CdtDbtInd> / without <CdtDbtInd>"},
      {"a direction that is none", germanReport(good + entry("N-4", "5.00", "CRED", kBooked), kClosing),
       "geen CRDT of DBIT / not CRDT or DBIT: <CdtDbtInd> 'CRED'"},
      {"only a value date", germanReport(entry("D-1", "5.00", "CRDT", "<ValDt><Dt>2024-03-03</Dt></ValDt>"), kClosing),
       "", {{"5.0", "CRDT", "2024-03-03", "2024-03-03", "", ""}}},
      {"no date: the day of the closing balance", germanReport(entry("D-2", "5.00", "CRDT", ""), kClosing), "",
       {{"5.0", "CRDT", "2024-03-04", "", "", ""}}},
      {"no date: the day of a closing balance in small letters",
       germanReport(entry("D-2", "5.00", "CRDT", ""), tallymar::replaceAll(kClosing, "CLBD", "clbd")), "",
       {{"5.0", "CRDT", "2024-03-04", "", "", ""}}},
      {"no date nor closing balance: the report's day", germanReport(entry("D-3", "5.00", "CRDT", ""), kInterim), "",
       {{"5.0", "CRDT", "2024-03-05", "", "", ""}}},
      {"no date anywhere", germanReport(good + entry("D-4", "5.00", "CRDT", ""), "", ""),
       "<Ntry> 'D-4' zonder <BookgDt> / without <BookgDt>"},
      {"a date with its time zone",
       germanReport(entry("D-5", "5.00", "CRDT", "<BookgDt><Dt>2024-03-04+01:00</Dt></BookgDt>"), kClosing), "",
       {{"5.0", "CRDT", "2024-03-04", "", "", ""}}},
      {"a 30 February", germanReport(good + entry("D-6", "5.00", "CRDT", "<BookgDt><Dt>2024-02-30</Dt></BookgDt>"), kClosing),
       "geen datum / not a date: <Dt> '2024-02-30'"},
      {"a month 13", germanReport(good + entry("D-7", "5.00", "CRDT", "<ValDt><DtTm>2024-13-01T10:00:00</DtTm></ValDt>"), kClosing),
       "not a date: <DtTm> '2024-13-01T10:00:00'"},
      {"a balance on 31 April",
       germanReport(good, "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">1.00</Amt>"
                          "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-04-31</Dt></Dt></Bal>"),
       "not a date: <Dt> '2024-04-31'"},
      {"a report made on no day", germanReport(good, kClosing, "<CreDtTm>2024-02-30T06:00:00</CreDtTm>"),
       "not a date: <CreDtTm> '2024-02-30T06:00:00'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    query("DELETE FROM Transactions");
    ErrorModule::sErrorData.set({});
    const Status status = importText(c.file);
    if (c.refusal.empty()) {
      ASSERT_EQ(status, Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(transactions("Amt, CdtDbtInd, BookgDt, ValDt, AmtDtlsAmt, InstdAmt"), c.rows);
    } else {
      EXPECT_EQ(status, Status::Failed);
      const std::string report = tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_NE(report.find(c.refusal), std::string::npos) << report;
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
    }
  }
}

TEST_F(CamtReaderTest, BalancesProgressAndAccounts) {
  ASSERT_EQ(import(fixture("camt/statement.xml")), Status::Done);
  // The balance amount is Bal/Amt, not the amount available later; a DtTm gives its date.
  EXPECT_EQ(query("SELECT * FROM Balansen ORDER BY rowid"),
            (Rows{{"NL91ABNA0417164300", "OPBD", "1000.0", "EUR", "CRDT", "2024-02-29", "STMT-1", "12", "statement.xml"},
                  {"NL91ABNA0417164300", "CLBD", "1190.5", "EUR", "CRDT", "2024-03-01", "STMT-1", "12", "statement.xml"},
                  {"ACC-OTHER", "OPBD", "5.0", "EUR", "DBIT", "2024-03-01", "STMT-2", "STMT-2", "statement.xml"}}));
  EXPECT_EQ(tallymar::CurrentJob().announced(), 3);  // TtlNtries only, not TtlCdtNtries
  EXPECT_EQ(tallymar::CurrentJob().current(), 4);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 5);
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, (std::vector<std::string>{"NL91ABNA0417164300", "ACC-OTHER"}));
  EXPECT_EQ(tallymar::CurrentJob().phase(), "TRAN");
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_TRUE(ErrorModule::Rows().empty());
}

TEST_F(CamtReaderTest, EntryNumbersRunOnAcrossFilesOfAJob) {
  ASSERT_EQ(import(fixture("camt/statement.xml")), Status::Done);
  ASSERT_EQ(import(fixture("camt/prefixed.xml")), Status::Done);
  EXPECT_EQ(queryValue("SELECT NTRYcount FROM Transactions WHERE FileName='prefixed.xml'"), "5");
  EXPECT_EQ(tallymar::CurrentJob().current(), 1);  // progress belongs to the file
}

TEST_F(CamtReaderTest, PrefixedElementsAreMatchedByLocalName) {
  ASSERT_EQ(import(fixture("camt/prefixed.xml")), Status::Done);
  EXPECT_EQ(transactions("MsgId, StmtIBAN, StmtCcy, StmtElctrncSeqNb, NtryRef, Amt, CdtDbtInd, AmtDtlsAmt, PartyNm, Ustrd"),
            (Rows{{"P-1", "NL20INGB0001234567", "EUR", "7", "PN-1", "3.75", "DBIT", "3.75", "Bakker", "Brood"}}));
  EXPECT_EQ(queryValue("SELECT Tp || '/' || Amt FROM Balansen"), "OPBD/12.0");
}

TEST_F(CamtReaderTest, ReportsAndNotificationsReadLikeStatements) {
  const std::pair<std::string, std::string> messages[] = {
      {"BkToCstmrAcctRpt", "Rpt"}, {"BkToCstmrDbtCdtNtfctn", "Ntfctn"}, {"BkToCstmrAcctRptV01", "Rpt"}};
  for (const auto& [message, statement] : messages) {
    SCOPED_TRACE(message);
    query("DELETE FROM Transactions");
    ASSERT_EQ(importText("<Document><" + message + "><" + statement +
                         "><Id>R1</Id><Acct><Id><IBAN>BE68539007547034</IBAN></Id></Acct><Ntry><Amt>9.99</Amt>"
                         "<CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry></" +
                         statement + "></" + message + "></Document>"),
              Status::Done);
    EXPECT_EQ(transactions("StmtId, StmtIBAN, Amt"), (Rows{{"R1", "BE68539007547034", "9.99"}}));
  }
}

TEST_F(CamtReaderTest, AnyBlockSizeGivesTheSameRows) {
  ASSERT_EQ(import(fixture("camt/statement.xml")), Status::Done);
  const Rows expected = everything();
  for (size_t blockSize : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    SCOPED_TRACE(blockSize);
    query("DELETE FROM Transactions");
    query("DELETE FROM Balansen");
    tallymar::CurrentJob().run().iNTRYcount = 0;
    ASSERT_EQ(import(fixture("camt/statement.xml"), blockSize), Status::Done);
    EXPECT_EQ(everything(), expected);
  }
}

TEST_F(CamtReaderTest, NonAsciiTextIsStoredAsUtf8) {
  struct Case {
    const char* label;
    std::string document;
    bool deleteSpecial;
    std::string expected;
  };
  const Case cases[] = {
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + statementWithParty("Caf\xC3\xA9 Zo\xC3\xAB"), false,
       "Caf\xC3\xA9 Zo\xC3\xAB"},
      {"no declaration", statementWithParty("Caf\xC3\xA9", ""), false, "Caf\xC3\xA9"},
      {"Latin-1", statementWithParty("Caf\xE9", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), false,
       "Caf\xC3\xA9"},
      {"Windows-1252", statementWithParty("\x80 5", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"), false,
       "\xE2\x82\xAC 5"},
      {"entity", statementWithParty("Jansen &amp; Zn"), false, "Jansen & Zn"},
      {"comment inside the text", statementWithParty("<!-- \xC3\xBC -->Zo\xC3\xAB"), false, "Zo\xC3\xAB"},
      {"special characters deleted", statementWithParty("Caf\xC3\xA9 & Co"), true, "Caf     Co"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    query("DELETE FROM Transactions");
    deleteSpecial = c.deleteSpecial;
    ASSERT_EQ(importText(c.document, 3), Status::Done);
    EXPECT_EQ(transactions("PartyNm"), (Rows{{c.expected}}));
  }
}

TEST_F(CamtReaderTest, TruncatedFileKeepsNothing) {
  std::string whole = readFile(fixture("camt/statement.xml"));
  std::string cut = whole.substr(0, whole.find("<NtryRef>E4"));
  for (size_t blockSize : {Camt053reader::kBlockSize, size_t{100}}) {
    SCOPED_TRACE(blockSize);
    ErrorModule::sErrorData.set({});
    ErrorModule::bIsError = false;
    tallymar::CurrentJob().unfinished();
    EXPECT_EQ(importText(cut, blockSize), Status::Failed);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen"), "0");
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_TRUE(DataSetReleased(dataSet()));
  }
}

TEST_F(CamtReaderTest, XmlErrorRowsAreExact) {
  RIVIruFUNCT::LoadTexts("NL");
  ASSERT_EQ(importText("<?xml version=\"1.0\"?>\n<Document><Stmt></Stmx></Document>\n"), Status::Failed);
  const std::string context = "ion=\"1.0\"?>\n<Document><Stmt></Stmx></Document>\n";
  EXPECT_EQ(ErrorModule::Rows(),
            (std::vector<std::string>{"READ, BANKTYPE : 10",
                                      "",
                                      "Bestandnaam / filename  : input.xml",
                                      "Foutcode / naam             : 7  --->  mismatched tag",
                                      "Regel / kolom                  : 2    /   19",
                                      "",
                                      "Regel met fout leesbaar en als base64:",
                                      "ion=\"1.0\"?><Document><Stmt></Stmx></Document>",
                                      "",
                                      "aW9uPSIxLjAiPz4KPERvY3VtZW50PjxTdG10PjwvU3RteD48L0RvY3VtZW50Pgo=",
                                      "",
                                      RIVIruFUNCT::Tekst(372),
                                      "",
                                      std::string(78, '-')}));
  EXPECT_FALSE(RIVIruFUNCT::Tekst(372).empty());
}

TEST_F(CamtReaderTest, XmlErrorNumbersAndNotes) {
  RIVIruFUNCT::LoadTexts("EN");
  struct Case {
    const char* label;
    std::string document;
    std::string numberRow;
    int note;  // 0: none
  };
  const Case cases[] = {
      {"tag mismatch", "<Document><Stmt></Ntry></Document>", "7  --->  mismatched tag", 372},
      {"bare ampersand", statementWithParty("A & B"), "4  --->  not well-formed (invalid token)", 371},
      {"unknown entity", statementWithParty("A &nbsp; B"), "4  --->  undefined entity", 371},
      {"ends inside an element", "<Document><Stmt><Id>1</Id>", "2  --->  no element found", 370},
      {"ends inside a tag", "<Document><Stmt><Id", "2  --->  unclosed token", 370},
      {"empty file", "", "2  --->  no element found", 370},
      {"duplicate attribute", "<Document a='1' a='2'/>", "8  --->  duplicate attribute", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ErrorModule::sErrorData.set({});
    ASSERT_EQ(importText(c.document), Status::Failed);
    std::vector<std::string> rows = ErrorModule::Rows();
    ASSERT_GE(rows.size(), 12u);
    EXPECT_EQ(rows[3], "Foutcode / naam             : " + c.numberRow);
    EXPECT_EQ(rows.size(), c.note ? 14u : 12u);
    if (c.note) {
      EXPECT_EQ(rows[11], RIVIruFUNCT::Tekst(c.note));
    }
    EXPECT_EQ(rows.back(), std::string(78, '-'));
  }
}

TEST_F(CamtReaderTest, ErrorContextIsCutToItsBlock) {
  // 100 bytes of a well-formed start, then a mismatched end tag at byte 100.
  std::string head = "<Document><Stmt><Id>";
  std::string document = head + std::string(100 - head.size() - 7, 'x') + "</Id></Ntry></Document>";
  ASSERT_EQ(document.find("Ntry"), 100u);
  struct Case {
    size_t blockSize;
    std::string context;
  };
  const Case cases[] = {
      {Camt053reader::kBlockSize, document.substr(70, 60)},  // 30 bytes either side
      {40, document.substr(80, 40)},                          // the third block only: bytes 80 to 119
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockSize);
    ErrorModule::sErrorData.set({});
    ASSERT_EQ(importText(document, c.blockSize), Status::Failed);
    EXPECT_EQ(ErrorModule::Rows()[7], c.context);
  }
  ErrorModule::sErrorData.set({});
  ASSERT_EQ(importText("<Document></Ntry>"), Status::Failed);  // error at byte 12: 30 bytes from there
  EXPECT_EQ(ErrorModule::Rows()[7], "Ntry>");
}

// A file or data set that is not there fails the file, reported once under its name.
TEST_F(CamtReaderTest, MissingFileOrDataSet) {
  const tallymar::Outcome missing = read(home() / "absent.xml");
  EXPECT_TRUE(missing.failed());
  EXPECT_NE(missing.message.find("file not found"), std::string::npos) << missing.message;
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_TRUE(errorReportHas("Bestandnaam / filename  : absent.xml"));
  EXPECT_TRUE(errorReportHas("file not found"));
  tallymar::CurrentJob().unfinished();
  ErrorModule::sErrorData.set({});
  fs::remove(dataSet());
  const tallymar::Outcome noDataSet = read(fixture("camt/statement.xml"));
  EXPECT_TRUE(noDataSet.failed());
  EXPECT_NE(noDataSet.message.find("Can't connect to database"), std::string::npos) << noDataSet.message;
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_FALSE(fs::exists(dataSet()));
  EXPECT_TRUE(errorReportHas("Bestandnaam / filename  : statement.xml"));
  const std::vector<std::string> report = ErrorModule::Rows();
  EXPECT_EQ(std::count(report.begin(), report.end(), std::string(78, '-')), 1);  // one block
}

TEST_F(CamtReaderTest, CancelKeepsNothing) {
  CAMTMT940::bCancel = true;
  EXPECT_EQ(import(fixture("camt/statement.xml")), Status::Cancelled);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
  EXPECT_TRUE(DataSetReleased(dataSet()));
}

// A reader given a job of its own goes by that job's cancel token alone.
TEST_F(CamtReaderTest, CancelComesFromTheReadersJob) {
  struct Case {
    bool jobCancelled, windowCancelled;
    Status status;
    const char* rows;
  } cases[] = {{true, false, Status::Cancelled, "0"}, {false, true, Status::Done, "5"}};
  for (const auto& c : cases) {
    query("DELETE FROM Transactions");
    std::atomic<bool> token{c.jobCancelled};
    CAMTMT940::bCancel = c.windowCancelled;
    tallymar::JobContext context(token);
    EXPECT_EQ(read(fixture("camt/statement.xml"), Camt053reader::kBlockSize, &context).status, c.status)
        << c.jobCancelled;
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), c.rows) << c.jobCancelled;
  }
  CAMTMT940::bCancel = false;
}

TEST_F(CamtReaderTest, DatabaseFailureFailsAndRollsBack) {
  // The fifth row fails inside the parse; the four before it must not stay.
  query("CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.NtryRef = 'E4' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const tallymar::Outcome outcome = read(fixture("camt/statement.xml"));
  EXPECT_TRUE(outcome.failed());
  EXPECT_NE(outcome.message.find("refused"), std::string::npos) << outcome.message;
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen"), "0");
  EXPECT_TRUE(DataSetReleased(dataSet()));
}

TEST_F(CamtReaderTest, FacadeReadsItsInputIntoItsDatabase) {
  FormatCalls facade;
  facade.fFile = fixture("camt/prefixed.xml");
  facade.fDatabase = dataSet();
  facade.ReadCAMT053();
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "1");
}

// A reading the facade starts takes the special-characters option the program has
// in force: without it a bare "&" is no XML, with it the "&" and the bytes above 127
// become spaces.
TEST_F(CamtReaderTest, FacadeReadsWithTheProgramsSpecialCharactersOption) {
  const fs::path file = home() / "input.xml";
  writeFile(file, statementWithParty("Caf\xC3\xA9 & Co"));
  const struct {
    bool option;
    Status status;
    Rows names;
  } cases[] = {{false, Status::Failed, {}}, {true, Status::Done, {{"Caf     Co"}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    CAMTMT940::bDeleteSpecial = c.option;
    FormatCalls facade;
    facade.fFile = file;
    facade.fDatabase = dataSet();
    EXPECT_EQ(facade.ReadCAMT053().status, c.status);
    EXPECT_EQ(transactions("PartyNm"), c.names);
  }
  CAMTMT940::bDeleteSpecial = false;
}

// ---- the shared corpus ----

namespace {

std::string localNameTest(const char* name) { return "*[local-name()='" + std::string(name) + "']"; }

}  // namespace

// Every entry of the corpus is stored with its own amount, except those not on
// the books of a statement that has a balance they would move; details split an
// entry without changing its sum.
TEST_F(CamtReaderTest, EveryCorpusFileImportsItsEntriesAndDetails) {
  const std::vector<fs::path> files = corpusFiles({"camt053", "camt052", "camt054"});
  if (files.empty()) GTEST_SKIP() << "shared corpus not present";
  auto named = [](const pugi::xml_node& n, std::string_view name) { return std::string_view(n.name()).ends_with(name); };
  auto child = [&](const pugi::xml_node& n, std::string_view name) {
    for (const pugi::xml_node& c : n.children())
      if (named(c, name)) return c;
    return pugi::xml_node();
  };
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    size_t entries = 0, details = 0;
    double net = 0;
    std::set<std::string> accounts;
    const std::string statements = "//" + localNameTest("Stmt") + " | //" + localNameTest("Rpt") + " | //" +
                                   localNameTest("Ntfctn");
    for (const auto& s : doc.select_nodes(statements.c_str())) {
      const pugi::xml_node statement = s.node();
      bool booked = false;
      for (const pugi::xml_node& bal : statement.children()) {
        if (!named(bal, "Bal")) continue;
        const std::string code = child(child(child(bal, "Tp"), "CdOrPrtry"), "Cd").text().get();
        booked = booked || code == "OPBD" || code == "PRCD" || code == "ITBD" || code == "CLBD";
      }
      const pugi::xml_node id = child(child(statement, "Acct"), "Id");
      for (const pugi::xml_node& ntry : statement.children()) {
        if (!named(ntry, "Ntry")) continue;
        const pugi::xml_node sts = child(ntry, "Sts");
        const std::string status = tallymar::trim(child(sts, "Cd") ? child(sts, "Cd").text().get() : sts.text().get());
        if (booked && (status == "PDNG" || status == "INFO")) continue;
        ++entries;
        details += ntry.select_nodes((".//" + localNameTest("TxDtls")).c_str()).size();
        const double amount = child(ntry, "Amt").text().as_double();
        net += std::string_view(child(ntry, "CdtDbtInd").text().get()) == "DBIT" ? -amount : amount;
        for (const char* kind : {"IBAN", "Othr", "PrtryAcct"}) {
          const pugi::xml_node a = child(id, kind);
          if (a) accounts.insert(std::string_view(kind) == "IBAN" ? a.text().get() : child(a, "Id").text().get());
        }
      }
    }

    createDataSet();
    query("DELETE FROM Transactions");
    query("DELETE FROM Balansen");
    ErrorModule::sErrorData.set({});
    ASSERT_EQ(import(file), Status::Done);
    EXPECT_TRUE(ErrorModule::Rows().empty());
    EXPECT_EQ(queryValue("SELECT COUNT(DISTINCT NTRYcount) FROM Transactions"), std::to_string(entries));
    const size_t rows = std::stoul(queryValue("SELECT COUNT(*) FROM Transactions"));
    EXPECT_GE(rows, entries);
    EXPECT_LE(rows, entries + details);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen"),
              std::to_string(doc.select_nodes(("//" + localNameTest("Bal")).c_str()).size()));
    const double stored = std::stod(queryValue(
        "SELECT TOTAL((CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END) * "
        "(CASE WHEN CdtDbtInd = 'DBIT' THEN -1 ELSE 1 END)) FROM Transactions"));
    EXPECT_NEAR(stored, net, 1e-6);
    std::set<std::string> storedAccounts;
    for (const auto& r : query("SELECT DISTINCT StmtIBAN FROM Transactions")) storedAccounts.insert(r[0]);
    EXPECT_EQ(storedAccounts, accounts);
  }
}

TEST_F(CamtReaderTest, CorpusRowsCarryTheRightValues) {
  auto dir = corpusDir("camt053");
  if (!dir) GTEST_SKIP() << "shared corpus not present";
  struct Case {
    const char* file;
    const char* where;
    const char* columns;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Foreign payment: the amount booked on the account (TxAmt, not the counter
      // value before charges that follows it) with its exchange rate, the
      // instructed amount in its own currency.
      {"moiristo__camt_germany_01.xml", "InstdAmt = 360873.97", "AmtDtlsAmt, InstdAmt, SrcCcy, TrgtCcy, XchgRate",
       {"259595.6", "360873.97", "USD", "EUR", "1.39"}},
      // Version .001.04: BICFI of the debtor's agent, the detail's own amount.
      {"oca-bsi__test-camt053-txdtls", "PartyIBAN = 'CH3333000000123456789'", "PartyBIC, AmtDtlsAmt, PartyNm",
       {"POFICHBEYYY", "1296.0", "Banque Cantonale Vaudoise"}},
      // A Belgian month of 268 entries, each with its only detail: the file
      // instructs no amount anywhere, so no row holds one.
      {"subite__BE68793230773034-202411.xml", "Details = 'true'", "COUNT(*), COUNT(NULLIF(InstdAmt, ''))",
       {"268", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    createDataSet();
    query("DELETE FROM Transactions");
    query("DELETE FROM Balansen");
    ASSERT_EQ(import(*dir / c.file), Status::Done);
    EXPECT_EQ(query(std::string("SELECT ") + c.columns + " FROM Transactions WHERE " + c.where),
              (Rows{c.expected}));
  }
  // A balance dated with date and time.
  query("DELETE FROM Balansen");
  ASSERT_EQ(import(*dir / "genkgo__camt53.only-Dt-with-DtTm.xml"), Status::Done);
  EXPECT_EQ(query("SELECT Tp, Amt, Ccy, Dt FROM Balansen"), (Rows{{"OPBD", "5442.09", "RON", "2025-07-23"}}));
}

// A batch entry of credits and a debit, without Acct/Ccy: each detail keeps its
// own direction and its booked amount (not the instructed amount in euros or the
// counter value before charges), the statement takes its currency from its
// amounts, the entry's text reaches all its detail rows, and the stored amounts
// make the balances add up.
TEST_F(CamtReaderTest, MixedBatchWithoutAccountCurrency) {
  ASSERT_EQ(import(fixture("camt/mixed_batch_no_account_currency.xml")), Status::Done);
  EXPECT_EQ(transactions("NtryRef, Details, CdtDbtInd, printf('%.2f', Amt), "
                         "CASE WHEN Details = 'true' THEN printf('%.2f', AmtDtlsAmt) ELSE '' END, "
                         "StmtCcy, ifnull(PartyNm, ''), AddtlNtryInf"),
            (Rows{{"B1", "true", "CRDT", "300.00", "250.00", "CHF", "Muster AG", "Sammelgutschrift 3 Posten"},
                  {"B1", "true", "CRDT", "300.00", "100.00", "CHF", "Beispiel GmbH", "Sammelgutschrift 3 Posten"},
                  {"B1", "true", "DBIT", "300.00", "50.00", "CHF", "Muster AG", "Sammelgutschrift 3 Posten"},
                  {"B2", "false", "DBIT", "40.00", "", "CHF", "", "Kontofuehrung"},
                  // a detail without a direction of its own takes the entry's
                  {"B3", "true", "DBIT", "10.00", "10.00", "CHF", "Stadtwerke", "Zahlung"}}));
  expectStatementsBalance();
}

// The entry's text after its details reaches every one of its detail rows, also
// when they are many more than the writer hands over at a time and the entry starts
// halfway through what it has queued; the next entry's rows keep their own text.
TEST_F(CamtReaderTest, TrailingEntryTextReachesEveryDetailOfALargeBatch) {
  auto entry = [](const std::string& ref, int details, const std::string& text) {
    std::string e = "<Ntry><NtryRef>" + ref + "</NtryRef><Amt Ccy=\"EUR\">" + std::to_string(std::max(details, 1)) +
                    ".00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt>";
    if (details > 0) {
      e += "<NtryDtls>";
      for (int i = 0; i < details; ++i)
        e += "<TxDtls><Refs><EndToEndId>" + ref + "-" + std::to_string(i) + "</EndToEndId></Refs><Amt>1.00</Amt></TxDtls>";
      e += "</NtryDtls>";
    }
    if (!text.empty()) e += "<AddtlNtryInf>" + text + "</AddtlNtryInf>";
    return e + "</Ntry>";
  };
  std::string body;
  for (int i = 0; i < 50; ++i) body += entry("S" + std::to_string(i), 1, i % 2 ? "odd" : "");
  body += entry("BIG", 300, "Batch text");
  body += entry("AFTER", 2, "");
  body += entry("LAST", 0, "Own text");
  ASSERT_EQ(importText("<Document><BkToCstmrStmt><Stmt><Id>S</Id>" + body + "</Stmt></BkToCstmrStmt></Document>"),
            Status::Done);
  const Rows rows = transactions("NtryRef, AddtlNtryInf");
  ASSERT_EQ(rows.size(), 50u + 300u + 2u + 1u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& ref = rows[i][0];
    const std::string expected = ref == "BIG"     ? "Batch text"
                                 : ref == "LAST"  ? "Own text"
                                 : ref == "AFTER" ? ""
                                                  : (i % 2 ? "odd" : "");
    EXPECT_EQ(rows[i][1], expected) << i << " " << ref;
  }
  EXPECT_EQ(query("SELECT COUNT(DISTINCT RefsEndToEndId) FROM Transactions WHERE NtryRef = 'BIG'"), (Rows{{"300"}}));
}

TEST_F(CamtReaderTest, StatementCurrencyWithoutAccountCurrency) {
  struct Case {
    const char* label;
    std::string statement;  // the inside of Stmt after its Id
    const char* currency;
  };
  const std::string entry = "<Ntry><Amt Ccy=\"SEK\">5.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>";
  const std::string balance =
      "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"NOK\">5.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
      "<Dt><Dt>2024-01-31</Dt></Dt></Bal>";
  const Case cases[] = {
      {"the account's currency first", "<Acct><Id><IBAN>X</IBAN></Id><Ccy>EUR</Ccy></Acct>" + balance + entry, "EUR"},
      {"the first balance's", "<Acct><Id><IBAN>X</IBAN></Id></Acct>" + balance + entry, "NOK"},
      {"a notification's entry", "<Acct><Id><IBAN>X</IBAN></Id></Acct>" + entry, "SEK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    query("DELETE FROM Transactions");
    ASSERT_EQ(importText("<Document><BkToCstmrStmt><Stmt><Id>S</Id>" + c.statement +
                         "</Stmt><Stmt><Id>T</Id><Acct><Id><IBAN>Y</IBAN></Id></Acct>" + entry +
                         "</Stmt></BkToCstmrStmt></Document>"),
              Status::Done);
    // The next statement does not inherit the currency: it finds its own.
    EXPECT_EQ(transactions("StmtId, StmtCcy"), (Rows{{"S", c.currency}, {"T", "SEK"}}));
  }
}

// An amount is read exactly as written or the file is refused, naming the element
// and its line: not a decimal number, a minus (amounts carry no sign of their
// own, CdtDbtInd gives the direction), or a part of a cent that the data set and
// the exports would not keep.
TEST_F(CamtReaderTest, AmountsThatCannotBeReadAsWrittenRefuseTheFile) {
  struct Case {
    const char* label;
    std::string entry;   // an Ntry after a good one
    std::string report;  // the error row that names the element and its value
    int line;
  };
  const auto ntry = [](const std::string& amount, const std::string& details = "") {
    return "<Ntry>\n<Amt Ccy=\"EUR\">" + amount + "</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt>" + details +
           "</Ntry>";
  };
  const Case cases[] = {
      {"grouped", ntry("1.234,56"), "<Amt> '1.234,56'", 5},
      {"exponent", ntry("1e308"), "<Amt> '1e308'", 5},
      {"not a number", ntry("NaN"), "<Amt> 'NaN'", 5},
      {"empty", ntry(""), "<Amt> ''", 5},
      {"more digits than a double holds", ntry("12345678901234567.00"), "<Amt> '12345678901234567.00'", 5},
      {"detail amount", ntry("5.00", "<NtryDtls><TxDtls><Amt Ccy=\"EUR\">5,00</Amt></TxDtls></NtryDtls>"),
       "<Amt> '5,00'", 5},
      {"instructed amount",
       ntry("5.00",
            "<NtryDtls><TxDtls><AmtDtls><InstdAmt><Amt Ccy=\"EUR\">x</Amt></InstdAmt></AmtDtls></TxDtls>"
            "</NtryDtls>"),
       "<Amt> 'x'", 5},
      {"batch total", ntry("5.00", "<NtryDtls><Btch><TtlAmt Ccy=\"EUR\">-</TtlAmt></Btch></NtryDtls>"), "<TtlAmt> '-'",
       5},
      {"negative", ntry("-3.00"), "negatief bedrag / negative amount: <Amt> '-3.00'", 5},
      {"negative zero", ntry("-0.00"), "negatief bedrag / negative amount: <Amt> '-0.00'", 5},
      {"negative balance",
       "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp>\n<Amt Ccy=\"EUR\">-10.00</Amt>"
       "<CdtDbtInd>CRDT</CdtDbtInd></Bal>",
       "negatief bedrag / negative amount: <Amt> '-10.00'", 5},
      {"fraction of a cent", ntry("0.001"), "meer dan twee decimalen / more than two decimals: <Amt> '0.001'", 5},
      {"fraction of a cent in a detail",
       ntry("5.00", "<NtryDtls><TxDtls><Amt Ccy=\"EUR\">5.005</Amt></TxDtls></NtryDtls>"),
       "more than two decimals: <Amt> '5.005'", 5},
      {"five decimals", ntry("5442.09001"), "more than two decimals: <Amt> '5442.09001'", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ErrorModule::sErrorData.set({});
    ErrorModule::bIsError = false;
    ASSERT_EQ(importText("<Document><BkToCstmrStmt><Stmt><Id>S</Id>\n" + ntry("1.00") + "\n" + c.entry +
                         "</Stmt></BkToCstmrStmt></Document>"),
              Status::Failed);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_TRUE(DataSetReleased(dataSet()));
    const std::string report = tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_NE(report.find("Bestandnaam / filename  : input.xml"), std::string::npos) << report;
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
    EXPECT_NE(report.find("Regel / kolom                  : " + std::to_string(c.line) + " "), std::string::npos)
        << report;
  }
}

// What may be written is stored as the same number: a plus sign, trailing zeros
// after the cents (files with five decimals exist), no fraction at all, and
// leading zeros, which do not count towards the limit of 10^13.
TEST_F(CamtReaderTest, AmountsAreStoredExactlyAsWritten) {
  struct Case {
    std::string written, stored;
  };
  const Case cases[] = {
      {"3.00", "3.0"},
      {"+3.00", "3.0"},
      {"5442.09000", "5442.09"},
      {"18.150", "18.15"},
      {"0", "0.0"},
      {"0.10", "0.1"},
      {"123456789012.34", "123456789012.34"},
      {"9999999999999.99", "9999999999999.99"},
      {"00000000000000040.50", "40.5"},
      {"0009999999999999.99", "9999999999999.99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    TearDown();
    SetUp();
    ASSERT_EQ(importText("<Document><BkToCstmrStmt><Stmt><Id>S</Id><Ntry><Amt Ccy=\"EUR\">" + c.written +
                         "</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry></Stmt></BkToCstmrStmt></Document>"),
              Status::Done);
    EXPECT_EQ(transactions("CAST(Amt AS TEXT), typeof(Amt), CdtDbtInd"), (Rows{{c.stored, "real", "CRDT"}}));
  }
}

// A Swedish bank's outgoing payments in euros from a krona account: each detail is
// booked in kronor (the entry's own amount for an entry's only detail, else the
// counter value), and the euro amount and exchange stay beside it.
TEST_F(CamtReaderTest, DetailsInAnotherCurrencyAreBookedInTheEntrysCurrency) {
  ASSERT_EQ(import(fixture("camt/foreign_currency_detail.xml")), Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(transactions("NtryRef, printf('%.2f', Amt), printf('%.2f', AmtDtlsAmt), printf('%.2f', InstdAmt), SrcCcy, "
                         "TrgtCcy, UnitCcy, ifnull(XchgRate, '')"),
            (Rows{{"FX-1", "185594.12", "185594.12", "19961.40", "EUR", "SEK", "EUR", "9.2976"},
                  {"FX-2", "100.00", "100.00", "10.00", "EUR", "SEK", "", ""},
                  {"FX-3", "600.00", "400.00", "40.00", "EUR", "SEK", "", ""},
                  {"FX-3", "600.00", "200.00", "20.00", "EUR", "SEK", "", ""}}));
  expectStatementsBalance();
}

// A Swiss bank's collective credit whose details carry only what each payer
// instructed: each detail books its own part.
TEST_F(CamtReaderTest, InstructedAmountsSplitACollectiveCredit) {
  ASSERT_EQ(import(fixture("camt/instructed_amount_split.xml")), Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(transactions("PartyNm, printf('%.2f', AmtDtlsAmt), printf('%.2f', InstdAmt), RmtInfRef"),
            (Rows{{"Anna Muster", "100.00", "100.00", "210000000003139471430009017"},
                  {"Beat Beispiel", "45.70", "45.70", "210000000003139471430009025"}}));
  expectStatementsBalance();
}

// The counter-party of a credit is who paid it, of a debit who received it, though
// the bank names the account owner beside them; a credit that returns the owner's
// own transfer names the one it was sent to, not the owner who is its debtor.
TEST_F(CamtReaderTest, TheCounterPartyIsTheOtherSideOfTheEntry) {
  ASSERT_EQ(import(fixture("camt/counterparty_of_credit.xml")), Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(transactions("CdtDbtInd, PartyType, PartyNm, PartyIBAN, PartyBIC, PartyCtry, PartyAdress"),
            (Rows{{"CRDT", "Dbtr", "Erika Mieterin", "DE89370400440532013000", "COBADEFFXXX", "DE",
                   "Lindenweg 4|10115 Berlin"},
                  {"CRDT", "Dbtr", "Max Nebenkosten", "DE75512108001245126199", "", "", ""},
                  {"DBIT", "Cdtr", "Stadtwerke Musterstadt", "DE12500105170648489890", "INGDDEFFXXX", "", ""},
                  {"CRDT", "Cdtr", "Malerbetrieb Pinsel", "DE44500105175407324931", "INGDDEFFXXX", "", ""}}));
  expectStatementsBalance();
}

// Where the expected side is not there at all, the other one is the counter-party;
// an account alone is that side. A side whose account is the statement's own is
// the owner, whichever way the entry goes.
TEST_F(CamtReaderTest, TheOtherSideNamesTheCounterPartyOnlyWhenTheExpectedOneIsMissing) {
  struct Case {
    const char* label;
    const char* way;
    std::string parties;
    std::vector<std::string> stored;  // PartyType, PartyNm, PartyIBAN, PartyBIC
  };
  const Case cases[] = {
      {"a credit naming only its creditor", "CRDT",
       "<RltdPties><Cdtr><Nm>Only Creditor</Nm></Cdtr></RltdPties>"
       "<RltdAgts><CdtrAgt><FinInstnId><BIC>CREDBIC1</BIC></FinInstnId></CdtrAgt></RltdAgts>",
       {"Cdtr", "Only Creditor", "", "CREDBIC1"}},
      {"a debit naming only its debtor", "DBIT", "<RltdPties><Dbtr><Nm>Only Debtor</Nm></Dbtr></RltdPties>",
       {"Dbtr", "Only Debtor", "", ""}},
      {"a credit with the debtor's account only", "CRDT",
       "<RltdPties><DbtrAcct><Id><IBAN>NL02RABO0123456789</IBAN></Id></DbtrAcct><Cdtr><Nm>Owner</Nm></Cdtr>"
       "<CdtrAcct><Id><IBAN>NL91ABNA0417164300</IBAN></Id></CdtrAcct></RltdPties>"
       "<RltdAgts><DbtrAgt><FinInstnId><BIC>RABONL2U</BIC></FinInstnId></DbtrAgt></RltdAgts>",
       {"", "", "NL02RABO0123456789", "RABONL2U"}},
      {"a debit whose creditor is the owner", "DBIT",
       "<RltdPties><Dbtr><Nm>Payer Back</Nm></Dbtr><DbtrAcct><Id><IBAN>NL02RABO0123456789</IBAN></Id></DbtrAcct>"
       "<Cdtr><Nm>Owner</Nm></Cdtr><CdtrAcct><Id><IBAN>nl91abna0417164300</IBAN></Id></CdtrAcct></RltdPties>",
       {"Dbtr", "Payer Back", "NL02RABO0123456789", ""}},
      {"a debit whose creditor comes first", "DBIT",
       "<RltdPties><Cdtr><Nm>Payee</Nm><Id><OrgId><BICOrBEI>PAYEBIC1</BICOrBEI></OrgId></Id></Cdtr>"
       "<Dbtr><Nm>Owner</Nm></Dbtr></RltdPties>",
       {"Cdtr", "Payee", "", "PAYEBIC1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    query("DELETE FROM Transactions");
    ASSERT_EQ(importText(std::string("<Document><BkToCstmrStmt><Stmt><Id>S</Id><Acct><Id><IBAN>NL91ABNA0417164300</IBAN>"
                                     "</Id></Acct><Ntry><Amt>1.00</Amt><CdtDbtInd>") +
                         c.way + "</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt><NtryDtls><TxDtls>" + c.parties +
                         "</TxDtls></NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>"),
              Status::Done);
    EXPECT_EQ(transactions("PartyType, PartyNm, PartyIBAN, PartyBIC"), (Rows{c.stored}));
  }
}

namespace {

std::string statementOf(const std::string& inside) {
  return "<Document><BkToCstmrStmt><Stmt><Id>S</Id>\n" + inside + "\n</Stmt></BkToCstmrStmt></Document>\n";
}

const std::string kGoodEntry =
    "<Ntry><Amt Ccy=\"EUR\">1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>";

}  // namespace

// Crafted files are refused whole, naming the element and its line: an entry with
// two amounts or directions, an amount too large to keep exactly, an endless text
// or nesting (refused where the limit is met), a status that would unbook details
// already read, a balance type that is no ISO code. Every refusal says why in
// Dutch and English, whatever the language of the program's texts.
TEST_F(CamtReaderTest, CraftedEntriesAreRefusedNamingTheElement) {
  useNumberedReaderTexts();
  const std::string dates = "<BookgDt><Dt>2024-03-01</Dt></BookgDt>";
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<x>";
  struct Case {
    const char* label;
    std::string entry;   // after a good one, on line 3
    std::string report;  // the error row that names the element
  };
  const Case cases[] = {
      {"two amounts", "<Ntry><Amt>10.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Amt>99.00</Amt>" + dates + "</Ntry>",
       "komt twee keer voor in één boeking / occurs twice in one entry: <Amt> '99.00'"},
      {"one amount in two currencies",
       "<Ntry><Amt Ccy=\"EUR\">10.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Amt Ccy=\"USD\">10.00</Amt>" + dates +
           "</Ntry>",
       "komt twee keer voor in één boeking / occurs twice in one entry: <Amt> '10.00'"},
      {"two directions",
       "<Ntry><Amt>10.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><CdtDbtInd>CRDT</CdtDbtInd>" + dates + "</Ntry>",
       "komt twee keer voor in één boeking / occurs twice in one entry: <CdtDbtInd> 'CRDT'"},
      {"an amount of 10^13", "<Ntry><Amt>10000000000000.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>" + dates + "</Ntry>",
       "bedrag te groot (10.000.000.000.000 of meer) / amount too large (10,000,000,000,000 or more): "
       "<Amt> '10000000000000.00'"},
      {"a balance of 10^14",
       "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt>0099999999999999</Amt><CdtDbtInd>CRDT</CdtDbtInd></Bal>",
       "or more): <Amt> '0099999999999999'"},
      {"a detail amount too large",
       "<Ntry><Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>" + dates +
           "<NtryDtls><TxDtls><Amt>12345678901234.5</Amt></TxDtls></NtryDtls></Ntry>",
       "or more): <Amt> '12345678901234.5'"},
      {"an endless text",
       "<Ntry><Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>" + dates + "<NtryDtls><TxDtls><RmtInf><Ustrd>" +
           std::string((size_t{1} << 20) + 1, 'x') + "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>",
       "regel / line 3: <Ustrd> tekst langer dan 1 MiB / text longer than 1 MiB"},
      {"an endless nesting", "<Ntry>" + deep,
       "regel / line 3: <x> elementen dieper genest dan 256 niveaus / elements nested deeper than 256 levels"},
      {"an endless attribute", "<Ntry><Amt Ccy=\"" + std::string(size_t{20} << 20, 'E'),
       "deel van de XML (een tag, attribuut of commentaar) groter dan 16 MiB / part of the XML (a tag, attribute "
       "or comment) larger than 16 MiB"},
      {"a pending status after the details, in a statement with a booked balance",
       "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt>1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd></Bal>"
       "<Ntry><Amt>1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>" + dates +
           "<NtryDtls><TxDtls><Amt>1.00</Amt></TxDtls></NtryDtls><Sts>PDNG</Sts></Ntry>",
       "status na de details van de boeking: de details zijn al als geboekt gelezen / status after the entry's "
       "details: the details were already read as booked: <Sts> 'PDNG'"},
      {"a balance type that is no ISO code",
       "<Bal><Tp><CdOrPrtry><Cd>PLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd></Bal>",
       "no ISO 20022 balance type (CLAV, CLBD, FWAV, INFO, ITAV, ITBD, OPAV, OPBD, PRCD, XPCD): <Cd> 'PLBD'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ErrorModule::sErrorData.set({});
    ASSERT_EQ(importText(statementOf(kGoodEntry + "\n" + c.entry)), Status::Failed);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen"), "0");
    const std::string report = tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_NE(report.find(c.report), std::string::npos) << report.substr(0, 2000);
    EXPECT_NE(report.find("Regel / kolom                  : 3 "), std::string::npos) << report.substr(0, 2000);
  }
}

// An entry's amount or direction written again alike is read: the one written last
// holds what the first did (10.0 is 10.00).
TEST_F(CamtReaderTest, AnEntryAmountOrDirectionWrittenAgainAlikeIsRead) {
  const std::string dates = "<BookgDt><Dt>2024-03-01</Dt></BookgDt>";
  const std::string entries[] = {
      "<Ntry><Amt Ccy=\"EUR\">10.00</Amt><Amt Ccy=\"EUR\">10.00</Amt><CdtDbtInd>DBIT</CdtDbtInd>" + dates +
          "</Ntry>",
      "<Ntry><Amt Ccy=\"EUR\">10.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Amt Ccy=\"EUR\">10.0</Amt>" + dates +
          "</Ntry>",
      "<Ntry><Amt Ccy=\"EUR\">10.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><CdtDbtInd> DBIT </CdtDbtInd>" + dates +
          "</Ntry>",
  };
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    TearDown();
    SetUp();
    ASSERT_EQ(importText(statementOf(kGoodEntry + "\n" + entry)), Status::Done)
        << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(transactions("printf('%.2f', Amt), CdtDbtInd"), (Rows{{"1.00", "CRDT"}, {"10.00", "DBIT"}}));
  }
}

// Every balance type of ISO 20022 is read as written (in any letter case, blanks
// around it dropped, so a closing balance stays one); a bank's own (proprietary)
// type is kept as written too, and is not checked.
TEST_F(CamtReaderTest, IsoAndProprietaryBalanceTypesAreRead) {
  const auto balance = [](const std::string& type) {
    return "<Bal><Tp><CdOrPrtry>" + type +
           "</CdOrPrtry></Tp><Amt Ccy=\"EUR\">1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
           "<Dt><Dt>2024-03-01</Dt></Dt></Bal>";
  };
  std::string balances;
  for (const char* code : {"OPBD", "PRCD", "ITBD", "OPAV", "ITAV", "FWAV", "XPCD", "INFO", "CLAV", "clbd"})
    balances += balance(std::string("<Cd>") + code + "</Cd>");
  balances += balance("<Cd>\n  CLBD\n</Cd>") + balance("<Prtry>KREDLTB6YVH</Prtry>") +
              balance("<Prtry> DLOD </Prtry>");
  ASSERT_EQ(importText(statementOf(balances)), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(query("SELECT group_concat(COALESCE(Tp, '-'), ',') FROM Balansen"),
            (Rows{{"OPBD,PRCD,ITBD,OPAV,ITAV,FWAV,XPCD,INFO,CLAV,clbd,CLBD,KREDLTB6YVH,DLOD"}}));
}

// Up to the limits a file reads: a text of 1 MiB, elements nested 256 deep, an
// amount just under 10^13, a comment of 2 MiB.
TEST_F(CamtReaderTest, ValuesUpToTheLimitsAreRead) {
  std::string nested;
  // Document, message, Stmt and Ntry are four of the 256 levels.
  for (int i = 0; i < 252; ++i) nested += "<x>";
  for (int i = 0; i < 252; ++i) nested += "</x>";
  const std::string text((size_t{1} << 20), 'y');
  ASSERT_EQ(importText(statementOf("<!--" + std::string(size_t{2} << 20, 'c') + "-->" +
                                   "<Ntry><Amt>9999999999999.99</Amt><CdtDbtInd>DBIT</CdtDbtInd>"
                                   "<BookgDt><Dt>2024-03-01</Dt></BookgDt>" + nested +
                                   "<AddtlNtryInf>" + text + "</AddtlNtryInf></Ntry>")),
            Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n").substr(0, 2000);
  EXPECT_EQ(transactions("CAST(Amt AS TEXT), length(AddtlNtryInf)"),
            (Rows{{"9999999999999.99", std::to_string(text.size())}}));
}

// Entries that are not on the books (pending, or for information only) move no
// balance: they are kept out, the next entry takes their number, and the import
// says how many were kept out of which file. A report's are kept out as well.
TEST_F(CamtReaderTest, EntriesNotOnTheBooksAreKeptOut) {
  useNumberedReaderTexts();
  const auto balance = [](const char* type, const char* amount) {
    return std::string("<Bal><Tp><CdOrPrtry><Cd>") + type + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">" + amount +
           "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-03-01</Dt></Dt></Bal>";
  };
  const auto ntry = [](const std::string& ref, const std::string& status, const std::string& amount,
                       const std::string& rest = "<BookgDt><Dt>2024-03-01</Dt></BookgDt>") {
    return "<Ntry><NtryRef>" + ref + "</NtryRef><Amt Ccy=\"EUR\">" + amount + "</Amt><CdtDbtInd>CRDT</CdtDbtInd>" +
           status + rest + "</Ntry>";
  };
  const std::string withDetails =
      "<BookgDt><Dt>2024-03-01</Dt></BookgDt><NtryDtls><TxDtls><Amt Ccy=\"EUR\">5.00</Amt></TxDtls></NtryDtls>";
  const std::string entries = ntry("BOOKED-1", "<Sts>BOOK</Sts>", "10.00") +
                              ntry("PENDING", "<Sts> PDNG </Sts>", "5.00", withDetails) +
                              // a pending entry may have no booking date yet
                              ntry("INFO", "<Sts><Cd>info</Cd></Sts>", "3.00", "") +
                              ntry("BOOKED-2", "<Sts><Cd>BOOK</Cd></Sts>", "2.00");
  struct Case {
    const char* label;
    std::string file;
  };
  const Case cases[] = {
      {"a statement", "<Document><BkToCstmrStmt><Stmt><Id>S</Id>" + balance("OPBD", "100.00") +
                          balance("CLBD", "112.00") + entries + "</Stmt></BkToCstmrStmt></Document>"},
      {"a report", "<Document><BkToCstmrAcctRpt><Rpt><Id>S</Id>" + balance("PRCD", "100.00") +
                       balance("ITBD", "112.00") + balance("CLBD", "112.00") + entries +
                       "</Rpt></BkToCstmrAcctRpt></Document>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    afresh();
    ASSERT_EQ(importText(c.file), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(transactions("NtryRef, NTRYcount"), (Rows{{"BOOKED-1", "1"}, {"BOOKED-2", "2"}}));
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 2);
    EXPECT_EQ(tallymar::CurrentJob().messages(), "2 T373 input.xml");
    expectStatementsBalance();
  }
}

// ---- what the bank booked, read as it booked it and named where odd ----

namespace {

std::string camtBalance(const char* type, const char* amount) {
  return std::string("<Bal><Tp><CdOrPrtry><Cd>") + type + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">" + amount +
         "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-03-01</Dt></Dt></Bal>";
}

}  // namespace

// An entry is booked at its own amount. Its only detail books that amount (what
// the file instructed staying beside it), its own named in the message where it
// differs; details that do not make it up leave it one
// row. Where the detail amounts can be held against the entry, the message names
// them and the difference; the statement adds up either way.
TEST_F(CamtReaderTest, EntriesAreBookedAtTheirOwnAmount) {
  useNumberedReaderTexts();
  tallymar::CurrentJob().keepNotes(0);
  ASSERT_EQ(import(fixture("camt/only_detail_short.xml")), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(transactions("NtryRef, Details, CdtDbtInd, AmtDtlsAmt, InstdAmt, PartyNm, AddtlNtryInf"),
            (Rows{{"GB-CR-1", "false", "CRDT", "", "", "", ""},
                  {"GB-DR-2", "true", "DBIT", "1.6", "0.6", "Transport for London", "CARD PAYMENT"}}));
  EXPECT_EQ(tallymar::CurrentJob().messages(),
            "T386 T464 GB33BUKB20201555555555, T387 GB-DR-2: T388 1.60 GBP, T389 0.60 GBP, T466 1.00 GBP, "
            "T467 only_detail_short.xml");
  expectStatementsBalance();

  // Two details: one row of the entry's amount, with the entry's own text and the
  // details' remittance texts.
  const std::string twoDetails =
      "<NtryDtls><TxDtls><Amt Ccy=\"EUR\">60.00</Amt><RmtInf><Ustrd>A</Ustrd></RmtInf></TxDtls>"
      "<TxDtls><Amt Ccy=\"EUR\">70.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><RmtInf><Ustrd>B</Ustrd></RmtInf></TxDtls>"
      "</NtryDtls>";
  const std::string foreign =
      "<NtryDtls><TxDtls><Amt Ccy=\"USD\">60.00</Amt></TxDtls><TxDtls><Amt Ccy=\"USD\">40.00</Amt></TxDtls></NtryDtls>";
  const auto ntry = [](const char* ref, const char* way, const std::string& details) {
    return std::string("<Ntry><NtryRef>") + ref + "</NtryRef><Amt Ccy=\"EUR\">100.00</Amt><CdtDbtInd>" + way +
           "</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt>" + details + "<AddtlNtryInf>Sammler</AddtlNtryInf></Ntry>";
  };
  afresh();
  ASSERT_EQ(importText(statementOf("<Acct><Id><IBAN>DE89370400440532013000</IBAN></Id></Acct>" +
                                   camtBalance("OPBD", "500.00") + camtBalance("CLBD", "500.00") +
                                   ntry("TWO", "CRDT", twoDetails) + ntry("FX", "DBIT", foreign))),
            Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(transactions("NtryRef, Details, CdtDbtInd, Amt, AmtDtlsAmt, Ustrd, AddtlNtryInf"),
            (Rows{{"TWO", "false", "CRDT", "100.0", "", "A B", "Sammler"},
                  {"FX", "false", "DBIT", "100.0", "", "", "Sammler"}}));
  EXPECT_EQ(tallymar::CurrentJob().notes(),
            (std::vector<std::string>{
                "T386 T464 DE89370400440532013000, T387 TWO: T388 100.00 EUR, T389 -10.00 EUR, T466 110.00 EUR, "
                "T467 input.xml",
                "T386 T464 DE89370400440532013000, T387 FX: T388 100.00 EUR, T467 input.xml"}));
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 2);
  expectStatementsBalance();
}

// An entry booked as one row keeps what its details say: the counter-party and
// references they share, or those of the one detail that books the whole entry,
// and every remittance text once. Details that differ leave their counter-party
// out, named with them; a detail beside the one that books the entry
// that names another counter-party keeps its texts off that one's row too. Of the
// amounts, only the entry whose details' own amounts disagree with it is named.
TEST_F(CamtReaderTest, AnEntryBookedAsOneRowKeepsWhatItsDetailsSay) {
  useNumberedReaderTexts();
  tallymar::CurrentJob().keepNotes(0);
  ASSERT_EQ(import(fixture("camt/details_said_on_one_row.xml")), Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(transactions("NtryRef, Details, Amt, PartyType, PartyNm, PartyIBAN, PartyCtry, RefsAcctSvcrRef, "
                         "RefsEndToEndId, RefsMndtId, InstdAmt, Ustrd, RmtInfRef, AddtlNtryInf"),
            (Rows{{"CH-1", "false", "450.0", "Cdtr", "Elektrizitaetswerk Zuerich", "CH5604835012345678009", "", "",
                   "STROM-2024-03", "EWZ-77", "", "Strom Januar Strom Februar", "RF18 5390 0754 7034",
                   "LSV+ Belastung"},
                  {"CH-2", "false", "1200.0", "Cdtr", "Immobilien Seefeld AG", "CH4431999123000889012", "CH",
                   "ZKB-8812", "MIETE-2024-03", "", "1200.0", "Miete Maerz Wohnung 3.2", "", ""},
                  {"CH-3", "false", "100.0", "", "", "", "", "", "", "SAMMEL-9", "", "Service Winterreifen", "",
                   ""}}));
  EXPECT_EQ(tallymar::CurrentJob().notes(),
            (std::vector<std::string>{
                "T413 T464 CH9300762011623852957, T387 CH-2: T388 1200.00 CHF, T414<2|Hausverwaltung Seefeld, inkl. "
                "Nebenkosten>, T467 details_said_on_one_row.xml",
                "T413 T464 CH9300762011623852957, T387 CH-3: T388 100.00 CHF, T414<1|Garage Meier>; T414<2|Reifen "
                "Huber>, T467 details_said_on_one_row.xml",
                "T386 T464 CH9300762011623852957, T387 CH-3: T388 100.00 CHF, T389 130.00 CHF, "
                "T466 -30.00 CHF, T467 details_said_on_one_row.xml"}));

  // Beside the detail that books the entry: one without an amount that names its
  // counter-party or none joins its text; one that names another, whether first
  // or last, is named with its party and text. Details that book nothing and
  // differ leave their counter-party out, named.
  const auto detail = [](const std::string& amount, const std::string& party, const std::string& text) {
    std::string d = "<TxDtls>";
    if (!amount.empty()) d += "<Amt Ccy=\"EUR\">" + amount + "</Amt>";
    if (!party.empty())
      d += "<RltdPties><Dbtr><Nm>" + party + "</Nm></Dbtr><DbtrAcct><Id><IBAN>DE" + std::to_string(party.size()) +
           "</IBAN></Id></DbtrAcct></RltdPties>";
    return d + "<RmtInf><Ustrd>" + text + "</Ustrd></RmtInf></TxDtls>";
  };
  // A batch's many details, each text twice: every text once, in its order.
  std::string batch, batchTexts;
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 20; ++k) {
      batch += detail("", "", "n" + std::to_string(k));
      if (round == 0) batchTexts += (k ? " n" : "n") + std::to_string(k);
    }
  struct Case {
    const char* name;
    std::string details;
    Rows row;  // PartyNm, PartyIBAN, Ustrd
    std::vector<std::string> notes;
  } cases[] = {
      {"no party or the same beside the one that books",
       detail("100.00", "Anna", "rent") + detail("", "", "incl. costs") + detail("", "Anna", "March"),
       {{"Anna", "DE4", "rent incl. costs March"}}, {}},
      {"another party after the one that books", detail("100.00", "Anna", "rent") + detail("", "Bert", "garage"),
       {{"Anna", "DE4", "rent"}},
       {"T413 T464 DE89370400440532013000, T387 E: T388 100.00 EUR, T414<2|Bert, DE4, garage>, T467 input.xml"}},
      {"another party before the one that books", detail("", "Bert", "garage") + detail("100.00", "Anna", "rent"),
       {{"Anna", "DE4", "rent"}},
       {"T413 T464 DE89370400440532013000, T387 E: T388 100.00 EUR, T414<1|Bert, DE4, garage>, T467 input.xml"}},
      {"a party beside the one that books without one", detail("100.00", "", "rent") + detail("", "Bert", "garage"),
       {{"", "", "rent"}}, {"T413 T464 DE89370400440532013000, T387 E: T388 100.00 EUR, T414<2|Bert, DE4, garage>, "
                            "T467 input.xml"}},
      {"no detail books, two parties", detail("", "Anna", "rent") + detail("", "Bert", "garage"),
       {{"", "", "rent garage"}},
       {"T413 T464 DE89370400440532013000, T387 E: T388 100.00 EUR, T414<1|Anna, DE4>; T414<2|Bert, DE4>, "
        "T467 input.xml"}},
      {"a batch of forty details, each text twice", batch, {{"", "", batchTexts}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    afresh();
    ASSERT_EQ(importText(statementOf("<Acct><Id><IBAN>DE89370400440532013000</IBAN></Id></Acct>"
                                     "<Ntry><NtryRef>E</NtryRef><Amt Ccy=\"EUR\">100.00</Amt>"
                                     "<CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt><NtryDtls>" +
                                     c.details + "</NtryDtls></Ntry>")),
              Status::Done)
        << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(transactions("PartyNm, PartyIBAN, Ustrd"), c.row);
    EXPECT_EQ(tallymar::CurrentJob().notes(), c.notes);
  }
}

// A detail without any amount books nothing: beside details whose amounts make up
// the entry it needs no message, and where a message is due for the others, it
// is named for what it is, not as a difference of nothing.
TEST_F(CamtReaderTest, ADetailWithoutAnAmountIsNamedOnlyWhereTheOthersDoNotMakeUpTheEntry) {
  const auto booked = [](const char* amount) {
    return std::string("<TxDtls><AmtDtls><TxAmt><Amt Ccy=\"EUR\">") + amount + "</Amt></TxAmt></AmtDtls></TxDtls>";
  };
  const std::string bare = "<TxDtls><RmtInf><Ustrd>siehe Anlage</Ustrd></RmtInf></TxDtls>";
  const std::string instructedOnly =
      "<TxDtls><AmtDtls><InstdAmt><Amt Ccy=\"EUR\">40.00</Amt></InstdAmt></AmtDtls></TxDtls>";
  struct Case {
    const char* name;
    std::string details;
    std::string note;  // empty: none
  } cases[] = {
      {"the first detail holds the whole amount", booked("3.00") + bare, ""},
      {"no detail carries an amount", bare + bare, ""},
      {"a detail of the whole amount beside one that only instructs", booked("3.00") + instructedOnly, ""},
      {"two details that make up the entry beside one without an amount", booked("2.00") + booked("1.00") + bare,
       ""},
      {"two details without an amount beside one that falls short", booked("2.00") + bare + bare,
       "T386 T464 DE89370400440532013000, T387 E: T388 3.00 EUR, T389 2.00 EUR, T466 1.00 EUR, T393<2, 3>, "
       "T467 input.xml"},
      {"a detail without an amount beside one above the entry", booked("4.00") + bare,
       "T386 T464 DE89370400440532013000, T387 E: T388 3.00 EUR, T389 4.00 EUR, T466 -1.00 EUR, T392<2>, "
       "T467 input.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    afresh();
    ASSERT_EQ(importText(statementOf("<Acct><Id><IBAN>DE89370400440532013000</IBAN></Id></Acct>" +
                                     camtBalance("OPBD", "10.00") + camtBalance("CLBD", "13.00") +
                                     "<Ntry><NtryRef>E</NtryRef><Amt Ccy=\"EUR\">3.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
                                     "<BookgDt><Dt>2024-03-01</Dt></BookgDt><NtryDtls>" +
                                     c.details + "</NtryDtls></Ntry>")),
              Status::Done)
        << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(transactions("Details, Amt"), (Rows{{"false", "3.0"}}));
    EXPECT_EQ(tallymar::CurrentJob().messages(), c.note);
    expectStatementsBalance();
  }
}

// An entry without a booking or value date is dated by the day of its statement's
// closing balance, else the day its statement was made, else the day the message
// was made; the import names each entry so dated, with the day and whence it came,
// once however many details it has.
TEST_F(CamtReaderTest, AnEntryWithoutAnyDateIsNamedWithTheDayItWasGiven) {
  const auto notification = [](const std::string& messageMade, const std::string& statementMade,
                               const std::string& balances, const std::string& entry) {
    return "<Document><BkToCstmrDbtCdtNtfctn><GrpHdr><MsgId>N</MsgId>" + messageMade +
           "</GrpHdr><Ntfctn><Id>N-1</Id>" + statementMade +
           "<Acct><Id><IBAN>DE89370400440532013000</IBAN></Id></Acct>" + balances + entry +
           "</Ntfctn></BkToCstmrDbtCdtNtfctn></Document>";
  };
  const std::string made5 = "<CreDtTm>2024-03-05T06:00:00+01:00</CreDtTm>";
  const std::string made6 = "<CreDtTm>2024-03-06T06:00:00+01:00</CreDtTm>";
  const auto ntry = [](const std::string& ref, const std::string& inside) {
    return "<Ntry>" + ref + "<Amt Ccy=\"EUR\">5.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>" + inside +
           "</Ntry>";
  };
  const std::string bare = "<TxDtls><RmtInf><Ustrd>x</Ustrd></RmtInf></TxDtls>";
  struct Case {
    const char* name;
    std::string file;
    std::string bookedOn;
    std::string note;  // empty: none
  } cases[] = {
      {"the day of the closing balance, an entry of two details",
       notification(made6, made5, kClosing, ntry("<NtryRef>D-1</NtryRef>", "<NtryDtls>" + bare + bare + "</NtryDtls>")),
       "2024-03-04",
       "T374<2024-03-04|T375> T464 DE89370400440532013000, T387 D-1: T388 5.00 EUR, T467 input.xml"},
      {"the day the statement was made, an entry without a reference",
       notification(made6, made5, kInterim, ntry("", "")), "2024-03-05",
       "T374<2024-03-05|T62> T464 DE89370400440532013000, T387 2024-03-05: T388 5.00 EUR, T467 input.xml"},
      {"the day the message was made", notification(made6, "", "", ntry("<NtryRef>D-3</NtryRef>", "")), "2024-03-06",
       "T374<2024-03-06|T63> T464 DE89370400440532013000, T387 D-3: T388 5.00 EUR, T467 input.xml"},
      {"a value date only",
       notification(made6, made5, kClosing, ntry("<NtryRef>D-4</NtryRef>", "<ValDt><Dt>2024-03-02</Dt></ValDt>")),
       "2024-03-02", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    afresh();
    ASSERT_EQ(importText(c.file), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    for (const auto& r : transactions("BookgDt")) EXPECT_EQ(r[0], c.bookedOn);
    EXPECT_EQ(tallymar::CurrentJob().messages(), c.note);
  }
}

// A balance says which way it stands and on which day. Without CdtDbtInd it
// stands the way the balance before it in the file stands, across statements too,
// and as a credit where no balance before it has a direction; it is named where it
// is not nothing. A balance without an amount or a type is stored without it, and
// named. Without a date it is
// dated by its statement's period (an opening balance by its first day, any other
// by its last), else by the day the statement or else the message was made, and
// named with the day and whence it came; where the file gives no day at all it
// stays undated, and that is named too. A period that is no date refuses nothing.
TEST_F(CamtReaderTest, ABalanceWithoutItsDirectionOrDateIsStoredAsDecidedAndNamed) {
  const auto bal = [](const char* type, const char* amount, const std::string& rest) {
    return std::string("<Bal><Tp><CdOrPrtry><Cd>") + type + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">" + amount +
           "</Amt>" + rest + "</Bal>";
  };
  const std::string credit = "<CdtDbtInd>CRDT</CdtDbtInd>", dated = "<Dt><Dt>2024-03-04</Dt></Dt>";
  const auto file = [](const std::string& messageMade, const std::string& statementHead, const std::string& inside) {
    return "<Document><BkToCstmrStmt><GrpHdr><MsgId>M</MsgId>" + messageMade + "</GrpHdr><Stmt><Id>S-1</Id>"
           "<ElctrncSeqNb>7</ElctrncSeqNb>" + statementHead +
           "<Acct><Id><IBAN>DE89370400440532013000</IBAN></Id></Acct>" + inside + "</Stmt></BkToCstmrStmt></Document>";
  };
  const std::string messageMade = "<CreDtTm>2024-04-02T06:00:00</CreDtTm>";
  const std::string statementMade = "<CreDtTm>2024-04-01T06:00:00</CreDtTm>";
  const std::string period =
      "<FrToDt><FrDtTm>2024-03-01T00:00:00</FrDtTm><ToDtTm>2024-03-31T23:59:59</ToDtTm></FrToDt>";
  const std::string place = " T464 DE89370400440532013000, T465 S-1 (7), T467 input.xml";
  struct Case {
    const char* name;
    std::string file;
    Rows balances;  // Tp, CdtDbtInd, Dt
    std::vector<std::string> notes;
  } cases[] = {
      {"no direction: a credit, named where it is not nothing",
       file(messageMade, "",
            bal("OPBD", "100.00", dated) + bal("CLBD", "0.00", dated) + bal("ITBD", "5.5", credit + dated)),
       {{"OPBD", "CRDT", "2024-03-04"}, {"CLBD", "CRDT", "2024-03-04"}, {"ITBD", "CRDT", "2024-03-04"}},
       {"T406<OPBD 100.00 EUR>" + place}},
      {"no direction on either balance: the first a credit, which the second takes",
       file(messageMade, "", bal("OPBD", "100.00", dated) + bal("CLBD", "90.00", dated)),
       {{"OPBD", "CRDT", "2024-03-04"}, {"CLBD", "CRDT", "2024-03-04"}},
       {"T406<OPBD 100.00 EUR>" + place, "T282<CLBD 90.00 EUR CRDT>" + place}},
      {"no date: the statement's period, which dates an entry without a date too",
       file(messageMade, statementMade + period,
            bal("OPBD", "100.00", credit) + bal("CLBD", "105.00", credit) + bal("PRCD", "100.00", credit) +
                "<Ntry><NtryRef>D-1</NtryRef><Amt Ccy=\"EUR\">5.00</Amt><CdtDbtInd>CRDT</CdtDbtInd></Ntry>"),
       {{"OPBD", "CRDT", "2024-03-01"}, {"CLBD", "CRDT", "2024-03-31"}, {"PRCD", "CRDT", "2024-03-01"}},
       {"T408<2024-03-01|T410|OPBD 100.00 EUR>" + place, "T408<2024-03-31|T411|CLBD 105.00 EUR>" + place,
        "T408<2024-03-01|T410|PRCD 100.00 EUR>" + place,
        "T374<2024-03-31|T375> T464 DE89370400440532013000, T387 D-1: T388 5.00 EUR, T467 input.xml"}},
      {"no date and no period: the day the statement was made",
       file(messageMade, statementMade, bal("CLBD", "105.00", credit)), {{"CLBD", "CRDT", "2024-04-01"}},
       {"T408<2024-04-01|T412|CLBD 105.00 EUR>" + place}},
      {"a period that is no date dates nothing",
       file(messageMade, "<FrToDt><FrDtTm>soon</FrDtTm><ToDtTm>later</ToDtTm></FrToDt>",
            bal("OPBD", "1.00", credit)),
       {{"OPBD", "CRDT", "2024-04-02"}}, {"T408<2024-04-02|T63|OPBD 1.00 EUR>" + place}},
      {"no day in the file: undated, and named",
       file("", "", bal("CLBD", "105.00", credit) + bal("OPBD", "7", "")), {{"CLBD", "CRDT", ""}, {"OPBD", "CRDT", ""}},
       {"T409<CLBD 105.00 EUR>" + place, "T409<OPBD 7.00 EUR>" + place, "T282<OPBD 7.00 EUR CRDT>" + place}},
      {"no direction after a debit: a debit, named where it is not nothing",
       file(messageMade, "",
            bal("OPBD", "100.00", "<CdtDbtInd>DBIT</CdtDbtInd>" + dated) + bal("CLBD", "50.00", dated) +
                bal("CLAV", "0", dated) +
                "<Ntry><NtryRef>C-1</NtryRef><Amt Ccy=\"EUR\">50.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
                "<BookgDt><Dt>2024-03-04</Dt></BookgDt></Ntry>"),
       {{"OPBD", "DBIT", "2024-03-04"}, {"CLBD", "DBIT", "2024-03-04"}, {"CLAV", "DBIT", "2024-03-04"}},
       {"T282<CLBD 50.00 EUR DBIT>" + place}},
      {"no direction before any: a credit, and the next takes it",
       file(messageMade, "", bal("OPBD", "100.00", dated) + bal("CLBD", "50.00", dated)),
       {{"OPBD", "CRDT", "2024-03-04"}, {"CLBD", "CRDT", "2024-03-04"}},
       {"T406<OPBD 100.00 EUR>" + place, "T282<CLBD 50.00 EUR CRDT>" + place}},
      {"the next statement's opening takes the last closing's direction",
       tallymar::replaceAll(file(messageMade, "",
                                 bal("OPBD", "80.00", "<CdtDbtInd>DBIT</CdtDbtInd>" + dated) +
                                     bal("CLBD", "80.00", "<CdtDbtInd>DBIT</CdtDbtInd>" + dated)),
                            "</Stmt>",
                            "</Stmt><Stmt><Id>S-2</Id><Acct><Id><IBAN>DE89370400440532013000</IBAN></Id></Acct>" +
                                bal("OPBD", "80.00", dated) + bal("CLBD", "80.00", dated) + "</Stmt>"),
       {{"OPBD", "DBIT", "2024-03-04"}, {"CLBD", "DBIT", "2024-03-04"}, {"OPBD", "DBIT", "2024-03-04"},
        {"CLBD", "DBIT", "2024-03-04"}},
       {"T282<OPBD 80.00 EUR DBIT, CLBD 80.00 EUR DBIT> T464 DE89370400440532013000, T465 S-2, T467 input.xml"}},
      {"no amount and no type: stored without, and named",
       file(messageMade, "",
            "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp>" + credit + dated + "</Bal>" +
                "<Bal><Amt Ccy=\"EUR\">12.00</Amt>" + credit + dated + "</Bal>"),
       {{"OPBD", "CRDT", "2024-03-04"}, {"", "CRDT", "2024-03-04"}},
       {"T283<OPBD>" + place, "T284<12.00 EUR>" + place}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    afresh();
    UseNumberedTexts({{374, "T374<XXX|YYY>"},
                      {406, "T406<XXX>"},
                      {408, "T408<XXX|YYY|ZZZ>"},
                      {409, "T409<ZZZ>"},
                      {282, "T282<XXX>"},
                      {283, "T283<ZZZ>"},
                      {284, "T284<ZZZ>"}});
    ASSERT_EQ(importText(c.file), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(query("SELECT IFNULL(Tp, ''), IFNULL(CdtDbtInd, ''), IFNULL(Dt, '') FROM Balansen ORDER BY rowid"),
              c.balances);
    EXPECT_EQ(tallymar::CurrentJob().notes(), c.notes);
  }
}

// Entries not on the books of a statement without a balance they would move (a
// notification, a report without booked balances) are read as the bank sent them,
// and the import says how many.
TEST_F(CamtReaderTest, EntriesNotOnTheBooksAreReadWhereNoBalanceIsBooked) {
  useNumberedReaderTexts();
  tallymar::CurrentJob().keepNotes(0);
  ASSERT_EQ(import(fixture("camt/notification_info.xml")), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(transactions("NtryRef, NTRYcount, Details, CdtDbtInd, printf('%.2f', CASE WHEN Details = 'true' THEN "
                         "AmtDtlsAmt ELSE Amt END), BookgDt, PartyNm"),
            (Rows{{"LT-COLL-77", "1", "true", "CRDT", "25.00", "2024-05-20", "Jonas Jonaitis"},
                  {"LT-COLL-77", "1", "true", "CRDT", "26.00", "2024-05-20", "Ona Onaitė"},
                  {"LT-COLL-77", "1", "true", "CRDT", "25.00", "2024-05-20", "Petras Petraitis"},
                  {"LT-PDNG-78", "2", "false", "DBIT", "12.40", "2024-05-21", ""}}));
  EXPECT_EQ(tallymar::CurrentJob().messages(), "2 T390 notification_info.xml");

  // A report with an available balance only: its pending entry is read. Every
  // booked balance, the interim one too, keeps a report's own out.
  afresh();
  const std::string pending =
      "<Ntry><NtryRef>P</NtryRef><Amt Ccy=\"EUR\">5.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>PDNG</Sts>"
      "<ValDt><Dt>2024-03-02</Dt></ValDt><NtryDtls><TxDtls><Amt Ccy=\"EUR\">5.00</Amt></TxDtls></NtryDtls></Ntry>";
  std::string reports;
  for (const char* type : {"ITAV", "OPBD", "PRCD", "ITBD", "CLBD"})
    reports += std::string("<Rpt><Id>R-") + type + "</Id>" + camtBalance(type, "10.00") + pending + "</Rpt>";
  ASSERT_EQ(importText("<Document><BkToCstmrAcctRpt>" + reports + "</BkToCstmrAcctRpt></Document>"), Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(transactions("StmtId, NtryRef, printf('%.2f', AmtDtlsAmt)"), (Rows{{"R-ITAV", "P", "5.00"}}));
  EXPECT_EQ(tallymar::CurrentJob().notes(), (std::vector<std::string>{"4 T373 input.xml", "1 T390 input.xml"}));
}

// An entry whose amount is in another currency than its statement's is stored in
// the statement's currency, as its rows are, and named with both currencies.
TEST_F(CamtReaderTest, AnEntryInAnotherCurrencyIsNamed) {
  useNumberedReaderTexts();
  tallymar::CurrentJob().keepNotes(0);
  ASSERT_EQ(importText(statementOf(
                "<Acct><Id><IBAN>CH9300762011623852957</IBAN></Id><Ccy>CHF</Ccy></Acct>"
                "<Ntry><NtryRef>CH-1</NtryRef><Amt Ccy=\"CHF\">10.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
                "<BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>"
                "<Ntry><NtryRef>EU-2</NtryRef><Amt Ccy=\"EUR\">20.97</Amt><CdtDbtInd>DBIT</CdtDbtInd>"
                "<BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>")),
            Status::Done);
  EXPECT_EQ(transactions("NtryRef, StmtCcy, Amt"), (Rows{{"CH-1", "CHF", "10.0"}, {"EU-2", "CHF", "20.97"}}));
  EXPECT_EQ(tallymar::CurrentJob().messages(), "T391 T464 CH9300762011623852957 (CHF), T387 EU-2: EUR 20.97, T467 input.xml");
}

// A currency is three letters, read in capitals wherever the file names one;
// anything else refuses the file, naming the element. A code no longer in use
// reads like any other.
TEST_F(CamtReaderTest, CurrencyCodesAreThreeLetters) {
  const auto file = [](const std::string& account, const std::string& amount, const std::string& exchange = "") {
    return statementOf("<Acct><Id><IBAN>DE89370400440532013000</IBAN></Id>" + account + "</Acct>" +
                       "<Ntry><Amt" + amount + ">10.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt>"
                       "</BookgDt><NtryDtls><TxDtls><AmtDtls><TxAmt><Amt Ccy=\"USD\">11.00</Amt>" + exchange +
                       "</TxAmt><CntrValAmt><Amt>10.00</Amt></CntrValAmt></AmtDtls></TxDtls></NtryDtls></Ntry>");
  };
  struct Case {
    const char* label;
    std::string file;
    std::string refusal;  // empty: read, with StmtCcy and SrcCcy below
    std::vector<std::string> stored = {};
  } cases[] = {
      {"small letters", file("<Ccy>eur</Ccy>", " Ccy=\"eur\""), "", {"EUR", "USD"}},
      {"a code no longer in use", file("<Ccy>DEM</Ccy>", " Ccy=\"DEM\""), "", {"DEM", "USD"}},
      {"an exchange in small letters", file("", "", "<CcyXchg><SrcCcy>usd</SrcCcy><TrgtCcy>eur</TrgtCcy></CcyXchg>"), "",
       {"", "USD"}},
      {"four letters in the account", file("<Ccy>EURO</Ccy>", " Ccy=\"EUR\""),
       "geen valutacode van drie letters / no currency code of three letters: <Ccy> 'EURO'"},
      {"a digit in an amount's Ccy", file("", " Ccy=\"E1R\""), "no currency code of three letters: <Amt Ccy> 'E1R'"},
      {"an exchange's source", file("", "", "<CcyXchg><SrcCcy>US$</SrcCcy></CcyXchg>"), "<SrcCcy> 'US$'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    query("DELETE FROM Transactions");
    ErrorModule::sErrorData.set({});
    const Status status = importText(c.file);
    if (c.refusal.empty()) {
      ASSERT_EQ(status, Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(transactions("StmtCcy, SrcCcy"), (Rows{c.stored}));
    } else {
      EXPECT_EQ(status, Status::Failed);
      EXPECT_TRUE(errorReportHas(c.refusal)) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "0");
    }
  }
}

// A refusal's own words are shown as written, in every language; only what the
// file holds is cleaned.
TEST_F(CamtReaderTest, ARefusalKeepsTheLettersOfItsOwnWords) {
  ASSERT_EQ(importText(statementOf("<Ntry><NtryRef>Caf\xC3\xA9</NtryRef><Amt>10.00</Amt><Amt>11.00</Amt></Ntry>")),
            Status::Failed);
  EXPECT_TRUE(errorReportHas("komt twee keer voor in één boeking / occurs twice in one entry: <Amt> '11.00'"))
      << tallymar::join(ErrorModule::Rows(), "\n");
}
