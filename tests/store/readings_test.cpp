// Two readings of statements and whether they are one statement of the bank: every
// look-alike a bank writes stays a statement of its own, every repeat is known.
#include "store/statements/readings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tallymar::StatementReading;
using tallymar::Verdict;

// An entry as the rules see it: its amount (cents) and day, and what else the bank
// wrote of it (its reference, party and text) as one text.
struct Entry {
  int64_t cents;
  std::string day, rest;
};

// A statement as read: what the rules compare is made of what it holds, as the
// tally makes it of the stored rows.
struct Read {
  std::string account = "NL91ABNA0417164300", number, id;
  uint32_t file = 0;
  std::optional<int64_t> opening, closing;  // cents
  std::string openingDay, closingDay;
  std::vector<Entry> entries;
  bool references = true;
  bool bankReferenced = false;  // every entry named by the bank's own reference (its `rest`)
  bool datedAsOurExport = false;
  std::string currency = "EUR";
  // What its reader read beyond the data set (an MT940 statement line's
  // references), "" where it read none.
  std::string referencesRead{};
  // What our exports make of it: their own number and identification, their own
  // references and layout of the texts, its balances dated by its entries.
  Read exported(uint32_t into) const {
    Read e = *this;
    e.number = "00001";
    e.id = "EXPORT";
    e.file = into;
    for (Entry& entry : e.entries) entry.rest = "as our writer lays it out";
    e.openingDay = tallymar::dayBefore(entries.front().day);
    e.closingDay = entries.back().day;
    e.datedAsOurExport = true;
    e.closing = *opening + movements();
    return e;
  }
  int64_t movements() const {
    int64_t sum = 0;
    for (const Entry& e : entries) sum += e.cents;
    return sum;
  }
};

// The reading of `r`; its texts live in `r`.
StatementReading readingOf(const Read& r) {
  StatementReading x;
  x.account = r.account;
  x.number = r.number;
  x.id = r.id;
  x.file = r.file;
  if (r.opening) x.opening = *r.opening * 10;
  if (r.closing) x.closing = *r.closing * 10;
  x.movements = r.movements() * 10;
  x.openingDay = r.openingDay;
  x.closingDay = r.closingDay;
  std::string content = r.openingDay + "|" + r.closingDay + "|" + std::to_string(r.opening.value_or(-1)) + "|" +
                        std::to_string(r.closing.value_or(-1));
  for (const Entry& e : r.entries) {
    content += "|" + std::to_string(e.cents) + " " + e.day + " " + e.rest;
    const tallymar::TextDigest booked = tallymar::TextDigest::of(std::to_string(e.cents) + e.day);
    x.booked.add({booked.a, booked.b});
    if (x.lastEntryDay.empty() || e.day > x.lastEntryDay) x.lastEntryDay = e.day;
  }
  x.bookedByEntry = x.booked;
  x.content = tallymar::TextDigest::of(content);
  x.currency = r.currency;
  x.bankReferenced = r.bankReferenced && !r.entries.empty();
  std::string rows;
  for (const Entry& e : r.entries) rows += "|" + std::to_string(e.cents) + " " + e.day + " " + e.rest;
  x.entries = tallymar::TextDigest::of(rows);
  x.references = r.references && !r.entries.empty();
  x.datedAsOurExport = r.datedAsOurExport;
  if (!r.referencesRead.empty()) x.referencesRead = tallymar::TextDigest::of(r.referencesRead);
  x.firstDay = r.entries.empty() ? r.closingDay : r.entries.front().day;
  x.lastDay = r.closingDay.empty() ? x.lastEntryDay : std::string_view(r.closingDay);
  return x;
}

// A card hold and its release on 2 March: 100.00 -> 100.00.
Read netZero(const std::string& number, const std::string& texts, uint32_t file = 0) {
  return {.number = number,
          .id = number,
          .file = file,
          .opening = 10000,
          .closing = 10000,
          .openingDay = "2024-03-01",
          .closingDay = "2024-03-02",
          .entries = {{500, "2024-03-02", "hold " + texts}, {-500, "2024-03-02", "release " + texts}}};
}

