// The smallest files of shapes the account's ledger must decide as the bank's
// books stand, each imported as the window imports several files at once (the
// files are read in the order of their names): the entries kept, where each
// statement stands in the account's chain, and where the account ends.
#include <string>
#include <algorithm>
#include <tuple>
#include <vector>

#include "jobs/job_runner.h"
#include "platform/plain_text.h"
#include "store/dataset/balance_lookup.h"
#include "store/program/modules.h"
#include "store/values/dates.h"
#include "support/bank_files.h"
#include "support/error_module.h"
#include "support/test_support.h"
#include "support/window_job.h"

using namespace tallymar::test;
namespace bank = tallymar::test::bank;

namespace {

const std::string kAccount = "NL91ABNA0417164300";

// Each statement of the data set in the order the exports write them: its opening
// and closing balance (cents).
using Chain = std::vector<std::pair<int64_t, int64_t>>;

class LedgerCasesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    UseNumberedTexts();
  }

  // Imports `files` (name, content) as one, written afresh to "in".
  void importFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    fs::remove_all(home() / "in");
    std::vector<fs::path> paths;
    for (const auto& [name, content] : files) paths.push_back(homeFile("in/" + name, content));
    CAMTMT940::sBANKactie = std::string("READ");
    CAMTMT940::fBankFiles = paths;
    ErrorModule::ResetERROR();
    tallymar::CurrentJob().keepNotes(0);
    tallymar::jobs::JobRunner runner;
    ASSERT_EQ(runner.Run(tallymar::jobs::ProgramStateOrder()), tallymar::Status::Done)
        << tallymar::join(ErrorModule::Rows(), "\n");
  }

  Chain chain() const {
    Chain out;
    tallymar::BalanceLookup lookup(dataSet(), false);
    for (const tallymar::StatementBalances& s : lookup.statements())
      out.emplace_back(std::llround(s.opening * 100), std::llround(s.closing() * 100));
    return out;
  }
  static std::string entries() { return queryValue("SELECT COUNT(*) FROM Transactions"); }

  // The bank's file `bankFile` (MT940) read, exported in every layout of ours that
  // our readers read back (kOurLayoutsReadBack), and the export read back alone and
  // beside the bank's file: alone, the bank's statements in the bank's order with
  // the bank's balances (our OFX export is one download of the account: it opens
  // and closes where the bank's statements do); beside it, every entry once and the
  // bank's chain.
  void everyExportReadBackKeepsTheBanksOrder(const std::string& bankFile, const Chain& banks,
                                            const std::string& bankEntries) {
    const int64_t before = RIVIruFUNCT::iBankSELECTED;
    for (const OurLayout& layout : kOurLayoutsReadBack) {
      SCOPED_TRACE(std::string(layout.name) + ", variant " + std::to_string(layout.variant));
      importFiles({{"bank.sta", bankFile}});
      ASSERT_EQ(chain(), banks);
      RIVIruFUNCT::iBankSELECTED = layout.variant;
      const fs::path out = home() / "out" / layout.name;
      fs::create_directories(out.parent_path());
      fs::remove(out);
      ASSERT_EQ(RunWindowJob("WRITE", {out}, layout.code), tallymar::Status::Done)
          << tallymar::join(ErrorModule::Rows(), "\n");
      const std::string ours = readFile(out);
      importFiles({{std::string("a-") + layout.name, ours}});
      EXPECT_EQ(entries(), bankEntries);
      const Chain alone = chain();
      ASSERT_FALSE(alone.empty());
      EXPECT_EQ(alone.front().first, banks.front().first);
      EXPECT_EQ(alone.back().second, banks.back().second);
      if (layout.code != std::string(tallymar::jobs::codes::kOfx)) {
        EXPECT_EQ(alone, banks) << tallymar::CurrentJob().messages();
      }
      importFiles({{std::string("a-") + layout.name, ours}, {"bank.sta", bankFile}});
      EXPECT_EQ(entries(), bankEntries) << tallymar::CurrentJob().messages();
      EXPECT_EQ(chain(), banks) << tallymar::CurrentJob().messages();
    }
    RIVIruFUNCT::iBankSELECTED = before;
  }
};

