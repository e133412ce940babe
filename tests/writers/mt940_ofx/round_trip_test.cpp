// Real statement files imported, exported and imported again: the accounts,
// amounts, directions, dates and balances come back.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/dataset/balance_lookup.h"
#include "store/program/modules.h"
#include "store/values/dates.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"

using namespace tallymar::test;
namespace fs = std::filesystem;

namespace {

enum class Reader { kMt940, kOfx, kCamt };

using Rows = std::vector<std::vector<std::string>>;

// Amount texts with the sign of a zero amount dropped: a zero balance may be
// written as debit or credit.
Rows withoutNegativeZero(Rows rows) {
  for (auto& row : rows)
    for (auto& value : row)
      if (value == "-0.00") value = "0.00";
  return rows;
}

std::string amountText(double value) { return tallymar::formatFixed(value, 2); }

// The MT940 layout of the bank that wrote a file, told by its first line; banks
// without a layout of their own go out in the ING layout, which names account and
// currency in every statement.
int64_t bankLayout(const std::string& content) {
  std::string first = content.substr(0, content.find('\n'));
  if (tallymar::startsWithIgnoreCase(first, "ABNANL2A"))
    return tallymar::containsIgnoreCase(content, "/TRTP/") ? 6 : 2;
  if (tallymar::trim(first) == ":940:") return 3;
  if (tallymar::containsIgnoreCase(first, "F01ASNBNL") || tallymar::containsIgnoreCase(first, "F01SNSBNL")) return 5;
  return 1;
}

}  // namespace

class RoundTripTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Booking dates order and date the exports, so the balances can be checked
    // against the balance lookup of the source data set.
    RIVIruFUNCT::bUSEvalDT = false;
  }

  // A fresh data set in `folder` holding `file`, read as the job would. False when
  // this build does not have the reader yet.
  bool importFile(const fs::path& folder, const fs::path& file, Reader reader) {
    FormatCalls job;
    job.fDatabase = FreshDataSetForReading(folder);
    job.fFile = file;
    switch (reader) {
      case Reader::kMt940: job.ReadMT940(false); break;
      case Reader::kOfx: job.ReadOFX10(); break;
      case Reader::kCamt: job.ReadCAMT053(); break;
    }
    return true;
  }

  void exportTo(const fs::path& out, Reader writer, int64_t layout) {
    CAMTMT940::fBankFiles = std::vector<fs::path>{out};
    ErrorModule::sErrorData.set({});
    writer == Reader::kOfx ? FormatCalls().WriteOFX() : FormatCalls().WriteMT940(layout);
    ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  }

  static Rows transactions(const fs::path& folder, bool withValueDate) {
    return query(std::string("SELECT TRIM(StmtIBAN), CASE WHEN UPPER(CdtDbtInd)='DBIT' THEN 'DBIT' ELSE 'CRDT' END, "
                             "printf('%.2f', CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END), BookgDt") +
                     (withValueDate ? ", COALESCE(NULLIF(ValDt,''), BookgDt)" : "") +
                     " FROM Transactions ORDER BY 1, 2, 3, 4" + (withValueDate ? ", 5" : ""),
                 folder / "data.sqlite");
  }

  static Rows balances(const fs::path& folder) {
    return withoutNegativeZero(
        query("SELECT TRIM(StmtIBAN), Tp, Dt, printf('%.2f', CASE WHEN CdtDbtInd='DBIT' THEN -Amt ELSE Amt END) "
              "FROM Balansen ORDER BY rowid",
              folder / "data.sqlite"));
  }

  // The balance rows that reading the export back must give: per statement of the
  // source, in export order, its opening balance from the source's balance lookup
  // and that plus its movements as closing balance. MT940 dates them the day before
  // the first and on the last booking date; the OFX reader stores the closing row
  // first and dates the rows on the earliest and latest booking date. A statement
  // of balances only keeps its own balances' dates.
  Rows expectedBalances(const fs::path& source, bool ofx) {
    RIVIruFUNCT::fappDATA = source;
    tallymar::BalanceLookup lookup(source / "data.sqlite", false);
    tallymar::db::Connection db;
    EXPECT_TRUE(db.open(source / "data.sqlite", false));
    // The first and last booking date of each statement's rows.
    std::map<int64_t, std::pair<std::string, std::string>> dates;
    auto st = db.prepare("SELECT rowid, BookgDt FROM Transactions");
    while (st.step()) {
      auto [it, added] = dates.try_emplace(lookup.statementOf(st.integer(0)), st.text(1), st.text(1));
      it->second.first = std::min(it->second.first, st.text(1));
      it->second.second = std::max(it->second.second, st.text(1));
    }
    Rows expected;
    for (const tallymar::StatementBalances& s : lookup.statements()) {
      const std::string account = tallymar::trim(s.account);
      std::string first = s.openingDate.empty() ? s.day : s.openingDate;
      std::string last = s.closingDate.empty() ? s.day : s.closingDate;
      double opening = s.opening;
      if (s.rows > 0) {
        first = dates.at(s.ordinal).first;
        last = dates.at(s.ordinal).second;
        opening = lookup.at(s, first);
        if (!ofx) first = FormatCalls::sMinusOnedayDATA(first);
      }
      const double closing = opening + s.movements;
      if (ofx) {
        expected.push_back({account, "CLBD", last, amountText(closing)});
        expected.push_back({account, "PRCD", first, amountText(opening)});
      } else {
        expected.push_back({account, "PRCD", first, amountText(opening)});
        expected.push_back({account, "CLBD", last, amountText(closing)});
      }
    }
    return withoutNegativeZero(expected);
  }
};

