// The main window's rules without a window: language cycle, export choices, the
// captions' text numbers and the status-line refresh.
#include "support/test_support.h"

#include "app/shell.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"

using namespace tallymar::test;
using namespace tallymar::app;

namespace {

// The code is matched exactly: "nl" counts as a code without texts and gives Dutch, where "NL"
// steps on to English. The flag belongs to the language stepped to, not to the one left.
TEST(LanguageCycle, NextCodeAndFlag) {
  struct Case {
    const char* from;
    const char* to;
    const char* flag;
  } cases[] = {
      {"NL", "EN", "United-Kingdom_flat.png"}, {"EN", "DE", "Germany_flat.png"},
      {"DE", "FR", "France_flat.png"},         {"FR", "NL", "Netherlands_flat.png"},
      // A code the program has no texts for counts as Dutch, the fallback.
      {"XX", "NL", "Netherlands_flat.png"},    {"nl", "NL", "Netherlands_flat.png"},
      {"", "NL", "Netherlands_flat.png"},
  };
  for (const auto& c : cases) {
    LanguageStep step = NextLanguage(c.from);
    EXPECT_EQ(step.code, c.to) << c.from;
    EXPECT_EQ(step.flag, c.flag) << c.from;
    // The flag of the new language is the one start-up shows for it.
    if (*c.flag) {
      EXPECT_EQ(FlagPicture(c.to), c.flag);
    }
  }
  // Four steps lead back to the start: DE, FR, NL, EN and DE again. A language added to the cycle
  // needs one more turn here.
  std::string code = "DE";
  for (int i = 0; i < 4; ++i) code = NextLanguage(code).code;
  EXPECT_EQ(code, "DE");
}

// Unlike the step above, a stored code is read without regard to case ("de" gives "DE"), but it
// must match whole: "ENG" and " EN", with its leading blank, both end at Dutch.
TEST(LanguageCycle, AStoredCodeWithoutTextsFallsBackToDutch) {
  const std::pair<const char*, const char*> cases[] = {{"NL", "NL"}, {"EN", "EN"}, {"de", "DE"},  {"Fr", "FR"},
                                                       {"XX", "NL"}, {"", "NL"},   {"ENG", "NL"}, {" EN", "NL"}};
  for (const auto& [stored, used] : cases) EXPECT_EQ(UsableLanguage(stored), used) << stored;
}

TEST(ExportChoices, StoredCodesAndRadioButtons) {
  struct Case {
    const char* code;
    const char* radio;
  } cases[] = {{"10", "RBexportCAMT"}, {"11", "RBexportOFX"}, {"20", "RBexportMT940"}, {"95", "RBexportExcel"},
               {"96", "RBexportHTML"}, {"21", ""},            {"", ""},              {"1", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(ExportRadioForCode(c.code), c.radio) << c.code;
    // The way back is checked only for codes with a button: "21", "" and "1" share the empty name,
    // which cannot lead back to one code.
    if (*c.radio) {
      EXPECT_EQ(FormatCodeForExportRadio(c.radio), c.code);
    }
  }
  // Variant 99 has no item of its own and selects that of variant 1.
  for (auto [variant, item] : std::vector<std::pair<int, const char*>>{
           {1, "MICAMT053B01"}, {2, "MICAMT053B02"}, {3, "MICAMT053B03"}, {5, "MICAMT053B05"}, {99, "MICAMT053B01"}})
    EXPECT_EQ(BankVariantItem(variant), item) << variant;
}

// The query reads the built Language.db itself, not the loaded texts, so all four languages are
// checked in one go. The sizes are fixed: adding or removing a caption means changing them here.
TEST(Captions, EveryCaptionTextExistsInAllFourLanguages) {
  EXPECT_EQ(MenuCaptions().size(), 31u);
  EXPECT_EQ(ControlCaptions().size(), 9u);
  std::vector<int> numbers;
  for (const auto& c : MenuCaptions()) numbers.push_back(c.text);
  for (const auto& c : ControlCaptions()) numbers.push_back(c.text);
  const fs::path db = fs::path(TALLYMAR_RESOURCES_BUILD_DIR) / "Language.db";
  for (int n : numbers) {
    auto rows = query("SELECT NL, EN, DE, FR FROM language WHERE ID = " + std::to_string(n), db);
    ASSERT_EQ(rows.size(), 1u) << "text " << n;
    for (const auto& t : rows[0]) EXPECT_FALSE(t.empty()) << "text " << n;
  }
}

class StatusLineTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The expected lines are built with Tekst, so the texts are loaded first; a failure here keeps
    // the test body from running.
    ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
  }
  void summary(const std::map<std::string, std::string>& values) {
    createDataSet();
    for (const auto& [key, value] : values) CAMTMT940::SetBANKalgemeen(key, value);
  }
};

