// The summary of the loaded data set, from its key/value table Generiek.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "store/dataset/summary_fields.h"
#include "store/program/modules.h"

namespace Pelterix {

namespace {

// Generiek as a lookup: a key answers only when exactly one row carries it.
class Summary {
 public:
  Summary() {
    tallymar::db::Connection db;
    if (!tallymar::analyses::openDataSet(db)) return;
    try {
      auto st = db.prepare("SELECT veld, info FROM Generiek");
      while (st.step()) {
        auto [it, inserted] = values_.try_emplace(st.text(0), st.text(1));
        if (!inserted) it->second.reset();
      }
    } catch (const tallymar::Failure&) {
      values_.clear();
    }
  }

  std::string get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() || !it->second ? std::string() : *it->second;
  }

  // The numbers i of the keys "FILE" + i written with at least three digits.
  std::map<int64_t, std::string> files() const {
    std::map<int64_t, std::string> out;
    for (const auto& [key, value] : values_) {
      if (key.size() < 7 || key.compare(0, 4, "FILE") != 0 || !value) continue;
      const std::string digits = key.substr(4);
      if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 18) continue;
      const int64_t number = std::stoll(digits);
      if (tallymar::zeroPad(number, 3) == digits) out.emplace(number, *value);
    }
    return out;
  }

 private:
  std::map<std::string, std::optional<std::string>> values_;
};

double amountOf(const std::string& stored) { return tallymar::leadingDouble(tallymar::replaceAll(stored, ",", ".")); }

}  // namespace

ResultList ShowInfo(const DisplayLocale& locale) {
  auto ds = std::make_shared<Dataset>();
  ds->AddHead("Field", kText);
  ds->AddHead("Info", kText);
  const Summary summary;
  int64_t row = 0;
  for (const tallymar::SummaryField& field : tallymar::kSummaryFields) {
    ++row;
    ds->AddCell(field.label, row, 1);
    if (field.key) {
      ds->AddCell(summary.get(field.key), row, 2);
    } else {
      const double mutation = amountOf(summary.get("TOTamtCdt")) - amountOf(summary.get("TOTamtDbt"));
      ds->AddCell(tallymar::analyses::formatTwoDecimals(mutation, locale), row, 2);
    }
  }
  // One row per file that left its key, labelled by its position in the import
  // run counted from 1; positions at or beyond the file count are not shown.
  const int64_t fileCount = tallymar::leadingInteger(summary.get("FileCount"));
  for (const auto& [number, value] : summary.files()) {
    if (number >= fileCount) break;
    if (value.empty()) continue;
    ++row;
    ds->AddCell("FILE" + tallymar::zeroPad(number + 1, 3), row, 1);
    ds->AddCell(value.substr(0, value.find('|')), row, 2);
  }
  ResultList result;
  result.sWindowName = RIVIruFUNCT::Tekst(50);
  result.Dshare = ds;
  return result;
}

}  // namespace Pelterix
