// The program's result grids: a new window per call, over the hand-over of the caller.
#include "gui/desktop.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/window_factory.h"

namespace tallymar::gui {

void ProgramWindows::ShowResultGrid(QWidget* parent) {
  static Desktop desktop;
  auto* window = new KVXWindowDetails(*this, desktop, parent);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

}  // namespace tallymar::gui
