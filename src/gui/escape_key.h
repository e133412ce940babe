#pragma once
// Escape in a window that has no cancel button: it presses no button and closes
// nothing, wherever the keyboard is in the window; the window is left by its own
// buttons or its close box.
class QWidget;

namespace tallymar::gui {

// From now on Escape, pressed in `window` or passed on to it by one of its controls,
// does nothing: the window keeps it from the dialog's own handling, which would
// close it.
void KeepOpenOnEscape(QWidget* window);

}  // namespace tallymar::gui
