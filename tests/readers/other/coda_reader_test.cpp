#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "reader_fixture.h"
#include "support/coda_records.h"

using namespace tallymar::test;
using namespace tallymar::test::coda;

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string header() { return record({{1, "0"}, {6, "010124"}, {61, "GKCCBEBB"}, {128, "2"}}); }
std::string oldBalance(const std::string& account, const std::string& structure = "2") {
  return record({{1, "1"}, {2, structure}, {3, "004"}, {6, account}, {43, "0"}, {44, "000000001000000"},
                 {59, "311223"}, {65, "ACME NV"}, {126, "077"}});
}
std::string movement(const std::string& communication, const std::string& sign = "0",
                     const std::string& amount = "000000000010000", const std::string& valueDate = "020124",
                     const std::string& entryDate = "030124") {
  return record(
      {{1, "21"}, {3, "00010000"}, {32, sign}, {33, amount}, {48, valueDate}, {63, communication}, {116, entryDate}});
}
std::string part2(const std::string& communication) {
  return record({{1, "22"}, {11, communication}, {99, "BBRUBEBB"}});
}
std::string part3(const std::string& account, const std::string& name, const std::string& communication = "") {
  return record({{1, "23"}, {11, account}, {48, name}, {83, communication}});
}
std::string info(const std::string& structure, const std::string& text) {
  return record({{1, "31"}, {40, structure}, {41, text}});
}
std::string newBalance(const std::string& number = "005") {
  return record({{1, "8"}, {2, number}, {42, "1"}, {43, "000000000250000"}, {58, "040124"}});
}

class CodaReaderTest : public ReaderTest {
 protected:
  void readCoda(const fs::path& file) { read(tallymar::readers::CodaFormat(), file); }
  // A file of the given records, closed by the trailer that states them unless
  // the last one is a trailer; a last statement whose movements the records leave
  // open gets its new balance record first.
  fs::path codaFile(std::vector<std::string> lines, const std::string& name = "t.cod") {
    if (lines.empty() || !lines.back().starts_with("9")) {
      bool open = false, moved = false;
      for (const std::string& line : lines) {
        if (line.starts_with("1")) open = true, moved = false;
        if (line.starts_with("21")) moved = true;
        if (line.starts_with("8")) open = false;
      }
      if (open && moved) lines.push_back(newBalance());
      lines.push_back(trailerFor(lines));
    }
    return homeFile(name, tallymar::join(lines, "\n") + "\n");
  }
};

}  // namespace

