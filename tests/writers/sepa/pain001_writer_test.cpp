/*
 * Builds credit-transfer models in memory, lets Write turn them into pain.001 files and checks
 * both the file and what Write stored back into the model. The values that Write derives from the
 * time are made repeatable by a PinnedClock, which has to be alive before Write is called. Full
 * output is compared with a golden file or a literal text, while single values are read back
 * through pugixml. The last test covers failing runs, which must throw and leave the folder
 * unchanged.
 */
#include "writers/sepa/pain_models.h"

#include <pugixml.hpp>

#include "readers/sepa/pain_import.h"
#include "store/program/modules.h"
#include "support/test_support.h"

using namespace tallymar::test;

namespace {

// Two blocks, transfers given to them out of order, defaults left empty, a bank
// the BIC table knows and one it does not, and a transfer of no block.
SepaPain001 goldenModel(const fs::path& file) {
  SepaPain001 m;
  m.fSEPAfile = file;
  m.HEADid = "MSG-2024-001";
  m.HEADinitpartyNM = "Acme & Zn BV";
  PAIN01batch first;
  first.BATCHexecuteDate = "2024-03-08";
  first.DEBTORname = "Acme & Zn BV";
  first.DEBTORadres = {"Dorpsstraat 1", "1234 AB Ergens"};
  first.DEBTORcountry = "NL";
  first.DEBTORiban = "NL91ABNA0417164300";
  PAIN01batch second;
  second.BATCHid = "PMT-2";
  second.DEBTORname = "Acme Reserve";
  second.DEBTORcountry = "DE";  // no address lines: not written
  second.DEBTORiban = "DE89370400440532013000";
  second.BATCHChrgBr = "SLEV";
  m.BATCHES = {first, second};
  // The first argument is the block number, counted from 1, so 2 means BATCHES[1] and 3 has no
  // block here.
  m.TRANSACTIONS = {
      transfer(2, "E2E-A", 100, "Jansen", "NL20INGB0001234567", "", "Factuur <17> & meer"),
      transfer(1, "", 12.5, "Bakker", "NL44RABO0123456789", "RABONL2U", ""),
      transfer(2, "E2E-C", 1.005, "M\xC3\xBCller", "BE68539007547034", "", "Bedankt"),
      transfer(3, "", 999, "Nobody", "NL91ABNA0417164300", "", "no such block"),
  };
  m.TRANSACTIONS[1].CREDITORadres = {"Kerkweg 2"};
  return m;
}

// Gives one entry per matching node, an empty one for an element without text, so the size of the
// result is the number of matches.
std::vector<std::string> texts(const pugi::xml_document& doc, const char* xpath) {
  std::vector<std::string> out;
  for (const auto& n : doc.select_nodes(xpath)) out.push_back(n.node().child_value());
  return out;
}

}  // namespace

class Pain001WriterTest : public StoreTest {};

TEST_F(Pain001WriterTest, WritesTheGoldenFileAndStoresItsDefaultsIntoTheModel) {
  PinnedClock clock(2024, 3, 5, 14, 7, 9);
  SepaPain001 m = goldenModel(home() / "out.xml");
  m.Write();
  EXPECT_EQ(readFile(m.fSEPAfile), readFile(fixture("sepa/pain001_golden.xml")));

  EXPECT_EQ(m.HEADcrtdateTime, "2024-03-05T14:07:09");
  // The pinned time 20240305140709 followed by the block number in four digits, 0001.
  EXPECT_EQ(m.BATCHES[0].BATCHid, "202403051407090001");
  EXPECT_EQ(m.BATCHES[0].BATCHmethod, "TRF");
  EXPECT_EQ(m.BATCHES[0].BATCHservice, "SEPA");
  EXPECT_EQ(m.BATCHES[0].BATCHChrgBr, "SLEV");
  EXPECT_EQ(m.BATCHES[0].DEBTORbic, "ABNANL2A");
  EXPECT_EQ(m.BATCHES[1].BATCHexecuteDate, "2024-03-05");
  EXPECT_EQ(m.BATCHES[1].DEBTORbic, "");  // unknown bank: nothing invented
  // Looked up from the bank code in the IBAN: NL20INGB0001234567 holds INGB.
  EXPECT_EQ(m.TRANSACTIONS[0].CREDITORbic, "INGBNL2A");
  // The date followed by the transfer's place in TRANSACTIONS, counted from 0, in five digits:
  // 20240305 and 00001.
  EXPECT_EQ(m.TRANSACTIONS[1].TRANSEndToEndId, "2024030500001");
  EXPECT_EQ(m.TRANSACTIONS[3].TRANSEndToEndId, "");  // never written
  EXPECT_EQ(m.TRANSACTIONS[3].CREDITORbic, "");

  // A later run of the filled model writes the same file, not a new date's values.
  clock.set(2024, 3, 6, 9, 0, 0);
  m.fSEPAfile = home() / "again.xml";
  m.Write();
  EXPECT_EQ(readFile(m.fSEPAfile), readFile(fixture("sepa/pain001_golden.xml")));
}