// The statement of 2 March, 100.00 -> 110.00, dated as the bank dates it.
Read march2(const std::string& number, uint32_t file = 0) {
  return {.number = number,
          .id = number,
          .file = file,
          .opening = 10000,
          .closing = 11000,
          .openingDay = "2024-03-02",
          .closingDay = "2024-03-03",
          .entries = {{1000, "2024-03-02", "salary REF-1"}}};
}

// Balances only, 100.00 -> 100.00 on 2 March.
Read balancesOnly(const std::string& number) {
  Read r = netZero(number, "");
  r.openingDay = r.closingDay = "2024-03-02";
  r.entries.clear();
  return r;
}

// A notification or report without balances: one entry.
Read withoutBalances(const std::string& number, int64_t cents, const std::string& rest, uint32_t file = 0) {
  Read r;
  r.number = r.id = number;
  r.file = file;
  r.entries = {{cents, "2024-03-02", rest}};
  return r;
}

struct Case {
  const char* label;
  Read earlier, later;
  Verdict verdict;
};

std::vector<Case> cases() {
  Read january = {.number = "1",
                  .id = "1",
                  .opening = 10000,
                  .closing = 10000,
                  .openingDay = "2023-12-31",
                  .closingDay = "2024-01-31",
                  .entries = {{500, "2024-01-31", "hold"}, {-500, "2024-01-31", "release"}}};
  Read february = january;
  february.number = february.id = "2";
  february.openingDay = "2024-01-31";
  february.closingDay = "2024-02-28";
  Read lateFebruary = february;  // in a file of its own, its late entries written alike
  lateFebruary.file = 1;
  Read ofxAgain = march2("4");  // OFX numbers a statement by its place in the file
  ofxAgain.id = "TRNUID-2";
  Read otherProgram = march2("61", 1);  // written by another program, dated by its entry day
  otherProgram.openingDay = otherProgram.closingDay = "2024-03-02";
  otherProgram.entries[0].rest = "its own layout";
  Read bankCamt = march2("61", 1);  // the bank's CAMT.053 of its MT940 statement 00061
  bankCamt.number = "00061/001";
  bankCamt.entries[0].rest = "as CAMT.053 holds it";
  Read noReferences = withoutBalances("1", 700, "customer A");
  noReferences.references = false;
  Read noReferencesAgain = noReferences;
  noReferencesAgain.number = noReferencesAgain.id = "2";
  return {
      // Look-alikes a bank writes: each a statement of its own.
      {"net-zero statements 00001 and 00002 with other texts", netZero("00001", "A"), netZero("00002", "B"),
       Verdict::Distinct},
      {"net-zero statements 00001 and 00002 with the same texts and references", netZero("00001", "A"),
       netZero("00002", "A"), Verdict::Doubt},
      {"net-zero statements in two files, two formats", netZero("00001", "A"), netZero("00002", "B", 1),
       Verdict::Doubt},
      {"net-zero statements both numbered 0, other references", netZero("0", "REF-1"), netZero("0", "REF-2"),
       Verdict::Distinct},
      {"net-zero statements both numbered 0, in two files", netZero("0", "REF-1"), netZero("0", "REF-2", 1),
       Verdict::Doubt},
      {"CAMT.053 statements S1 and S2 naming other parties", netZero("S1", "party X"), netZero("S2", "party Y"),
       Verdict::Distinct},
      {"two CAMT.054 notifications of 10.00 from two customers",
       withoutBalances("N1", 1000, "invoice 1001"), withoutBalances("N2", 1000, "invoice 2002"),
       Verdict::Distinct},
      {"two CAMT.054 notifications in two files", withoutBalances("N1", 1000, "invoice 1001"),
       withoutBalances("N2", 1000, "invoice 2002", 1), Verdict::Distinct},
      {"two MT942 reports of 7.00 from other customers", withoutBalances("1", 700, "customer A 12:00"),
       withoutBalances("2", 700, "customer B 15:00"), Verdict::Distinct},
      {"two pain.001 payment blocks of one 10.12 transfer each", withoutBalances("PMT-1", -1012, "E2E-1"),
       withoutBalances("PMT-2", -1012, "E2E-2"), Verdict::Distinct},
      {"balance-only statements 00001 and 00002 of one day", balancesOnly("00001"), balancesOnly("00002"),
       Verdict::Distinct},
      {"a third balance-only statement of the day", balancesOnly("00001"), balancesOnly("00003"), Verdict::Distinct},
      {"balance-only statements of one day in two files", balancesOnly("00001"), [] {
         Read r = balancesOnly("00002");
         r.file = 1;
         return r;
       }(), Verdict::Doubt},
      {"February booking late entries of 31 January", january, february, Verdict::Distinct},
      {"February in a file of its own", january, lateFebruary, Verdict::Doubt},
      {"reports without references, the same texts", noReferences, noReferencesAgain, Verdict::Doubt},
      {"a statement dated otherwise than our writers date it", march2("61"), otherProgram, Verdict::Doubt},

      // Repeats: each left out.
      {"an exact repeat in one file", march2("61"), march2("61"), Verdict::Repeat},
      {"an exact repeat in another file, far after", march2("61"), march2("61", 1), Verdict::Repeat},
      {"an exact net-zero repeat", netZero("00001", "A"), netZero("00001", "A"), Verdict::Repeat},
      {"statement 3 given again as statement 4", march2("3"), march2("4"), Verdict::Repeat},
      {"a copy under another number in another file", march2("3"), march2("93", 1), Verdict::Repeat},
      {"an OFX statement given twice under another TRNUID", march2("3"), ofxAgain, Verdict::Repeat},
      {"an OFX statement without balances given twice", withoutBalances("5", -200, "FITID F-1"),
       withoutBalances("6", -200, "FITID F-1"), Verdict::Repeat},
      {"a quiet day of our export read after the bank's file", balancesOnly("0"), [] {
         Read r = balancesOnly("00001");
         r.file = 1;
         return r;
       }(), Verdict::Doubt},
      {"our export read after the bank's file", march2("61"), march2("61").exported(1),
       Verdict::SameElsewhere},
      {"our export read before the bank's file", march2("61", 1).exported(0), march2("61", 1),
       Verdict::BankInstead},
      {"the bank's MT940 and CAMT.053 of one statement", march2("00061/001"), bankCamt, Verdict::SameElsewhere},
  };
}

