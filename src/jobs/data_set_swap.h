#pragma once
// The data set an import replaces: the previous one is kept aside, byte for byte,
// until the import has succeeded, and put back when it failed, was cancelled or
// was killed before its end. Every step runs under the data folder's lock and acts
// in the folder that lock was taken in, held by what it is, not by its name: no
// step makes a folder under the data folder's old name. Renamed, moved or removed
// before the import has read everything, the folder fails the run, which says so;
// renamed at its last step (the keep), it is followed, and keeps the new data set
// under its new name.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/outcome.h"

class CAMTMT940class;

namespace tallymar::jobs {

// What became of the data folder of a run once its name no longer names it:
// renamed or moved (to `now`, where known), or removed (a move to another file
// system copies it and removes it).
struct DataFolderChange {
  std::filesystem::path was;  // the data folder as the program names it
  std::filesystem::path now;
  bool removed = false;
};

// Replaces the data set (RIVIruFUNCT::DataSetFile(), also put in facade.fDatabase)
// by a new empty one; the previous one is kept aside until the import ends
// (KeepFreshDataSet or RestorePreviousDataSet). It is made in the folder the run
// began in (the one its lock holds, else the data folder as named now), never by
// the folder's name: when that name no longer names that folder, before the data
// set is made or while it is, nothing is made under the old name, the previous data
// set is back in its folder and the result is DataFolderChangedFailure; where
// `changed` is given, what became of the folder is put there and the failure is
// left to the caller to report. Any other failure is reported: the engine's message
// is added to the error report with the error flag set, the previous data set is
// back in place, and the result is that failure.
tallymar::Outcome CreateFreshDataSet(CAMTMT940class& facade, std::optional<DataFolderChange>* changed = nullptr);
// The import completed: the previous data set kept aside is removed. When it cannot
// be (the folder refuses it), the previous data set is put back (or, where the
// folder refuses that too, left aside for the next run to put back), and the
// result is that failure, reported in the error report with the error flag set:
// never a run that says it is done and then gives the previous data set back. A
// folder renamed meanwhile is followed: it keeps the new data set under its new
// name. A folder removed meanwhile, or moved to another file system (its copy
// holds the previous data set aside, which the next start there puts back), fails
// it as DataFolderChangedFailure, reported unless `changed` is given, which then
// says what became of the folder.
tallymar::Outcome KeepFreshDataSet(std::optional<DataFolderChange>* changed = nullptr);
// The import failed or was cancelled: the previous data set is put back as it was
// (or, when there was none, the new one removed).
void RestorePreviousDataSet();
// Puts back a previous data set that an interrupted run (killed before it ended)
// left aside (or, when there was none, removes the one that run began), and removes
// the temporary files of such runs from the data folder, and the name of a
// messages' scratch file they left in the temporary folder (NoteList).
// Called at the start of every run and job, under the data folder's lock, in the
// folder that lock holds. What became of that folder when the data folder's name
// no longer names it: the run then stops, saying so, as it would later on.
std::optional<DataFolderChange> RecoverInterruptedRun();

// The change of the data folder since the run began in it (the folder an import's
// data set aside lies in, else the one the run's lock holds); nothing while its
// name still names it, or when no run holds a folder.
std::optional<DataFolderChange> DataFolderChanged();
// The failure of a run whose data folder changed under it: what became of the
// folder, named, with what to do, in the words of the error report.
tallymar::Outcome DataFolderChangedFailure(const DataFolderChange& change);
// The same for the command line's last line: "the data folder ... was renamed or
// moved to ...".
std::string DataFolderChangedText(const DataFolderChange& change);

// The steps of the swap where a test changes the data folder: as a run recovers
// what an interrupted one left, as a fresh data set is begun (before anything is
// put aside), once the previous data set is aside (before the fresh one is made),
// and as the import keeps the fresh one (before the previous one goes).
enum class SwapStep { Recovering, Beginning, Aside, Keeping };
// What every swap of this process is told at its steps; an empty function ends that.
void SetSwapStepsForTesting(std::function<void(SwapStep)> step);

// True when the data set holds at least one row of Transactions or Balansen: a run
// that stored neither read nothing, and keeps the data set it replaced.
bool DataSetHoldsAnything();

// Where the previous data set lies while an import builds a new one in its place;
// an export may never write there.
std::filesystem::path PreviousDataSetFile();

}  // namespace tallymar::jobs
