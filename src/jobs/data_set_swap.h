#pragma once
// The data set an import replaces: the previous one is kept aside, byte for byte,
// until the import has succeeded, and put back when it failed, was cancelled or
// was killed before its end. Every step runs under the data folder's lock.
#include <filesystem>

#include "platform/outcome.h"

class CAMTMT940class;

namespace tallymar::jobs {

// Replaces the data set (RIVIruFUNCT::DataSetFile(), also put in facade.fDatabase)
// by a new empty one; the previous one is kept aside until the import ends
// (KeepFreshDataSet or RestorePreviousDataSet). When that fails, the engine's
// message is added to the error report with the error flag set, the previous data
// set is back in place, and the result is that failure.
tallymar::Outcome CreateFreshDataSet(CAMTMT940class& facade);
// The import completed: the previous data set kept aside is removed.
void KeepFreshDataSet();
// The import failed or was cancelled: the previous data set is put back as it was
// (or, when there was none, the new one removed).
void RestorePreviousDataSet();
// Puts back a previous data set that an interrupted run (killed before it ended)
// left aside (or, when there was none, removes the one that run began), and removes
// the temporary files of such runs from the data folder, and the name of a
// messages' scratch file they left in the temporary folder (NoteList).
// Called at the start of every run and job, under the data folder's lock.
void RecoverInterruptedRun();

// True when the data set holds at least one row of Transactions or Balansen: a run
// that stored neither read nothing, and keeps the data set it replaced.
bool DataSetHoldsAnything();

// Where the previous data set lies while an import builds a new one in its place;
// an export may never write there.
std::filesystem::path PreviousDataSetFile();

}  // namespace tallymar::jobs
