// A written pain file read back by the import gives the model's amounts, parties
// and references.
#include "writers/sepa/pain_models.h"

#include "platform/number_locale.h"
#include "readers/sepa/pain_import.h"
#include "readers/sepa/sepa_formats.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/read_with.h"
#include "support/test_support.h"

using namespace tallymar::test;

// Each test takes a model, sets its output path, writes it, runs the import on that file and
// queries the Transactions table. The expected rows are built from the same model after Write, so
// whatever Write fills in counts as part of the expectation. Two tests compare whole rows through
// the shared column list; the third looks only at amounts and batch totals, and calls the
// fixture's SetUp and TearDown itself between cases.
class PainRoundTripTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    createDataSet();
  }
  static const char* kColumns;
};

// The column order must match the initializer lists that build the expected rows. Amt is turned
// into text with two decimals so that it compares equal to formatFixed(amount, 2).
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
    // BATCHnr counts from 1, so batch 1 is BATCHES[0]; a 0 here would wrap to a huge index.
    const PAIN01batch& b = m.BATCHES[static_cast<size_t>(t.BATCHnr - 1)];
    expected.push_back({m.HEADid, m.HEADinitpartyNM, b.BATCHid, b.DEBTORiban, b.DEBTORbic,
                        tallymar::formatFixed(t.TRANSamount, 2), "DBIT", t.TRANSEndToEndId, t.CREDITORname,
                        t.CREDITORiban, t.CREDITORbic, t.CREDITORcountry, tallymar::join(t.CREDITORadres, " "),
                        t.TRANSdescription, b.BATCHid == m.BATCHES[0].BATCHid ? "2" : "1"});
  }
  // Expected values come from the model after Write, so a BIC missing on both sides would still
  // match here; the literal below pins it in the third row, fifth column.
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
  // Here the model's own order is already the order of the rows, unlike the transfers above.
  for (const PAIN08transactions& t : m.TRANSACTIONS) {
    const PAIN08batch& b = m.BATCHES[static_cast<size_t>(t.BATCHnr - 1)];
    // The roles swap for a debit: the creditor holds the statement account, the debtor is the
    // party, and the direction is CRDT.
    expected.push_back({m.HEADid, m.HEADinitpartyNM, b.BATCHid, b.CREDITORiban, b.CREDITORbic,
                        tallymar::formatFixed(t.TRANSamount, 2), "CRDT", t.TRANSEndToEndId, t.DEBTORname,
                        t.DEBTORiban, t.DEBTORbic, t.DEBTORcountry, tallymar::join(t.DEBTORadres, " "),
                        t.TRANSdescription, t.BATCHnr == 1 ? "1" : "2"});
  }
  EXPECT_EQ(query(kColumns), expected);
}

// The writers and the import take one range of amounts: every amount and control
// sum below 10^13. At its edge what is written is valid and reads back to the
// cent; beyond it the writer refuses and leaves no file, as the import would
// refuse what it would have written.
TEST_F(PainRoundTripTest, AmountsAndControlSumsAtTheEdgeOfTheRangeReadBack) {
  struct Case {
    const char* label;
    std::vector<double> amounts;  // one batch
    const char* controlSum;       // as written; nullptr when the writer refuses
  };
  // The limit applies to the amount in cents: 9999999999999.998 is below 10^13 but rounds to
  // 10000000000000.00, so it is refused. In the fifth case each amount is allowed and only their
  // sum, exactly 10^13, is not.
  const Case cases[] = {
      {"the largest amount", {9999999999999.99}, "9999999999999.99"},
      {"a control sum at the largest", {9999999999999.98, 0.01}, "9999999999999.99"},
      {"an amount that rounds up to the limit", {9999999999999.998}, nullptr},
      {"an amount of 10^13", {1e13}, nullptr},
      {"two amounts that reach 10^13 together", {9999999999999.99, 0.01}, nullptr},
      {"fourteen digits before the point", {99999999999999.98}, nullptr},
      {"a negative amount", {-0.01}, nullptr},
  };
  for (const bool transfers : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(transfers ? "pain.001, " : "pain.008, ") + c.label);
      // Every case needs an empty table and no edge.xml, since the query has no filter and a
      // refusal is checked by the file's absence.
      TearDown();
      SetUp();
      const fs::path file = home() / "edge.xml";
      auto write = [&] {
        if (transfers) {
          SepaPain001 m = sparseTransferModel();
          m.fSEPAfile = file;
          // One batch is kept and every transaction names batch 1, so the batch total is the sum
          // of the case's amounts.
          m.BATCHES.resize(1);
          m.TRANSACTIONS.clear();
          for (double amount : c.amounts)
            m.TRANSACTIONS.push_back(transfer(1, "", amount, "C", "FR1420041010050500013M02606", "", "R"));
          m.Write();
        } else {
          SepaPain008 m = sparseDebitModel();
          m.fSEPAfile = file;
          m.BATCHES.resize(1);
          m.TRANSACTIONS.clear();
          for (double amount : c.amounts)
            m.TRANSACTIONS.push_back(debit(1, "", amount, "D", "DE89370400440532013000", "", "R", "M", "2020-01-01"));
          m.Write();
        }
      };
      // A null control sum marks a refusal, which leaves nothing to validate or import.
      if (!c.controlSum) {
        EXPECT_THROW(write(), tallymar::Failure);
        EXPECT_FALSE(fs::exists(file));
        continue;
      }
      write();
      std::string messages;
      EXPECT_TRUE(xmlValidates(file, schemaFile(transfers ? "pain.001.001.03.xsd" : "pain.008.001.02.xsd"), &messages))
          << messages;
      tallymar::test::ReadWith(transfers ? tallymar::readers::Pain001Format() : tallymar::readers::Pain008Format(),
                               ProgramJobReading(file));
      ASSERT_FALSE(ErrorModule::bIsError) << ::testing::PrintToString(ErrorModule::Rows());
      std::vector<std::vector<std::string>> expected;
      // Each row repeats its batch's total: 9999999999999.98 and 0.01 give two rows, both with
      // 9999999999999.99.
      for (double amount : c.amounts) expected.push_back({tallymar::formatFixed(amount, 2), c.controlSum});
      EXPECT_EQ(query("SELECT printf('%.2f', Amt), printf('%.2f', BtchTtlAmt) FROM Transactions ORDER BY rowid"),
                expected);
    }
  }
}
