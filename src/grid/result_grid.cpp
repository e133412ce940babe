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

int64_t rowsOf(const Dataset& data) {
  if (data.colcount <= 0) return 0;
  const auto cells = static_cast<int64_t>(data.sData.size());
  return (cells + data.colcount - 1) / data.colcount;
}

// A derived Dataset with the heads and types of `data`.
std::shared_ptr<Dataset> sameHeads(const Dataset& data) {
  auto out = std::make_shared<Dataset>();
  for (int64_t k = 1; k <= data.colcount; ++k) out->AddHead(data.GetHead(k), data.GetType(k));
  return out;
}

// Appends the row that begins at cell `begin`, as far as the cells reach.
void appendRow(Dataset& out, const Dataset& data, size_t begin) {
  const size_t end = std::min(begin + static_cast<size_t>(data.colcount), data.sData.size());
  for (size_t i = begin; i < end; ++i) out.AppendCell(data.sData[i]);
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// Containment ignoring case, with `lowerNeedle` already lower-cased. ASCII cells
// (nearly all) are searched in place without a lower-cased copy.
bool containsLowered(std::string_view cell, std::string_view needle, std::string_view lowerNeedle,
                     bool needleAscii) {
  if (needleAscii && isAscii(cell)) {
    auto it = std::search(cell.begin(), cell.end(), lowerNeedle.begin(), lowerNeedle.end(), [](char a, char b) {
      return platform::foldAscii(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    });
    return it != cell.end() || lowerNeedle.empty();
  }
  return containsIgnoreCase(cell, needle);
}

std::string decimal(int64_t v) { return std::to_string(v); }

const std::string& cellAt(const Dataset& data, int64_t row, int64_t column) {
  static const std::string empty;
  if (row < 0 || column < 0 || column >= data.colcount) return empty;
  const auto index = static_cast<size_t>(row * data.colcount + column);
  return index < data.sData.size() ? data.sData[index] : empty;
}

bool validCell(const Dataset& data, int64_t row, int64_t column) {
  return row >= 0 && column >= 0 && column < data.colcount && row < rowsOf(data);
}

}  // namespace

// ---- paging ----

GridPager::GridPager(std::shared_ptr<const Dataset> data) : data_(std::move(data)) {
  if (!data_) data_ = std::make_shared<Dataset>();
}

void GridPager::Showdata(int64_t scrollPosition) {
  addrows(kPageRows);
  lastScrollPos_ = scrollPosition;
}

int64_t GridPager::addrows(int64_t limit) {
  const Dataset& d = *data_;
  if (d.sData.empty() || d.colcount <= 0) return 0;
  const int64_t available = rowsOf(d) - rowsShown_;
  const int64_t added = std::clamp<int64_t>(available, 0, std::max<int64_t>(limit, 0));
  rowsShown_ += added;
  lastData_ = std::min<int64_t>(rowsShown_ * d.colcount, static_cast<int64_t>(d.sData.size()));
  showTotalRow();
  return added;
}

bool GridPager::onScroll(int64_t scrollPosition) {
  if (scrollPosition - lastScrollPos_ <= kScrollTrigger) return false;
  lastScrollPos_ = scrollPosition;
  addrows(kPageRows);
  return true;
}

void GridPager::showTotalRow() { counter_ = decimal(rowsShown_) + " / " + decimal(data_->rowcount); }

// ---- display ----

std::string displayText(std::string_view stored, int64_t columnType, const NumberLocale& locale) {
  if (columnType == kAmount) return platform::formatGroupedNumber(leadingDouble(stored), 2, locale);
  if (columnType == kWholeNumber) return platform::formatGroupedNumber(leadingDouble(stored), 0, locale);
  return std::string(stored);
}

std::string displayCell(const Dataset& data, int64_t row, int64_t column, const NumberLocale& locale) {
  if (!validCell(data, row, column)) return {};
  return displayText(cellAt(data, row, column), data.GetType(column + 1), locale);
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
  if (!containsIgnoreCase(windowName, "Filter op") && !containsIgnoreCase(windowName, "Draaitabel op") &&
      !scopeLabel.empty()) {
    suffix = " - " + std::string(scopeLabel);
  }
  return "Details - " + std::string(windowName) + suffix;
}

WindowSize storedWindowSize(std::string_view widthSetting, std::string_view heightSetting) {
  const int64_t w = leadingInteger(widthSetting);
  const int64_t h = leadingInteger(heightSetting);
  if (w > 0 && h > 0) return {w, h};
  return {};
}

// ---- derived results ----

DerivedResult sumCols(const Dataset& data) {
  auto out = std::make_shared<Dataset>();
  out->AddHead(RIVIruFUNCT::Tekst(212), kText);
  out->AddHead(RIVIruFUNCT::Tekst(333), kAmount);
  const int64_t rows = data.rowcount;
  for (int64_t c = 0; c < data.colcount; ++c) {
    const int64_t type = data.GetType(c + 1);
    if (type != kAmount && type != kWholeNumber) continue;
    double s = 0;
    for (int64_t r = 0; r < rows; ++r) s += leadingDouble(cellAt(data, r, c));
    // Binary fractions of cent amounts leave noise such as 0.30000000000000004;
    // nine decimals keep every real digit and drop that.
    s = std::round(s * 1e9) / 1e9;
    out->AppendCell(data.GetHead(c + 1));
    out->AppendCell(formatShortest(s == 0 ? 0.0 : s));
  }
  out->FinishBulk();
  return {out, RIVIruFUNCT::Tekst(322)};
}

DerivedResult SearchINdataSet(const Dataset& data, const std::string& text) {
  auto out = sameHeads(data);
  if (data.colcount > 0) {
    const std::string lower = toLowerText(text);
    const bool needleAscii = isAscii(text) && lower.size() == text.size();
    const size_t cols = static_cast<size_t>(data.colcount);
    size_t i = 0;
    while (i < data.sData.size()) {
      if (containsLowered(data.sData[i], text, lower, needleAscii)) {
        const size_t begin = i / cols * cols;
        appendRow(*out, data, begin);
        i = begin + cols;
      } else {
        ++i;
      }
    }
  }
  out->FinishBulk();
  return {out, RIVIruFUNCT::Tekst(332) + " " + text};
}

DerivedResult QuickFilterdataSet(const Dataset& data, const std::string& value, int64_t column) {
  auto out = sameHeads(data);
  std::string heading;
  if (column >= 0 && column < data.colcount) {
    heading = data.GetHead(column + 1);
    const std::string_view wanted = trimView(value);
    const size_t cols = static_cast<size_t>(data.colcount);
    for (size_t i = static_cast<size_t>(column); i < data.sData.size(); i += cols) {
      if (textEqualsIgnoreCase(trimView(data.sData[i]), wanted)) appendRow(*out, data, i / cols * cols);
    }
  }
  out->FinishBulk();
  return {out, RIVIruFUNCT::Tekst(330) + " " + heading + " " + RIVIruFUNCT::Tekst(331) + " " + value};
}

// ---- clipboard ----

std::optional<std::string> copyGridText(const Dataset& data, const NumberLocale& locale) {
  const int64_t rows = rowsOf(data);
  if (rows == 0) return std::nullopt;
  std::string out;
  size_t bytes = 0;
  for (const auto& cell : data.sData) bytes += cell.size() + 1;
  out.reserve(bytes + bytes / 8 + 64);
  for (int64_t c = 0; c < data.colcount; ++c) {
    out += data.GetHead(c + 1);
    out += c + 1 < data.colcount ? "\t" : "\r\n";
  }
  std::vector<int64_t> types;
  for (int64_t c = 0; c < data.colcount; ++c) types.push_back(data.GetType(c + 1));
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < data.colcount; ++c) {
      const std::string& stored = cellAt(data, r, c);
      const int64_t type = types[static_cast<size_t>(c)];
      const size_t begin = out.size();
      if (type == kAmount || type == kWholeNumber) {
        out += displayText(stored, type, locale);
      } else {
        out += stored;
      }
      // Every byte above 127 becomes a blank, as NonASCIIReplace does, in place.
      for (size_t i = begin; i < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) > 127) out[i] = ' ';
      }
      out += c + 1 < data.colcount ? "\t" : "\r\n";
    }
  }
  return out;
}

