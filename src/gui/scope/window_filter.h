#pragma once
// The account and period dialog: which accounts and which booking dates every
// export, most analyses and the chart reports look at. Check marks are written into
// RIVIruFUNCT::sFILTERoptionsIBAN as they change (by mouse or keyboard); OK writes
// the scope in force, Annuleren only closes.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace tallymar::gui {

class DatepickField;

class WindowFilter : public QDialog {
  Q_OBJECT
 public:
  // Opens centred over `mainWindow` with the scope inputs as they stand.
  explicit WindowFilter(QWidget* mainWindow);
  ~WindowFilter() override;

  QPushButton* PBok = nullptr;
  QPushButton* PBannuleren = nullptr;
  DatepickField* DatepickFieldStart = nullptr;
  QTableWidget* LBiban = nullptr;
  QLabel* LBfilterIBAN = nullptr;
  QCheckBox* CBdatum = nullptr;
  QLabel* LBstartdd = nullptr;
  DatepickField* DatepickFieldEind = nullptr;
  QLabel* LBeinddd = nullptr;

  // Fills the account list, the date box and the date fields from the scope inputs.
  void FilterUpdate();
  void PBok_Action();
  void PBannuleren_Action();
  void CBdatum_Action();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LBiban_CheckChanged(QTableWidgetItem* item);
};

}  // namespace tallymar::gui
