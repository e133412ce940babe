#pragma once
// The result grid KVXWindowDetails: every result list of the program (analyses,
// filters, drill-downs, sums, searches) in a table view over a model on its
// Dataset. Rows enter the view in pages as the user scrolls; cells are formatted
// when the view asks for them, so the window holds no copy of the data.
#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/result_grid.h"
#include "store/values/grid_dataset.h"

class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTableView;

namespace tallymar::gui {

class Desktop;
class ShapeWidget;
class WindowFactory;

// The grid's rows as the view sees them: the loaded page of the Dataset, cells as
// displayed, numbers right-aligned, drill-down columns highlighted and country and
// currency codes named in their tooltips.
class GridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  GridModel(std::shared_ptr<const grid::RowSource> rows, std::string sTitle, grid::NumberLocale locale,
            std::function<bool()> darkAppearance, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The paging rule at a new top row of the view; true when a page was loaded.
  bool onScroll(int64_t topRow);
  const grid::GridPager& pager() const { return pager_; }
  const Dataset& dataset() const { return pager_.data(); }

 private:
  grid::GridPager pager_;
  grid::NumberLocale locale_;
  std::function<bool()> dark_;
  std::vector<int64_t> iHead_;
  std::vector<grid::DrillGroup> groups_;
  std::vector<grid::TooltipKind> tips_;
};

class KVXWindowDetails : public QWidget {
  Q_OBJECT
 public:
  // Reads the hand-over of RIVIruFUNCT (Dshare, sWindowName, sInstruct, and the
  // verdict sExtraInfo, which it consumes) and fills itself. Drill-downs go to
  // `drillDowns` (the analysis module when none is given).
  KVXWindowDetails(WindowFactory& windows, Desktop& desktop, QWidget* parent = nullptr,
                   std::shared_ptr<grid::DrillDowns> drillDowns = nullptr);
  ~KVXWindowDetails() override;

  // Controls.
  QTableView* LBdetails = nullptr;
  ShapeWidget* RoundRecEXTRA = nullptr;
  QLabel* LBextra = nullptr;
  QPushButton* PBok = nullptr;
  ShapeWidget* RoundRectangleShow = nullptr;
  QLabel* LBshowed = nullptr;
  QLabel* LBnrShows = nullptr;
  QPushButton* PBopslaanODS = nullptr;

  // The list shown: its heads and types, and for a list in memory its cells too. A
  // list read from the data set keeps its cells there (rows()).
  std::shared_ptr<Dataset> DataSetAdd;
  int64_t iRowClick = 0;
  int64_t iColClick = 0;
  std::string sTitle;

  GridModel* model() const { return model_; }
  // The rows shown: DataSetAdd's, or the data set's for a list read from there.
  const grid::RowSource& rows() const { return *rows_; }

  // Shows the window modal to the whole program and returns once it has closed, as
  // its callers wait for it: nothing can change the data set under an open grid.
  // A grid opened from this one is its child and closes with it.
  void exec();

  // The cell a click (left or right) lands on becomes the recorded cell.
  void LBdetails_CellClick(int64_t row, int64_t column);
  // The context menu for the recorded cell; each item carries its action as data.
  QMenu* LBdetails_ConstructContextualMenu(QWidget* parent);
  // Runs the item's action, found by its data; an item of no action does nothing.
  void LBdetails_ContextualMenuAction(const QAction* item);
  void runAction(grid::GridAction action);
  // The drill-downs of the cell (row, column) of the view.
  void LBdetails_DoubleClick(int64_t row, int64_t column);
  // The tip of the cell (row, column) of the view: its own (a country's or a
  // currency's name), else its whole text where the column cuts it, else nothing.
  QString cellTip(int row, int column) const;
  void PBopslaanODS_Action();

  void sumCols();
  void SearchINdataSet(const std::string& text);
  void QuickFilterdataSet(const std::string& value, int64_t column);

  // The save dialog of the export: the file chosen, "" when cancelled. Tests put an
  // answer in its place.
  std::function<QString(QWidget* parent, const QString& proposed, bool ods)> chooseExportFile;

 signals:
  // The window has closed (by OK, its close box, or with the grid it was opened from).
  void closed();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Showdata();
  void showTotalRow();
  // The width each column needs to show its heading and the texts of its first rows
  // whole (no wider than `cap`), the least a free text may narrow to, and which
  // columns are free texts (names, descriptions, remarks).
  struct ColumnNeeds {
    std::vector<int> natural, least;
    std::vector<bool> freeText;
  };
  ColumnNeeds columnNeeds(int cap) const;
  int listExtra() const;
  // Makes the window, as it opens, as wide as its columns need, as far as its screen
  // has room and never narrower than it is.
  void widenForColumns();
  void fitColumns();
  void layoutControls();
  void openDerived(grid::DerivedResult result);
  // Derives a list from the rows: at once from a list in memory; from a list read
  // from the data set off this thread, in the task window once it takes longer than
  // a moment (a failure is told, a cancel opens nothing).
  void derive(const std::function<grid::DerivedResult(grid::TaskContext*)>& work);
  // Runs `work` over the rows the same way; false when it did not finish.
  bool overAllRows(const std::function<void(grid::TaskContext*)>& work);
  std::string heading(int64_t column) const;

  WindowFactory& windows_;
  Desktop& desktop_;
  std::shared_ptr<grid::DrillDowns> drillDowns_;
  grid::NumberLocale locale_;
  GridModel* model_ = nullptr;
  std::shared_ptr<grid::RowSource> rows_;
  bool verdictShown_ = false;
};

}  // namespace tallymar::gui
