// Every pain file of the shared corpus imports with one row per transaction.
#include "readers/sepa/pain_import_fixture.h"
#include "support/read_with.h"
#include "readers/sepa/sepa_formats.h"

#include "support/error_module.h"

using namespace tallymar::test;

namespace {

// Start tags of `element` in the text, counted without any XML parser.
size_t countStartTags(const std::string& text, const std::string& element) {
  // Kept apart from the reader on purpose of comparison: the reader's row count is checked against
  // this plain text search. A tag with a namespace prefix is not found, as the search wants the
  // name right after "<"; end tags are skipped for the same reason.
  size_t count = 0;
  std::string open = "<" + element;
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    // The character after the name, or '\0' when the text ends there, which counts as no tag.
    char next = at + open.size() < text.size() ? text[at + open.size()] : '\0';
    // Only a character that can end a tag name is accepted, so a longer element name that merely
    // begins with `element` is not counted.
    if (next == '>' || next == ' ' || next == '/' || next == '\t' || next == '\r' || next == '\n') ++count;
  }
  return count;
}

// One row checked by hand per file: the row of the transaction with this end-to-end
// id (the first of the file unless said otherwise).
struct Expected {
  // Bare file name; must equal the name of the corpus file at the same position in the sorted-out
  // list of the folder.
  const char* file;
  // Also selects the row, so it must be unique in the file; "NOTPROVIDED" is the one value for
  // which two rows are expected.
  const char* endToEnd;
  const char* account;  // StmtIBAN
  const char* amount;   // Amt as SQLite shows the REAL
  const char* party;    // PartyNm
  // Pasted into the SELECT as it is, so it must be a column of Transactions.
  const char* extraColumn;
  const char* extraValue;
  const char* secondColumn = nullptr;  // one more column checked, when given
  const char* secondValue = nullptr;
  // When set, the file must leave no rows and the error report must contain this text; the row
  // values above are then not looked at.
  const char* refusal = nullptr;  // the file is refused, for this reason
};

// One entry per file of the folder, in the order in which filesIn lists them, because importFolder
// pairs them by index. A corpus file that is added, removed or renamed needs the same change here.
// Amounts are written as a REAL prints, so a whole number gets ".0" as in "3421.0".
const Expected kPain001[] = {
    {"php-sepa-xml__pain.001.001.03.xml", "SomethingUnique", "BG87200500001234567890", "12.34", "John Doe",
     "StmtBIC", "BANKBGFFXXX"},
    // These versions name the BIC "BICFI".
    {"php-sepa-xml__pain.001.001.09.xml", "SomethingUnique", "BG87200500001234567890", "12.34", "John Doe",
     "StmtBIC", "BANKBGFFXXX", "PartyBIC", "BANKDEFFXXX"},
    {"php-sepa-xml__pain.001.001.12.xml", "SomethingUnique", "BG87200500001234567890", "12.34", "John Doe",
     "CreDtTm", "2025-08-19T08:32:02+00:00", "StmtBIC", "BANKBGFFXXX"},
    // A CHF account that also pays an EUR transfer in the block of a CHF one: the
    // EUR transfer is a statement of its own.
    {"sepaking__pain.001.001.03.ch.02.xml", "ENDTOENDID-003", "CH5481230000001998736", "3421.0", "Peter Haller",
     "StmtId", "PMTINF-02 EUR", "PartyAdress", "Rosenauweg 4 DE-80036 M\xC3\xBCnchen"},
    {"sepaking__pain.001.001.03.xml", "OriginatorID1235", "DE87200500001234567890", "112.72",
     "Other Creditor Name", "BtchTtlAmt", "6655.86"},
    {"sepaking__pain.001.002.03.xml", "OriginatorID1234", "DE87200500001234567890", "6543.14", "Creditor Name",
     "PartyIBAN", "DE21500500009876543210"},
    {"sepaking__pain.001.003.03.xml", "OriginatorID1234", "DE87200500001234567890", "6543.14", "Creditor Name",
     "BookgDt", "2010-11-11"},
    {"sepaxml__test_00100103.SAMPLE_RESULT.xml", "NOTPROVIDED", "NL50BANK1234567890", "10.12",
     "Test von Testenstein", "Ustrd", "Test transaction1"},
    {"sepaxml__test_currency_override.SAMPLE_RESULT.xml", "test123", "NL50BANK1234567890", "10.12",
     "This is a test", "StmtCcy", "GBP"},
    {"sepaxml__test_non_batch.SAMPLE_RESULT.xml", "af755a40cb692551ed9f9d55f7179525", "NL50BANK1234567890",
     "10.12", "Test von Testenstein", "PmtInfId", "TestCreditor-6ecc5522bddd"},
};

