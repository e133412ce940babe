#pragma once
// The account list: the accounts of the data set, one of which the user can give
// another number or name throughout the data set.
#include <QDialog>
#include <functional>

#include "gui/task/text_input.h"

class QListWidget;
class QPushButton;

namespace tallymar::gui {

class Desktop;

// Asks one line of text: the prompt in RIVIruFUNCT::sSHARE, the current text in
// RIVIruFUNCT::sVALUE; leaves the answer in sSHARE ("" when cancelled) and empties
// sVALUE.
using TextAsker = std::function<void(QWidget* parent)>;

class WindowSHOWbankacc : public QDialog {
  Q_OBJECT
 public:
  WindowSHOWbankacc(QWidget* mainWindow, Desktop& desktop, TextAsker askText = AskTextFromHandOver);

  QListWidget* LBbankrekening = nullptr;
  QPushButton* PBok = nullptr;
  QPushButton* PBhernoem = nullptr;

  // Refills the list from the data set (empty without one).
  void showbanks();
  // Renames the selected account: asks the new text; an empty or unchanged answer
  // writes nothing; a failed rename is rolled back and reported.
  void PBhernoem_Action();
  void PBok_Action();

 private:
  Desktop& desktop_;
  TextAsker askText_;
};

}  // namespace tallymar::gui
