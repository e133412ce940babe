// A run of the MT940/MT942 reader: statement sections, statement lines, the
// gathering of information lines, failures and their messages, progress, and the
// decoding of the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mt940_test_support.h"
#include "support/error_module.h"

using namespace tallymar::test;

namespace {

class Mt940Reader : public Mt940Test {
 protected:
  std::vector<std::vector<std::string>> rows(const std::string& sql) { return query(sql); }

  // The last import refused its file for `reason`, in the reader's messages and
  // on the error report, and kept nothing of it.
  void expectRefused(const std::string& reason) {
    EXPECT_TRUE(outcome.failed());
    EXPECT_NE(errors().find(reason), std::string::npos) << errors();
    EXPECT_TRUE(errorReportHas(reason));
    EXPECT_TRUE(transactions().empty());
    EXPECT_TRUE(balances().empty());
  }
};

TEST_F(Mt940Reader, StatementsGiveTransactionsAndBalances) {
  importText(
      ":20:REF1\n"
      ":25:NL91ABNA0417164300EUR\n"
      ":28C:00012/001\n"
      ":34F:EURD0,00\n"  // no MT940 tag: passed over
      ":60F:C230101EUR1234,56\n"
      ":61:2301150116C1234,56NTRFNONREF\n"
      "NONREF//SUPPLEMENTARY\n"
      ":86:first entry\n"
      ":61:230115D12,5NMSCNONREF\n"
      ":62F:D230115EUR7,10\n"
      ":64:D230115EUR7,10\n"
      ":20:REF2\n"
      ":25:NL20INGB0001234567\n"
      ":28:5\n"
      ":60M:c230116USD100,\n"
      ":61:2301160116C1,00NTRF\n"
      ":86:x\n"
      ":62M:C230117GBP101,00\n",
      false, "two.sta");
  EXPECT_EQ(errors(), "");
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());

  EXPECT_EQ(rows("SELECT StmtIBAN, Tp, printf('%.2f', Amt), Ccy, CdtDbtInd, Dt, StmtId, StmtElctrncSeqNb, FileName "
                 "FROM Balansen ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{
                {"NL91ABNA0417164300", "PRCD", "1234.56", "EUR", "CRDT", "2023-01-01", "00012/001", "00012/001",
                 "two.sta"},
                {"NL91ABNA0417164300", "CLBD", "7.10", "EUR", "DBIT", "2023-01-15", "00012/001", "00012/001",
                 "two.sta"},
                {"NL20INGB0001234567", "PRCD", "100.00", "USD", "CRDT", "2023-01-16", "5", "5", "two.sta"},
                // the closing balance keeps the currency of the opening balance
                {"NL20INGB0001234567", "CLBD", "101.00", "USD", "CRDT", "2023-01-17", "5", "5", "two.sta"}}));

  EXPECT_EQ(rows("SELECT NTRYcount, StmtId, StmtElctrncSeqNb, StmtIBAN, StmtCcy, StmtCreDtTm, Details, FileName, "
                 "AddtlNtryInf, Ustrd FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{
                {"1", "00012/001", "00012/001", "NL91ABNA0417164300", "EUR", "", "false", "two.sta",
                 ":86:first entry", ":86:first entry"},
                {"2", "00012/001", "00012/001", "NL91ABNA0417164300", "EUR", "", "false", "two.sta", "", ""},
                {"3", "5", "5", "NL20INGB0001234567", "USD", "", "false", "two.sta", ":86:x", ":86:x"}}));
  EXPECT_EQ(queryValue("SELECT typeof(NTRYcount) || typeof(Amt) || typeof(PartyNm) FROM Transactions LIMIT 1"),
            "integerrealnull");
}

// The six-digit date of a statement line is its value date, the four-digit one
// the day the bank booked it: the one nearest the value date, unless the
// statement's period holds that day across the year end from it; a period that
// runs backwards settles nothing. Blanks in the place of the entry date are none;
// the mark is the sign.
TEST_F(Mt940Reader, StatementLineFields) {
  struct Case {
    const char* line;
    const char* value;
    const char* booking;
    const char* direction;
    const char* amount;
    // the statement's opening and closing days (YYMMDD); its value date when empty
    const char* opening = "";
    const char* closing = "";
  };
  const Case cases[] = {
      {":61:2301150116C1234,56NTRFNONREF", "2023-01-15", "2023-01-16", "CRDT", "1234.56"},
      {":61:230115D12,5NMSCNONREF", "2023-01-15", "2023-01-15", "DBIT", "12.50"},  // booked on its value date
      {":61:1401010119C12,45NRNT", "2014-01-01", "2014-01-19", "CRDT", "12.45", "140118", "140119"},  // back-valued
      {":61:2312300102C5,00NTRF", "2023-12-30", "2024-01-02", "CRDT", "5.00", "231229", "240102"},  // next year
      {":61:2401021230D5,00NTRF", "2024-01-02", "2023-12-30", "DBIT", "5.00", "231229", "240102"},  // valued later
      {":61:2311300102C10,00NTRF", "2023-11-30", "2024-01-02", "CRDT", "10.00", "240101", "240102"},
      {":61:2402100128D3,00NTRF", "2024-02-10", "2024-01-28", "DBIT", "3.00", "240127", "240131"},
      {":61:2402280229D5,00NTRF", "2024-02-28", "2024-02-29", "DBIT", "5.00", "240228", "240229"},  // a leap day
      // Booked in its June statement, though valued the December before.
      {":61:2312010615D12,00NTRF", "2023-12-01", "2024-06-15", "DBIT", "12.00", "240531", "240630"},
      // A statement of a whole year: its December, not the one before it.
      {":61:2412151215C1,00NTRF", "2024-12-15", "2024-12-15", "CRDT", "1.00", "231231", "241231"},
      {":61:2312151215C1,00NTRF", "2023-12-15", "2024-12-15", "CRDT", "1.00", "231231", "241231"},
      // Two Junes within a statement of two years: the value date's.
      {":61:2405300601C1,00NTRF", "2024-05-30", "2024-06-01", "CRDT", "1.00", "230101", "241231"},
      // A closing date before the opening date (a bank's stale closing line) is no
      // period: not the October a year back that it would span, but the value date's.
      {":61:0310201020C1,00NTRF", "2003-10-20", "2003-10-20", "CRDT", "1.00", "031002", "020325"},
      {":61:2312300102C1,00NTRF", "2023-12-30", "2024-01-02", "CRDT", "1.00", "240101", "230101"},
      // A period far from the value date holds none of its days: the nearest one.
      {":61:2006150615C1,00NTRF", "2020-06-15", "2020-06-15", "CRDT", "1.00", "240601", "240630"},
      // The place of the entry date kept with blanks, and a funds code behind the mark.
      {":61:240312    DD212,39NMSCNONREF//", "2024-03-12", "2024-03-12", "DBIT", "212.39"},
      {":61:2301150115CR100,00NTRF", "2023-01-15", "2023-01-15", "CRDT", "100.00"},  // funds code skipped
      {":61:2301150115RD100,00NTRF", "2023-01-15", "2023-01-15", "CRDT", "100.00"},  // reversal of a debit
      {":61:2301150115RC100,00NTRF", "2023-01-15", "2023-01-15", "DBIT", "100.00"},
      {":61:0709040904RCR204,88NRTINONREF", "2007-09-04", "2007-09-04", "DBIT", "204.88"},
      {":61:2312011201EC50,00NTRFNONREF", "2023-12-01", "2023-12-01", "CRDT", "50.00"},  // expected credit
      {":61:2312011201ED50,00NTRFNONREF", "2023-12-01", "2023-12-01", "DBIT", "50.00"},  // expected debit
      {":61:231201ecN7,00NTRF", "2023-12-01", "2023-12-01", "CRDT", "7.00"},
      {":61:2011301130CN5,00//19239782213", "2020-11-30", "2020-11-30", "CRDT", "5.00"},  // no transaction type
      {":61: 2301150116C1,00NTRF", "2023-01-15", "2023-01-16", "CRDT", "1.00"},  // one space after the tag
      {":61:2301150116c1,00nTRF", "2023-01-15", "2023-01-16", "CRDT", "1.00"},
      {":61:2301150116D7,25", "2023-01-15", "2023-01-16", "DBIT", "7.25"},  // no type: to the end of the line
      {":61:2301150116D7,25   ", "2023-01-15", "2023-01-16", "DBIT", "7.25"},  // and blanks behind it
  };
  std::string text;
  int number = 0;
  for (const auto& c : cases) {
    const std::string line = std::string(c.line).substr(4);
    const std::string valueDay = line.substr(line.find_first_of("0123456789"), 6);
    text += ":20:S\n:25:A\n:28:" + std::to_string(++number) + "\n:60F:C" + (*c.opening ? c.opening : valueDay) +
            "EUR0,\n" + c.line + "\n:62F:C" + (*c.closing ? c.closing : valueDay) + "EUR0,\n-\n";
  }
  importText(text);
  EXPECT_EQ(errors(), "");
  auto got = rows("SELECT ValDt, BookgDt, CdtDbtInd, printf('%.2f', Amt) FROM Transactions ORDER BY rowid");
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], (std::vector<std::string>{cases[i].value, cases[i].booking, cases[i].direction,
                                                cases[i].amount}))
        << cases[i].line;
}