// The same pairing by index as for kPain001. An empty extraValue, as for the file without a BIC,
// asks for an empty text in the column.
const Expected kPain008[] = {
    {"php-sepa-xml__pain.008.001.02.xml", "SomethingUnique", "BG87200500001234567890", "12.34", "John Doe",
     "Ustrd", "OurCorp Billing"},
    {"php-sepa-xml__pain.008.001.08.xml", "SomethingUnique", "BG87200500001234567890", "12.34", "John Doe",
     "PartyIBAN", "DE87200500001234567890", "StmtBIC", "BANKBGFFXXX"},
    {"php-sepa-xml__pain.008.001.11.xml", "SomethingUnique", "BG87200500001234567890", "12.34", "John Doe",
     "CdtDbtInd", "CRDT", "PartyBIC", "BANKDEFFXXX"},
    {"sepaking__pain.008.002.02.xml", "OriginatorID1235", "DE87200500001234567890", "112.72", "Other Debtor Name",
     "StmtBIC", "BANKDEFFXXX"},
    {"sepaking__pain.008.003.02.xml", "OriginatorID1234", "DE87200500001234567890", "6543.14", "Debtor Name",
     "MsgId", "Message-ID"},
    {"sepaxml__test_00800102.SAMPLE_RESULT.xml", "TestCreditor-7e989083e265", "NL50BANK1234567890", "50.0",
     "Test du Test", "PmtInfId", "TestCreditor-d547a1b3882f"},
    {"sepaxml__test_currency_override.SAMPLE_RESULT.xml", "MillerSonLtd-1234567890ab", "NL50BANK1234567890",
     "10.12", "This is a test", "StmtCcy", "GBP"},
    {"sepaxml__test_escaped.SAMPLE_RESULT.xml", "MullerSohnLtd-7e989083e265", "NL50BANK1234567890", "50.0",
     "Test du Test", "Ustrd", "Testgrusse <html>"},
    {"sepaxml__test_no_bic.SAMPLE_RESULT.xml", "TestCreditor-4431989789fb", "NL50BANK1234567890", "10.12",
     "Test von Testenstein", "PartyBIC", ""},
};

}  // namespace

class PainCorpusTest : public PainImportTest {
 protected:
  // `expected` points to `expectedFiles` entries. `transactionElement` is the tag counted in the
  // raw text and has to suit the reader that `transfer` selects, or the counts cannot agree.
  void importFolder(const std::string& folder, const std::string& transactionElement,
                    const Expected* expected, size_t expectedFiles, bool transfer) {
    auto dir = corpusDir(folder);
    // Leaves this helper at once, as the ASSERT macros do too, so the calling tests do nothing
    // after the call.
    if (!dir) GTEST_SKIP() << "shared corpus not present";
    auto files = filesIn(*dir);
    // Must come before the loop: it keeps expected[i] within the table when the folder holds more
    // files than there are entries.
    ASSERT_EQ(files.size(), expectedFiles);
    for (size_t i = 0; i < files.size(); ++i) {
      const fs::path& file = files[i];
      SCOPED_TRACE(file.filename().string());
      ASSERT_EQ(file.filename().string(), expected[i].file);
      // Each file on its own: the samples of different makers share example
      // accounts in different currencies.
      TearDown();
      // The counts below are taken after this, so they belong to the new data set.
      SetUp();
      size_t before = std::stoul(queryValue("SELECT count(*) FROM Transactions"));
      int64_t counted = tallymar::CurrentJob().run().iDETAILcount;
      if (transfer)
        tallymar::test::ReadWith(tallymar::readers::Pain001Format(), ProgramJobReading(file));
      else
        tallymar::test::ReadWith(tallymar::readers::Pain008Format(), ProgramJobReading(file));
      if (expected[i].refusal) {
        EXPECT_TRUE(errorReportHas(expected[i].refusal)) << ::testing::PrintToString(ErrorModule::Rows());
        // A refused file may not leave part of its payments behind.
        EXPECT_EQ(queryValue("SELECT count(*) FROM Transactions"), "0");
        continue;
      }
      ASSERT_FALSE(ErrorModule::bIsError) << ::testing::PrintToString(ErrorModule::Rows());
      size_t tags = countStartTags(readFile(file), transactionElement);
      // Zero tags would make the two comparisons below hold for a file from which nothing was
      // read.
      EXPECT_GT(tags, 0u);
      // Compares the growth of the table, and the next check the growth of the job's count, with
      // the tags in the text: a payment that is lost or stored twice shows up in either.
      EXPECT_EQ(std::stoul(queryValue("SELECT count(*) FROM Transactions")) - before, tags);
      EXPECT_EQ(static_cast<size_t>(tallymar::CurrentJob().run().iDETAILcount - counted), tags);

      const Expected& e = expected[i];
      // Sorted by rowid, so where two rows share the id, r[0] is the one stored first.
      auto r = query(std::string("SELECT StmtIBAN, Amt, PartyNm, ") + e.extraColumn +
                     " FROM Transactions WHERE FileName = '" + file.filename().string() +
                     "' AND RefsEndToEndId = '" + e.endToEnd + "' ORDER BY rowid");
      // Making a std::string of the literal compares the text; two plain char pointers would
      // compare addresses.
      ASSERT_EQ(r.size(), e.endToEnd == std::string("NOTPROVIDED") ? 2u : 1u);
      EXPECT_EQ(r[0][0], e.account);
      EXPECT_EQ(r[0][1], e.amount);
      EXPECT_EQ(r[0][2], e.party);
      EXPECT_EQ(r[0][3], e.extraValue) << e.extraColumn;
      if (e.secondColumn) {
        // Needs no file name in the condition, since the data set was rebuilt for this file alone.
        EXPECT_EQ(queryValue(std::string("SELECT ") + e.secondColumn + " FROM Transactions WHERE RefsEndToEndId = '" +
                             e.endToEnd + "'"),
                  e.secondValue)
            << e.secondColumn;
      }
    }
  }
};

// std::size passes the length of the table along, which is lost once the array becomes a pointer.
TEST_F(PainCorpusTest, CreditTransferFilesImportOneRowPerTransfer) {
  importFolder("pain001", "CdtTrfTxInf", kPain001, std::size(kPain001), true);
}

// The final `false` selects Pain008Format, matching the debit element and table given here.
TEST_F(PainCorpusTest, DirectDebitFilesImportOneRowPerDebit) {
  importFolder("pain008", "DrctDbtTxInf", kPain008, std::size(kPain008), false);
}