TEST_F(CodaReaderTest, CorpusFilesImportEveryMovement) {
  auto dir = corpusDir("coda");
  if (!dir) GTEST_SKIP() << "shared corpus not present";

  struct Check {
    std::string account;
    int row;  // the n-th stored row
    std::string amount, indicator, partyColumn, party;
  };
  // Read by hand at the record positions: the account of the statement and one
  // stored row, by its place (a globalised total gives way to its details, which
  // take its counter-party and communication where they have none).
  const std::map<std::string, Check> checks = {
      {"odoo__Ontvangen_CODA.2011-01-11-18.59.15.txt",
       {"BE33737018595246", 2, "3044.45", "CRDT", "PartyNm", "PARTNER 2"}},
      {"odoo__Ontvangen_CODA.2013-01-11-18.59.15.txt",
       {"BE33737018595246", 2, "3044.45", "CRDT", "PartyIBAN", "BE61310126985517"}},
      {"php-coda__sample1.cod", {"138536152215", 2, "25.00", "CRDT", "PartyNm", "KLANT2 NAAM2"}},
      {"php-coda__sample10.cod", {"138536152215", 1, "250.00", "CRDT", "PartyNm", "KLANT1 MET NAAM1"}},
      {"php-coda__sample11.cod", {"138536152215", 1, "1000.00", "CRDT", "PartyNm", ""}},
      {"tryton-coda__CODA-empty.txt", {"BE00000000000000", 0, "", "", "", ""}},
      {"tryton-coda__CODA.txt", {"435000000080", 3, "1075.00", "CRDT", "PartyNm", "Olgerdin Egill Skallagrims"}},
  };

  // Sample files made by hand for a parser's tests, whose trailer was copied from
  // another sample (their balances do not add up either), or whose closing
  // balance has a third decimal: refused, with the line that shows it.
  const std::map<std::string, std::string> refused = {
      {"php-coda__sample3.cod", "line 8: het trailerrecord telt 16 records, het bestand 6"},
      {"php-coda__sample4.cod", "line 11: het trailerrecord telt 16 records, het bestand 9"},
      {"php-coda__sample6.cod", "line 3: bedrag / amount '000000000767823' heeft een derde decimaal"},
      {"php-coda__sample7.cod", "line 22: het trailerrecord telt 22 records, het bestand 20"},
      {"php-coda__sample9.cod", "line 9: het trailerrecord telt 22 records, het bestand 7"},
      {"ts-coda__sample2.cod", "line 17: bedrag / amount '000000023154685' heeft een derde decimaal"},
  };

  for (const fs::path& file : filesIn(*dir)) {
    SCOPED_TRACE(file.filename().string());
    TearDown();
    SetUp();
    readCoda(copyOf(file));
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    if (auto r = refused.find(file.filename().string()); r != refused.end()) {
      EXPECT_TRUE(errorReportHas(r->second)) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
      continue;
    }
    EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");

    // One row per movement record (identification 21), except a globalised total
    // (detail number 0000, globalisation code above 0) that detail movements of
    // its sequence number follow; one opening balance per record 1, one closing
    // balance per record 8.
    int64_t movements = 0, opening = 0, closing = 0;
    std::string group;          // sequence number of the last globalised total
    bool totalStillCounted = false;
    for (const std::string& line : tallymar::split(readFile(file), "\n")) {
      if (line.starts_with("21")) {
        ++movements;
        const std::string sequence = line.substr(2, 4), detail = line.substr(6, 4);
        if (detail != "0000" && sequence == group && totalStillCounted) {
          --movements;  // the total gives way to its details
          totalStillCounted = false;
        }
        if (detail == "0000") {
          const bool total = line[124] >= '1' && line[124] <= '9';
          group = total ? sequence : "";
          totalStillCounted = total;
        }
      }
      opening += line.starts_with("1");
      closing += line.starts_with("8");
    }
    EXPECT_EQ(count("Transactions"), movements);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, movements);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'PRCD'"), std::to_string(opening));
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"), std::to_string(closing));

    auto it = checks.find(file.filename().string());
    ASSERT_TRUE(it != checks.end()) << "no hand check for this file";
    const Check& c = it->second;
    EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, std::vector<std::string>{c.account});
    EXPECT_EQ(queryValue("SELECT group_concat(DISTINCT StmtIBAN || '/' || Ccy) FROM Balansen"), c.account + "/EUR");
    if (c.row == 0) continue;
    EXPECT_EQ(query("SELECT StmtIBAN, StmtCcy, printf('%.2f', CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END), "
                    "CdtDbtInd, ifnull(" + c.partyColumn + ", '') FROM Transactions ORDER BY rowid LIMIT 1 OFFSET " +
                    std::to_string(c.row - 1)),
              (Rows{{c.account, "EUR", c.amount, c.indicator, c.party}}));
  }
}

TEST_F(CodaReaderTest, FullRecordSetGivesOneMovementAndBothBalances) {
  tallymar::CurrentJob().progress(10);
  readCoda(copyOf(fixture("other/statement.cod")));
  ASSERT_FALSE(ErrorModule::bIsError);
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_EQ(tallymar::CurrentJob().announced(), 8);
  EXPECT_EQ(tallymar::CurrentJob().current(), 11);
  EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, 1);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 1);
  EXPECT_EQ(tallymar::CurrentJob().phase(), "TRAN");

  EXPECT_EQ(query("SELECT NTRYcount, StmtId, Nm, StmtElctrncSeqNb, StmtIBAN, StmtBIC, StmtCcy, StmtCreDtTm, FileName, "
                  "Details, CdtDbtInd, PartyType, printf('%.2f', Amt), BookgDt, ValDt, PartyBIC, PartyIBAN, PartyNm, "
                  "Ustrd FROM Transactions"),
            (Rows{{"1", "001", "ACME NV", "001", "BE68539007547034", "GKCCBEBB", "EUR", "2024-01-01", "statement.cod",
                   "false", "DBIT", "Cdtr", "12.35", "2024-01-02", "2024-01-02", "BBRUBEBB", "BE71096123456769",
                   "Jansen BV",
                   // The information record is structured: its type code 001 is left out.
                   "Invoice 2024-001part twopart three Jansen BV Amsterdam" + std::string(48, ' ') + "END"}}));
  EXPECT_EQ(query("SELECT StmtIBAN, Tp, Dt, printf('%.2f', Amt), CdtDbtInd, StmtId, StmtElctrncSeqNb, FileName, Ccy "
                  "FROM Balansen ORDER BY rowid"),
            (Rows{{"BE68539007547034", "PRCD", "2023-12-31", "1000.00", "CRDT", "001", "001", "statement.cod", "EUR"},
                  {"BE68539007547034", "CLBD", "2024-01-02", "987.65", "CRDT", "001", "001", "statement.cod", "EUR"}}));
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, std::vector<std::string>{"BE68539007547034"});
}