TEST_F(Mt940Reader, InformationLinesAreGatheredUpToTheNextEntry) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {":86:ABC\n", ":86:ABC"},
      {":86:ABC\n:86:DEF\n", "ABC:86:DEF"},
      {":86:ABC\nXYZW123\n:86:DEF\n", ":86:ABC123:86:DEF"},  // a line before a ":86:" line loses four characters
      {":86:ABC\nXYZW123\n", ":86:ABCXYZW123"},
      {":86:ABC\nXY\n:86:D\n", ":86:ABC:86:D"},
      // Up to the next entry or the closing balance every line is the text, whatever it
      // begins with: a line wrapped behind a colon, another tag and its lines.
      {":86:166?00SEPA-GUTSCHRIFT?20SVWZ+VERTR?21\n:KO:NR:401113172APRIL 2021?30DEUTDEDB237?31DE9323070700\n"
       "?32XXXXXXA MXXXXXX\n",
       ":86:166?00SEPA-GUTSCHRIFT?20SVWZ+VERTR?21:KO:NR:401113172APRIL 2021?30DEUTDEDB237?31DE9323070700"
       "?32XXXXXXA MXXXXXX"},
      {":86:ABC\n:NS:01TEXT\nits own line\n", ":86:ABC:NS:01TEXTits own line"},
      {":86:ABC\n:64:C230101EUR3,\n:90D:1\n:86:DEF\n", ":86:ABC:64:C230101EUR3,:1:86:DEF"},
      // Lines that look like a field and are none, or a field of the next statement
      // that does not begin it, are text too.
      {":86:ABC\n:62:Rest des Textes\n", ":86:ABC:62:Rest des Textes"},
      {":86:ABC\n:61X:DEF\n:28D:GHI\n", ":86:ABC:61X:DEF:28D:GHI"},
      {":86:Termin um 14\n:20:30 Uhr Termin\nim Saal\n", ":86:Termin um 14:20:30 Uhr Terminim Saal"},
      {":86:ABC\n:25:DEF\n:20:XYZ\n", ":86:ABC:25:DEF:20:XYZ"},
      {":NS:01A\n:62:B\n", ":NS:01A:62:B"},
      {":NS:01SKIPPED\n:86:ABC\n", ":86:ABC"},  // a tag before the text is passed over, and keeps the entry
      {":NS:01SKIPPED\n02LINE\n:86:ABC\n", ":86:ABC"},  // with its own lines
      // Without an ":86:" line the ":NS:" field is the entry's text, gathered as one.
      {":NS:01Verguetung Inland / 415195982\n03HANS MUSTER\n046002 LUZERN\n",
       ":NS:01Verguetung Inland / 41519598203HANS MUSTER046002 LUZERN"},
      {":NS:01A\n:NS:02B\n", "01A:NS:02B"},
  };
  std::string text = ":25:A\n:28:1\n:60F:C230101EUR0,\n";
  for (const auto& [lines, info] : cases) text += ":61:230101C1,\n" + lines;
  importText(text + ":62f:C230101EUR7,\n");  // the closing tag in small letters ends the last one
  EXPECT_EQ(errors(), "");
  auto got = rows("SELECT AddtlNtryInf FROM Transactions ORDER BY rowid");
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i][0], cases[i].second) << cases[i].first;
  EXPECT_EQ(balances().size(), 2u);
}

TEST_F(Mt940Reader, LinesOutOfTheirSectionArePassedOver) {
  importText(
      ":25P:IGNORED\n"
      ":28C:9\n"
      ":25:ACC1\n"
      ":86:before the statement number\n"
      ":28:7\n"
      " :60F:C230101EUR1,\n"  // indented: no tag
      ":60F:C230101EUR1,\n"
      ":61:230101C2,\n"
      ":61:230101C9,\n"
      ":64:C230101EUR3,\n"  // another tag after an entry: passed over, the entry stays
      ":61:230101C3,\n"
      ":62F:C230101EUR15,\n"
      ":86:after the closing balance\n");
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(rows("SELECT StmtIBAN, StmtId, printf('%.2f', Amt) FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"ACC1", "7", "2.00"}, {"ACC1", "7", "9.00"}, {"ACC1", "7", "3.00"}}));
  EXPECT_EQ(balances().size(), 2u);
}

// A report has no balances: its floor limit gives the currency, and the lines
// that only a statement has are passed over.
TEST_F(Mt940Reader, Mt942UsesFloorLimitAndSummaryLines) {
  importText(
      ":20:X\n"
      ":25:PL29114010810000267002001002PLN\n"
      ":28C:1/1\n"
      ":34F:PLND0,00\n"
      ":34F:PLNC0,00\n"  // the floor limit for credits: passed over
      ":13D:2301011815+0100\n"
      ":61:230101C1,\n"
      ":86:one\n"
      ":64:C230101PLN5,\n"  // no MT942 tag: the entry's text up to the next entry
      ":61:230101D2,\n"
      ":90D:1PLN2,\n"
      ":90C:1PLN1,\n"
      ":86:summary\n",
      true);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(rows("SELECT StmtIBAN, StmtCcy, CdtDbtInd, AddtlNtryInf FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{
                {"PL29114010810000267002001002", "PLN", "CRDT", ":86:one:64:C230101PLN5,"},
                {"PL29114010810000267002001002", "PLN", "DBIT", ""}}));
  EXPECT_TRUE(balances().empty());
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, std::vector<std::string>{"PL29114010810000267002001002"});
}

// A statement whose closing line follows its opening line directly must not take
// the next statement's header and entries with it.
TEST_F(Mt940Reader, StatementWithoutEntries) {
  importText(
      ":20:A\n:25:NL01EMPTY0000000001EUR\n:28C:1\n:60F:C230101EUR10,\n:62F:C230101EUR10,\n"
      ":20:B\n:25:NL02NEXT0000000002\n:28C:2\n:60F:C230102EUR20,\n"
      ":61:230102C5,\n:86:entry of the second\n:62F:C230102EUR25,\n",
      false, "mt940.sta");
  importText(
      ":20:A\n:25:NL03EMPTY\n:28C:1\n:34F:EURD0,\n:90D:0EUR0,\n"
      ":20:B\n:25:NL04NEXT\n:28C:2\n:34F:EURD0,\n:61:230102C5,\n:90C:1EUR5,\n",
      true, "mt942.sta");
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(rows("SELECT StmtIBAN, Tp, StmtId FROM Balansen ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"NL01EMPTY0000000001", "PRCD", "1"},
                                                   {"NL01EMPTY0000000001", "CLBD", "1"},
                                                   {"NL02NEXT0000000002", "PRCD", "2"},
                                                   {"NL02NEXT0000000002", "CLBD", "2"}}));
  EXPECT_EQ(rows("SELECT FileName, StmtIBAN, StmtId FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"mt940.sta", "NL02NEXT0000000002", "2"},
                                                   {"mt942.sta", "NL04NEXT", "2"}}));
}

TEST_F(Mt940Reader, CurrencyIsRemovedOnlyFromTheEndOfTheAccount) {
  const std::pair<const char*, const char*> cases[] = {
      {"NL91ABNA0417164300EUR", "NL91ABNA0417164300"},
      {"3462.483.153 EUR", "3462.483.153"},
      {"123eur", "123"},
      {"12EUR34EUR", "12EUR34"},
      {"EUROACCOUNT1", "EUROACCOUNT1"},
      {"  NL01  ", "NL01"},
  };
  std::string text;
  for (const auto& [account, expected] : cases)
    text += std::string(":25:") + account + "\n:28:1\n:60F:C230101EUR0,\n:62F:C230101EUR0,\n";
  importText(text);
  auto got = rows("SELECT StmtIBAN FROM Balansen WHERE Tp = 'PRCD' ORDER BY rowid");
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i][0], cases[i].second) << cases[i].first;
}

TEST_F(Mt940Reader, TruncatedFileKeepsNothing) {
  tallymar::CurrentJob().run().sIBANread = {"EARLIER"};
  importText(
      ":20:A\n:25:NL01\n:28C:1\n:60F:C230101EUR10,\n"
      ":61:230101C1,\n:86:stored\n"
      ":61:230102D2,5NTRF\n:86:first part\nsecond part\n",
      false, "truncated.sta");
  EXPECT_EQ(errors(),
            "Er is een fout opgetreden bij het inlezen van bestand: truncated.sta\n\nRegel / line 9: het bestand "
            "eindigt voor het eindsaldo / the file ends before the closing balance");
  EXPECT_TRUE(errorReportHas("Fout / error            : Regel / line 9: het bestand eindigt"));
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_TRUE(DataSetReleased(RIVIruFUNCT::DataSetFile()));
  EXPECT_TRUE(transactions().empty());
  EXPECT_TRUE(balances().empty());
  // The run's counters and account list are as before the file.
  EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, 0);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, std::vector<std::string>{"EARLIER"});
}

TEST_F(Mt940Reader, EveryFailedFileAddsItsOwnParagraph) {
  importText("{1:F01INGBNL2ABXXX0000000000}\n", false, "one-line.sta");  // no second line to recognise it by
  importText(
      ":25:B\n:28:1\n:60F:C230101EUR1,\n:61:230103C9,99\n:62F:C230103EUR10,99\n"
      ":25:C\n:28:2\n:60F:C230104EUR10,99\n:86:orphan\n",
      false, "unclosed.sta");
  EXPECT_EQ(errors(),
            "Er is een fout opgetreden bij regel 0 van totaal 0 regels. Dit betreft transactie met datum :  en met "
            "bedrag :  en in bestand: one-line.sta\n\n\n\n"
            "Er is een fout opgetreden bij het inlezen van bestand: unclosed.sta\n\nRegel / line 9: het bestand "
            "eindigt voor het eindsaldo / the file ends before the closing balance");
  EXPECT_TRUE(errorReportHas("Fout / error            : Er is een fout opgetreden bij regel 0 van totaal 0 regels."));
  EXPECT_TRUE(transactions().empty());
  EXPECT_TRUE(balances().empty());
}

