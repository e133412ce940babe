// A bookkeeper's afternoon through the jobs the window runs: three banks' files
// imported in one job, a cut file whose import fails, exports of the whole data set
// and of one account's period, an export refused for its target, a conversion to
// another currency, and every export imported again. After each step the money must
// be the banks': each account opens and closes where its statements say, and every
// statement adds up.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <map>
#include <random>
#include <set>

#include <gmock/gmock.h>

#include "charts/chart_series.h"
#include "currency/currency_conversion.h"
#include "currency/ecb_rates.h"
#include "jobs/format_registry.h"
#include "jobs/job_runner.h"
#include "platform/number_locale.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/day_statements.h"
#include "store/dataset/generiek.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"
#include "support/bank_files.h"
#include "support/day_rates.h"
#include "support/error_module.h"
#include "support/test_support.h"
#include "support/window_job.h"
#include "support/xlsx_read.h"

using namespace tallymar::test;
namespace codes = tallymar::jobs::codes;
using ::testing::HasSubstr;
using ::testing::Not;
using tallymar::Status;

namespace {

// Per account: its first opening and its last closing balance, in cents.
using Ends = std::map<std::string, std::pair<int64_t, int64_t>>;

int64_t cents(double amount) { return std::llround(amount * 100); }

class UserJourneyTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    RIVIruFUNCT::bUSEvalDT = false;
    RIVIruFUNCT::iBankSELECTED = 1;  // the bank layout the start-up gives a new user
  }

  static Status run(const char* action, const std::vector<fs::path>& files, const std::string& code = "") {
    return RunWindowJob(action, files, code);
  }

  Ends ends() const {
    Ends out;
    tallymar::BalanceLookup lookup(dataSet(), false);
    for (const tallymar::StatementBalances& s : lookup.statements()) {
      auto [it, added] = out.try_emplace(s.account, cents(s.opening), cents(s.closing()));
      if (!added) it->second.second = cents(s.closing());
    }
    return out;
  }

  // Exports the data set, as the window's export does, to outputs()/<name>.
  fs::path exportAs(const std::string& code, const std::string& name) {
    const fs::path target = outputs() / name;
    EXPECT_EQ(run("WRITE", {target}, code), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    return target;
  }
};

}  // namespace

