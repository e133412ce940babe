/*
 * Loads a plain result list into the shared hand-over values, or returns them all to their
 * starting state.
 */
#include "gui/hand_over.h"

#include "analyses/pelterix.h"
#include "grid/row_source.h"

namespace RIVIruFUNCT {

void HandOver(const Pelterix::ResultList& result) {
  Dshare = result.Dshare ? result.Dshare : std::make_shared<Dataset>();
  // A row source left from an earlier list would otherwise be paired with this one.
  DshareRows.reset();
  sWindowName = result.sWindowName;
  sInstruct = "1";
}

void ResetHandOver() {
  using namespace CAMTMT940;
  // Goes through pointers because atomics cannot be copied into the list.
  for (auto* v : {&iBANKSCRxtop, &iBANKSCRytop, &iBANKSCRwidth, &iBANKSCRheight}) *v = 0;
  sERROR = std::string();
  Dshare.reset();
  DshareRows.reset();
  sWindowName.clear();
  sInstruct.clear();
  sExtraInfo.clear();
  sSHARE.clear();
  sVALUE.clear();
  Fshare.clear();
  iTaskprogressBar = 0;
}

}  // namespace RIVIruFUNCT
