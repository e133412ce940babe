/*
 * Asks the user for one line of text, with shared strings carrying both the question and the
 * answer. The constructor moves sSHARE and sVALUE into the controls, OK writes the field back to
 * sSHARE, and cancelling writes nothing. Both strings must therefore be filled before the dialog
 * is constructed, and the answer read before other code reuses sSHARE.
 */
#include "gui/task/text_input.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/escape_key.h"
#include "gui/hand_over.h"
#include "gui/options/dialog_kit.h"
#include "gui/screen_fit.h"
#include "store/program/modules.h"

namespace tallymar::gui {

namespace {
QString text(int number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }
}  // namespace

KVXtextInputWindow::KVXtextInputWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("KVXtextInputWindow");
  setWindowTitle("Input dialoog");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  KeepOpenOnEscape(this);
  setModal(true);
  setFixedSize(365, 150);

  PBok = plainButton(this, "PBok", "OK", QRect(46, 116, 96, 24));
  PBannuleren = plainButton(this, "PBannuleren", "Annuleren", QRect(240, 116, 93, 24));
  KeepInButtonRow({PBok, PBannuleren});
  LBdialoog = new QLabel("Geef waarde voor", this);
  LBdialoog->setObjectName("LBdialoog");
  LBdialoog->setGeometry(20, 20, 325, 43);
  LBdialoog->setWordWrap(true);
  LBdialoog->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  TFinput = new QLineEdit(this);
  TFinput->setObjectName("TFinput");
  TFinput->setGeometry(20, 74, 325, 24);
  // Lets eventFilter see the field's key releases, which keyPressEvent does not receive.
  TFinput->installEventFilter(this);
  setTabOrder(PBok, PBannuleren);
  setTabOrder(PBannuleren, TFinput);

  connect(PBok, &QPushButton::clicked, this, &KVXtextInputWindow::PBok_Action);
  connect(PBannuleren, &QPushButton::clicked, this, &KVXtextInputWindow::PBannuleren_Action);

  // The open event: captions, then the hand-over moved into the controls and emptied.
  if (!text(207).isEmpty()) PBannuleren->setText(text(207));
  // An empty text 208 keeps the built-in "OK".
  if (!text(208).isEmpty()) PBok->setText(text(208));
  LBdialoog->setText(QString::fromStdString(RIVIruFUNCT::sSHARE));
  // Emptying this makes a cancel read as "": otherwise AskTextLine would return the prompt as the
  // answer.
  RIVIruFUNCT::sSHARE.clear();
  TFinput->setText(QString::fromStdString(RIVIruFUNCT::sVALUE));
  RIVIruFUNCT::sVALUE.clear();
  // Typing can start at once, although the tab order begins at OK.
  TFinput->setFocus();
}

void KVXtextInputWindow::PBok_Action() {
  // Stored before accept() so the answer is ready when exec() returns; spaces are kept as typed.
  RIVIruFUNCT::sSHARE = TFinput->text().toStdString();
  accept();
}

void KVXtextInputWindow::PBannuleren_Action() { reject(); }

void KVXtextInputWindow::keyPressEvent(QKeyEvent* event) {
  // Return answers on its release in the text field, not through a default button.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

bool KVXtextInputWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TFinput && event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // A held key can send repeated releases; only the real one answers.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
      PBok_Action();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// With prompt "Name" and value "Jan", an unchanged OK returns "Jan" and Cancel returns "".
QString AskTextLine(QWidget* parent, const QString& prompt, const QString& value) {
  RIVIruFUNCT::sSHARE = prompt.toStdString();
  RIVIruFUNCT::sVALUE = value.toStdString();
  {
    // The dialog is gone before the answer is read, which works because the answer lives in
    // sSHARE.
    KVXtextInputWindow dialog(parent);
    dialog.exec();
  }
  return QString::fromStdString(RIVIruFUNCT::sSHARE);
}

void AskTextFromHandOver(QWidget* parent) {
  KVXtextInputWindow dialog(parent);
  dialog.exec();
}

}  // namespace tallymar::gui
