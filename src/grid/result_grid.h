#pragma once
// The logic of the result grid KVXWindowDetails below its widgets: paging and the
// row counter, cell display by column type, the title, the derived results (sums,
// search, quick filter), the clipboard texts, the context menu's actions and the
// drill-downs. The window keeps a model over the Dataset and calls these; nothing
// here needs a display.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/pelterix.h"
#include "grid/row_source.h"
#include "platform/number_locale.h"
#include "store/values/grid_dataset.h"

namespace tallymar::grid {

using platform::NumberLocale;

// Rows enter the list in pages; the next page is loaded once the top visible row
// is more than kScrollTrigger rows below the position of the last load.
inline constexpr int64_t kPageRows = 30000;
inline constexpr int64_t kScrollTrigger = 20000;

// The paging state of one grid over its rows (which it never changes).
class GridPager {
 public:
  explicit GridPager(std::shared_ptr<const RowSource> rows);
  explicit GridPager(std::shared_ptr<const Dataset> data);

  // The first page; the scroll position is that of the list after it.
  void Showdata(int64_t scrollPosition = 0);
  // Appends up to `limit` further rows; returns how many were appended.
  int64_t addrows(int64_t limit);
  // The paging rule, run at every paint: true when a further page was loaded.
  bool onScroll(int64_t scrollPosition);

  int64_t iRowShowCount() const { return rowsShown_; }
  int64_t iLastdata() const { return lastData_; }
  // The row counter ("30000 / 75000"); " 0 / 0" until a page with cells was loaded.
  const std::string& counterText() const { return counter_; }
  // The heads and types (for a Dataset's rows the Dataset itself).
  const Dataset& data() const { return rows_->heads(); }
  const RowSource& rows() const { return *rows_; }

