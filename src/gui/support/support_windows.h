#pragma once
// The windows that tell the user what happened and who made the program: the
// error report with its e-mail link, the MT940 reader's messages, the new-version
// notice and the about window.
#include <QLabel>
#include <QPixmap>
#include <QRectF>
#include <QWidget>
#include <functional>

#include "gui/options/dialog_kit.h"

class QPlainTextEdit;

namespace tallymar::gui {

class Desktop;

// The error report (ErrorModule::sErrorData) to read, edit, mail or copy.
class WindowSHOWerror : public SmallDialog {
  Q_OBJECT
 public:
  WindowSHOWerror(Desktop& desktop, QWidget* mainWindow);

  QLabel* LBerror = nullptr;
  QPlainTextEdit* TAerrorMessage = nullptr;
  QPushButton* PBemail = nullptr;
  QPushButton* PBklembord = nullptr;
  QPushButton* PBok = nullptr;

  void Event_Open(QWidget* mainWindow);
  void PBemail_Action();
  void PBok_Action();
  void PBklembord_Action();

  // The mailto: link of the text as it stands in the text area.
  QString mailLink() const;

 private:
  Desktop& desktop_;
};

// The MT940 reader's messages (CAMTMT940::sERROR), read-only, with a copy button.
class WindowError : public SmallDialog {
  Q_OBJECT
 public:
  explicit WindowError(QWidget* mainWindow);

  QPlainTextEdit* TFerror = nullptr;
  QPushButton* PBok = nullptr;
  QPushButton* PBklembord = nullptr;

  void Event_Open(QWidget* mainWindow);
  void PBok_Action();
  void PBklembord_Action();
};

// The announcement of a newer version beside a button to the product page; not modal.
class Updatebeschikbaar : public QWidget {
  Q_OBJECT
 public:
  Updatebeschikbaar(Desktop& desktop, QWidget* mainWindow);

  QLabel* LBnewversion = nullptr;
  QPlainTextEdit* TAupdate = nullptr;
  QPushButton* PBtowebsite = nullptr;
  QPushButton* BPannuleren = nullptr;

  void Event_Open();
  void PBtowebsite_Action();
  void BPannuleren_Action();

 private:
  Desktop& desktop_;
};

// Where a picture of w × h goes on a canvas of W × H: at its own size, centred,
// when it fits; else scaled down, proportions kept, to fill one axis and centred on
// the other. The corner is cut to whole pixels toward zero, the size is not.
QRectF FitPicture(int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight);

// A transparent area that draws one picture by FitPicture at every paint.
class LogoCanvas : public QWidget {
  Q_OBJECT
 public:
  LogoCanvas(QWidget* parent, const char* name, std::function<QPixmap()> picture);
  // When set, a rounded panel of this colour behind the picture: the product logo
  // has dark lettering that would vanish on a dark window.
  QColor backdrop;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<QPixmap()> picture_;
};

// The sentence that leads to the maker's site: reddish while the mouse is over it,
// a press opens the site.
class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit LinkLabel(QWidget* parent);
  // The text colour the label returns to when the pointer leaves it (black unless
  // the window is dark).
  QColor restingColour = Qt::black;

 signals:
  void pressed();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

// The about window: name and version in a red band, the two logos, the link to the
// maker's site, and OK, its only way out; floats beside the main window.
class info : public QWidget {
  Q_OBJECT
 public:
  info(Desktop& desktop, QWidget* mainWindow);

  QWidget* Rectangle1 = nullptr;
  QLabel* LBhead = nullptr;
  LogoCanvas* Canvas1 = nullptr;
  QPushButton* OKknop = nullptr;
  LinkLabel* Label2 = nullptr;
  LogoCanvas* Canvas2 = nullptr;

  void Event_Open(QWidget* mainWindow);
  void OKknop_Action();
  void Label2_MouseDown();

 private:
  Desktop& desktop_;
};

// The one open notice and about window, if any.
Updatebeschikbaar* OpenNewVersionNotice();
info* OpenAboutWindow();

}  // namespace tallymar::gui