std::optional<std::string> copyRowText(const Dataset& data, int64_t row, const NumberLocale& locale) {
  if (!validCell(data, row, 0)) return std::nullopt;
  std::string out;
  for (int64_t c = 0; c < data.colcount; ++c) {
    out += RIVIruFUNCT::NonASCIIReplace(displayCell(data, row, c, locale));
    out += '\t';
  }
  return out;
}

std::optional<std::string> copyCellText(const Dataset& data, int64_t row, int64_t column,
                                        const NumberLocale& locale) {
  if (!validCell(data, row, column)) return std::nullopt;
  return displayCell(data, row, column, locale);
}

// ---- context menu ----

std::vector<MenuEntry> contextMenu(std::string_view heading) {
  std::vector<MenuEntry> menu;
  auto add = [&](GridAction a) { menu.push_back({a, RIVIruFUNCT::Tekst(static_cast<int>(a))}); };
  add(GridAction::CopyGrid);
  add(GridAction::CopyRow);
  add(GridAction::CopyCell);
  menu.push_back({GridAction::None, "-"});
  add(GridAction::QuickFilter);
  add(GridAction::Search);
  add(GridAction::Sums);
  const bool description = textEqualsIgnoreCase(heading, "Ustrd") || textEqualsIgnoreCase(heading, "AddtlNtryInf");
  if (textEqualsIgnoreCase(heading, "PartyIBAN")) add(GridAction::IbanCheck);
  if (description) add(GridAction::FindIban);
  if (description || textEqualsIgnoreCase(heading, "RmtInfRef")) add(GridAction::TaxReference);
  return menu;
}

