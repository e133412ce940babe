#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "reader_fixture.h"

using namespace tallymar::test;

namespace {

class OfxReaderTest : public ReaderTest {
 protected:
  void readOfx(const fs::path& file) { read(tallymar::readers::OfxFormat(), file); }

  // A one-statement file around the given transaction lines.
  fs::path statementWith(const std::string& transactionLines, const std::string& name = "t.ofx") {
    return homeFile(name,
                 "OFXHEADER:100\nDATA:OFXSGML\n<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>9\n<STMTRS>\n<CURDEF>EUR\n"
                 "<ACCTID>NL91ABNA0417164300\n<STMTTRN>\n" +
                     transactionLines + "\n</STMTTRN>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n");
  }

  // Reads a statement around `transactionLines` into a fresh data set: the file
  // is refused for `reason` and nothing of it is kept.
  void expectRefused(const std::string& transactionLines, const std::string& reason) {
    TearDown();
    SetUp();
    readOfx(statementWith(transactionLines));
    EXPECT_TRUE(errorReportHas("Fout / error            : " + reason)) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
  }

  static std::vector<std::string> row(const std::string& columns, const std::string& where = "") {
    auto rows = query("SELECT " + columns + " FROM Transactions " + where);
    return rows.size() == 1 ? rows[0] : std::vector<std::string>{"<" + std::to_string(rows.size()) + " rows>"};
  }
};

// Transaction blocks that lie inside a bank statement response, counted on the
// raw text: credit-card and investment responses do not count.
int64_t bankTransactionsIn(const std::string& bytes) {
  std::string text = tallymar::toUpperAscii(bytes);
  int64_t count = 0;
  size_t pos = 0;
  while ((pos = text.find("<STMTRS>", pos)) != std::string::npos) {
    size_t end = text.find("</STMTRS>", pos);
    if (end == std::string::npos) end = text.size();
    for (size_t t = text.find("<STMTTRN>", pos); t < end; t = text.find("<STMTTRN>", t + 1)) ++count;
    pos = end;
  }
  return count;
}

}  // namespace

TEST_F(OfxReaderTest, CorpusFilesImportEveryBankTransaction) {
  auto dir = corpusDir("ofx");
  if (!dir) GTEST_SKIP() << "shared corpus not present";

  struct Check {
    std::string account, fitid, amount, indicator, partyColumn, party;
  };
  // Read by hand from the files: one transaction each, looked up by its FITID.
  const std::map<std::string, Check> checks = {
      {"asgrim__ofxdata-bb-two-stmtrs.ofx",
       {"655000-2", "20170301041329", "413.29", "CRDT", "Ustrd", "TED-CR\xC3\x89" "DITO EM CONTA"}},
      {"asgrim__ofxdata-bpbfc.ofx",
       {"XXXXXXXXXXX", "201600400033BD27", "6.00", "DBIT", "PartyNm", "OPERATION NAME DISCLOSED"}},
      {"asgrim__ofxdata-cmfr.ofx", {"XXXXXXXXXX", "LLDT4L5OCO", "1610.29", "DBIT", "PartyNm", "OPERATION NAME DISCLOSED"}},
      {"asgrim__ofxdata-emptyDateTime.ofx", {"", "126659", "150.00", "CRDT", "Ustrd", "TEST TEST TEST BBBB"}},
      {"asgrim__ofxdata-oneline.ofx", {"XXXXXXXXXXX", "PU3Y_VLC48", "383.00", "DBIT", "PartyNm", "PRELEVEMENT"}},
      {"asgrim__ofxdata-selfclose.ofx", {"3037198326", "20190919001", "16.00", "DBIT", "Ustrd", "RSHOP-PAG*Brenda -19/09"}},
      {"asgrim__ofxdata.ofx", {"098-121", "980310001", "150.00", "CRDT", "PartyNm", "TRANSFER"}},
      {"ofxparse__bank_medium.ofx",
       {"12300 000012345678", "0000123456782009040200004", "316.67", "DBIT", "PartyNm", "Joe's Bald Hairstyles"}},
      {"ofxparse__checking.ofx",
       {"1452687~7", "0000487", "34.51", "DBIT", "PartyNm", "AUTOMATIC WITHDRAWAL, ELECTRIC BILL"}},
      {"ofxparse__ofx-v102-empty-tags.ofx", {"12345678", "", "12.34", "CRDT", "Ustrd", "CBA:Transfer"}},
  };

  int checked = 0, cardOnly = 0, investmentOnly = 0;
  for (const fs::path& file : filesIn(*dir)) {
    SCOPED_TRACE(file.filename().string());
    std::string bytes = readFile(file);
    // OFX 2 files are XML; the job never hands them to this reader.
    if (bytes.find("<?OFX") != std::string::npos) continue;
    TearDown();
    SetUp();
    tallymar::CurrentJob().progress(0);
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
    readOfx(copyOf(file));
    int64_t expected = bankTransactionsIn(bytes);

    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    // Credit-card or investment statements alone are refused as what they are.
    const bool cards = tallymar::platform::containsAsciiIgnoreCase(bytes, "<CCSTMTRS>");
    const bool investments = tallymar::platform::containsAsciiIgnoreCase(bytes, "<INVSTMTRS>");
    if (expected == 0 && (cards || investments)) {
      EXPECT_TRUE(errorReportHas(cards && investments ? "This OFX file holds only credit-card and investment statements"
                                 : cards              ? "This OFX file holds only credit-card statements"
                                                      : "This OFX file holds only investment statements"))
          << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
      ++(cards ? cardOnly : investmentOnly);
      continue;
    }
    EXPECT_FALSE(ErrorModule::bIsError);
    EXPECT_EQ(count("Transactions"), expected);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, expected);
    // Progress counts the file's bytes, up to the whole file.
    EXPECT_EQ(tallymar::CurrentJob().current(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(tallymar::CurrentJob().announced(), static_cast<int64_t>(bytes.size()));

    auto it = checks.find(file.filename().string());
    if (expected == 0) {
      // An account-list response carries no statement.
      EXPECT_EQ(count("Balansen"), 0);
      EXPECT_TRUE(it == checks.end());
      continue;
    }
    ASSERT_TRUE(it != checks.end()) << "no hand check for a file with rows";
    const Check& c = it->second;
    EXPECT_EQ(row("StmtIBAN, printf('%.2f', Amt), CdtDbtInd, " + c.partyColumn, "WHERE NtryRef = '" + c.fitid + "'"),
              (std::vector<std::string>{c.account, c.amount, c.indicator, c.party}));
    if (!c.account.empty()) {
      const std::vector<std::string>& accounts = tallymar::CurrentJob().run().sIBANread;
      EXPECT_NE(std::find(accounts.begin(), accounts.end(), c.account), accounts.end());
    }
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(checks.size()));
  EXPECT_GT(cardOnly, 0);
  EXPECT_GT(investmentOnly, 0);
}

TEST_F(OfxReaderTest, StatementFixtureRowsAndBalances) {
  readOfx(copyOf(fixture("other/statement.ofx")));
  ASSERT_FALSE(ErrorModule::bIsError);
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());

  const std::string cols =
      "NTRYcount, StmtId, Nm, StmtElctrncSeqNb, StmtIBAN, StmtBIC, StmtCcy, StmtCreDtTm, FileName, Details, BookgDt, "
      "ValDt, CdtDbtInd, PartyType, printf('%.2f', Amt), NtryRef, PartyNm, Ustrd";
  EXPECT_EQ(query("SELECT " + cols + " FROM Transactions ORDER BY NTRYcount"),
            (std::vector<std::vector<std::string>>{
                {"1", "1001", "", "1", "NL91ABNA0417164300", "", "EUR", "2024-01-31 09:30:15", "statement.ofx", "false",
                 "2024-01-15", "2024-01-15", "CRDT", "Dbtr", "100.00", "A1", "Bakker & Zn", "Factuur <12>"},
                {"2", "1001", "", "1", "NL91ABNA0417164300", "", "EUR", "2024-01-31 09:30:15", "statement.ofx", "false",
                 "2024-01-31", "2024-01-30", "DBIT", "Cdtr", "30.00", "A2", "Caf\xC3\xA9 M\xC3\xBCller", ""},
                // Lower-case tags; a statement without CURDEF keeps the currency before it.
                {"3", "1002", "", "2", "BE68539007547034", "", "EUR", "2024-01-31 09:30:15", "statement.ofx", "false",
                 "2024-02-01", "2024-02-01", "CRDT", "Dbtr", "12.50", "B1", "Lower case", ""},
            }));
  // A MEMO-less transaction has no Ustrd at all, not an empty one.
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE Ustrd IS NULL"), "2");

  // Closing -250.00 after +100.00 and -30.00: opened at -320.00.
  EXPECT_EQ(query("SELECT StmtIBAN, Tp, CdtDbtInd, printf('%.2f', Amt), Ccy, Dt, StmtId, StmtElctrncSeqNb, FileName "
                  "FROM Balansen ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{
                {"NL91ABNA0417164300", "CLBD", "DBIT", "250.00", "EUR", "2024-01-31", "1001", "1", "statement.ofx"},
                {"NL91ABNA0417164300", "PRCD", "DBIT", "320.00", "EUR", "2024-01-15", "1001", "1", "statement.ofx"},
                {"BE68539007547034", "CLBD", "CRDT", "12.50", "EUR", "2024-02-01", "1002", "2", "statement.ofx"},
                {"BE68539007547034", "PRCD", "CRDT", "0.00", "EUR", "2024-02-01", "1002", "2", "statement.ofx"},
            }));
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread,
            (std::vector<std::string>{"NL91ABNA0417164300", "BE68539007547034"}));
  EXPECT_EQ(tallymar::CurrentJob().phase(), "TRAN");
  EXPECT_EQ(tallymar::CurrentJob().announced(), static_cast<int64_t>(fs::file_size(fixture("other/statement.ofx"))));

  // A second file of the run numbers its statements from 1 again and its
  // entries on from the first file.
  readOfx(statementWith("<DTPOSTED>20240301\n<TRNAMT>1", "second.ofx"));
  EXPECT_EQ(row("NTRYcount, StmtElctrncSeqNb", "WHERE FileName = 'second.ofx'"), (std::vector<std::string>{"4", "1"}));
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 4);
}