TEST(ReadingsTest, LookAlikesAreKeptAndRepeatsKnown) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(tallymar::judge(readingOf(c.earlier), readingOf(c.later)), c.verdict);
  }
}

// Each rule on its own, both ways.
TEST(ReadingsTest, EachRuleTellsOneThing) {
  const Read bank = march2("61");
  const Read ours = bank.exported(1);
  Read otherAccount = bank;
  otherAccount.account = "NL20INGB0001234567";
  Read otherAmount = bank;
  otherAmount.entries[0].cents = 1001;
  otherAmount.closing = 11001;
  Read otherDay = bank;
  otherDay.entries[0].day = "2024-03-03";
  EXPECT_TRUE(tallymar::isRepeat(readingOf(bank), readingOf(bank)));
  EXPECT_FALSE(tallymar::isRepeat(readingOf(bank), readingOf(march2("62"))));
  EXPECT_FALSE(tallymar::isRepeat(readingOf(bank), readingOf(otherAccount)));
  EXPECT_TRUE(tallymar::isCopy(readingOf(bank), readingOf(march2("62"))));
  EXPECT_FALSE(tallymar::isCopy(readingOf(bank), readingOf(bank)));
  EXPECT_TRUE(tallymar::booksTheSame(readingOf(bank), readingOf(ours)));
  EXPECT_FALSE(tallymar::booksTheSame(readingOf(bank), readingOf(otherAmount)));
  EXPECT_FALSE(tallymar::booksTheSame(readingOf(bank), readingOf(otherDay)));
  EXPECT_FALSE(tallymar::booksTheSame(readingOf(bank), readingOf(otherAccount)));
  EXPECT_FALSE(tallymar::booksTheSame(readingOf(withoutBalances("1", 1000, "x")),
                                      readingOf(withoutBalances("2", 1000, "x"))));
  EXPECT_TRUE(tallymar::datedAlike(readingOf(bank), readingOf(ours)));
  EXPECT_TRUE(tallymar::datedAlike(readingOf(bank), readingOf(march2("62"))));
  Read shifted = bank;
  shifted.closingDay = "2024-03-04";
  EXPECT_FALSE(tallymar::datedAlike(readingOf(bank), readingOf(shifted)));
  EXPECT_TRUE(tallymar::datedByTheBankInstead(readingOf(ours), readingOf(bank)));
  EXPECT_FALSE(tallymar::datedByTheBankInstead(readingOf(bank), readingOf(ours)));
  EXPECT_FALSE(tallymar::datedByTheBankInstead(readingOf(ours), readingOf(ours)));

  // A quiet day from another file is one read twice only where the two files are
  // known to be one file written twice.
  Read quietAgain = balancesOnly("00001");
  quietAgain.file = 1;
  EXPECT_TRUE(tallymar::quietDayAgain(readingOf(balancesOnly("0")), readingOf(quietAgain), true));
  EXPECT_FALSE(tallymar::quietDayAgain(readingOf(balancesOnly("0")), readingOf(quietAgain), false));
  EXPECT_FALSE(tallymar::quietDayAgain(readingOf(balancesOnly("0")), readingOf(balancesOnly("00001")), true));
  EXPECT_FALSE(tallymar::quietDayAgain(readingOf(march2("61")), readingOf(bank.exported(1)), true));
  // A net-zero statement moves money however it closes: no quiet day.
  EXPECT_FALSE(tallymar::quietDayAgain(readingOf(netZero("00001", "A")), readingOf(netZero("00002", "B", 1)), true));
  EXPECT_EQ(tallymar::judge(readingOf(netZero("00001", "A")), readingOf(netZero("00002", "B", 1)), true),
            Verdict::Doubt);
  EXPECT_EQ(tallymar::judge(readingOf(balancesOnly("0")), readingOf(quietAgain), true), Verdict::SameElsewhere);

  // Our writers date a statement's balances the day before its first row and on its last.
  EXPECT_TRUE(tallymar::datedAsOurWriters("2024-02-29", "2024-03-02", "2024-03-01", "2024-03-02"));
  EXPECT_FALSE(tallymar::datedAsOurWriters("2024-03-01", "2024-03-02", "2024-03-01", "2024-03-02"));
  EXPECT_FALSE(tallymar::datedAsOurWriters("2024-02-29", "2024-03-03", "2024-03-01", "2024-03-02"));
  EXPECT_FALSE(tallymar::datedAsOurWriters("", "", "", ""));
  EXPECT_EQ(tallymar::dayBefore("2025-01-01"), "2024-12-31");
  EXPECT_EQ(tallymar::dayBefore("not a day"), "");
}

