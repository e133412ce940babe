#pragma once
// One small data set shared by the analysis tests: two accounts, several statements,
// both directions, detail rows, duplicates inside and outside the day limit, foreign
// and invalid counter-party IBANs, a name with an apostrophe. The expected results
// in the tests are worked out by hand from these rows.
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/pelterix.h"
#include "store/database/db.h"
#include "store/program/modules.h"
#include "support/test_support.h"

namespace tallymar::test {

inline const std::string kAccountA = "NL91ABNA0417164300";
inline const std::string kAccountB = "BE68539007547034";
inline const std::string kJansen = "NL02ABNA0123456789";          // valid
inline const std::string kJansenLower = "nl02abna0123456789";     // lower case: fails the check
inline const std::string kOBrien = "GB29NWBK60161331926819";      // foreign, valid
inline const std::string kXander = "NL91ABNA0417164301";          // one digit wrong
inline const std::string kMueller = "DE89370400440532013000";     // foreign, valid
inline const std::string kBlanks = "NL91 ABNA 0417 1643 00";      // valid digits, written with blanks

// UI text n reads "T<n>", so every title and verdict shows which texts it used.
class AnalysesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    UseNumberedTexts();
  }

  // The sixteen transactions of the shared data set.
  static void fillTransactions() {
    createDataSet();
    static const char* kColumns[] = {"StmtIBAN",   "StmtElctrncSeqNb", "StmtId",    "BookgDt",   "ValDt",
                                     "Amt",        "CdtDbtInd",        "Details",   "AmtDtlsAmt", "PartyNm",
                                     "PartyIBAN",  "Ustrd",            "RmtInfRef", "StmtCcy"};
    const char* A = kAccountA.c_str();
    const char* B = kAccountB.c_str();
    const char* J = kJansen.c_str();
    const char* Jl = kJansenLower.c_str();
    const char* O = kOBrien.c_str();
    const char* X = kXander.c_str();
    const char* D = kMueller.c_str();
    const char* S = kBlanks.c_str();
    const char* N = nullptr;  // NULL
    const std::vector<std::vector<const char*>> rows = {
        // r1, r2: a debit pair 15 days apart
        {A, "1", "1", "2024-01-02", "2024-01-02", "100.00", "DBIT", N, N, "Jansen BV", J, "Factuur 2024-001", N, "EUR"},
        {A, "1", "1", "2024-01-17", "2024-01-18", "100.00", "DBIT", N, N, "Jansen B.V.", J, "Factuur 2024-01", N, "EUR"},
        // r3, r4: a credit pair without descriptions, 25 days apart
        {A, "2", "2", "2024-02-05", "2024-02-05", "250.00", "CRDT", N, N, "O'Brien Ltd", O, "", "RF18539007547034", "EUR"},
        {A, "2", "2", "2024-03-01", "2024-02-29", "250.00", "CRDT", N, N, "O'Brien Ltd", O, "", "RF18539007547035", "EUR"},
        // r5, r6: a debit pair 14 calendar days apart, across the change to summer time
        {A, "3", "3", "2024-03-25", "2024-03-25", "75.50", "DBIT", N, N, "Xander", X, "Huur maart", N, "EUR"},
        {A, "3", "3", "2024-04-08", "2024-04-08", "75.50", "DBIT", N, N, "Xander", X, "Huur april", N, "EUR"},
        // r7, r8: two detail rows of one entry: same entry amount, own detail amounts
        {A, "3", "3", "2024-03-20", "2024-03-20", "300.00", "DBIT", "true", "120.00", "Jansen B.V.", Jl, "Batch deel 1", N, "EUR"},
        {A, "3", "3", "2024-03-20", "2024-03-20", "300.00", "DBIT", "true", "180.00", "Jansen B.V.", Jl, "Batch deel 2", N, "EUR"},
        {B, "1", "9", "2024-01-05", "2024-01-05", "42.00", "DBIT", N, N, "Mueller GmbH", D, "Contributie", N, "EUR"},
        // r10: below one cent; r11: no booking date, no counter-party
        {B, "1", "9", "2024-01-06", "2024-01-06", "0.004", "CRDT", N, N, "Kas", "", "Rente", N, "EUR"},
        {B, "1", "9", "", "2024-01-07", "5.00", "DBIT", N, N, N, N, N, N, "EUR"},
        // r12, r13: a same-day pair with an empty IBAN; r14, r15: a pair without IBAN
        {B, "2", "10", "2024-04-01", "2024-04-01", "60.00", "DBIT", N, N, "Kas", "", "Opname", N, "EUR"},
        {B, "2", "10", "2024-04-01", "2024-04-02", "60.00", "DBIT", N, N, "KAS", "", "Opname", N, "EUR"},
        {B, "2", "10", "2024-04-03", "2024-04-03", "60.00", "DBIT", N, N, "Kas", N, "Opname", N, "EUR"},
        {B, "2", "10", "2024-04-04", "not a date", "60.00", "DBIT", N, N, "Kas", N, "Opname", N, "EUR"},
        {B, "2", "10", "2024-04-05", "2024-04-05", "15.00", "DBIT", N, N, "Spatie", S, "Test", N, "EUR"},
    };
    for (const auto& row : rows) {
      std::map<std::string, std::string> columns;
      for (size_t i = 0; i < row.size(); ++i)
        if (row[i]) columns[kColumns[i]] = row[i];
      addTransaction(columns);
    }
  }

  // A card statement: payees without a counter-account, some stored with none
  // (NULL) and some with an empty one; one payee written in two cases, in both
  // forms; two payees with one amount; rows without a name, in both forms; and one
  // account used under two names and without one.
  static void fillCardPayments() {
    createDataSet();
    struct Row {
      const char* date;
      const char* name;  // nullptr: no name stored
      const char* iban;  // nullptr: no counter-account stored
      const char* amount;
      const char* direction;
    } rows[] = {
        {"2019-01-03", "ALBERT HEIJN 1016", nullptr, "5.97", "DBIT"},
        {"2019-01-03", "Albert Heijn 1016", "", "5.97", "DBIT"},
        {"2019-01-04", "Albert Heijn 1016", nullptr, "5.97", "DBIT"},
        {"2019-01-05", "ZO VITAL", nullptr, "1.00", "DBIT"},
        {"2019-01-05", "TEST *SERVICES", nullptr, "1.00", "DBIT"},
        {"2019-01-20", "Zo Vital", "", "1.00", "DBIT"},
        {"2019-02-01", "SHELL A2", nullptr, "34.50", "DBIT"},
        {"2019-02-02", nullptr, nullptr, "2.00", "DBIT"},
        {"2019-02-03", "", "", "2.00", "DBIT"},
        {"2019-02-04", "Kiosk", "", "2.00", "DBIT"},
        {"2019-01-10", "Jansen BV", kJansen.c_str(), "100.00", "CRDT"},
        {"2019-02-10", "Jansen B.V.", kJansen.c_str(), "100.00", "CRDT"},
        {"2019-02-11", nullptr, kJansen.c_str(), "3.00", "DBIT"},
    };
    for (const Row& r : rows) {
      std::map<std::string, std::string> columns{{"StmtIBAN", kAccountA}, {"BookgDt", r.date},
                                                 {"Amt", r.amount},       {"CdtDbtInd", r.direction},
                                                 {"StmtCcy", "EUR"}};
      if (r.name) columns["PartyNm"] = r.name;
      if (r.iban) columns["PartyIBAN"] = r.iban;
      addTransaction(columns);
    }
  }
};

