// The Analyse menu's smart-filter command.
#include <memory>

#include "filters/filter_definition.h"
#include "gui/desktop.h"
#include "gui/filter/filter_dialog.h"
#include "gui/window_factory.h"
#include "store/modules.h"

namespace tallymar::gui {

void ProgramWindows::ShowSmartFilter(QWidget* mainWindow) {
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>();
  Desktop desktop;
  {
    FilterDialog dialog(*this, desktop, mainWindow);
    dialog.exec();
  }
  if (filters::opensResultGrid(RIVIruFUNCT::Dshare.get())) {
    RIVIruFUNCT::sInstruct = "1";
    ShowResultGrid(mainWindow);
  }
}

}  // namespace tallymar::gui
