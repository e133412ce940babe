// What a statement is: the balances that open and close one and the sign of an
// amount in any letter case, and the statements told apart when their numbers are
// the same (a bank reusing numbers, the same number in two files, an export giving
// every statement one number), each with its own balances and rows.
#include "store/statements/statements.h"

#include <cmath>
#include <map>
#include <optional>

#include "platform/number_locale.h"
#include "store/database/db.h"
#include "store/database/scratch_database.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/statement_division.h"
#include "store/program/modules.h"
#include "store/statements/account_chain.h"
#include "store/values/dates.h"
#include "support/test_support.h"

using namespace tallymar::test;

namespace {

struct Stored {
  const char* file;
  const char* number;
};

// A balance of the MT940 shape (StmtId = the number) read from `s.file`.
void balance(const Stored& s, const char* type, double amount, const char* date, const char* id = nullptr) {
  addBalance({{"StmtIBAN", "NL01BANK0000000001"},
              {"StmtElctrncSeqNb", s.number},
              {"StmtId", id ? id : s.number},
              {"FileName", s.file},
              {"Tp", type},
              {"Amt", tallymar::formatFixed(amount < 0 ? -amount : amount, 2)},
              {"CdtDbtInd", amount < 0 ? "DBIT" : "CRDT"},
              {"Dt", date}});
}

void row(const Stored& s, double amount, const char* booked, const char* id = nullptr) {
  addTransaction({{"StmtIBAN", "NL01BANK0000000001"},
                  {"StmtElctrncSeqNb", s.number},
                  {"StmtId", id ? id : s.number},
                  {"FileName", s.file},
                  {"Amt", tallymar::formatFixed(amount < 0 ? -amount : amount, 2)},
                  {"CdtDbtInd", amount < 0 ? "DBIT" : "CRDT"},
                  {"Details", "false"},
                  {"BookgDt", booked},
                  {"ValDt", booked}});
}

// A statement as the lookup holds it: its opening, closing and number of rows.
struct Seen {
  double opening, closing;
  int64_t rows;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) { *os << s.opening << " -> " << s.closing << " (" << s.rows << ")"; }

std::vector<Seen> seen(bool byValueDate = false) {
  tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), byValueDate);
  std::vector<Seen> out;
  for (const tallymar::StatementBalances& s : lookup.statements())
    out.push_back({std::round(s.opening * 100) / 100, std::round(s.closing() * 100) / 100, s.rows});
  return out;
}

class StatementsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }
};

}  // namespace

TEST(StatementRules, BalanceTypesAndDirectionsInAnyLetterCase) {
  for (const char* type : {"OPBD", "opbd", "PRCD", "Prcd"}) {
    EXPECT_TRUE(tallymar::isOpeningBalance(type)) << type;
    EXPECT_FALSE(tallymar::isClosingBalance(type)) << type;
  }
  for (const char* type : {"CLBD", "clbd"}) {
    EXPECT_TRUE(tallymar::isClosingBalance(type)) << type;
    EXPECT_FALSE(tallymar::isOpeningBalance(type)) << type;
  }
  for (const char* type : {"CLAV", "FWAV", "ITBD", "", "OPBDX"}) {
    EXPECT_FALSE(tallymar::isOpeningBalance(type)) << type;
    EXPECT_FALSE(tallymar::isClosingBalance(type)) << type;
  }
  // Booked: what opens or closes a statement, and the interim booked balance; an
  // ISO type is one of the ten codes, and anything else a bank's own.
  const struct {
    const char* type;
    bool booked, iso;
  } kinds[] = {{"OPBD", true, true},  {"prcd", true, true},  {"ITBD", true, true},  {"clbd", true, true},
               {"ITAV", false, true}, {"CLAV", false, true}, {"info", false, true}, {"DLOD", false, false},
               {"", false, false},    {"ITBDX", false, false}};
  for (const auto& k : kinds) {
    EXPECT_EQ(tallymar::isBookedBalance(k.type), k.booked) << k.type;
    EXPECT_EQ(tallymar::isIsoBalanceType(k.type), k.iso) << k.type;
  }
  const struct {
    const char* indicator;
    double expected;
  } signs[] = {{"CRDT", 5}, {"crdt", 5}, {"DBIT", -5}, {"dbit", -5}, {"D", -5}, {"", 5}, {"RCDT", 5}};
  for (const auto& s : signs) EXPECT_EQ(tallymar::signedAmount(s.indicator, 5), s.expected) << s.indicator;
  EXPECT_EQ(tallymar::rowAmount("TRUE", 1, 2), 2);
  EXPECT_EQ(tallymar::rowAmount("false", 1, 2), 1);
}

// The queries that sign rows in SQL (the analyses) decide as the balances and
// exports do: a direction stored in any letter case or short form, or none at all.
TEST_F(StatementsTest, TheSqlDebitRuleDecidesAsTheBalancesDo) {
  const std::vector<std::string> indicators = {"CRDT", "crdt", "DBIT", "dbit", "D", "d", "", "RCDT", " DBIT"};
  for (const std::string& indicator : indicators) addTransaction({{"CdtDbtInd", indicator}, {"Ustrd", indicator}});
  addTransaction({{"Ustrd", "none"}});
  for (const auto& row : query("SELECT Ustrd, " + tallymar::sqlIsDebit("CdtDbtInd") + " FROM Transactions")) {
    const std::string expected = row[0] != "none" && tallymar::isDebit(row[0]) ? "1" : "0";
    EXPECT_EQ(row[1], expected) << "'" << row[0] << "'";
  }
  EXPECT_EQ(queryValue("SELECT SUM(" + tallymar::sqlIsDebit("CdtDbtInd") + ") FROM Transactions"), "4");
}