TEST_F(RoundTripTest, Mt940CorpusFilesComeBackFromTheirBanksLayout) {
  auto dir = corpusDir("mt940");
  if (!dir) GTEST_SKIP() << "no statement corpus";
  for (const fs::path& file : filesIn(*dir)) {
    SCOPED_TRACE(file.filename().string());
    TempDir source, again;
    fs::copy_file(file, source / file.filename().string());
    if (!importFile(source.path(), source / file.filename().string(), Reader::kMt940))
      GTEST_SKIP() << "the MT940 reader is not in this build";
    const int64_t layout = bankLayout(readFile(file));
    const fs::path out = source / "export.sta";
    exportTo(out, Reader::kMt940, layout);
    const Rows before = transactions(source.path(), true);
    const Rows expected = expectedBalances(source.path(), false);

    ASSERT_TRUE(importFile(again.path(), out, Reader::kMt940));
    EXPECT_EQ(tallymar::CurrentJob().messages(), "");
    EXPECT_EQ(transactions(again.path(), true), before);
    EXPECT_EQ(balances(again.path()), expected);
  }
}

TEST_F(RoundTripTest, OfxCorpusFilesComeBack) {
  auto dir = corpusDir("ofx");
  if (!dir) GTEST_SKIP() << "no statement corpus";
  for (const fs::path& file : filesIn(*dir)) {
    const std::string content = readFile(file);
    // Only what the format detection takes for OFX SGML.
    if (content.find(":100") == std::string::npos || content.find(":OFXSGML") == std::string::npos) continue;
    SCOPED_TRACE(file.filename().string());
    TempDir source, again;
    fs::copy_file(file, source / file.filename().string());
    ErrorModule::bIsError = false;
    if (!importFile(source.path(), source / file.filename().string(), Reader::kOfx))
      GTEST_SKIP() << "the OFX reader is not in this build";
    // A file of credit-card or investment statements alone is refused by the
    // reader; any other refusal is a fault.
    const bool notBank = (content.find("CREDITCARDMSGSRSV1") != std::string::npos ||
                          content.find("INVSTMTMSGSRSV1") != std::string::npos) &&
                         content.find("<BANKMSGSRSV1>") == std::string::npos;
    if (ErrorModule::bIsError) {
      EXPECT_TRUE(notBank) << tallymar::join(ErrorModule::Rows(), "\n");
      continue;
    }
    // A file of which nothing was read has nothing to export.
    if (queryValue("SELECT (SELECT COUNT(*) FROM Transactions) + (SELECT COUNT(*) FROM Balansen)",
                   source / "data.sqlite") == "0")
      continue;
    const fs::path out = source / "export.ofx";
    exportTo(out, Reader::kOfx, 0);
    // The export dates transactions by one date, so only the booking date returns.
    const Rows before = transactions(source.path(), false);
    const Rows expected = expectedBalances(source.path(), true);

    ASSERT_TRUE(importFile(again.path(), out, Reader::kOfx));
    EXPECT_EQ(transactions(again.path(), false), before);
    EXPECT_EQ(balances(again.path()), expected);
  }
}