TEST_F(OfxReaderTest, AmountsSignsAndDates) {
  struct Case {
    std::string lines;
    std::vector<std::string> expected;  // CdtDbtInd, PartyType, Amt, BookgDt, ValDt
  };
  const std::string posted = "<DTPOSTED>20240105\n";
  const std::vector<Case> cases = {
      {posted + "<TRNAMT>-12.50", {"DBIT", "Cdtr", "12.50", "2024-01-05", "2024-01-05"}},
      {posted + "<TRNAMT>12.5", {"CRDT", "Dbtr", "12.50", "2024-01-05", "2024-01-05"}},
      {posted + "<TRNAMT>12,50", {"CRDT", "Dbtr", "12.50", "2024-01-05", "2024-01-05"}},  // OFX 1.x allows a decimal comma
      {posted + "<TRNAMT>-30,50", {"DBIT", "Cdtr", "30.50", "2024-01-05", "2024-01-05"}},
      {posted + "<TRNAMT>+12.50</TRNAMT>", {"CRDT", "Dbtr", "12.50", "2024-01-05", "2024-01-05"}},
      {posted + "<TRNAMT>+00000000000000.2400", {"CRDT", "Dbtr", "0.24", "2024-01-05", "2024-01-05"}},  // zeros past two decimals
      {posted + "<TRNAMT>-00000000000000040.50", {"DBIT", "Cdtr", "40.50", "2024-01-05", "2024-01-05"}},
      {posted + "<TRNAMT>-0.010", {"DBIT", "Cdtr", "0.01", "2024-01-05", "2024-01-05"}},
      {"<DTPOSTED>20240131120000.000[-5:EST]\n<TRNAMT>1", {"CRDT", "Dbtr", "1.00", "2024-01-31", "2024-01-31"}},
      {"<DTPOSTED>20240131\n<DTUSER>20240202\n<TRNAMT>1", {"CRDT", "Dbtr", "1.00", "2024-01-31", "2024-02-02"}},
      {"<DTUSER>20240202\n<DTPOSTED>20240131\n<TRNAMT>1", {"CRDT", "Dbtr", "1.00", "2024-01-31", "2024-01-31"}},
      {"<dtposted>20240229\n<TRNAMT>1", {"CRDT", "Dbtr", "1.00", "2024-02-29", "2024-02-29"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TearDown();
    SetUp();
    readOfx(statementWith(c.lines));
    EXPECT_EQ(row("ifnull(CdtDbtInd, ''), ifnull(PartyType, ''), CASE WHEN Amt IS NULL THEN '' ELSE printf('%.2f', Amt) END, "
                  "ifnull(BookgDt, 'NULL'), ifnull(ValDt, 'NULL')"),
              c.expected);
  }
}

// A transaction without its amount or its date, or with a date that is no
// calendar date, refuses the file naming the line: stored, it would be an entry
// of 0.00 in every export, or one that no period holds.
TEST_F(OfxReaderTest, BrokenAndOddTransactions) {
  struct Case {
    std::string label, lines, reason;
  };
  const std::vector<Case> cases = {
      {"no amount", "<DTPOSTED>20240105\n<NAME>Bakker",
       "Regel / line 10: <STMTTRN> zonder <TRNAMT> / <STMTTRN> without <TRNAMT>"},
      {"no amount after a good transaction",
       "<DTPOSTED>20240105\n<TRNAMT>1\n</STMTTRN>\n<STMTTRN>\n<FITID>X2\n<DTPOSTED>20240106",
       "Regel / line 14: <STMTTRN> zonder <TRNAMT>"},
      {"no date", "<TRNAMT>-5.00\n<NAME>Bakker", "Regel / line 10: <STMTTRN> zonder <DTPOSTED> / <STMTTRN> without <DTPOSTED>"},
      {"a blank date", "<DTPOSTED>\n<TRNAMT>1", "Regel / line 10: <STMTTRN> zonder <DTPOSTED>"},
      {"a month 13", "<DTPOSTED>20231301\n<TRNAMT>1", "Regel / line 11: Geen datum / not a date: <DTPOSTED>'20231301'"},
      {"29 February of a common year", "<TRNAMT>1\n<DTPOSTED>20230229", "Regel / line 12: Geen datum / not a date: <DTPOSTED>'20230229'"},
      {"a date with hyphens", "<DTPOSTED>2024-01-31\n<TRNAMT>1",
       "Regel / line 11: Geen datum / not a date: <DTPOSTED>'2024-01-31'"},
      {"a user date of 31 February", "<DTPOSTED>20240131\n<DTUSER>20240231\n<TRNAMT>1",
       "Regel / line 12: Geen datum / not a date: <DTUSER>'20240231'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectRefused(c.lines, c.reason);
  }
  TearDown();
  SetUp();
  readOfx(homeFile("server.ofx", "<OFX>\n<DTSERVER>20240230093015\n<STMTTRNRS><STMTRS><ACCTID>A\n</STMTRS></STMTTRNRS>\n</OFX>\n"));
  EXPECT_TRUE(errorReportHas("Regel / line 2: Geen datum / not a date: <DTSERVER>'20240230093015'"));
}

TEST_F(OfxReaderTest, ServerTimeAndBookingDateRange) {
  struct Case {
    std::string server, expected;
  };
  for (const Case& c : std::vector<Case>{{"<DTSERVER>20240131093015.123[-5:EST]", "2024-01-31 09:30:15"},
                                         {"<DTSERVER>20240131", "2024-01-31 00:00:00"},
                                         {"<DTSERVER>20240131250000", ""},
                                         {"", ""}}) {
    SCOPED_TRACE(c.server);
    TearDown();
    SetUp();
    readOfx(homeFile("s.ofx", "<OFX>\n" + c.server +
                               "\n<STMTTRNRS><STMTRS><ACCTID>A\n"
                               "<STMTTRN><DTPOSTED>20240105<TRNAMT>1</STMTTRN>\n"
                               "<STMTTRN><DTPOSTED>20240104<TRNAMT>1</STMTTRN>\n"
                               "<STMTTRN><DTPOSTED>20240103<TRNAMT>1</STMTTRN>\n"
                               "<LEDGERBAL><BALAMT>10</LEDGERBAL></STMTRS></STMTTRNRS>\n</OFX>\n"));
    EXPECT_EQ(queryValue("SELECT COUNT(DISTINCT StmtCreDtTm) || '|' || min(StmtCreDtTm) FROM Transactions"),
              "1|" + c.expected);
    EXPECT_EQ(query("SELECT Tp, Dt, printf('%.2f', Amt) FROM Balansen ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"CLBD", "2024-01-05", "10.00"}, {"PRCD", "2024-01-03", "7.00"}}));
  }
}

TEST_F(OfxReaderTest, TextValuesAreUnescaped) {
  struct Case {
    std::string value, expected;
  };
  for (const Case& c : std::vector<Case>{{"A&amp;B", "A&B"},
                                         {"&lt;b&gt; &quot;x&quot; &apos;y&apos;", "<b> \"x\" 'y'"},
                                         {"&amp;lt;", "&lt;"},
                                         {"Smith & Sons &copy;", "Smith & Sons &copy;"},
                                         {"Jansen </NAME>", "Jansen"}}) {
    SCOPED_TRACE(c.value);
    TearDown();
    SetUp();
    readOfx(statementWith("<DTPOSTED>20240105\n<TRNAMT>1\n<NAME>" + c.value + "\n<MEMO>" + c.value + "\n<FITID>" +
                          c.value));
    EXPECT_EQ(row("PartyNm, Ustrd, NtryRef"), (std::vector<std::string>{c.expected, c.expected, c.expected}));
  }
}

TEST_F(OfxReaderTest, WhatIsNotABankStatementIsPassedOver) {
  readOfx(
      homeFile("cc.ofx",
               "<OFX>\n<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CURDEF>GBP<CCACCTFROM><ACCTID>4111</CCACCTFROM>\n"
               "<STMTTRN><TRNAMT>-5<FITID>C1</STMTTRN>\n<LEDGERBAL><BALAMT>-5</LEDGERBAL>\n"
               "</CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>\n"
               "<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>EUR<ACCTID>MINE\n"
               // The other party's account inside a transaction is not the statement's.
               "<STMTTRN><DTPOSTED>20240105<TRNAMT>3<BANKACCTTO><ACCTID>THEIRS</BANKACCTTO></STMTTRN>\n"
               // Tags the reader does not know may be damaged, unclosed or closed without opening.
               "<XYZ><S.MTTRN><TRNAMT>4</NOTOPENED><EMPTY/>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>"));
  EXPECT_EQ(query("SELECT StmtIBAN, printf('%.2f', Amt) FROM Transactions"),
            (std::vector<std::vector<std::string>>{{"MINE", "3.00"}}));
  EXPECT_EQ(count("Balansen"), 0);
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, std::vector<std::string>{"MINE"});
  EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, 1);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 1);
}

// Credit-card statements are not read, but never lost without a word: beside a
// bank statement each is named as left out; alone, the file is refused as what it
// is. Both in the user's language.
TEST_F(OfxReaderTest, CreditCardStatementsAreNamed) {
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("FR"));
  const std::string card =
      "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CURDEF>EUR<CCACCTFROM><ACCTID>4111XXXX1111</CCACCTFROM>\n"
      "<BANKTRANLIST><STMTTRN><DTPOSTED>20240105<TRNAMT>-200<FITID>C1</STMTTRN>\n"
      "<STMTTRN><DTPOSTED>20240106<TRNAMT>-300<FITID>C2</STMTTRN></BANKTRANLIST>\n"
      "<LEDGERBAL><BALAMT>-500<DTASOF>20240131</LEDGERBAL></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>\n";
  const std::string bank =
      "<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>EUR<BANKACCTFROM><ACCTID>NL91ABNA0417164300</BANKACCTFROM>\n"
      "<STMTTRN><DTPOSTED>20240105<TRNAMT>3</STMTTRN>\n"
      "<LEDGERBAL><BALAMT>10<DTASOF>20240131</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>\n";

  // The bank statement first or last (a bank's file of both, card first): the
  // card statement is named either way.
  for (const std::string& text : {"<OFX>\n" + bank + card + "</OFX>\n", readFile(fixture("other/card_and_bank.ofx"))}) {
    TearDown();
    SetUp();
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("FR"));
    tallymar::CurrentJob().keepNotes(0);
    readOfx(homeFile("both.ofx", text));
    EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(query("SELECT StmtIBAN, printf('%.2f', Amt) FROM Transactions"),
              (std::vector<std::vector<std::string>>{{"NL91ABNA0417164300", "3.00"}}));
    EXPECT_EQ(count("Balansen"), 2);
    EXPECT_EQ(tallymar::CurrentJob().messages(),
              "Relevé de carte de crédit omis (les relevés de carte de crédit ne sont pas lus) : compte 4111XXXX1111, "
              "2 écritures, fichier both.ofx");
  }

  TearDown();
  SetUp();
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("FR"));
  tallymar::CurrentJob().keepNotes(0);
  readOfx(homeFile("card.ofx", "<OFX>\n" + card + "</OFX>\n"));
  EXPECT_TRUE(errorReportHas("Fout / error            : Ce fichier OFX ne contient que des relevés de carte de crédit ; "
                             "les relevés de carte de crédit ne sont pas lus."))
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
  EXPECT_EQ(tallymar::CurrentJob().messages(), "");
}

