#pragma once
// The value picker `WindowFilterSelWaarde`: the distinct stored values of the filter
// dialog's chosen field, moved into a second list and handed back joined by "|".
#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "gui/screen_fit.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tallymar::gui {

class ValuePickerWindow : public QDialog, public CompactArrangement {
  Q_OBJECT
 public:
  // Lists the values of `column` in `table` of the data set; OK writes `result`.
  ValuePickerWindow(QWidget* filterDialog, const std::string& table, const std::string& column,
                    std::string& result);

  void PBremoveField_Action();  // ">>"
  void PBaddField_Action();     // "<<"
  void PBok_Action();
  void PBannuleren_Action();

  QTreeWidget* LBuniekwaarde = nullptr;
  QTreeWidget* LBfilter = nullptr;
  QLabel* LBwaarden = nullptr;
  QLabel* LBfil = nullptr;
  QPushButton* PBok = nullptr;
  QPushButton* PBannuleren = nullptr;
  QPushButton* PBremoveField = nullptr;
  QPushButton* PBaddField = nullptr;

  // On a screen too low for the design the lists give up height and the buttons
  // follow them closely, so that nothing of the window scrolls: a list's sideways
  // scroll bar stays in view.
  bool arrangeCompactly(const QSize& room) override;

 private:
  void move(QTreeWidget* from, QTreeWidget* to);

  std::string& result_;
  std::function<QString(const std::string&)> shown_;  // the text a stored value is shown as
  bool amounts_ = false;
};

// The stored values of a one-column list's rows, and the indexes of its selected rows.
std::vector<std::string> listRows(const QTreeWidget* list);
std::vector<int> listSelection(const QTreeWidget* list);

}  // namespace tallymar::gui
