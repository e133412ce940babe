// Every real MT940 and MT942 file of the shared corpus imports without a message,
// with one Transactions row per statement line and, for MT940, the opening and
// closing balance of every statement; accounts, one amount and one counter-party
// of each file are checked against the file by hand.
#include <gtest/gtest.h>

#include <fstream>

#include "mt940_test_support.h"
#include "platform/number_locale.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"

using namespace tallymar::test;

namespace {

struct Expected {
  size_t accounts;       // distinct accounts, in order of appearance
  const char* first;     // the first and the last of them
  const char* last;
  size_t row;            // a Transactions row (from 0) ...
  const char* amount;    // ... its amount and direction
  const char* direction;
  const char* column;    // ... and where its counter-party stands
  const char* party;
  bool whole;            // the column equals `party` (else: contains it)
};

const std::map<std::string, Expected>& byHand() {
  static const std::map<std::string, Expected> table = {
      // MT940
      {"dovadi__ing_sepa.txt",
       {1, "0654321789", "0654321789", 0, "1.41", "CRDT", "Ustrd", "J. Janssen Factuurnr 123456", false}},
      {"dovadi__triodos_sepa.txt",
       {2, "0666666666", "0999999999", 2, "150.00", "CRDT", "PartyIBAN", "AA99BBBB0555555555", true}},
      {"jejik__abnamro.txt", {1, "517852257", "517852257", 0, "9.00", "DBIT", "Ustrd", "KPN - DIGITENNE", false}},
      {"jejik__sparkasse.txt",
       {1, "87052000/123456789", "87052000/123456789", 0, "20.00", "DBIT", "Ustrd", "Leipziger Strase 257", false}},
      {"libmt94x__ming-ing-provided-example-multiple-messages.txt",
       {1, "NL20INGB0001234567", "NL20INGB0001234567", 0, "15.00", "DBIT", "PartyNm", "ING Testrekening", true}},
      {"php-mt940__Bunq_sample.sta",
       {1, "NL10BUNQ2290325473", "NL10BUNQ2290325473", 3, "75.00", "CRDT", "PartyNm", "SRMF WILLEMS", true}},
      {"wolph-mt940__ASNB_mt940.txt",
       {1, "NL81ASNB9999999999", "NL81ASNB9999999999", 0, "65.00", "DBIT", "PartyIBAN", "NL47INGB9999999999", true}},
      {"wolph-mt940__ing.sta",
       {1, "0001234567", "0001234567", 6, "1.00", "CRDT", "AddtlNtryInf", "Hr S Marechal", false}},
      {"wolph-mt940__sepa_mt9401.sta",
       {20, "50880050/0194774600888", "50880050/0194804000888", 0, "300.00", "CRDT", "Ustrd", "RETOURE", false}},
      {"zilverline__abnamro_structured.txt",
       {1, "123212321", "123212321", 2, "10.00", "DBIT", "PartyNm", "FOOBAR", true}},
      {"zilverline__eu_incasso_foreign_transaction.txt",
       {1, "0001234567", "0001234567", 0, "50.97", "DBIT", "AddtlNtryInf", "Google Ireland Limited", false}},
      {"zilverline__knab_empty.txt", {1, "0123456789", "0123456789", 0, nullptr, nullptr, nullptr, nullptr, false}},
      {"zilverline__knab_two_blocks.txt",
       {1, "0222222222", "0222222222", 1, "1000.00", "CRDT", "Ustrd", "NAAM: BEDRIJF VOF", false}},
      {"zilverline__mt940_iban.txt",
       {1, "NL68INGB0000012345", "NL68INGB0000012345", 0, "192.36", "DBIT", "PartyIBAN", "NL57ABNA0876543211", true}},
      {"zilverline__rabobank.txt",
       {1, "2121.21.211", "2121.21.211", 0, "50.00", "DBIT", "Ustrd", "Incasso deposit Savings Account", false}},
      {"zilverline__rabobank_mt940_structured.txt",
       {1, "NL50RABO0123456789", "NL50RABO0123456789", 0, "127.50", "DBIT", "PartyNm", "Nespresso Nederland B.V.",
        true}},
      {"zilverline__sns.txt",
       {1, "NL16SNSB1234567809", "NL16SNSB1234567809", 1, "15000.00", "CRDT", "PartyNm", "f. spark bedrijf n.v.",
        true}},
      {"zilverline__triodos_iban_2.txt",
       {1, "NL86TRIO07878788778", "NL86TRIO07878788778", 0, "4383.23", "CRDT", "Ustrd", "G-AAAAA N.V.", false}},
      {"zilverline__two_accounts.txt",
       {4, "1567.50.961", "1325.76.155", 2, "250.00", "CRDT", "Ustrd", "Saldo aanvullen", false}},
      {"zilverline__van_lanschot.txt",
       {1, "0878787878", "0878787878", 0, "2716.76", "CRDT", "PartyIBAN", "NL81RABO0444444444", true}},
      // MT942
      {"qoomon__valid-mt942.txt",
       {1, "6-9412771", "6-9412771", 0, "880.00", "DBIT", "Ustrd", "multiline info-info", false}},
      {"wolph-mt940__mBank_mt942.sta",
       {1, "PL29114010810000267002001002", "PL29114010810000267002001002", 0, "0.01", "CRDT", "Ustrd", "JAN NOWAK",
        false}},
      {"wolph-mt940__self-provided_mt942.sta",
       {1, "GJB0291077111", "GJB0291077111", 0, "0.42", "DBIT", "Ustrd", "Costs to MT940 Parsing", false}},
  };
  return table;
}

// What the import's messages say of a file (in numbered texts): nothing, but for
// the reports whose totals disagree with their entries, checked by hand.
std::string notesOf(const std::string& name) {
  static const std::map<std::string, std::string> notes = {
      // three debits of 880,00; the totals speak of 75475 entries of 123,00
      {"qoomon__valid-mt942.txt",
       "T395\nqoomon__valid-mt942.txt, T396 6-9412771, T397 1/1\n:90D:75475USD123, - T398: 3 / USD2640,00\n"
       ":90C:75475USD123, - T398: 0 / USD0,00"},
  };
  const auto it = notes.find(name);
  return it == notes.end() ? std::string() : it->second;
}

// The files that are refused, with why. A parser's own test file: its entry's
// amount is followed by "MCI0", no transaction type, and the file ends without a
// message end in a report whose total (one debit of 2,30) disagrees with its one
// debit of 0,42.
const char* refusalOf(const std::string& name) {
  if (name == "wolph-mt940__self-provided_mt942.sta")
    return "line 7: bedrag / amount '0,42' gevolgd door 'M' in plaats van een transactiesoort";
  return nullptr;
}

// Lines of the file that begin with one of the tags.
size_t linesWithTag(const fs::path& file, std::initializer_list<std::string_view> tags) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) {
    for (auto tag : tags)
      if (line.size() >= 4 && line.compare(0, 4, tag) == 0) ++n;
  }
  return n;
}

