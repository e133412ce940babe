// A written pain file read back by the import gives the model's amounts, parties
// and references.
#include "writers/sepa/pain_models.h"

#include "platform/number_locale.h"
#include "readers/sepa/pain_import.h"
#include "store/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"
#include "support/read_with.h"
#include "readers/sepa/sepa_formats.h"

using namespace tallymar::test;

class PainRoundTripTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
    CAMTMT940::fDATAdb = dataSet();
  }
  static const char* kColumns;
};

const char* PainRoundTripTest::kColumns =
    "SELECT MsgId, Nm, PmtInfId, StmtIBAN, StmtBIC, printf('%.2f', Amt), CdtDbtInd, RefsEndToEndId, PartyNm, PartyIBAN, PartyBIC, "
    "PartyCtry, PartyAdress, Ustrd, BtchNbOfTxs FROM Transactions ORDER BY rowid";

TEST_F(PainRoundTripTest, CreditTransfers) {
  SepaPain001 m = fullTransferModel();
  m.fSEPAfile = home() / "transfers.xml";
  m.Write();
  tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(m.fSEPAfile));
  ASSERT_FALSE(ErrorModule::bIsError);
  // Rows come block by block: block 1 holds the first and third transfer.
  std::vector<std::vector<std::string>> expected;
  for (size_t i : {0u, 2u, 1u}) {
    const PAIN01transactions& t = m.TRANSACTIONS[i];
    const PAIN01batch& b = m.BATCHES[static_cast<size_t>(t.BATCHnr - 1)];
    expected.push_back({m.HEADid, m.HEADinitpartyNM, b.BATCHid, b.DEBTORiban, b.DEBTORbic,
                        tallymar::formatFixed(t.TRANSamount, 2), "DBIT", t.TRANSEndToEndId, t.CREDITORname,
                        t.CREDITORiban, t.CREDITORbic, t.CREDITORcountry, tallymar::join(t.CREDITORadres, " "),
                        t.TRANSdescription, b.BATCHid == m.BATCHES[0].BATCHid ? "2" : "1"});
  }
  EXPECT_EQ(query(kColumns), expected);
  // The looked-up BIC went into the file and came back.
  EXPECT_EQ(query(kColumns)[2][4], "RABONL2U");
}

TEST_F(PainRoundTripTest, DirectDebits) {
  SepaPain008 m = fullDebitModel();
  m.fSEPAfile = home() / "debits.xml";
  m.Write();
  tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(m.fSEPAfile));
  ASSERT_FALSE(ErrorModule::bIsError);
  std::vector<std::vector<std::string>> expected;
  for (const PAIN08transactions& t : m.TRANSACTIONS) {
    const PAIN08batch& b = m.BATCHES[static_cast<size_t>(t.BATCHnr - 1)];
    expected.push_back({m.HEADid, m.HEADinitpartyNM, b.BATCHid, b.CREDITORiban, b.CREDITORbic,
                        tallymar::formatFixed(t.TRANSamount, 2), "CRDT", t.TRANSEndToEndId, t.DEBTORname,
                        t.DEBTORiban, t.DEBTORbic, t.DEBTORcountry, tallymar::join(t.DEBTORadres, " "),
                        t.TRANSdescription, t.BATCHnr == 1 ? "1" : "2"});
  }
  EXPECT_EQ(query(kColumns), expected);
}