// A statement that opens where another closes follows it, whatever they share;
// versions open alike on one day and neither follows the other.
TEST(ReadingsTest, VersionsAndSuccessors) {
  Read provisional = march2("61");
  Read final = provisional;
  final.entries.push_back({500, "2024-03-02", "rent"});
  final.closing = 11500;
  Read next = march2("61");
  next.opening = 11000, next.closing = 12000;
  EXPECT_TRUE(tallymar::isVersion(readingOf(provisional), readingOf(final)));
  EXPECT_FALSE(tallymar::isVersion(readingOf(provisional), readingOf(march2("62"))));  // another number
  EXPECT_FALSE(tallymar::isVersion(readingOf(netZero("0", "A")), readingOf(netZero("0", "B"))));  // follows it
  EXPECT_TRUE(tallymar::couldFollow(readingOf(provisional), readingOf(next)));
  EXPECT_FALSE(tallymar::couldFollow(readingOf(next), readingOf(provisional)));
  // A balance the statement lacks counts from the other and its entries.
  Read closingOnly = next;
  closingOnly.opening.reset();
  EXPECT_TRUE(tallymar::couldFollow(readingOf(provisional), readingOf(closingOnly)));
  // Two statements of one number with only an opening and entries that cancel:
  // each closes where it opens, so each follows the other, and they are no versions.
  Read openingOnlyA = netZero("0", "A"), openingOnlyB = netZero("0", "B");
  openingOnlyA.closing.reset();
  openingOnlyB.closing.reset();
  EXPECT_TRUE(tallymar::couldFollow(readingOf(openingOnlyA), readingOf(openingOnlyB)));
  EXPECT_FALSE(tallymar::isVersion(readingOf(openingOnlyA), readingOf(openingOnlyB)));
}