TEST_F(UserJourneyTest, ThreeBanksImportedExportedScopedConvertedAndReadBackKeepTheirMoney) {
  const fs::path sns = fixture("mt940/back_valued.sta"), ing = fixture("mt940/ing.sta"),
                 abn = fixture("currency/two_statements_details.xml");
  const Ends banks = {{"NL16SNSB1234567809", {50000, 56745}},
                      {"NL69INGB0123456789", {123456, 144246}},
                      {"NL91ABNA0417164300", {50000, 63537}}};

  ASSERT_EQ(run("READ", {sns, abn, ing}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(ends(), banks);
  expectStatementsBalance(dataSet());

  // A file cut in the middle fails its import, and the data set before it stays.
  const std::string camt = readFile(abn);
  const fs::path cut = homeFile("imports/cut.xml", camt.substr(0, camt.size() / 2));
  EXPECT_EQ(run("READ", {cut}), Status::Failed);
  EXPECT_TRUE(ErrorModule::bIsError);
  EXPECT_EQ(ends(), banks);

  // One account's period: the export opens at its balance on the period's first day.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL16SNSB1234567809"}, false, true, "2014-01-19", "2014-01-31");
  const fs::path scoped = exportAs(codes::kMt940, "scoped.sta");
  RIVIruFUNCT::sMainFilter = std::string();

  // An export refused for its target leaves the next one untouched.
  EXPECT_EQ(run("WRITE", {home() / "in the data folder.sta"}, codes::kMt940), Status::Failed);
  EXPECT_FALSE(fs::exists(home() / "in the data folder.sta"));
  const fs::path mt940 = exportAs(codes::kMt940, "all.sta");
  const fs::path camt053 = exportAs(codes::kCamt053, "all.xml");
  const fs::path ofx = exportAs(codes::kOfx, "all.ofx");

  // Converted at two dollars to the euro, every balance doubles with its movements.
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  ECBfunctions manualRate;
  const auto converted = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", false, 2.0}, manualRate, "2024-01-01");
  ASSERT_EQ(converted.result, tallymar::currency::ConversionResult::Converted) << converted.message;
  Ends doubled = banks;
  for (auto& [account, pair] : doubled) pair = {pair.first * 2, pair.second * 2};
  EXPECT_EQ(ends(), doubled);
  const fs::path usd = exportAs(codes::kCamt053, "usd.xml");

  // Each export, imported again, gives the same money (OFX states closing balances
  // only, so only its closings are the bank's).
  const struct {
    fs::path file;
    Ends expected;
    bool closingsOnly;
  } readBack[] = {{scoped, {{"NL16SNSB1234567809", {48000, 56745}}}, false},
                  {mt940, banks, false},
                  {camt053, banks, false},
                  {ofx, banks, true},
                  {usd, doubled, false}};
  for (const auto& r : readBack) {
    SCOPED_TRACE(r.file.filename().string());
    ASSERT_EQ(run("READ", {r.file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    Ends got = ends();
    if (r.closingsOnly)
      for (auto& [account, pair] : got) pair.first = r.expected.count(account) ? r.expected.at(account).first : 0;
    EXPECT_EQ(got, r.expected);
    expectStatementsBalance(dataSet());
  }
  EXPECT_EQ(queryValue("SELECT GROUP_CONCAT(DISTINCT Ccy) FROM Balansen"), "USD");
}

namespace {

// Per account: the signed sum of its stored rows, in cents.
std::map<std::string, int64_t> movements() {
  std::map<std::string, int64_t> out;
  for (const auto& r : query("SELECT IFNULL(StmtIBAN, ''), TOTAL((CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt "
                             "END) * (CASE WHEN CdtDbtInd = 'DBIT' THEN -1 ELSE 1 END)) FROM Transactions GROUP BY 1"))
    out[r[0]] = std::llround(std::stod(r[1]) * 100);
  return out;
}

}  // namespace

// The shapes banks book that the reader once refused or emptied: entries whose
// details do not make them up (and what those details say), a notification of
// entries for information only, a report with an interim balance and a pending
// debit, a report of a bank's own balance types, an MT940 entry without its entry
// date, a last statement that does not add up, and a currency in small letters.
// Each is read as the bank booked it, named where odd, and keeps its money through
// every export and back.
TEST_F(UserJourneyTest, WhatTheBankBookedComesBackFromEveryExport) {
  UseNumberedTexts();
  const std::vector<fs::path> files = {
      fixture("camt/only_detail_short.xml"), fixture("camt/details_not_making_up.xml"),
      fixture("camt/notification_info.xml"), fixture("mt940/citibank_blank_entry_date.sta"),
      fixture("mt940/sparkasse_last_not_adding_up.sta"), fixture("other/lowercase_currency.json"),
      fixture("camt/details_said_on_one_row.xml"), fixture("camt/report_interim_pending.xml"),
      fixture("camt/report_own_balance_types.xml")};
  ASSERT_EQ(run("READ", files), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  const std::string messages = tallymar::CurrentJob().messages();
  for (const char* said : {"T386 T464 GB33BUKB20201555555555, T387 GB-DR-2", "T386 T464 DE89370400440532013000, T387 SAMMLER-1",
                           "T386 T464 DE89370400440532013000, T387 AUSLAND-2", "T390 notification_info.xml",
                           "T463 T464 10020030/0001234567, T465 00042/001, T466 100.00 EUR",
                           "T386 T464 CH9300762011623852957, T387 CH-3", "T373 report_interim_pending.xml",
                           "T413 T464 CH9300762011623852957, T387 CH-2"})
    EXPECT_NE(messages.find(said), std::string::npos) << said << "\n" << messages;
  // CH-2's one detail that books it makes it up: its other detail names another
  // party (T413), the entry is no difference.
  EXPECT_EQ(messages.find("T386 T464 CH9300762011623852957, T387 CH-2"), std::string::npos) << messages;
  // The last Sparkasse statement closes where its entries take it, 100.00 below
  // the closing balance the bank wrote.
  const Ends banks = {{"GB33BUKB20201555555555", {687, 677}},
                      {"DE89370400440532013000", {100000, 110000}},
                      {"NL44CITI0266122345", {1737667, 1623392}},
                      {"10020030/0001234567", {250000, 234500}}};
  const std::map<std::string, int64_t> moved = {{"GB33BUKB20201555555555", -10},
                                                {"DE89370400440532013000", 10000},
                                                {"LT121000011101001000", 6360},
                                                {"NL44CITI0266122345", -114275},
                                                {"10020030/0001234567", -15500},
                                                {"NL20INGB0001234567", 248160},
                                                {"CH9300762011623852957", -175000},
                                                {"SE4550000000058398257466", 15000},
                                                {"4012345678", -20000}};
  Ends withBalances = ends();
  for (auto it = withBalances.begin(); it != withBalances.end();)
    it = banks.count(it->first) ? std::next(it) : withBalances.erase(it);
  EXPECT_EQ(withBalances, banks);
  EXPECT_EQ(movements(), moved);
  // No row of 0.00 that the bank did not book; one currency per account.
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE (CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE "
                       "Amt END) = 0"),
            "0");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM (SELECT StmtIBAN FROM Transactions GROUP BY StmtIBAN "
                       "HAVING COUNT(DISTINCT StmtCcy) > 1)"),
            "0");

  const fs::path mt940 = exportAs(codes::kMt940, "booked.sta");
  // The reports hold balances, none that opens or closes them: said so, by name.
  const std::string exported = tallymar::CurrentJob().messages();
  for (const char* said : {"T430", "T431"}) EXPECT_NE(exported.find(said), std::string::npos) << said << "\n" << exported;
  const fs::path camt053 = exportAs(codes::kCamt053, "booked.xml");
  std::string problems;
  EXPECT_TRUE(xmlValidates(camt053, schemaFile("camt.053.001.02.xsd"), &problems)) << problems;
  const fs::path ofx = exportAs(codes::kOfx, "booked.ofx");
  const fs::path workbook = exportAs(codes::kWorkbook, "booked.xlsx");

  // The workbook signs every row's own amount, none of them 0.00.
  const tallymar::test::xlsx::Book book = tallymar::test::xlsx::read(workbook);
  const tallymar::test::xlsx::Sheet& sheet = book.sheets.at(0);
  int64_t signedSum = 0;
  int rows = 0;
  for (int r = 1; r < sheet.usedRows(); ++r) {
    const tallymar::test::xlsx::Cell* amount = sheet.at(r, 11);
    if (!amount) continue;
    ++rows;
    EXPECT_NE(std::llround(amount->number() * 100), 0) << "row " << r;
    signedSum += std::llround(amount->number() * 100);
  }
  EXPECT_EQ(std::to_string(rows), queryValue("SELECT COUNT(*) FROM Transactions"));
  int64_t total = 0;
  for (const auto& [account, cents] : moved) total += cents;
  EXPECT_EQ(signedSum, total);

  // Each export read back holds the same money (OFX states closing balances only).
  for (const fs::path& file : {mt940, camt053, ofx}) {
    SCOPED_TRACE(file.filename().string());
    ASSERT_EQ(run("READ", {file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(movements(), moved);
    Ends back = ends();
    for (const auto& [account, pair] : banks) {
      ASSERT_TRUE(back.count(account)) << account;
      if (file != ofx) {
        EXPECT_EQ(back.at(account).first, pair.first) << account;
      }
      EXPECT_EQ(back.at(account).second, pair.second) << account;
    }
  }
}

namespace {

// Daily statements of one account as an ING MT940 file: `days` statements from
// `first`, numbered from 1 (so two years' files repeat each other's numbers), each
// booking 10.00 in and 3.00 out. `balance` (cents) is where the first one opens;
// it ends where the last one closes. Each statement's ends go to `written`.
using StatementEnds = std::tuple<std::string, int64_t, int64_t>;

std::string mt940Amount(int64_t cents) {
  return std::to_string(cents / 100) + "," + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
}
std::string yymmdd(std::chrono::sys_days day) {
  const std::chrono::year_month_day d{day};
  char text[8];
  std::snprintf(text, sizeof text, "%02d%02u%02u", static_cast<int>(d.year()) % 100, static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}
std::string isoDay(std::chrono::sys_days day) {
  const std::chrono::year_month_day d{day};
  char text[12];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}
// One MT940 statement of the ING account on `day`, its entries given as
// (cents, credit) pairs.
std::string ingStatement(int number, std::chrono::sys_days day, int64_t& balance,
                         const std::vector<std::pair<int64_t, bool>>& entries, std::vector<StatementEnds>& written) {
  char seq[8];
  std::snprintf(seq, sizeof seq, "%05d", number);
  const std::string date = yymmdd(day), mmdd = date.substr(2);
  std::string text = ":20:STATEMENT\r\n:25:NL69INGB0123456789EUR\r\n:28C:" + std::string(seq) + "\r\n:60F:C" + date +
                     "EUR" + mt940Amount(balance) + "\r\n";
  const int64_t opening = balance;
  for (const auto& [cents, credit] : entries) {
    text += ":61:" + date + mmdd + (credit ? "C" : "D") + mt940Amount(cents) + "NTRFNONREF\r\n:86:payment " +
            std::to_string(number) + "\r\n";
    balance += credit ? cents : -cents;
  }
  written.emplace_back("NL69INGB0123456789", opening, balance);
  return text + ":62F:C" + date + "EUR" + mt940Amount(balance) + "\r\n-\r\n";
}
std::string ingYear(std::chrono::sys_days first, int days, int64_t& balance, std::vector<StatementEnds>& written) {
  std::string file;
  for (int i = 0; i < days; ++i)
    file += ingStatement(i + 1, first + std::chrono::days(i), balance, {{1000, true}, {300, false}}, written);
  return file;
}
// A CAMT.053 file of another bank: `count` daily statements from 2024-03-01, each
// booking 20.00 in and 5.00 out.
std::string abnStatements(int count, int64_t& balance, std::vector<StatementEnds>& written) {
  auto amount = [](int64_t cents) { return tallymar::formatFixed(cents / 100.0, 2); };
  auto bal = [&](const char* type, int64_t cents, const std::string& day) {
    return std::string("<Bal><Tp><CdOrPrtry><Cd>") + type + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">" + amount(cents) +
           "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>" + day + "</Dt></Dt></Bal>";
  };
  auto entry = [&](int64_t cents, const char* direction, const std::string& day, int n) {
    return "<Ntry><Amt Ccy=\"EUR\">" + amount(cents) + "</Amt><CdtDbtInd>" + direction +
           "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>" + day + "</Dt></BookgDt><ValDt><Dt>" + day +
           "</Dt></ValDt><NtryDtls><TxDtls><Refs><EndToEndId>E" + std::to_string(n) +
           "</EndToEndId></Refs><RmtInf><Ustrd>invoice " + std::to_string(n) +
           "</Ustrd></RmtInf></TxDtls></NtryDtls><AddtlNtryInf>batch</AddtlNtryInf></Ntry>";
  };
  std::string statements;
  const std::chrono::sys_days first = std::chrono::sys_days(std::chrono::year{2024} / 3 / 1);
  for (int i = 0; i < count; ++i) {
    const std::string day = isoDay(first + std::chrono::days(i));
    const int64_t opening = balance;
    balance += 2000 - 500;
    written.emplace_back("NL91ABNA0417164300", opening, balance);
    statements += "<Stmt><Id>ABN-" + std::to_string(i + 1) + "</Id><ElctrncSeqNb>" + std::to_string(i + 1) +
                  "</ElctrncSeqNb><CreDtTm>" + day + "T20:00:00</CreDtTm><Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id>"
                  "<Ccy>EUR</Ccy></Acct>" + bal("OPBD", opening, day) + bal("CLBD", balance, day) +
                  entry(2000, "CRDT", day, 2 * i) + entry(500, "DBIT", day, 2 * i + 1) + "</Stmt>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">"
         "<BkToCstmrStmt><GrpHdr><MsgId>ABN</MsgId><CreDtTm>2024-04-01T08:00:00</CreDtTm></GrpHdr>" +
         statements + "</BkToCstmrStmt></Document>\n";
}

// The opening and closing (cents) of every statement the data set holds, as the
// exports write them, each adding up with its rows. (Told apart as the program tells
// them: numbers that start again each year name two statements each.)
std::vector<StatementEnds> storedStatements(const fs::path& dataSet) {
  std::vector<StatementEnds> out;
  tallymar::BalanceLookup lookup(dataSet, false);
  for (const tallymar::StatementBalances& s : lookup.statements()) {
    EXPECT_EQ(cents(s.opening) + cents(s.movements), cents(s.closing())) << s.account << " " << s.sequence;
    out.emplace_back(s.account, cents(s.opening), cents(s.closing()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

size_t countOf(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

}  // namespace

// Statements that meet, in files long enough that each file's statements are set
// aside while it is read: two years of one account whose statement numbers start
// again each year, another bank's statements, a day's second statement in a file
// of its own, the same statements once more as a CAMT.053 export, an intraday
// report beside its day's statement, a cut file whose import fails, then every
// export and a scoped one read again. Every statement keeps the bank's balances.
TEST_F(UserJourneyTest, StatementsThatMeetKeepTheBanksBalancesThroughEveryStep) {
  UseNumberedTexts();
  using std::chrono::sys_days;
  using std::chrono::year;
  std::vector<StatementEnds> bank;
  int64_t ing = 100000, abn = 50000;
  const std::string year1 = ingYear(sys_days(year{2023} / 3 / 1), 40, ing, bank);
  const std::string year2 = ingYear(sys_days(year{2024} / 3 / 1), 40, ing, bank);
  // The last day's second statement, sent apart.
  const std::string late =
      ingStatement(41, sys_days(year{2024} / 3 / 1) + std::chrono::days(39), ing, {{100, true}}, bank);
  const std::string abnFile = abnStatements(12, abn, bank);
  // An intraday report of 5 March 2024, whose entry the day's statement books.
  const std::string report =
      ":20:INTRADAY\r\n:25:NL69INGB0123456789EUR\r\n:28C:00005\r\n:34F:EURD0,00\r\n:13D:2403051815+0100\r\n"
      ":61:240305C10,00NTRFNONREF\r\n:86:payment 5\r\n:90D:0EUR0,00\r\n:90C:1EUR10,00\r\n-\r\n";
  std::sort(bank.begin(), bank.end());
  const Ends expected = {{"NL69INGB0123456789", {100000, 100000 + 80 * 700 + 100}},
                         {"NL91ABNA0417164300", {50000, 50000 + 12 * 1500}}};

  // Ten days of the second year as the CAMT.053 export of another program would
  // write them.
  const fs::path year2File = homeFile("in/year2.sta", year2);
  ASSERT_EQ(run("READ", {year2File}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL69INGB0123456789"}, false, true, "2024-03-01", "2024-03-10");
  const fs::path copy = exportAs(codes::kCamt053, "copy.xml");
  RIVIruFUNCT::sMainFilter = std::string();

  const std::vector<fs::path> files = {homeFile("in/year1.sta", year1), year2File, homeFile("in/late.sta", late),
                                       homeFile("in/abn.xml", abnFile), homeFile("in/report.sta", report), copy};
  ASSERT_EQ(run("READ", files), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  const std::string said = tallymar::CurrentJob().messages();
  // The copy's statements, read once: the bank's readings, whose dates keep the chain, stay.
  EXPECT_EQ(countOf(said, "T473"), 10u) << said;
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE FileName = 'copy.xml'"), "0");
  EXPECT_EQ(countOf(said, "T462"), 1u) << said;   // the report its statement covers
  EXPECT_EQ(ends(), expected);
  EXPECT_EQ(storedStatements(dataSet()), bank);
  EXPECT_EQ(movements(), (std::map<std::string, int64_t>{{"NL69INGB0123456789", 80 * 700 + 100},
                                                         {"NL91ABNA0417164300", 12 * 1500}}));

  // A cut file fails its import and leaves the data set as it was; the next jobs run.
  const fs::path cut = homeFile("in/cut.xml", abnFile.substr(0, abnFile.size() / 2));
  EXPECT_EQ(run("READ", {cut}), Status::Failed);
  EXPECT_EQ(storedStatements(dataSet()), bank);

  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({"NL69INGB0123456789"}, false, true, "2023-03-01", "2023-12-31");
  const fs::path scoped = exportAs(codes::kMt940, "year1.sta");
  RIVIruFUNCT::sMainFilter = std::string();
  const fs::path mt940 = exportAs(codes::kMt940, "all.sta"), camt053 = exportAs(codes::kCamt053, "all.xml");
  std::vector<StatementEnds> firstYear(bank.begin(), bank.begin() + 40);  // sorted: the ING account's lowest first

  for (const auto& [file, statements] :
       {std::pair{mt940, bank}, std::pair{camt053, bank}, std::pair{scoped, firstYear}}) {
    SCOPED_TRACE(file.filename().string());
    ASSERT_EQ(run("READ", {file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(storedStatements(dataSet()), statements);
    }
}

namespace {

// One MT940 statement of `account` numbered `number`: its opening balance on
// `opened` (YYMMDD), its entries on `booked` ("C10,00"), its closing balance on
// `closed`.
std::string mt940Statement(const std::string& account, const std::string& number, const std::string& opening,
                           const std::vector<std::string>& entries, const std::string& closing,
                           const std::string& booked = "240301", const std::string& closed = "240301") {
  std::string text = ":20:STATEMENT\r\n:25:" + account + "EUR\r\n:28C:" + number + "\r\n:60F:C" + booked + "EUR" +
                     opening + "\r\n";
  for (const std::string& e : entries)
    text += ":61:" + booked + booked.substr(2) + e + "NTRFNONREF\r\n:86:payment\r\n";
  return text + ":62F:C" + closed + "EUR" + closing + "\r\n-\r\n";
}

std::string ofxStatement(const std::string& account, const std::string& trnuid) {
  return "<STMTTRNRS>\r\n<TRNUID>" + trnuid + "\r\n<STMTRS>\r\n<CURDEF>EUR\r\n<BANKACCTFROM>\r\n<ACCTID>" + account +
         "\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<STMTTRN>\r\n<TRNTYPE>OTHER\r\n<DTPOSTED>20240301\r\n<TRNAMT>30.00"
         "\r\n<FITID>F-1\r\n<NAME>Payee\r\n</STMTTRN>\r\n<STMTTRN>\r\n<TRNTYPE>OTHER\r\n<DTPOSTED>20240301\r\n"
         "<TRNAMT>-12.50\r\n<FITID>F-2\r\n<NAME>Payee\r\n</STMTTRN>\r\n</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>"
         "517.50\r\n<DTASOF>20240301\r\n</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n";
}

}  // namespace

// Where statements meet inside the bookkeeping of an import, as the window imports
// several files at once: two statements of a day both numbered 00000, the second
// opening where the first closes (A); a provisional and a final version in one
// file (B); Rabobank's statements all numbered 0 and the CAMT.053 file this
// program wrote of them, whose balances it dates by the entries (C); an MT942 report in the file of the MT940
// statement of its number and day (D); an OFX statement given twice under two
// transaction ids (E); two statements of a day stored against their chain, whose
// entries round apart from their balances in another currency (F); two statements
// of a day that each hold a card payment and its release, 100.00 -> 100.00 under
// 00001 and 00002 (G), which are two and keep their four entries. Each account
// keeps the bank's balances in the data set, after a failed import, in every
// export read back (one of a period too), the day statements and the chart, and a
// conversion keeps F's chain.
TEST_F(UserJourneyTest, StatementsThatMeetInOneImportKeepTheBanksBalancesThroughEveryStep) {
  UseNumberedTexts();
  const std::string a = "NL10ABNA0000000001", b = "NL10ABNA0000000002", c = "NL10ABNA0000000003",
                    d = "NL10ABNA0000000004", e = "NL10ABNA0000000005", f = "NL10ABNA0000000006",
                    g = "NL10ABNA0000000007";
  // C as Rabobank writes it (every statement 0, the closing balance dated the day
  // the statement was made), and as this program's CAMT.053 export writes it.
  const fs::path rabobank =
      homeFile("in/c.sta", mt940Statement(c, "0", "300,00", {"C10,00", "D3,00"}, "307,00", "240301", "240304") +
                               mt940Statement(c, "0", "307,00", {"C5,00"}, "312,00", "240305", "240306"));
  ASSERT_EQ(run("READ", {rabobank}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  const fs::path copy = exportAs(codes::kCamt053, "c-copy.xml");
  ASSERT_EQ(readFile(copy).find("<Dt>2024-03-06</Dt>"), std::string::npos) << "the export dates by the entries";

  const std::vector<fs::path> files = {
      homeFile("in/a1.sta", mt940Statement(a, "00000", "100,00", {"C5,00", "D5,00"}, "100,00")),
      homeFile("in/a2.sta", mt940Statement(a, "00000", "100,00", {"C5,00"}, "105,00")),
      homeFile("in/b.sta", mt940Statement(b, "00061/001", "200,00", {"C10,00"}, "210,00") +
                               mt940Statement(b, "00061/001", "200,00", {"C10,00", "C5,00"}, "215,00")),
      rabobank,
      copy,
      homeFile("in/d.sta", mt940Statement(d, "00061/001", "400,00", {"C10,00"}, "410,00") +
                               ":20:INTRADAY\r\n:25:" + d + "EUR\r\n:28C:00061/001\r\n:34F:EURD0,00\r\n"
                               ":13D:2403011815+0100\r\n:61:240301C10,00NTRFNONREF\r\n:86:salary\r\n"
                               ":90C:1EUR10,00\r\n-\r\n"),
      homeFile("in/e.ofx", "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n<BANKMSGSRSV1>\r\n" +
                               ofxStatement(e, "1") + ofxStatement(e, "2") + "</BANKMSGSRSV1>\r\n</OFX>\r\n"),
      homeFile("in/f.sta", mt940Statement(f, "9", "100,06", {"C5,00"}, "105,06") +
                               mt940Statement(f, "10", "100,00", {"C0,03", "C0,03"}, "100,06")),
      homeFile("in/g.sta", mt940Statement(g, "00001", "100,00", {"C5,00", "D5,00"}, "100,00") +
                               tallymar::replaceAll(mt940Statement(g, "00002", "100,00", {"C5,00", "D5,00"}, "100,00"),
                                                    ":86:payment", ":86:card release")),
  };
  ASSERT_EQ(run("READ", files), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  const std::string said = tallymar::CurrentJob().messages();
  for (const auto& [named, times] : std::vector<std::pair<std::string, size_t>>{
           {"T425 T464 " + b, 1}, {"T473 T464 " + c, 2}, {"T462 T464 " + d, 1}, {"T461 T464 " + e, 1}})
    EXPECT_EQ(countOf(said, named), times) << named << "\n" << said;
  EXPECT_EQ(countOf(said, "T463"), 0u) << said;  // every statement kept adds up
  for (const std::string& quiet : {a, f, g}) EXPECT_EQ(said.find(quiet), std::string::npos) << said;
  const Ends banks = {{a, {10000, 10500}}, {b, {20000, 21500}}, {c, {30000, 31200}}, {d, {40000, 41000}},
                      {e, {50000, 51750}}, {f, {10000, 10506}}, {g, {10000, 10000}}};
  EXPECT_EQ(ends(), banks);
  const std::vector<StatementEnds> statements = storedStatements(dataSet());
  EXPECT_EQ(statements.size(), 11u);  // A, C, F and G two each, one of every other account
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN = '" + g + "'"), "4");

  // A cut file fails its import and leaves the data set as it was; the next jobs run.
  const std::string whole = readFile(copy);
  EXPECT_EQ(run("READ", {homeFile("in/cut.xml", whole.substr(0, whole.size() / 2))}), Status::Failed);
  EXPECT_EQ(storedStatements(dataSet()), statements);

  // Every export read back keeps each account's balances; C's second day alone
  // opens where its first closed.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({c}, false, true, "2024-03-05", "2024-03-31");
  const fs::path scoped = exportAs(codes::kMt940, "c-scoped.sta");
  RIVIruFUNCT::sMainFilter = std::string();
  const fs::path mt940 = exportAs(codes::kMt940, "all.sta"), camt053 = exportAs(codes::kCamt053, "all.xml");
  for (const fs::path& file : {mt940, camt053}) {
    SCOPED_TRACE(file.filename().string());
    ASSERT_EQ(run("READ", {file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(ends(), banks);
    EXPECT_EQ(storedStatements(dataSet()), statements);
  }
  ASSERT_EQ(run("READ", {scoped}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(ends(), (Ends{{c, {30700, 31200}}}));
  ASSERT_EQ(run("READ", {mt940}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");

  // Day statements: one per account and day, opening and closing as the bank did.
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(ends(), banks);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen"), "16");  // C books on two days, the others on one

  // The chart over every account ends where their closings add up to.
  RIVIruFUNCT::sMainFilter = std::string();
  int64_t closings = 0;
  for (const auto& [account, pair] : banks) closings += pair.second;
  const auto chart = tallymar::charts::DailyBalanceSeries();
  ASSERT_FALSE(chart.points.empty()) << chart.error;
  EXPECT_EQ(cents(chart.points.back().balance), closings);

  // Converted at 1.15 to the dollar, F's two statements of a day chain as the
  // bank's did: 115.00 + 0.03 + 0.03 at 1.15 each, then 5.75 on.
  ASSERT_EQ(run("READ", {files[7]}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  ECBfunctions manualRate;
  const auto converted = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", false, 1.15}, manualRate, "2024-04-01");
  ASSERT_EQ(converted.result, tallymar::currency::ConversionResult::Converted) << converted.message;
  EXPECT_EQ(storedStatements(dataSet()), (std::vector<StatementEnds>{{f, 11500, 11506}, {f, 11506, 12081}}));
  EXPECT_EQ(ends(), (Ends{{f, {11500, 12081}}}));
  const auto convertedChart = tallymar::charts::DailyBalanceSeries();
  ASSERT_FALSE(convertedChart.points.empty()) << convertedChart.error;
  EXPECT_EQ(cents(convertedChart.points.back().balance), 12081);
}

// Rabobank's file that numbers every statement 0, imported beside our CAMT.053 and
// MT940 exports of it, each named to be read first: every statement counts once,
// the bank's reading stays where the export dates it otherwise (its statement
// 940A121004, whose one entry is valued three days before its balances, stands on
// 4 October, not where the export's dates would put it), and the account's
// statements chain from its first opening to its last closing.
TEST_F(UserJourneyTest, TheBanksFileBesideOurExportsOfItKeepsTheBanksReadings) {
  UseNumberedTexts();
  const std::optional<fs::path> corpus = corpusDir("mt940");
  if (!corpus) GTEST_SKIP() << "shared corpus not present";
  const fs::path bank = homeFile("in/zilverline__rabobank.txt", readFile(*corpus / "zilverline__rabobank.txt"));
  ASSERT_EQ(run("READ", {bank}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  const std::vector<StatementEnds> statements = storedStatements(dataSet());
  const Ends banks = ends();
  const std::string rows = queryValue("SELECT COUNT(*) FROM Transactions");
  const std::string dated = queryValue("SELECT Dt FROM Balansen WHERE Tp = 'CLBD' AND Amt = 17351.42 ORDER BY Dt LIMIT 1");
  ASSERT_EQ(dated, "2012-10-04");
  for (const char* code : {codes::kCamt053, codes::kMt940}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(run("READ", {bank}), Status::Done);
    const fs::path copy = exportAs(code, std::string("a-copy.") + (code == codes::kMt940 ? "sta" : "xml"));
    ASSERT_EQ(run("READ", {copy, bank}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    const std::string said = tallymar::CurrentJob().messages();
    EXPECT_EQ(countOf(said, "T472"), 0u) << said;  // nothing left in doubt
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), rows);
    // Where the export dates a statement otherwise than the bank, the bank's reading
    // stays; where alike, the one read first.
    EXPECT_EQ(queryValue("SELECT FileName FROM Transactions WHERE Amt = 30.25"), "zilverline__rabobank.txt");
    EXPECT_EQ(storedStatements(dataSet()), statements);
    EXPECT_EQ(ends(), banks);
    EXPECT_EQ(queryValue("SELECT Dt FROM Balansen WHERE Tp = 'CLBD' AND Amt = 17351.42 ORDER BY Dt LIMIT 1"), dated);
    tallymar::BalanceLookup lookup(dataSet(), false);
    const tallymar::StatementBalances* before = nullptr;
    for (const tallymar::StatementBalances& s : lookup.statements()) {
      if (before) {
        EXPECT_EQ(cents(s.opening), cents(before->closing())) << s.sequence << " " << s.day;
      }
      before = &s;
    }
  }
}

// The last shapes banks write that were refused or read without a word: two German
// banks' MT940 amounts with a blank before their transaction type, a Lithuanian
// camt.053.001.08 statement whose balances give no direction and add up only as
// debits, balances without a date, an MT942 total in a currency of four letters,
// and a detail without an amount that names another party. Through the window's
// import each is read as the bank wrote it and named where an assumption was
// made; every export gives the same money back. Through the command line each
// converts, saying the same, and its CAMT.053 reads back as what was read.
TEST_F(UserJourneyTest, TheLastShapesAreReadAsWrittenNamedAndKeptThroughEveryExport) {
  UseNumberedTexts({{406, "T406<XXX>"}, {407, "T407<XXX>"}, {408, "T408<XXX|YYY|ZZZ>"}, {282, "T282<XXX>"}});
  const std::vector<fs::path> files = {
      fixture("mt940/return_blank_before_type.sta"), fixture("mt940/credit_blank_before_type.sta"),
      fixture("camt/balances_without_direction.xml"), fixture("camt/balances_without_date.xml"),
      fixture("mt940/mt942_total_four_letter_currency.sta"), fixture("camt/details_said_on_one_row.xml")};
  ASSERT_EQ(run("READ", files), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  const std::string messages = tallymar::CurrentJob().messages();
  for (const char* said :
       {"T406<OPBD 1250.00 EUR> T464 LT625883379695428516", "T282<CLBD 1100.25 EUR CRDT> T464 LT625883379695428516",
        "T463 T464 LT625883379695428516, T465 MSG66141212-AUHHDI, T466 -299.50 EUR, T407<OPBD, CLBD>",
        "T408<2024-03-01|T410|OPBD 300.00 EUR> T464 NL02ABNA0123456789",
        "T408<2024-03-31|T411|CLBD 275.50 EUR> T464 NL02ABNA0123456789",
        "T395\nmt942_total_four_letter_currency.sta, T396 NL01BANK0123456789, T397 00061/001\n:90D:1EURO2,30 - T398: "
        "1 / EUR2,30",
        "T413 T464 CH9300762011623852957, T387 CH-2"})
    EXPECT_NE(messages.find(said), std::string::npos) << said << "\n" << messages;
  EXPECT_EQ(query("SELECT StmtIBAN, CdtDbtInd, Amt FROM Transactions WHERE StmtIBAN IN ('76069559/0001234567', "
                  "'10040000/0123456700') ORDER BY StmtIBAN DESC, rowid"),
            (std::vector<std::vector<std::string>>{{"76069559/0001234567", "DBIT", "12.35"},
                                                   {"76069559/0001234567", "CRDT", "100.0"},
                                                   {"10040000/0123456700", "CRDT", "50.0"}}));
  EXPECT_EQ(query("SELECT StmtIBAN, Tp, CdtDbtInd, Dt FROM Balansen WHERE StmtIBAN IN ('LT625883379695428516', "
                  "'NL02ABNA0123456789') ORDER BY StmtIBAN, rowid"),
            (std::vector<std::vector<std::string>>{{"LT625883379695428516", "OPBD", "CRDT", "2024-03-07"},
                                                   {"LT625883379695428516", "CLBD", "CRDT", "2024-03-07"},
                                                   {"NL02ABNA0123456789", "OPBD", "CRDT", "2024-03-01"},
                                                   {"NL02ABNA0123456789", "CLBD", "CRDT", "2024-03-31"}}));
  EXPECT_EQ(queryValue("SELECT Ustrd FROM Transactions WHERE NtryRef = 'CH-2'"), "Miete Maerz Wohnung 3.2");

  const std::map<std::string, int64_t> moved = movements();
  Ends banks = ends();
  for (const char* report : {"NL01BANK0123456789", "CH9300762011623852957"}) banks.erase(report);  // no balances
  const fs::path mt940 = exportAs(codes::kMt940, "shapes.sta"), camt053 = exportAs(codes::kCamt053, "shapes.xml"),
                 ofx = exportAs(codes::kOfx, "shapes.ofx");
  std::string problems;
  EXPECT_TRUE(xmlValidates(camt053, schemaFile("camt.053.001.02.xsd"), &problems)) << problems;
  for (const fs::path& file : {mt940, camt053, ofx}) {
    SCOPED_TRACE(file.filename().string());
    ASSERT_EQ(run("READ", {file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(movements(), moved);
    const Ends back = ends();
    for (const auto& [account, pair] : banks) {
      ASSERT_TRUE(back.count(account)) << account;
      if (file != ofx) {
        EXPECT_EQ(back.at(account).first, pair.first) << account;
      }
      EXPECT_EQ(back.at(account).second, pair.second) << account;
    }
  }

  // The command line (in the user's language, Dutch here) converts each file it
  // takes, naming what the window's import named.
  const struct {
    fs::path file;
    const char* said;  // in its messages; "" for none
  } conversions[] = {
      {files[0], ""},
      {files[1], ""},
      {files[2], "het telt op als deze debet (DBIT) zijn: OPBD, CLBD"},
      {files[3], "is gedateerd op 2024-03-31, de laatste dag van de periode van het afschrift (ToDtTm)"},
      {files[5], "toont niet elke tegenpartij die haar details noemen: rekening CH9300762011623852957, boeking CH-2"},
  };
  for (const auto& c : conversions) {
    SCOPED_TRACE(c.file.filename().string());
    ASSERT_EQ(run("READ", {c.file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    const std::map<std::string, int64_t> read = movements();
    const fs::path out = outputs() / ("converted-" + c.file.stem().string() + ".xml");
    const ProgramResult r =
        runProgram({tallymarExe().string(), c.file.string(), "-e", "CAMT53", "-o", out.string()},
                   {{"TALLYMAR_HOME", home().string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (*c.said) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(xmlValidates(out, schemaFile("camt.053.001.02.xsd"), &problems)) << problems;
    ASSERT_EQ(run("READ", {out}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(movements(), read);
  }
}

// What the bank wrote is read as it wrote it and named where the file leaves
// something out, through the command line as a user in a German session runs it
// (the program speaks Dutch until a language is chosen): an MT940 entry's text
// wrapped behind a colon, entries whose only text is their :NS: field, text lines that look like
// fields, an OFX file of zero dates, a CAMT closing balance without
// its direction after a debit opening, and balances without an amount or a type.
// Every export of each reads back with the same money, the statements' ends and
// what was read; a workbook export leaves a file of the user's under a part
// file's name where it is, and names it.
TEST_F(UserJourneyTest, WhatTheBankWroteIsReadAsWrittenNamedAndKeptThroughEveryExport) {
  const struct {
    fs::path file;
    std::vector<const char*> said;  // in the conversion's messages
    const char* check;              // a query of what was read, its rows joined by "|"
    const char* read;
  } cases[] = {
      {fixture("mt940/text_wrapped_behind_a_colon.sta"),
       {},
       "SELECT COUNT(*) FROM Transactions WHERE Ustrd LIKE '%?21%:KO:NR:401113172APRIL 2021?30DEUTDEDB237"
       "?31DE93230707000621787100?32XXXXXXA MXXXXXX%'",
       "1"},
      // A Swiss bank's only text of an entry, in its :NS: field.
      {fixture("mt940/swiss_ns_text.sta"),
       {},
       "SELECT GROUP_CONCAT(Ustrd, '|') FROM Transactions",
       ":NS:01Verguetung Inland / 41519598203HANS MUSTER046002 LUZERN|"
       ":NS:01LSV-Belastung / 772003103SWISSCOM AG043050 BERN"},
      // Lines of an entry's text that only look like fields.
      {fixture("mt940/text_lines_like_fields.sta"),
       {},
       "SELECT GROUP_CONCAT(Ustrd, '|') FROM Transactions",
       ":86:105?00SEPA-LASTSCHRIFT?20Rechnung 4711, Teil 1:62:Rest des Textes|"
       ":86:166?00SEPA-GUTSCHRIFT?20Praxis Dr. Meier:20:30 Uhr Termin"},
      {fixture("other/zero_dates.ofx"),
       {"Een datum van nullen is geen datum en is weggelaten (veld, regel): <DTSERVER> 18, <DTSTART> 37, <DTEND> 38, "
        "<DTUSER> 49, <DTASOF> 64; bestand zero_dates.ofx"},
       "SELECT COUNT(*) || ' ' || MAX(BookgDt) FROM Transactions", "3 2024-03-07"},
      {fixture("camt/balance_direction_carried.xml"),
       {"Een saldo zonder credit/debet-aanduiding (CdtDbtInd) heeft die van het saldo ervoor gekregen, CLBD 50.00 EUR "
        "DBIT: rekening NL44RABO0123456789, afschrift STMT-DIR-1 (12)"},
       "SELECT GROUP_CONCAT(Tp || ' ' || CdtDbtInd, '|') FROM Balansen", "OPBD DBIT|CLBD DBIT"},
      {fixture("camt/balance_without_amount_or_type.xml"),
       {"Een saldo zonder bedrag, CLAV, is zonder bedrag opgeslagen: rekening NL44RABO0123456789, afschrift "
        "STMT-BAL-2 (13)",
        "Een saldo zonder soort (Tp), 175.00 EUR, is zonder soort opgeslagen: rekening NL44RABO0123456789, afschrift "
        "STMT-BAL-2 (13)"},
       "SELECT GROUP_CONCAT(IFNULL(Tp, '-') || ' ' || IFNULL(Amt, '-'), '|') FROM Balansen",
       "OPBD 200.0|CLAV -|- 175.0|CLBD 175.0"},
  };
  const std::map<std::string, std::string> session = {{"TALLYMAR_HOME", home().string()},
                                                      {"LANG", "de_DE.UTF-8"},
                                                      {"LANGUAGE", "de"}};
  std::string problems;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    ASSERT_EQ(run("READ", {c.file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(queryValue(c.check), c.read);
    const std::map<std::string, int64_t> moved = movements();
    const Ends banks = ends();
    for (const char* type : {"CAMT53", "MT940", "OFX", "EXCEL"}) {
      SCOPED_TRACE(type);
      const fs::path out = outputs() / (c.file.stem().string() + "." + type);
      const ProgramResult r =
          runProgram({tallymarExe().string(), c.file.string(), "-e", type, "-o", out.string()}, session);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      for (const char* said : c.said) EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
      // Each statement adds up as read.
      EXPECT_EQ(r.err.find("telt niet op"), std::string::npos) << r.err;
      if (std::string_view(type) == "EXCEL") {
        const tallymar::test::xlsx::Book book = tallymar::test::xlsx::read(out);
        const tallymar::test::xlsx::Sheet& sheet = book.sheet("Mutaties");
        int64_t signedSum = 0;
        for (int row = 1; row < sheet.usedRows(); ++row)
          if (const tallymar::test::xlsx::Cell* amount = sheet.at(row, 11))
            signedSum += std::llround(amount->number() * 100);
        int64_t total = 0;
        for (const auto& [account, cents] : moved) total += cents;
        EXPECT_EQ(signedSum, total);
        continue;
      }
      if (std::string_view(type) == "CAMT53") {
        EXPECT_TRUE(xmlValidates(out, schemaFile("camt.053.001.02.xsd"), &problems)) << problems;
      }
      ASSERT_EQ(run("READ", {out}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(movements(), moved);
      const Ends back = ends();
      for (const auto& [account, pair] : banks) {
        ASSERT_TRUE(back.count(account)) << account;
        if (std::string_view(type) != "OFX") {
          EXPECT_EQ(back.at(account).first, pair.first) << account;
        }
        EXPECT_EQ(back.at(account).second, pair.second) << account;
      }
      // OFX writes a memo only beside a counter-party account, which this entry has not.
      if (c.file.stem() == "text_wrapped_behind_a_colon" && std::string_view(type) != "OFX") {
        EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE IFNULL(Ustrd, '') || IFNULL(AddtlNtryInf, '') "
                             "LIKE '%?30DEUTDEDB237"
                             "?31DE93230707000621787100?32XXXXXXA MXXXXXX%'"),
                  "1");
      }
      ASSERT_EQ(run("READ", {c.file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    }
  }
  EXPECT_EQ(ends().at("NL44RABO0123456789"), (std::pair<int64_t, int64_t>{20000, 17500}));

  // A workbook export leaves a file of the user's under its part file's name, and names it.
  const fs::path mine = outputs() / "kept_001.XLSX", out = outputs() / "kept.xlsx";
  writeFile(mine, "my own notes");
  const ProgramResult r = runProgram(
      {tallymarExe().string(), cases[0].file.string(), "-e", "EXCEL", "-o", out.string()}, session);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("kept_001.XLSX is blijven staan: het heeft de naam van een deel van deze export, maar is geen "
                       "werkmap van haar bladen."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(readFile(mine), "my own notes");
  EXPECT_TRUE(fs::exists(out));
}

// A statement the bank wrote as one (one <Stmt>, one MT940 message from :20: to its
// closing balance) stays one on every path, though an entry of it is dated after
// its closing day: every export writes one statement of both entries from the
// bank's opening, and what it wrote reads back the same.
TEST_F(UserJourneyTest, AStatementTheBankWroteAsOneStaysOneWhateverItsEntriesDates) {
  auto count = [](const std::string& text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  auto oneStatement = [this](const char* where) {
    SCOPED_TRACE(where);
    tallymar::BalanceLookup lookup(dataSet(), false);
    ASSERT_EQ(lookup.statements().size(), 1u);
    const tallymar::StatementBalances& s = lookup.statements().front();
    EXPECT_EQ(cents(s.opening), 10000);
    EXPECT_EQ(cents(s.movements), 1500);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "2");
  };
  const struct {
    std::string code;
    const char* type;  // of the command line
    const char* name;
    const char* statementMark;
  } exports[] = {{codes::kCamt053, "CAMT53", "one.xml", "<Stmt>"},
                 {codes::kMt940, "MT940", "one.sta", ":62F:"},
                 {codes::kOfx, "OFX", "one.ofx", "<STMTRS>"}};
  for (const char* file : {"camt/entry_after_closing_day.xml", "mt940/entry_after_closing_day.sta"}) {
    SCOPED_TRACE(file);
    for (const auto& e : exports) {
      SCOPED_TRACE(e.name);
      ASSERT_EQ(run("READ", {fixture(file)}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      oneStatement("read");
      const fs::path out = exportAs(e.code, e.name);
      EXPECT_EQ(count(readFile(out), e.statementMark), 1u);
      ASSERT_EQ(run("READ", {out}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      oneStatement("read back");
      // The command line's conversion writes it as one too.
      const fs::path converted = outputs() / (std::string("converted-") + e.name);
      const ProgramResult r = runProgram({tallymarExe().string(), fixture(file).string(), "-e", e.type, "-o",
                                          converted.string()},
                                         {{"TALLYMAR_HOME", home().string()}});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(count(readFile(converted), e.statementMark), 1u);
      ASSERT_EQ(run("READ", {converted}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      oneStatement("converted and read back");
    }
  }
}

// A data set whose import recorded where its statements were read in one table
// (as the first builds that kept the record did) keeps its statements as the bank
// wrote them: the division reads that table as it stands, and an export writes
// the statement of an entry dated after its closing day as one.
TEST_F(UserJourneyTest, AStatementRecordedInOneTableStaysOneThroughAnExport) {
  ASSERT_EQ(run("READ", {fixture("camt/entry_after_closing_day.xml")}), Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), false)) << db.lastError();
    db.executeOrThrow(
        "CREATE TABLE OneTable (TableName TEXT, FirstRowid INTEGER, LastRowid INTEGER, Statement INTEGER, "
        "PRIMARY KEY (TableName, FirstRowid)) WITHOUT ROWID;"
        "INSERT INTO OneTable SELECT 'Transactions', FirstRowid, LastRowid, Statement FROM StatementRows;"
        "INSERT INTO OneTable SELECT 'Balansen', FirstRowid, LastRowid, Statement FROM StatementBalances;"
        "DROP TABLE StatementRows; DROP TABLE StatementBalances; ALTER TABLE OneTable RENAME TO StatementRows");
  }
  auto oneStatement = [this](const char* where) {
    SCOPED_TRACE(where);
    tallymar::BalanceLookup lookup(dataSet(), false);
    ASSERT_EQ(lookup.statements().size(), 1u);
    EXPECT_EQ(cents(lookup.statements().front().opening), 10000);
    EXPECT_EQ(cents(lookup.statements().front().movements), 1500);
  };
  oneStatement("recorded in one table");
  const fs::path out = exportAs(codes::kCamt053, "one.xml");
  const std::string written = readFile(out);
  EXPECT_EQ(written.find("<Stmt>"), written.rfind("<Stmt>"));
  ASSERT_EQ(run("READ", {out}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  oneStatement("read back");
}

// A data set without the record of where each statement was read (made before
// there was one, or by another program from the three tables) divides the rows of
// two statements of one number where each adds up: the first statement's entry
// booked two days after its closing day, past the second one's closing day, stays
// in the first, and an export writes the bank's closings, which add up.
TEST_F(UserJourneyTest, AnOldDataSetDividesStatementsOfOneNumberWhereEachAddsUp) {
  UseNumberedTexts({{433, "T433 XXX, YYY: ZZZ VVV"}});
  ASSERT_EQ(run("READ", {fixture("mt940/late_entry_one_number.sta")}), Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  {
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), false)) << db.lastError();
    db.executeOrThrow("DROP TABLE StatementRows; DROP TABLE StatementBalances");
  }
  // Each statement: opening, movements and the bank's closing, in cents.
  using Figures = std::tuple<int64_t, int64_t, int64_t>;
  auto figures = [this] {
    std::vector<Figures> out;
    tallymar::BalanceLookup lookup(dataSet(), false);
    for (const tallymar::StatementBalances& s : lookup.statements())
      out.emplace_back(cents(s.opening), cents(s.movements), cents(s.storedClosing));
    return out;
  };
  const std::vector<Figures> bank = {{10000, 1500, 11500}, {11500, -300, 11200}};
  EXPECT_EQ(figures(), bank);
  const struct {
    std::string code;
    const char* name;
    std::vector<const char*> closings;
  } exports[] = {{codes::kMt940, "old.sta", {":62F:C240303EUR115,00", ":62F:C240302EUR112,00"}},
                 {codes::kCamt053, "old.xml", {"<Amt Ccy=\"EUR\">115.00</Amt>", "<Amt Ccy=\"EUR\">112.00</Amt>"}}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    const fs::path out = exportAs(e.code, e.name);
    const std::string written = readFile(out);
    for (const char* closing : e.closings) EXPECT_NE(written.find(closing), std::string::npos) << closing;
    EXPECT_THAT(tallymar::CurrentJob().messages(), Not(HasSubstr("T433")));
  }
  // Read back, each statement keeps its entries and the bank's balances, in the
  // bank's order: our export dates the first by its late entry, after the second's
  // day, and it moves back before the second, whose opening it closes at.
  ASSERT_EQ(run("READ", {outputs() / "old.sta"}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(figures(), bank);
}

// After a day whose bank closing was replaced the next day opens where the bank's
// next statement opens, and the day statements' message says so; every export of
// the day statements gives those figures back, each day adding up.
TEST_F(UserJourneyTest, DayStatementsAfterAReplacedClosingSayWhereTheNextDayOpens) {
  UseNumberedTexts({{417, "T417<XXX|YYY|ZZZ|VVV>"}});
  const fs::path file = fixture("mt940/closing_not_adding_up_then_next.sta");
  const std::string account = "50010517/0123456789";
  const std::vector<StatementEnds> days = {{account, 10000, 11000}, {account, 10500, 11000}};
  for (const auto& [code, name] : {std::pair{codes::kMt940, "days.sta"}, std::pair{codes::kCamt053, "days.xml"}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run("READ", {file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    const CAMTMT940::DayStatementsDone done = CAMTMT940::mUPDATE_StmtElctrncSeqNb();
    EXPECT_EQ(storedStatements(dataSet()), days);
    EXPECT_NE(CAMTMT940::DayStatementsMessage(done).find("T416\nT432\nT417<" + account +
                                                         "|2024-03-02|105.00 EUR|110.00 EUR>"),
              std::string::npos)
        << CAMTMT940::DayStatementsMessage(done);
    const fs::path exported = exportAs(code, name);
    ASSERT_EQ(run("READ", {exported}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(storedStatements(dataSet()), days);
  }
}


namespace {

// Every statement the data set holds in the order the exports write them: its
// account, opening and closing (cents).
std::vector<StatementEnds> statementsInOrder(const fs::path& dataSet) {
  std::vector<StatementEnds> out;
  tallymar::BalanceLookup lookup(dataSet, false);
  for (const tallymar::StatementBalances& s : lookup.statements())
    out.emplace_back(s.account, cents(s.opening), cents(s.closing()));
  return out;
}

}  // namespace

// Rabobank numbers every statement 0, and its statement of 3 to 4 October books an
// entry valued 1 October, by which our MT940 and CAMT.053 exports date its
// balances (30 September to 1 October). Our copy read back alone, and beside the
// bank's file with the copy's name first, keeps the bank's chain: every statement
// in its place and balances, the chart's days and the day statements the bank's.
TEST_F(UserJourneyTest, OurCopyOfARabobankFileKeepsTheBanksChainAloneAndBesideIt) {
  const auto dir = corpusDir("mt940");
  if (!dir || !fs::exists(*dir / "zilverline__rabobank.txt")) GTEST_SKIP() << "shared corpus not present";
  UseNumberedTexts();
  RIVIruFUNCT::sMainFilter = std::string();
  const fs::path bankFile = homeFile("in/rabobank.sta", readFile(*dir / "zilverline__rabobank.txt"));
  ASSERT_EQ(run("READ", {bankFile}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  const std::vector<StatementEnds> bank = statementsInOrder(dataSet());
  ASSERT_EQ(bank.size(), 23u);
  const Ends bankEnds = ends();
  const auto bankChart = tallymar::charts::DailyBalanceSeries();
  ASSERT_FALSE(bankChart.points.empty()) << bankChart.error;
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  const std::vector<StatementEnds> bankDays = statementsInOrder(dataSet());

  ASSERT_EQ(run("READ", {bankFile}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  const fs::path mt940 = exportAs(codes::kMt940, "a-copy.sta"), camt053 = exportAs(codes::kCamt053, "a-copy.xml");
  for (const fs::path& copy : {mt940, camt053}) {
    // The statement the export dated by its entry, in its chain.
    ASSERT_NE(readFile(copy).find(copy == mt940 ? ":60F:C120930EUR17381,67" : "<Dt>2012-09-30</Dt>"),
              std::string::npos);
    for (const std::vector<fs::path>& files : {std::vector<fs::path>{copy}, std::vector<fs::path>{copy, bankFile}}) {
      SCOPED_TRACE(copy.filename().string() + (files.size() > 1 ? " beside the bank's file" : " alone"));
      ASSERT_EQ(run("READ", files), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(statementsInOrder(dataSet()), bank);
      EXPECT_EQ(ends(), bankEnds);
      EXPECT_EQ(tallymar::charts::DailyBalanceSeries().points, bankChart.points);
      EXPECT_TRUE(CAMTMT940::mUPDATE_StmtElctrncSeqNb().replaced.empty());
      EXPECT_EQ(statementsInOrder(dataSet()), bankDays);
    }
  }
}

// SNS's file of the zilverline corpus (an entry valued weeks before its statement,
// statements that book nothing) exported as OFX, which dates each statement's
// closing by its latest booking and carries no value days: our OFX read back
// beside the bank's file, in either order, is the bank's statements once, with the
// bank's money and balances; read alone it closes where the bank closes.
TEST_F(UserJourneyTest, OurOfxOfAnSnsFileReadBesideItKeepsTheBanksMoney) {
  const auto dir = corpusDir("mt940");
  if (!dir || !fs::exists(*dir / "zilverline__sns.txt")) GTEST_SKIP() << "shared corpus not present";
  UseNumberedTexts();
  RIVIruFUNCT::sMainFilter = std::string();
  const fs::path bankFile = homeFile("in/sns.sta", readFile(*dir / "zilverline__sns.txt"));
  ASSERT_EQ(run("READ", {bankFile}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  const std::map<std::string, int64_t> moved = movements();
  const Ends bankEnds = ends();
  const std::vector<StatementEnds> bank = statementsInOrder(dataSet());
  const std::string rows = queryValue("SELECT COUNT(*) FROM Transactions");
  ASSERT_FALSE(moved.empty());
  const fs::path ofx = exportAs(codes::kOfx, "sns.ofx");
  for (const std::vector<fs::path>& files : {std::vector<fs::path>{ofx, bankFile}, std::vector<fs::path>{bankFile, ofx}}) {
    SCOPED_TRACE(files.front().filename().string() + " first");
    ASSERT_EQ(run("READ", files), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(movements(), moved);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), rows);
    EXPECT_EQ(statementsInOrder(dataSet()), bank);
    EXPECT_EQ(ends(), bankEnds);
  }
  ASSERT_EQ(run("READ", {ofx}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(movements(), moved);
  for (const auto& [account, pair] : bankEnds) EXPECT_EQ(ends().at(account).second, pair.second) << account;
}

// A CAMT.053 file of two statements of one day that chain in the bank's balances
// (18.15 -> 27.00 -> 20.00), each opening on 30 December and closing on 31
// December, converted at the ECB's rate of each day: the second opens where the
// first closed converted (28.25, not 27.00 at 30 December's rate, 28.24), so the
// order, the exports, the chart and the day statement keep the bank's chain and
// end at the last statement's converted closing.
TEST_F(UserJourneyTest, AConversionAtTwoDayRatesKeepsTheBanksOrderOfADaysStatements) {
  const auto dir = corpusDir("camt053");
  if (!dir || !fs::exists(*dir / "genkgo__camt053.v2.multi.statement.xml")) GTEST_SKIP() << "shared corpus not present";
  UseNumberedTexts();
  RIVIruFUNCT::sMainFilter = std::string();
  const std::string account = "NL26VAYB8060476890";
  const fs::path file = homeFile("in/multi.xml", readFile(*dir / "genkgo__camt053.v2.multi.statement.xml"));
  ASSERT_EQ(run("READ", {file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  ASSERT_EQ(statementsInOrder(dataSet()),
            (std::vector<StatementEnds>{{account, 1815, 2700}, {account, 2700, 2000}}));
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  DayRates ecb({{"2014-12-29", "1.0450"}, {"2014-12-30", "1.0460"}, {"2014-12-31", "1.0470"}, {"2015-01-01", "1.0480"}});
  const auto converted = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2015-01-05");
  ASSERT_EQ(converted.result, tallymar::currency::ConversionResult::Converted) << converted.message;
  // 18.15 at 1.0460, + 8.85 at 1.0470 (9.27); then - 7.00 at 1.0470 (7.33).
  const std::vector<StatementEnds> chain = {{account, 1898, 2825}, {account, 2825, 2092}};
  EXPECT_EQ(statementsInOrder(dataSet()), chain);
  const auto chart = tallymar::charts::DailyBalanceSeries();
  ASSERT_FALSE(chart.points.empty()) << chart.error;
  EXPECT_EQ(cents(chart.points.back().balance), 2092);
  const fs::path mt940 = exportAs(codes::kMt940, "usd.sta"), camt053 = exportAs(codes::kCamt053, "usd.xml");
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  EXPECT_EQ(statementsInOrder(dataSet()), (std::vector<StatementEnds>{{account, 1898, 2092}}));
  // Each export read back keeps the order and the converted balances.
  for (const fs::path& copy : {mt940, camt053}) {
    SCOPED_TRACE(copy.filename().string());
    ASSERT_EQ(run("READ", {copy}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(statementsInOrder(dataSet()), chain);
  }
}

// A business downloads its statements twice a day: the morning file holds a
// payment (100.00 -> 110.00) and its return (-> 100.00), the evening file the same
// customer's payment again, from another customer's account (-> 110.00). Read in
// either order of the files, then exported, read back, and read again beside the
// bank's files: the account ends at 110.00 every time, each statement once.
TEST_F(UserJourneyTest, PayReturnPayAgainAcrossAMorningAndAnEveningFileKeepsEveryStatement) {
  const auto statement = [](const std::string& number, const char* opening, const char* entry, const char* closing,
                            const std::string& party) {
    return ":20:" + number + "\r\n:25:NL69INGB0123456789EUR\r\n:28C:" + number + "\r\n:60F:C240301EUR" + opening +
           "\r\n:61:2403020302" + entry + "NTRFNONREF\r\n:86:/EREF/" + party + "/NAME/" + party +
           "/REMI/invoice 42\r\n:62F:C240302EUR" + closing + "\r\n-\r\n";
  };
  const std::string morning = statement("00001", "100,00", "C10,00", "110,00", "CUSTOMER A") +
                              statement("00002", "110,00", "D10,00", "100,00", "CUSTOMER A");
  const std::string evening = statement("00003", "100,00", "C10,00", "110,00", "CUSTOMER B");
  const Ends day = {{"NL69INGB0123456789", {10000, 11000}}};
  auto statements = [] { return queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"); };
  for (const bool eveningFirst : {false, true}) {
    SCOPED_TRACE(eveningFirst ? "the evening file first" : "the morning file first");
    const fs::path am = homeFile(eveningFirst ? "in/b-morning.sta" : "in/a-morning.sta", morning);
    const fs::path pm = homeFile(eveningFirst ? "in/a-evening.sta" : "in/b-evening.sta", evening);
    ASSERT_EQ(run("READ", {am, pm}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(ends(), day);
    EXPECT_EQ(statements(), "3");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "3");
    const fs::path mt940 = exportAs(codes::kMt940, "day.sta"), camt = exportAs(codes::kCamt053, "day.xml"),
                   ofx = exportAs(codes::kOfx, "day.ofx");
    for (const fs::path& file : {mt940, camt, ofx}) {
      SCOPED_TRACE(file.filename().string());
      ASSERT_EQ(run("READ", {file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(ends().at("NL69INGB0123456789").second, 11000);
      EXPECT_EQ(statements(), "3");
      // Our export beside the bank's files: counted once.
      ASSERT_EQ(run("READ", {am, pm, file}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(ends(), day);
      EXPECT_EQ(statements(), "3");
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "3");
    }
    fs::remove_all(home() / "in");
  }
}

namespace {

namespace bank = tallymar::test::bank;
using bank::Booking;

// The import's messages, a line each.
std::vector<std::string> lines(const std::string& all) {
  std::vector<std::string> out;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Every order of `n` files, or, where there are more than `most`, the order given,
// its reverse and a sample drawn with a fixed seed.
std::vector<std::vector<size_t>> ordersOf(size_t n, size_t most = 24) {
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::vector<std::vector<size_t>> out;
  size_t all = 1;
  for (size_t i = 2; i <= n; ++i) all *= i;
  if (all <= most) {
    do out.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    return out;
  }
  out.push_back(order);
  out.emplace_back(order.rbegin(), order.rend());
  std::mt19937 random(93);
  while (out.size() < most) {
    std::shuffle(order.begin(), order.end(), random);
    out.push_back(order);
  }
  return out;
}

// A bank's file: its name (what it is, with the extension of its format) and
// what it holds.
struct BankFile {
  std::string name, content;
};

}  // namespace

namespace {

// The bank's account as its files say it is: where it starts and ends (cents),
// how many entries it books, and its statements in order (none where the bank gave
// downloads, whose cuts are not statements of the bank's). Without balances (reports
// alone): only its entries and their sum (closing less opening) are the bank's.
struct TheBanks {
  std::string account;
  int64_t opening = 0, closing = 0;
  size_t entries = 0;
  std::vector<StatementEnds> chain;
  bool balanced = true;
};

// Which exports are read again beside the bank's files (by their extensions), and
// whether the bank's readings are the ones that stay there (where the bank wrote
// no balances, our export's statement may take the place of the bank's reports:
// only the money is compared).
struct Beside {
  std::vector<std::string> exports = {".sta", ".xml", ".ofx"};
  bool oursLeftOut = true;
};

// The journeys of an account's files read together: each order of the files, one
// import of them all; each export of what it kept read back alone and beside the
// bank's files (named so that it is read first).
class LedgerJourneyTest : public UserJourneyTest {
 protected:
  // Writes `files` afresh to "in", named so that the import reads them in `order`
  // (the import reads its files in the order of their names), and imports them.
  std::vector<fs::path> importInOrder(const std::vector<BankFile>& files, const std::vector<size_t>& order,
                                      const std::vector<fs::path>& besides = {}) {
    fs::remove_all(home() / "in");
    std::vector<fs::path> paths = besides;
    for (size_t place = 0; place < order.size(); ++place)
      paths.push_back(homeFile("in/" + std::string(1, static_cast<char>('b' + place)) + "-" + files[order[place]].name,
                               files[order[place]].content));
    tallymar::CurrentJob().keepNotes(0);
    EXPECT_EQ(run("READ", paths), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    return paths;
  }

  // The data set holds the bank's account: its ends, its entries once each, its
  // statements in the bank's order, each adding up.
  void expectTheBanks(const TheBanks& bank) {
    if (bank.balanced) {
      const Ends got = ends();
      ASSERT_TRUE(got.count(bank.account)) << tallymar::CurrentJob().messages();
      EXPECT_EQ(got.at(bank.account), (std::pair<int64_t, int64_t>{bank.opening, bank.closing}))
          << tallymar::CurrentJob().messages();
    }
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN = '" + bank.account + "'"),
              std::to_string(bank.entries))
        << tallymar::CurrentJob().messages();
    EXPECT_EQ(movements()[bank.account], bank.closing - bank.opening);
    if (!bank.chain.empty()) {
      EXPECT_EQ(statementsInOrder(dataSet()), bank.chain) << tallymar::CurrentJob().messages();
    }
    if (bank.balanced) expectStatementsBalance(dataSet());
  }

  // What the data set holds now, exported in MT940, CAMT.053 and OFX: each export
  // read back alone holds the bank's account, and read first beside the bank's
  // files leaves every entry of its own out, named.
  void expectEveryExportKeepsTheBanks(const TheBanks& bank, const std::vector<BankFile>& files,
                                      const Beside& beside = {}) {
    const fs::path exported[] = {exportAs(codes::kMt940, "ours.sta"), exportAs(codes::kCamt053, "ours.xml"),
                                 exportAs(codes::kOfx, "ours.ofx")};
    std::string problems;
    EXPECT_TRUE(xmlValidates(exported[1], schemaFile("camt.053.001.02.xsd"), &problems)) << problems;
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (const fs::path& ours : exported) {
      SCOPED_TRACE(ours.filename().string());
      ASSERT_EQ(run("READ", {ours}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      expectTheBanks(bank);
      if (std::find(beside.exports.begin(), beside.exports.end(), ours.extension().string()) == beside.exports.end())
        continue;
      const fs::path first = homeFile("first/a-" + ours.filename().string(), readFile(ours));
      importInOrder(files, order, {first});
      expectTheBanks(bank);
      if (!beside.oursLeftOut) continue;
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE FileName = '" + first.filename().string() + "'"),
                "0");
      const std::string said = tallymar::CurrentJob().messages();
      EXPECT_NE(said.find("T467 " + first.filename().string()), std::string::npos) << said;
    }
  }
};

}  // namespace

// A business's customer pays 10.00, gets it back, and another customer pays 10.00
// the same day: three statements of the bank, a file each (as downloaded after
// each), with equal amounts and balances (100 -> 110 -> 100 -> 110) but their own
// numbers, the bank's references and payers; the first opens on the day before as
// a bank dates the first statement of a day, the others on the day. In MT940,
// CAMT.053, CODA and OFX, read in every order: every statement stays, the account
// ends at 110.00, nothing is named; every export read back, and beside the bank's
// files, gives the same.
TEST_F(LedgerJourneyTest, PayReturnPayOneStatementAFileKeepsEveryStatementInEveryFormat) {
  UseNumberedTexts();
  const std::string account = "NL91ABNA0417164300";
  const std::vector<bank::Statement> day = {
      {"00063",
       10000,
       11000,
       "2024-03-03",
       "2024-03-04",
       {{1000, "2024-03-04", "B-7001", "INV-42", "CUSTOMER A", "invoice 42"}}},
      {"00064",
       11000,
       10000,
       "2024-03-04",
       "2024-03-04",
       {{-1000, "2024-03-04", "B-7002", "INV-42", "CUSTOMER A", "return invoice 42"}}},
      {"00065",
       10000,
       11000,
       "2024-03-04",
       "2024-03-04",
       {{1000, "2024-03-04", "B-7003", "INV-43", "CUSTOMER B", "invoice 43"}}}};
  const TheBanks bank = {
      account, 10000, 11000, 3, {{account, 10000, 11000}, {account, 11000, 10000}, {account, 10000, 11000}}};
  for (const char* format : {"MT940", "CAMT.053", "CODA", "OFX"}) {
    SCOPED_TRACE(format);
    std::vector<BankFile> files;
    for (size_t i = 0; i < day.size(); ++i) {
      const std::string stem = "statement" + std::to_string(i + 1);
      const std::string f = format;
      files.push_back(f == "MT940" ? BankFile{stem + ".sta", bank::mt940(account, {day[i]})}
                      : f == "CAMT.053"
                          ? BankFile{stem + ".xml", bank::camt(bank::Camt::Statement053, account, {day[i]})}
                      : f == "CODA" ? BankFile{stem + ".cod", bank::coda(account, {day[i]})}
                                    : BankFile{stem + ".ofx", bank::ofx(account, {day[i]}, "2024-03-04")});
    }
    for (const std::vector<size_t>& order : ordersOf(files.size())) {
      SCOPED_TRACE(testing::PrintToString(order));
      importInOrder(files, order);
      expectTheBanks(bank);
      EXPECT_EQ(tallymar::CurrentJob().messages(), "");
    }
    expectEveryExportKeepsTheBanks(bank, files);
  }
}

namespace {

// The bookings from `first` to `last` (days of the month) of the month `all`, and
// the balance after them from `opening`.
std::vector<Booking> bookedFrom(const std::vector<Booking>& all, int first, int last) {
  std::vector<Booking> out;
  for (const Booking& b : all) {
    const int day = std::stoi(b.day.substr(8, 2));
    if (day >= first && day <= last) out.push_back(b);
  }
  return out;
}
int64_t balanceAfter(const std::vector<Booking>& all, int64_t opening, int last) {
  for (const Booking& b : bookedFrom(all, 1, last)) opening += b.cents;
  return opening;
}

// How many entries the import's messages say it left out: those of each
// statement left out whole (`entriesOf` its file, named as read before, or as read
// twice where what was kept was read after it) and those counted of each one
// shortened ("T470<count>").
size_t entriesSaidLeftOut(const std::string& said, const std::map<std::string, size_t>& entriesOf) {
  size_t n = 0;
  for (const std::string& line : lines(said)) {
    if (line.starts_with("T470<")) {
      n += std::stoul(line.substr(5));
      continue;
    }
    EXPECT_TRUE(line.starts_with("T461 ") || line.starts_with("T423 ") || line.starts_with("T474 ")) << line;
    // Read twice, the one kept read after: the one left out named last.
    const size_t at = line.starts_with("T474 ") ? line.find("T467 ", line.find("T429 ")) : line.find("T467 ");
    if (at == std::string::npos) continue;
    const std::string file = line.substr(at + 5, line.find(',', at) - at - 5);
    EXPECT_TRUE(entriesOf.count(file)) << file;
    if (entriesOf.count(file)) n += entriesOf.at(file);
  }
  return n;
}

}  // namespace

// A business downloads its account as OFX now and then over March, each time the
// last week or two (1-7, 1-14, 8-21, 15-31, 29-31): downloads that overlap by days,
// each transaction under the bank's FITID in every download that holds it, two
// equal payments of one day under two FITIDs. Read together in any order, every
// transaction counts once, the account ends at the bank's last ledger balance, and
// the messages count every entry left out; every export read back, and beside the
// downloads, gives the same.
TEST_F(LedgerJourneyTest, RollingOfxDownloadsOverAMonthCountEachTransactionOnce) {
  UseNumberedTexts({{470, "T470<XXX>"}});
  const std::string account = "NL20INGB0001234567";
  std::vector<Booking> month;
  for (int d = 1; d <= 31; ++d) {
    const std::string day = "2024-03-" + std::string(d < 10 ? "0" : "") + std::to_string(d);
    const std::string fitid = "20240" + std::to_string(300 + d);
    if (d % 7 == 1)
      month.push_back({250000, day, fitid + "1", "", "EMPLOYER", "salary"});
    else
      month.push_back({-1000 - d % 3 * 1000, day, fitid + "1", "", "SHOP " + std::to_string(d % 3), "card"});
    if (d == 10) month.push_back({-1000, day, fitid + "2", "", "SHOP 1", "card"});  // the same again, another FITID
  }
  const int64_t opening = 100000;
  const std::pair<int, int> cuts[] = {{1, 7}, {1, 14}, {8, 21}, {15, 31}, {29, 31}};
  std::vector<BankFile> files;
  std::map<std::string, size_t> entriesOf;
  for (const auto& [first, last] : cuts) {
    auto on = [](int d) { return "2024-03-" + std::string(d < 10 ? "0" : "") + std::to_string(d); };
    const bank::Statement download = {"",        std::nullopt, balanceAfter(month, opening, last),
                                      on(first), on(last),     bookedFrom(month, first, last)};
    files.push_back({"march-" + std::to_string(first) + "-" + std::to_string(last) + ".ofx",
                     bank::ofx(account, {download}, on(last))});
    entriesOf[files.back().name] = download.bookings.size();
  }
  size_t written = 0;
  for (const auto& [name, n] : entriesOf) written += n;
  const TheBanks bank = {account, opening, balanceAfter(month, opening, 31), month.size(), {}};
  for (const std::vector<size_t>& order : ordersOf(files.size(), 12)) {
    SCOPED_TRACE(testing::PrintToString(order));
    importInOrder(files, order);
    expectTheBanks(bank);
    std::map<std::string, size_t> named;  // as the import names the files
    for (size_t place = 0; place < order.size(); ++place)
      named[std::string(1, static_cast<char>('b' + place)) + "-" + files[order[place]].name] =
          entriesOf.at(files[order[place]].name);
    EXPECT_EQ(entriesSaidLeftOut(tallymar::CurrentJob().messages(), named), written - month.size())
        << tallymar::CurrentJob().messages();
  }
  expectEveryExportKeepsTheBanks(bank, files);
}

// Intraday reports of a day as a bank sends them, each listing again what the one
// before listed, under the bank's references, and adding what was booked since:
// MT942 under :28C:00001/001 and 00001/002, CAMT.052 under ElctrncSeqNb 1 and 2
// (without balances, and with the balances of the day so far), in a file each or
// in one file; then beside the day's statement, which books one entry more. Read in
// every order, each booking counts once: the reports alone give the day's bookings
// so far, the earlier report named as held by the later; beside the statement the
// statement's bookings and closing, each report named as covered. Every export of
// it read back, and beside the bank's files, gives the same.
TEST_F(LedgerJourneyTest, CumulativeIntradayReportsCountEachBookingOnceWithAndWithoutTheDaysStatement) {
  UseNumberedTexts();
  const std::string account = "NL39RABO0300065264";
  const Booking a = {700, "2024-03-05", "BR-1", "E-1", "CUSTOMER A", "invoice 1"},
                b = {300, "2024-03-05", "BR-2", "E-2", "CUSTOMER B", "invoice 2"},
                c = {-200, "2024-03-05", "BR-3", "", "BANK", "fee"};
  bank::Statement morning = {"00001/001", std::nullopt, std::nullopt, "2024-03-05", "2024-03-05", {a}, "09:00"};
  bank::Statement afternoon = {"00001/002", std::nullopt, std::nullopt, "2024-03-05", "2024-03-05", {a, b}, "15:00"};
  const bank::Statement statement = {"00065", 10000, 10800, "2024-03-04", "2024-03-05", {a, b, c}};
  const std::string mt940 = bank::mt940(account, {statement});
  const std::string camt053 = bank::camt(bank::Camt::Statement053, account, {statement}, "2024-03-06T06:00:00");
  bank::Statement morning052 = morning, afternoon052 = afternoon;
  morning052.number = "1";
  afternoon052.number = "2";
  bank::Statement morningBalanced = morning052, afternoonBalanced = afternoon052;
  morningBalanced.opening = afternoonBalanced.opening = 10000;
  morningBalanced.openingDay = afternoonBalanced.openingDay = "2024-03-04";
  morningBalanced.closing = 10700;
  afternoonBalanced.closing = 11000;
  const auto camt052 = [&](const std::vector<bank::Statement>& reports, const char* created) {
    return bank::camt(bank::Camt::Report052, account, reports, created);
  };
  const struct {
    const char* label;
    std::vector<BankFile> reports;  // in the bank's order
    BankFile statement;
  } cases[] = {
      {"MT942 in two files",
       {{"0900.sta", bank::mt942(account, {morning})}, {"1500.sta", bank::mt942(account, {afternoon})}},
       {"day.sta", mt940}},
      {"MT942 in one file", {{"reports.sta", bank::mt942(account, {morning, afternoon})}}, {"day.sta", mt940}},
      {"CAMT.052 in two files",
       {{"0900.xml", camt052({morning052}, "2024-03-05T09:00:00")},
        {"1500.xml", camt052({afternoon052}, "2024-03-05T15:00:00")}},
       {"day.xml", camt053}},
      {"CAMT.052 in one file",
       {{"reports.xml", camt052({morning052, afternoon052}, "2024-03-05T15:00:00")}},
       {"day.xml", camt053}},
      {"CAMT.052 with balances in two files",
       {{"0900.xml", camt052({morningBalanced}, "2024-03-05T09:00:00")},
        {"1500.xml", camt052({afternoonBalanced}, "2024-03-05T15:00:00")}},
       {"day.xml", camt053}},
      {"CAMT.052 with balances, beside the MT940 statement",
       {{"0900.xml", camt052({morningBalanced}, "2024-03-05T09:00:00")},
        {"1500.xml", camt052({afternoonBalanced}, "2024-03-05T15:00:00")}},
       {"day.sta", mt940}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool balanced = std::string_view(c.label).find("with balances") != std::string_view::npos;
    for (const bool withStatement : {false, true}) {
      SCOPED_TRACE(withStatement ? "with the day's statement" : "the reports alone");
      std::vector<BankFile> files = c.reports;
      if (withStatement) files.push_back(c.statement);
      // The reports alone: the day so far (a, b), from 100.00 where they have balances.
      const TheBanks bank = withStatement ? TheBanks{account, 10000, 10800, 3, {{account, 10000, 10800}}}
                            : balanced    ? TheBanks{account, 10000, 11000, 2, {{account, 10000, 11000}}}
                                          : TheBanks{account, 0, 1000, 2, {}, false};
      for (const std::vector<size_t>& order : ordersOf(files.size())) {
        SCOPED_TRACE(testing::PrintToString(order));
        importInOrder(files, order);
        expectTheBanks(bank);
        // Named: the morning report as held by the afternoon's; beside the
        // statement, the afternoon report as covered by it, the morning's as
        // either.
        const std::vector<std::string> said = lines(tallymar::CurrentJob().messages());
        ASSERT_EQ(said.size(), withStatement ? 2u : 1u) << tallymar::CurrentJob().messages();
        for (const std::string& line : said) {
          const bool morningReport =
              line.find("T465 00001/001") != std::string::npos || line.find("-1 (1)") != std::string::npos;
          EXPECT_TRUE(line.starts_with("T462 ") || (morningReport && line.starts_with("T481 "))) << line;
        }
      }
      expectEveryExportKeepsTheBanks(bank, files, Beside{{".sta", ".xml", ".ofx"}, bank.balanced});
    }
  }
}

// The bank's statements of March (one of 111 entries) and April; our MT940 and OFX
// exports of March, made of the account's scope, lie side by side. Read together,
// in either order, March counts once and ends at the bank's closing, the second of
// ours named as the statement read before; read beside the bank's file, both of
// ours are left out and the bank's reading stays. Every export of that read back,
// and beside the bank's file, gives the same.
TEST_F(LedgerJourneyTest, OurMt940AndOfxExportsOfOneScopeReadTogetherCountOnce) {
  UseNumberedTexts();
  const std::string account = "NL69INGB0123456789";
  bank::Statement march = {"00003", 50000, 50000, "2024-02-29", "2024-03-31", {}};
  for (int n = 0; n < 111; ++n) {
    const int d = 1 + n % 31;
    const std::string day = "2024-03-" + std::string(d < 10 ? "0" : "") + std::to_string(d);
    const int64_t cents = n % 2 ? -(100 + n) : 250 + n;
    march.bookings.push_back(
        {cents, day, "", "E-" + std::to_string(n), "PARTY " + std::to_string(n % 7), "payment " + std::to_string(n)});
    *march.closing += cents;
  }
  std::stable_sort(march.bookings.begin(), march.bookings.end(),
                   [](const Booking& x, const Booking& y) { return x.day < y.day; });
  const bank::Statement april = {
      "00004",      *march.closing, *march.closing + 1500,
      "2024-03-31", "2024-04-02",   {{1500, "2024-04-02", "", "E-200", "PARTY 8", "refund"}}};
  const BankFile bankFile = {"bank.sta", bank::mt940(account, {march, april})};
  ASSERT_EQ(run("READ", {homeFile("in/bank.sta", bankFile.content)}), Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({account}, false, true, "2024-03-01", "2024-03-31");
  const BankFile ours[] = {{"ours.sta", readFile(exportAs(codes::kMt940, "scope.sta"))},
                           {"ours.ofx", readFile(exportAs(codes::kOfx, "scope.ofx"))}};
  RIVIruFUNCT::sMainFilter = std::string();
  const TheBanks marchOnly = {account, 50000, *march.closing, 111, {{account, 50000, *march.closing}}};
  for (const std::vector<size_t>& order : ordersOf(2)) {
    SCOPED_TRACE(testing::PrintToString(order));
    importInOrder({ours[0], ours[1]}, order);
    expectTheBanks(marchOnly);
    // One of ours is named as the other read before, or, that other read after it,
    // as read twice.
    const std::vector<std::string> said = lines(tallymar::CurrentJob().messages());
    ASSERT_EQ(said.size(), 1u) << tallymar::CurrentJob().messages();
    EXPECT_TRUE(said[0].starts_with("T423 ") || said[0].starts_with("T474 ")) << said[0];
  }
  const TheBanks both = {account,
                         50000,
                         *april.closing,
                         112,
                         {{account, 50000, *march.closing}, {account, *march.closing, *april.closing}}};
  const std::vector<BankFile> all = {ours[0], ours[1], bankFile};
  for (const std::vector<size_t>& order : ordersOf(all.size())) {
    SCOPED_TRACE(testing::PrintToString(order));
    importInOrder(all, order);
    expectTheBanks(both);
    EXPECT_EQ(queryValue("SELECT GROUP_CONCAT(DISTINCT FileName) FROM Transactions"),
              std::string(1, static_cast<char>('b' + (std::find(order.begin(), order.end(), 2) - order.begin()))) +
                  "-bank.sta");
    const std::vector<std::string> said = lines(tallymar::CurrentJob().messages());
    EXPECT_EQ(said.size(), 2u) << tallymar::CurrentJob().messages();
    // Each names the statement by the bank's number, not by the one our export gave it.
    for (const std::string& line : said) {
      EXPECT_TRUE(line.starts_with("T473 ")) << line;
      EXPECT_NE(line.find("T465 00003;"), std::string::npos) << line;
    }
  }
  expectEveryExportKeepsTheBanks(both, {bankFile});
}

// A period that cuts a statement: the bank's statement 1 (100 -> 110, 29 February to
// 1 March) books one entry on 1 March, one late on 3 March, and one valued on 28
// February; statement 2 (110 -> 120) books 2 March. Our exports of 1 to 2 March
// (each layout's way of cutting it: its balances, its entries) beside the bank's
// file, in either order: ours is ours whole and gives way to the bank's reading,
// every entry once.
TEST_F(LedgerJourneyTest, OurExportOfAScopeThatCutsAStatementGivesWayToTheBanksFile) {
  UseNumberedTexts();
  const std::string account = "NL91ABNA0417164300";
  const std::vector<bank::Statement> statements = {
      {"00001",
       10000,
       11000,
       "2024-02-29",
       "2024-03-01",
       {{400, "2024-03-01", "", "E-1", "CUSTOMER A", "invoice 1"},
        {500, "2024-03-03", "", "E-2", "CUSTOMER B", "invoice 2"},
        {100, "2024-03-01", "", "E-3", "CUSTOMER D", "invoice 3", "2024-02-28"}}},
      {"00002",
       11000,
       12000,
       "2024-03-01",
       "2024-03-02",
       {{1000, "2024-03-02", "", "E-4", "CUSTOMER C", "invoice 4"}}}};
  const BankFile bankFile = {"bank.sta", bank::mt940(account, statements)};
  ASSERT_EQ(run("READ", {homeFile("in/bank.sta", bankFile.content)}), Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({account}, false, true, "2024-03-01", "2024-03-02");
  const BankFile ours[] = {{"ours.sta", readFile(exportAs(codes::kMt940, "scope.sta"))},
                           {"ours.xml", readFile(exportAs(codes::kCamt053, "scope.xml"))},
                           {"ours.ofx", readFile(exportAs(codes::kOfx, "scope.ofx"))}};
  RIVIruFUNCT::sMainFilter = std::string();
  const TheBanks theBanks = {account, 10000, 12000, 4, {{account, 10000, 11000}, {account, 11000, 12000}}};
  for (const BankFile& export_ : ours) {
    SCOPED_TRACE(export_.name);
    for (const std::vector<size_t>& order : ordersOf(2)) {
      SCOPED_TRACE(testing::PrintToString(order));
      importInOrder({bankFile, export_}, order);
      expectTheBanks(theBanks);
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE FileName LIKE '%ours%'"), "0")
          << tallymar::CurrentJob().messages();
    }
  }
}

// The bank's statement of 1 March books an entry of 3 March (late, after the next
// statement's day); our MT940 and CAMT.053 exports date its closing by that entry,
// after the next statement's. Read back, alone and beside the bank's file, the
// statements keep the bank's order by their balances (100 -> 110 -> 120), the
// account ends at 120.00, and so do its day statements; so does every export of
// that, read back.
TEST_F(LedgerJourneyTest, OurExportOfALateBookedEntryReadBackKeepsTheBanksOrder) {
  UseNumberedTexts();
  const std::string account = "NL02ABNA0123456789";
  const std::vector<bank::Statement> statements = {{"00001",
                                                    10000,
                                                    11000,
                                                    "2024-02-29",
                                                    "2024-03-01",
                                                    {{500, "2024-03-01", "", "E-1", "CUSTOMER A", "invoice 1"},
                                                     {500, "2024-03-03", "", "E-2", "CUSTOMER B", "invoice 2"}}},
                                                   {"00002",
                                                    11000,
                                                    12000,
                                                    "2024-03-01",
                                                    "2024-03-02",
                                                    {{1000, "2024-03-02", "", "E-3", "CUSTOMER C", "invoice 3"}}}};
  const BankFile bankFile = {"bank.sta", bank::mt940(account, statements)};
  const TheBanks bank = {account, 10000, 12000, 3, {{account, 10000, 11000}, {account, 11000, 12000}}};
  ASSERT_EQ(run("READ", {homeFile("in/bank.sta", bankFile.content)}), Status::Done)
      << tallymar::join(ErrorModule::Rows(), "\n");
  expectTheBanks(bank);
  const fs::path mt940 = exportAs(codes::kMt940, "late.sta"), camt053 = exportAs(codes::kCamt053, "late.xml");
  // The export dates the statement by its late entry.
  ASSERT_NE(readFile(mt940).find(":62F:C240303EUR110,00"), std::string::npos) << readFile(mt940);
  for (const fs::path& ours : {mt940, camt053}) {
    SCOPED_TRACE(ours.filename().string());
    for (const bool beside : {false, true}) {
      SCOPED_TRACE(beside ? "beside the bank's file" : "alone");
      const fs::path first = homeFile("first/a-" + ours.filename().string(), readFile(ours));
      if (beside)
        importInOrder({bankFile}, {0}, {first});
      else
        ASSERT_EQ(run("READ", {first}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
      expectTheBanks(bank);
      // The day statements: 1, 2 and 3 March, each opening where the one before closes.
      CAMTMT940::mUPDATE_StmtElctrncSeqNb();
      EXPECT_EQ(
          statementsInOrder(dataSet()),
          (std::vector<StatementEnds>{{account, 10000, 10500}, {account, 10500, 11500}, {account, 11500, 12000}}));
    }
  }
  ASSERT_EQ(run("READ", {homeFile("in/bank.sta", bankFile.content)}), Status::Done);
  expectEveryExportKeepsTheBanks(bank, {bankFile});
}

// Every real statement file beside our exports of it in every layout our readers
// read back (OFX; MT940 of bank variants 1, 2, 3, 5 and 6; CAMT.053 of every
// variant), the export read first and read last: each entry counts once, every
// account opens and closes where the bank's file alone says, and where the bank's
// file gives every statement its balances, its statements stand one for one in the
// bank's order. A file whose statements do not add up is left aside (our export
// closes such a statement where its entries lead, so it is another statement), as
// is an export the format cannot hold. One test for each folder of the corpus, so
// that ctest spreads them.
class RealFileBesideOurExportsTest : public UserJourneyTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RealFileBesideOurExportsTest, EveryRealFileBesideOurExportsOfItCountsEachEntryOnce) {
  UseNumberedTexts();
  const std::string sub = GetParam();
  const std::optional<fs::path> corpus = corpusDir(sub);
  if (!corpus) GTEST_SKIP() << "shared corpus not present";
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(*corpus)) {
    const std::string name = entry.path().filename().string();
    fs::remove_all(home() / "in");
    const fs::path bank = homeFile("in/m-" + name, readFile(entry.path()));
    RIVIruFUNCT::iBankSELECTED = 1;
    if (run("READ", {bank}) != Status::Done || tallymar::CurrentJob().messages().find("T463") != std::string::npos)
      continue;
    const Ends banks = ends();
    const std::string rows = queryValue("SELECT COUNT(*) FROM Transactions");
    // Whether every statement of the bank's file has the bank's balances: then
    // ours, read beside it, leaves none of its own.
    const bool balanced = queryValue("SELECT COUNT(*) FROM Transactions t WHERE NOT EXISTS (SELECT 1 FROM "
                                     "Balansen b WHERE b.StmtIBAN = t.StmtIBAN)") == "0" &&
                          sub != "camt052" && sub != "camt054" && sub != "mt942";
    const std::vector<StatementEnds> statements = statementsInOrder(dataSet());
    // Every layout's export of the bank's file, made from the bank's data set.
    std::vector<std::pair<std::string, fs::path>> exports;
    for (const OurLayout& layout : kOurLayoutsReadBack) {
      RIVIruFUNCT::iBankSELECTED = layout.variant;
      const std::string label = std::string(layout.code) + "/" + std::to_string(layout.variant);
      const fs::path copy = outputs() / ("copy-" + std::to_string(exports.size()));
      fs::remove(copy);
      CAMTMT940::fBankFiles = {copy};
      if (run("WRITE", {copy}, layout.code) != Status::Done) continue;
      exports.emplace_back(label, copy);
    }
    RIVIruFUNCT::iBankSELECTED = 1;
    for (const auto& [label, copy] : exports) {
      for (const char* place : {"a-", "z-"}) {
        SCOPED_TRACE(sub + "/" + name + ", export " + label + ", read " +
                     (*place == 'a' ? "first" : "last"));
        const fs::path ours = homeFile(std::string("in/") + place + "copy", readFile(copy));
        ASSERT_EQ(run("READ", {ours, bank}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
        const std::string said = tallymar::CurrentJob().messages();
        EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), rows) << said;
        EXPECT_EQ(ends(), banks) << said;
        if (balanced) {
          EXPECT_EQ(statementsInOrder(dataSet()), statements) << said;
        }
        fs::remove(ours);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealFileBesideOurExportsTest,
                         ::testing::Values("camt053", "camt052", "camt054", "mt940", "mt942", "coda", "ofx"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A bookkeeper's week of overlapping downloads of three accounts, read as one
// import in either order of the files: pay, return and pay again in a morning and
// an evening MT940 file; two rolling OFX downloads that overlap by three days; two
// cumulative MT942 reports beside the day's CAMT.053 statement. Every account ends
// on the bank's balance with each booking once. Then a cut file fails its import
// and leaves the data set; one account's period is exported; everything is
// converted at day rates that differ from day to day, each statement still adding
// up; and every export of the converted data set reads back with the same money.
TEST_F(LedgerJourneyTest, AWeekOfOverlappingDownloadsKeepsTheBanksMoneyThroughScopeConversionAndExports) {
  UseNumberedTexts();
  const std::string payer = "NL91ABNA0417164300", card = "NL20INGB0001234567", shop = "NL02RABO0123456789";
  // Pay, return, pay again on 4 March (100.00 -> 110.00 -> 100.00 -> 110.00).
  const std::vector<bank::Statement> day = {{"00001",
                                             10000,
                                             11000,
                                             "2024-03-03",
                                             "2024-03-04",
                                             {{1000, "2024-03-04", "B-1", "INV-42", "CUSTOMER A", "invoice 42"}}},
                                            {"00002",
                                             11000,
                                             10000,
                                             "2024-03-04",
                                             "2024-03-04",
                                             {{-1000, "2024-03-04", "B-2", "INV-42", "CUSTOMER A", "return"}}},
                                            {"00003",
                                             10000,
                                             11000,
                                             "2024-03-04",
                                             "2024-03-04",
                                             {{1000, "2024-03-04", "B-3", "INV-43", "CUSTOMER B", "invoice 43"}}}};
  // Card payments of 1 to 7 March, downloaded on the 5th (1-5) and the 7th (3-7).
  std::vector<bank::Booking> week;
  for (int d = 1; d <= 7; ++d)
    week.push_back({-(500 + 100 * d), "2024-03-0" + std::to_string(d), "F" + std::to_string(d), "", "SHOP", "card"});
  const int64_t cardOpening = 200000;
  const auto cardAfter = [&](int last) {
    int64_t b = cardOpening;
    for (int d = 1; d <= last; ++d) b += week[static_cast<size_t>(d - 1)].cents;
    return b;
  };
  const bank::Statement firstDownload{"",           std::nullopt, cardAfter(5),
                                      "2024-03-01", "2024-03-05", {week.begin(), week.begin() + 5}};
  const bank::Statement secondDownload{"",           std::nullopt, cardAfter(7),
                                       "2024-03-03", "2024-03-07", {week.begin() + 2, week.end()}};
  // The shop's day: reports at 11:00 and 15:00, each listing again what the one
  // before listed, then the day's statement booking one more.
  const std::vector<bank::Booking> sales = {{3000, "2024-03-05", "R-1", "", "BUYER 1", "sale"},
                                            {-1000, "2024-03-05", "R-2", "", "BUYER 1", "refund"},
                                            {500, "2024-03-05", "R-3", "", "BUYER 2", "sale"}};
  const bank::Statement morning{"00001/001",  std::nullopt, std::nullopt, "2024-03-05",
                                "2024-03-05", {sales[0]},   "11:00"};
  const bank::Statement afternoon{"00001/002",  std::nullopt,         std::nullopt, "2024-03-05",
                                  "2024-03-05", {sales[0], sales[1]}, "15:00"};
  const bank::Statement shopDay{"00001", 50000, 52500, "2024-03-04", "2024-03-05", sales};
  const std::vector<BankFile> files = {{"payer-morning.sta", bank::mt940(payer, {day[0], day[1]})},
                                       {"payer-evening.sta", bank::mt940(payer, {day[2]})},
                                       {"card-0305.ofx", bank::ofx(card, {firstDownload}, "2024-03-05")},
                                       {"card-0307.ofx", bank::ofx(card, {secondDownload}, "2024-03-07")},
                                       {"shop-1100.sta", bank::mt942(shop, {morning})},
                                       {"shop-1500.sta", bank::mt942(shop, {afternoon})},
                                       {"shop-day.xml", bank::camt(bank::Camt::Statement053, shop, {shopDay})}};
  const Ends banks = {{payer, {10000, 11000}}, {card, {cardOpening, cardAfter(7)}}, {shop, {50000, 52500}}};
  const std::map<std::string, int64_t> entries = {{payer, 3}, {card, 7}, {shop, 3}};
  // Each account where `expected` says, its entries once, each statement adding up
  // (the balances' statements: two of one number are two); in euros the account's
  // entries also make up its whole move (at day rates its steps between days hold
  // the rates' moves).
  const auto expectTheBanksMoney = [&](const Ends& expected, bool inEuros) {
    EXPECT_EQ(ends(), expected) << tallymar::CurrentJob().messages();
    for (const auto& [account, count] : entries)
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN = '" + account + "'"),
                std::to_string(count))
          << account << "\n"
          << tallymar::CurrentJob().messages();
    if (inEuros) {
      const std::map<std::string, int64_t> moved = movements();
      for (const auto& [account, pair] : expected) EXPECT_EQ(moved.at(account), pair.second - pair.first) << account;
    }
    tallymar::BalanceLookup lookup(dataSet(), false);
    for (const tallymar::StatementBalances& st : lookup.statements())
      EXPECT_EQ(cents(st.storedOpening + st.movements), cents(st.storedClosing)) << st.account << " " << st.day;
  };
  std::vector<size_t> forward(files.size());
  for (size_t i = 0; i < forward.size(); ++i) forward[i] = i;
  const std::vector<size_t> backward(forward.rbegin(), forward.rend());
  for (const std::vector<size_t>& order : {backward, forward}) {
    SCOPED_TRACE(testing::PrintToString(order));
    importInOrder(files, order);
    expectTheBanksMoney(banks, true);
  }

  // A file cut in the middle fails its import; the data set before it stays.
  const std::string whole = bank::camt(bank::Camt::Statement053, shop, {shopDay});
  EXPECT_EQ(run("READ", {homeFile("cut/cut.xml", whole.substr(0, whole.size() / 2))}), Status::Failed);
  expectTheBanksMoney(banks, true);

  // The payer's account alone: its export reads back as its three statements.
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({payer}, false, true, "2024-03-01", "2024-03-31");
  const fs::path scoped = exportAs(codes::kMt940, "payer.sta");
  RIVIruFUNCT::sMainFilter = std::string();

  // Converted to dollars at the rate of each booking's day.
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  DayRates ecb({{"2024-03-01", "1.0800"},
                {"2024-03-02", "1.0810"},
                {"2024-03-03", "1.0820"},
                {"2024-03-04", "1.0830"},
                {"2024-03-05", "1.0850"},
                {"2024-03-06", "1.0870"},
                {"2024-03-07", "1.0900"}});
  const auto converted = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-03-08");
  ASSERT_EQ(converted.result, tallymar::currency::ConversionResult::Converted) << converted.message;
  const Ends dollars = ends();
  for (const auto& [account, pair] : dollars) EXPECT_NE(pair, banks.at(account)) << account;
  expectTheBanksMoney(dollars, false);

  // Every export of the converted data set, read back, holds the same money.
  for (const auto& [code, name] : {std::pair{codes::kMt940, "usd.sta"}, {codes::kCamt053, "usd.xml"}}) {
    SCOPED_TRACE(name);
    const fs::path copy = exportAs(code, name);
    ASSERT_EQ(run("READ", {copy}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    expectTheBanksMoney(dollars, false);
  }
  const fs::path ofx = exportAs(codes::kOfx, "usd.ofx");
  ASSERT_EQ(run("READ", {ofx}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  for (const auto& [account, pair] : ends()) EXPECT_EQ(pair.second, dollars.at(account).second) << account;

  ASSERT_EQ(run("READ", {scoped}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(ends(), (Ends{{payer, {10000, 11000}}}));
  EXPECT_EQ(statementsInOrder(dataSet()),
            (std::vector<StatementEnds>{{payer, 10000, 11000}, {payer, 11000, 10000}, {payer, 10000, 11000}}));
}

// One bookkeeper's files of eight accounts where the bank's balances cannot tell a
// copy from a booking of its own, through every step: read in several orders of the
// files; our exports of them read alone and read first beside them; a period of one
// account exported; a cut file that fails its import; day statements; a conversion
// at day rates; every export of the converted data set read back; the period's
// export read back alone. At each step every account holds what the bank booked,
// each booking once: its entries and their sum, its first opening and last closing,
// its statements in the bank's order, each adding up.
TEST_F(LedgerJourneyTest, WhereTheBalancesCannotTellTheBanksMoneyHoldsThroughEveryStep) {
  UseNumberedTexts();
  using bank::Booking;
  struct Account {
    TheBanks bank;
    std::vector<BankFile> files;
  };
  std::vector<Account> accounts;
  // Each account's bank and files, made one member at a time.
  const auto add = [&](const std::string& iban, int64_t opening, int64_t closing, size_t entries,
                       std::vector<StatementEnds> chain, std::vector<BankFile> given) {
    Account& a = accounts.emplace_back();
    a.bank.account = iban;
    a.bank.opening = opening;
    a.bank.closing = closing;
    a.bank.entries = entries;
    a.bank.chain = std::move(chain);
    a.files = std::move(given);
    return &a;
  };
  // Pay, return, pay again, a CAMT.053 statement a file, every entry under the
  // placeholder "-" and entry reference 1 (names the files give every booking).
  {
    const std::string iban = "NL91ABNA0417164300";
    auto unnamed = [](Booking b) {
      b.bankRef = "-";
      b.entryRef = "1";
      return b;
    };
    const bank::Statement pay = {"101", 10000, 11000, "2024-03-03", "2024-03-04",
                                 {unnamed({1000, "2024-03-04", "", "E-1", "CUSTOMER A", "invoice 1"})}};
    const bank::Statement back = {"102", 11000, 10000, "2024-03-04", "2024-03-04",
                                  {unnamed({-1000, "2024-03-04", "", "E-1", "CUSTOMER A", "return"})}};
    const bank::Statement again = {"103", 10000, 11000, "2024-03-04", "2024-03-04",
                                   {unnamed({1000, "2024-03-04", "", "E-2", "CUSTOMER B", "invoice 2"})}};
    add(iban, 10000, 11000, 3, {{iban, 10000, 11000}, {iban, 11000, 10000}, {iban, 10000, 11000}},
        {{"p1.xml", bank::camt(bank::Camt::Statement053, iban, {pay})},
                         {"p2.xml", bank::camt(bank::Camt::Statement053, iban, {back})},
         {"p3.xml", bank::camt(bank::Camt::Statement053, iban, {again})}});
  }
  // A net-zero statement (102 of 8 March) downloaded again with its references keyed
  // anew and a quiet day after it.
  {
    const std::string iban = "NL20INGB0001234567";
    const bank::Statement paid = {"101", 10000, 12500, "2024-03-06", "2024-03-07", {{2500, "2024-03-07", "K-0", "", "A", "in"}}};
    const bank::Statement zero = {"102", 12500, 12500, "2024-03-07", "2024-03-08",
                                  {{-5000, "2024-03-08", "K-1", "", "SHOP", "out"}, {5000, "2024-03-08", "K-2", "", "SHOP", "back"}}};
    bank::Statement rekeyed = zero;
    rekeyed.bookings[0].bankRef = "L-7";
    rekeyed.bookings[1].bankRef = "L-8";
    const bank::Statement quiet = {"103", 12500, 12500, "2024-03-08", "2024-03-11", {}};
    add(iban, 10000, 12500, 3, {{iban, 10000, 12500}, {iban, 12500, 12500}, {iban, 12500, 12500}},
        {{"z1.sta", bank::mt940(iban, {paid, zero})}, {"z2.sta", bank::mt940(iban, {rekeyed, quiet})}});
  }
  // One number for every statement, two overlapping downloads written newest first,
  // a booking and its storno in consecutive statements.
  {
    const std::string iban = "NL02RABO0123456789";
    const Booking booked = {100, "2024-03-05", "N-3", "", "B", "booked"};
    Booking storno = booked;
    storno.cents = -100;
    storno.day = "2024-03-06";
    storno.reversal = true;
    const std::vector<bank::Statement> s = {
        {"00000/00", 5000, 6000, "2024-02-29", "2024-03-01", {{1000, "2024-03-01", "N-1", "", "A", "in"}}},
        {"00000/00", 6000, 5500, "2024-03-01", "2024-03-04", {{-500, "2024-03-04", "N-2", "", "B", "out"}}},
        {"00000/00", 5500, 5600, "2024-03-04", "2024-03-05", {booked}},
        {"00000/00", 5600, 5500, "2024-03-05", "2024-03-06", {storno}}};
    add(iban, 5000, 5500, 4, {{iban, 5000, 6000}, {iban, 6000, 5500}, {iban, 5500, 5600}, {iban, 5600, 5500}},
        {{"n1.sta", bank::mt940(iban, {s[2], s[1], s[0]})}, {"n2.sta", bank::mt940(iban, {s[3], s[2], s[1]})}});
  }
  // One account downloaded as MT940 one week and as CAMT.053 the next, overlapping by
  // a statement; a booking and its storno in consecutive statements.
  {
    const std::string iban = "NL39RABO0300065264";
    const Booking booked = {-2000, "2024-03-07", "S-2", "", "SUPPLIER", "paid twice"};
    Booking storno = booked;
    storno.cents = 2000;
    storno.day = "2024-03-08";
    storno.reversal = true;
    const bank::Statement s11 = {"11", 30000, 31000, "2024-03-05", "2024-03-06", {{1000, "2024-03-06", "S-1", "", "A", "in"}}};
    const bank::Statement s12 = {"12", 31000, 29000, "2024-03-06", "2024-03-07", {booked}};
    const bank::Statement s13 = {"13", 29000, 31000, "2024-03-07", "2024-03-08", {storno}};
    add(iban, 30000, 31000, 3, {{iban, 30000, 31000}, {iban, 31000, 29000}, {iban, 29000, 31000}},
        {{"s1.sta", bank::mt940(iban, {s11, s12})}, {"s2.xml", bank::camt(bank::Camt::Statement053, iban, {s12, s13})}});
  }
  // Ten daily statements beside the bank's statement of all ten days.
  const std::string daily = "NL69INGB0123456789";
  {
    std::vector<bank::Statement> days;
    bank::Statement whole = {"900", 100000, 0, "2024-01-01", "", {}};
    int64_t balance = 100000;
    std::vector<StatementEnds> chain;
    for (int d = 0; d < 10; ++d) {
      const std::string opened = tallymar::formatIsoDate(tallymar::addDays({2024, 1, 1}, d));
      const std::string day = tallymar::formatIsoDate(tallymar::addDays({2024, 1, 1}, d + 1));
      const int64_t cents = d % 3 == 2 ? -(700 + d) : 1000 + d;
      const Booking b{cents, day, "Q-" + std::to_string(d), "", "PARTY", "payment " + std::to_string(d)};
      days.push_back({tallymar::zeroPad(d + 1, 5), balance, balance + cents, opened, day, {b}});
      whole.bookings.push_back(b);
      chain.emplace_back(daily, balance, balance + cents);
      balance += cents;
    }
    whole.closing = balance;
    whole.closingDay = days.back().closingDay;
    add(daily, 100000, balance, 10, chain,
        {{"q-days.sta", bank::mt940(daily, days)}, {"q-whole.xml", bank::camt(bank::Camt::Statement053, daily, {whole})}});
  }
  // Incremental MT942 reports of one day, each listing what was booked since the one
  // before (two card payments of 4.50 without a reference among them).
  {
    const std::string iban = "NL18RABO0123459876";
    const Booking card = {-450, "2024-03-04", "", "", "SHOP", "card payment"};
    const std::vector<bank::Statement> reports = {
        {"00001/001", std::nullopt, std::nullopt, "2024-03-04", "2024-03-04", {{2500, "2024-03-04", "I-1", "", "A", "sale"}}, "10:00"},
        {"00001/002", std::nullopt, std::nullopt, "2024-03-04", "2024-03-04", {{-1200, "2024-03-04", "I-2", "", "B", "supplier"}, card}, "13:00"},
        {"00001/003", std::nullopt, std::nullopt, "2024-03-04", "2024-03-04", {card}, "16:00"}};
    Account* a = add(iban, 0, 400, 4, {}, {});
    a->bank.balanced = false;
    for (size_t k = 0; k < reports.size(); ++k)
      a->files.push_back({"i" + std::to_string(k + 1) + ".sta", bank::mt942(iban, {reports[k]})});
  }
  // Two card payments of 4.50 on one day in the bank's CAMT.053 of 3-4 March, beside
  // its OFX download of 1-4 March: the download keeps what comes before the statement.
  {
    const std::string iban = "NL86INGB0002445588";
    const bank::Statement statement = {"61", 10000, 9100, "2024-03-03", "2024-03-04",
                                       {{-450, "2024-03-04", "", "", "SHOP", "card"}, {-450, "2024-03-04", "", "", "SHOP", "card"}}};
    const bank::Statement download = {"", std::nullopt, 9100, "2024-03-01", "2024-03-04",
                                      {{1000, "2024-03-01", "F-1", "", "A", "a"},
                                       {-500, "2024-03-02", "F-2", "", "B", "b"},
                                       {-450, "2024-03-04", "F-3", "", "SHOP", "card"},
                                       {-450, "2024-03-04", "F-4", "", "SHOP", "card"}}};
    add(iban, 9500, 9100, 4, {{iban, 9500, 10000}, {iban, 10000, 9100}},
        {{"t.xml", bank::camt(bank::Camt::Statement053, iban, {statement})}, {"t.ofx", bank::ofx(iban, {download}, "2024-03-04")}});
  }
  // A notification dated the evening before the statement books it.
  {
    const std::string iban = "NL44RABO0123456777";
    const bank::Statement statement = {"7", 20000, 17500, "2024-03-04", "2024-03-05",
                                       {{-2500, "2024-03-05", "W-1", "", "RENT", "rent"}}};
    const bank::Statement notice = {"1", std::nullopt, std::nullopt, "2024-03-04", "2024-03-04",
                                    {{-2500, "2024-03-04", "WN-1", "", "RENT", "rent"}}};
    add(iban, 20000, 17500, 1, {{iban, 20000, 17500}},
        {{"w.xml", bank::camt(bank::Camt::Statement053, iban, {statement})},
         {"w-notice.xml", bank::camt(bank::Camt::Notification054, iban, {notice}, "2024-03-04T19:00:00")}});
  }

  std::vector<BankFile> files;
  for (const Account& a : accounts) files.insert(files.end(), a.files.begin(), a.files.end());
  // Each statement of an account whose bank wrote balances, as the exports divide
  // them (one number for every statement, or a day's): its opening plus its entries
  // make its closing.
  std::set<std::string> balanced;
  for (const Account& a : accounts)
    if (a.bank.balanced) balanced.insert(a.bank.account);
  const auto expectEachStatementAddsUp = [&] {
    tallymar::BalanceLookup lookup(dataSet(), false);
    for (const tallymar::StatementBalances& st : lookup.statements()) {
      if (!balanced.count(st.account)) continue;
      EXPECT_EQ(cents(st.storedOpening + st.movements), cents(st.storedClosing)) << st.account << " " << st.day;
    }
  };
  // What the data set holds of every account: where it opens and ends (with
  // `chains`, every statement in the bank's order), its entries and their sum.
  const auto expectEveryAccount = [&](bool chains) {
    const Ends got = ends();
    const std::map<std::string, int64_t> moved = movements();
    const std::vector<StatementEnds> stored = statementsInOrder(dataSet());
    for (const Account& a : accounts) {
      const TheBanks& b = a.bank;
      SCOPED_TRACE(b.account);
      if (b.balanced) {
        ASSERT_TRUE(got.count(b.account)) << tallymar::CurrentJob().messages();
        EXPECT_EQ(got.at(b.account), (std::pair<int64_t, int64_t>{b.opening, b.closing}))
            << tallymar::CurrentJob().messages();
      }
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN = '" + b.account + "'"),
                std::to_string(b.entries))
          << tallymar::CurrentJob().messages();
      EXPECT_EQ(moved.count(b.account) ? moved.at(b.account) : 0, b.closing - b.opening);
      if (chains && b.balanced) {
        std::vector<StatementEnds> mine;
        for (const StatementEnds& s : stored)
          if (std::get<0>(s) == b.account) mine.push_back(s);
        EXPECT_EQ(mine, b.chain) << tallymar::CurrentJob().messages();
      }
    }
    expectEachStatementAddsUp();
  };

  // Read in several orders of the files: as named, the other way round, and two mixed.
  std::vector<size_t> forward(files.size());
  for (size_t i = 0; i < forward.size(); ++i) forward[i] = i;
  std::vector<size_t> evensFirst, oddsBackward;
  for (size_t i = 0; i < files.size(); i += 2) evensFirst.push_back(i);
  for (size_t i = 1; i < files.size(); i += 2) evensFirst.push_back(i);
  oddsBackward.assign(evensFirst.rbegin(), evensFirst.rend());
  for (const std::vector<size_t>& order :
       {std::vector<size_t>(forward.rbegin(), forward.rend()), evensFirst, oddsBackward, forward}) {
    SCOPED_TRACE(testing::PrintToString(order));
    importInOrder(files, order);
    expectEveryAccount(true);
  }

  // Our exports of it, read alone, and read first beside the bank's files: the bank's
  // readings stay, ours of the accounts whose bank wrote balances leave.
  for (const auto& [code, name] :
       {std::pair{codes::kMt940, "ours.sta"}, std::pair{codes::kCamt053, "ours.xml"}, std::pair{codes::kOfx, "ours.ofx"}}) {
    SCOPED_TRACE(name);
    importInOrder(files, forward);
    const fs::path ours = exportAs(code, name);
    ASSERT_EQ(run("READ", {ours}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    expectEveryAccount(std::string(name) != "ours.ofx");  // an OFX download's cuts are not the bank's statements
    const fs::path first = homeFile("first/a-" + std::string(name), readFile(ours));
    importInOrder(files, forward, {first});
    expectEveryAccount(true);
    for (const Account& a : accounts) {
      if (!a.bank.balanced) continue;
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE FileName = '" + first.filename().string() +
                           "' AND StmtIBAN = '" + a.bank.account + "'"),
                "0")
          << a.bank.account << "\n"
          << tallymar::CurrentJob().messages();
    }
  }

  // The daily statements of 4 to 7 January, exported alone.
  importInOrder(files, forward);
  RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({daily}, false, true, "2024-01-04", "2024-01-07");
  const fs::path scoped = exportAs(codes::kMt940, "4-to-7-january.sta");
  RIVIruFUNCT::sMainFilter = std::string();

  // A cut file fails its import; the data set before it stays.
  const std::string whole = files.front().content;
  EXPECT_EQ(run("READ", {homeFile("cut/cut.xml", whole.substr(0, whole.size() / 2))}), Status::Failed);
  expectEveryAccount(true);

  // Day statements: a statement a day, the money and its ends as the bank's; their
  // export read back holds the same.
  CAMTMT940::mUPDATE_StmtElctrncSeqNb();
  expectEveryAccount(false);
  const fs::path byDay = exportAs(codes::kCamt053, "days.xml");
  ASSERT_EQ(run("READ", {byDay}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  expectEveryAccount(false);

  // Converted to dollars at the rate of each booking's day (a rate for every day of
  // the files, each another).
  importInOrder(files, forward);
  std::vector<std::pair<std::string, std::string>> rates;
  for (int d = 0; d < 90; ++d)
    rates.emplace_back(tallymar::formatIsoDate(tallymar::addDays({2023, 12, 20}, d)),
                       "1.0" + std::to_string(500 + 3 * d));
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  DayRates ecb(rates);
  const auto converted = tallymar::currency::ConvertStoredAmounts({"EUR", "USD", true, 0}, ecb, "2024-03-20");
  ASSERT_EQ(converted.result, tallymar::currency::ConversionResult::Converted) << converted.message;
  const Ends dollars = ends();
  const std::map<std::string, int64_t> dollarsMoved = movements();
  const std::string rows = queryValue("SELECT COUNT(*) FROM Transactions");
  for (const Account& a : accounts) {
    if (a.bank.balanced) {
      EXPECT_NE(dollars.at(a.bank.account).second, a.bank.closing) << a.bank.account;
    }
  }
  expectEachStatementAddsUp();
  // Every export of the converted data set, read back alone, holds the same money.
  for (const auto& [code, name] :
       {std::pair{codes::kMt940, "usd.sta"}, std::pair{codes::kCamt053, "usd.xml"}, std::pair{codes::kOfx, "usd.ofx"}}) {
    SCOPED_TRACE(name);
    const fs::path copy = exportAs(code, name);
    ASSERT_EQ(run("READ", {copy}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), rows);
    EXPECT_EQ(movements(), dollarsMoved);
    for (const auto& [account, pair] : ends()) EXPECT_EQ(pair.second, dollars.at(account).second) << account;
    expectEachStatementAddsUp();
  }

  // The period's export, read back alone: the statements of 4 to 7 January (the
  // third to the sixth) as the bank wrote them.
  ASSERT_EQ(run("READ", {scoped}), Status::Done) << tallymar::join(ErrorModule::Rows(), "\n");
  const std::vector<StatementEnds>& days = accounts[4].bank.chain;
  EXPECT_EQ(statementsInOrder(dataSet()), std::vector<StatementEnds>(days.begin() + 2, days.begin() + 6));
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "4");
}
