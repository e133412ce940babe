#pragma once
// The small option dialogs: the statement number of the MT940 export, the
// structured/unstructured question of the ABN AMRO export, the extra information of
// a tax-authority reference, and the settings of the duplicate-payment search.
#include <QWidget>

#include "gui/options/dialog_kit.h"

class QGroupBox;
class QLineEdit;
class QTextEdit;

namespace tallymar::gui {

class Desktop;

// The statement number and how it moves on (settings AFSCHRNR and AFSCHRNRTYPE).
class WindowsAfschriftnrINST : public SmallDialog {
  Q_OBJECT
 public:
  explicit WindowsAfschriftnrINST(QWidget* mainWindow);

  QLabel* LBnummer = nullptr;
  QLineEdit* TFgetal = nullptr;
  QRadioButton* RBgelijk = nullptr;
  QRadioButton* RBautonummering = nullptr;
  QRadioButton* RBuitbron = nullptr;
  QPushButton* ButOK = nullptr;

  void Event_Open(QWidget* mainWindow);
  void ButOK_Action();
};

// Structured ("S") or unstructured ("U") descriptions, answered in
// RIVIruFUNCT::sSHARE by the OK button only; no close box.
class WindowSTRUCUNST : public SmallDialog {
  Q_OBJECT
 public:
  explicit WindowSTRUCUNST(QWidget* parent);

  QRadioButton* RBstructured = nullptr;
  QRadioButton* RBunstructured = nullptr;
  QPushButton* PBok = nullptr;

  void Event_Open(QWidget* parent);
  void PBok_Action();
};

// A text of several lines ("|" between them) to read, edit and copy.
class WindowShowExtraInfo : public QDialog {
  Q_OBJECT
 public:
  WindowShowExtraInfo(QWidget* parent, const QString& handedOver);

  QTextEdit* TAinfo = nullptr;
  QPushButton* PBklembord = nullptr;
  QPushButton* PBok = nullptr;

  void PBklembord_Action();
  void PBok_Action();
};

// Direction and day window of the duplicate-payment search; the answer
// "true|DBIT|<days>" or "true|CRDT|<days>" goes to RIVIruFUNCT::sSHARE on confirm.
class WindowDoubleTRANsettings : public SmallDialog {
  Q_OBJECT
 public:
  WindowDoubleTRANsettings(Desktop& desktop, QWidget* mainWindow);

  QLabel* LBuitleg = nullptr;
  QGroupBox* GBinOrOut = nullptr;
  QRadioButton* RBdebit = nullptr;
  QRadioButton* Rbcredit = nullptr;
  QLabel* LBdays = nullptr;
  QLineEdit* TTFdays = nullptr;
  QPushButton* PBuitvoeren = nullptr;
  QPushButton* PBannuleren = nullptr;

  void Event_Open(QWidget* mainWindow);
  void TTFdays_TextChange();
  void PBuitvoeren_Action();
  void PBannuleren_Action();

 private:
  Desktop& desktop_;
};

}  // namespace tallymar::gui
