#include "currency/bic_loader.h"
#include "currency/iso_loader.h"
#include "support/test_support.h"

#include <cstdlib>

using namespace tallymar::test;

namespace {

// The lists as the build generates them, read through the resources folder.
class ReferenceListsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const char* previous = std::getenv("TALLYMAR_RESOURCES");
    saved_ = previous ? previous : "";
    useResources(TALLYMAR_RESOURCES_BUILD_DIR);
  }
  void TearDown() override {
    useResources(saved_);
    tallymar::refdata::LoadReferenceLists();
    StoreTest::TearDown();
  }
  static void useResources(const std::string& folder) {
    if (folder.empty())
      unsetenv("TALLYMAR_RESOURCES");
    else
      setenv("TALLYMAR_RESOURCES", folder.c_str(), 1);
  }
  std::string saved_;
};

TEST_F(ReferenceListsTest, NamesAndBicsAreFoundByCode) {
  tallymar::refdata::LoadReferenceLists();
  const std::pair<const char*, const char*> bics[] = {
      {"NL91ABNA0417164300", "ABNANL2A"},
      {"nl91abna0417164300", "ABNANL2A"},  // country code and bank code in lower case
      {"NL02RABO0123456789", "RABONL2U"},
      {"NL91 ABNA 0417 1643 00", ""},  // the paper form is not looked up
      {"DE89370400440532013000", ""},  // neither Dutch nor Belgian
      {"NL91XXXX0417164300", ""},      // unknown bank code
      {"NL", ""},
      {"", ""},
  };
  for (const auto& [iban, bic] : bics) EXPECT_EQ(BICloader::sBICcodeGET(iban), bic) << iban;

  const std::pair<const char*, const char*> countries[] = {
      {"NL", "Netherlands"}, {"be", "Belgium"}, {"XX", ""}, {" NL", ""}, {"", ""}};
  for (const auto& [code, name] : countries) EXPECT_EQ(ISOloader::sISOcountryNAME(code), name) << code;
  const std::pair<const char*, const char*> currencies[] = {
      {"EUR", "Euro"}, {"usd", "US Dollar"}, {"XYZ", ""}, {"EUR ", ""}};
  for (const auto& [code, name] : currencies) EXPECT_EQ(ISOloader::sISOcurNAME(code), name) << code;

  // Loading again does not double the lists.
  const size_t countries1 = ISOloader::sLANDISOCODE.size();
  tallymar::refdata::LoadReferenceLists();
  EXPECT_EQ(ISOloader::sLANDISOCODE.size(), countries1);
  EXPECT_EQ(ISOloader::sLANDISONAME.size(), countries1);
}

TEST_F(ReferenceListsTest, MissingListsLeaveEveryLookupEmpty) {
  TempDir empty;
  useResources(empty.path().string());
  tallymar::refdata::LoadReferenceLists();
  EXPECT_TRUE(ISOloader::sLANDISOCODE.empty());
  EXPECT_TRUE(ISOloader::sCURISOCODE.empty());
  EXPECT_TRUE(BICloader::sBICSEARCHCODE.empty());
  EXPECT_EQ(BICloader::sBICcodeGET("NL91ABNA0417164300"), "");
  EXPECT_EQ(ISOloader::sISOcountryNAME("NL"), "");

  // One list present, the others absent: the present one still loads.
  fs::copy_file(fs::path(TALLYMAR_RESOURCES_BUILD_DIR) / "curiso.db", empty.path() / "curiso.db");
  tallymar::refdata::LoadReferenceLists();
  EXPECT_EQ(ISOloader::sISOcurNAME("EUR"), "Euro");
  EXPECT_EQ(BICloader::sBICcodeGET("NL91ABNA0417164300"), "");
}

TEST_F(ReferenceListsTest, CommandLineCamtExportGivesDutchCounterPartiesTheirBankBic) {
  // The ASN statement names the counter-party account NL47INGB0001234567 without a BIC.
  const fs::path input = home() / "asn.sta";
  fs::copy_file(fixture("mt940/asn.sta"), input);
  // Outside the data folder (home()), where no output may be.
  const fs::path output = home() / "exports" / "out.xml";
  fs::create_directories(output.parent_path());
  const auto run = runProgram({tallymarExe().string(), input.string(), "-e", "CAMT53", "-o", output.string()},
                              {{"TALLYMAR_HOME", home().string()}, {"TALLYMAR_RESOURCES", TALLYMAR_RESOURCES_BUILD_DIR}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string xml = readFile(output);
  EXPECT_NE(xml.find("<IBAN>NL47INGB0001234567</IBAN>"), std::string::npos);
  EXPECT_NE(xml.find("<BIC>INGBNL2A</BIC>"), std::string::npos) << xml;
}

}  // namespace