// A report is covered by a statement of its account whose days hold its own.
TEST(ReadingsTest, AStatementCoversTheReportsOfItsDays) {
  const Read statement = march2("61");  // books on 2 March, closes on 3 March
  Read sameDay = withoutBalances("R", 700, "x");
  Read nextDay = sameDay;
  nextDay.entries[0].day = "2024-03-04";
  Read otherAccount = sameDay;
  otherAccount.account = "NL20INGB0001234567";
  EXPECT_TRUE(tallymar::covers(readingOf(statement), readingOf(sameDay)));
  EXPECT_FALSE(tallymar::covers(readingOf(statement), readingOf(nextDay)));
  EXPECT_FALSE(tallymar::covers(readingOf(statement), readingOf(otherAccount)));
  Read dollars = sameDay;
  dollars.currency = "USD";
  EXPECT_FALSE(tallymar::covers(readingOf(statement), readingOf(dollars)));
}

// The keys find what the rules compare: a repeat by its content and number, a copy
// and the same statement written elsewhere by what it books, whatever its number
// and texts; a report never by a statement's key.
TEST(ReadingsTest, KeysFindWhatTheRulesCompare) {
  const Read bank = march2("61");
  EXPECT_EQ(tallymar::repeatKey(readingOf(bank)), tallymar::repeatKey(readingOf(march2("61", 1))));
  EXPECT_NE(tallymar::repeatKey(readingOf(bank)), tallymar::repeatKey(readingOf(march2("62"))));
  const Read exported = bank.exported(1), renumbered = march2("62"), report = withoutBalances("1", 1000, "x");
  const StatementReading a = readingOf(bank), b = readingOf(exported), c = readingOf(renumbered),
                         r = readingOf(report);
  EXPECT_EQ(tallymar::sameKey(a, a.booked), tallymar::sameKey(b, b.booked));
  EXPECT_EQ(tallymar::sameKey(a, a.booked), tallymar::sameKey(c, c.booked));
  EXPECT_NE(tallymar::sameKey(a, a.booked), tallymar::sameKey(r, r.booked));
  EXPECT_FALSE(tallymar::sameKey(r, tallymar::BookedSums{}));
  EXPECT_EQ(tallymar::versionKey(a), tallymar::versionKey(readingOf(march2("61", 1))));
  EXPECT_EQ(tallymar::dayKey("2024-03-02"), 20240302);
}

}  // namespace

namespace {

// Pay, return, pay again on 2 March: 100.00 -> 110.00 -> 100.00 -> 110.00.
Read payment(const std::string& number, int64_t opening, int64_t cents, const std::string& rest, uint32_t file) {
  return {.number = number,
          .id = number,
          .file = file,
          .opening = opening,
          .closing = opening + cents,
          .openingDay = "2024-03-01",
          .closingDay = "2024-03-02",
          .entries = {{cents, "2024-03-02", rest}}};
}

}  // namespace