// With no data set the refresh must leave the scope, start date and currency set here as they
// were.
TEST_F(StatusLineTest, WithoutADataSetOnlyTheLineChanges) {
  RIVIruFUNCT::sFILTERoptionsIBAN = {"1|NL01"};
  RIVIruFUNCT::sStartDATE = "2024-01-01";
  RIVIruFUNCT::sValuta = "USD";
  EXPECT_EQ(RefreshDataSetStatus(), RIVIruFUNCT::Tekst(104));
  EXPECT_EQ(RIVIruFUNCT::sFILTERoptionsIBAN, std::vector<std::string>{"1|NL01"});
  EXPECT_EQ(RIVIruFUNCT::sStartDATE, "2024-01-01");
  EXPECT_EQ(RIVIruFUNCT::sValuta, "USD");
}

// The account text is split at the bar alone and keeps its blanks: "NL01 | NL02" would give
// "1|NL01 " and "1| NL02". An empty or absent currency becomes EUR, and an empty summary gives the
// same line as no data set.
TEST_F(StatusLineTest, DataSetSummaryGivesLineScopeAndCurrency) {
  const std::string prefix = RIVIruFUNCT::Tekst(150);
  struct Case {
    const char* label;
    std::map<std::string, std::string> summary;
    std::string line;
    std::vector<std::string> accounts;
    const char* currency;
  } cases[] = {
      {"two accounts",
       {{"IBAN", "NL91ABNA0417164300 | NL20INGB0001234567"}, {"transactions", "120"}, {"StartDate", "2024-01-02"},
        {"EndDate", "2024-03-31"}, {"Currency", ""}},
       prefix + " IBAN: NL91ABNA0417164300 | NL20INGB0001234567 (120)",
       {"1|NL91ABNA0417164300 ", "1| NL20INGB0001234567"},
       "EUR"},
      {"rows but no account", {{"transactions", "7"}, {"Currency", "USD"}}, prefix + " IBAN:  (7)", {}, "USD"},
      {"a SEPA file", {{"IBAN", "PAIN001"}}, prefix + " IBAN: PAIN001 ()", {"1|PAIN001"}, "EUR"},
      {"nothing in the summary", {}, RIVIruFUNCT::Tekst(104), {}, "EUR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(dataSet());
    // The cases without an IBAN expect an empty list, so the refresh has to drop this entry and
    // not just add to it.
    RIVIruFUNCT::sFILTERoptionsIBAN = {"1|stale"};
    summary(c.summary);
    EXPECT_EQ(RefreshDataSetStatus(), c.line);
    EXPECT_EQ(RIVIruFUNCT::sFILTERoptionsIBAN, c.accounts);
    EXPECT_EQ(RIVIruFUNCT::sValuta, c.currency);
  }
  // The first case stored 2024-01-02 and the later ones have no StartDate, so the refresh must
  // clear the old value.
  EXPECT_EQ(RIVIruFUNCT::sStartDATE, "");
  fs::remove(dataSet());
  summary({{"IBAN", "NL01"}, {"StartDate", "2024-01-02"}, {"EndDate", "2024-03-31"}});
  RefreshDataSetStatus();
  EXPECT_EQ(RIVIruFUNCT::sStartDATE, "2024-01-02");
  EXPECT_EQ(RIVIruFUNCT::sEndDATE, "2024-03-31");
}

TEST_F(StatusLineTest, AFileThatIsNoDataSetReadsAsNone) {
  writeFile(dataSet(), "not a database, only some text that happens to carry the name");
  EXPECT_EQ(RefreshDataSetStatus(), RIVIruFUNCT::Tekst(104));
  EXPECT_EQ(RIVIruFUNCT::sValuta, "EUR");
}

}  // namespace
