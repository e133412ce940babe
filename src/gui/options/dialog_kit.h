#pragma once
// What the small dialogs share: a fixed-size modal dialog whose buttons neither
// Return nor Escape presses and which Escape does not close, controls placed at their
// layout position, the UI texts, and the placement centred over the main window.
#include <QDialog>
#include <QRect>
#include <QString>
#include <string>

#include "options/option_values.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace tallymar::gui {

// UI text `number` of the language in force.
QString uiText(int number);
// Sets `caption` on a label or button unless the text table holds nothing for it,
// so the layout's caption stands when the language file lacks the number.
void setCaption(QLabel* label, int number);
void setCaption(QPushButton* button, int number);

// A text with CR LF line ends as a text area takes it (one line end per line).
QString shownText(const std::string& text);

// The program's main window for a window opened from `from` (itself, an ancestor,
// or the top-level "Hoofdscherm"); `from` itself when there is none.
QWidget* mainWindowOf(QWidget* from);
// Puts `window`'s content area centred over the main window's content area, with the
// dialog's own rule for an edge that comes out negative.
void placeOverMainWindow(QWidget* window, QWidget* from, tallymar::options::NegativeEdge negative);

// A modal dialog of fixed size with a title bar (and a close box when asked). None
// of its buttons is a cancel button: Escape leaves it open.
class SmallDialog : public QDialog {
  Q_OBJECT
 public:
  SmallDialog(QWidget* parent, const char* name, int width, int height, bool closeBox);

 protected:
  QPushButton* button(const char* name, const QString& caption, QRect geometry);
  QLabel* label(const char* name, const QString& caption, QRect geometry, bool wrap = false);
  QRadioButton* radio(QWidget* parent, const char* name, const QString& caption, QRect geometry);
};

// A push button that neither Return nor Escape presses.
QPushButton* plainButton(QWidget* parent, const char* name, const QString& caption, QRect geometry);

}  // namespace tallymar::gui