// The queries that sum rows in SQL take a detail row's own amount as the balances
// and exports do: Details "true" in any letter case, nothing else.
TEST_F(StatementsTest, TheSqlRowAmountDecidesAsTheBalancesDo) {
  const std::vector<std::string> details = {"true", "TRUE", "True", "false", "", "yes", "1", " true", "truth"};
  for (const std::string& d : details)
    addTransaction({{"Details", d}, {"Amt", "10.00"}, {"AmtDtlsAmt", "3.00"}, {"Ustrd", d}});
  addTransaction({{"Amt", "10.00"}, {"AmtDtlsAmt", "3.00"}, {"Ustrd", "none"}});
  for (const auto& row : query("SELECT Ustrd, " + tallymar::sqlRowAmount() + " FROM Transactions")) {
    const double expected = tallymar::rowAmount(row[0] == "none" ? "" : row[0], 10, 3);
    EXPECT_EQ(std::stod(row[1]), expected) << "'" << row[0] << "'";
  }
  EXPECT_EQ(queryValue("SELECT SUM(" + tallymar::sqlRowAmount() + ") FROM Transactions"), "79.0");
}

// The date a row counts on passes over a date that cannot be read (a month 13, a
// 30 February, a cut text) to the next one, by either date kind; the SQL form the
// exports order and date rows by chooses the same date, as stored.
TEST_F(StatementsTest, ARowsDayPassesOverADateThatCannotBeRead) {
  const struct {
    const char *booked, *valued, *created, *byBooking, *byValue;
  } cases[] = {
      {"2024-03-01", "2024-03-04", "", "2024-03-01", "2024-03-04"},
      {"2024-13-01", "2024-03-04", "", "2024-03-04", "2024-03-04"},
      {"2024-02-30", "", "2024-02-28T10:00:00", "2024-02-28T10:00:00", "2024-02-28T10:00:00"},
      {"2024-03-01T09:30:00", "01-03-2024", "", "2024-03-01T09:30:00", "2024-03-01T09:30:00"},
      {"", "2024-02-29", "", "2024-02-29", "2024-02-29"},
      {"2023-02-29", "0000-01-01", "garbage", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tallymar::rowDate(false, c.booked, c.valued, c.created), c.byBooking) << c.booked << " " << c.valued;
    EXPECT_EQ(tallymar::rowDate(true, c.booked, c.valued, c.created), c.byValue) << c.booked << " " << c.valued;
    EXPECT_EQ(tallymar::rowDay(true, c.booked, c.valued, c.created), std::string_view(c.byValue).substr(0, 10));
    std::string_view day, valueDay;
    tallymar::rowDays(c.booked, c.valued, c.created, day, valueDay);
    EXPECT_EQ(day, std::string_view(c.byBooking).substr(0, 10)) << c.booked;
    EXPECT_EQ(valueDay, std::string_view(c.byValue).substr(0, 10)) << c.valued;
    addTransaction({{"BookgDt", c.booked}, {"ValDt", c.valued}, {"StmtCreDtTm", c.created}, {"Ustrd", c.booked}});
  }
  addTransaction({{"Ustrd", "none"}});
  const auto rows = query("SELECT Ustrd, IFNULL(" + tallymar::sqlRowDate(false) + ", '-'), IFNULL(" +
                          tallymar::sqlRowDate(true) + ", '-') FROM Transactions ORDER BY rowid");
  ASSERT_EQ(rows.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(rows[i][1], *cases[i].byBooking ? cases[i].byBooking : "-") << rows[i][0];
    EXPECT_EQ(rows[i][2], *cases[i].byValue ? cases[i].byValue : "-") << rows[i][0];
  }
  EXPECT_EQ(rows.back()[1], "-");
}

// A row whose booking date cannot be read counts on its value date in the
// balances by booking date too: a statement of 100.00 with +10.00 booked on an
// unreadable day and valued on 2 March stands at 110.00 from 3 March.
TEST_F(StatementsTest, ARowWithAnUnreadableBookingDateCountsOnItsValueDate) {
  const Stored s{"a.sta", "1"};
  balance(s, "PRCD", 100, "2024-03-01");
  balance(s, "CLBD", 110, "2024-03-02");
  addTransaction({{"StmtIBAN", "NL01BANK0000000001"},
                  {"StmtElctrncSeqNb", "1"},
                  {"StmtId", "1"},
                  {"FileName", "a.sta"},
                  {"Amt", "10.00"},
                  {"CdtDbtInd", "CRDT"},
                  {"Details", "false"},
                  {"BookgDt", "2024-02-31"},
                  {"ValDt", "2024-03-02"}});
  for (const bool byValueDate : {false, true}) {
    tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), byValueDate);
    ASSERT_EQ(lookup.statements().size(), 1u);
    const tallymar::StatementBalances& statement = lookup.statements().front();
    EXPECT_DOUBLE_EQ(lookup.at(statement, "2024-03-02"), 100) << byValueDate;
    EXPECT_DOUBLE_EQ(lookup.at(statement, "2024-03-03"), 110) << byValueDate;
    EXPECT_EQ(lookup.days(statement), (std::map<std::string, double>{{"2024-03-02", 10}})) << byValueDate;
  }
}

