#pragma once
// The smart-filter dialog `Filter`: a condition list and output fields, or a pivot
// (column, row and value field with an aggregate), over Transactions or Balansen.
// The widgets show a FilterDialogModel and hand every edit to it; the run hands the
// model to the task window through the window factory.
#include <QDialog>
#include <functional>
#include <string>

#include "filters/filter_dialog_model.h"

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace tallymar::gui {

class Desktop;
class WindowFactory;

class FilterDialog : public QDialog {
  Q_OBJECT
 public:
  // The windows this dialog opens over itself, replaceable by tests.
  struct Openers {
    // The one-line input dialog: prompt in RIVIruFUNCT::sSHARE, value in sVALUE;
    // the answer in sSHARE ("" when cancelled).
    std::function<void(QWidget*)> askLine;
    // The saved filters window: saving with a definition in sSHARE, choosing with "".
    std::function<void(QWidget*)> savedFilters;
    // The value picker: reads the dialog's table and field, leaves its result in sFilter.
    std::function<void(FilterDialog&)> valuePicker;
  };

  FilterDialog(WindowFactory& windows, Desktop& desktop, QWidget* mainWindow = nullptr, Openers openers = {});
  ~FilterDialog() override;

  const filters::FilterDialogModel& model() const { return model_; }
  // The dialog's table (sTabel) and the text of the chosen field.
  std::string sTabel() const { return model_.state().sTabel; }
  std::string chosenField() const;
  std::string sFilter;  // the value picker's hand-over

  // The handlers, callable as the buttons call them.
  void PBuitvoeren_Action();
  void PBannuleren_Action();
  void PBtoevoegen_Action();
  void PBremove_Action();
  void PBselWaarde_Action();
  void PBsaveFILTER_Action();
  void PBloadFILTER_Action();
  void LBfilter_DoubleClick(int row);

  // Controls, in the names the handlers use.
  QComboBox* POPMtabel = nullptr;
  QLabel* LBtabel = nullptr;
  QTreeWidget* LBfilter = nullptr;
  QComboBox* POPMveld = nullptr;
  QLabel* LBveld = nullptr;
  QComboBox* POPMbewerking = nullptr;
  QLineEdit* TFfilterwaarde = nullptr;
  QLabel* LBsoort = nullptr;
  QLabel* LBfilters = nullptr;
  QPushButton* PBtoevoegen = nullptr;
  QPushButton* PBremove = nullptr;
  QPushButton* PBuitvoeren = nullptr;
  QPushButton* PBannuleren = nullptr;
  QPushButton* PBselWaarde = nullptr;
  QCheckBox* CBamt2saldo = nullptr;
  QStackedWidget* PPFilterDraai = nullptr;
  QListWidget* ListBveldenAAN = nullptr;
  QLabel* LBveldaan = nullptr;
  QPushButton* PBremoveField = nullptr;
  QPushButton* PBaddField = nullptr;
  QPushButton* PBremoveall = nullptr;
  QPushButton* PBaddAll = nullptr;
  QLabel* LBvelduit = nullptr;
  QListWidget* ListBveldenUIT = nullptr;
  QLabel* LBkolom = nullptr;
  QLabel* LBrij = nullptr;
  QLabel* LBwaarde = nullptr;
  QLabel* LBberwerking = nullptr;
  QComboBox* PMdraaiCOL = nullptr;
  QComboBox* PMdraaiROW = nullptr;
  QComboBox* PMdraaiVALUE = nullptr;
  QComboBox* PMdraaiBEWERKING = nullptr;
  QRadioButton* RBfilter = nullptr;
  QRadioButton* RBdraaitabel = nullptr;
  QPushButton* PBsaveFILTER = nullptr;
  QPushButton* PBloadFILTER = nullptr;

 protected:
  // Every way of closing stores the dialog into the hand-over.
  void done(int result) override;

 private:
  void createControls();
  void fitModeChoices();
  void fitPivotLabels();
  void render();
  void takePivotRows();
  void takeFieldOrder();

  WindowFactory& windows_;
  Desktop& desktop_;
  Openers openers_;
  filters::FilterDialogModel model_;
  bool rendering_ = false;
  std::vector<std::string> shownColumns_;
};


// Centres `dialog` over `over` (truncated toward zero); a negative coordinate becomes
// `negativeTo`.
void CentreOver(QWidget* dialog, const QWidget* over, int negativeTo);

}  // namespace tallymar::gui
