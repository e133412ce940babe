#pragma once
// The window hand-over: what one window leaves for the next it opens, or a dialog
// for its caller, under the names the modules give them. Every window runs on the
// user-interface thread, so a value is written just before the window that reads
// it opens (or just after the dialog that writes it closes), and nothing else
// touches it meanwhile. Nothing below the windows sees these: an analysis or a
// query returns its result to the window that asked for it, which hands it on here.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "store/values/grid_dataset.h"
#include "store/values/shared.h"

namespace Pelterix {
struct ResultList;
}
namespace tallymar::grid {
class RowSource;
}

namespace CAMTMT940 {

// The main window's frame when it started a job (left, top, width, height), over
// which the job window centres itself. Written by PrepareInteractiveJob (the main
// window's open and save); read by the job window (StatusBANK) as it opens.
inline std::atomic<int64_t> iBANKSCRxtop{0};
inline std::atomic<int64_t> iBANKSCRytop{0};
inline std::atomic<int64_t> iBANKSCRwidth{0};
inline std::atomic<int64_t> iBANKSCRheight{0};
// The reader messages of the job that just ended, handed from the job window
// (StatusBANK, which takes them from its job's context) to the message window
// (WindowError, which gives them CR LF line ends and shows them); or the notices of
// the task that just finished, handed from the task window alike.
inline tallymar::Shared<std::string> sERROR;

}  // namespace CAMTMT940

namespace RIVIruFUNCT {

// The list the next result grid shows, or the task window exports. Written by the
// analyse commands, the grid's drill-downs and quick filters, the filter dialog and
// the task window (a filter query's result); read by the result grid
// (KVXWindowDetails) as it opens and by the task window's export.
inline std::shared_ptr<Dataset> Dshare;
// Where the list of the next result grid, or of the task window's export, keeps its
// rows when they are read from the data set as they are shown (the transaction list
// and what its grid derives): Dshare then holds its heads and its number of rows
// alone. Written beside Dshare by whoever hands such a list over; taken and cleared
// by the grid as it opens, and read by the task window's export. Empty otherwise.
inline std::shared_ptr<tallymar::grid::RowSource> DshareRows;
// The title of the next result grid or chart window. Written by whoever opens one
// (the analyse commands, the drill-downs, the filter dialog, the chart commands);
// read by KVXWindowDetails and BANKWindowGraphic as they open.
inline std::string sWindowName;
// What the next grid or chart window opens as ("1": the list in Dshare; a chart's
// mode otherwise). Written beside sWindowName; read by the same windows.
inline std::string sInstruct;
// The note an analysis gave with its list (a verdict, or why the list is empty),
// for the next grid or chart window. Written by the analyse commands; read and
// cleared by the window that shows it.
inline std::string sExtraInfo;
// A dialog's question for it, or its answer for its caller (a prompt, a saved
// filter's definition, the duplicate search's settings, "OK"). Written and read by
// the dialogs and their callers only.
inline std::string sSHARE;
// The value the one-line input dialog starts with. Written by its callers; read and
// cleared by the dialog (KVXtextInputWindow).
inline std::string sVALUE;
// The file a grid's export writes. Written by the result grid; read by the task
// window's export.
inline std::filesystem::path Fshare;
// Which task the task window runs (1 the filter query, 2 a grid's export). Written
// by the filter dialog and the result grid; read by the task window as it opens.
inline std::atomic<int64_t> iTaskprogressBar{0};

// Puts a result list into the hand-over of the next result window: Dshare (an
// empty list when it has none), sWindowName, and "1" (plain list) in sInstruct.
void HandOver(const Pelterix::ResultList& result);

// Gives every value above its first value again, as the program starts with them
// (the window tests call it before each test).
void ResetHandOver();

}  // namespace RIVIruFUNCT
