#pragma once
// The account and period dialog: which accounts and which booking dates every
// export, most analyses and the chart reports look at. Check marks are written into
// RIVIruFUNCT::sFILTERoptionsIBAN as they change (by mouse or keyboard); OK writes
// the scope in force, Annuleren only closes.
#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace tallymar::gui {

class DatepickField;
class Desktop;

class WindowFilter : public QDialog {
  Q_OBJECT
 public:
  // Opens centred over `mainWindow` with the scope inputs as they stand; its
  // messages go through `desktop` (plain message boxes when none is given).
  explicit WindowFilter(QWidget* mainWindow, Desktop* desktop = nullptr);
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
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void LBiban_CheckChanged(QTableWidgetItem* item);
  // False, after saying which text is no date, while a date range is asked for
  // and a date field holds a typed text that is no date.
  bool datesReadable();

  std::unique_ptr<Desktop> ownDesktop_;
  Desktop* desktop_;
};

}  // namespace tallymar::gui