class Mt940Corpus : public Mt940Test {
 protected:
  void importAll(const std::string& folder, bool mt942) {
    auto dir = corpusDir(folder);
    if (!dir) GTEST_SKIP() << "shared corpus not present";
    for (const auto& file : filesIn(*dir)) {
      const std::string name = file.filename().string();
      SCOPED_TRACE(name);
      // a fresh data set and job state per file
      RIVIruFUNCT::fappDATA = home() / name;
      fs::create_directories(RIVIruFUNCT::fappDATA);
      createDataSet();
      tallymar::CurrentJob().keepNotes(0);
      tallymar::CurrentJob().run().sIBANread.clear();
      UseNumberedTexts();
      importFile(file, mt942);
      if (const char* refusal = refusalOf(name)) {
        EXPECT_TRUE(outcome.failed());
        EXPECT_NE(errors().find(refusal), std::string::npos) << errors();
        EXPECT_TRUE(transactions().empty());
        continue;
      }

      EXPECT_EQ(errors(), notesOf(name));
      const auto rows = transactions();
      EXPECT_EQ(rows.size(), linesWithTag(file, {":61:"}));
      EXPECT_EQ(queryValue("SELECT count(*) FROM Balansen WHERE Tp = 'PRCD'"),
                std::to_string(mt942 ? 0 : linesWithTag(file, {":60F", ":60M"})));
      EXPECT_EQ(queryValue("SELECT count(*) FROM Balansen WHERE Tp = 'CLBD'"),
                std::to_string(mt942 ? 0 : linesWithTag(file, {":62F", ":62M"})));

      auto it = byHand().find(name);
      if (it == byHand().end()) {
        ADD_FAILURE() << "no hand-checked values for " << name;
        continue;
      }
      const Expected& e = it->second;
      const auto& accounts = tallymar::CurrentJob().run().sIBANread;
      ASSERT_EQ(accounts.size(), e.accounts);
      EXPECT_EQ(accounts.front(), e.first);
      EXPECT_EQ(accounts.back(), e.last);
      EXPECT_EQ(queryValue("SELECT count(DISTINCT StmtIBAN) FROM Balansen"),
                std::to_string(mt942 ? 0 : e.accounts));
      if (!e.amount) {
        EXPECT_TRUE(rows.empty());
        continue;
      }
      ASSERT_LT(e.row, rows.size());
      const Row& row = rows[e.row];
      EXPECT_EQ(tallymar::formatFixed(tallymar::parseDouble(row.at("Amt")).value_or(-1), 2), e.amount);
      EXPECT_EQ(row.at("CdtDbtInd"), e.direction);
      if (e.whole) EXPECT_EQ(row.at(e.column), e.party);
      else EXPECT_NE(row.at(e.column).find(e.party), std::string::npos) << row.at(e.column);
    }
  }
};

