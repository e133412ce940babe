#pragma once
// The data set an import replaces: the previous one is kept aside, byte for byte,
// until the import has succeeded, and put back when it failed, was cancelled or
// was killed before its end. Every step runs under the data folder's lock. From the
// fresh data set's making until it is kept or the previous one put back, the data
// folder is held by what it is, not by its name: those steps act on that folder
// whatever name it has been given meanwhile (renamed, moved).
#include <filesystem>
#include <optional>
#include <string>

#include "platform/outcome.h"

class CAMTMT940class;

namespace tallymar::jobs {

// Replaces the data set (RIVIruFUNCT::DataSetFile(), also put in facade.fDatabase)
// by a new empty one; the previous one is kept aside until the import ends
// (KeepFreshDataSet or RestorePreviousDataSet). When that fails, the engine's
// message is added to the error report with the error flag set, the previous data
// set is back in place, and the result is that failure.
tallymar::Outcome CreateFreshDataSet(CAMTMT940class& facade);
// The import completed: the previous data set kept aside is removed. When it cannot
// be (the folder refuses it), the previous data set is put back (or, where the
// folder refuses that too, left aside for the next run to put back), and the
// result is that failure, reported in the error report with the error flag set:
// never a run that says it is done and then gives the previous data set back.
tallymar::Outcome KeepFreshDataSet();
// The import failed or was cancelled: the previous data set is put back as it was
// (or, when there was none, the new one removed).
void RestorePreviousDataSet();
// Puts back a previous data set that an interrupted run (killed before it ended)
// left aside (or, when there was none, removes the one that run began), and removes
// the temporary files of such runs from the data folder, and the name of a
// messages' scratch file they left in the temporary folder (NoteList).
// Called at the start of every run and job, under the data folder's lock.
void RecoverInterruptedRun();

// What became of the data folder of an import's fresh data set once its name no
// longer names it: renamed or moved (to `now`, where known), or removed.
struct DataFolderChange {
  std::filesystem::path was;  // the data folder as the program names it
  std::filesystem::path now;
  bool removed = false;
};
// The change of the data folder since the fresh data set was begun in it; nothing
// while its name still names it, or when no import has a data set aside.
std::optional<DataFolderChange> DataFolderChanged();
// The failure of an import whose data folder changed under it: what became of the
// folder, named, with what to do, in the words of the error report.
tallymar::Outcome DataFolderChangedFailure(const DataFolderChange& change);
// The same for the command line's last line: "the data folder ... was renamed or
// moved to ...".
std::string DataFolderChangedText(const DataFolderChange& change);

// True when the data set holds at least one row of Transactions or Balansen: a run
// that stored neither read nothing, and keeps the data set it replaced.
bool DataSetHoldsAnything();

// Where the previous data set lies while an import builds a new one in its place;
// an export may never write there.
std::filesystem::path PreviousDataSetFile();

}  // namespace tallymar::jobs