TEST_F(CodaReaderTest, MovementsAreStoredOnceWithTheirContinuations) {
  struct Case {
    std::string what;
    std::vector<std::string> lines;  // after the header and the old balance
    Rows expected;                   // Ustrd, PartyNm, PartyIBAN per row
  };
  const std::vector<Case> cases = {
      {"file ends on a movement", {movement("Alone")}, {{"Alone", "", ""}}},
      {"23 directly after the movement", {movement("A"), part3("BE71096123456769 EUR", "Jansen", "C")},
       {{"AC", "Jansen", "BE71096123456769"}}},
      {"22 after a 23 is passed over", {movement("A"), part3("X", "N"), part2("B")}, {{"A", "N", "X"}}},
      {"information records joined, 32 between them", {movement("A"), info("0", "first"), record({{1, "32"}}),
                                                        info("0", "second"), newBalance()},
       {{"A first second", "", ""}}},
      {"information before any movement is skipped", {info("0", "stray"), movement("A")}, {{"A", "", ""}}},
      {"blank information adds nothing, blanks in front of a part stay inside",
       {movement("A"), info("0", ""), info("0", "  x"), info("0", " ")}, {{"A   x", "", ""}}},
      {"information after a movement without communication", {movement(""), info("0", "  y")}, {{"y", "", ""}}},
      {"currency other than the statement's stays", {movement("A"), part3("GB29NWBK60161331926819 USD", "Smith")},
       {{"A", "Smith", "GB29NWBK60161331926819 USD"}}},
      {"three movements in a row", {movement("A"), movement("B"), movement("C")},
       {{"A", "", ""}, {"B", "", ""}, {"C", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::vector<std::string> lines = {header(), oldBalance("BE68539007547034                  EUR")};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    readCoda(codaFile(lines));
    EXPECT_EQ(query("SELECT ifnull(Ustrd, ''), ifnull(PartyNm, ''), ifnull(PartyIBAN, '') FROM Transactions "
                    "ORDER BY NTRYcount"),
              c.expected);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, static_cast<int64_t>(c.expected.size()));
    EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, static_cast<int64_t>(c.expected.size()));
  }
}

TEST_F(CodaReaderTest, MovementFields) {
  struct Case {
    std::string sign, amount, valueDate, entryDate;
    std::vector<std::string> expected;  // CdtDbtInd, PartyType, Amt, BookgDt, ValDt
  };
  const std::vector<Case> cases = {
      {"0", "000000001234560", "020124", "030124", {"CRDT", "Dbtr", "1234.56", "2024-01-03", "2024-01-02"}},
      {"1", "000000000000010", "000000", "150399", {"DBIT", "Cdtr", "0.01", "2099-03-15", "2099-03-15"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    TearDown();
    SetUp();
    readCoda(codaFile({header(), oldBalance("BE68539007547034 EUR"), movement("", c.sign, c.amount, c.valueDate, c.entryDate)}));
    EXPECT_EQ(query("SELECT CdtDbtInd, PartyType, printf('%.2f', Amt), BookgDt, ValDt FROM Transactions"),
              Rows{c.expected});
  }
}

TEST_F(CodaReaderTest, AccountAndCurrencyOfTheOldBalance) {
  struct Case {
    std::string structure, field, account, currency;
  };
  const std::vector<Case> cases = {
      {"2", "BE68539007547034                  EUR", "BE68539007547034", "EUR"},
      {"3", "NL91ABNA0417164300                USD", "NL91ABNA0417164300", "USD"},
      // The currency goes only from the end of the field.
      {"1", "EUR4417164300 EUR", "EUR4417164300", "EUR"},
      {"2", "", "", "EUR"},
      // A Belgian account number: number, blank, currency, qualification and country.
      {"0", "138536152215 EUR0BE", "138536152215", "EUR"},
      // A currency in small letters is kept in capitals.
      {"2", "BE68539007547034                  eur", "BE68539007547034", "EUR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TearDown();
    SetUp();
    readCoda(codaFile({header(), oldBalance(c.field, c.structure), movement("A"),
                       part3("BE71096123456769 " + c.currency, "N"), newBalance()}));
    EXPECT_EQ(query("SELECT StmtIBAN, StmtCcy, PartyIBAN FROM Transactions"),
              (Rows{{c.account, c.currency, "BE71096123456769"}}));
    EXPECT_EQ(query("SELECT StmtIBAN, Ccy FROM Balansen"), (Rows{{c.account, c.currency}, {c.account, c.currency}}));
    EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, std::vector<std::string>{c.account});
  }
}

TEST_F(CodaReaderTest, StatementsOfTwoAccountsAndASecondFile) {
  readCoda(codaFile({header(), oldBalance("BE68539007547034                  EUR"), movement("A"), newBalance("005"),
                     oldBalance("NL91ABNA0417164300                USD"), movement("B"), newBalance("006")}));
  EXPECT_EQ(query("SELECT NTRYcount, StmtIBAN, StmtCcy, StmtElctrncSeqNb, Ustrd FROM Transactions ORDER BY NTRYcount"),
            (Rows{{"1", "BE68539007547034", "EUR", "077", "A"}, {"2", "NL91ABNA0417164300", "USD", "077", "B"}}));
  // The closing row joins its statement: the sequence number of the old balance
  // record, not the statement number of the record 8.
  EXPECT_EQ(query("SELECT StmtIBAN, Tp, StmtId, StmtElctrncSeqNb, CdtDbtInd, printf('%.2f', Amt), Dt FROM Balansen "
                  "ORDER BY rowid"),
            (Rows{{"BE68539007547034", "PRCD", "004", "077", "CRDT", "1000.00", "2023-12-31"},
                  {"BE68539007547034", "CLBD", "004", "077", "DBIT", "250.00", "2024-01-04"},
                  {"NL91ABNA0417164300", "PRCD", "004", "077", "CRDT", "1000.00", "2023-12-31"},
                  {"NL91ABNA0417164300", "CLBD", "004", "077", "DBIT", "250.00", "2024-01-04"}}));
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread,
            (std::vector<std::string>{"BE68539007547034", "NL91ABNA0417164300"}));

  readCoda(codaFile({oldBalance("BE68539007547034 EUR"), movement("C")}, "second.cod"));
  EXPECT_EQ(query("SELECT NTRYcount, FileName FROM Transactions WHERE Ustrd = 'C'"), (Rows{{"3", "second.cod"}}));
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread.size(), 2u);
}

TEST_F(CodaReaderTest, PositionsCountCharactersInAnyEncoding) {
  // "Müller" in the name field: the communication behind it must still be read
  // from position 83, whether the file is UTF-8 or Latin-1.
  std::string utf8Line = part3("BE71096123456769 EUR", "M\xC3\xBCller & Zo\xC3\xABn", "Gift");
  for (const std::string& line : {utf8Line, tallymar::platform::utf8ToWindows1252(utf8Line)}) {
    TearDown();
    SetUp();
    readCoda(codaFile({header(), oldBalance("BE68539007547034 EUR"), movement("A"), line}));
    EXPECT_EQ(query("SELECT PartyNm, PartyIBAN, Ustrd FROM Transactions"),
              (Rows{{"M\xC3\xBCller & Zo\xC3\xABn", "BE71096123456769", "AGift"}}));
  }
}

// A globalised movement and its details: the details are the rows (each with
// its own amount in AmtDtlsAmt and the total in Amt), so the statement adds up;
// a total that no detail follows is a movement of its own.
TEST_F(CodaReaderTest, GlobalisedMovementGivesWayToItsDetails) {
  readCoda(copyOf(fixture("other/globalised.cod")));
  ASSERT_FALSE(ErrorModule::bIsError);
  EXPECT_EQ(query("SELECT NTRYcount, Details, CdtDbtInd, printf('%.2f', Amt), "
                  "CASE WHEN Details = 'true' THEN printf('%.2f', AmtDtlsAmt) ELSE ifnull(AmtDtlsAmt, 'NULL') END, "
                  "ifnull(PartyNm, ''), ifnull(PartyIBAN, ''), ifnull(PartyBIC, ''), Ustrd FROM Transactions "
                  "ORDER BY rowid"),
            (Rows{{"1", "true", "CRDT", "300.00", "250.00", "Jansen BV", "BE71096123456769", "GEBABEBB",
                   "Factuur 2024-001 Jansen BV Amsterdam"},
                  // a detail without a counter-party or text of its own takes the total's
                  {"1", "true", "CRDT", "300.00", "50.00", "Jansen BV", "BE71096123456769", "GEBABEBB",
                   "Collecte SEPA 2 posten"},
                  {"2", "false", "DBIT", "123.45", "NULL", "Verhuur NV", "BE68539007547034", "", "Huur januari"},
                  {"3", "false", "DBIT", "100.00", "NULL", "", "", "", "Kosten"}}));
  EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, 3);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 4);
  expectStatementsBalance();
}