TEST_F(Mt940Corpus, Mt940FilesImport) { importAll("mt940", false); }

// The real files that close their last message with "-" read the same rows and
// balances without that line: the end of the file then ends the message. A file
// that ends right at a closing line reads alike where nothing of it can be
// missing (it ends with its line break, or its amount writes every decimal) or
// its statement adds up. Only a closing amount that may have been cut short (no
// line break, fewer decimals than its currency has) and leaves its statement not
// adding up shows a cut file, and is refused. A file in SWIFT envelopes whose
// last block lacks its "-}" was cut, and is refused.
TEST_F(Mt940Corpus, LastMessageEndMayBeMissing) {
  auto dir = corpusDir("mt940");
  if (!dir) GTEST_SKIP() << "shared corpus not present";
  int trimmed = 0, refused = 0, enveloped = 0;
  for (const auto& file : filesIn(*dir)) {
    const std::string whole = readFile(file);
    size_t end = whole.find_last_not_of("\r\n\x1a \t");
    if (end == std::string::npos) continue;
    const size_t lineStart = whole.find_last_of("\r\n", end) + 1;  // 0 when npos
    const std::string last = whole.substr(lineStart, end + 1 - lineStart);
    if (last != "-" && !last.starts_with("-}")) continue;
    SCOPED_TRACE(file.filename().string());
    ++trimmed;
    const size_t lineBefore = whole.find_last_not_of("\r\n", lineStart - 1);
    const size_t lineBeforeStart = whole.find_last_of("\r\n", lineBefore) + 1;
    const bool endsAtClosing = whole.compare(lineBeforeStart, 4, ":62F") == 0 ||
                               whole.compare(lineBeforeStart, 4, ":62M") == 0;
    auto readOf = [&](const std::string& text) {
      TearDown();
      SetUp();
      importText(text, false, "corpus.sta");
      std::vector<std::string> read;
      for (const char* sql : {"SELECT count(*), total(Amt), group_concat(CdtDbtInd) FROM Transactions",
                              "SELECT count(*), total(Amt), group_concat(Tp || CdtDbtInd) FROM Balansen"})
        read.push_back(tallymar::join(query(sql)[0], "|"));
      return read;
    };
    const std::vector<std::string> expected = readOf(whole);
    ASSERT_EQ(errors(), "");
    // Whether the last statement adds up, and how many decimals its closing amount writes.
    bool lastAddsUp = true;
    const auto lastStatement = query("SELECT StmtIBAN, StmtId FROM Balansen ORDER BY rowid DESC LIMIT 1");
    for (const StatementEquation& e : statementEquations())
      if (!lastStatement.empty() && e.account == lastStatement[0][0] && e.statement == lastStatement[0][1])
        lastAddsUp = e.holds();
    const std::string closingLine = whole.substr(lineBeforeStart, lineBefore + 1 - lineBeforeStart);
    const size_t comma = closingLine.rfind(',');
    const bool allDecimals = comma != std::string::npos && closingLine.size() - comma - 1 >= 2;
    const std::string cutMessage = "the file ends right at the closing balance of a statement that does not add up";
    if (last.starts_with("-}")) {
      // An envelope's block that does not close was cut.
      ++enveloped;
      readOf(whole.substr(0, lineStart));
      EXPECT_NE(errors().find("the file ends in a message whose block \"{4:\" is not closed by \"-}\""),
                std::string::npos)
          << errors();
      EXPECT_TRUE(transactions().empty());
      EXPECT_TRUE(balances().empty());
      continue;
    }
    // Without its "-", the file ends with the closing line's break: read alike.
    EXPECT_EQ(readOf(whole.substr(0, lineStart)), expected);
    EXPECT_EQ(errors(), "");
    if (!endsAtClosing) continue;
    // Without that break as well: read alike where the amount writes every decimal
    // or the statement adds up; else the amount may have been cut, and it is refused.
    const std::vector<std::string> withoutBreak = readOf(whole.substr(0, lineBefore + 1));
    if (allDecimals || lastAddsUp) {
      EXPECT_EQ(withoutBreak, expected);
      EXPECT_EQ(errors(), "");
    } else {
      ++refused;
      EXPECT_NE(errors().find(cutMessage), std::string::npos) << errors();
    }
    // The closing amount a decimal short: its statement no longer adds up.
    if (comma != std::string::npos && comma + 1 < closingLine.size() && closingLine.back() != '0') {
      ++refused;
      readOf(whole.substr(0, lineBefore));
      EXPECT_NE(errors().find(cutMessage), std::string::npos) << errors();
      EXPECT_TRUE(transactions().empty());
    }
  }
  EXPECT_GT(trimmed, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(enveloped, 0);
}

// A file of an end-of-day statement followed by the day's interim report, or the
// other way round, reads every entry of both: each message is read as what it is,
// whichever format found the file.
TEST_F(Mt940Corpus, StatementsAndReportsInOneFile) {
  auto statements = corpusDir("mt940");
  auto reports = corpusDir("mt942");
  if (!statements || !reports) GTEST_SKIP() << "shared corpus not present";
  const fs::path statement = *statements / "zilverline__sns.txt";
  for (const auto& report : filesIn(*reports)) {
    if (refusalOf(report.filename().string())) continue;
    SCOPED_TRACE(report.filename().string());
    const size_t entries = linesWithTag(statement, {":61:"}) + linesWithTag(report, {":61:"});
    const std::string parts[] = {readFile(statement), readFile(report)};
    for (const bool reportFirst : {false, true}) {
      for (const bool foundAsMt942 : {false, true}) {
        TearDown();
        SetUp();
        importText(reportFirst ? parts[1] + "\n" + parts[0] : parts[0] + "\n" + parts[1], foundAsMt942,
                   "both.sta");
        EXPECT_TRUE(outcome.done()) << errors();
        EXPECT_EQ(transactions().size(), entries);
        EXPECT_EQ(queryValue("SELECT count(*) FROM Balansen"), std::to_string(linesWithTag(statement, {":60F", ":62F"})));
        expectStatementsBalance();
      }
    }
  }
}

TEST_F(Mt940Corpus, Mt942FilesImport) { importAll("mt942", true); }

}  // namespace