// The rows of a query over the data set, every value as the database's own text
// (NULL as the empty text).
inline std::vector<std::vector<std::string>> queryRows(const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  tallymar::db::Connection db;
  if (!db.open(RIVIruFUNCT::DataSetFile(), /*create=*/false)) return rows;
  auto st = db.prepare(sql);
  while (st.step()) {
    std::vector<std::string> row;
    for (int c = 0; c < st.columnCount(); ++c) row.push_back(st.text(c));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The counter-party lists each as one plain query over the whole data set, the
// database forming the groups: what a list must agree with, apart from the
// departures each test names.
inline const std::string kChosenAmountSql = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";
inline const std::string kTotalsQuery =
    "SELECT PartyIBAN, MIN(UPPER(PartyNm)) AS PartyNm, COUNT(PartyIBAN) AS LineCount, SUM(CASE WHEN CdtDbtInd = "
    "'CRDT' THEN " +
    kChosenAmountSql + " ELSE 0 END) AS CashIN, SUM(CASE WHEN CdtDbtInd = 'DBIT' THEN " + kChosenAmountSql +
    " ELSE 0 END) AS CashOUT, SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * " + kChosenAmountSql +
    ") AS Saldo FROM Transactions  GROUP BY PartyIBAN";
inline const std::string kSeveralNamesQuery =
    "SELECT PartyIBAN, count (DISTINCT upper(PartyNM)) as countPartyNM FROM Transactions GROUP BY PartyIBAN HAVING "
    "countPartyNM>1";
inline const std::string kNamesQuery =
    "SELECT UPPER(PartyNM) AS PartyNM, COUNT(DISTINCT PartyIBAN) AS countIBAN, GROUP_CONCAT(DISTINCT PartyIBAN) AS "
    "IBANlijst FROM Transactions  GROUP BY UPPER(PartyNM) ORDER BY countIBAN DESC";
inline const std::string kIBANValuesQuery = "SELECT PartyIBAN FROM Transactions GROUP BY PartyIBAN";
inline std::string duplicatesQuery(const std::string& direction) {
  return "SELECT " + kChosenAmountSql +
         " as amnt, CdtDbtInd, PartyIBAN, Upper(PartyNm) as PartyNm, COUNT(*) AS CountDouble FROM Transactions WHERE "
         "CdtDbtInd = '" +
         direction + "' GROUP BY Amt, PartyIBAN HAVING CountDouble > 1";
}
inline std::string monthPivotQuery() {
  std::string sums;
  for (const auto& month :
       queryRows("SELECT DISTINCT strftime('%Y-%m', BookgDt) AS Maand FROM Transactions  ORDER BY Maand")) {
    const std::string& m = month[0];
    sums += ", SUM(CASE WHEN strftime('%Y-%m', BookgDt) = '" + m + "' AND CdtDbtInd = 'DBIT' THEN -1 * " +
            kChosenAmountSql + " WHEN strftime('%Y-%m', BookgDt) = '" + m + "' AND CdtDbtInd = 'CRDT' THEN " +
            kChosenAmountSql + " ELSE 0 END) AS [" + m + "]";
  }
  sums += ", SUM(CASE WHEN CdtDbtInd = 'DBIT' THEN -1 * " + kChosenAmountSql + " ELSE " + kChosenAmountSql +
          " END) AS Saldo";
  return "SELECT PartyIBAN, MIN(UPPER(PartyNm)) AS PartyNm, CdtDbtInd" + sums +
         " FROM Transactions  GROUP BY PartyIBAN, CdtDbtInd";
}

// A Dataset compared with the expected one, with a readable message.
struct ExpectedDataset {
  std::vector<std::string> heads;
  std::vector<int64_t> types;
  std::vector<std::vector<std::string>> rows;
};
inline std::vector<std::vector<std::string>> rowsOf(const Dataset& ds) {
  std::vector<std::vector<std::string>> rows;
  for (int64_t r = 1; r <= ds.rowcount; ++r) {
    std::vector<std::string> row;
    for (int64_t c = 1; c <= ds.colcount; ++c) row.push_back(ds.GetCell(r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

inline std::vector<std::string> columnOf(const Dataset& ds, int64_t column) {
  std::vector<std::string> cells;
  for (int64_t r = 1; r <= ds.rowcount; ++r) cells.push_back(ds.GetCell(r, column));
  return cells;
}

inline void expectDataset(const Dataset& actual, const ExpectedDataset& expected) {
  EXPECT_EQ(actual.sHead, expected.heads);
  EXPECT_EQ(actual.stype, expected.types);
  EXPECT_EQ(actual.colcount, static_cast<int64_t>(expected.heads.size()));
  ASSERT_EQ(actual.sData.size(), static_cast<size_t>(actual.rowcount * actual.colcount)) << "incomplete last row";
  EXPECT_EQ(rowsOf(actual), expected.rows);
}

// Rows from `from` (counted from 0) on, sorted: for rows whose order the database
// leaves open (equal sort keys).
inline std::vector<std::vector<std::string>> sortedFrom(std::vector<std::vector<std::string>> rows, size_t from) {
  std::sort(rows.begin() + static_cast<std::ptrdiff_t>(std::min(from, rows.size())), rows.end());
  return rows;
}

}  // namespace tallymar::test