TEST_F(RoundTripTest, CamtFileComesBackThroughMt940) {
  auto dir = corpusDir("camt053");
  if (!dir) GTEST_SKIP() << "no statement corpus";
  // ABN AMRO statement with batches (detail rows). Its stated balances do not agree
  // with its entries, so the balances that come back are the ones the export derives.
  const fs::path file = *dir / "moiristo__camt.xml";
  TempDir source, again;
  fs::copy_file(file, source / "camt.xml");
  if (!importFile(source.path(), source / "camt.xml", Reader::kCamt))
    GTEST_SKIP() << "the CAMT.053 reader is not in this build";
  const fs::path out = source / "export.sta";
  exportTo(out, Reader::kMt940, 1);
  const Rows before = transactions(source.path(), true);
  const Rows expected = expectedBalances(source.path(), false);

  ASSERT_TRUE(importFile(again.path(), out, Reader::kMt940));
  EXPECT_EQ(tallymar::CurrentJob().messages(), "");
  EXPECT_EQ(transactions(again.path(), true), before);
  const Rows after = balances(again.path());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after, expected);
}

// Entries valued before their statement (interest over the past year, a payment
// booked after the year end) stay in the statement the bank booked them in: the
// export writes each entry's value date and booking date in their places, opens
// and closes every statement where the bank does, and reads back the same.
TEST_F(RoundTripTest, BackValuedEntriesKeepTheBanksBalances) {
  std::vector<fs::path> files = {fixture("mt940/back_valued.sta")};
  if (auto dir = corpusDir("mt940")) files.push_back(*dir / "zilverline__sns.txt");
  // Every layout that names the account and the statement (layout 4 names
  // neither, so no reader can take its statements back).
  for (const int64_t layout : {1, 2, 3, 5, 6}) {
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.filename().string() + " in layout " + std::to_string(layout));
      TempDir source, again;
      fs::copy_file(file, source / file.filename().string());
      ASSERT_TRUE(importFile(source.path(), source / file.filename().string(), Reader::kMt940));
      ASSERT_EQ(tallymar::CurrentJob().messages(), "");
      // The bank's balances of every statement, those of balances only too, in file order.
      const Rows banks = withoutNegativeZero(
          query("SELECT Tp, printf('%.2f', CASE WHEN CdtDbtInd='DBIT' THEN -Amt ELSE Amt END) FROM Balansen b "
                "ORDER BY rowid",
                source / "data.sqlite"));
      ASSERT_FALSE(banks.empty());
      const fs::path out = source / "export.sta";
      exportTo(out, Reader::kMt940, layout);
      const Rows before = transactions(source.path(), true);

      ASSERT_TRUE(importFile(again.path(), out, Reader::kMt940));
      EXPECT_EQ(tallymar::CurrentJob().messages(), "");
      EXPECT_EQ(transactions(again.path(), true), before);
      Rows after;
      for (const auto& row : balances(again.path())) after.push_back({row[1], row[3]});
      EXPECT_EQ(after, banks);
      expectStatementsBalance(again / "data.sqlite");
    }
  }
  // The fixture's dates as the bank meant them: valued in the old year and booked
  // in the new one, valued on New Year's day and booked on the statement's day.
  TempDir folder;
  fs::copy_file(files[0], folder / "back_valued.sta");
  ASSERT_TRUE(importFile(folder.path(), folder / "back_valued.sta", Reader::kMt940));
  EXPECT_EQ(query("SELECT StmtId, ValDt, BookgDt FROM Transactions ORDER BY rowid", folder / "data.sqlite"),
            (Rows{{"1/1", "2013-12-30", "2014-01-02"},
                  {"19/1", "2014-01-01", "2014-01-19"},
                  {"19/1", "2014-01-19", "2014-01-19"},
                  {"20/1", "2014-01-22", "2014-01-20"}}));
}