// Three statements 100 -> 110 -> 115 -> 116; the third, a year later, has the
// number of the first again. Where they are stored, none merges with another.
TEST_F(StatementsTest, StatementsThatShareANumberStayApart) {
  const struct {
    const char* label;
    Stored first, second, third;
  } cases[] = {
      {"a number used again in one file", {"a.sta", "00001/001"}, {"a.sta", "00002/001"}, {"a.sta", "00001/001"}},
      {"in two files", {"a.sta", "00001/001"}, {"a.sta", "00002/001"}, {"b.sta", "00001/001"}},
      {"one number for every statement", {"a.sta", "0"}, {"a.sta", "0"}, {"a.sta", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(RIVIruFUNCT::DataSetFile());
    createDataSet();
    balance(c.first, "PRCD", 100, "2023-03-01");
    row(c.first, 4, "2023-03-02");
    row(c.first, 6, "2023-03-02");
    balance(c.first, "CLBD", 110, "2023-03-02");
    balance(c.second, "PRCD", 110, "2023-03-02");
    row(c.second, 5, "2023-03-03");
    balance(c.second, "CLBD", 115, "2023-03-03");
    balance(c.third, "PRCD", 115, "2024-03-01");
    row(c.third, 1, "2024-03-02");
    balance(c.third, "CLBD", 116, "2024-03-02");
    EXPECT_EQ(seen(), (std::vector<Seen>{{100, 110, 2}, {110, 115, 1}, {115, 116, 1}}));
    tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), false);
    EXPECT_DOUBLE_EQ(lookup.accountAt("NL01BANK0000000001", "2024-12-31"), 116);
    EXPECT_DOUBLE_EQ(lookup.accountAt("NL01BANK0000000001", "2023-03-03"), 110);
  }
}