// A payment, its return and the payment again from another payer: three
// statements of 4 March (100 -> 110 -> 100 -> 110), the first opening on 3 March.
std::vector<bank::Statement> payReturnPay(const std::string& n1, const std::string& n2, const std::string& n3) {
  return {{n1,
           10000,
           11000,
           "2024-03-03",
           "2024-03-04",
           {{1000, "2024-03-04", "B-1", "INV-42", "CUSTOMER A", "invoice 42"}}},
          {n2,
           11000,
           10000,
           "2024-03-04",
           "2024-03-04",
           {{-1000, "2024-03-04", "B-2", "INV-42", "CUSTOMER A", "return of invoice 42"}}},
          {n3,
           10000,
           11000,
           "2024-03-04",
           "2024-03-04",
           {{1000, "2024-03-04", "B-3", "INV-43", "CUSTOMER B", "invoice 43"}}}};
}

const Chain kPayReturnPay = {{10000, 11000}, {11000, 10000}, {10000, 11000}};

// The bank's statement 1 (100 -> 110) books an entry on 3 March, after statement
// 2's day (110 -> 120 on 2 March).
std::vector<bank::Statement> lateBooked() {
  return {{"00001",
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
}

}  // namespace

// Pay, return, pay again as three OFX downloads of one day, the return's read
// first: the walk through the balances has one place for each (the account opens
// at 100.00, where the payment's download opens), whatever the order of the files.
TEST_F(LedgerCasesTest, OfxDownloadsOfPayReturnPayChainByTheirBalancesNotTheirOrder) {
  const std::vector<bank::Statement> day = payReturnPay("1", "2", "3");
  importFiles({{"a-return.ofx", bank::ofx(kAccount, {day[1]}, "2024-03-04")},
               {"b-pay.ofx", bank::ofx(kAccount, {day[0]}, "2024-03-04")},
               {"c-pay-again.ofx", bank::ofx(kAccount, {day[2]}, "2024-03-04")}});
  EXPECT_EQ(entries(), "3");
  EXPECT_EQ(chain(), kPayReturnPay);
}

// The same, one number for every statement (CAMT.053 "00000/00"), in two downloads
// that overlap by the return: the later download read first. The payment's
// statement opens on the day before, the others on their day: it is the first.
TEST_F(LedgerCasesTest, OverlappingDownloadsOfPayReturnPayUnderOneNumberChainByTheirBalances) {
  const std::vector<bank::Statement> day = payReturnPay("00000/00", "00000/00", "00000/00");
  importFiles({{"a-later.xml", bank::camt(bank::Camt::Statement053, kAccount, {day[1], day[2]})},
               {"b-earlier.xml", bank::camt(bank::Camt::Statement053, kAccount, {day[0], day[1]})}});
  EXPECT_EQ(entries(), "3");
  EXPECT_EQ(chain(), kPayReturnPay);
}

// A statement of pay, return, pay again downloaded again, byte for byte, with the
// bank's own references of its bookings: it is that statement again and is left
// out, though the walk could place it after the payment again (and, beside the
// next day's statement, could hold the return and the payment twice); in MT940,
// CAMT.053 and CODA, under running numbers and under one number.
TEST_F(LedgerCasesTest, AStatementOfPayReturnPayDownloadedAgainIsLeftOut) {
  for (const bool oneNumber : {false, true}) {
    const std::vector<bank::Statement> day =
        oneNumber ? payReturnPay("00000/00", "00000/00", "00000/00") : payReturnPay("00001", "00002", "00003");
    for (const char format : {'m', 'c', 'd'}) {
      SCOPED_TRACE(std::string(1, format) + (oneNumber ? ", one number" : ", running numbers"));
      const auto file = [&](const std::vector<bank::Statement>& s) {
        return format == 'm'   ? bank::mt940(kAccount, s)
               : format == 'c' ? bank::camt(bank::Camt::Statement053, kAccount, s)
                               : bank::coda(kAccount, s);
      };
      const std::string extension = format == 'm' ? ".sta" : format == 'c' ? ".xml" : ".cod";
      const bank::Statement nextDay{oneNumber ? "00000/00" : "00004",
                                    11000,
                                    12000,
                                    "2024-03-04",
                                    "2024-03-05",
                                    {{1000, "2024-03-05", "B-4", "INV-44", "CUSTOMER C", "invoice 44"}}};
      for (const int again : {0, 1, 2, 3}) {
        SCOPED_TRACE(again == 0   ? "the return again"
                     : again == 1 ? "the return and the payment again in one file"
                     : again == 2 ? "the return and the payment again, a file each"
                                  : "the return and the payment again beside the next day's statement");
        std::vector<std::pair<std::string, std::string>> files = {{"a-day" + extension, file(day)}};
        if (again == 0) files.push_back({"b-return" + extension, file({day[1]})});
        if (again == 1) files.push_back({"b-again" + extension, file({day[1], day[2]})});
        if (again == 2) {
          files.push_back({"b-return" + extension, file({day[1]})});
          files.push_back({"c-pay-again" + extension, file({day[2]})});
        }
        if (again == 3) files.push_back({"b-again" + extension, file({day[1], day[2], nextDay})});
        importFiles(files);
        Chain expected = kPayReturnPay;
        if (again == 3) expected.emplace_back(11000, 12000);
        EXPECT_EQ(entries(), again == 3 ? "4" : "3") << tallymar::CurrentJob().messages();
        EXPECT_EQ(chain(), expected) << tallymar::CurrentJob().messages();
      }
    }
  }
}

// Two OFX downloads that overlap by a day (FITIDs 1-2, then 2-3): the second is
// shortened to its new transaction. Our MT940, CAMT.053 and OFX exports of that,
// read first beside the two downloads, are ours: every entry counts once.
TEST_F(LedgerCasesTest, OurExportOfOverlappingOfxDownloadsBesideThemCountsOnce) {
  const bank::Booking one = {1000, "2024-03-01", "F-1", "", "SHOP", "card"},
                      two = {-300, "2024-03-02", "F-2", "", "SHOP", "card"},
                      three = {-200, "2024-03-03", "F-3", "", "SHOP", "card"};
  const std::string first =
      bank::ofx(kAccount, {{"", std::nullopt, 10700, "2024-03-01", "2024-03-02", {one, two}}}, "2024-03-02");
  const std::string second =
      bank::ofx(kAccount, {{"", std::nullopt, 10500, "2024-03-02", "2024-03-03", {two, three}}}, "2024-03-03");
  importFiles({{"b-first.ofx", first}, {"c-second.ofx", second}});
  ASSERT_EQ(entries(), "3");
  for (const auto& [format, name] : {std::pair{"MT940", "a-ours.sta"}, {"CAMT", "a-ours.xml"}, {"OFX", "a-ours.ofx"}}) {
    SCOPED_TRACE(name);
    importFiles({{"b-first.ofx", first}, {"c-second.ofx", second}});
    const fs::path ours = home() / "out" / name;
    fs::create_directories(ours.parent_path());
    ASSERT_TRUE(ExportAs(format, ours).done());
    importFiles({{name, readFile(ours)}, {"b-first.ofx", first}, {"c-second.ofx", second}});
    EXPECT_EQ(entries(), "3") << tallymar::CurrentJob().messages();
    EXPECT_EQ(chain().back().second, 10500) << tallymar::CurrentJob().messages();
  }
}

// An MT942 intraday report of one entry (no balances) and our OFX export of it,
// read first beside it: one entry.
TEST_F(LedgerCasesTest, OurOfxExportOfAReportBesideItCountsOnce) {
  const std::string report = bank::mt942(kAccount, {{"00001/001",
                                                     std::nullopt,
                                                     std::nullopt,
                                                     "2024-03-05",
                                                     "2024-03-05",
                                                     {{700, "2024-03-05", "BR-1", "E-1", "CUSTOMER A", "invoice 1"}},
                                                     "09:00"}});
  importFiles({{"b-report.sta", report}});
  ASSERT_EQ(entries(), "1");
  const fs::path ours = home() / "out" / "a-ours.ofx";
  fs::create_directories(ours.parent_path());
  ASSERT_TRUE(ExportAs("OFX", ours).done());
  importFiles({{"a-ours.ofx", readFile(ours)}, {"b-report.sta", report}});
  EXPECT_EQ(entries(), "1") << tallymar::CurrentJob().messages();
  EXPECT_EQ(queryValue("SELECT TOTAL(Amt) FROM Transactions"), "7.0");
}

// The bank's statement 1 (100 -> 110) books an entry on 3 March, after statement
// 2's day (110 -> 120 on 2 March); our MT940 and CAMT.053 exports date its closing
// by that entry. Read back alone, statement 1 stays first by its balances: the
// account runs 100 -> 110 -> 120.
TEST_F(LedgerCasesTest, OurExportOfALateBookedEntryReadBackKeepsTheBanksOrder) {
  const std::string bankFile = bank::mt940(kAccount, lateBooked());
  const Chain banks = {{10000, 11000}, {11000, 12000}};
  for (const auto& [format, name] : {std::pair{"MT940", "ours.sta"}, {"CAMT", "ours.xml"}}) {
    SCOPED_TRACE(name);
    importFiles({{"bank.sta", bankFile}});
    ASSERT_EQ(chain(), banks);
    const fs::path ours = home() / "out" / name;
    fs::create_directories(ours.parent_path());
    ASSERT_TRUE(ExportAs(format, ours).done());
    importFiles({{name, readFile(ours)}});
    EXPECT_EQ(entries(), "3");
    EXPECT_EQ(chain(), banks);
  }
}

// The same with a statement before it (90 -> 100 on 29 February): our export of
// the three, in every layout our writers have, read back alone, runs 90 -> 100 ->
// 110 -> 120, the statement of ours whose closing its late entry dated past the
// next statement's day moved back to where its balances fit.
TEST_F(LedgerCasesTest, OurExportOfALateBookedEntryBehindAnotherReadBackInEveryLayoutKeepsTheBanksOrder) {
  std::vector<bank::Statement> statements = lateBooked();
  statements.insert(
      statements.begin(),
      {"00000", 9000, 10000, "2024-02-28", "2024-02-29", {{1000, "2024-02-29", "", "E-0", "CUSTOMER Z", "invoice 0"}}});
  everyExportReadBackKeepsTheBanksOrder(bank::mt940(kAccount, statements), {{9000, 10000}, {10000, 11000}, {11000, 12000}},
                                        "4");
}

// Shapes whose balances alone leave the order of the statements open, each the
// bank's MT940 file exported in every layout and read back, alone and beside it.
//  - Statement 1 (100 -> 115) books an entry on 3 March, after the quiet statement
//    2's day (115 -> 115 on 2 March); statement 3 (115 -> 100) closes at the first's
//    opening. Our exports date statement 1 by that entry: it comes back on 3 March
//    beside statement 3, and the balances chain as well from the quiet statement on
//    (115 -> 115 -> 100 -> 115) as from the first.
//  - Four statements of 4 March: a payment (100 -> 110, opening on 3 March as a
//    bank dates a day's first), its return (110 -> 100), a statement whose entries
//    net to zero (100 -> 100) and another payment (100 -> 110), the last three
//    opening on 4 March. The net-zero one could begin the day by its balances; it is
//    the day's third.
TEST_F(LedgerCasesTest, StatementsWhoseBalancesLeaveAChoiceReadBackInTheBanksOrder) {
  const struct {
    const char* label;
    std::vector<bank::Statement> statements;
    Chain banks;
    const char* entries;
  } cases[] = {
      {"a late-booked entry, a quiet statement, one closing at the first opening",
       {{"00001",
         10000,
         11500,
         "2024-02-29",
         "2024-03-01",
         {{1000, "2024-03-01", "", "E-1", "CUSTOMER A", "invoice 1"},
          {500, "2024-03-03", "", "E-2", "CUSTOMER B", "invoice 2"}}},
        {"00002", 11500, 11500, "2024-03-01", "2024-03-02", {}},
        {"00003", 11500, 10000, "2024-03-02", "2024-03-03", {{-1500, "2024-03-03", "", "E-3", "SHOP", "payment"}}}},
       {{10000, 11500}, {11500, 11500}, {11500, 10000}},
       "3"},
      {"a day's third statement netting to zero",
       {{"00001", 10000, 11000, "2024-03-03", "2024-03-04", {{1000, "2024-03-04", "", "E-1", "CUSTOMER A", "invoice 1"}}},
        {"00002", 11000, 10000, "2024-03-04", "2024-03-04", {{-1000, "2024-03-04", "", "E-2", "CUSTOMER A", "return"}}},
        {"00003",
         10000,
         10000,
         "2024-03-04",
         "2024-03-04",
         {{500, "2024-03-04", "", "E-3", "CUSTOMER B", "invoice 3"}, {-500, "2024-03-04", "", "E-4", "SHOP", "fee"}}},
        {"00004", 10000, 11000, "2024-03-04", "2024-03-04", {{1000, "2024-03-04", "", "E-5", "CUSTOMER C", "invoice 5"}}}},
       {{10000, 11000}, {11000, 10000}, {10000, 10000}, {10000, 11000}},
       "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    everyExportReadBackKeepsTheBanksOrder(bank::mt940(kAccount, c.statements), c.banks, c.entries);
  }
}

// Two OFX downloads that overlap on 5 and 6 March, the second downloaded on the
// afternoon of the 6th: it keeps what was booked after the first was made (the 6th's
// afternoon and the 7th) and opens where the first closes, on the day those begin,
// not on the day of the first booking it listed, whose balance was part-way through
// a day the first download closes.
TEST_F(LedgerCasesTest, AShortenedDownloadOpensOnTheDayItsKeptBookingsBegin) {
  const bank::Statement first = {"", std::nullopt, 10300, "2024-03-04", "2024-03-06",
                                 {{1000, "2024-03-04", "F-1", "", "A", "a"},
                                  {-500, "2024-03-05", "F-2", "", "B", "b"},
                                  {-200, "2024-03-06", "F-3", "", "C", "c"}}};
  const bank::Statement second = {"", std::nullopt, 10000, "2024-03-05", "2024-03-07",
                                  {{-500, "2024-03-05", "F-2", "", "B", "b"},
                                   {-200, "2024-03-06", "F-3", "", "C", "c"},
                                   {-100, "2024-03-06", "F-4", "", "D", "d"},
                                   {-200, "2024-03-07", "F-5", "", "E", "e"}}};
  for (const bool secondFirst : {false, true}) {
    SCOPED_TRACE(secondFirst ? "the later download read first" : "the earlier download read first");
    importFiles({{secondFirst ? "b.ofx" : "a.ofx", bank::ofx(kAccount, {first}, "2024-03-06")},
                 {secondFirst ? "a.ofx" : "b.ofx", bank::ofx(kAccount, {second}, "2024-03-07")}});
    EXPECT_EQ(entries(), "5");
    EXPECT_EQ(chain(), (Chain{{10000, 10300}, {10300, 10000}}));
    tallymar::BalanceLookup lookup(dataSet(), false);
    ASSERT_EQ(lookup.statements().size(), 2u);
    EXPECT_EQ(lookup.statements()[1].openingDate, "2024-03-06");
  }
}

// A day's statements under one number written newest first, in one file: the day
// returns 95.50 and then receives it again (4,866.73 -> 4,771.23 -> 4,866.73), the
// first statement opening on the day before as a bank dates a day's first. Its
// balances alone could begin the day with either: the day before's date begins it,
// and the day ends where the bank's does, in CAMT.053 and in MT940.
TEST_F(LedgerCasesTest, StatementsOfADayWrittenNewestFirstChainAsTheBankWroteThem) {
  const std::vector<bank::Statement> day = {
      {"00000/00", 486673, 477123, "2024-03-03", "2024-03-04", {{-9550, "2024-03-04", "B-1", "", "SHOP", "return"}}},
      {"00000/00", 477123, 486673, "2024-03-04", "2024-03-04", {{9550, "2024-03-04", "B-2", "", "SHOP", "sale"}}}};
  const std::vector<bank::Statement> newestFirst = {day[1], day[0]};
  for (const bool camt : {true, false}) {
    SCOPED_TRACE(camt ? "CAMT.053" : "MT940");
    importFiles({{camt ? "day.xml" : "day.sta", camt ? bank::camt(bank::Camt::Statement053, kAccount, newestFirst)
                                                      : bank::mt940(kAccount, newestFirst)}});
    EXPECT_EQ(entries(), "2");
    EXPECT_EQ(chain(), (Chain{{486673, 477123}, {477123, 486673}}));
  }
}

namespace {

// A set of files of one account and what the bank's books hold of it: the entries
// once each (their sum) and the statements in the bank's order.
struct FilesCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;  // name (its extension), content
  int64_t entries, cents;
  Chain banks;  // empty: only the money is compared (reports without balances)
};

// The files named so that the import reads them in `order`.
std::vector<std::pair<std::string, std::string>> inOrder(const std::vector<std::pair<std::string, std::string>>& files,
                                                         const std::vector<size_t>& order) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t place = 0; place < order.size(); ++place)
    out.emplace_back(std::string(1, static_cast<char>('a' + place)) + "-" + files[order[place]].first,
                     files[order[place]].second);
  return out;
}

}  // namespace

