#pragma once
// Every window of the program within the room its screen offers, whatever the
// scale factor: a window that fits stays exactly as designed; one that does not
// becomes as large as the room allows and scrolls its content (a resizable window
// just may become smaller than its design). Nothing is scaled or cut off: every
// control stays reachable.
#include <QRect>
#include <QSize>
#include <initializer_list>

class QObject;
class QWidget;

namespace tallymar::gui {

// A window with a smaller arrangement of its own, which it takes on a screen too
// small for its design rather than scrolling.
class CompactArrangement {
 public:
  virtual ~CompactArrangement() = default;
  // Takes the smaller arrangement when the window then fits `room` (its frame left
  // out); false, and nothing changed, when even that does not fit.
  virtual bool arrangeCompactly(const QSize& room) = 0;
};

// Fits the top-level `window` into `room` (an available screen area, in logical
// pixels, its frame included) and moves it inside when it lies partly outside.
void FitIntoArea(QWidget* window, const QRect& room);

// The buttons that end their window (OK, Cancel, Run, and the buttons beside them in
// its bottom row): where a window of fixed size must scroll to fit its screen, they
// stay in view in a row along its bottom, outside the part that scrolls.
void KeepInButtonRow(std::initializer_list<QWidget*> buttons);

// From now on every window the program shows is grown where its texts need more room
// than designed (GrowWithText) and fitted to the available area of its screen as it
// appears. Returns the object that does it (owned by the application).
QObject* KeepWindowsOnScreen();

}  // namespace tallymar::gui
