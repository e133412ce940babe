/*
 * Checks how the main filter, a text with an account part and a period part divided by a bar,
 * becomes the conditions of a query. The text sits in the shared sMainFilter, which a test assigns
 * before it calls sGetFilter or boundScopeInForce. MakeMainFilter builds the text from accounts
 * and dates, and RowScope::read takes it apart again into values to bind to placeholders. Row
 * counts over the Transactions table then show that the pasted and the bound form select the same
 * rows.
 */
#include "support/test_support.h"

#include "platform/outcome.h"
#include "store/database/db.h"
#include "store/dataset/generiek.h"
#include "store/dataset/row_scope.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

using namespace tallymar::test;

namespace {

class ScopeFilterTest : public StoreTest {};

// Kind 1 is the whole WHERE clause, kind 2 the accounts joined with " | ", and kind 3 the period
// alone, led by AND so that it can follow a condition the query already has.
TEST_F(ScopeFilterTest, KindsByScope) {
  createDataSet();
  // Kind 2 falls back on this stored list when the filter names no account. It holds four accounts
  // and the filters name at most three, so the result shows which source was used.
  CAMTMT940::SetBANKalgemeen("IBAN", "A | B | C | D");
  const std::string acc = "StmtIBAN IN ('A','B')";
  const std::string date = "(BookgDt BETWEEN '2024-01-01' AND '2024-06-30')";
  struct Case {
    std::string filter;
    std::string kind1, kind2, kind3;
  } cases[] = {
      {"", "", "A | B | C | D", ""},
      {"|", "", "A | B | C | D", ""},
      {acc + "|" + date, " WHERE " + acc + " AND " + date, "A | B", " AND " + date},
      {"StmtIBAN IN ('A')|", " WHERE StmtIBAN IN ('A')", "A", ""},
      {"|" + date, " WHERE " + date, "A | B | C | D", " AND " + date},
      {"StmtIBAN IN ('A','B','C')|", " WHERE StmtIBAN IN ('A','B','C')", "A | B | C", ""},
  };
  for (const auto& c : cases) {
    RIVIruFUNCT::sMainFilter = c.filter;
    EXPECT_EQ(RIVIruFUNCT::sGetFilter(1), c.kind1) << c.filter;
    EXPECT_EQ(RIVIruFUNCT::sGetFilter(2), c.kind2) << c.filter;
    EXPECT_EQ(RIVIruFUNCT::sGetFilter(3), c.kind3) << c.filter;
    for (int other : {0, 4, -1}) EXPECT_EQ(RIVIruFUNCT::sGetFilter(other), "");
  }
}

// With no accounts in the filter, kind 2 is empty without a data set and also while the data set
// has no IBAN stored. Once stored, the text comes back as it stands, even when it is no list of
// accounts.
TEST_F(ScopeFilterTest, KindTwoWithoutDataSetAndForPainData) {
  RIVIruFUNCT::sMainFilter = std::string();
  EXPECT_EQ(RIVIruFUNCT::sGetFilter(2), "");
  createDataSet();
  EXPECT_EQ(RIVIruFUNCT::sGetFilter(2), "");
  CAMTMT940::SetBANKalgemeen("IBAN", "PAIN001");
  EXPECT_EQ(RIVIruFUNCT::sGetFilter(2), "PAIN001");
}

TEST_F(ScopeFilterTest, AQuoteInAnAccountCannotChangeTheQuery) {
  createDataSet();
  addTransaction({{"StmtIBAN", "O'Brien"}, {"BookgDt", "2024-02-01"}});
  addTransaction({{"StmtIBAN", "X"}, {"BookgDt", "2024-02-01"}});
  // The spaces around the first account are trimmed, quotes are doubled, and the dates, given
  // latest first, come out in ascending order: a BETWEEN with its bounds reversed would select
  // nothing.
  RIVIruFUNCT::sMainFilter =
      RIVIruFUNCT::MakeMainFilter({" O'Brien ", "Z') OR ('1'='1"}, false, true, "2024-12-31", "2024-01-01");
  EXPECT_EQ(RIVIruFUNCT::sMainFilter.get(),
            "StmtIBAN IN ('O''Brien','Z'') OR (''1''=''1')|(BookgDt BETWEEN '2024-01-01' AND '2024-12-31')");
  // Only the O'Brien row counts. If the quote in the second account ended its literal, the OR
  // ('1'='1') would let in the row of X as well.
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions" + RIVIruFUNCT::sGetFilter(1)), "1");
  EXPECT_EQ(RIVIruFUNCT::sGetFilter(2), "O'Brien | Z') OR ('1'='1");
  // With the two flags the other way round the accounts passed are left out, and only the bar
  // remains.
  EXPECT_EQ(RIVIruFUNCT::MakeMainFilter({"A", "B"}, true, false, "", ""), "|");
}

// Reads the typed scope from each text form and binds it. Every readable form
// selects, with its values bound, exactly the rows its text form selects pasted into
// SQL; a value of the query's own, bound after the scope's, lands on its placeholder.
TEST_F(ScopeFilterTest, TypedScopeReadsEveryFormAndBindsItsValues) {
  using tallymar::RowScope;
  createDataSet();
  // Four accounts, five dates and two directions make 40 rows, 20 of them debits. Three of the
  // five dates fall in the period, both its bounds included, so each account has 5 debits, 3 of
  // them in the period.
  for (const char* account : {"A", "B", "O'Brien", "Z') OR ('1'='1"})
    for (const char* date : {"2023-12-31", "2024-01-01", "2024-03-15", "2024-06-30", "2024-07-01"})
      for (const char* direction : {"CRDT", "DBIT"})
        addTransaction({{"StmtIBAN", account}, {"BookgDt", date}, {"CdtDbtInd", direction}});
  // A credit, so the debit counts below stay as they are; BETWEEN does not match its NULL date.
  addTransaction({{"StmtIBAN", "A"}, {"CdtDbtInd", "CRDT"}});  // no booking date

  const std::string period = "(BookgDt BETWEEN '2024-01-01' AND '2024-06-30')";
  const std::string quoted = RIVIruFUNCT::MakeMainFilter({"O'Brien", "Z') OR ('1'='1"}, false, true, "2024-06-30",
                                                         "2024-01-01");
  const std::string both = " WHERE StmtIBAN IN (?,?) AND (BookgDt BETWEEN ? AND ?)";
  const std::string periodTerm = " AND (BookgDt BETWEEN ? AND ?)";
  struct Case {
    std::string text;
    RowScope scope;
    std::string where, periodTerm;
    std::vector<std::string> whereValues;
    // For example, the period alone gives 4 accounts times 3 dates, 12; two accounts within the
    // period give 6.
    int64_t debits;  // rows selected with CdtDbtInd "DBIT"
  } cases[] = {
      {"", {}, "", "", {}, 20},
      {"|", {}, "", "", {}, 20},
      {"StmtIBAN IN ('A')|", {{"A"}, false, "", ""}, " WHERE StmtIBAN IN (?)", "", {"A"}, 5},
      {"StmtIBAN IN ('A','B')", {{"A", "B"}, false, "", ""}, " WHERE StmtIBAN IN (?,?)", "", {"A", "B"}, 10},
      {"|" + period, {{}, true, "2024-01-01", "2024-06-30"}, " WHERE (BookgDt BETWEEN ? AND ?)", periodTerm,
       {"2024-01-01", "2024-06-30"}, 12},
      {"StmtIBAN IN ('A','B')|" + period, {{"A", "B"}, true, "2024-01-01", "2024-06-30"}, both, periodTerm,
       {"A", "B", "2024-01-01", "2024-06-30"}, 6},
      {quoted, {{"O'Brien", "Z') OR ('1'='1"}, true, "2024-01-01", "2024-06-30"}, both, periodTerm,
       {"O'Brien", "Z') OR ('1'='1", "2024-01-01", "2024-06-30"}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto scope = RowScope::read(c.text);
    ASSERT_TRUE(scope);
    EXPECT_EQ(*scope, c.scope);
    const tallymar::BoundScope bound = scope->bound();
    EXPECT_EQ(bound.where, c.where);
    EXPECT_EQ(bound.whereValues, c.whereValues);
    EXPECT_EQ(bound.periodTerm, c.periodTerm);
    const std::vector<std::string> periodValues =
        c.scope.period ? std::vector<std::string>{c.scope.from, c.scope.to} : std::vector<std::string>();
    EXPECT_EQ(bound.periodValues, periodValues);

    // The same rows as the text form, also narrowed by a value of the query's own.
    RIVIruFUNCT::sMainFilter = c.text;
    EXPECT_EQ(tallymar::boundScopeInForce().where, c.where);
    tallymar::db::Connection db;
    ASSERT_TRUE(db.open(dataSet(), false));
    // An empty scope has no WHERE of its own, so the query's condition must open one instead of
    // joining with AND.
    auto own = db.prepare("SELECT COUNT(*) FROM Transactions" + bound.where + (bound.where.empty() ? " WHERE" : " AND") +
                          " CdtDbtInd = ?");
    // bindWhere returns the index after the scope's last value, and runs before the outer bind
    // because it is its argument. With two accounts and a period it fills 1 to 4, and "DBIT" goes
    // to 5.
    own.bind(bound.bindWhere(own), "DBIT");
    ASSERT_TRUE(own.step());
    EXPECT_EQ(own.integer(0), c.debits);
    const std::string pasted = RIVIruFUNCT::sGetFilter(1);
    EXPECT_EQ(std::to_string(c.debits),
              queryValue("SELECT COUNT(*) FROM Transactions" + pasted + (pasted.empty() ? " WHERE" : " AND") +
                         " CdtDbtInd = 'DBIT'"));
    auto periodOnly = db.prepare("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN = ?" + bound.periodTerm);
    // Placeholder 1 is the query's own account, so the period starts at 2. The result is the next
    // free index: 4 with a period, 2 without.
    EXPECT_EQ(bound.bindPeriod(periodOnly, 2), 2 + static_cast<int>(bound.periodValues.size()));
    periodOnly.bind(1, "O'Brien");
    ASSERT_TRUE(periodOnly.step());
    // O'Brien has 10 rows in both directions together, and 3 dates times 2 directions, 6, within
    // the period.
    EXPECT_EQ(periodOnly.integer(0), c.scope.period ? 6 : 10);
    EXPECT_EQ(std::to_string(periodOnly.integer(0)),
              queryValue("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN = 'O''Brien'" + RIVIruFUNCT::sGetFilter(3)));
  }
  // A bar inside an account's quotes belongs to the account.
  EXPECT_EQ(RowScope::read(RIVIruFUNCT::MakeMainFilter({"A|B", "C"}, false, true, "2024-01-01", "2024-01-31")),
            (RowScope{{"A|B", "C"}, true, "2024-01-01", "2024-01-31"}));

  // Any other text is refused, in force as well: its values could not be bound.
  for (const std::string& text :
       std::vector<std::string>{"StmtIBAN IN (A)|", "1=1) OR (1=1|", "StmtIBAN IN ('A'|", "StmtIBAN IN ('A') OR 1=1|",
                                "StmtIBAN IN ()|", "StmtIBAN IN ('A',)|", "StmtIBAN IN ('A')|(BookgDt > '2024')",
                                "|" + period + " OR 1=1", "|(BookgDt BETWEEN '2024-01-01')",
                                "StmtIBAN IN ('A')|" + period + "|", "StmtIBAN IN ('A')" + period, "||" + period}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(RowScope::read(text));
    RIVIruFUNCT::sMainFilter = text;
    // A text that cannot be read gives an empty result above but throws here, so a query does not
    // go ahead with the scope dropped.
    EXPECT_THROW(tallymar::boundScopeInForce(), tallymar::Failure);
  }
}

}  // namespace
