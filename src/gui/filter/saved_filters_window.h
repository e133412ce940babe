#pragma once
// The saved filters window `FILTERwindow`: lists the definitions stored in Filters of
// the settings database; stores the definition handed over in RIVIruFUNCT::sSHARE
// under a typed name (saving), or hands the chosen row's definition back there
// (choosing). Codes and names are bound into every statement.
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tallymar::gui {

class Desktop;

class SavedFiltersWindow : public QDialog {
  Q_OBJECT
 public:
  SavedFiltersWindow(Desktop& desktop, QWidget* parent = nullptr);


  void PBaddFILTER_Action();
  void PBchooseFILTER_Action();
  void PBdeleteFILTER_Action();
  void PBannuleren_Action();
  void UpdateLBfilters();

  QTreeWidget* LBfilters = nullptr;
  QPushButton* PBaddFILTER = nullptr;
  QPushButton* PBchooseFILTER = nullptr;
  QPushButton* PBdeleteFILTER = nullptr;
  QLabel* LBnaam = nullptr;
  QLineEdit* TFnaam = nullptr;
  QPushButton* PBannuleren = nullptr;

 private:
  std::string selectedCode() const;

  Desktop& desktop_;
  bool saving_ = false;
};

}  // namespace tallymar::gui