// The shapes where the bank's balances cannot tell, as files through the window's
// import, every order of the files: what the bank wrote stays unless a rung proves
// it a copy. Incremental intraday reports (each lists what was booked since the one
// before; two pages of one report) count every booking; a placeholder a file gives
// every booking names nothing; a net-zero statement downloaded again with references
// keyed anew is one; a net-zero day cut otherwise is one stretch; a download that
// reaches back before the statement keeps what comes before it; a quarter's
// statement beside its 70 daily statements gives way.
TEST_F(LedgerCasesTest, WhereTheBalancesCannotTellOnlyARungTakesAReadingOut) {
  using bank::Booking;
  const auto card = [](const std::string& day) { return Booking{-450, day, "", "", "SHOP", "card payment"}; };
  const std::vector<bank::Statement> increments = {
      {"00001/001", std::nullopt, std::nullopt, "2024-03-04", "2024-03-04", {{2500, "2024-03-04", "I-1", "", "A", "sale"}}, "10:00"},
      {"00001/002", std::nullopt, std::nullopt, "2024-03-04", "2024-03-04",
       {{-1200, "2024-03-04", "I-2", "", "B", "supplier"}, card("2024-03-04")}, "13:00"},
      {"00001/003", std::nullopt, std::nullopt, "2024-03-04", "2024-03-04", {card("2024-03-04")}, "16:00"}};
  const std::vector<bank::Statement> pages = {
      {"00002/001", std::nullopt, std::nullopt, "2024-03-05", "2024-03-05", {card("2024-03-05")}, "12:00"},
      {"00002/002", std::nullopt, std::nullopt, "2024-03-05", "2024-03-05", {card("2024-03-05")}, "12:00"}};
  // Pay, return, pay again, a CAMT.053 statement a file, every entry under "Bankreferenz".
  auto placeholder = [](Booking b) {
    b.bankRef = "Bankreferenz";
    return b;
  };
  const bank::Statement pay = {"101", 10000, 11000, "2024-03-03", "2024-03-04",
                               {placeholder({1000, "2024-03-04", "", "E-1", "CUSTOMER A", "invoice 1"})}};
  const bank::Statement back = {"102", 11000, 10000, "2024-03-04", "2024-03-04",
                                {placeholder({-1000, "2024-03-04", "", "E-1", "CUSTOMER A", "return"})}};
  const bank::Statement again = {"103", 10000, 11000, "2024-03-04", "2024-03-04",
                                 {placeholder({1000, "2024-03-04", "", "E-2", "CUSTOMER B", "invoice 2"})}};
  // Statement 102 of 8 March nets to zero; downloaded again, its references keyed anew.
  const bank::Statement zero = {"102", 12500, 12500, "2024-03-07", "2024-03-08",
                                {{-5000, "2024-03-08", "K-1", "", "SHOP", "out"}, {5000, "2024-03-08", "K-2", "", "SHOP", "in"}}};
  bank::Statement rekeyed = zero;
  rekeyed.bookings[0].bankRef = "L-7";
  rekeyed.bookings[1].bankRef = "L-8";
  // The same day cut as 31 and 32 in one download, 31 whole in another.
  const bank::Statement s31 = {"31", 12500, 7500, "2024-03-07", "2024-03-08", {{-5000, "2024-03-08", "", "", "SHOP", "out"}}};
  const bank::Statement s32 = {"32", 7500, 12500, "2024-03-08", "2024-03-08", {{5000, "2024-03-08", "", "", "SHOP", "in"}}};
  const bank::Statement whole = {"31", 12500, 12500, "2024-03-07", "2024-03-08",
                                 {{-5000, "2024-03-08", "", "", "SHOP", "out"}, {5000, "2024-03-08", "", "", "SHOP", "in"}}};
  // The bank's CAMT.053 of 3-4 March beside its OFX of 1-4 March.
  const bank::Statement camt34 = {"61", 10000, 9550, "2024-03-03", "2024-03-04", {{-450, "2024-03-04", "AB-9", "", "SHOP", "card"}}};
  const bank::Statement ofx14 = {"", std::nullopt, 9550, "2024-03-01", "2024-03-04",
                                 {{1000, "2024-03-01", "F-1", "", "A", "a"},
                                  {-500, "2024-03-02", "F-2", "", "B", "b"},
                                  {-450, "2024-03-04", "F-3", "", "SHOP", "card"}}};
  // A quarter's statement beside its 70 daily statements.
  std::vector<bank::Statement> daily;
  bank::Statement quarter = {"900", 100000, 0, "2024-01-01", "", {}};
  int64_t balance = 100000;
  int64_t sum = 0;
  for (int d = 0; d < 70; ++d) {
    const std::string opened = tallymar::formatIsoDate(tallymar::addDays({2024, 1, 1}, d));
    const std::string day = tallymar::formatIsoDate(tallymar::addDays({2024, 1, 1}, d + 1));
    const int64_t cents = d % 3 == 2 ? -(700 + d) : 1000 + d;
    const Booking b{cents, day, "Q-" + std::to_string(d), "", "PARTY", "payment " + std::to_string(d)};
    daily.push_back({tallymar::zeroPad(d + 1, 5), balance, balance + cents, opened, day, {b}});
    quarter.bookings.push_back(b);
    balance += cents;
    sum += cents;
  }
  quarter.closing = balance;
  quarter.closingDay = daily.back().closingDay;
  Chain dailyChain;
  for (const bank::Statement& s : daily) dailyChain.emplace_back(*s.opening, *s.closing);

  const FilesCase cases[] = {
      {"incremental MT942 reports", {{"r.sta", bank::mt942(kAccount, increments)}}, 4, 400, {}},
      {"incremental MT942 reports, a file each",
       {{"r1.sta", bank::mt942(kAccount, {increments[0]})},
        {"r2.sta", bank::mt942(kAccount, {increments[1]})},
        {"r3.sta", bank::mt942(kAccount, {increments[2]})}},
       4, 400, {}},
      {"incremental CAMT.052 reports, a file each",
       {{"r1.xml", bank::camt(bank::Camt::Report052, kAccount, {increments[0]}, "2024-03-04T10:00:00")},
        {"r2.xml", bank::camt(bank::Camt::Report052, kAccount, {increments[1]}, "2024-03-04T13:00:00")},
        {"r3.xml", bank::camt(bank::Camt::Report052, kAccount, {increments[2]}, "2024-03-04T16:00:00")}},
       4, 400, {}},
      {"two pages of one MT942 report", {{"p.sta", bank::mt942(kAccount, pages)}}, 2, -900, {}},
      {"two pages of one CAMT.052 report, a file each",
       {{"p1.xml", bank::camt(bank::Camt::Report052, kAccount, {pages[0]}, "2024-03-05T12:00:00")},
        {"p2.xml", bank::camt(bank::Camt::Report052, kAccount, {pages[1]}, "2024-03-05T12:00:00")}},
       2, -900, {}},
      {"pay, return, pay again under a placeholder, a CAMT.053 file each",
       {{"1.xml", bank::camt(bank::Camt::Statement053, kAccount, {pay})},
        {"2.xml", bank::camt(bank::Camt::Statement053, kAccount, {back})},
        {"3.xml", bank::camt(bank::Camt::Statement053, kAccount, {again})}},
       3, 1000, {{10000, 11000}, {11000, 10000}, {10000, 11000}}},
      {"a net-zero MT940 statement downloaded again, references re-keyed",
       {{"1.sta", bank::mt940(kAccount, {zero})}, {"2.sta", bank::mt940(kAccount, {rekeyed})}}, 2, 0, {{12500, 12500}}},
      {"a net-zero CODA statement downloaded again, references re-keyed",
       {{"1.cod", bank::coda(kAccount, {zero})}, {"2.cod", bank::coda(kAccount, {rekeyed})}}, 2, 0, {{12500, 12500}}},
      {"a net-zero day cut otherwise",
       {{"1.sta", bank::mt940(kAccount, {s31, s32})}, {"2.sta", bank::mt940(kAccount, {whole})}},
       2, 0, {{12500, 7500}, {7500, 12500}}},
      {"an OFX download reaching back before the CAMT.053 statement",
       {{"s.xml", bank::camt(bank::Camt::Statement053, kAccount, {camt34})}, {"d.ofx", bank::ofx(kAccount, {ofx14}, "2024-03-04")}},
       3, 50, {{9500, 10000}, {10000, 9550}}},
      {"a quarter's statement beside its 70 daily statements",
       {{"q.sta", bank::mt940(kAccount, {quarter})}, {"d.sta", bank::mt940(kAccount, daily)}}, 70, sum, dailyChain},
  };
  for (const FilesCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<size_t> order(c.files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    do {
      SCOPED_TRACE(testing::PrintToString(order));
      importFiles(inOrder(c.files, order));
      EXPECT_EQ(entries(), std::to_string(c.entries)) << tallymar::CurrentJob().messages();
      EXPECT_EQ(queryValue("SELECT CAST(ROUND(SUM(CASE WHEN CdtDbtInd LIKE 'D%' THEN -Amt ELSE Amt END) * 100) AS INTEGER)"
                           " FROM Transactions"),
                std::to_string(c.cents));
      if (!c.banks.empty()) {
        EXPECT_EQ(chain(), c.banks) << tallymar::CurrentJob().messages();
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}