// A look-alike stands on its own where a statement the bank sent between them
// closes where it opens, after the one it resembles in that one's file or after
// itself in its own; either way round, and never across currencies.
TEST(ReadingsTest, ALookAlikeStandsWhereTheChainHasRoomForIt) {
  const Read pay = payment("1", 10000, 1000, "customer one", 0), giveBack = payment("2", 11000, -1000, "return", 0);
  const Read payAgain = payment("3", 10000, 1000, "customer two", 1);
  const StatementReading a = readingOf(pay), b = readingOf(giveBack), c = readingOf(payAgain);
  // The return, after the first payment in its file: the second payment may follow it.
  EXPECT_TRUE(tallymar::standsInTheChain(c, a, b, /*afterKept=*/true, /*afterLeftOut=*/false));
  // The files read the other way round: the first payment taken for the second.
  EXPECT_TRUE(tallymar::standsInTheChain(a, c, b, /*afterKept=*/false, /*afterLeftOut=*/true));
  // Where the return stands before both, or closes elsewhere, there is no room.
  EXPECT_FALSE(tallymar::standsInTheChain(c, a, b, false, false));
  const Read elsewhere = payment("2", 11000, -500, "part returned", 0);
  EXPECT_FALSE(tallymar::standsInTheChain(c, a, readingOf(elsewhere), true, false));
  // A statement closing after the look-alike's day is not the one it follows.
  Read later = giveBack;
  later.closingDay = "2024-03-05";
  EXPECT_FALSE(tallymar::standsInTheChain(c, a, readingOf(later), true, false));
  // The return in dollars says nothing of the euro account.
  Read dollars = giveBack;
  dollars.currency = "USD";
  EXPECT_FALSE(tallymar::standsInTheChain(c, a, readingOf(dollars), true, false));
}

TEST(ReadingsTest, AnAccountIsItsNumberAndItsCurrency) {
  const Read euros = march2("61");
  Read dollars = euros, unnamed = euros;
  dollars.currency = "USD";
  unnamed.currency = "";
  EXPECT_TRUE(tallymar::sameAccount(readingOf(euros), readingOf(unnamed)));
  EXPECT_FALSE(tallymar::sameAccount(readingOf(euros), readingOf(dollars)));
  EXPECT_FALSE(tallymar::isRepeat(readingOf(euros), readingOf(dollars)));
  EXPECT_FALSE(tallymar::booksTheSame(readingOf(euros), readingOf(dollars)));
  EXPECT_EQ(tallymar::judge(readingOf(euros), readingOf(dollars)), Verdict::Distinct);
  EXPECT_NE(tallymar::sameKey(readingOf(euros), readingOf(euros).booked),
            tallymar::sameKey(readingOf(dollars), readingOf(dollars).booked));
  EXPECT_NE(tallymar::versionKey(readingOf(euros)), tallymar::versionKey(readingOf(dollars)));
}

// What formats write where they have no reference tells nothing apart; the bank's
// own reference of every entry names its transactions, whatever the balances' days.
TEST(ReadingsTest, TheBanksReferencesNameItsTransactions) {
  const struct {
    const char* text;
    bool reference;
  } cases[] = {{"", false},          {"NOTPROVIDED", false}, {"notprovided", false}, {"NONREF", false},
               {" /NONREF/ ", false}, {"NONE", false},        {"/", false},           {"F-1", true},
               {"N-1", true},        {"NL91ABNA", true},     {"2024030200001", true}};
  for (const auto& c : cases) EXPECT_EQ(tallymar::isReference(c.text), c.reference) << '"' << c.text << '"';

  Read monday = march2("1"), tuesday = march2("1", 1), others = march2("1", 1);
  monday.bankReferenced = tuesday.bankReferenced = others.bankReferenced = true;
  tuesday.closingDay = "2024-03-04";  // downloaded a day later
  others.entries[0].rest = "salary REF-2";
  others.closingDay = "2024-03-04";
  EXPECT_TRUE(tallymar::sameBankEntries(readingOf(monday), readingOf(tuesday)));
  EXPECT_EQ(tallymar::judge(readingOf(monday), readingOf(tuesday)), Verdict::Repeat);
  EXPECT_FALSE(tallymar::sameBankEntries(readingOf(monday), readingOf(others)));
  Read unnamed = tuesday;
  unnamed.bankReferenced = false;  // the same rows, but the bank named none of them
  EXPECT_FALSE(tallymar::sameBankEntries(readingOf(monday), readingOf(unnamed)));
  EXPECT_NE(tallymar::judge(readingOf(monday), readingOf(unnamed)), Verdict::Repeat);
}

