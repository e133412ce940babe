// The Analyse menu's smart-filter command.
#include <memory>

#include "filters/filter_definition.h"
#include "gui/desktop.h"
#include "gui/filter/filter_dialog.h"
#include "gui/hand_over.h"
#include "gui/task/analyse_commands.h"
#include "gui/window_factory.h"
#include "store/program/modules.h"

namespace tallymar::gui {

void ProgramWindows::ShowSmartFilter(QWidget* mainWindow) {
  Desktop desktop;
  // Without a data set there is nothing to filter: the message alone, no dialog.
  if (!DataSetToAnalyse(desktop, mainWindow)) return;
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>();
  RIVIruFUNCT::DshareRows.reset();
  {
    FilterDialog dialog(*this, desktop, mainWindow);
    dialog.exec();
  }
  if (filters::opensResultGrid(RIVIruFUNCT::Dshare.get())) {
    RIVIruFUNCT::sInstruct = "1";
    ShowResultGrid(mainWindow);
  }
  // The grid has taken a result's rows and let them go as it closed; a result not
  // shown lets them go here.
  RIVIruFUNCT::DshareRows.reset();
}

}  // namespace tallymar::gui