 private:
  void showTotalRow();
  std::shared_ptr<const RowSource> rows_;
  int64_t rowsShown_ = 0;
  int64_t lastData_ = 0;
  int64_t lastScrollPos_ = 0;
  std::string counter_ = " 0 / 0";
};

// A cell as the grid shows it: amounts (type 2) with two decimals and whole numbers
// (type 5) without, grouped with the locale's marks, from the text's leading number
// (0 when there is none); every other type exactly as stored.
std::string displayText(std::string_view stored, int64_t columnType, const NumberLocale& locale);
// The cell (row and column from 0) of the Dataset as shown; "" outside the cells.
std::string displayCell(const Dataset& data, int64_t row, int64_t column, const NumberLocale& locale);
std::string displayCell(const RowSource& rows, int64_t row, int64_t column, const NumberLocale& locale);

// The widths of columns that together should fit `room` pixels: each column's
// `natural` width, except that where they do not fit, the columns that may give way
// (their `least` is below their natural width) are narrowed to one common width, the
// widest first, never below their `least`. When even that does not fit, every column
// that may give way is at its least and the list scrolls.
std::vector<int> sharedColumnWidths(const std::vector<int>& natural, const std::vector<int>& least, int room);

struct ColumnLayout {
  bool alignRight = false;
  int width = 250;
};
ColumnLayout columnLayout(int64_t columnType);

// "Details - " + the window name + the scope suffix (" - " + the scope label when
// it is not empty), without suffix for a filter or pivot result.
std::string gridTitle(std::string_view windowName, std::string_view scopeLabel);

// The stored window size from the settings texts; the layout size 754 x 400 unless
// both read as numbers greater than 0.
struct WindowSize {
  int64_t width = 754;
  int64_t height = 400;
};
WindowSize storedWindowSize(std::string_view widthSetting, std::string_view heightSetting);

// ---- derived results of a Dataset (a RowSource's own for any rows) ----
// Totals of the amount and whole-number columns over every row of the Dataset.
DerivedResult sumCols(const Dataset& data);
// Every row with at least one cell containing the text (letter case ignored).
DerivedResult SearchINdataSet(const Dataset& data, const std::string& text);
// Every row whose cell in `column` (from 0) equals the value, both trimmed, letter
// case ignored. A column outside the Dataset gives no rows.
DerivedResult QuickFilterdataSet(const Dataset& data, const std::string& value, int64_t column);

// ---- clipboard ----
// Heads, then every row of the Dataset (not only the loaded page) formatted as
// shown; cells with non-ASCII bytes blanked; TAB between cells, CR LF after each
// row. Nothing for a Dataset without rows (the clipboard keeps its contents).
std::optional<std::string> copyGridText(const Dataset& data, const NumberLocale& locale);
std::optional<std::string> copyGridText(const RowSource& rows, const NumberLocale& locale,
                                        TaskContext* task = nullptr);
// The cells of one row as shown, each followed by TAB; nothing outside the rows.
std::optional<std::string> copyRowText(const Dataset& data, int64_t row, const NumberLocale& locale);
std::optional<std::string> copyRowText(const RowSource& rows, int64_t row, const NumberLocale& locale);
// One cell as shown, unchanged; nothing outside the cells.
std::optional<std::string> copyCellText(const Dataset& data, int64_t row, int64_t column,
                                        const NumberLocale& locale);
std::optional<std::string> copyCellText(const RowSource& rows, int64_t row, int64_t column,
                                        const NumberLocale& locale);

// ---- context menu ----
// Actions are identified by these ids (carried as the menu item's data), never by
// caption: two equal captions in a translation must not run the wrong action. The
// value is the number of the UI text that captions the item.
enum class GridAction : int {
  None = 0,
  CopyGrid = 317,
  CopyRow = 318,
  CopyCell = 319,
  QuickFilter = 320,
  Search = 321,
  Sums = 322,
  IbanCheck = 323,
  FindIban = 324,
  TaxReference = 325,
};
struct MenuEntry {
  GridAction action = GridAction::None;  // None: a separator
  std::string caption;
};
// The menu for a recorded cell in the column with this heading.
std::vector<MenuEntry> contextMenu(std::string_view heading);
// The action of an item's data, or None for data that is no action of the menu.
GridAction actionFromData(int data);

// The prompts of the one-line input dialog for the quick filter and the search.
std::string quickFilterPrompt(std::string_view heading);
std::string searchPrompt();

// The message box texts of the IBAN check of the row: one per PartyIBAN column,
// left to right. Empty outside the rows.
std::vector<std::string> ibanCheckMessages(const Dataset& data, int64_t row);
std::vector<std::string> ibanCheckMessages(const RowSource& rows, int64_t row);
// The message of the IBAN search in a text.
std::string findIbanMessage(const std::string& text);
// The tax-authority report ("|"-separated lines) for a text; nothing when the text
// holds no reference.
std::optional<std::string> taxReferenceReport(const std::string& text);

// ---- drill-downs, highlighting, tooltips ----
// The analysis module's drill-downs. Each builds its list and returns it, titled;
// the window hands it over and opens the next grid.
class DrillDowns {
 public:
  virtual ~DrillDowns() = default;
  virtual Pelterix::ResultList ShowIBAN(const std::string& iban) = 0;
  virtual Pelterix::ResultList ShowNM(const std::string& name) = 0;
  virtual Pelterix::ResultList ShowDoubles(const std::string& amount, const std::string& direction,
                                           const std::string& iban, const std::string& name) = 0;
  virtual Pelterix::ResultList ShowPeriodTransactions(const std::string& month, const std::string& direction,
                                                      const std::string& iban) = 0;
  virtual Pelterix::ResultList Showweekdaytransactions(const std::string& digit, const std::string& column) = 0;
  virtual Pelterix::ResultList ShowGetalfreqentie(int64_t digit, bool flag) = 0;
  virtual Pelterix::ResultList ShowAMNT(const std::string& value) = 0;
};
// The analysis module itself.
class PelterixDrillDowns : public DrillDowns {
 public:
  Pelterix::ResultList ShowIBAN(const std::string& iban) override;
  Pelterix::ResultList ShowNM(const std::string& name) override;
  Pelterix::ResultList ShowDoubles(const std::string& amount, const std::string& direction, const std::string& iban,
                                   const std::string& name) override;
  Pelterix::ResultList ShowPeriodTransactions(const std::string& month, const std::string& direction,
                                              const std::string& iban) override;
  Pelterix::ResultList Showweekdaytransactions(const std::string& digit, const std::string& column) override;
  Pelterix::ResultList ShowGetalfreqentie(int64_t digit, bool flag) override;
  Pelterix::ResultList ShowAMNT(const std::string& value) override;
};

enum class DrillGroup { None, FixedHeading, WeekdayCount, Month };
// The drill-down group of a column: by its heading, the heading of column 0 and the
// window name the grid was opened with.
DrillGroup drillGroup(std::string_view heading, std::string_view firstHeading, std::string_view sTitle);

// The drill-downs of a double click on cell (row, column) (from 0) with `selectedRow`
// the list's selected row, in the order they are tried. Cells are passed as stored in
// the Dataset, never as shown: a displayed 1.234,50 would reach the query as another
// number. Positions outside the cells do nothing.
std::vector<Pelterix::ResultList> drillDown(const Dataset& data, int64_t row, int64_t column, int64_t selectedRow,
                                            std::string_view sTitle, DrillDowns& module);
std::vector<Pelterix::ResultList> drillDown(const RowSource& rows, int64_t row, int64_t column, int64_t selectedRow,
                                            std::string_view sTitle, DrillDowns& module);

enum class TooltipKind { None, Country, Currency };
TooltipKind tooltipKind(std::string_view heading);

}  // namespace tallymar::grid