// A refused insert fails the file as a database error: none of its rows stay.
TEST_F(Mt940Reader, RefusedInsertEndsTheFileAndKeepsNothing) {
  query("CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.Amt = 2 BEGIN SELECT RAISE(ABORT, 'no'); END");
  tallymar::CurrentJob().run().iDETAILcount = 0;
  importText(":25:A\n:28:1\n:60F:C230101EUR0,\n:61:230101C1,\n:61:230101C2,\n:61:230101C3,\n:62F:C230101EUR6,\n",
             false, "refused.sta");
  EXPECT_TRUE(outcome.failed());
  EXPECT_EQ(outcome.message, "Databasefout / database error: no");
  EXPECT_EQ(errors(), "");
  EXPECT_TRUE(errorReportHas("Bestandnaam / filename  : refused.sta"));
  EXPECT_TRUE(errorReportHas("Fout / error            : Databasefout / database error: no"));
  EXPECT_TRUE(transactions().empty());
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
}

TEST_F(Mt940Reader, UnreadableInputIsReportedAndLeavesNothing) {
  const std::pair<fs::path, std::string> inputs[] = {{home() / "missing.sta", "missing.sta"},
                                                     {home() / "folder.sta", "folder.sta"}};
  fs::create_directory(home() / "folder.sta");
  for (const auto& [path, name] : inputs) {
    tallymar::CurrentJob().keepNotes(0);
    importFile(path);
    EXPECT_TRUE(outcome.failed());
    EXPECT_EQ(outcome.message, "Bestand niet gevonden / file not found") << name;
    EXPECT_TRUE(errorReportHas("Bestandnaam / filename  : " + name));
    EXPECT_EQ(errors(), "");
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_TRUE(DataSetReleased(RIVIruFUNCT::DataSetFile()));
  }
  EXPECT_TRUE(transactions().empty());
}

// Another connection reading the data set keeps the commit from getting its lock
// (after the store's busy wait): the file's rows are rolled back and reported.
TEST_F(Mt940Reader, FailedCommitLeavesNothing) {
  const tallymar::test::ShortBusyWait shortWait;
  tallymar::db::Connection reader;
  ASSERT_TRUE(reader.open(RIVIruFUNCT::DataSetFile(), false));
  reader.executeOrThrow("BEGIN");
  reader.executeOrThrow("SELECT count(*) FROM Transactions");
  importText(":25:A\n:28:1\n:60F:C230101EUR0,\n:61:230101C1,\n:62F:C230101EUR1,\n", false, "locked.sta");
  reader.executeOrThrow("COMMIT");
  reader.close();  // what is left open on the data set then is the reader's
  EXPECT_TRUE(outcome.failed());
  EXPECT_EQ(outcome.message.rfind("Databasefout / database error: ", 0), 0u) << outcome.message;
  EXPECT_TRUE(errorReportHas("Bestandnaam / filename  : locked.sta"));
  EXPECT_EQ(errors(), "");
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_TRUE(DataSetReleased(RIVIruFUNCT::DataSetFile()));
  EXPECT_TRUE(transactions().empty());
  EXPECT_TRUE(balances().empty());
}

// The job runner reports it: the reader's own messages are for faults in the file.
TEST_F(Mt940Reader, MissingDataSetIsAFailure) {
  fs::remove(RIVIruFUNCT::DataSetFile());
  tallymar::CurrentJob().phase("HEAD");
  importText(":25:A\n:28:1\n:60F:C230101EUR0,\n:62F:C230101EUR0,\n");
  EXPECT_TRUE(outcome.failed());
  EXPECT_NE(outcome.message.find("Can't connect to database"), std::string::npos);
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(tallymar::CurrentJob().phase(), "HEAD");
  EXPECT_FALSE(fs::exists(RIVIruFUNCT::DataSetFile()));
}

TEST_F(Mt940Reader, EmptyFilesReadNothing) {
  for (const char* text : {"", " \n\t\n\r\n\xC2\xA0\n"}) {  // a no-break space is blank as well
    tallymar::CurrentJob().total(99);
    importText(text);
    EXPECT_EQ(tallymar::CurrentJob().announced(), tallymar::CurrentJob().current());  // no entry to count
    EXPECT_EQ(tallymar::CurrentJob().phase(), "TRAN");
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  }
  EXPECT_EQ(errors(), "");
  EXPECT_TRUE(transactions().empty());
}

TEST_F(Mt940Reader, CountersAndAccountsRunOnAcrossFiles) {
  const std::string text =
      ":25:NL91ABNA0417164300EUR\n:28:1\n:60F:C230101EUR0,\n"
      ":61:230101C1,\n:64:C230101EUR1,\n"  // another tag after an entry does not lose it
      ":61:230101C2,\n:62F:C230101EUR3,\n";
  tallymar::CurrentJob().progress(10);
  importText(text, false, "first.sta");
  importText("\n\n" + text, false, "second.sta");
  EXPECT_EQ(errors(), "");
  // The entries of each file, counted on from where the job's earlier files left it.
  EXPECT_EQ(tallymar::CurrentJob().announced(), 14);
  EXPECT_EQ(tallymar::CurrentJob().current(), 14);
  EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, 4);
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 4);
  EXPECT_EQ(rows("SELECT NTRYcount FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}, {"4"}}));
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread, std::vector<std::string>{"NL91ABNA0417164300"});
  EXPECT_EQ(tallymar::CurrentJob().phase(), "TRAN");
}

// The progress counts entries out of the file's entries, which the first pass finds
// by their statement lines: in every shape banks write (wrapped and blank lines,
// messages ended by an end-of-file mark with the next one right behind it, ":61:" in
// upper or lower case of its text), the total is reached exactly as the last entry
// is read, never a count of lines. Every fixture of the reader is one more case.
TEST_F(Mt940Reader, ProgressCountsEntriesOutOfTheFilesEntries) {
  std::vector<std::pair<std::string, fs::path>> files;
  files.emplace_back("end-of-file marks",
                     homeFile("marks.sta",
                              ":20:A\n:25:NL91ABNA0417164300\n:28C:1\n:60F:C230101EUR0,\n:61:230101C1,\n"
                              ":86:wrapped over\n two lines\n\n:62F:C230101EUR1,\n-\x1A:20:B\n:25:NL91ABNA0417164300\n"
                              ":28C:2\n:60F:C230101EUR1,\n:61:230102D1,\n:86:/REMI/a\n:61:230102C2,\n"
                              ":62F:C230102EUR2,\n-\r\n   \x1A\n"));
  for (const auto& entry : fs::directory_iterator(fixture("mt940")))
    if (entry.path().extension() == ".sta") files.emplace_back(entry.path().filename().string(), entry.path());
  for (const auto& [what, file] : files) {
    SCOPED_TRACE(what);
    tallymar::CurrentJob().progress(0);
    const int64_t entries = tallymar::CurrentJob().run().iNTRYcount;
    importFile(file, what == "mt942.sta");
    if (!outcome.done()) continue;  // a file the reader refuses counts nothing
    EXPECT_EQ(tallymar::CurrentJob().current(), tallymar::CurrentJob().run().iNTRYcount - entries);
    EXPECT_EQ(tallymar::CurrentJob().announced(), tallymar::CurrentJob().current());
  }
}

TEST_F(Mt940Reader, CancelledJobKeepsNothing) {
  CAMTMT940::bCancel = true;
  importText(":25:A\n:28:1\n:60F:C230101EUR0,\n:61:230101C1,\n:62F:C230101EUR1,\n");
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_TRUE(DataSetReleased(RIVIruFUNCT::DataSetFile()));
  EXPECT_EQ(errors(), "");
  EXPECT_TRUE(transactions().empty());
  EXPECT_TRUE(balances().empty());
}

// Older ING layout: the supplementary line leads the information text; a parse that
// fails keeps the whole text and is no failure of the file. An account in France
// switches to the French layout only in this ING layout.
TEST_F(Mt940Reader, IngLayoutsAndFrenchAccounts) {
  const std::string body =
      ":28C:1\n:60F:C230101EUR0,\n:61:230101C1,\n/TRCD/00100/\n:86:/EREF/E1//PREF\n:62F:C230101EUR1,\n";
  importText("0000 01INGBNL2AXXXX00001\n940\n:25:NL69INGB0123456789\n" + body, false, "old.sta");
  importText("{1:F01INGBNL2ABXXX0000000000}\n:20:P230101\n:25:FR7630004000031234567890143\n" + body, false,
             "new.sta");
  importText("0000 01INGBNL2AXXXX00001\n940\n:25:fr7630004000031234567890143\n" + body, false, "france.sta");
  EXPECT_EQ(errors(), "");
  auto got = transactions();
  ASSERT_EQ(got.size(), 3u);
  const Row ing{{"PrtryCd", "00100"}, {"PrtryIssr", "INGBNL2A"}, {"RefsEndToEndId", "E1"},
                {"Ustrd", "/TRCD/00100/:86:/EREF/E1//PREF"}};
  EXPECT_EQ(described(got[0]), ing);
  EXPECT_EQ(described(got[1]), ing);
  // the French layout does not use the supplementary line
  EXPECT_EQ(described(got[2]), (Row{{"Ustrd", " EREF E1  PREF"}}));
}

TEST_F(Mt940Reader, CharactersOutsideAsciiAndLineEnds) {
  importText(
      "\xEF\xBB\xBF"
      "ABNANL2A\r940\r\n:25:123\n:28:1\n:60F:C230101EUR0,\n:61:230101C1,\n"
      ":86:/TRTP/Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale/\n"  // UTF-8
      "NAME/Caf\xE9 Noir \x80/\n"                                   // Windows-1252
      "\xC2\xA0 \t\n"
      ":62F:C230101EUR1,\n");
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(tallymar::CurrentJob().announced(), tallymar::CurrentJob().current());
  auto got = transactions();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(described(got[0]), (Row{{"PrtryCd", "Societe Generale"},
                                    {"PrtryIssr", "ABNANL2A"},
                                    {"PartyNm", "Cafe Noir ?"},
                                    {"PartyType", "Dbtr"}}));
}

}  // namespace

