#include "grid/grid_export.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "store/program/modules.h"
#include "store/values/dates.h"
#include "xlsx/workbook.h"

namespace tallymar::grid {

namespace {

// UI text: a text cut to what a cell holds (XXX the file, YYY the row, WWW the
// column, UUU the characters left out).
constexpr int kTextCut = 81;
// A file under a part file's name that is none of this export's, left in place.
constexpr int kTextLeftInPlace = 285;
// The sheet of a result list's workbook.
constexpr const char* kSheet = "Mutaties";

struct Formats {
  xlsx::Format text, header, date, amount, whole;
};

Formats makeFormats(xlsx::Workbook& wb) {
  Formats f;
  xlsx::FormatSpec spec;
  spec.align = xlsx::Align::Left;
  f.text = wb.addFormat(spec);
  spec.bold = true;
  f.header = wb.addFormat(spec);
  spec.bold = false;
  spec.customNumberFormat = "yyyy-mm-dd";
  f.date = wb.addFormat(spec);
  spec.customNumberFormat.clear();
  spec.align = xlsx::Align::Right;
  spec.builtinNumberFormat = 4;
  f.amount = wb.addFormat(spec);
  spec.builtinNumberFormat = 3;
  f.whole = wb.addFormat(spec);
  return f;
}

}  // namespace

ExportOutcome XLSXcreate(const Dataset& data, const std::filesystem::path& target, int64_t splitRows,
                         std::atomic<int64_t>& rowCount, const std::function<bool()>& cancelled) {
  return XLSXcreate(DatasetRows(std::shared_ptr<const Dataset>(&data, [](const Dataset*) {})), target, splitRows,
                    rowCount, cancelled);
}

ExportOutcome XLSXcreate(const RowSource& rows, const std::filesystem::path& target, int64_t splitRows,
                         std::atomic<int64_t>& rowCount, const std::function<bool()>& cancelled) {
  ExportOutcome outcome;
  outcome.status = tallymar::Status::Done;
  rowCount.store(0);
  const Dataset& data = rows.heads();
  const int64_t cols = data.colcount;
  const int64_t rowTotal = cols > 0 ? rows.rowCount() : 0;
  constexpr int64_t kMaxColumns = 16384;
  if (cols > kMaxColumns) {
    outcome.status = tallymar::Status::Failed;
    outcome.message = "too many columns for a sheet: " + std::to_string(cols);
    return outcome;
  }
  const int64_t S = splitRows > 0 ? splitRows : 500000;

  std::vector<int64_t> types(static_cast<size_t>(std::max<int64_t>(cols, 0)));
  for (int64_t c = 0; c < cols; ++c) types[static_cast<size_t>(c)] = data.GetType(c + 1);

  try {
    int64_t part = 0;
    std::unique_ptr<xlsx::Workbook> wb;
    xlsx::Worksheet sheet;
    Formats fmt;
    // The files written, the chosen one or the parts, each complete under a
    // temporary name until all take their places together.
    std::vector<std::unique_ptr<platform::AtomicFile>> written;
    // A workbook for the next file: the chosen file or the next part file.
    auto openWorkbook = [&](const std::filesystem::path& file) {
      auto& opened = written.emplace_back(std::make_unique<platform::AtomicFile>(file));
      if (!opened->open()) throw xlsx::Error(opened->error(), opened->errorNumber());
      wb = std::make_unique<xlsx::Workbook>(*opened, xlsx::WorkbookOptions{/*constantMemory=*/true});
      fmt = makeFormats(*wb);
      sheet = wb->addWorksheet(kSheet);
      sheet.showGridlines(true);
      if (cols > 0) sheet.setColumnWidth(0, static_cast<uint16_t>(cols - 1), 14);
    };
    // Rows go to a temporary workbook whose target is decided when it is saved:
    // the chosen file when everything fits, else part file p.
    const std::filesystem::path partPending = xlsx::partFilePath(target, 1);
    // A partly filled last row of a Dataset is no full row.
    int64_t fullRows = rowTotal;
    const auto* dataset = dynamic_cast<const DatasetRows*>(&rows);
    if (dataset)
      fullRows = static_cast<int64_t>(dataset->data().sData.size() / static_cast<size_t>(std::max<int64_t>(cols, 1)));
    const bool needsParts = fullRows >= S && rowTotal > 0;
    openWorkbook(needsParts ? partPending : target);

    // The texts cut to what a cell holds, told once the files are in place.
    struct Cut {
      std::string file;
      uint32_t row;
      int64_t column;
      size_t leftOut;
    };
    std::vector<Cut> cuts;
    int64_t r = 0;
    if (rowTotal > 0) {
      for (int64_t n = 1; n <= cols; ++n) sheet.writeString(0, static_cast<uint16_t>(n - 1), data.GetHead(n), fmt.header);
    }
    rows.forEachRow([&](const std::vector<std::string_view>& cells) {
      if (cancelled && cancelled()) throw tallymar::Cancelled{};
      if (r == 0 && rowCount.load() > 0) {
        for (int64_t n = 1; n <= cols; ++n) sheet.writeString(0, static_cast<uint16_t>(n - 1), data.GetHead(n), fmt.header);
      }
      ++r;
      bool whole = true;
      for (size_t k = 0; k < cells.size(); ++k) {
        const int64_t c = static_cast<int64_t>(k);
        const std::string_view t = cells[k];
        if (t.empty()) continue;
        const auto row = static_cast<uint32_t>(r);
        const auto col = static_cast<uint16_t>(c);
        switch (types[k]) {
          case kAmount: sheet.writeNumber(row, col, leadingDouble(t), fmt.amount); break;
          case kWholeNumber: sheet.writeNumber(row, col, leadingDouble(t), fmt.whole); break;
          case kDate: {
            std::optional<CivilDate> d = parseIsoDate(t, /*prefixOnly=*/true);  // a timestamp counts by its date
            if (!d || d->year < 1900) d = CivilDate{1900, 1, 1};
            sheet.writeDate(row, col, *d, fmt.date);
            break;
          }
          case kText:
          case kCode:
            if (const size_t leftOut = sheet.writeString(row, col, t, fmt.text))
              cuts.push_back({wb->target().filename().string(), row, c, leftOut});
            break;
          default: break;
        }
      }
      if (dataset)
        whole = static_cast<int64_t>(dataset->data().sData.size()) >= (rowCount.load() + 1) * cols;
      // A partly filled last row of a Dataset is written, but not counted.
      if (!whole) return true;
      rowCount.fetch_add(1);
      if (r == S) {
        r = 0;
        ++part;
        wb->save();
        outcome.files.push_back(wb->target());
        openWorkbook(xlsx::partFilePath(target, part + 1));
      }
      return true;
    });
    // The chosen file, or the part after the last full one (possibly an empty sheet).
    wb->save();
    outcome.files.push_back(wb->target());
    // The files take their places together, with the part files of an earlier
    // export to the chosen file beyond the last of these gone (all of them when
    // the chosen file is written): no part of another export is left beside them.
    std::vector<platform::AtomicFile*> files;
    for (const auto& file : written) files.push_back(file.get());
    // Only workbooks of this export's sheet go: anything else under a part file's
    // name is the user's, or another export's, and stays, named.
    const int64_t firstReplaced = needsParts ? static_cast<int64_t>(written.size()) + 1 : 1;
    std::vector<std::filesystem::path> others;
    platform::AtomicFile* failed = nullptr;
    // What is replaced is asked once the output's place is held.
    const auto replaced = [&] {
      xlsx::PartFiles found = xlsx::partFilesFrom(target, firstReplaced, {kSheet});
      others = std::move(found.others);
      return std::move(found.ours);
    };
    // The place held is that of the part files, which exports to names that differ
    // only in letter case or extension share.
    if (!platform::AtomicFile::commitTogether(files, xlsx::partsPlace(target), replaced, failed)) {
      outcome.files.clear();
      throw xlsx::Error(failed->error(), failed->errorNumber());
    }
    for (const std::filesystem::path& other : others)
      outcome.notices.push_back(fillMarks(RIVIruFUNCT::Tekst(kTextLeftInPlace), {{"XXX", other.filename().string()}}));
    for (const Cut& cut : cuts)
      outcome.notices.push_back(fillMarks(RIVIruFUNCT::Tekst(kTextCut), {{"XXX", cut.file},
                                                                        {"YYY", std::to_string(cut.row + 1)},
                                                                        {"WWW", data.GetHead(cut.column + 1)},
                                                                        {"UUU", std::to_string(cut.leftOut)}}));
  } catch (const tallymar::Cancelled&) {
    outcome.status = tallymar::Status::Cancelled;
  } catch (const std::exception& e) {
    outcome.status = tallymar::Status::Failed;
    outcome.message = e.what();
  }
  return outcome;
}

Task exportTask(std::shared_ptr<const Dataset> data, std::filesystem::path target, int64_t splitRows) {
  return exportTask(data ? std::make_shared<DatasetRows>(std::move(data)) : nullptr, std::move(target), splitRows);
}

Task exportTask(std::shared_ptr<const RowSource> rows, std::filesystem::path target, int64_t splitRows) {
  return [rows = std::move(rows), target = std::move(target), splitRows](TaskContext& ctx) -> std::shared_ptr<Dataset> {
    if (!rows) throw tallymar::Failure("no data to export");
    ctx.beginRows(rows->heads().rowcount);
    const ExportOutcome outcome =
        XLSXcreate(*rows, target, splitRows, ctx.counter(), [&ctx] { return ctx.cancelRequested(); });
    if (outcome.status == tallymar::Status::Cancelled) throw tallymar::Cancelled{};
    if (outcome.status == tallymar::Status::Failed) throw tallymar::Failure(outcome.message);
    for (const std::string& notice : outcome.notices) ctx.note(notice);
    return nullptr;
  };
}

}  // namespace tallymar::grid