// The rules judge's cases ask, each told apart from the look-alike it must not
// take: a number tells two quiet statements of one identification apart; a copy
// without balances is a repeat only in the file that repeats it.
TEST(ReadingsTest, JudgesNamedRulesKeepWhatTheyMustKeep) {
  Read first = balancesOnly("1"), second = balancesOnly("2");
  second.id = first.id;  // one <Id>, numbers 1 and 2
  EXPECT_FALSE(tallymar::isRepeat(readingOf(first), readingOf(second)));
  EXPECT_TRUE(tallymar::quietDaysOfOneFile(readingOf(first), readingOf(second)));
  EXPECT_EQ(tallymar::judge(readingOf(first), readingOf(second)), Verdict::Distinct);

  const Read notification = withoutBalances("1", 450, "card payment NOTPROVIDED");
  const Read again = withoutBalances("2", 450, "card payment NOTPROVIDED");
  const Read elsewhere = withoutBalances("2", 450, "card payment NOTPROVIDED", 1);
  EXPECT_TRUE(tallymar::unbalancedCopyRepeats(readingOf(notification), readingOf(again)));
  EXPECT_EQ(tallymar::judge(readingOf(notification), readingOf(again)), Verdict::Repeat);
  EXPECT_FALSE(tallymar::unbalancedCopyRepeats(readingOf(notification), readingOf(elsewhere)));
  EXPECT_EQ(tallymar::judge(readingOf(notification), readingOf(elsewhere)), Verdict::Doubt);
  Read unreferenced = again;
  unreferenced.references = false;  // what the bank wrote names no entry
  EXPECT_EQ(tallymar::judge(readingOf(notification), readingOf(unreferenced)), Verdict::Doubt);
  EXPECT_TRUE(tallymar::writtenApart(readingOf(notification), readingOf(elsewhere)));
  EXPECT_FALSE(tallymar::writtenApart(readingOf(notification), readingOf(again)));
}

// The references a reader reads beyond the data set (an MT940 statement line's
// customer's and bank's reference) are what the bank wrote: the same again is a
// repeat, other ones make a statement of its own under its number or another, in
// its file or another; a reading whose reader keeps none is compared by the rest.
TEST(ReadingsTest, ReferencesReadBeyondTheDataSetTellStatementsApart) {
  Read first = march2("1");
  first.referencesRead = "CUST-1//BANK-1";
  const struct {
    const char* label;
    const char* number;
    uint32_t file;
    const char* referencesRead;
    Verdict verdict;
  } cases[] = {
      {"the same again in its file", "1", 0, "CUST-1//BANK-1", Verdict::Repeat},
      {"the same again in another file", "1", 1, "CUST-1//BANK-1", Verdict::Repeat},
      {"the same again under another number", "2", 0, "CUST-1//BANK-1", Verdict::Repeat},
      {"other references in its file", "1", 0, "CUST-2//BANK-2", Verdict::Distinct},
      {"other references in another file", "1", 1, "CUST-2//BANK-2", Verdict::Distinct},
      {"other references under another number", "2", 0, "CUST-2//BANK-2", Verdict::Distinct},
      {"other references under another number in another file", "2", 1, "CUST-2//BANK-2", Verdict::Distinct},
      {"another bank's reference alone", "1", 1, "CUST-1//BANK-2", Verdict::Distinct},
      {"read by a reader that keeps none", "1", 1, "", Verdict::Repeat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Read later = first;
    later.number = later.id = c.number;
    later.file = c.file;
    later.referencesRead = c.referencesRead;
    for (const bool laterFirst : {false, true}) {
      const Read& a = laterFirst ? later : first;
      const Read& b = laterFirst ? first : later;
      EXPECT_EQ(tallymar::judge(readingOf(a), readingOf(b)), c.verdict) << (laterFirst ? "the other first" : "");
    }
    const bool same = c.verdict == Verdict::Repeat;
    EXPECT_EQ(tallymar::otherReferencesRead(readingOf(first), readingOf(later)), !same);
    // Where the number is the same, only the references tell the two apart: two
    // versions (both kept, named), never one read twice.
    if (later.number == first.number) {
      EXPECT_EQ(tallymar::isVersion(readingOf(first), readingOf(later)), !same);
      EXPECT_EQ(tallymar::repeatKey(readingOf(first)) == tallymar::repeatKey(readingOf(later)),
                same && !later.referencesRead.empty());
    }
  }
}