// Where the amounts leave a choice, the days settle it; a statement that does not
// add up keeps the rows of its days. The amounts decide also where an entry is
// dated after the next statement closes.
TEST_F(StatementsTest, RowsGoToTheirStatementByAmountsThenDays) {
  const Stored s{"a.sta", "0"};
  const struct {
    const char* label;
    void (*fill)(const Stored&);
    std::vector<Seen> expected;
  } cases[] = {
      {"a quiet day before rows that cancel out",
       [](const Stored& s) {
         balance(s, "PRCD", 100, "2024-01-01");
         balance(s, "CLBD", 100, "2024-01-01");
         balance(s, "PRCD", 100, "2024-01-01");
         row(s, 5, "2024-01-02");
         row(s, -5, "2024-01-02");
         balance(s, "CLBD", 100, "2024-01-02");
       },
       {{100, 100, 0}, {100, 100, 2}}},
      {"a statement that does not add up",
       [](const Stored& s) {
         balance(s, "PRCD", 100, "2024-01-01");
         row(s, 7, "2024-01-01");
         balance(s, "CLBD", 108, "2024-01-01");  // 107 by its rows
         balance(s, "PRCD", 110, "2024-01-01");
         row(s, 3, "2024-01-02");
         balance(s, "CLBD", 113, "2024-01-02");
       },
       // It opens at its own balance and is carried by its own rows.
       {{100, 107, 1}, {110, 113, 1}}},
      {"a zero row at the end of a statement",
       [](const Stored& s) {
         balance(s, "PRCD", 100, "2024-01-01");
         row(s, 10, "2024-01-01");
         row(s, 0, "2024-01-01");
         balance(s, "CLBD", 110, "2024-01-01");
         balance(s, "PRCD", 110, "2024-01-01");
         row(s, 2, "2024-01-02");
         balance(s, "CLBD", 112, "2024-01-02");
       },
       {{100, 110, 2}, {110, 112, 1}}},
      {"an entry of the first booked after the second closes",
       [](const Stored& s) {
         balance(s, "PRCD", 100, "2024-03-01");
         row(s, 10, "2024-03-01");
         row(s, 5, "2024-03-03");
         balance(s, "CLBD", 115, "2024-03-01");
         balance(s, "PRCD", 115, "2024-03-01");
         row(s, -3, "2024-03-02");
         balance(s, "CLBD", 112, "2024-03-02");
       },
       {{100, 115, 2}, {115, 112, 1}}},
      {"a statement that does not add up with a row dated after the next closes",
       [](const Stored& s) {
         balance(s, "PRCD", 100, "2024-03-01");
         row(s, 7, "2024-03-01");
         balance(s, "CLBD", 108, "2024-03-01");  // 107 by its rows
         balance(s, "PRCD", 110, "2024-03-01");
         row(s, 3, "2024-03-03");
         balance(s, "CLBD", 113, "2024-03-02");
       },
       {{100, 107, 1}, {110, 113, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(RIVIruFUNCT::DataSetFile());
    createDataSet();
    c.fill(s);
    EXPECT_EQ(seen(), c.expected);
  }
}

// A statement keeps its own entries, a stray one dated long after its closing day
// too (the bank wrote it in the statement); rows after it in its file that carry
// on past its closing balance, dated in the days after it, are a report of their
// own. With one statement of its number and with two.
TEST_F(StatementsTest, AStatementKeepsItsOwnEntriesAndAReportAfterItIsOneOfItsOwn) {
  const Stored s{"a.sta", "000"};
  const struct {
    const char* label;
    void (*fill)(const Stored&);
    std::vector<Seen> expected;
  } cases[] = {
      {"a stray entry of a later year in the statement",
       [](const Stored& s) {
         balance(s, "PRCD", 100, "2012-08-10");
         row(s, 10, "2012-08-10");
         row(s, -50, "2014-03-01");
         balance(s, "CLBD", 110, "2012-08-11");
       },
       {{100, 60, 2}}},
      {"a report of the next day after it",
       [](const Stored& s) {
         balance(s, "PRCD", 100, "2012-08-10");
         row(s, 10, "2012-08-10");
         balance(s, "CLBD", 110, "2012-08-11");
         row(s, 7, "2012-08-12");
       },
       {{100, 110, 1}, {110, 117, 1}}},
      // A report tells the days before the bank's next statement, a month at most:
      // one on the 31st day after the closing day is a report still, one on the
      // 32nd a stray entry of the statement.
      {"a report on the last day of the month after it",
       [](const Stored& s) {
         balance(s, "PRCD", 100, "2012-08-10");
         row(s, 10, "2012-08-10");
         balance(s, "CLBD", 110, "2012-08-11");
         row(s, 7, "2012-09-11");
       },
       {{100, 110, 1}, {110, 117, 1}}},
      {"an entry the day after that month",
       [](const Stored& s) {
         balance(s, "PRCD", 100, "2012-08-10");
         row(s, 10, "2012-08-10");
         balance(s, "CLBD", 110, "2012-08-11");
         row(s, 7, "2012-09-12");
       },
       {{100, 117, 2}}},
      {"the second of two statements of its number with a stray entry",
       [](const Stored& s) {
         balance(s, "PRCD", 90, "2012-08-09");
         row(s, 10, "2012-08-09");
         balance(s, "CLBD", 100, "2012-08-09");
         balance(s, "PRCD", 100, "2012-08-10");
         row(s, 10, "2012-08-10");
         row(s, -50, "2014-03-01");
         balance(s, "CLBD", 110, "2012-08-11");
       },
       {{90, 100, 1}, {100, 60, 2}}},
      {"the second of two statements of its number with a report after it",
       [](const Stored& s) {
         balance(s, "PRCD", 90, "2012-08-09");
         row(s, 10, "2012-08-09");
         balance(s, "CLBD", 100, "2012-08-09");
         balance(s, "PRCD", 100, "2012-08-10");
         row(s, 10, "2012-08-10");
         balance(s, "CLBD", 110, "2012-08-11");
         row(s, 7, "2012-08-12");
       },
       {{90, 100, 1}, {100, 110, 1}, {110, 117, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(RIVIruFUNCT::DataSetFile());
    createDataSet();
    c.fill(s);
    EXPECT_EQ(seen(), c.expected);
  }
}

TEST(StatementRules, StatementNumbersCompareAsTheyRead) {
  const struct {
    const char* a;
    const char* b;
  } ordered[] = {{"9", "10"},     {"00001/001", "00001/002"}, {"00009/001", "00010/001"}, {"130", "131"},
                 {"A2", "A10"},   {"0", "1"},                 {"1", ""},                  {"01", "1"},
                 {"B1", "b1"}};
  for (const auto& o : ordered) {
    SCOPED_TRACE(std::string(o.a) + " < " + o.b);
    EXPECT_LT(tallymar::compareStatementNumbers(o.a, o.b), 0);
    EXPECT_GT(tallymar::compareStatementNumbers(o.b, o.a), 0);
  }
  EXPECT_EQ(tallymar::compareStatementNumbers("00001/001", "00001/001"), 0);
  EXPECT_EQ(tallymar::compareStatementNumbers("", ""), 0);
}

// A statement adds up where its closing is its opening plus its movements: in
// thousandths exactly, in the same words as SQL (NULL where a figure is), and of
// the stored amounts where the sum and the closing come to one thousandth.
TEST(StatementRules, AStatementAddsUpInEachOfItsForms) {
  const struct {
    int64_t opening, movements, closing, difference;
  } exact[] = {
      {100000, 10000, 110000, 0}, {100000, 10000, 110001, 1}, {100000, -10000, 110000, 20000},
      {-5000, 5000, 0, 0},        {0, 0, 0, 0},               {110000, -10000, 100010, 10},
  };
  tallymar::db::Connection store = tallymar::db::OpenScratchDatabase();
  for (const auto& c : exact) {
    SCOPED_TRACE(std::to_string(c.opening) + " + " + std::to_string(c.movements) + " -> " + std::to_string(c.closing));
    EXPECT_EQ(tallymar::closingDifference(c.opening, c.movements, c.closing), c.difference);
    EXPECT_EQ(tallymar::addsUp(c.opening, c.movements, c.closing), c.difference == 0);
    auto st = store.prepare("SELECT " + tallymar::sqlAddsUp("?1", "?2", "?3"));
    st.bind(1, c.opening).bind(2, c.movements).bind(3, c.closing);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), c.difference == 0 ? 1 : 0);
  }
  auto none = store.prepare("SELECT " + tallymar::sqlAddsUp("NULL", "0", "1") + " IS NULL");
  ASSERT_TRUE(none.step());
  EXPECT_EQ(none.integer(0), 1);
  const struct {
    double opening, movements, closing;
    bool addsUp;
  } stored[] = {
      {0.1, 0.2, 0.3, true},           // not equal as doubles, one to the thousandth
      {100.0, 10.0, 110.0, true},      {100.0, 10.0, 110.01, false}, {100.0, -10.0, 110.0, false},
      {100.0, 10.0, 110.0004, true},   // the closing rounds to the same thousandth
      {100.0, 10.0, 110.0016, false},  // it does not
      {-0.1, -0.2, -0.3, true},
  };
  for (const auto& c : stored) {
    SCOPED_TRACE(std::to_string(c.opening) + " + " + std::to_string(c.movements) + " -> " + std::to_string(c.closing));
    EXPECT_EQ(tallymar::addsUp(c.opening, c.movements, c.closing), c.addsUp);
  }
}

// The statements of one account and day: each after the one it opens at the
// closing of, then by number, then as stored; the balance the day opens at picks
// where a chain that closes on itself begins.
TEST(StatementRules, StatementsOfADayFollowTheirChainThenTheirNumbers) {
  using D = tallymar::DayStatement;
  auto link = [](const char* number, int64_t opening, int64_t closing) {
    return D{number, opening, closing, closing - opening};
  };
  const D noBalance{"1", std::nullopt, std::nullopt, 7};
  const struct {
    const char* label;
    std::vector<D> day;  // in stored order
    std::optional<int64_t> carry;
    std::vector<size_t> order;
    std::optional<int64_t> after;
  } cases[] = {
      {"stored against the chain", {link("00001/002", 110, 115), link("00001/001", 100, 110)}, {}, {1, 0}, 115},
      {"one number for all, stored against the chain", {link("0", 110, 115), link("0", 100, 110)}, 100, {1, 0}, 115},
      {"the chain before the numbers", {link("1", 110, 115), link("2", 100, 110)}, {}, {1, 0}, 115},
      {"a quiet statement before the one that moves on from it",
       {link("1", 100, 110), link("2", 100, 100)}, {}, {1, 0}, 110},
      {"no chain: by number, 9 before 10", {link("10", 500, 505), link("9", 100, 110)}, {}, {1, 0}, 505},
      {"no chain and one number: as stored", {link("0", 500, 505), link("0", 100, 110)}, {}, {0, 1}, 110},
      {"a chain that closes on itself begins where the day opens",
       {link("1", 100, 110), link("2", 110, 100)}, 110, {1, 0}, 110},
      {"three of a day stored every which way",
       {link("3", 115, 120), link("1", 100, 110), link("2", 110, 115)}, {}, {1, 2, 0}, 120},
      // Pay, return, a statement whose entries net to zero, pay again: the net-zero
      // one could begin the day as well as follow the return; its number says third.
      {"a day's third statement netting to zero",
       {link("3", 100, 100), link("4", 100, 110), link("2", 110, 100), link("1", 100, 110)}, {}, {3, 2, 0, 1}, 110},
      {"the same from the day before", {link("1", 100, 110), link("2", 110, 100), link("3", 100, 100), link("4", 100, 110)},
       100, {0, 1, 2, 3}, 110},
      // Under one number the balances decide where they can: a quiet statement at the
      // day's opening goes before the payment away from it, which nothing returns to;
      // a payment and its return before a move away from their amount.
      {"one number, quiet at the day's opening", {link("0", 110, 100), link("0", 110, 110), link("0", 100, 100)},
       110, {1, 0, 2}, 100},
      {"one number, a payment and its return before a move away",
       {link("0", 110, 100), link("0", 110, 120), link("0", 120, 110), link("0", 100, 100)}, 110, {1, 2, 0, 3}, 100},
      {"the chain from the day before goes first, one without balances carried on after it",
       {link("2", 100, 110), noBalance}, 100, {0, 1}, 117},
      {"without a chain to follow, one without balances by its number",
       {link("2", 100, 110), noBalance}, {}, {1, 0}, 110},
      {"only statements without balances", {D{"2", {}, {}, 5}, noBalance}, 100, {1, 0}, 112},
      {"nothing known", {D{"2", {}, {}, 5}}, {}, {0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<int64_t> carry = c.carry;
    EXPECT_EQ(tallymar::chainOrder(c.day, carry), c.order);
    EXPECT_EQ(carry, c.after);
  }
}

// An account's statements across days: a statement whose dates our export moved out
// of the chain, before its place or after it, goes back into the break it fits, and
// only there; a chain the bank kept, a break no statement fits, a statement whose
// neighbours need it, another currency, one too far off and one the bank dated all
// stay as they came.
TEST(StatementRules, AStatementMovedOutOfItsAccountsChainGoesBackWhereItFits) {
  using Link = tallymar::AccountChain::Link;
  using Move = tallymar::AccountChain::Move;
  struct Given {
    std::optional<int64_t> opening, closing;
    const char* currency = "EUR";
    // Either: our export's; Later: dated as our exports date one, nothing marks it
    // ours; No: the bank dated it.
    Move move = Move::Either;
    const char* opened = "";  // its opening balance's day
    const char* sequence = "";
  };
  // `quiet` statements of balances only at `at` before the given ones, which are
  // numbered from `quiet` on.
  auto run = [](size_t quiet, int64_t at, const std::vector<Given>& given) {
    // The quiet statements are the bank's.
    tallymar::AccountChain chain([&](size_t id) { return id >= quiet ? given[id - quiet].move : Move::No; });
    std::vector<size_t> out;
    const tallymar::AccountChain::Emit emit = [&](const Link& l) { out.push_back(l.id); };
    for (size_t k = 0; k < quiet; ++k) chain.add(Link{k, at, at, "EUR", "", ""}, emit);
    for (size_t k = 0; k < given.size(); ++k)
      chain.add(Link{quiet + k, given[k].opening, given[k].closing, given[k].currency, given[k].opened,
                     given[k].sequence},
                emit);
    chain.finish(emit);
    return out;
  };
  auto ids = [](size_t from, std::vector<size_t> tail) {
    std::vector<size_t> all(from);
    for (size_t k = 0; k < from; ++k) all[k] = k;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // 200 -> 150 on 1 October; the statement of 3 to 4 October (150 -> 119.75)
  // dated 30 September to 1 October by its entry; balances only on 2 and 3 October
  // (150); 119.75 on 5 October.
  const std::vector<Given> exported = {{200, 150}, {150, 11975}, {150, 150}, {150, 150}, {11975, 11975}};
  const struct {
    const char* label;
    size_t quiet;
    std::vector<Given> given;
    std::vector<size_t> order;  // of the given ones, numbered from 0
  } cases[] = {
      {"dated back by an export: into the break it fits", 0, exported, {0, 2, 3, 1, 4}},
      {"the same after a long run of statements", 40, exported, {0, 2, 3, 1, 4}},
      {"the bank's chain", 0, {{200, 150}, {150, 150}, {150, 150}, {150, 11975}, {11975, 11975}}, {0, 1, 2, 3, 4}},
      {"a break no statement fits", 0, {{200, 150}, {150, 150}, {160, 170}, {170, 170}}, {0, 1, 2, 3}},
      {"its neighbours need it where it stands", 0, {{0, 10}, {100, 200}, {20, 30}, {30, 100}, {200, 210}},
       {0, 1, 2, 3, 4}},
      {"another currency", 0,
       {{200, 150}, {150, 11975, "USD"}, {150, 150}, {150, 150}, {11975, 11975}}, {0, 1, 2, 3, 4}},
      {"balances unknown", 0, {{200, 150}, {{}, {}}, {150, 150}, {150, 150}}, {0, 1, 2, 3}},
      // Statements 1, 3, 4, 5 and 7 of the bank (2 and 6 never sent): 5 would mend
      // the break after 1, but the bank dated it; dated as our exports date one (a
      // bank may date its balances so too), it stands after the break, where an
      // export never puts a statement, and stays.
      {"the bank's statements with two never sent", 0,
       {{100, 110, "EUR", Move::No}, {150, 150, "EUR", Move::No}, {150, 110, "EUR", Move::No}, {110, 150, "EUR", Move::No},
        {110, 120, "EUR", Move::No}},
       {0, 1, 2, 3, 4}},
      {"dated by the bank, before a break it would fit", 0,
       {{200, 150}, {150, 11975, "EUR", Move::No}, {150, 150}, {150, 150}, {11975, 11975}}, {0, 1, 2, 3, 4}},
      // Dated as our exports date one, but nothing marks them ours: they may have come
      // back before their place, never after it, and 5 stays.
      {"the same dated as our exports date one", 0,
       {{100, 110, "EUR", Move::Later}, {150, 150, "EUR", Move::Later}, {150, 110, "EUR", Move::Later},
        {110, 150, "EUR", Move::Later}, {110, 120, "EUR", Move::Later}},
       {0, 1, 2, 3, 4}},
      {"dated back, nothing marking it ours: into the break it fits", 0,
       {{200, 150}, {150, 11975, "EUR", Move::Later}, {150, 150}, {150, 150}, {11975, 11975}}, {0, 2, 3, 1, 4}},
      // All of them ours: the bank's days are lost, and 5 goes where its balances fit.
      {"the same, all of them our export", 0, {{100, 110}, {150, 150}, {150, 110}, {110, 150}, {110, 120}},
       {0, 3, 1, 2, 4}},
      // Our export dates a statement by an entry booked after the next statement's
      // day: it comes back after its place, and moves back before the break it fits.
      {"dated forward by an export: back into the break it fits", 0,
       {{95, 105, "EUR", Move::No}, {110, 115, "EUR", Move::No}, {105, 110}, {115, 120, "EUR", Move::No}}, {0, 2, 1, 3}},
      {"dated forward, nothing marking it ours", 0,
       {{95, 105, "EUR", Move::No}, {110, 115, "EUR", Move::No}, {105, 110, "EUR", Move::Later},
        {115, 120, "EUR", Move::No}},
       {0, 1, 2, 3}},
      {"dated forward, the bank's own", 0,
       {{95, 105, "EUR", Move::No}, {110, 115, "EUR", Move::No}, {105, 110, "EUR", Move::No}, {115, 120, "EUR", Move::No}},
       {0, 1, 2, 3}},
      // The account's chain closes on itself (100 -> 115, 115 -> 115 quiet, 115 ->
      // 100) and the first statement, dated forward by an entry booked late, came
      // back last: the balances chain either way, and it moves first only where its
      // opening's day or its number puts it first and neither says otherwise.
      {"a chain that closes on itself: first by its opening's earlier day", 0,
       {{11500, 11500, "EUR", Move::Either, "2024-03-01", "00000"},
        {11500, 10000, "EUR", Move::Either, "2024-03-02", "00000"},
        {10000, 11500, "EUR", Move::Either, "2024-02-29", "00000"}},
       {2, 0, 1}},
      {"the same, opened on one day: first by its number", 0,
       {{11500, 11500, "EUR", Move::Either, "2024-03-01", "2"},
        {11500, 10000, "EUR", Move::Either, "2024-03-03", "3"},
        {10000, 11500, "EUR", Move::Either, "2024-03-01", "1"}},
       {2, 0, 1}},
      {"the same, its day and its number disagreeing", 0,
       {{11500, 11500, "EUR", Move::Either, "2024-03-01", "2"},
        {11500, 10000, "EUR", Move::Either, "2024-03-02", "3"},
        {10000, 11500, "EUR", Move::Either, "2024-02-29", "4"}},
       {0, 1, 2}},
      {"the same without a day or a number", 0,
       {{11500, 11500}, {11500, 10000}, {10000, 11500}}, {0, 1, 2}},
      {"the same, the bank's own", 0,
       {{11500, 11500, "EUR", Move::No, "2024-03-01"},
        {11500, 10000, "EUR", Move::No, "2024-03-02"},
        {10000, 11500, "EUR", Move::No, "2024-02-29"}},
       {0, 1, 2}},
      {"the same, nothing marking it ours", 0,
       {{11500, 11500, "EUR", Move::Later, "2024-03-01"},
        {11500, 10000, "EUR", Move::Later, "2024-03-02"},
        {10000, 11500, "EUR", Move::Later, "2024-02-29"}},
       {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<size_t> order;
    for (const size_t k : c.order) order.push_back(c.quiet + k);
    const int64_t at = c.given.front().opening ? *c.given.front().opening : 0;
    EXPECT_EQ(run(c.quiet, at, c.given), ids(c.quiet, order));
  }
  // Further off than the chain looks: the statement stays by its day.
  std::vector<Given> far = {{200, 150}, {150, 11975}};
  for (size_t k = 0; k < tallymar::AccountChain::kReach + 2; ++k) far.push_back({150, 150});
  far.push_back({11975, 11975});
  std::vector<size_t> asGiven(far.size());
  for (size_t k = 0; k < far.size(); ++k) asGiven[k] = k;
  EXPECT_EQ(run(0, 0, far), asGiven);
}

// Balances made afresh per day, which name no file, and rows that keep the file
// they came from: the rows fall to the day they are valued on, whatever the
// order of the days' balances.
TEST_F(StatementsTest, RowsWhoseSourceNoBalanceNamesGoByTheirDays) {
  const Stored days{"", "061"}, read{"a.sta", "061"};
  balance(days, "PRCD", 200, "2024-03-01", "");
  balance(days, "CLBD", 203, "2024-03-01", "");
  balance(days, "PRCD", 100, "2023-03-02", "");
  balance(days, "CLBD", 90, "2023-03-02", "");
  row(read, -10, "2023-03-02", "7");
  row(read, 3, "2024-03-01", "7");
  EXPECT_EQ(seen(true), (std::vector<Seen>{{100, 90, 1}, {200, 203, 1}}));
}

// Statements of one account and day read from two files, the later one's file
// first, or from one file in the reverse order: each day in its chain.
TEST_F(StatementsTest, StatementsOfOneDayStandInTheirChainWhereverTheyWereStored) {
  const struct {
    const char* label;
    Stored first, second;  // stored in this order: second 110 -> 115, then first 100 -> 110
  } cases[] = {
      {"two files", {"b.sta", "00001/001"}, {"a.sta", "00001/002"}},
      {"two files, one number for all", {"b.sta", "0"}, {"a.sta", "0"}},
      {"one file, the higher number first", {"a.xml", "130"}, {"a.xml", "131"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(RIVIruFUNCT::DataSetFile());
    createDataSet();
    balance(c.second, "PRCD", 110, "2023-01-02");
    row(c.second, 5, "2023-01-02");
    balance(c.second, "CLBD", 115, "2023-01-02");
    balance(c.first, "PRCD", 100, "2023-01-01");
    row(c.first, 10, "2023-01-02");
    balance(c.first, "CLBD", 110, "2023-01-02");
    EXPECT_EQ(seen(), (std::vector<Seen>{{100, 110, 1}, {110, 115, 1}}));
    tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), false);
    EXPECT_DOUBLE_EQ(lookup.accountAt("NL01BANK0000000001", "2023-01-03"), 115);
  }
}

// A report without balances read from another file is a statement of its own day,
// even where a statement of another day has its number; rows that name the file of
// their balances stay with them.
TEST_F(StatementsTest, AReportFromAnotherFileIsAStatementOfItsOwnDay) {
  const struct {
    const char* label;
    Stored first, second, report;
  } cases[] = {
      {"numbered statements", {"s.sta", "00001/001"}, {"s.sta", "00001/002"}, {"r.sta", "00001/001"}},
      {"one number for all", {"s.sta", "0"}, {"s.sta", "0"}, {"r.sta", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(RIVIruFUNCT::DataSetFile());
    createDataSet();
    balance(c.first, "PRCD", 100, "2023-01-01");
    balance(c.first, "CLBD", 110, "2023-01-02");
    balance(c.second, "PRCD", 110, "2023-01-02");
    balance(c.second, "CLBD", 115, "2023-01-03");
    row(c.first, 10, "2023-01-02");
    row(c.second, 5, "2023-01-03");
    row(c.report, 7, "2023-01-04");
    EXPECT_EQ(seen(), (std::vector<Seen>{{100, 110, 1}, {110, 115, 1}, {115, 122, 1}}));
    EXPECT_EQ(seen(true), (std::vector<Seen>{{100, 110, 1}, {110, 115, 1}, {115, 122, 1}}));
  }
}

// The exports read each row's statement from one place: the run table the lookup
// makes, in the order the lookup writes the statements.
TEST_F(StatementsTest, EachRowNamesItsStatementsPlace) {
  const Stored first{"a.sta", "0"};
  balance(first, "PRCD", 100, "2024-01-01");
  row(first, 10, "2024-01-01");
  balance(first, "CLBD", 110, "2024-01-01");
  balance(first, "PRCD", 110, "2024-01-02");
  row(first, 5, "2024-01-02");
  row(first, 1, "2024-01-02");
  balance(first, "CLBD", 116, "2024-01-02");
  tallymar::BalanceLookup lookup(RIVIruFUNCT::DataSetFile(), false);
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(RIVIruFUNCT::DataSetFile(), false));
  const std::string expression = tallymar::createStatementOrder(db, lookup);
  auto st = db.prepare("SELECT rowid, " + expression + " FROM Transactions ORDER BY rowid");
  std::vector<int64_t> ordinals;
  while (st.step()) {
    ordinals.push_back(st.integer(1));
    EXPECT_EQ(lookup.statementOf(st.integer(0)), st.integer(1));
  }
  EXPECT_EQ(ordinals, (std::vector<int64_t>{1, 2, 2}));
  EXPECT_DOUBLE_EQ(lookup.at(lookup.statements()[1], "2024-01-03"), 116);
  // Asked by its number, the statement of that day answers.
  EXPECT_DOUBLE_EQ(lookup.at("NL01BANK0000000001", "0", "2024-01-02"), 110);
  EXPECT_DOUBLE_EQ(lookup.at("NL01BANK0000000001", "0", "2024-01-01"), 100);
}

namespace {

// The division of the data set as its scratch store holds it, every table in order,
// made holding at most `rowsInMemory` waiting rows in memory.
std::string divided(size_t rowsInMemory) {
  tallymar::db::Connection data;
  if (!data.open(RIVIruFUNCT::DataSetFile(), false)) return "cannot open the data set";
  tallymar::db::Connection store = tallymar::db::OpenScratchDatabase();
  tallymar::DivideStoredStatements(data, store, false, rowsInMemory);
  std::string out;
  for (const char* table : {"stmt", "bal", "runs", "agg", "days", "ncur"}) {
    out += std::string("== ") + table + "\n";
    auto st = store.prepare(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2");
    while (st.step()) {
      for (int c = 0; c < st.columnCount(); ++c) out += st.text(c) + "|";
      out += "\n";
    }
  }
  return out;
}

std::string dayAfter(const char* first, int days) {
  return tallymar::formatIsoDate(tallymar::addDays(*tallymar::parseIsoDate(first), days));
}

// A statement of `s` on the k-th day from 2024-01-01 opening at `opening`, of
// `rows` rows (an even number) of +1.00 and -0.50 in turn: it closes rows / 4 higher.
void statementOfDay(const Stored& s, int k, double opening, int rows) {
  const std::string day = dayAfter("2024-01-01", k);
  balance(s, "PRCD", opening, day.c_str());
  for (int r = 0; r < rows; ++r) row(s, r % 2 ? -0.5 : 1, day.c_str());
  balance(s, "CLBD", opening + rows / 4.0, day.c_str());
}

}  // namespace

// Rows wait for their statement until a later day shows where it ends. Where the
// days never show it (a file's second month stored before its first, balances
// without dates, two files' rows taking turns) or a statement is long, the rows that do not fit in the
// division's memory wait in its scratch store: the statements come out the same
// whatever it may hold, and right.
TEST_F(StatementsTest, RowsThatWaitLongDivideTheSameInMemoryAndInTheScratchStore) {
  const struct {
    const char* label;
    void (*fill)();
    std::vector<Seen> expected;  // empty: not checked beyond the same division
  } cases[] = {
      {"a file's later days stored before its earlier ones, every statement numbered 0",
       [] {
         const Stored s{"a.sta", "0"};
         for (int k = 20; k < 40; ++k) statementOfDay(s, k, 100 + 15 * k, 60);
         for (int k = 0; k < 20; ++k) statementOfDay(s, k, 100 + 15 * k, 60);
       },
       [] {
         std::vector<Seen> all;
         for (int k = 0; k < 40; ++k) all.push_back({100.0 + 15 * k, 115.0 + 15 * k, 60});
         return all;
       }()},
      {"a statement of more entries than the division holds at once",
       [] {
         const Stored s{"a.sta", "0"};
         statementOfDay(s, 0, 100, 3000);
         statementOfDay(s, 1, 850, 60);
         statementOfDay(s, 2, 865, 60);
       },
       {{100, 850, 3000}, {850, 865, 60}, {865, 880, 60}}},
      {"two files' rows taking turns, balances without dates, by value day, a report after",
       [] {
         const Stored a{"a.sta", "0"}, b{"b.sta", "0"}, undated{"c.sta", "0"}, days{"", "7"}, valued{"d.sta", "7"};
         for (int k = 0; k < 30; ++k) {
           const std::string day = dayAfter("2024-03-01", k);
           balance(a, "PRCD", 10 * k, day.c_str());
           balance(a, "CLBD", 10 * k + 10, day.c_str());
           balance(b, "PRCD", -5 * k, day.c_str());
           balance(b, "CLBD", -5 * k - 5, day.c_str());
           balance(undated, "PRCD", 3 * k, "");
           balance(undated, "CLBD", 3 * k + 3, "");
           balance(days, "PRCD", 2 * k, day.c_str(), "");
           balance(days, "CLBD", 2 * k + 2, day.c_str(), "");
           for (int r = 0; r < 40; ++r) {
             row(a, r % 2 ? -1 : 1.5, day.c_str());
             row(b, r % 2 ? 0.5 : -0.75, day.c_str());
             row(undated, r % 2 ? -0.25 : 0.4, day.c_str());
             row(valued, r % 2 ? -0.1 : 0.2, day.c_str(), "");
           }
         }
         row(a, 4, "2024-04-01");
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(RIVIruFUNCT::DataSetFile());
    createDataSet();
    c.fill();
    if (!c.expected.empty()) {
      EXPECT_EQ(seen(), c.expected);
    }
    const std::string inMemory = divided(tallymar::kDivisionRowsInMemory);
    ASSERT_NE(inMemory.find("== agg\n0|"), std::string::npos) << inMemory;
    for (size_t rowsInMemory : {0, 1, 7, 1500}) {
      SCOPED_TRACE(rowsInMemory);
      EXPECT_EQ(divided(rowsInMemory), inMemory);
    }
  }
}

namespace {

// A statement dated as our exports date one: opened the day before its first entry
// (or on it, as our OFX export opens one) and closed on its last; or closed on its
// last without an opening. The bank's own dating of a statement is not that.
TEST(StatementRules, AStatementDatedAsOurExportsDateOneIsToldByItsEntriesDays) {
  const struct {
    const char* opened;
    const char* closed;
    bool dated;
  } cases[] = {
      {"2024-02-29", "2024-03-03", true},              // the day before the first entry (a leap day)
      {"2024-03-01", "2024-03-03", true},              // the first entry's own day
      {"2024-03-01T00:00:00", "2024-03-03T00:00:00", true},  // times after the day
      {"", "2024-03-03", true},                        // no opening
      {"", "", false},                                 // no balances at all
      {"2024-02-28", "2024-03-03", false},             // two days before
      {"2024-02-29", "2024-03-04", false},             // closed after the last entry
      {"2024-02-29", "2024-03-02", false},             // closed before it
  };
  for (const auto& c : cases)
    EXPECT_EQ(tallymar::DatedAsOurExportsDate(c.opened, c.closed, "2024-03-01", "2024-03-03"), c.dated)
        << c.opened << " " << c.closed;
}

}  // namespace
