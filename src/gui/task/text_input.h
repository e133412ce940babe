#pragma once
// The one-line input dialog KVXtextInputWindow: a prompt, one text field, OK and
// Cancel. It keeps no state: the prompt comes in RIVIruFUNCT::sSHARE and the
// starting text in RIVIruFUNCT::sVALUE (both emptied when it opens), and the answer
// goes back in RIVIruFUNCT::sSHARE (empty after a cancel or the close box).
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tallymar::gui {

class KVXtextInputWindow : public QDialog {
  Q_OBJECT
 public:
  // Runs the open event: takes the prompt and the starting text from the hand-over.
  explicit KVXtextInputWindow(QWidget* parent = nullptr);

  QPushButton* PBok = nullptr;
  QPushButton* PBannuleren = nullptr;
  QLabel* LBdialoog = nullptr;
  QLineEdit* TFinput = nullptr;

  void PBok_Action();
  void PBannuleren_Action();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// What other windows call: puts `prompt` and `value` into the hand-over, shows the
// dialog modally and returns the answer as typed ("" for a cancel, the close box or
// an empty field). RIVIruFUNCT::sSHARE holds the answer afterwards as well.
QString AskTextLine(QWidget* parent, const QString& prompt, const QString& value = QString());

// The dialog over a hand-over already filled (prompt in sSHARE, starting text in
// sVALUE); the answer is left in sSHARE.
void AskTextFromHandOver(QWidget* parent);

}  // namespace tallymar::gui
