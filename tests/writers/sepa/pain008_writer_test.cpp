/*
 * Checks the direct-debit writer on one model with two blocks: the first leaves its defaults to
 * Write, the second gives nearly all its values itself. Write runs under a pinned clock, its file
 * is compared with a golden file, and the model is then checked for the defaults stored in it. A
 * second run at another date must give the same file, which holds only because the first run kept
 * its values in the model.
 */
#include "writers/sepa/pain_models.h"

#include "support/test_support.h"

using namespace tallymar::test;

namespace {

// Two blocks, one with every default left empty; a debtor bank without a BIC.
SepaPain008 goldenModel(const fs::path& file) {
  SepaPain008 m;
  m.fSEPAfile = file;
  m.HEADid = "DD-2024-001";
  // Given here, so the header time does not come from the pinned clock.
  m.HEADcrtdateTime = "2024-03-01T08:00:00";
  m.HEADinitpartyNM = "Club";
  PAIN08batch first;
  first.CREDITORname = "Club";
  first.CREDITORiban = "NL44RABO0123456789";
  first.CREDITORbic = "RABONL2U";
  first.CREDITORidentifier = "NL00ZZZ123456780000";
  PAIN08batch second;
  second.BATCHid = "INC-2";
  second.BATCHmethod = "DD";
  second.BATCHBtchBookg = "false";
  second.BATCHservice = "SEPA";
  second.BATCHincassoINSTR = "B2B";
  second.BATCHsequence = "RCUR";
  second.BATCHcollectDate = "2024-03-20";
  second.CREDITORname = "Club";
  second.CREDITORadres = {"Sportlaan 1", "Ergens"};
  second.CREDITORcountry = "NL";
  second.CREDITORiban = "NL44RABO0123456789";  // no BIC, and none is looked up for a collector
  second.BATCHChrgBr = "SLEV";
  m.BATCHES = {first, second};
  m.TRANSACTIONS = {
      debit(1, "", 48, "P. de Boer", "NL20INGB0001234567", "INGBNL2A", "Contributie", "M-17", "2020-01-31"),
      debit(2, "LID-18", 12.5, "A & B", "BE68539007547034", "", "Les maart", "M-18", "2021-06-01"),
  };
  m.TRANSACTIONS[1].DEBTORadres = {"Kerkweg 2"};
  m.TRANSACTIONS[1].DEBTORcountry = "BE";
  return m;
}

}  // namespace

class Pain008WriterTest : public StoreTest {};

TEST_F(Pain008WriterTest, WritesTheGoldenFileAndStoresItsDefaultsIntoTheModel) {
  PinnedClock clock(2024, 3, 5, 14, 7, 9);
  SepaPain008 m = goldenModel(home() / "out.xml");
  m.Write();
  EXPECT_EQ(readFile(m.fSEPAfile), readFile(fixture("sepa/pain008_golden.xml")));

  const PAIN08batch& b = m.BATCHES[0];
  EXPECT_EQ(b.BATCHid, "202403051407090001");
  EXPECT_EQ(b.BATCHmethod, "DD");
  EXPECT_EQ(b.BATCHBtchBookg, "true");
  EXPECT_EQ(b.BATCHservice, "SEPA");
  EXPECT_EQ(b.BATCHincassoINSTR, "CORE");
  EXPECT_EQ(b.BATCHsequence, "FRST");
  EXPECT_EQ(b.BATCHcollectDate, "2024-03-05");
  EXPECT_EQ(b.BATCHChrgBr, "SLEV");
  // The bank code RABO is in the BIC table, so an empty value shows that no lookup was made.
  EXPECT_EQ(m.BATCHES[1].CREDITORbic, "");
  // The first debit is at place 0 of TRANSACTIONS, hence 20240305 and 00000.
  EXPECT_EQ(m.TRANSACTIONS[0].TRANSEndToEndId, "2024030500000");
  EXPECT_EQ(m.TRANSACTIONS[1].DEBTORbic, "");

  // Any value still taken from the clock would now start with 2025 and break the comparison.
  clock.set(2025, 1, 1, 0, 0, 0);
  m.fSEPAfile = home() / "again.xml";
  m.Write();
  EXPECT_EQ(readFile(m.fSEPAfile), readFile(fixture("sepa/pain008_golden.xml")));
}
