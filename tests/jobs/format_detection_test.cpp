/*
 * Checks format detection at two levels. The first test hands byte strings straight to the
 * registry and compares the code it gives. The others go through CAMTMT940::sGetTypeBank, which
 * takes an index into the shared list fBankFiles, so each test fills that list before calling it.
 * Failures there also leave rows and a flag in ErrorModule, which is why the recognised file is
 * checked before the unrecognised ones.
 */
#include "jobs/format_detection.h"
#include "jobs/format_registry.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
namespace codes = tallymar::jobs::codes;

namespace {

// Builds two lines of 128 characters. In the first, 5 zeros and 122 spaces fill 127 places, so the
// version lands at index 127, the last place before the line break.
std::string coda(char version) {
  std::string first = "00000" + std::string(122, ' ') + version;  // byte 128 is the version digit
  return first + "\n" + std::string(128, ' ') + "\n";
}

}  // namespace

TEST(FormatDetection, FirstBytesGiveTheCode) {
  const std::string camt053 =
      "<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\n"
      "<BkToCstmrStmt>\n<GrpHdr>";
  // The text carries :20: and :25: as an MT940 statement does, so the case also shows that :34F:
  // decides for MT942. The first line, ":20:REF" and its line break, is exactly 8 characters;
  // substr(8) in the table relies on that, so a longer reference would need another number.
  const std::string mt942 = ":20:REF\n:25:NL91ABNA0417164300\n:28C:1/1\n:34F:EURD0,\n:13D:2403011200+0100\n";
  struct Case {
    const char* label;
    // Held as std::string because one case contains a zero byte, at which a plain C string would
    // end.
    std::string head;
    std::string_view code;
  };
  // Cases come in near pairs, where a small change turns a match into none: one version digit, a
  // space after a brace, or a marker that starts at index 5000, just past the bytes that count.
  const Case cases[] = {
      {"empty", "", tallymar::jobs::kNotAFormat},
      {"CAMT.053 pretty-printed with namespace", camt053, codes::kCamt053},
      {"CAMT.053 root and header without namespace", "<BkToCstmrStmt><GrpHdr>", codes::kCamt053},
      {"namespace in capitals", "XSD:CAMT.053", codes::kCamt053},
      {"CAMT.054 namespace", "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.054.001.04\"", codes::kCamt053},
      {"CAMT.052 with a line break after the root", "xsd:camt.052.001.02\">\n<BkToCstmrAcctRpt>\n<GrpHdr>",
       codes::kCamt053},
      {"CAMT.052 root and header", "<BkToCstmrAcctRpt><GrpHdr>", codes::kCamt053},
      {"CAMT namespace wins over anything else", ":20:x\n:25:y\nxsd:camt.053", codes::kCamt053},
      {"OFX 1 header", "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n", codes::kOfx},
      {"OFX 2 in XML", "<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\"?>\n<OFX>",
       tallymar::jobs::kNotAFormat},
      {"MT940", ":20:940S\n:25:NL91ABNA0417164300\n:28C:1\n:60F:C240301EUR1,00\n", codes::kMt940},
      {"MT942 with its reference line", mt942, codes::kMt942},
      {"MT942 without its reference line", mt942.substr(8), codes::kMt942},
      {"MT942 tag in lower case", ":25:X\n:34f:EUR0,\n", codes::kMt942},
      {"CODA version 2", coda('2'), codes::kCoda},
      {"CODA version 1", coda('1'), tallymar::jobs::kNotAFormat},
      {"CODA shorter than one record", "00000" + std::string(100, ' ') + "2", tallymar::jobs::kNotAFormat},
      {"CODA after a byte-order mark", "\xEF\xBB\xBF" + coda('2'), tallymar::jobs::kNotAFormat},
      {"JSON", "[{\"BankAccountId\":\"NL91\"}]", codes::kJson},
      {"JSON with bytes dropped by cleaning", std::string("{\"Bank") + '\0' + "Account\xC3\xA9Id\":1}", codes::kJson},
      {"JSON with a space after the brace", "{ \"BankAccountId\": 1}", tallymar::jobs::kNotAFormat},
      {"pain.001", "xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\"", codes::kPain001},
      {"pain.008", "xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\"", codes::kPain008},
      {"marker beyond the first 5000 bytes", std::string(5000, ' ') + "xsd:camt.053", tallymar::jobs::kNotAFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // detect gives a null pointer when no format matches, and CodeOf must turn that into
    // kNotAFormat.
    EXPECT_EQ(tallymar::jobs::CodeOf(tallymar::jobs::StandardFormats().detect(c.head)), c.code);
  }
}

class FileDetectionTest : public StoreTest {};

TEST_F(FileDetectionTest, ReportsWhatItCannotRecognise) {
  writeFile(home() / "statement.txt", ":20:X\n:25:NL91ABNA0417164300\n");
  writeFile(home() / "notes.txt", "nothing to see");
  // A folder with a file's extension exists but cannot be read as a file, so it takes another
  // error path than a missing file.
  fs::create_directory(home() / "folder.xml");
  // The order matters: the calls below pick these entries by index, 0 to 3.
  CAMTMT940::fBankFiles = std::vector<fs::path>{home() / "statement.txt", home() / "notes.txt",
                                                home() / "missing.xml", home() / "folder.xml"};

  EXPECT_EQ(CAMTMT940::sGetTypeBank(0), codes::kMt940);  // a name says nothing, the content does
  EXPECT_TRUE(ErrorModule::Rows().empty());
  EXPECT_FALSE(ErrorModule::bIsError);

  EXPECT_EQ(CAMTMT940::sGetTypeBank(1), tallymar::jobs::kNotAFormat);
  EXPECT_EQ(CAMTMT940::sGetTypeBank(2), tallymar::jobs::kNotAFormat);
  EXPECT_EQ(CAMTMT940::sGetTypeBank(3), tallymar::jobs::kNotAFormat);
  EXPECT_TRUE(ErrorModule::bIsError);
  // Rows pile up over the calls, three for each failure: heading, file name, blank line. A missing
  // file is reported as not recognised, just like unknown content; only the folder gives the file
  // error heading.
  EXPECT_EQ(ErrorModule::Rows(), (std::vector<std::string>{
                                     "BESTAND NIET HERKEND / FILE NOT RECOGNIZED", "Bestandsnaam        : notes.txt", "",
                                     "BESTAND NIET HERKEND / FILE NOT RECOGNIZED", "Bestandsnaam        : missing.xml",
                                     "", "BESTAND FOUT / FILE ERROR", "Bestandsnaam        : folder.xml", ""}));
  EXPECT_EQ(CAMTMT940::sBANKtype.get(), "");  // the caller stores the code
}

TEST_F(FileDetectionTest, EveryCorpusFileGivesItsFoldersCode) {
  const std::pair<const char*, const char*> folders[] = {
      {"camt053", codes::kCamt053}, {"camt052", codes::kCamt053}, {"camt054", codes::kCamt053},
      {"ofx", codes::kOfx},         {"mt940", codes::kMt940},     {"mt942", codes::kMt942},
      {"coda", codes::kCoda},       {"pain001", codes::kPain001}, {"pain008", codes::kPain008}};
  // The corpus's documented negatives: OFX 2 in XML form, and a Swiss pain.001
  // whose namespace is not the ISO one.
  const std::map<std::string, std::string> exceptions = {
      {"ofxparse__suncorp.ofx", std::string(tallymar::jobs::kNotAFormat)},
      {"asgrim__ofx-multiple-accounts-xml.ofx", std::string(tallymar::jobs::kNotAFormat)},
      {"oca-bsi__test_ofx.ofx", std::string(tallymar::jobs::kNotAFormat)},
      {"sepaking__pain.001.001.03.ch.02.xml", std::string(tallymar::jobs::kNotAFormat)}};
  bool any = false;
  for (const auto& [folder, code] : folders) {
    auto dir = corpusDir(folder);
    // A corpus folder that is absent is passed over, so a partial corpus still tests what it has.
    if (!dir) continue;
    for (const fs::path& file : filesIn(*dir)) {
      any = true;
      SCOPED_TRACE(file.string());
      auto exception = exceptions.find(file.filename().string());
      // The list is replaced for each file, so index 0 is the file under test.
      CAMTMT940::fBankFiles = std::vector<fs::path>{file};
      EXPECT_EQ(CAMTMT940::sGetTypeBank(0), exception == exceptions.end() ? code : exception->second);
    }
  }
  // Without this, a run that found no corpus file would pass having checked nothing.
  if (!any) GTEST_SKIP() << "shared corpus not present";
}