// Investment statements (a brokerage's cash entries and trades) are not read, and
// named as credit-card statements are: alone, the file is refused as a file of
// investment statements, not as one that holds nothing; beside a bank statement
// each is named as left out with its transactions, cash entries and trades alike.
TEST_F(OfxReaderTest, InvestmentStatementsAreNamed) {
  const std::string investment = readFile(fixture("other/investment.ofx"));
  const std::string bank =
      "<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><ACCTID>CHK-1</BANKACCTFROM>\n"
      "<STMTTRN><DTPOSTED>20240105<TRNAMT>3</STMTTRN>\n"
      "<LEDGERBAL><BALAMT>10<DTASOF>20240131</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>\n";
  const std::string card =
      "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CURDEF>USD<CCACCTFROM><ACCTID>4111</CCACCTFROM>\n"
      "<STMTTRN><DTPOSTED>20240105<TRNAMT>-2</STMTTRN></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>\n";
  auto withBefore = [&](const std::string& before) {
    std::string text = investment;
    return text.insert(text.find("</OFX>"), before);
  };
  struct Case {
    const char* label;
    std::string text;
    const char* refusal;  // empty: read
    const char* messages;
  } cases[] = {
      {"alone", investment, "This OFX file holds only investment statements; investment statements are not read.", ""},
      {"with a card statement", withBefore(card),
       "This OFX file holds only credit-card and investment statements; these are not read.", ""},
      {"beside a bank statement", withBefore(bank), "",
       "Investment statement left out (investment statements are not read): account Z12345678, 5 entries, file "
       "brokerage.ofx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
    tallymar::CurrentJob().keepNotes(0);
    readOfx(homeFile("brokerage.ofx", c.text));
    if (*c.refusal) {
      EXPECT_TRUE(errorReportHas(std::string("Fout / error            : ") + c.refusal))
          << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
    } else {
      EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(query("SELECT StmtIBAN, printf('%.2f', Amt) FROM Transactions"),
                (std::vector<std::vector<std::string>>{{"CHK-1", "3.00"}}));
    }
    EXPECT_EQ(tallymar::CurrentJob().messages(), c.messages);
  }
}

// A value the bank gives once, given twice with another value, refuses the file
// naming both lines: the reader would book one amount and count the other in the
// opening balance, or store a second closing balance with an opening made up from
// it. A copy of an amount, or of the whole ledger balance, is read as it stands,
// and counted once.
TEST_F(OfxReaderTest, RepeatedValuesAreRefused) {
  const std::string head = "<OFX>\n<STMTTRNRS>\n<STMTRS>\n<CURDEF>EUR\n<ACCTID>X\n";  // lines 1 to 5
  const std::string tail = "</STMTRS>\n</STMTTRNRS>\n</OFX>\n";
  const std::string transaction = "<STMTTRN>\n<DTPOSTED>20240105\n<TRNAMT>10.00\n</STMTTRN>\n";  // lines 6 to 9
  struct Case {
    std::string label, body, reason;
  };
  const std::vector<Case> cases = {
      {"two amounts in a transaction", "<STMTTRN>\n<DTPOSTED>20240105\n<TRNAMT>10.00\n<TRNAMT>99.00\n</STMTTRN>\n",
       "Regel / line 9: tweede <TRNAMT> in <STMTTRN> (de eerste op regel 8) / second <TRNAMT> in <STMTTRN> (the "
       "first on line 8)"},
      {"the same figures with another sign",
       "<STMTTRN>\n<TRNAMT>10.00\n<DTPOSTED>20240105\n<TRNAMT>-10.00\n</STMTTRN>\n",
       "Regel / line 9: tweede <TRNAMT> in <STMTTRN> (de eerste op regel 7)"},
      {"two ledger balances of other amounts",
       transaction + "<LEDGERBAL>\n<BALAMT>10.00\n</LEDGERBAL>\n<LEDGERBAL>\n<BALAMT>10.01\n</LEDGERBAL>\n",
       "Regel / line 13: tweede <LEDGERBAL> in <STMTRS> (de eerste op regel 10) / second <LEDGERBAL> in <STMTRS>"},
      {"two ledger balances of other amounts on other days",
       transaction +
           "<LEDGERBAL>\n<BALAMT>10.00\n<DTASOF>20240105\n</LEDGERBAL>\n<LEDGERBAL>\n<BALAMT>10.01\n<DTASOF>20240106\n"
           "</LEDGERBAL>\n",
       "Regel / line 14: tweede <LEDGERBAL> in <STMTRS> (de eerste op regel 10)"},
      {"two ledger balances of other accounts",
       transaction + "<LEDGERBAL>\n<BALAMT>10.00\n</LEDGERBAL>\n<ACCTID>Y\n<LEDGERBAL>\n<BALAMT>10.00\n</LEDGERBAL>\n",
       "Regel / line 14: tweede <LEDGERBAL> in <STMTRS> (de eerste op regel 10)"},
      {"an empty ledger balance then one",
       transaction + "<LEDGERBAL>\n<BALAMT>\n</LEDGERBAL>\n<LEDGERBAL>\n<BALAMT>10.00\n</LEDGERBAL>\n",
       "Regel / line 13: tweede <LEDGERBAL> in <STMTRS> (de eerste op regel 10)"},
      {"a copy, then another ledger balance",
       transaction + "<LEDGERBAL>\n<BALAMT>10\n</LEDGERBAL>\n<LEDGERBAL>\n<BALAMT>10\n</LEDGERBAL>\n<LEDGERBAL>\n"
                     "<BALAMT>11\n</LEDGERBAL>\n",
       "Regel / line 16: tweede <LEDGERBAL> in <STMTRS> (de eerste op regel 10)"},
      {"two amounts in a ledger balance", transaction + "<LEDGERBAL>\n<BALAMT>10.00\n<BALAMT>-10.00\n</LEDGERBAL>\n",
       "Regel / line 12: tweede <BALAMT> in <LEDGERBAL> (de eerste op regel 11) / second <BALAMT> in <LEDGERBAL>"},
      {"an empty amount then one", transaction + "<LEDGERBAL>\n<BALAMT>\n<BALAMT>5\n</LEDGERBAL>\n",
       "Regel / line 12: tweede <BALAMT> in <LEDGERBAL>"},
      {"a balance date that is no date", transaction + "<LEDGERBAL>\n<BALAMT>10.00\n<DTASOF>20240230\n</LEDGERBAL>\n",
       "Regel / line 12: Geen datum / not a date: <DTASOF>'20240230'"},
      {"a list end that is no date", "<BANKTRANLIST>\n<DTEND>20241301\n</BANKTRANLIST>\n",
       "Regel / line 7: Geen datum / not a date: <DTEND>'20241301'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    readOfx(homeFile("twice.ofx", head + c.body + tail));
    EXPECT_TRUE(errorReportHas("Fout / error            : " + c.reason)) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
  }
  // A copy of a transaction's amount, of the ledger balance's or of the whole ledger
  // balance (wherever it stands in the statement, as often as it is given) is read,
  // and counted once.
  const std::string ledger = "<LEDGERBAL>\n<BALAMT>25.00\n<DTASOF>20240105\n</LEDGERBAL>\n";
  const std::string copy = "<LEDGERBAL>\n<DTASOF>20240105120000\n<BALAMT>25\n</LEDGERBAL>\n";
  for (const std::string& body : std::vector<std::string>{
           "<STMTTRN>\n<TRNAMT>10.00\n<DTPOSTED>20240105\n<TRNAMT>10.0\n</STMTTRN>\n"
           "<LEDGERBAL>\n<BALAMT>25.00\n<BALAMT>25.00\n</LEDGERBAL>\n",
           transaction + "<LEDGERBAL>\n<BALAMT>25\n<DTASOF>20240105\n<BALAMT>25.00\n</LEDGERBAL>\n",
           transaction + ledger + copy, ledger + transaction + copy + copy}) {
    SCOPED_TRACE(body);
    TearDown();
    SetUp();
    readOfx(homeFile("copies.ofx", head + body + tail));
    EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(query("SELECT CdtDbtInd, printf('%.2f', Amt) FROM Transactions"),
              (std::vector<std::vector<std::string>>{{"CRDT", "10.00"}}));
    EXPECT_EQ(query("SELECT Tp, printf('%.2f', Amt) FROM Balansen ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"CLBD", "25.00"}, {"PRCD", "15.00"}}));
  }
  // Two statements (of two accounts) each with their ledger balance are no repeat.
  TearDown();
  SetUp();
  const auto statement = [&](const std::string& account) {
    return "<STMTRS>\n<ACCTID>" + account + "\n" + transaction + "<LEDGERBAL><BALAMT>10</LEDGERBAL>\n</STMTRS>\n";
  };
  readOfx(homeFile("two.ofx", "<OFX>\n<STMTTRNRS>\n" + statement("X") + "</STMTTRNRS>\n<STMTTRNRS>\n" + statement("Y") +
                                  "</STMTTRNRS>\n</OFX>\n"));
  EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(count("Balansen"), 4);
}

// A ledger balance given again at its amount on another day is the one balance
// it is: both say the statement closed at that amount. It is stored once, dated
// as any ledger balance is: by the statement's latest booking, and in a statement
// that books nothing by the later of its days.
TEST_F(OfxReaderTest, OneLedgerBalanceOnTwoDaysIsReadAsOne) {
  const auto ledger = [](const std::string& amount, const std::string& day) {
    return "<LEDGERBAL><BALAMT>" + amount + (day.empty() ? "" : "<DTASOF>" + day) + "</LEDGERBAL>\n";
  };
  const std::string transactions =
      "<STMTTRN><DTPOSTED>20240105<TRNAMT>-5</STMTTRN>\n<STMTTRN><DTPOSTED>20240110<TRNAMT>20</STMTTRN>\n";
  const std::string list = "<BANKTRANLIST><DTSTART>20240101<DTEND>20240131</BANKTRANLIST>\n";
  struct Case {
    std::string label, body;
    std::vector<std::vector<std::string>> expected;  // Tp, Dt, signed amount
  };
  const std::vector<Case> cases = {
      {"with bookings: the latest booking's day",
       transactions + ledger("100", "20240131") + ledger("100.00", "20240201"),
       {{"CLBD", "2024-01-10", "100.00"}, {"PRCD", "2024-01-05", "85.00"}}},
      {"the later day given first", ledger("-7", "20240229") + list + ledger("-7.00", "20240228"),
       {{"CLBD", "2024-02-29", "-7.00"}, {"PRCD", "2024-01-01", "-7.00"}}},
      {"the later day given last", list + ledger("-7", "20240228") + ledger("-7", "20240229"),
       {{"CLBD", "2024-02-29", "-7.00"}, {"PRCD", "2024-01-01", "-7.00"}}},
      {"one day not given", ledger("3", "") + ledger("3", "20240215"),
       {{"CLBD", "2024-02-15", "3.00"}, {"PRCD", "2024-02-15", "3.00"}}},
      {"one day of zeros", ledger("3", "20240215") + ledger("3", "00000000"),
       {{"CLBD", "2024-02-15", "3.00"}, {"PRCD", "2024-02-15", "3.00"}}},
      {"three days", ledger("3", "20240214") + ledger("3", "20240216") + ledger("3", "20240215"),
       {{"CLBD", "2024-02-16", "3.00"}, {"PRCD", "2024-02-16", "3.00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    readOfx(homeFile("days.ofx", "<OFX>\n<STMTTRNRS><STMTRS><CURDEF>EUR<ACCTID>NL91ABNA0417164300\n" + c.body +
                                     "</STMTRS></STMTTRNRS>\n</OFX>\n"));
    EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(query("SELECT Tp, ifnull(Dt, 'NULL'), printf('%.2f', CASE CdtDbtInd WHEN 'DBIT' THEN -Amt ELSE Amt END) "
                    "FROM Balansen ORDER BY rowid"),
              c.expected);
  }
}

// The ledger balance is dated by the statement's latest booking; in a statement
// that books nothing by its own date, else by the end of the transaction list. Its
// derived opening by the earliest booking, else by the start of the list. A balance
// given before the transactions still closes after and opens before all of them.
TEST_F(OfxReaderTest, BalanceDates) {
  struct Case {
    std::string label, list, ledger;
    std::vector<std::vector<std::string>> expected;  // Tp, Dt, signed amount
  };
  const std::string twoTransactions =
      "<STMTTRN><DTPOSTED>20240105<TRNAMT>-5</STMTTRN>\n<STMTTRN><DTPOSTED>20240110<TRNAMT>20</STMTTRN>\n";
  const std::vector<Case> cases = {
      {"the latest booking, not the balance's own date",
       "<BANKTRANLIST><DTSTART>20240101<DTEND>20240130\n" + twoTransactions + "</BANKTRANLIST>\n",
       "<LEDGERBAL><BALAMT>100<DTASOF>20240131120000.000[-5:EST]</LEDGERBAL>\n",
       {{"CLBD", "2024-01-10", "100.00"}, {"PRCD", "2024-01-05", "85.00"}}},
      {"the latest booking, not the list's end",
       "<BANKTRANLIST><DTSTART>20240101<DTEND>20240130\n" + twoTransactions + "</BANKTRANLIST>\n",
       "<LEDGERBAL><BALAMT>100</LEDGERBAL>\n", {{"CLBD", "2024-01-10", "100.00"}, {"PRCD", "2024-01-05", "85.00"}}},
      {"the latest booking", twoTransactions, "<LEDGERBAL><BALAMT>100</LEDGERBAL>\n",
       {{"CLBD", "2024-01-10", "100.00"}, {"PRCD", "2024-01-05", "85.00"}}},
      {"no transactions: the balance's own date", "<BANKTRANLIST><DTSTART>20240201<DTEND>20240228</BANKTRANLIST>\n",
       "<LEDGERBAL><BALAMT>-534.03<DTASOF>20240229</LEDGERBAL>\n",
       {{"CLBD", "2024-02-29", "-534.03"}, {"PRCD", "2024-02-01", "-534.03"}}},
      {"no transactions nor balance date: the list's end",
       "<BANKTRANLIST><DTSTART>20240201<DTEND>20240228</BANKTRANLIST>\n", "<LEDGERBAL><BALAMT>5</LEDGERBAL>\n",
       {{"CLBD", "2024-02-28", "5.00"}, {"PRCD", "2024-02-01", "5.00"}}},
      {"no transactions nor list", "", "<LEDGERBAL><BALAMT>7<DTASOF>20240229</LEDGERBAL>\n",
       {{"CLBD", "2024-02-29", "7.00"}, {"PRCD", "2024-02-29", "7.00"}}},
      {"the balance before the transactions", "<LEDGERBAL><BALAMT>100<DTASOF>20240131</LEDGERBAL>\n",
       twoTransactions, {{"CLBD", "2024-01-10", "100.00"}, {"PRCD", "2024-01-05", "85.00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    readOfx(homeFile("dated.ofx", "<OFX>\n<STMTTRNRS><STMTRS><CURDEF>EUR<ACCTID>NL91ABNA0417164300\n" + c.list + c.ledger +
                                      "</STMTRS></STMTTRNRS>\n</OFX>\n"));
    EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(query("SELECT Tp, ifnull(Dt, 'NULL'), printf('%.2f', CASE CdtDbtInd WHEN 'DBIT' THEN -Amt ELSE Amt END) "
                    "FROM Balansen ORDER BY rowid"),
              c.expected);
  }
}

// A date of zeros is no date: the server time, the list's dates, the ledger
// balance's date and a value date of zeros are left out and named with their
// lines, and the file is read, its balance dated by its latest booking. A booking
// date of zeros is no calendar day and still refuses the file.
TEST_F(OfxReaderTest, ZeroDatesAreNoDates) {
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("EN"));
  tallymar::CurrentJob().keepNotes(0);
  readOfx(copyOf(fixture("other/zero_dates.ofx")));
  EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(query("SELECT BookgDt, ValDt, ifnull(StmtCreDtTm, 'NULL'), CdtDbtInd, printf('%.2f', Amt) FROM Transactions "
                  "ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"2024-03-04", "2024-03-04", "", "DBIT", "150.00"},
                                                   {"2024-03-05", "2024-03-05", "", "CRDT", "2500.00"},
                                                   {"2024-03-07", "2024-03-07", "", "DBIT", "89.90"}}));
  EXPECT_EQ(query("SELECT Tp, Dt, CdtDbtInd, printf('%.2f', Amt) FROM Balansen ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"CLBD", "2024-03-07", "CRDT", "3260.10"},
                                                   {"PRCD", "2024-03-04", "CRDT", "1000.00"}}));
  EXPECT_EQ(tallymar::CurrentJob().messages(),
            "A date of zeros is no date and was left out (tag, line): <DTSERVER> 18, <DTSTART> 37, <DTEND> 38, "
            "<DTUSER> 49, <DTASOF> 64; file zero_dates.ofx");

  TearDown();
  SetUp();
  std::string text = readFile(fixture("other/zero_dates.ofx"));
  text.replace(text.find("<DTPOSTED>20240305"), 18, "<DTPOSTED>00000000");
  readOfx(homeFile("zero_booking.ofx", text));
  EXPECT_TRUE(errorReportHas("Fout / error            : Regel / line 48: Geen datum / not a date: <DTPOSTED>'00000000'"))
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
}

TEST_F(OfxReaderTest, LineEndsAndEmptyFile) {
  const std::string body =
      "<OFX>|<STMTTRNRS>|<STMTRS>|<ACCTID>X|<STMTTRN>|<DTPOSTED>20240105|<TRNAMT>-1.5|<NAME>Kees|</STMTTRN>|</STMTRS>|</OFX>";
  for (std::string end : {"\r\n", "\r", "\n"}) {
    TearDown();
    SetUp();
    tallymar::CurrentJob().progress(4);  // progress runs on from where the file found it
    const std::string text = tallymar::replaceAll(body, "|", end);
    readOfx(homeFile("e.ofx", text));
    EXPECT_EQ(row("PartyNm, printf('%.2f', Amt)"), (std::vector<std::string>{"Kees", "1.50"}));
    EXPECT_EQ(tallymar::CurrentJob().announced(), 4 + static_cast<int64_t>(text.size()));
    EXPECT_EQ(tallymar::CurrentJob().current(), 4 + static_cast<int64_t>(text.size()));
  }

  TearDown();
  SetUp();
  readOfx(homeFile("empty.ofx", ""));
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_EQ(tallymar::CurrentJob().announced(), tallymar::CurrentJob().current());
  EXPECT_EQ(count("Transactions"), 0);
}

// An empty ledger balance amount is no balance, however it is written: the
// statement is read without balance rows, never with a balance of 0. Given beside
// an amount, it is a second amount of another value.
TEST_F(OfxReaderTest, EmptyLedgerBalanceGivesNoBalance) {
  const std::string head =
      "<OFX>\n<STMTTRNRS>\n<STMTRS>\n<CURDEF>EUR\n<ACCTID>NL91ABNA0417164300\n<STMTTRN>\n<DTPOSTED>20240105\n"
      "<TRNAMT>5\n</STMTTRN>\n<LEDGERBAL>\n";  // lines 1 to 10
  const std::string tail = "</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</OFX>\n";
  for (const std::string spelling :
       {"<BALAMT>", "<BALAMT>   ", "<BALAMT>\t", "<BALAMT>\r", "<BALAMT></BALAMT>", "<BALAMT> </BALAMT>",
        "<BALAMT/>", "<BALAMT />", "<balamt/>", "<balamt></balamt>", "<Balamt>",
        "<BALAMT></BALAMT><DTASOF></DTASOF>", "<BALAMT/><DTASOF>20240131"}) {
    SCOPED_TRACE(spelling);
    TearDown();
    SetUp();
    readOfx(homeFile("t.ofx", head + spelling + "\n<DTASOF>20240131\n" + tail));
    EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(count("Balansen"), 0);
    EXPECT_EQ(count("Transactions"), 1);

    TearDown();
    SetUp();
    readOfx(homeFile("t.ofx", head + spelling + "\n<BALAMT>5\n" + tail));
    EXPECT_TRUE(errorReportHas("Fout / error            : Regel / line 12: tweede <BALAMT> in <LEDGERBAL> (de eerste "
                               "op regel 11) / second <BALAMT> in <LEDGERBAL> (the first on line 11)"))
        << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
  }
}

// A ledger balance without its amount (here misspelt) would leave the statement
// without its closing balance and the opening derived from it: the file is
// refused, naming the line where the balance begins, as a transaction without
// its amount is.
TEST_F(OfxReaderTest, LedgerBalanceWithoutItsAmountIsRefused) {
  readOfx(
      homeFile("t.ofx",
               "<OFX>\n<STMTTRNRS>\n<STMTRS>\n<CURDEF>EUR\n<ACCTID>NL91ABNA0417164300\n<STMTTRN>\n<DTPOSTED>20240105\n"
               "<TRNAMT>5\n</STMTTRN>\n<LEDGERBAL>\n<BALAMNT>105.00\n<DTASOF>20240131\n</LEDGERBAL>\n</STMTRS>\n"
               "</STMTTRNRS>\n</OFX>\n"));
  EXPECT_TRUE(
      errorReportHas("Fout / error            : Regel / line 10: <LEDGERBAL> zonder <BALAMT> / <LEDGERBAL> "
                     "without <BALAMT>"))
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
}

// Cut anywhere before its closing </OFX>, the statement file is refused whole.
TEST_F(OfxReaderTest, CutOffFileIsRefused) {
  const std::string whole = readFile(fixture("other/statement.ofx"));
  const size_t end = tallymar::toUpperAscii(whole).rfind("</OFX>");
  ASSERT_NE(end, std::string::npos);
  for (size_t cut = 1; cut < end + 6; cut += (cut < end - 40 ? 7 : 1)) {
    SCOPED_TRACE(cut);
    TearDown();
    SetUp();
    readOfx(homeFile("cut.ofx", whole.substr(0, cut)));
    ASSERT_TRUE(errorReportHas("Bestandnaam / filename  : cut.ofx"));
    // A cut inside a date leaves a value that is no date, refused on its own line.
    ASSERT_TRUE(errorReportHas("no closing </OFX>") || errorReportHas("not a date"));
    ASSERT_EQ(count("Transactions") + count("Balansen"), 0);
  }
}

// An amount that is not a plain decimal number, or that the data set cannot keep
// as written, refuses the file naming its line.
TEST_F(OfxReaderTest, AmountsThatAreNotExactAreRefused) {
  struct Case {
    std::string lines, reason;
  };
  const std::vector<Case> cases = {
      {"<TRNAMT>1e308", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'1e308'"},
      {"<TRNAMT>NaN", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'NaN'"},
      {"<TRNAMT>", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>''"},
      {"<TRNAMT>n/a", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'n/a'"},
      {"<TRNAMT>-1.234,56", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'-1.234,56'"},
      {"<TRNAMT>1,234.56", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'1,234.56'"},
      {"<TRNAMT>--1.00", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'--1.00'"},
      {"<TRNAMT>-1\x01.00", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'-1?.00'"},
      {"<TRNAMT>12345678901234567.89", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'12345678901234567.89'"},
      {"<TRNAMT>12345678901234567.000",
       "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'12345678901234567.000'"},
      {"<TRNAMT>-995.4190396554627x", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'-995.4190396554627x'"},
      {"<TRNAMT>1.2.3456789012345678", "Regel / line 11: Geen bedrag / not an amount: <TRNAMT>'1.2.3456789012345678'"},
      // Too many decimals are named as such however many digits the amount has.
      {"<TRNAMT>-995.4190396554627",
       "Regel / line 11: Bedrag met meer dan twee decimalen / amount with more than two decimals: "
       "<TRNAMT>'-995.4190396554627'"},
      {"<TRNAMT>1234567.8901234567",
       "Regel / line 11: Bedrag met meer dan twee decimalen / amount with more than two decimals: "
       "<TRNAMT>'1234567.8901234567'"},
      {"<TRNAMT>12345678901234567,001",
       "Regel / line 11: Bedrag met meer dan twee decimalen / amount with more than two decimals: "
       "<TRNAMT>'12345678901234567,001'"},
      {"<DTPOSTED>20240105\n<TRNAMT>1\n</STMTTRN>\n<LEDGERBAL><BALAMT>-995.4190396554627\n</LEDGERBAL>\n<STMTTRN>",
       "Regel / line 14: Bedrag met meer dan twee decimalen / amount with more than two decimals: "
       "<BALAMT>'-995.4190396554627'"},
      {"<NAME>x\n<TRNAMT>0.001",
       "Regel / line 12: Bedrag met meer dan twee decimalen / amount with more than two decimals: <TRNAMT>'0.001'"},
      {"<TRNAMT>0,001",
       "Regel / line 11: Bedrag met meer dan twee decimalen / amount with more than two decimals: <TRNAMT>'0,001'"},
      {"<TRNAMT>-7.125</TRNAMT>",
       "Regel / line 11: Bedrag met meer dan twee decimalen / amount with more than two decimals: <TRNAMT>'-7.125'"},
      {"<DTPOSTED>20240105\n<TRNAMT>1\n</STMTTRN>\n<LEDGERBAL><BALAMT>1,000.00\n</LEDGERBAL>\n<STMTTRN>",
       "Regel / line 14: Geen bedrag / not an amount: <BALAMT>'1,000.00'"},
      {"<DTPOSTED>20240105\n<TRNAMT>1\n</STMTTRN>\n<LEDGERBAL><BALAMT>-0.005\n</LEDGERBAL>\n<STMTTRN>",
       "Regel / line 14: Bedrag met meer dan twee decimalen / amount with more than two decimals: <BALAMT>'-0.005'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    expectRefused(c.lines, c.reason);
  }
}

// The megabyte bounds one tag with its value, not a line: a file written as one
// line of megabytes is read whole, a value past a megabyte refuses it, naming the
// line, and unknown tags cost nothing however deep they are nested.
TEST_F(OfxReaderTest, OneTagWithItsValueIsBoundedNotALine) {
  const auto oneLine = [](int transactions, const std::string& memo, int unknownDepth) {
    std::string body = "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>EUR<ACCTID>NL91ABNA0417164300<BANKTRANLIST>";
    for (int d = 0; d < unknownDepth; ++d) body += "<XUNKNOWN>";
    for (int t = 0; t < transactions; ++t)
      body += "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240103<TRNAMT>1.00<FITID>" + std::to_string(t) + "<NAME>Name " +
              std::to_string(t) + "<MEMO>" + memo + "</STMTTRN>";
    return "OFXHEADER:100\nDATA:OFXSGML\n\n" + body + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
  };
  const std::string longMemo(1000, 'm');
  const std::string file = oneLine(3000, longMemo, 20000);
  ASSERT_GT(file.size(), size_t{3} << 20);
  readOfx(homeFile("one_line.ofx", file));
  EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(count("Transactions"), 3000);

  TearDown();
  SetUp();
  readOfx(homeFile("long_value.ofx", oneLine(2, std::string(1 << 20, 'm'), 0)));
  EXPECT_TRUE(errorReportHas("regel te lang / line too long op regel / at line 4,"))
      << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
}

// Unknown tags are allowed, but the aggregates the rows come from must open and
// close in order: a damaged tag there refuses the file, naming the line, instead
// of losing or merging a transaction.
TEST_F(OfxReaderTest, DamagedStructureIsRefused) {
  const std::string head = "<OFX>\n<STMTTRNRS>\n<STMTRS>\n<ACCTID>X\n";
  struct Case {
    std::string label;
    std::string fixture;  // a fixture, or else
    std::string text;     // the file's text
    std::string reason;
  };
  const std::vector<Case> cases = {
      // "</STMTTRN>" of the first transaction written as "</STMUTRN>"
      {"damaged closing tag", "other/damaged_close_tag.ofx", "",
       "Regel / line 30: <STMTTRN> is niet gesloten voor <STMTTRN> / <STMTTRN> is not closed before <STMTTRN>"},
      // "<STMTTRN>" of the debit written as "<S.MTTRN>"
      {"damaged opening tag", "other/damaged_open_tag.ofx", "",
       "Regel / line 37: </STMTTRN> zonder <STMTTRN> / </STMTTRN> without its <STMTTRN>"},
      {"transaction never closed", "", head + "<STMTTRN><TRNAMT>4\n</STMTRS>\n</STMTTRNRS>\n</OFX>\n",
       "Regel / line 6: <STMTTRN> is niet gesloten voor </STMTRS>"},
      {"statement inside a statement", "", head + "<STMTRS>\n</STMTRS>\n</STMTRS>\n</STMTTRNRS>\n</OFX>\n",
       "Regel / line 5: <STMTRS> is niet gesloten voor <STMTRS>"},
      {"ledger balance closed without opening", "", head + "<BALAMT>5</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</OFX>\n",
       "Regel / line 5: </LEDGERBAL> zonder <LEDGERBAL> / </LEDGERBAL> without its <LEDGERBAL>"},
      {"statement never closed", "", head + "<LEDGERBAL><BALAMT>5</LEDGERBAL>\n</OFX>\n",
       "Regel / line 6: <STMTRS> is niet gesloten voor </OFX>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    readOfx(c.fixture.empty() ? homeFile("damaged.ofx", c.text) : fixture(c.fixture));
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(errorReportHas("Fout / error            : " + c.reason)) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
  }
}

// A statement's currency is three letters, kept in capitals; anything else refuses
// the file, naming the tag.
TEST_F(OfxReaderTest, TheCurrencyIsThreeLetters) {
  const auto file = [&](const std::string& currency) {
    std::string text = readFile(statementWith("<DTPOSTED>20240105\n<TRNAMT>-5.00"));
    return homeFile("c.ofx", tallymar::replaceAll(text, "<CURDEF>EUR", "<CURDEF>" + currency));
  };
  readOfx(file("eur"));
  EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(row("StmtCcy"), std::vector<std::string>{"EUR"});
  for (const char* written : {"EURO", "E1R"}) {
    SCOPED_TRACE(written);
    TearDown();
    SetUp();
    readOfx(file(written));
    EXPECT_TRUE(errorReportHas(std::string("Regel / line 8: geen valutacode van drie letters / no currency code of "
                                           "three letters: <CURDEF>'") + written + "'"))
        << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(count("Transactions") + count("Balansen"), 0);
  }
}