TEST_F(Pain001WriterTest, AnEmptyModelGivesTheFourteenLinesOfAHeaderOnly) {
  PinnedClock clock(2024, 3, 5, 14, 7, 9);
  SepaPain001 transfer;
  transfer.fSEPAfile = home() / "empty001.xml";
  transfer.Write();
  std::string text = readFile(transfer.fSEPAfile);
  // Compared as raw text, so the tabs, the CRLF line ends and the open and close tags of an empty
  // element count too.
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
            "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
            "\t<CstmrCdtTrfInitn>\r\n\t\t<GrpHdr>\r\n\t\t\t<MsgId></MsgId>\r\n"
            "\t\t\t<CreDtTm>2024-03-05T14:07:09</CreDtTm>\r\n\t\t\t<NbOfTxs>0</NbOfTxs>\r\n"
            "\t\t\t<CtrlSum>0.00</CtrlSum>\r\n\t\t\t<InitgPty>\r\n\t\t\t\t<Nm></Nm>\r\n\t\t\t</InitgPty>\r\n"
            "\t\t</GrpHdr>\r\n\t</CstmrCdtTrfInitn>\r\n</Document>\r\n");

  // The direct-debit header differs only in the namespace and the initiation element.
  SepaPain008 debit;
  // The clock is still pinned, so both headers carry the same creation time and the first text can
  // serve as the pattern.
  debit.fSEPAfile = home() / "empty008.xml";
  debit.Write();
  std::string expected = tallymar::replaceAll(text, "pain.001.001.03", "pain.008.001.02");
  expected = tallymar::replaceAll(expected, "CstmrCdtTrfInitn", "CstmrDrctDbtInitn");
  EXPECT_EQ(readFile(debit.fSEPAfile), expected);
}

TEST_F(Pain001WriterTest, AmountsAreWrittenAndSummedInWholeCents) {
  struct Case {
    double amount;
    const char* text;
  };
  // As doubles, 1.005 and 2.675 lie just below the half cent, so plain rounding of the binary
  // value would give 1.00 and 2.67; 0.125 is an exact half and goes up, not to the even 0.12.
  const Case cases[] = {{12.5, "12.50"}, {0, "0.00"},      {1.005, "1.01"},   {2.675, "2.68"},
                        {0.125, "0.13"}, {1e-9, "0.00"},   {1234567.891, "1234567.89"}};
  SepaPain001 m;
  m.fSEPAfile = home() / "amounts.xml";
  m.BATCHES.resize(1);
  for (const Case& c : cases) m.TRANSACTIONS.push_back(transfer(1, "E", c.amount, "N", "NL00", "ABNANL2A", "T"));
  m.Write();
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(m.fSEPAfile.c_str()));
  auto written = texts(doc, "//InstdAmt");
  // Must stop the test on a mismatch, as the loop uses the same index for both lists.
  ASSERT_EQ(written.size(), std::size(cases));
  for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], cases[i].text) << cases[i].amount;
  // The sums are the sums of the written cents: 12.50 + 0 + 1.01 + 2.68 + 0.13 + 0 + 1234567.89.
  EXPECT_EQ(texts(doc, "//GrpHdr/CtrlSum"), std::vector<std::string>{"1234584.21"});
  EXPECT_EQ(texts(doc, "//PmtInf/CtrlSum"), std::vector<std::string>{"1234584.21"});
}

TEST_F(Pain001WriterTest, ValuesAreEscapedAndFreedOfWhatXmlCannotHold) {
  SepaPain001 m;
  m.fSEPAfile = home() / "values.xml";
  m.HEADid = "a&amp;b";
  m.BATCHES.resize(1);
  // XML 1.0 allows the tab and 0x7F but not 0x01 or 0x1F. 0xE9 opens a three-byte UTF-8 sequence
  // that the space after it breaks off.
  m.TRANSACTIONS = {transfer(1, "E", 1, "Tab\there\x01 <x>", "NL\x7F\x1F", "ABNANL2A", "caf\xE9 \xEF\xBF\xBF!")};
  m.Write();
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(m.fSEPAfile.c_str()));
  // Parsing undoes one level of escaping, so the file itself holds a&amp;amp;b.
  EXPECT_EQ(texts(doc, "//MsgId")[0], "a&amp;b");  // an entity in the value is escaped once more
  EXPECT_EQ(texts(doc, "//Cdtr/Nm")[0], "Tab\there <x>");
  EXPECT_EQ(texts(doc, "//CdtrAcct/Id/IBAN")[0], "NL\x7F");
  EXPECT_EQ(texts(doc, "//Ustrd")[0], "caf !");  // the stray byte and U+FFFF dropped
}

TEST_F(Pain001WriterTest, AFailedRunLeavesTheTargetAsItWas) {
  SepaPain001 noTarget;
  EXPECT_ANY_THROW(noTarget.Write());

  SepaPain001 noFolder;
  noFolder.fSEPAfile = home() / "missing" / "out.xml";
  EXPECT_ANY_THROW(noFolder.Write());
  EXPECT_FALSE(fs::exists(noFolder.fSEPAfile));

  fs::path target = home() / "kept.xml";
  writeFile(target, "earlier export");
  SepaPain001 bad;
  bad.fSEPAfile = target;
  bad.BATCHES.resize(1);
  // The first transfer is valid and only the second has an amount that cannot be written, so the
  // run fails on a model that is partly good.
  bad.TRANSACTIONS = {transfer(1, "E", 1, "N", "NL", "ABNANL2A", "T"),
                      transfer(1, "F", std::numeric_limits<double>::infinity(), "N", "NL", "ABNANL2A", "T")};
  EXPECT_ANY_THROW(bad.Write());
  CAMTMT940::bCancel = true;
  SepaPain001 cancelled = goldenModel(target);
  EXPECT_ANY_THROW(cancelled.Write());
  // The flag is static and would cancel later runs too. EXPECT_ANY_THROW does not end the test
  // when it fails, so this reset is still reached.
  CAMTMT940::bCancel = false;
  EXPECT_EQ(readFile(target), "earlier export");
  EXPECT_EQ(filesIn(home()).size(), 1u);  // no temporary file left beside it
}
