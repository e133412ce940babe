// Written files are valid pain.001.001.03 / pain.008.001.02 documents, whether the
// model is complete or holds little more than what the schema requires.
#include "writers/sepa/pain_models.h"

#include "support/test_support.h"

using namespace tallymar::test;

class PainSchemaTest : public StoreTest {
 protected:
  template <class Model>
  void expectValid(Model m, const char* xsd) {
    m.fSEPAfile = home() / "out.xml";
    m.Write();
    std::string messages;
    EXPECT_TRUE(xmlValidates(m.fSEPAfile, schemaFile(xsd), &messages)) << messages;
  }
};

TEST_F(PainSchemaTest, FullTransferModelValidates) { expectValid(fullTransferModel(), "pain.001.001.03.xsd"); }
TEST_F(PainSchemaTest, SparseTransferModelValidates) { expectValid(sparseTransferModel(), "pain.001.001.03.xsd"); }
TEST_F(PainSchemaTest, FullDebitModelValidates) { expectValid(fullDebitModel(), "pain.008.001.02.xsd"); }
TEST_F(PainSchemaTest, SparseDebitModelValidates) { expectValid(sparseDebitModel(), "pain.008.001.02.xsd"); }
