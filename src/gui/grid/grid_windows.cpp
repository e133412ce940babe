// The program's result grids: a new window per call, over the hand-over of the caller,
// which waits until the grid has closed.
#include "gui/desktop.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/window_factory.h"

namespace tallymar::gui {

void ProgramWindows::ShowResultGrid(QWidget* parent) {
  static Desktop desktop;
  KVXWindowDetails window(*this, desktop, parent);
  window.exec();
}

}  // namespace tallymar::gui