GridAction actionFromData(int data) {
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
  std::vector<std::string> messages;
  if (!validCell(data, row, 0)) return messages;
  for (int64_t k = 0; k < data.colcount; ++k) {
    if (!textEqualsIgnoreCase(data.GetHead(k + 1), "PartyIBAN")) continue;
    IBANclass iban;
    iban.sIBAN = cellAt(data, row, k);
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
  if (textEqualsIgnoreCase(checks.sBELDsoortBEL, "V") || textEqualsIgnoreCase(checks.sBELDsoortBEL, "H")) {
    report += "|Status: " + checks.sBELDperiodeNaam + "|Volgnummer :" + checks.sBELDvolgnr;
  } else {
    report += "|Periode: " + checks.sBELDperiode + " " + checks.sBELDperiodeType + " (" + checks.sBELDperiodeNaam + ")";
  }
  return report;
}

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
  if (total(high) > room) {
    while (low < high) {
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
Pelterix::ResultList PelterixDrillDowns::ShowNM(const std::string& name) { return Pelterix::ShowNM(name); }
Pelterix::ResultList PelterixDrillDowns::ShowDoubles(const std::string& amount, const std::string& direction,
                                                     const std::string& iban, const std::string& name) {
  return Pelterix::ShowDoubles(amount, direction, iban, name);
}
Pelterix::ResultList PelterixDrillDowns::ShowPeriodTransactions(const std::string& month, const std::string& direction,
                                                                const std::string& iban, const std::string& name) {
  return Pelterix::ShowPeriodTransactions(month, direction, iban, name);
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
  return textEqualsIgnoreCase(h, RIVIruFUNCT::Tekst(329));
}
bool isWeekdayCount(std::string_view h, std::string_view firstHeading) {
  return (textEqualsIgnoreCase(h, "BookgDt") || textEqualsIgnoreCase(h, "ValDt")) &&
         textEqualsIgnoreCase(firstHeading, RIVIruFUNCT::Tekst(328));
}
bool isMonth(std::string_view h, std::string_view sTitle) {
  return textEqualsIgnoreCase(sTitle, RIVIruFUNCT::Tekst(368)) && h.find('-') != std::string_view::npos;
}
}  // namespace

DrillGroup drillGroup(std::string_view heading, std::string_view firstHeading, std::string_view sTitle) {
  if (isFixedHeading(heading)) return DrillGroup::FixedHeading;
  if (isWeekdayCount(heading, firstHeading)) return DrillGroup::WeekdayCount;
  if (isMonth(heading, sTitle)) return DrillGroup::Month;
  return DrillGroup::None;
}

std::vector<Pelterix::ResultList> drillDown(const Dataset& data, int64_t row, int64_t column, int64_t selectedRow,
                                            std::string_view sTitle, DrillDowns& module) {
  std::vector<Pelterix::ResultList> opened;
  if (!validCell(data, row, column)) return opened;
  const std::string& h = data.GetHead(column + 1);
  const std::string& cell = cellAt(data, row, column);
  const bool selectedValid = validCell(data, selectedRow, 0);
  auto selected = [&](int64_t c) { return cellAt(data, selectedRow, c); };

  if (textEqualsIgnoreCase(h, "PartyIBAN")) opened.push_back(module.ShowIBAN(cell));
  if (textEqualsIgnoreCase(h, "PartyNM")) opened.push_back(module.ShowNM(cell));
  if (textEqualsIgnoreCase(h, "CountDouble") && selectedValid) {
    // The stored amount has "." as its decimal point already.
    opened.push_back(module.ShowDoubles(selected(0), selected(1), selected(2), selected(3)));
  }
  if (isMonth(h, sTitle) && selectedValid) {
    opened.push_back(module.ShowPeriodTransactions(h, selected(2), selected(0), selected(1)));
  }
  if (data.colcount > 0 && isWeekdayCount(h, data.GetHead(1))) {
    opened.push_back(module.Showweekdaytransactions(cellAt(data, row, 0).substr(0, 1), h));
  }
  if (textEqualsIgnoreCase(h, RIVIruFUNCT::Tekst(329)) && !cell.empty()) {
    opened.push_back(module.ShowGetalfreqentie(leadingInteger(cell), false));
  }
  if (textEqualsIgnoreCase(h, "amnt") && !cell.empty()) opened.push_back(module.ShowAMNT(cell));
  return opened;
}

TooltipKind tooltipKind(std::string_view heading) {
  if (containsIgnoreCase(heading, "country") || containsIgnoreCase(heading, "PartyCtry")) return TooltipKind::Country;
  if (containsIgnoreCase(heading, "Ccy")) return TooltipKind::Currency;
  return TooltipKind::None;
}

}  // namespace tallymar::grid
