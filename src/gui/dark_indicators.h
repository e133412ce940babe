#pragma once
// The check boxes and radio buttons of a dark palette with a ring of the palette's
// text colour around them: the toolkit's own style draws their outline a shade
// darker than the window, which on a dark window all but disappears.
namespace tallymar::gui {

// Puts the ring style in place for the whole program (once; later calls do
// nothing). The palette in force stays as it is, and a light palette is drawn
// as the toolkit's own style draws it.
void UseContrastingIndicators();

}  // namespace tallymar::gui