// Every ":61:" line is one row: supplementary details wrapped over further lines
// and an ":NS:" field lose no entry (its lines are the text of an entry without
// ":86:"), and the file's balances add up over the stored rows.
TEST_F(Mt940Reader, EveryStatementLineIsOneRow) {
  struct Case {
    const char* fixture;
    std::vector<std::vector<std::string>> rows;  // CdtDbtInd, Amt, Ustrd
  };
  const Case cases[] = {
      {"mt940/ing_wrapped_supplementary.sta",
       {{"DBIT", "118.58", "Termijn januari"}, {"CRDT", "500.00", "Terugbetaling"}, {"DBIT", "20.00", "Lunch"}}},
      {"mt940/unknown_tags.sta",
       {{"DBIT", "2500.00", "Oplata po schetu 15 ot 30.01.2023"},
        {"CRDT", "700.00", ":NS:01IP PETROV"},  // its only text
        {"DBIT", "200.00", "Komissiya za obsluzhivanie:NS:17COMMISSION"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    TearDown();
    SetUp();
    importFile(fixture(c.fixture));
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(rows("SELECT CdtDbtInd, printf('%.2f', Amt), replace(ifnull(Ustrd, ''), ':86:', '') FROM Transactions "
                   "ORDER BY rowid"),
              c.rows);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, static_cast<int64_t>(c.rows.size()));
    expectStatementsBalance();
  }
}

// A file cut anywhere inside its last statement, before the closing balance, is
// refused whole; cut at any line end after that line (before its "-" or the lines
// that may follow a closing balance) it reads every entry, unless its messages
// stand in SWIFT envelopes: then the last one must end with its "-}". (Cut
// between two statements, a file holds complete statements only, like any
// shorter file.)
TEST_F(Mt940Reader, CutOffFilesAreRefused) {
  for (const char* name : {"mt940/ing.sta", "mt940/ing_wrapped_supplementary.sta", "mt940/unknown_tags.sta",
                           "mt940/sparkasse_no_final_dash.sta"}) {
    SCOPED_TRACE(name);
    const std::string whole = readFile(fixture(name));
    // The last byte that must be there: the closing line's amount up to its
    // decimal comma (what follows the comma of the last balance line can be cut
    // without changing a value that is written as "8000,00").
    const size_t mustReach = whole.find(',', whole.rfind(":62F:"));
    // The last statement begins at its ":20:" line, or with the file when the
    // file holds one statement.
    const size_t lastStatement = whole.find(":62F:") == whole.rfind(":62F:") ? 0 : whole.rfind(":20:");
    // Cut at the start and the middle of every line of the last statement, and
    // at every byte of its closing balance line.
    std::vector<size_t> cuts;
    for (size_t start = lastStatement; start < mustReach; start = whole.find('\n', start) + 1) {
      const size_t end = std::min(whole.find('\n', start), mustReach);
      // an empty file reads as holding nothing, and one that ends between two
      // statements holds the statements before
      if (start > lastStatement) cuts.push_back(start);
      cuts.push_back((start + end) / 2);
    }
    for (size_t cut = whole.rfind(":62F:"); cut <= mustReach; ++cut) cuts.push_back(cut);
    for (const size_t cut : cuts) {
      SCOPED_TRACE(cut);
      TearDown();
      SetUp();
      importText(whole.substr(0, cut), false, "cut.sta");
      ASSERT_TRUE(errorReportHas("Bestandnaam / filename  : cut.sta")) << errors();
      ASSERT_FALSE(errors().empty());
      ASSERT_TRUE(transactions().empty());
      ASSERT_TRUE(balances().empty());
      ASSERT_TRUE(ErrorModule::bIsError);
      ASSERT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
      ASSERT_TRUE(tallymar::CurrentJob().run().sIBANread.empty());
    }
    TearDown();
    SetUp();
    importText(whole, false, "whole.sta");
    EXPECT_EQ(errors(), "");
    const auto entries = transactions().size();
    EXPECT_GT(entries, 0u);
    const size_t envelopeEnd = whole.find("{4:") == std::string::npos ? 0 : whole.rfind("-}");
    for (size_t end = whole.find('\n', mustReach); end != std::string::npos; end = whole.find('\n', end + 1)) {
      SCOPED_TRACE(end);
      TearDown();
      SetUp();
      importText(whole.substr(0, end + 1), false, "ends.sta");
      if (end < envelopeEnd) {
        ASSERT_NE(errors().find("the file ends in a message whose block \"{4:\" is not closed by \"-}\""),
                  std::string::npos)
            << errors();
        ASSERT_TRUE(transactions().empty());
        continue;
      }
      ASSERT_EQ(errors(), "");
      ASSERT_EQ(transactions().size(), entries);
    }
  }
}

// A Sparkasse export whose last message has no closing "-": four messages, ten
// entries, every one read and every statement adding up; the same file ending
// before its last closing balance is refused.
TEST_F(Mt940Reader, LastMessageWithoutItsDash) {
  importFile(fixture("mt940/sparkasse_no_final_dash.sta"));
  EXPECT_EQ(errors(), "");
  EXPECT_TRUE(outcome.done());
  EXPECT_EQ(transactions().size(), 10u);
  EXPECT_EQ(rows("SELECT count(*), sum(Tp = 'CLBD') FROM Balansen"),
            (std::vector<std::vector<std::string>>{{"8", "4"}}));
  expectStatementsBalance();

  const std::string whole = readFile(fixture("mt940/sparkasse_no_final_dash.sta"));
  TearDown();
  SetUp();
  importText(whole.substr(0, whole.rfind(":62F:")), false, "cut.sta");
  EXPECT_TRUE(outcome.failed());
  EXPECT_NE(errors().find("the file ends before the closing balance"), std::string::npos) << errors();
  EXPECT_TRUE(transactions().empty());
  EXPECT_TRUE(balances().empty());
}

// An amount is stored exactly as the file writes it, or the file is refused
// naming the line: MT940 writes digits with one decimal comma, no sign (the mark
// is the sign), a funds-code letter at most between mark and amount, and the
// transaction type (a letter) or the end of the line behind it.
TEST_F(Mt940Reader, AmountsAreExactOrRefused) {
  struct Case {
    const char* statementLine;  // after ":61:2301010101D"; nullptr: balance case
    const char* balance;        // the opening balance's amount
    const char* stored;         // the amount as stored; nullptr: refused
    const char* reason;         // in the refusal
  };
  const Case cases[] = {
      {"1234,56NTRFNONREF", "0,00", "1234.56", nullptr},
      {"1,NTRF", "0,00", "1.00", nullptr},
      {"000000000012,34N122NONREF", "0,00", "12.34", nullptr},
      {"12,500NTRF", "0,00", "12.50", nullptr},                       // a 0 past the second decimal changes nothing
      {"R100,00NTRF", "0,00", "100.00", nullptr},                     // funds code
      {"0,42S103NONREF", "0,00", "0.42", nullptr},                    // a SWIFT message type
      {"0,42FCHGNONREF", "0,00", "0.42", nullptr},                    // a first advice
      {"7,50", "0,00", "7.50", nullptr},                              // up to the end of the line
      {"5,00//19239782213", "0,00", "5.00", nullptr},                 // the bank's reference without a type
      {"9999999999999,99NTRF", "0,00", "9999999999999.99", nullptr},  // 15 digits
      {"00000000000000040,50NTRF", "0,00", "40.50", nullptr},         // leading zeros count for nothing
      {"1,234.56NTRF", "0,00", nullptr, "line 5: bedrag / amount '1,234.56' is geen decimaal bedrag"},
      {"12,34.5NTRF", "0,00", nullptr, "line 5: bedrag / amount '12,34.5' is geen decimaal bedrag"},
      // Blanks between the amount and its transaction type, as German banks write
      // them; anywhere else in the amount they still refuse it.
      {"12,35 NRTIKREF+//2016021783252833", "0,00", "12.35", nullptr},
      {"50,00  ntrfNONREF", "0,00", "50.00", nullptr},
      {"0,42 S103NONREF", "0,00", "0.42", nullptr},  // a SWIFT message type after a blank
      {"0,42 FCHGNONREF", "0,00", "0.42", nullptr},  // a first advice after a blank
      {"1,00 //REF", "0,00", nullptr, "line 5: bedrag / amount '1,00 ' is geen decimaal bedrag"},
      {"1,00 XTRF", "0,00", nullptr, "line 5: bedrag / amount '1,00 ' is geen decimaal bedrag"},
      {"12, 35NTRF", "0,00", nullptr, "line 5: bedrag / amount '12, 35' is geen decimaal bedrag"},
      {"12 ,35NTRF", "0,00", nullptr, "line 5: bedrag / amount '12 ,35' is geen decimaal bedrag"},
      {" 12,35NTRF", "0,00", nullptr, "line 5: bedrag / amount ' 12,35' is geen decimaal bedrag"},
      {",35 NTRF", "0,00", nullptr, "line 5: bedrag / amount ',35' is geen decimaal bedrag"},
      {"0,001NTRF", "0,00", nullptr, "line 5: bedrag / amount '0,001' heeft meer dan twee decimalen"},
      {"3,505NTRF", "0,00", nullptr, "'3,505' heeft meer dan twee decimalen / has more than two decimals"},
      {"\0223,51NTRF", "0,00", nullptr, "line 5: bedrag / amount '?3,51' is geen decimaal bedrag"},
      {"3\x12,51NTRF", "0,00", nullptr, "'3?,51'"},
      {"-3,51NTRF", "0,00", nullptr, "'-3,51'"},
      {"+3,51NTRF", "0,00", nullptr, "'+3,51'"},
      {",51NTRF", "0,00", nullptr, "',51'"},
      {"1 000,00NTRF", "0,00", nullptr, "'1 000,00'"},
      {"1,2,3NTRF", "0,00", nullptr, "'1,2,3' is geen decimaal bedrag"},
      // a letter for a digit: no transaction type begins with it
      {"10,5ONTRFNONREF", "0,00", nullptr,
       "line 5: bedrag / amount '10,5' gevolgd door 'O' in plaats van een transactiesoort (N, F, S) / followed by 'O' "
       "instead of a transaction type (N, F, S)"},
      {"1O,50NTRF", "0,00", nullptr, "line 5: bedrag / amount '1' gevolgd door 'O'"},
      {"0,42MCI0NONREF", "0,00", nullptr, "line 5: bedrag / amount '0,42' gevolgd door 'M'"},
      {"99999999999999,99NTRF", "0,00", nullptr, "heeft meer dan 15 cijfers / has more than 15 digits"},
      {"1,00NTRF", "0,005", nullptr, "line 4: bedrag / amount '0,005' heeft meer dan twee decimalen"},
      {"1,00NTRF", "-1,00", nullptr, "line 4: bedrag / amount '-1,00' is geen decimaal bedrag"},
      {"1,00NTRF", "1.00", nullptr, "line 4: bedrag / amount '1.00'"},
      {"1,00NTRF", "1,00\x1b[2J", nullptr, "line 4: bedrag / amount '1,00?[2J'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statementLine);
    SCOPED_TRACE(c.balance);
    TearDown();
    SetUp();
    importText(std::string(":20:A\n:25:NL01\n:28C:1\n:60F:C230101EUR") + c.balance + "\n:61:2301010101D" +
                   c.statementLine + "\n:62F:C230101EUR0,00\n-\n",
               false, "amounts.sta");
    if (c.stored) {
      EXPECT_EQ(errors(), "");
      EXPECT_EQ(rows("SELECT printf('%.2f', Amt), Amt = " + std::string(c.stored) + " FROM Transactions"),
                (std::vector<std::vector<std::string>>{{c.stored, "1"}}));
      continue;
    }
    expectRefused(c.reason);
  }
}

TEST_F(Mt940Reader, FilesWithoutACompleteStatementAreRefused) {
  const std::string statement = ":20:A\n:25:NL01\n:28C:1\n:60F:C230101EUR10,00\n:61:230101C1,00NTRF\n:62F:C230101EUR11,00\n";
  struct Case {
    const char* label;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"a header and garbage", ":940:\n\x01\x02garbage\n", "no statement found"},
      {"envelope header and garbage", "{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:\nxx\n",
       "no statement found"},
      {"no closing balance", ":20:A\n:25:NL01\n:28C:1\n:60F:C230101EUR10,00\n:61:230101C1,00NTRF\n",
       "the file ends before the closing balance"},
      {"message ends before the closing balance",
       ":20:A\n:25:NL01\n:28C:1\n:60F:C230101EUR10,00\n:61:230101C1,00NTRF\n-\n" + statement,
       "the message ends before the closing balance"},
      {"a second statement cut after its header", statement + "-\n:20:A\n:25:NL01\n",
       "the file ends before the closing balance"},
      {"an amount in an exponent",
       ":20:A\n:25:NL01\n:28C:1\n:60F:C230101EUR10,00\n:61:230101C1e308NTRF\n"
       ":62F:C230101EUR11,00\n",
       "line 5: bedrag / amount '1' gevolgd door 'e'"},
      {"a grouped closing balance",
       ":20:A\n:25:NL01\n:28C:1\n:60F:C230101EUR10,00\n:61:230101C1,00NTRF\n"
       ":62F:C230101EUR1.011,00\n",
       "line 6: bedrag / amount '1.011,00'"},
      {"no amount", ":20:A\n:25:NL01\n:28C:1\n:60F:C230101EUR10,00\n:61:230101CNaNNTRF\n:62F:C230101EUR11,00\n",
       "line 5: bedrag / amount ''"},
      {"a cut statement line", ":20:A\n:25:NL01\n:28C:1\n:60F:C230101EUR10,00\n:61:2301\n:62F:C230101EUR11,00\n",
       "line 5: datum / date '2301' bestaat niet / is not a calendar date"},
      {"too many digits", ":20:A\n:25:NL01\n:28C:1\n:60F:C230101EUR12345678901234567,00\n:62F:C230101EUR11,00\n",
       "line 4: bedrag / amount '12345678901234567,00'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    importText(c.text, false, "bad.sta");
    EXPECT_NE(errors().find("Er is een fout opgetreden bij het inlezen van bestand: bad.sta"), std::string::npos)
        << errors();
    EXPECT_NE(errors().find(c.reason), std::string::npos) << errors();
    EXPECT_TRUE(ErrorModule::bIsError);
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    EXPECT_TRUE(DataSetReleased(RIVIruFUNCT::DataSetFile()));
    EXPECT_TRUE(transactions().empty());
    EXPECT_TRUE(balances().empty());
  }
  TearDown();
  SetUp();
  importText(statement + "-\n" + statement + "-\n", false, "good.sta");
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(transactions().size(), 2u);
  // The end of the file ends a last message that has no "-" of its own.
  TearDown();
  SetUp();
  importText(statement + "-\n" + statement + ":64:C230101EUR11,00\n:86:text after the balance\n", false, "no-dash.sta");
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(transactions().size(), 2u);
  EXPECT_EQ(balances().size(), 4u);
}

// Small files of one odd or broken shape each: read as the bank meant them, or
// refused whole naming the line and what is wrong.
TEST_F(Mt940Reader, OddAndBrokenFiles) {
  const std::string head = ":20:STMT\n:25:NL01BANK0123456789\n:28C:1/1\n";
  const std::string report = ":20:RPT\n:25:NL01BANK0123456789\n:28C:2/1\n:34F:EURD0,00\n:13D:2312011800+0100\n";
  struct Case {
    const char* label;
    std::string text;
    // Read: every stored entry as value date, booking date, direction and amount,
    // then the balances as type, date, direction and amount.
    std::vector<std::vector<std::string>> entries, balances;
    const char* refusal = nullptr;  // refused: in the message
  };
  const Case cases[] = {
      {"an expected credit and an expected debit",
       head + ":60F:C231201EUR80,00\n:61:2312011201EC50,00NTRFNONREF\n:86:/REMI/EXPECTED\n"
              ":61:2312011201ED20,00NTRFNONREF\n:62F:C231201EUR110,00\n",
       {{"2023-12-01", "2023-12-01", "CRDT", "50.00"}, {"2023-12-01", "2023-12-01", "DBIT", "20.00"}},
       {{"PRCD", "2023-12-01", "CRDT", "80.00"}, {"CLBD", "2023-12-01", "CRDT", "110.00"}}},
      {"no transaction type, the bank's reference after the amount",
       head + ":60F:C201130NGN0,00\n:61:2011301130CN5,00//19239782213\n:86:TRANSFER FROM A. OBI\n"
              ":62F:C201130NGN5,00\n-\n",
       {{"2020-11-30", "2020-11-30", "CRDT", "5.00"}},
       {{"PRCD", "2020-11-30", "CRDT", "0.00"}, {"CLBD", "2020-11-30", "CRDT", "5.00"}}},
      {"a back-valued entry", head + ":60F:C140119EUR534,03\n:61:1401010119C12,45NRNT\n:86: \n"
                                     "creditrente                     01-01-13 tot 01-01-14\n:62F:C140119EUR546,48\n",
       {{"2014-01-01", "2014-01-19", "CRDT", "12.45"}},
       {{"PRCD", "2014-01-19", "CRDT", "534.03"}, {"CLBD", "2014-01-19", "CRDT", "546.48"}}},
      {"wrapped text that begins with a colon",
       head + ":60F:C230101EUR0,00\n:61:2301010101D1,00NTRF\n:86:PAID AT 14\n:12:30 HOURS\n:62F:D230101EUR1,00\n",
       {{"2023-01-01", "2023-01-01", "DBIT", "1.00"}},
       {{"PRCD", "2023-01-01", "CRDT", "0.00"}, {"CLBD", "2023-01-01", "DBIT", "1.00"}}},
      {"a statement, then a report of the next hours, without message ends",
       head + ":60F:C231201EUR100,00\n:61:2312011201D10,00NTRF\n:62F:C231201EUR90,00\n" + report +
           ":61:2312011201C7,50NTRF\n:86:INTERIM\n:90D:0EUR0,00\n:90C:1EUR7,50\n",
       {{"2023-12-01", "2023-12-01", "DBIT", "10.00"}, {"2023-12-01", "2023-12-01", "CRDT", "7.50"}},
       {{"PRCD", "2023-12-01", "CRDT", "100.00"}, {"CLBD", "2023-12-01", "CRDT", "90.00"}}},
      {"a report, then a statement", report + ":61:2312011201C7,50NTRF\n-\n" + head +
                                         ":60F:C231201EUR100,00\n:62F:C231201EUR100,00\n-\n",
       {{"2023-12-01", "2023-12-01", "CRDT", "7.50"}},
       {{"PRCD", "2023-12-01", "CRDT", "100.00"}, {"CLBD", "2023-12-01", "CRDT", "100.00"}}},
      {"a report that the next message ends", report + ":61:2312011201C7,50NTRF\n" + report + "-\n",
       {{"2023-12-01", "2023-12-01", "CRDT", "7.50"}},
       {}},

      {"a mark that is none", head + ":60F:C230101EUR0,00\n:61:230115X3,00NTRF\n:62F:C230101EUR3,00\n", {}, {},
       "line 5: teken / mark 'X' is geen debet/credit-teken"},
      {"a reversal mark that is none", head + ":60F:C230101EUR0,00\n:61:2301150115RX3,00NTRF\n:62F:C230101EUR3,00\n",
       {}, {}, "line 5: teken / mark 'RX'"},
      {"an entry after the closing balance",
       head + ":60F:C230101EUR0,00\n:61:230101C1,00NTRF\n:62F:C230101EUR1,00\n:61:230101C99,00NTRF\n:86:LATE\n" +
           head + ":60F:C230102EUR1,00\n:62F:C230102EUR1,00\n",
       {}, {}, "line 7: boeking na het eindsaldo / entry after the closing balance"},
      {"an entry after the message end", head + ":60F:C230101EUR0,00\n:62F:C230101EUR0,00\n-\n:61:230101C99,00NTRF\n",
       {}, {}, "line 7: boeking buiten een afschrift / entry outside a statement"},
      {"an entry before the opening balance", ":20:A\n:25:NL01\n:61:230101C5,00NTRF\n:28:7\n:60F:C230101EUR0,\n",
       {}, {}, "line 3: boeking voor het beginsaldo / entry before the opening balance"},
      {"a mistyped tag", head + ":60F:C230101EUR0,00\n:61:230101C1,00NTRF\n:61X:230101C50,00NTRF\n"
                                ":62F:C230101EUR51,00\n",
       {}, {}, "line 6: ':61X:' is geen MT940-veld / is no MT940 field"},
      {"a mistyped tag in small letters",
       head + ":60F:C230101EUR0,00\n:61:230101C1,00NTRF\n:60b:C230101EUR1,00\n", {}, {},
       "line 6: ':60b:' is geen MT940-veld / is no MT940 field"},
      {"a field number whose field always takes a letter",
       head + ":60F:C230101EUR0,00\n:61:230101C1,00NTRF\n:62:C230101EUR1,00\n", {}, {},
       "line 6: ':62:' is geen MT940-veld / is no MT940 field"},
      {"a letter behind a field number that takes none",
       head + ":60F:C230101EUR0,00\n:61:230101C1,00NTRF\n:86a:TEXT\n:62F:C230101EUR1,00\n", {}, {},
       "line 6: ':86a:' is geen MT940-veld / is no MT940 field"},
      {"a letter its field number does not take", ":20:STMT\n:25:NL01BANK0123456789\n:28D:1/1\n", {}, {},
       "line 3: ':28D:' is geen MT940-veld / is no MT940 field"},
      {"tags in small letters, and text that only looks like a tag",
       ":20:STMT\n:25:NL01BANK0123456789\n:28c:1/1\n:60f:C230101EUR0,00\n:61:230101C1,00NTRF\n:86:PAID AT\n"
       ":12:30 uur\n:62f:C230101EUR1,00\n:64:C230101EUR1,00\n",
       {{"2023-01-01", "2023-01-01", "CRDT", "1.00"}},
       {{"PRCD", "2023-01-01", "CRDT", "0.00"}, {"CLBD", "2023-01-01", "CRDT", "1.00"}}},
      {"a statement without closing balance before the next one",
       head + ":60F:C230101EUR0,00\n:61:230101C1,00NTRF\n" + head + ":60F:C230102EUR1,00\n:62F:C230102EUR1,00\n",
       {}, {}, "line 6: het afschrift eindigt zonder eindsaldo / the statement ends without its closing balance"},
      // A last statement that does not add up and ends the file at its closing line
      // without "-": read (the import's check names the difference) where nothing
      // of that line can be missing; refused where its amount may have been cut.
      {"a last closing line that ends with its line break",
       head + ":60F:C200101EUR100,00\n:61:2001020102C12,55NTRF\n:62F:C200102EUR12,5\r\n",
       {{"2020-01-02", "2020-01-02", "CRDT", "12.55"}},
       {{"PRCD", "2020-01-01", "CRDT", "100.00"}, {"CLBD", "2020-01-02", "CRDT", "12.50"}}},
      {"a last closing amount with every decimal of its currency",
       head + ":60F:C200101EUR100,00\n:61:2001020102C12,55NTRF\n:62F:C200102EUR00000000018846,34",
       {{"2020-01-02", "2020-01-02", "CRDT", "12.55"}},
       {{"PRCD", "2020-01-01", "CRDT", "100.00"}, {"CLBD", "2020-01-02", "CRDT", "18846.34"}}},
      {"a file cut inside its last closing balance",
       head + ":60F:C200101EUR100,00\n:61:2001020102C12,55NTRF\n:62F:C200102EUR112,5", {}, {},
       "line 6: het bestand eindigt bij het eindsaldo van een afschrift dat niet sluit, zonder \"-\" erna (begin "
       "100,00 + boekingen 12,55 <> eind 112,50) / the file ends right at the closing balance of a statement that "
       "does not add up"},
      {"an impossible opening balance date", head + ":60F:C201399EUR0,00\n:62F:C201231EUR0,00\n", {}, {},
       "line 4: datum / date '201399' bestaat niet / is not a calendar date"},
      {"an impossible closing balance date", head + ":60F:C201231EUR0,00\n:62F:C201232EUR0,00\n", {}, {},
       "line 5: datum / date '201232'"},
      {"a value date of 30 February", head + ":60F:C200201EUR0,00\n:61:200230C1,00NTRF\n:62F:C200201EUR1,00\n", {},
       {}, "line 5: datum / date '200230'"},
      {"an entry date of 29 February in a common year",
       head + ":60F:C230201EUR0,00\n:61:2302280229C1,00NTRF\n:62F:C230201EUR1,00\n", {}, {},
       "line 5: datum / date '0229'"},
      {"an entry after a report's totals",
       report + ":61:2312011201C7,50NTRF\n:90C:1EUR7,50\n:61:2312011201C1,00NTRF\n", {}, {},
       "line 8: boeking na de totalen / entry after the totals"},
      // The place of the entry date holds neither a date, nor four blanks, nor the mark.
      {"an entry date cut short", head + ":60F:C240312EUR0,00\n:61:240312  12D5,00NTRF\n:62F:D240312EUR5,00\n", {},
       {}, "line 5: na de valutadatum staat geen boekdatum (MMDD), geen vier spaties en geen debet/credit-teken: "
           "'  12' / after the value date stands no entry date (MMDD), no four blanks and no debit/credit mark"},
      // A currency is three letters in any case, read in capitals.
      {"a currency in small letters", head + ":60F:C240101eur1,00\n:61:2401020102C1,00NTRF\n:62F:C240102eur2,00\n",
       {{"2024-01-02", "2024-01-02", "CRDT", "1.00"}},
       {{"PRCD", "2024-01-01", "CRDT", "1.00"}, {"CLBD", "2024-01-02", "CRDT", "2.00"}}},
      {"a currency of four letters", head + ":60F:C240229EURO0,00\n:62F:C240229EURO0,00\n", {}, {},
       "line 4: valuta / currency 'EURO' in :60F: geen valutacode van drie letters / no currency code of three "
       "letters"},
      {"a digit in a currency", head + ":60F:C240101E1R0,00\n:62F:C240101E1R0,00\n", {}, {},
       "line 4: valuta / currency 'E1R' in :60F:"},
      {"a digit in a closing balance's currency", head + ":60F:C240101EUR0,00\n:62F:C240101EU20,00\n", {}, {},
       "line 5: valuta / currency 'EU2' in :62F:"},
      {"a digit in a floor limit's currency", ":20:RPT\n:25:NL01BANK0123456789\n:28C:2/1\n:34F:E1RD0,00\n", {}, {},
       "line 4: valuta / currency 'E1R' in :34F:"},
      // A floor limit's D or C mark stands behind its currency; any other fourth
      // letter makes a code no currency has.
      {"a floor limit's currency of four letters", ":20:RPT\n:25:NL01BANK0123456789\n:28C:2/1\n:34F:EURO0,\n", {}, {},
       "line 4: valuta / currency 'EURO' in :34F:"},
      {"a floor limit's currency of four letters and its mark",
       ":20:RPT\n:25:NL01BANK0123456789\n:28C:2/1\n:34F:EUROD0,\n", {}, {},
       "line 4: valuta / currency 'EURO' in :34F:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    importText(c.text, false, "odd.sta");
    if (c.refusal) {
      expectRefused(c.refusal);
      continue;
    }
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(rows("SELECT ValDt, BookgDt, CdtDbtInd, printf('%.2f', Amt) FROM Transactions ORDER BY rowid"),
              c.entries);
    EXPECT_EQ(rows("SELECT Tp, Dt, CdtDbtInd, printf('%.2f', Amt) FROM Balansen ORDER BY rowid"), c.balances);
  }
}

// The number and sum of a report's debits and credits that do not agree with its
// entries: the report is stored as written, and the import's messages name it in
// the user's language.
TEST_F(Mt940Reader, Mt942TotalsThatDisagreeAreNamed) {
  tallymar::test::UseNumberedTexts();
  const std::string report =
      ":20:RPT\n:25:NL01BANK0123456789EUR\n:28C:3/1\n:34F:EURD0,00\n:13D:2312011800+0100\n"
      ":61:2312011201D2,30NTRF\n:86:COSTS\n:61:2312011201C7,50NTRF\n:61:2312011201RC1,00NTRF\n";
  const std::string named = "T395\nreport.sta, T396 NL01BANK0123456789, T397 3/1\n";
  const std::pair<std::string, std::string> cases[] = {
      {":90D:2EUR3,30\n:90C:1EUR7,50\n", ""},
      {":90D:2EUR3,30\n", ""},
      {"", ""},
      {":90D:1EUR3,30\n:90C:1EUR7,50\n", named + ":90D:1EUR3,30 - T398: 2 / EUR3,30"},
      {":90D:2EUR3,30\n:90C:1EUR7,05\n", named + ":90C:1EUR7,05 - T398: 1 / EUR7,50"},
      {":90D:2EUR3,30\n:90C:1EUR\n", named + ":90C:1EUR - T398: 1 / EUR7,50"},
      {":90D:1EUR3,30\n:90C:0EUR0,00\n",
       named + ":90D:1EUR3,30 - T398: 2 / EUR3,30\n:90C:0EUR0,00 - T398: 1 / EUR7,50"},
      // the same figures in another currency are another sum, and so are they in
      // what is no currency: the totals are only compared, never stored
      {":90D:2EUR3,30\n:90C:1USD7,50\n", named + ":90C:1USD7,50 - T398: 1 / EUR7,50"},
      {":90D:2EUR3,30\n:90C:1EURO7,50\n", named + ":90C:1EURO7,50 - T398: 1 / EUR7,50"},
      {":90D:2EU43,30\n:90C:1EUR7,50\n", named + ":90D:2EU43,30 - T398: 2 / EUR3,30"},
      {":90D:2eur3,30\n", ""},
      // a total given twice
      {":90D:2EUR3,30\n:90D:2EUR3,30\n", ""},
  };
  for (const auto& [totals, message] : cases) {
    SCOPED_TRACE(totals);
    TearDown();
    SetUp();
    tallymar::test::UseNumberedTexts();
    importText(report + totals + "-\n", true, "report.sta");
    EXPECT_TRUE(outcome.done());
    EXPECT_EQ(errors(), message);
    EXPECT_EQ(rows("SELECT CdtDbtInd, printf('%.2f', Amt) FROM Transactions ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"DBIT", "2.30"}, {"CRDT", "7.50"}, {"DBIT", "1.00"}}));
  }
}

// Crafted files that hold something no bank writes, or that stop where the next
// message has begun: each refused whole, naming the line and what is wrong.
TEST_F(Mt940Reader, CraftedAndCutFilesAreRefusedNamingTheLine) {
  const std::string head = ":20:STMT\n:25:NL01BANK0123456789\n:28C:1/1\n";
  const std::string statement = head + ":60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n:62F:C240102EUR90,00\n";
  const std::string report = ":20:RPT\n:25:NL01BANK0123456789\n:28C:2/1\n:13D:2401021800+0100\n";
  // An entry's text of endless continuation lines: 20,000 lines of 60 characters.
  std::string endless = ":86:START\n";
  for (int i = 0; i < 20000; ++i) endless += std::string(59, 'x') + "\n";
  struct Case {
    const char* label;
    std::string text;
    const char* refusal;
    bool mt942 = false;
  };
  const Case cases[] = {
      {"a balance mark other than C or D", head + ":60F:X240101EUR100,00\n:62F:C240101EUR100,00\n-\n",
       "line 4: teken / mark 'X' is geen debet/credit-teken / is no debit/credit mark (C, D)"},
      {"a closing mark in small letters is no other mark", head + ":60F:C240101EUR1,00\n:62F:x240101EUR1,00\n-\n",
       "line 5: teken / mark 'x'"},
      {"a second opening balance with another amount",
       head + ":60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n:60F:C240101EUR999,00\n:62F:C240102EUR90,00\n-\n",
       "line 6: tweede beginsaldo wijkt af van het eerste / a second opening balance differs from the first"},
      {"a second opening balance with another mark",
       head + ":60F:C240101EUR100,00\n:60M:D240101EUR100,00\n:62F:C240101EUR100,00\n",
       "line 5: tweede beginsaldo wijkt af"},
      {"a second closing balance with another amount", statement + ":62F:C240102EUR990,00\n-\n",
       "line 7: tweede eindsaldo wijkt af van het eerste / a second closing balance differs from the first"},
      {"a second closing balance of another day", statement + ":64:C240102EUR90,00\n:62M:C240103EUR90,00\n",
       "line 8: tweede eindsaldo wijkt af"},
      {"the next message cut after its envelope's header",
       statement + "-\n{1:F01ABNANL2AXXXX0000000000}{2:O9401200240102ABNANL2AXXXX00000000002401021200N}{3:}{4:\n",
       "line 8: het bestand eindigt bij het begin van een volgend bericht / the file ends at the start of a next "
       "message"},
      {"the next message cut after its bank's header", statement + "-\nABNANL2A\n940\n",
       "line 9: het bestand eindigt bij het begin van een volgend bericht"},
      {"the next message cut after a Ctrl-Z", statement + "\x1a:20:REF2\n:25\n",
       "line 8: het bestand eindigt voor het eindsaldo / the file ends before the closing balance"},
      {"an envelope cut after its last statement's closing balance",
       "{1:F01INGBNL2AXXXX0000000000}{4:\n" + statement + "-}\n{1:F01INGBNL2AXXXX0000000000}\n",
       "line 9: het bestand eindigt bij het begin van een volgend bericht"},
      {"a balance-only statement without its account",
       statement + ":20:STMT2\n:28C:2/1\n:60F:C240102EUR90,00\n:62F:C240103EUR90,00\n",
       "line 9: afschrift zonder rekening (:25:) / statement without its account (:25:)"},
      {"a balance-only statement without its account after a message end",
       statement + "-\n:20:STMT2\n:60F:C240102EUR90,00\n:62F:C240103EUR90,00\n", "line 9: afschrift zonder rekening"},
      {"a report without its account", statement + "-\n:20:RPT\n:28C:2/1\n:34F:EURD0,00\n:90D:0EUR0,00\n-\n",
       "line 10: afschrift zonder rekening"},
      {"an entry with endless information lines",
       head + ":60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n" + endless + ":62F:C240102EUR90,00\n",
       "line 17779: de omschrijving van de boeking is langer dan 1 MiB / the entry's description is longer than 1 "
       "MiB"},
      {"an ING entry with endless supplementary lines",
       "{1:F01INGBNL2ABXXX0000000000}\n" + head + ":60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n" +
           endless.substr(10) + ":62F:C240102EUR90,00\n",
       "line 17779: de omschrijving van de boeking is langer dan 1 MiB"},
      {"an ASN entry with an endless counter-party",
       "{1:F01ASNBNL21XXXX0000000000}{2:O940ASNBNL21XXXXN}{3:}{4:\n" + head +
           ":60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n" + endless.substr(10) + ":62F:C240102EUR90,00\n",
       "line 17779: de omschrijving van de boeking is langer dan 1 MiB"},
      // An entry's text takes in every line up to the closing balance, but not a
      // line that is no field yet looks like one, nor the message's end or the next.
      {"an entry's text that takes in a field that is none, up to the message's end",
       head + ":60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n:86:TEXT\n:62:C240102EUR90,00\n-\n",
       "line 8: het bericht eindigt voor het eindsaldo / the message ends before the closing balance"},
      {"an entry's text that runs into the next message",
       head + ":60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n:86:TEXT\n" + statement,
       "line 7: het afschrift eindigt zonder eindsaldo / the statement ends without its closing balance"},
      {"an entry's :NS: text that runs into the next message",
       head + ":60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n:NS:01TEXT\n" + statement,
       "line 7: het afschrift eindigt zonder eindsaldo / the statement ends without its closing balance"},
      {"an entry's text that runs into the next envelope",
       head + ":60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n:86:TEXT\n:20:30 Uhr\n"
              "{1:F01INGBNL2AXXXX0000000000}{4:\n" + statement + "-}\n",
       "line 8: het afschrift eindigt zonder eindsaldo / the statement ends without its closing balance"},
      {"an entry's text that runs into the message's end",
       head + ":60F:C240101EUR100,00\n:61:2401020102D10,00NTRF\n:86:TEXT\n:KO:NR:1\n-\n" + statement,
       "line 8: het bericht eindigt voor het eindsaldo / the message ends before the closing balance"},
      {"a report that the file ends before its totals",
       report + ":34F:EURD0,00\n:61:2401020102C7,50NTRF\n:86:INTERIM\n",
       "line 7: het bestand eindigt in een rapport zonder totalen (:90D:, :90C:) / the file ends in a report "
       "without its totals (:90D:, :90C:)",
       true},
      {"a report that the file ends before its credits' total",
       report + ":34F:EURD0,00\n:61:2401020102D2,00NTRF\n:61:2401020102C7,50NTRF\n:90D:1EUR2,00\n",
       "line 8: het bestand eindigt in een rapport zonder het totaal van zijn creditboekingen (:90C:)", true},
      {"a report that the file ends inside its last total",
       report + ":34F:EURD0,00\n:61:2401020102C7,50NTRF\n:90D:0EUR0,00\n:90C:1EUR7",
       "line 8: het bestand eindigt in een rapport waarvan de totalen niet kloppen met de boekingen (aantal / som) / "
       "the file ends in a report whose totals do not agree with its entries (count / sum): :90C:1EUR7 <> 1 / "
       "EUR7,50",
       true},
      {"a report whose total at the end of the file is in another currency",
       report + ":34F:EURD0,00\n:61:2401020102C1,00NTRF\n:90C:1USD1,00\n",
       "the file ends in a report whose totals do not agree with its entries (count / sum): :90C:1USD1,00 <> 1 / "
       "EUR1,00",
       true},
      {"a report without any currency", statement + "-\n" + report + ":61:2401020102C7,50NTRF\n-\n",
       "line 13: rapport zonder valuta (geen :34F:, geen valuta achter de rekening of bij de totalen) / report "
       "without a currency",
       true},
      // Where the report names its currency nowhere else, its first total must.
      {"a report whose only currency is a total's of four letters",
       report + ":61:2401020102C7,50NTRF\n:90C:1EURO7,50\n-\n",
       "line 6: valuta / currency 'EURO' in :90C: geen valutacode van drie letters", true},
      {"a report whose amount is finer than the currency of its totals",
       report + ":61:2401020102C7,5NTRF\n:90C:1JPY7,5\n-\n",
       "line 5: bedrag / amount '7,5' heeft meer dan nul decimalen / has more than zero decimals", true},
      {"a second total with another sum",
       report + ":34F:EURD0,00\n:61:2401020102C7,50NTRF\n:90C:1EUR7,50\n:90C:1EUR8,50\n-\n",
       "line 8: tweede totaal wijkt af van het eerste / a second total differs from the first", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    importText(c.text, c.mt942, "crafted.sta");
    expectRefused(c.refusal);
  }
}

// A file cut where its next message has begun is refused, though every statement
// before the cut is whole: a next file's header or a field tag cut short behind
// a closing balance (a Rabobank file without "-" between its statements), a
// message in a SWIFT envelope that stops before its "-}" (cut inside the
// information text after its closing balance), and the next envelope begun on
// the line of the "-}" before. The same files whole read both statements.
TEST_F(Mt940Reader, FilesCutWhereTheNextMessageBeginsAreRefused) {
  const std::string rabobank =
      ":940:\n:20:940A120918\n:25:1567.50.961EUR\n:28:00000/00\n:60F:C120917EUR000000009265,12\n"
      ":61:120918D000000006098,75N084P002445588      Belastingdienst Apeldoor\n:86:BETALINGSKENM.  0189827218201120\n"
      ":62F:C120918EUR000000003166,37\n";
  const std::string rabobankNext =
      ":20:940A121024\n:25:9914.30.727EUR\n:28:00000/00\n:60F:C121023EUR000000000352,84\n"
      ":61:121024C000000000010,00N6990156750961      ZILVERLINE\n:62F:C121024EUR000000000362,84\n";
  const std::string envelope = "{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:\n";
  const std::string ing = envelope +
                          ":20:P240102000000001\n:25:NL69INGB0123456789EUR\n:28C:1\n:60F:C240101EUR100,00\n"
                          ":61:2401020102D10,00NTRFNONREF//1\n:86:/NAME/SHOP/REMI/ONE/\n:62F:C240102EUR90,00\n"
                          ":64:C240102EUR90,00\n:86:/SUM/1/0/10,00/0,00/\n";
  const std::string ingNext = "-}" + envelope +
                              ":20:P240103000000001\n:25:NL69INGB0123456789EUR\n:28C:2\n:60F:C240102EUR90,00\n"
                              ":61:2401030103C5,00NTRFNONREF//2\n:86:/NAME/PAYER/REMI/TWO/\n:62F:C240103EUR95,00\n-}\n";
  for (const std::string& whole : {rabobank + rabobankNext, ing + ingNext}) {
    TearDown();
    SetUp();
    importText(whole, false, "whole.sta");
    EXPECT_TRUE(outcome.done()) << errors();
    EXPECT_EQ(transactions().size(), 2u);
    EXPECT_EQ(balances().size(), 4u);
  }
  struct Case {
    const char* label;
    std::string text;
    const char* refusal;
  };
  const Case cases[] = {
      {"a next file's header behind a whole statement", rabobank + ":940:\n",
       "Regel / line 9: het bestand eindigt bij het begin van een volgend bericht"},
      {"a next ':20:' cut short behind a whole statement", rabobank + ":20",
       "Regel / line 9: het bestand eindigt in een afgebroken veld ':20' / the file ends in a field tag cut short "
       "':20'"},
      {"an envelope cut inside the text after its closing balance", ing.substr(0, ing.rfind("/0,00/")),
       "Regel / line 10: het bestand eindigt in een bericht waarvan het blok \"{4:\" niet met \"-}\" sluit / the "
       "file ends in a message whose block \"{4:\" is not closed by \"-}\""},
      {"the next envelope cut at its second block", ing + ingNext.substr(0, ingNext.find("{2:") + 3),
       "Regel / line 11: het bestand eindigt bij het begin van een volgend bericht / the file ends at the start of "
       "a next message"},
      {"the next envelope's message cut before its '-}'", ing + ingNext.substr(0, ingNext.rfind("-}")),
       "Regel / line 18: het bestand eindigt in een bericht waarvan het blok \"{4:\" niet met \"-}\" sluit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    importText(c.text, false, "cut.sta");
    expectRefused(c.refusal);
  }
}

// Files of banks' shapes that end or repeat as those banks write them: a last
// statement whose closing balance is followed by more of its lines came whole
// (whether it adds up is the import's check, not a sign of a cut); the booking
// date's year is the one nearest the value date; a Ctrl-Z ends a message and the
// next may begin right behind it.
TEST_F(Mt940Reader, BanksShapesOfTheEndAndTheYear) {
  struct Case {
    const char* fixture;
    // every entry as value date, booking date, direction and amount
    std::vector<std::vector<std::string>> entries;
    // every balance as account, type, date, direction and amount
    std::vector<std::vector<std::string>> balances;
  };
  const Case cases[] = {
      {"mt940/sparkasse_closing_then_more.sta",
       {{"2024-01-02", "2024-01-02", "DBIT", "50.00"}, {"2024-01-03", "2024-01-03", "CRDT", "200.00"}},
       {{"10020030/0001234567", "PRCD", "2024-01-02", "CRDT", "1000.00"},
        {"10020030/0001234567", "CLBD", "2024-01-02", "CRDT", "950.00"},
        {"10020030/0001234567", "PRCD", "2024-01-02", "CRDT", "950.00"},
        {"10020030/0001234567", "CLBD", "2024-01-03", "CRDT", "1100.00"}}},
      {"mt940/raiffeisen_without_dash.sta",
       {{"2024-01-05", "2024-01-05", "DBIT", "20.00"}},
       {{"AT483200000012345864", "PRCD", "2024-01-04", "CRDT", "500.00"},
        {"AT483200000012345864", "CLBD", "2024-01-05", "CRDT", "470.00"}}},
      {"mt940/rabobank_year_end.sta",
       {{"2023-11-30", "2024-01-02", "CRDT", "10.00"},
        {"2023-12-29", "2024-01-02", "DBIT", "5.00"},
        {"2024-01-02", "2024-01-02", "CRDT", "1.00"}},
       {{"NL50RABO0123456789", "PRCD", "2024-01-01", "CRDT", "100.00"},
        {"NL50RABO0123456789", "CLBD", "2024-01-02", "CRDT", "106.00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    TearDown();
    SetUp();
    importFile(fixture(c.fixture));
    EXPECT_TRUE(outcome.done());
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(rows("SELECT ValDt, BookgDt, CdtDbtInd, printf('%.2f', Amt) FROM Transactions ORDER BY rowid"),
              c.entries);
    EXPECT_EQ(rows("SELECT StmtIBAN, Tp, Dt, CdtDbtInd, printf('%.2f', Amt) FROM Balansen ORDER BY rowid"),
              c.balances);
  }
  // The Rabobank statement dates its entries by its ":20:" line, also the one
  // right behind a Ctrl-Z.
  const std::string rabobank = readFile(fixture("mt940/rabobank_year_end.sta"));
  TearDown();
  SetUp();
  importText(rabobank + ":20:940S240103\r\n:25:NL50RABO0123456789 EUR\r\n:28C:2\r\n:60F:C240102EUR000000000106,00\r\n"
                        ":61:2401030103D000000000006,00N064NONREF\r\n:62F:C240103EUR000000000100,00\r\n\x1a");
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(rows("SELECT DISTINCT StmtCreDtTm FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"2024-01-02"}, {"2024-01-03"}}));
}

// Repeated and report lines that are read: a balance given twice alike, a report
// that takes its currency from its own account or totals (never from the report
// before it).
TEST_F(Mt940Reader, RepeatedBalancesAndTheCurrencyOfAReport) {
  const std::string usdReport =
      ":20:R1\n:25:US01BANK0000000001USD\n:28C:1/1\n:34F:USDD0,00\n:13D:2401021800+0100\n:61:2401020102C1,00NTRF\n"
      ":90C:1USD1,00\n-\n";
  struct Case {
    const char* label;
    std::string text;
    // account, currency, amount of every entry
    std::vector<std::vector<std::string>> entries;
  };
  const Case cases[] = {
      {"a closing balance given twice alike",
       ":20:S\n:25:NL01\n:28C:1\n:60F:C240101EUR1,00\n:60F:c240101eur1,00\n:61:2401020102C1,00NTRF\n"
       ":62F:C240102EUR2,00\n:62F:C240102EUR2,00\n:64:C240102EUR2,00\n",
       {{"NL01", "EUR", "1.00"}}},
      {"a report whose currency stands behind its account",
       usdReport + ":20:R2\n:25:NL91ABNA0417164300EUR\n:28C:2/1\n:13D:2401021800+0100\n:61:2401020102D2,50NTRF\n-\n",
       {{"US01BANK0000000001", "USD", "1.00"}, {"NL91ABNA0417164300", "EUR", "2.50"}}},
      {"a floor limit in small letters",
       ":20:R0\n:25:NL01\n:28C:1/1\n:34F:eur0,\n:13D:2401021800+0100\n:61:2401020102C1,00NTRF\n:90C:1EUR1,00\n-\n",
       {{"NL01", "EUR", "1.00"}}},
      {"a report whose currency comes with its totals",
       usdReport + ":20:R2\n:25:NL91ABNA0417164300\n:28C:2/1\n:13D:2401021800+0100\n:61:2401020102D2,50NTRF\n"
                   ":61:2401020102D1,25NTRF\n:90D:2GBP3,75\n-\n",
       {{"US01BANK0000000001", "USD", "1.00"}, {"NL91ABNA0417164300", "GBP", "2.50"},
        {"NL91ABNA0417164300", "GBP", "1.25"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    tallymar::test::UseNumberedTexts();
    importText(c.text, true, "repeated.sta");
    EXPECT_TRUE(outcome.done()) << errors();
    EXPECT_EQ(rows("SELECT StmtIBAN, StmtCcy, printf('%.2f', Amt) FROM Transactions ORDER BY rowid"), c.entries);
  }
}

// The ING and Rabobank layouts date a statement by its reference line; a reference
// whose digits there are no calendar day dates nothing, as in the other layouts.
TEST_F(Mt940Reader, AStatementDateIsACalendarDayOrNone) {
  const std::string ing = readFile(fixture("mt940/ing.sta"));
  const struct {
    const char* reference;
    const char* stored;
  } cases[] = {{":20:P140220000000001", "2014-02-20"}, {":20:P123456000000001", ""}, {":20:P140230000000001", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    TearDown();
    SetUp();
    std::string text = ing;
    text.replace(text.find(":20:P140220000000001"), std::string_view(":20:P140220000000001").size(), c.reference);
    importText(text);
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(rows("SELECT DISTINCT StmtCreDtTm FROM Transactions"), (std::vector<std::vector<std::string>>{{c.stored}}));
  }
}