// Names and texts that hold what begins structure in an MT940 file (a message
// end "-" or "-}", a tag, a SWIFT block "{4:" or "}") at every place of the
// 65-character lines the export cuts them into: every layout's export reads back
// with every entry, and the free-text layout keeps the text whole.
TEST_F(RoundTripTest, Mt940ExportOfTextsThatLookLikeStructureReadsBack) {
  const std::string specials[] = {"-}", "-", " -", ":62F:C240101EUR1,00", "{4:", "}", "-XXX", "-}-}-}"};
  constexpr int kRows = 140;  // the special text begins at every place of two lines
  for (const std::string& special : specials) {
    SCOPED_TRACE(special);
    TempDir source;
    FreshDataSetForReading(source.path());
    for (int n = 0; n < kRows; ++n) {
      const std::string text = std::string(static_cast<size_t>(n), 'A') + special;
      addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                      {"BookgDt", "2024-03-05"}, {"ValDt", "2024-03-05"}, {"CdtDbtInd", n % 2 ? "DBIT" : "CRDT"},
                      {"Amt", std::to_string(n + 1)}, {"PartyNm", text}, {"PartyIBAN", "NL39RABO0300065264"},
                      {"Ustrd", text}});
    }
    const std::string sameRows =
        "SELECT CdtDbtInd, printf('%.2f', Amt), BookgDt, ValDt FROM Transactions ORDER BY Amt";
    const Rows before = query(sameRows, source / "data.sqlite");
    ASSERT_EQ(before.size(), static_cast<size_t>(kRows));
    // Every layout that names the account and the statement (layout 4 names
    // neither, and nothing chooses it).
    for (const int64_t layout : {1, 2, 3, 5, 6}) {
      SCOPED_TRACE(layout);
      RIVIruFUNCT::fappDATA = source.path();
      const fs::path out = source / ("export" + std::to_string(layout) + ".sta");
      exportTo(out, Reader::kMt940, layout);
      TempDir again;
      ASSERT_TRUE(importFile(again.path(), out, Reader::kMt940));
      EXPECT_EQ(tallymar::CurrentJob().messages(), "");
      EXPECT_EQ(query(sameRows, again / "data.sqlite"), before);
      if (layout != 2) continue;
      const Rows texts = query("SELECT AddtlNtryInf FROM Transactions ORDER BY Amt", again / "data.sqlite");
      ASSERT_EQ(texts.size(), static_cast<size_t>(kRows));
      for (int n = 0; n < kRows; ++n)
        EXPECT_NE(texts[n][0].find(std::string(static_cast<size_t>(n), 'A') + special), std::string::npos)
            << texts[n][0];
    }
  }
}

// An entry booked in the new year and valued weeks before it (a late payment)
// is written as value date and booking day without its year; reading it back
// books it in the year nearest its value date, in every layout.
TEST_F(RoundTripTest, BookingDaysAcrossTheYearEndKeepTheirYear) {
  TempDir source;
  FreshDataSetForReading(source.path());
  const std::pair<const char*, const char*> entries[] = {
      {"2023-11-15", "2024-01-05"}, {"2023-12-29", "2024-01-02"}, {"2024-01-03", "2023-12-30"}};
  int amount = 1;
  for (const auto& [value, booking] : entries)
    addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"},
                    {"BookgDt", booking}, {"ValDt", value}, {"CdtDbtInd", "CRDT"},
                    {"Amt", std::to_string(amount++)}, {"PartyNm", "Payer"}});
  const std::string dates = "SELECT ValDt, BookgDt FROM Transactions ORDER BY Amt";
  const Rows before = query(dates, source / "data.sqlite");
  for (const int64_t layout : {1, 2, 3, 5, 6}) {
    SCOPED_TRACE(layout);
    RIVIruFUNCT::fappDATA = source.path();
    const fs::path out = source / ("export" + std::to_string(layout) + ".sta");
    exportTo(out, Reader::kMt940, layout);
    TempDir again;
    ASSERT_TRUE(importFile(again.path(), out, Reader::kMt940));
    EXPECT_EQ(query(dates, again / "data.sqlite"), before);
  }
}
