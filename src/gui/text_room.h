#pragma once
// Windows of fixed size whose controls sit at fixed places, grown where a text needs
// more room than the design gives it (a larger desktop font, a longer translation):
// the control grows to its text, the controls below it and to its right move on by
// as much, and the window grows to hold them. What fits stays exactly as designed.
#include <QSize>

class QPushButton;
class QWidget;

namespace tallymar::gui {

// The room `control`'s own text lacks, in width and height (none for a control that
// shows no text of its own, or one that fits): a push button, check box or radio
// button its caption, a label its text (a label that wraps its lines, their height
// at its width), a text field or box the height of one line, a group box its title,
// a list the width its rows said they need (NeedsWidthForRows).
QSize TextShortfall(const QWidget* control);

// The width a push button needs to show its caption whole with room either side of
// it, inside the button's frame (and its icon, where it has one); the room grows
// with the font.
int CaptionWidth(const QPushButton* button);

// A list or popup menu whose rows are texts that must be read whole (accounts,
// months) says how wide it needs to be for its widest row; TextShortfall counts that
// width as its text's.
void NeedsWidthForRows(QWidget* list, int width);

// Grows `window` (a window of fixed size without a layout, its controls placed by
// hand; any other window is left alone) until every control shows its text whole,
// keeping the window's centre where it was. Controls inside a group box are grown
// within it first. A control at the window's right edge stays at the edge, one that
// spans the window's width takes its new width. True when anything changed.
bool GrowWithText(QWidget* window);

}  // namespace tallymar::gui
