// An account whose name holds a quote or SQL text selects exactly its own rows, in
// an analysis and in every export that reads through the account and period scope.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analyses/pelterix.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"
#include "support/xlsx_read.h"

using namespace tallymar::test;
namespace fs = std::filesystem;

namespace {

// Each test works on the store that StoreTest sets up; the filter, target file and bank type are
// static members that the test sets itself.
class ScopedAccountsTest : public StoreTest {};

TEST_F(ScopedAccountsTest, AQuoteOrSqlInAnAccountSelectsExactlyItsRows) {
  // Pasted raw into a condition such as IN ('...'), the second name would give IN ('Z') OR
  // ('1'='1'), which holds for every row, and the first would end its text after the O. No scope
  // selects the third account, so its rows must not show up at all.
  const std::vector<std::string> accounts = {"O'Brien", "Z') OR ('1'='1", "NL91ABNA0417164300"};
  // Each account has a row in March and one in May; the remittance text and the
  // counter-party's name mark the row.
  const std::vector<std::string> markers = {"row0march", "row0may", "row1march", "row1may", "row2march", "row2may"};
  createDataSet();
  for (size_t a = 0; a < accounts.size(); ++a) {
    for (const char* date : {"2024-03-10", "2024-05-01"}) {
      // Two markers per account, March first: date[6] is the last digit of the month, so account 1
      // on 2024-05-01 takes markers[1 * 2 + 1], row1may.
      const std::string& marker = markers[a * 2 + (date[6] == '3' ? 0 : 1)];
      addTransaction({{"StmtIBAN", accounts[a]}, {"StmtElctrncSeqNb", "1"}, {"StmtCcy", "EUR"}, {"BookgDt", date},
                      {"ValDt", date}, {"CdtDbtInd", "DBIT"}, {"Amt", "12.5"}, {"Ustrd", marker}, {"PartyNm", marker}});
    }
  }
  struct Scope {
    std::string account;
    bool march;  // only the rows of March
    std::vector<std::string> selected;
  } scopes[] = {
      {accounts[0], true, {"row0march"}},
      {accounts[1], false, {"row1march", "row1may"}},
  };
  struct Export {
    const char* name;
    const char* type;
    const char* file;
    std::function<void()> write;
  } exports[] = {
      {"CAMT.053", "10", "export.xml", [] { FormatCalls().WriteCAMT053(1); }},
      {"MT940", "20", "export.sta", [] { FormatCalls().WriteMT940(1); }},
      {"OFX", "11", "export.ofx", [] { FormatCalls().WriteOFX(); }},
      {"HTML", "96", "export.html", [] { FormatCalls().WriteHTML(); }},
      {"XLSX", "95", "export.xlsx", [] { FormatCalls().WriteExcel(); }},
  };
  // Everything the export wrote into its folder, a workbook as its cells' texts.
  const fs::path out = home() / "out";
  auto writtenText = [&out] {
    std::string text;
    for (const fs::path& file : filesIn(out)) {
      // A workbook is a zip archive, so a search in its raw bytes would not find the markers.
      if (file.extension() != ".XLSX" && file.extension() != ".xlsx") {
        text += readFile(file);
        continue;
      }
      for (const auto& sheet : tallymar::test::xlsx::read(file).sheets)
        for (const auto& [place, cell] : sheet.cells) text += cell.text + "\n";
    }
    return text;
  };
  for (const Scope& s : scopes) {
    SCOPED_TRACE(s.account);
    // The dates are passed for both scopes, but with s.march false the May row is expected as
    // well.
    RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({s.account}, false, s.march, "2024-03-01", "2024-03-31");

    const Dataset list = Pelterix::DSanalyse(Pelterix::kTransactionDetails);
    ASSERT_EQ(list.colcount, 10);
    std::vector<std::string> listed;
    // The cells lie row after row, ten to a row, so the column is found at 5, 15, 25 and so on;
    // the check on colcount guards this step.
    for (size_t cell = 5; cell < list.sData.size(); cell += 10) listed.push_back(list.sData[cell]);  // Ustrd
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, s.selected);

    for (const Export& e : exports) {
      SCOPED_TRACE(e.name);
      // writtenText reads the whole folder, so the files of the previous export must be gone
      // first.
      fs::remove_all(out);
      fs::create_directories(out);
      ErrorModule::bIsError = false;
      CAMTMT940::fBankFiles = std::vector<fs::path>{out / e.file};
      CAMTMT940::sBANKtype = std::string(e.type);
      e.write();
      ASSERT_FALSE(ErrorModule::bIsError);
      const std::string written = writtenText();
      ASSERT_FALSE(written.empty());
      for (const std::string& marker : markers) {
        const bool wanted = std::find(s.selected.begin(), s.selected.end(), marker) != s.selected.end();
        // Checked both ways: a selected marker must be there and the others must not.
        EXPECT_EQ(written.find(marker) != std::string::npos, wanted) << marker;
      }
      // The count is that of this export alone, 1 or 2, not a sum over the exports.
      EXPECT_EQ(tallymar::CurrentJob().announced(), static_cast<int64_t>(s.selected.size()));
    }
  }
}

}  // namespace
