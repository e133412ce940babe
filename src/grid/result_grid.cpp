/*
 * Turns the rows behind a result grid into what its window shows or acts on: pages, cell texts, a
 * title, a menu, messages, clipboard texts, column widths and follow-up lists. Functions taking a
 * Dataset wrap it with inPlace and hand over to a RowSource, either to the overload beside them or
 * to the source's own sums, search or filter, so the rules stand once. Cell access goes through
 * validCell first; cells and columns count from 0 here while GetHead and GetType count from 1,
 * hence the many + 1. Only GridPager keeps state between calls.
 */
#include "grid/result_grid.h"

#include <algorithm>
#include <cmath>

#include "analyses/belastingdienst_checks.h"
#include "analyses/iban.h"
#include "platform/number_locale.h"
#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/program/modules.h"
#include "store/values/ascii_text.h"

namespace tallymar::grid {

namespace {

std::string decimal(int64_t v) { return std::to_string(v); }

// A Dataset's rows in place, for the functions of a Dataset.
DatasetRows inPlace(const Dataset& data) { return DatasetRows(std::shared_ptr<const Dataset>(&data, [](const Dataset*) {})); }

}  // namespace

// ---- paging ----

GridPager::GridPager(std::shared_ptr<const RowSource> rows) : rows_(std::move(rows)) {
  // The other methods dereference rows_ without a check, so a null source is replaced here by a
  // DatasetRows over no Dataset.
  if (!rows_) rows_ = std::make_shared<DatasetRows>(nullptr);
}

GridPager::GridPager(std::shared_ptr<const Dataset> data) : GridPager(std::make_shared<DatasetRows>(std::move(data))) {}

void GridPager::Showdata(int64_t scrollPosition) {
  // The page goes in before the position is noted, since the caller's position is that of the list
  // after loading; onScroll measures its distance from there.
  addrows(kPageRows);
  lastScrollPos_ = scrollPosition;
}

// Three values move together here: the rows shown, the cells shown and the counter text. With
// nothing to show it returns before touching them, so the counter keeps its initial text.
int64_t GridPager::addrows(int64_t limit) {
  const RowSource& rows = *rows_;
  if (rows.rowCount() <= 0 || rows.columnCount() <= 0) return 0;
  const int64_t available = rows.rowCount() - rowsShown_;
  // The inner max turns a negative limit into 0, which clamp needs because its upper bound may not
  // lie below its lower one. With 75000 rows and a limit of 30000, successive calls add 30000,
  // 30000, 15000 and then 0.
  const int64_t added = std::clamp<int64_t>(available, 0, std::max<int64_t>(limit, 0));
  rowsShown_ += added;
  // Cells of a Dataset's partly filled last row are not counted.
  const auto* dataset = dynamic_cast<const DatasetRows*>(&rows);
  lastData_ = rowsShown_ * rows.columnCount();
  // With 3 rows of 4 columns shown but 10 cells stored, the product 12 is cut to 10, so lastData_
  // never points past the stored cells.
  if (dataset) lastData_ = std::min<int64_t>(lastData_, static_cast<int64_t>(dataset->data().sData.size()));
  showTotalRow();
  return added;
}

bool GridPager::onScroll(int64_t scrollPosition) {
  // After a load at position 0, 20000 loads nothing and 20001 does. Scrolling up gives a negative
  // distance, so it neither loads nor moves the remembered position.
  if (scrollPosition - lastScrollPos_ <= kScrollTrigger) return false;
  // Moved up before loading, so that the next paint at the same position sees a distance of 0 and
  // does not load again.
  lastScrollPos_ = scrollPosition;
  addrows(kPageRows);
  return true;
}

void GridPager::showTotalRow() { counter_ = decimal(rowsShown_) + " / " + decimal(rows_->heads().rowcount); }

// ---- display ----

std::string displayText(std::string_view stored, int64_t columnType, const NumberLocale& locale) {
  // The locale goes only to the formatting; leadingDouble is not given it, so the stored text is
  // read the same way whatever the user's number marks are.
  if (columnType == kAmount) return platform::formatGroupedNumber(leadingDouble(stored), 2, locale);
  if (columnType == kWholeNumber) return platform::formatGroupedNumber(leadingDouble(stored), 0, locale);
  return std::string(stored);
}

std::string displayCell(const Dataset& data, int64_t row, int64_t column, const NumberLocale& locale) {
  // inPlace does not own the Dataset: its shared_ptr has a deleter that does nothing. That holds
  // here because the wrapper ends with this call, but such a wrapper must never be kept longer
  // than the Dataset.
  return displayCell(inPlace(data), row, column, locale);
}

std::string displayCell(const RowSource& rows, int64_t row, int64_t column, const NumberLocale& locale) {
  if (!rows.validCell(row, column)) return {};
  return displayText(rows.cell(row, column), rows.heads().GetType(column + 1), locale);
}

ColumnLayout columnLayout(int64_t columnType) {
  switch (columnType) {
    case kAmount:
    case kWholeNumber:
      return {true, 100};
    case kCode:
    case kDate:
      return {false, 70};
    default:
      return {false, 250};
  }
}

std::string gridTitle(std::string_view windowName, std::string_view scopeLabel) {
  std::string suffix;
  // The phrases count anywhere in the name. "Saldo" with the label "2024" gives "Details - Saldo -
  // 2024", while "Filter op Saldo" gives "Details - Filter op Saldo".
  if (!containsIgnoreCase(windowName, "Filter op") && !containsIgnoreCase(windowName, "Draaitabel op") &&
      !scopeLabel.empty()) {
    suffix = " - " + std::string(scopeLabel);
  }
  return "Details - " + std::string(windowName) + suffix;
}

WindowSize storedWindowSize(std::string_view widthSetting, std::string_view heightSetting) {
  const int64_t w = leadingInteger(widthSetting);
  const int64_t h = leadingInteger(heightSetting);
  // Both or neither: "900" with "0" gives the default size, not a mix of a stored width and a
  // default height.
  if (w > 0 && h > 0) return {w, h};
  return {};
}

// ---- derived results ----

DerivedResult sumCols(const Dataset& data) { return inPlace(data).sums(); }

DerivedResult SearchINdataSet(const Dataset& data, const std::string& text) { return inPlace(data).search(text); }

DerivedResult QuickFilterdataSet(const Dataset& data, const std::string& value, int64_t column) {
  return inPlace(data).quickFilter(value, column);
}

// ---- clipboard ----

std::optional<std::string> copyGridText(const Dataset& data, const NumberLocale& locale) {
  return copyGridText(inPlace(data), locale);
}

std::optional<std::string> copyGridText(const RowSource& rows, const NumberLocale& locale, TaskContext* task) {
  if (rows.rowCount() == 0 || rows.columnCount() <= 0) return std::nullopt;
  const int64_t cols = rows.columnCount();
  std::string out;
  // A size estimate to avoid regrowing the string, made only for a Dataset, whose cells are at
  // hand without another read. Each cell counts its bytes plus one separator, and an eighth plus
  // 64 is added for grouping marks and heads: 800 bytes reserve 964. A low estimate costs time,
  // not correctness.
  if (const auto* dataset = dynamic_cast<const DatasetRows*>(&rows)) {
    size_t bytes = 0;
    for (const auto& cell : dataset->data().sData) bytes += cell.size() + 1;
    out.reserve(bytes + bytes / 8 + 64);
  }
  for (int64_t c = 0; c < cols; ++c) {
    out += rows.heads().GetHead(c + 1);
    out += c + 1 < cols ? "\t" : "\r\n";
  }
  // Looked up once per column, so that the row loop only indexes by cell position.
  std::vector<int64_t> types;
  for (int64_t c = 0; c < cols; ++c) types.push_back(rows.heads().GetType(c + 1));
  rows.forEachRow(
      [&](const std::vector<std::string_view>& cells) {
        for (size_t c = 0; c < cells.size(); ++c) {
          const std::string_view stored = cells[c];
          const int64_t type = types[c];
          // Marks where this cell starts in the output, so that the blanking below leaves earlier
          // cells and the heads alone.
          const size_t begin = out.size();
          if (type == kAmount || type == kWholeNumber) {
            out += displayText(stored, type, locale);
          } else {
            out += stored;
          }
          // Every byte above 127 becomes a blank, as NonASCIIReplace does, in place.
          for (size_t i = begin; i < out.size(); ++i) {
            // The cast is needed where char is signed: there a byte above 127 is negative and
            // would never compare greater. Blanking goes byte by byte, so a two-byte UTF-8 letter
            // leaves two blanks.
            if (static_cast<unsigned char>(out[i]) > 127) out[i] = ' ';
          }
          // The row's end is taken from the cells handed over, not from cols, so a shorter last
          // row still closes with CR LF.
          out += c + 1 < cells.size() ? "\t" : "\r\n";
        }
        return true;
      },
      task);
  return out;
}

std::optional<std::string> copyRowText(const Dataset& data, int64_t row, const NumberLocale& locale) {
  return copyRowText(inPlace(data), row, locale);
}

std::optional<std::string> copyRowText(const RowSource& rows, int64_t row, const NumberLocale& locale) {
  // Column 0 stands for the whole row here.
  if (!rows.validCell(row, 0)) return std::nullopt;
  std::string out;
  for (int64_t c = 0; c < rows.columnCount(); ++c) {
    // A cell without text still gets its TAB, so later cells keep their column when pasted.
    out += RIVIruFUNCT::NonASCIIReplace(displayCell(rows, row, c, locale));
    out += '\t';
  }
  return out;
}

std::optional<std::string> copyCellText(const Dataset& data, int64_t row, int64_t column,
                                        const NumberLocale& locale) {
  return copyCellText(inPlace(data), row, column, locale);
}

std::optional<std::string> copyCellText(const RowSource& rows, int64_t row, int64_t column,
                                        const NumberLocale& locale) {
  // Checked here although displayCell checks too: its empty text would look like an empty cell,
  // and the caller must be able to tell that from no cell.
  if (!rows.validCell(row, column)) return std::nullopt;
  return displayCell(rows, row, column, locale);
}

// ---- context menu ----

std::vector<MenuEntry> contextMenu(std::string_view heading) {
  std::vector<MenuEntry> menu;
  // The action's number doubles as the number of its caption, so changing an enum value also
  // changes which text the menu shows.
  auto add = [&](GridAction a) { menu.push_back({a, RIVIruFUNCT::Tekst(static_cast<int>(a))}); };
  add(GridAction::CopyGrid);
  add(GridAction::CopyRow);
  add(GridAction::CopyCell);
  menu.push_back({GridAction::None, "-"});
  add(GridAction::QuickFilter);
  add(GridAction::Search);
  add(GridAction::Sums);
  // "Ustrd" and "AddtlNtryInf" columns get both the IBAN search and the tax reference, "RmtInfRef"
  // only the latter, and "PartyIBAN" only the IBAN check.
  const bool description = textEqualsIgnoreCase(heading, "Ustrd") || textEqualsIgnoreCase(heading, "AddtlNtryInf");
  if (textEqualsIgnoreCase(heading, "PartyIBAN")) add(GridAction::IbanCheck);
  if (description) add(GridAction::FindIban);
  if (description || textEqualsIgnoreCase(heading, "RmtInfRef")) add(GridAction::TaxReference);
  return menu;
}

GridAction actionFromData(int data) {
  // The range test relies on the action ids running without gaps from CopyGrid to TaxReference. A
  // new action needs a number that keeps this so, or the bounds must change; a separator's 0 falls
  // outside and gives None.
  if (data >= static_cast<int>(GridAction::CopyGrid) && data <= static_cast<int>(GridAction::TaxReference)) {
    return static_cast<GridAction>(data);
  }
  return GridAction::None;
}

std::string quickFilterPrompt(std::string_view heading) {
  return "Geef filter voor veld " + std::string(heading) + ":";
}

std::string searchPrompt() { return "Geef zoekterm op :"; }

std::vector<std::string> ibanCheckMessages(const Dataset& data, int64_t row) {
  return ibanCheckMessages(inPlace(data), row);
}

std::vector<std::string> ibanCheckMessages(const RowSource& rows, int64_t row) {
  std::vector<std::string> messages;
  if (!rows.validCell(row, 0)) return messages;
  for (int64_t k = 0; k < rows.columnCount(); ++k) {
    // The loop goes on after a match, since several columns may carry this heading and each gives
    // its own message.
    if (!textEqualsIgnoreCase(rows.heads().GetHead(k + 1), "PartyIBAN")) continue;
    IBANclass iban;
    iban.sIBAN = rows.cell(row, k);
    // The number is read back after the check has run, so the message shows sIBAN as bIBANvalid
    // left it.
    messages.push_back(iban.bIBANvalid() ? iban.sIBAN + " is een geldige IBAN nummer." : "Geen geldige IBAN nummer!");
  }
  return messages;
}

std::string findIbanMessage(const std::string& text) {
  IBANclass iban;
  const std::string found = iban.sZoekIBAN(text);
  return found.empty() ? "Geen IBAN in tekst gevonden." : found + " is gevonden.";
}

std::optional<std::string> taxReferenceReport(const std::string& text) {
  BelastingdienstCHECKS checks;
  // The search must come first: it sets the two flags tested next, and the call chosen by them
  // comes before the fields are read for the report. When both flags are set, the Aanslagnummer
  // wins.
  checks.ZoekBelastingNummerInSTRING(text);
  if (checks.bFoundAanslagnummer) {
    checks.BELASTINGvanAanslagnummer();
  } else if (checks.bFoundBetaalkenmerk) {
    checks.BELASTINGvanBetaalkenmerk();
  } else {
    return std::nullopt;
  }
  std::string report = checks.sBELDsoortBELnaam + "|Fiscaalnummer : " + checks.sBELDbsn +
                       "|jaar : " + checks.sBELDbelJaar + "|Aanslagnummer: " + checks.sBELDaanslagnummer;
  // Kinds V and H are reported with a status and a Volgnummer, other kinds with their period.
  if (textEqualsIgnoreCase(checks.sBELDsoortBEL, "V") || textEqualsIgnoreCase(checks.sBELDsoortBEL, "H")) {
    report += "|Status: " + checks.sBELDperiodeNaam + "|Volgnummer :" + checks.sBELDvolgnr;
  } else {
    report += "|Periode: " + checks.sBELDperiode + " " + checks.sBELDperiodeType + " (" + checks.sBELDperiodeNaam + ")";
  }
  return report;
}

// Finds the common width by binary search, which works because the total never shrinks as the cap
// grows. Natural widths 100, 300 and 500, each with least 50, in a room of 600 give a cap of 250
// and widths 100, 250 and 250. `least` must have an entry for each column of `natural`.
std::vector<int> sharedColumnWidths(const std::vector<int>& natural, const std::vector<int>& least, int room) {
  const auto total = [&](int cap) {
    int64_t sum = 0;
    for (size_t c = 0; c < natural.size(); ++c) sum += std::max(least[c], std::min(natural[c], cap));
    return sum;
  };
  int widestNatural = 0;
  for (int n : natural) widestNatural = std::max(widestNatural, n);
  // The largest common width at which the columns fit (none: every one at its least).
  int low = 0, high = widestNatural;
  // At the widest natural width the cap narrows nothing, so columns that fit skip the search.
  if (total(high) > room) {
    while (low < high) {
      // Rounded up on purpose: with low 4 and high 5, rounding down would pick 4 again and the
      // loop would never end when 4 fits.
      const int middle = low + (high - low + 1) / 2;
      if (total(middle) <= room) low = middle;
      else high = middle - 1;
    }
    high = low;
  }
  std::vector<int> widths;
  widths.reserve(natural.size());
  for (size_t c = 0; c < natural.size(); ++c) widths.push_back(std::max(least[c], std::min(natural[c], high)));
  return widths;
}

// ---- drill-downs ----

Pelterix::ResultList PelterixDrillDowns::ShowIBAN(const std::string& iban) { return Pelterix::ShowIBAN(iban); }
// The Pelterix:: qualifier is needed in these forwarders: a bare ShowNM would find this member
// itself and call it without end.
Pelterix::ResultList PelterixDrillDowns::ShowNM(const std::string& name) { return Pelterix::ShowNM(name); }
Pelterix::ResultList PelterixDrillDowns::ShowDoubles(const std::string& amount, const std::string& direction,
                                                     const std::string& iban, const std::string& name) {
  return Pelterix::ShowDoubles(amount, direction, iban, name);
}
Pelterix::ResultList PelterixDrillDowns::ShowPeriodTransactions(const std::string& month, const std::string& direction,
                                                                const std::string& iban) {
  return Pelterix::ShowPeriodTransactions(month, direction, iban);
}
Pelterix::ResultList PelterixDrillDowns::Showweekdaytransactions(const std::string& digit, const std::string& column) {
  return Pelterix::Showweekdaytransactions(digit, column);
}
Pelterix::ResultList PelterixDrillDowns::ShowGetalfreqentie(int64_t digit, bool flag) {
  return Pelterix::ShowGetalfreqentie(digit, flag);
}
Pelterix::ResultList PelterixDrillDowns::ShowAMNT(const std::string& value) { return Pelterix::ShowAMNT(value); }

namespace {
bool isFixedHeading(std::string_view h) {
  for (std::string_view fixed : {"PartyIBAN", "PartyNM", "CountDouble", "amnt"}) {
    if (textEqualsIgnoreCase(h, fixed)) return true;
  }
  // drillDown tests the same text number 329 on its own, so the two must change together, or a
  // column's group and its double click would disagree.
  return textEqualsIgnoreCase(h, RIVIruFUNCT::Tekst(329));
}
bool isWeekdayCount(std::string_view h, std::string_view firstHeading) {
  return (textEqualsIgnoreCase(h, "BookgDt") || textEqualsIgnoreCase(h, "ValDt")) &&
         textEqualsIgnoreCase(firstHeading, RIVIruFUNCT::Tekst(328));
}
// The title alone is not enough: only headings with a hyphen count, so "2024-03" passes and
// "Totaal" does not.
bool isMonth(std::string_view h, std::string_view sTitle) {
  return textEqualsIgnoreCase(sTitle, RIVIruFUNCT::Tekst(368)) && h.find('-') != std::string_view::npos;
}
}  // namespace

// Looks at headings and title only, so a group does not promise a list: drillDown may still open
// nothing, for example for "CountDouble" without a valid selected row. A fixed heading is tested
// first and wins over the other groups.
DrillGroup drillGroup(std::string_view heading, std::string_view firstHeading, std::string_view sTitle) {
  if (isFixedHeading(heading)) return DrillGroup::FixedHeading;
  if (isWeekdayCount(heading, firstHeading)) return DrillGroup::WeekdayCount;
  if (isMonth(heading, sTitle)) return DrillGroup::Month;
  return DrillGroup::None;
}

std::vector<Pelterix::ResultList> drillDown(const Dataset& data, int64_t row, int64_t column, int64_t selectedRow,
                                            std::string_view sTitle, DrillDowns& module) {
  return drillDown(inPlace(data), row, column, selectedRow, sTitle, module);
}

std::vector<Pelterix::ResultList> drillDown(const RowSource& rows, int64_t row, int64_t column, int64_t selectedRow,
                                            std::string_view sTitle, DrillDowns& module) {
  std::vector<Pelterix::ResultList> opened;
  if (!rows.validCell(row, column)) return opened;
  const Dataset& data = rows.heads();
  const std::string& h = data.GetHead(column + 1);
  const std::string cell = rows.cell(row, column);
  // The selected row may differ from the clicked one and may be absent. `selected` does no check
  // itself, so its callers test selectedValid first.
  const bool selectedValid = rows.validCell(selectedRow, 0);
  auto selected = [&](int64_t c) { return rows.cell(selectedRow, c); };

  if (textEqualsIgnoreCase(h, "PartyIBAN")) opened.push_back(module.ShowIBAN(cell));
  if (textEqualsIgnoreCase(h, "PartyNM")) opened.push_back(module.ShowNM(cell));
  if (textEqualsIgnoreCase(h, "CountDouble") && selectedValid) {
    // The stored amount has "." as its decimal point already.
    opened.push_back(module.ShowDoubles(selected(0), selected(1), selected(2), selected(3)));
  }
  if (isMonth(h, sTitle) && selectedValid) {
    // The month is the column's heading, not a cell; the direction comes from column 2 and the
    // IBAN from column 0 of the selected row.
    opened.push_back(module.ShowPeriodTransactions(h, selected(2), selected(0)));
  }
  // colcount is tested first so that GetHead(1) is asked only when there is a column.
  if (data.colcount > 0 && isWeekdayCount(h, data.GetHead(1))) {
    // Uses the clicked row, not the selected one, and only the first character of its column 0. On
    // an empty cell substr(0, 1) gives an empty text rather than throwing.
    opened.push_back(module.Showweekdaytransactions(rows.cell(row, 0).substr(0, 1), h));
  }
  // An empty cell is skipped, as it holds no digit to look up.
  if (textEqualsIgnoreCase(h, RIVIruFUNCT::Tekst(329)) && !cell.empty()) {
    opened.push_back(module.ShowGetalfreqentie(leadingInteger(cell), false));
  }
  if (textEqualsIgnoreCase(h, "amnt") && !cell.empty()) opened.push_back(module.ShowAMNT(cell));
  return opened;
}

TooltipKind tooltipKind(std::string_view heading) {
  // Matches any part of the heading, and Country is tested first, so a heading containing both
  // "country" and "Ccy" gives Country.
  if (containsIgnoreCase(heading, "country") || containsIgnoreCase(heading, "PartyCtry")) return TooltipKind::Country;
  if (containsIgnoreCase(heading, "Ccy")) return TooltipKind::Currency;
  return TooltipKind::None;
}

}  // namespace tallymar::grid