// An amount is read exactly as written or the file is refused, naming the line:
// twelve integer digits and three decimals of which the data set keeps two, and
// a sign that is 0 or 1.
TEST_F(CodaReaderTest, AmountsAndSignsAreExactOrRefused) {
  struct Case {
    std::string sign, amount;
    std::string stored;  // Amt as SQLite keeps it, or empty when refused
    std::string reason;  // the refusal's text
  };
  const std::vector<Case> cases = {
      {"0", "000000001234560", "1234.56", ""},
      {"1", "000000000000010", "0.01", ""},
      {"0", "000000000000000", "0.0", ""},
      {"1", "999999999999990", "999999999999.99", ""},
      {"0", "999999999999999", "", "line 3: bedrag / amount '999999999999999' heeft een derde decimaal"},
      {"0", "000000000001001", "", "line 3: bedrag / amount '000000000001001' heeft een derde decimaal"},
      {"0", "0000000001E3080", "", "line 3: bedrag / amount '0000000001E3080' is geen bedrag"},
      {"0", "00000000012345 ", "", "line 3: bedrag / amount '00000000012345 ' is geen bedrag"},
      {"0", "-00000000012340", "", "line 3: bedrag / amount '-00000000012340' is geen bedrag"},
      {"2", "000000000500000", "", "line 3: teken / sign '2' is geen 0 of 1 / is not 0 or 1"},
      {" ", "000000000500000", "", "line 3: teken / sign ' ' is geen 0 of 1"},
      {"-", "000000000500000", "", "line 3: teken / sign '-' is geen 0 of 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sign + c.amount);
    TearDown();
    SetUp();
    readCoda(codaFile({header(), oldBalance("BE68539007547034 EUR"), movement("A", c.sign, c.amount)}));
    if (c.reason.empty()) {
      ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(query("SELECT CdtDbtInd, CAST(Amt AS TEXT), typeof(Amt) FROM Transactions"),
                (Rows{{c.sign == "0" ? "CRDT" : "DBIT", c.stored, "real"}}));
    } else {
      EXPECT_TRUE(errorReportHas(c.reason)) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
    }
  }

  // The balances are held to the same rule.
  const std::string badClosing = record({{1, "8"}, {2, "005"}, {42, "0"}, {43, "000000000250005"}, {58, "040124"}});
  const std::string badOpening = record({{1, "1"},
                                         {2, "2"},
                                         {3, "004"},
                                         {6, "BE68539007547034 EUR"},
                                         {43, "3"},
                                         {44, "000000001000000"},
                                         {59, "311223"},
                                         {126, "077"}});
  readCoda(codaFile({header(), oldBalance("BE68539007547034 EUR"), movement("A"), badClosing}));
  EXPECT_TRUE(errorReportHas("line 4: bedrag / amount '000000000250005' heeft een derde decimaal"));
  readCoda(codaFile({header(), badOpening}));
  EXPECT_TRUE(errorReportHas("line 2: teken / sign '3' is geen 0 of 1"));
  EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
}

// When record 1 and record 8 carry different numbers (the coded sequence number
// and the paper statement number), both balances still belong to the one
// statement its movements carry, and that statement adds up.
TEST_F(CodaReaderTest, BothBalancesBelongToTheStatementOfTheMovements) {
  readCoda(copyOf(fixture("other/statement_numbers.cod")));
  ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(query("SELECT DISTINCT StmtIBAN, StmtId, StmtElctrncSeqNb FROM Transactions"),
            (Rows{{"BE68539007547034", "006", "002"}}));
  EXPECT_EQ(query("SELECT Tp, StmtId, StmtElctrncSeqNb, printf('%.2f', Amt), CdtDbtInd FROM Balansen ORDER BY rowid"),
            (Rows{{"PRCD", "006", "002", "1000.00", "CRDT"}, {"CLBD", "006", "002", "1030.00", "CRDT"}}));
  // One statement by account and sequence number: its opening balance, its
  // movements and its closing balance agree.
  EXPECT_EQ(query("SELECT b.StmtElctrncSeqNb, "
                  " SUM(CASE WHEN b.Tp = 'PRCD' THEN b.Amt END) + (SELECT SUM(CASE WHEN t.CdtDbtInd = 'CRDT' "
                  "   THEN t.Amt ELSE -t.Amt END) FROM Transactions t WHERE t.StmtIBAN = b.StmtIBAN "
                  "   AND t.StmtElctrncSeqNb = b.StmtElctrncSeqNb) = SUM(CASE WHEN b.Tp = 'CLBD' THEN b.Amt END) "
                  "FROM Balansen b GROUP BY b.StmtIBAN, b.StmtElctrncSeqNb"),
            (Rows{{"002", "1"}}));
  expectStatementsBalance();
}

// The trailer of each coded file states the file's record count (records 1, 2x,
// 3x and 8; a bank may count its free messages 4 too) and the totals of its
// movements without globalisation details; a file whose trailer says otherwise,
// or that lacks it, is refused.
TEST_F(CodaReaderTest, TrailerMustStateTheFile) {
  const std::vector<std::string> lines = {header(),
                                          oldBalance("BE68539007547034 EUR"),
                                          movement("A", "0", "000000000300000"),
                                          movement("B", "1", "000000000050000"),
                                          record({{1, "4"}, {33, "free message"}}),
                                          newBalance()};
  const auto with = [&](const std::string& last) {
    std::vector<std::string> all = lines;
    all.push_back(last);
    return all;
  };
  struct Case {
    std::string label, trailer, reason;  // reason empty: the file reads
  };
  const std::vector<Case> cases = {
      {"records without the free message", trailer(4, 50000, 300000), ""},
      {"records with the free message", trailer(5, 50000, 300000), ""},
      {"one record too many", trailer(6, 50000, 300000),
       "line 7: het trailerrecord telt 6 records, het bestand 4 / the trailer record counts 6 records"},
      {"one record too few", trailer(3, 50000, 300000), "the trailer record counts 3 records, the file holds 4"},
      {"debit total", trailer(4, 50001, 300000),
       "trailer record debit 50.001 credit 300.000, movements debit 50.000 credit 300.000"},
      {"credit total", trailer(4, 50000, 30000), "trailer record debit 50.000 credit 30.000"},
      {"totals swapped", trailer(4, 300000, 50000), "movements debit 50.000 credit 300.000"},
      {"letters in the count", record({{1, "9"}, {17, "00000X"}, {23, "000000000050000"}, {38, "000000000300000"}}),
       "line 7: onleesbaar trailerrecord / trailer record cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    readCoda(codaFile(with(c.trailer)));
    if (c.reason.empty()) {
      EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(count("Transactions"), 2);
    } else {
      EXPECT_TRUE(errorReportHas(c.reason)) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
    }
  }

  // Each coded file of a joined file is checked against its own trailer.
  TearDown();
  SetUp();
  std::vector<std::string> joined = with(trailer(4, 50000, 300000));
  joined.insert(joined.end(), {header(), oldBalance("BE68539007547034 EUR"), movement("C", "1", "000000000001000"),
                               newBalance(), trailer(3, 1000, 0)});
  readCoda(codaFile(joined));
  EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(count("Transactions"), 3);
  joined.back() = trailer(6, 51000, 300000);  // the totals of both coded files
  readCoda(codaFile(joined));
  EXPECT_TRUE(errorReportHas("line 12: het trailerrecord telt 6 records, het bestand 3"));
}

// A file cut before or inside its trailer, a record of another length than 128
// characters, a line that is no CODA record, a record type or account structure
// the format does not have: the file is refused whole, nothing stored, the reason
// and the line in the error report. (A globalised total turned into a record
// "27" still agrees with a trailer summed over every movement record.)
TEST_F(CodaReaderTest, IncompleteOrMalformedFilesAreRefused) {
  const std::string whole = readFile(fixture("other/globalised.cod"));
  struct Case {
    std::string label, text, reason;
  };
  const std::string garbage = "x" + std::string(127, '.');
  std::vector<Case> cases = {
      {"no trailer", whole.substr(0, whole.rfind("\n9") + 1), "no trailer record (9)"},
      {"trailer cut before its record count", whole.substr(0, whole.rfind("\n9") + 19),
       "line 13: record van 18 tekens in plaats van 128 / record of 18 characters instead of 128"},
      {"cut trailer", readFile(fixture("other/cut_trailer.cod")), "line 9: record van 40 tekens"},
      {"movement four characters short", readFile(fixture("other/short_record.cod")),
       "line 3: record van 124 tekens in plaats van 128"},
      {"record too long", header() + "\n" + oldBalance("BE68539007547034 EUR") + "   \n",
       "line 2: record van 131 tekens"},
      {"garbage after the header", header() + "\n" + garbage + "\n" + trailer(1, 0, 0) + "\n",
       "line 2: geen CODA-record / not a CODA record"},
      {"control characters after the header", header() + "\n\x01\x02 not a record\n" + trailer(1, 0, 0) + "\n",
       "line 2: record van 15 tekens"},
      {"text after the trailer", whole + "garbage\n", "text after the trailer record"},
      {"cut amount", header() + "\n" + oldBalance("BE68539007547034 EUR").substr(0, 50) + "\n" + trailer(1, 0, 0),
       "line 2: record van 50 tekens"},
      {"a globalised total as a record 27", tallymar::replaceAll(whole, "\n2100010000", "\n2700010000"),
       "line 3: onbekend recordtype / unknown record type '27'"},
      {"information record 34 of a movement", tallymar::replaceAll(whole, "\n3100010001", "\n3400010001"),
       "line 7: onbekend recordtype / unknown record type '34'"},
      {"a record 20",
       header() + "\n" + oldBalance("BE68539007547034 EUR") + "\n" + record({{1, "20"}}) + "\n" + trailer(2, 0, 0) +
           "\n",
       "line 3: onbekend recordtype / unknown record type '20'"},
      {"account structure 7",
       header() + "\n" + oldBalance("138536152215 EUR 0BE", "7") + "\n" + trailer(1, 0, 0) + "\n",
       "line 2: rekeningstructuur / account structure '7' is geen 0, 1, 2 of 3 / is not 0, 1, 2 or 3"},
      {"no account structure",
       header() + "\n" + oldBalance("BE68539007547034 EUR", " ") + "\n" + trailer(1, 0, 0) + "\n",
       "line 2: rekeningstructuur / account structure ' '"},
  };
  // Cut at every line end before the trailer: each is refused.
  for (size_t at = whole.find('\n'); at < whole.rfind("\n9"); at = whole.find('\n', at + 1))
    cases.push_back({"cut after byte " + std::to_string(at), whole.substr(0, at + 1), "no trailer record (9)"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    readCoda(homeFile("bad.cod", c.text));
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_TRUE(errorReportHas("Bestandnaam / filename  : bad.cod"));
    EXPECT_TRUE(errorReportHas(c.reason)) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
    EXPECT_TRUE(tallymar::CurrentJob().run().sIBANread.empty());
  }
}

// Broken and odd statements: each file reads as the bank meant it, or is refused
// whole naming the line.
TEST_F(CodaReaderTest, BrokenAndOddStatements) {
  const std::string opening = oldBalance("BE68539007547034 EUR");
  const std::string globalised = readFile(fixture("other/globalised.cod"));
  const std::string trailerLine = record({{1, "9"}, {17, "000011"}, {23, "000000000223450"}, {38, "000000000300000"},
                                          {128, "2"}});
  ASSERT_NE(globalised.find(trailerLine), std::string::npos);
  // The globalised fixture with a trailer stating the given credit total.
  const auto withCredit = [&](const std::string& credit) {
    return tallymar::replaceAll(globalised, trailerLine,
                                record({{1, "9"}, {17, "000011"}, {23, "000000000223450"}, {38, credit}, {128, "2"}}));
  };
  struct Case {
    std::string label, text;
    std::string reason;  // empty: the file reads
    int64_t rows = 0;    // the transactions then stored
  };
  const auto file = [&](std::vector<std::string> lines) {
    if (!lines.back().starts_with("9")) lines.push_back(trailerFor(lines));
    return tallymar::join(lines, "\n") + "\n";
  };
  // A movement followed by information records without end: each adds 74
  // characters to the communication, which passes 1 MiB at the 14,170th.
  std::vector<std::string> endless = {header(), opening, movement("A")};
  endless.insert(endless.end(), 14'200, info("0", std::string(73, 'x')));
  endless.push_back(newBalance());
  std::vector<std::string> longest = {header(), opening, movement("A")};
  longest.insert(longest.end(), 14'169, info("0", std::string(73, 'x')));
  longest.push_back(newBalance());
  const std::vector<Case> cases = {
      {"a movement's communication over 1 MiB", file(endless),
       "line 14173: mededeling van de beweging langer dan 1 MiB / the movement's communication is longer than 1 MiB"},
      {"a movement's communication just under 1 MiB", file(longest), "", 1},
      {"a movement booked on 31 June",
       file({header(), opening, movement("A", "0", "000000000010000", "020124", "310624"), newBalance()}),
       "line 3: datum / date '310624' is geen datum / is not a date"},
      {"a value date in month 13",
       file({header(), opening, movement("A", "0", "000000000010000", "011324"), newBalance()}),
       "line 3: datum / date '011324' is geen datum"},
      {"an old balance on 30 February",
       file({header(), record({{1, "1"}, {2, "2"}, {3, "004"}, {6, "BE68539007547034 EUR"}, {43, "0"},
                               {44, "000000001000000"}, {59, "300224"}, {126, "077"}}),
             newBalance()}),
       "line 2: datum / date '300224'"},
      {"a new balance on day 0",
       file({header(), opening, movement("A"),
             record({{1, "8"}, {2, "005"}, {42, "1"}, {43, "000000000250000"}, {58, "000124"}})}),
       "line 4: datum / date '000124'"},
      {"a header made on 29 February of a common year",
       file({record({{1, "0"}, {6, "290223"}, {61, "GKCCBEBB"}, {128, "2"}}), opening, newBalance()}),
       "line 1: datum / date '290223'"},
      {"a date with a blank in it",
       file({header(), opening, movement("A", "0", "000000000010000", "020124", "03 124"), newBalance()}),
       "line 3: datum / date '03 124'"},
      {"no value date: the booking date",
       file({header(), opening, movement("A", "0", "000000000010000", "000000"), newBalance()}), "", 1},
      {"the new balance record changed into a free message",
       file({header(), opening, movement("A"), record({{1, "4"}, {33, "saldo"}})}),
       "line 5: het afschrift van regel 2 heeft geen nieuw saldo (record 8) / the statement of line 2 has no new "
       "balance record (8)"},
      {"the new balance record changed into information",
       file({header(), opening, movement("A"), record({{1, "32"}, {11, "saldo"}})}),
       "the statement of line 2 has no new balance record (8)"},
      {"a second statement before the first one's new balance",
       file({header(), opening, movement("A"), opening, movement("B"), newBalance()}),
       "line 4: het afschrift van regel 2 heeft geen nieuw saldo"},
      // A day without movements, as banks send it: the old balance alone.
      {"a statement without movements nor new balance", file({header(), opening}), "", 0},
      // Trailer totals over every movement record, the details of a
      // globalisation too, as some banks sum them.
      {"credit total over every movement record", withCredit("000000000600000"), "", 4},
      {"credit total over the movements without details", withCredit("000000000300000"), "", 4},
      {"credit total of neither way", withCredit("000000000550000"),
       "line 13: trailerrecord debet 223.450 credit 550.000"},
      {"a digit in the currency", file({header(), oldBalance("BE68539007547034 E1R"), newBalance()}),
       "line 2: valuta / currency 'E1R' in het oude saldo / in the old balance: geen valutacode van drie letters / no "
       "currency code of three letters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    readCoda(homeFile("odd.cod", c.text));
    if (c.reason.empty()) {
      EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(count("Transactions"), c.rows);
    } else {
      EXPECT_TRUE(errorReportHas(c.reason)) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
    }
  }
}
