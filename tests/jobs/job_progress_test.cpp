/*
 * Checks what the progress window is told to show at a timer tick, given a snapshot of a running,
 * finished or stopped job. Snapshots built by state() and withBytes() go through JobTimerTick, and
 * the result is compared field by field with an Expected. Two smaller tests cover the text of the
 * row counter and the step before the tick, in which JobState turns a JobContext into a snapshot.
 */
#include "jobs/job_progress.h"

#include <tuple>

#include "jobs/format_registry.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/test_support.h"

using namespace tallymar::jobs;
namespace codes = tallymar::jobs::codes;

// The cases name only the fields they expect; GCC 12 warns about the others even
// in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A case states only what the tick should set. A field left out must be unset in the tick as well,
// so an unwanted update fails the case. An empty string is not the same as unset: rows = ""
// expects the tick to hand over an empty counter, no value expects it to hand over none.
struct Expected {
  int text = 0;  // number of the phase text, 0: left as it is
  std::optional<std::string> rows;
  std::optional<int> bar;
  bool busy = false;  // the row bar runs to and fro
  std::optional<std::string> files;
  std::optional<int> fileBar;
  bool fileBusy = false;
  // "FINISH" once a file is done while the worker still runs, "" whenever the window closes, and
  // unset in the other cases.
  std::optional<std::string> phase;
  bool redraw = false;
  bool close = false;
  bool messages = false;
};

// Any action but "WRITE", the empty one included, is given the place of an import's second file.
// The byte counts keep their defaults unless withBytes() sets them.
JobSnapshot state(const char* action, const char* code, const char* phase, bool done, int64_t current, int64_t total,
                  WorkerState worker = WorkerState::Running) {
  JobSnapshot s;
  s.action = action;
  s.formatCode = code;
  s.phase = phase;
  s.done = done;
  s.current = current;
  s.total = total;
  // The second of five files of an import; an export's one output file.
  const bool exporting = std::string(action) == "WRITE";
  // The place among the files fixes the file bar's start. With one of five files behind it the
  // second starts at 20 and has 20 points of its own, so 5 of 20 rows (25%) gives 20 + 5 = 25. An
  // export's single file has the whole bar: 3 of 12 rows gives 25.
  s.fileCurrent = exporting ? 1 : 2;
  s.fileCount = exporting ? 1 : 5;
  s.worker = worker;
  return s;
}

// Where bytes are known they are expected to drive both bars ahead of the rows: 600 of 1200 bytes
// gives a row bar of 50 and a file bar of 20 + 10 = 30, although the counter reads 40 / 40.
JobSnapshot withBytes(JobSnapshot s, int64_t read, int64_t size) {
  s.bytesRead = read;
  s.bytesTotal = size;
  return s;
}

}  // namespace

TEST(JobTimer, TickFollowsTheJobState) {
  RIVIruFUNCT::InitialiseModules();
  // The expected phase texts are looked up by number, so a language that fails to load ends the
  // test here instead of letting the comparisons run without texts.
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
  const WorkerState finished = WorkerState::Finished;
  // The finished worker is what closes the window here. The case with the same done flag and
  // "FINISH" phase but a running worker expects no close.
  JobSnapshot withMessages = state("READ", codes::kMt940, "FINISH", true, 3, 3, finished);
  withMessages.readerMessages = true;
  // A refused MT940 file: the job stops, and the reader's reasons are its own.
  JobSnapshot refused = state("READ", codes::kMt940, "TRAN", false, 3, 9, WorkerState::Stopped);
  refused.readerMessages = true;
  JobSnapshot unrecognisedAfterMessages = state("READ", tallymar::jobs::kNotAFormat.data(), "", true, 0, 0, finished);
  unrecognisedAfterMessages.readerMessages = true;
  JobSnapshot onlyFile = state("READ", codes::kMt940, "START", false, 0, 0);
  // With a single file there is no earlier one to count, so the file bar is expected to be busy
  // instead of starting at 20.
  onlyFile.fileCurrent = onlyFile.fileCount = 1;

  struct Case {
    const char* label;
    JobSnapshot s;
    Expected e;
  };
  // The file bar of the second of five files runs from 20 to 40 as it is read.
  const Case cases[] = {
      // Nothing to count yet: what is being done, no "0", and bars that run to and
      // fro where they have nothing to measure.
      {"file handed to its reader",
       state("READ", codes::kCamt053, "START", false, 9, 9),
       {.text = 300, .rows = "", .busy = true, .files = "2 / 5", .fileBar = 20}},
      {"the only file handed to its reader (the MT940 reader's first pass)",
       onlyFile,
       {.text = 300, .rows = "", .busy = true, .files = "1 / 1", .fileBusy = true}},
      {"CAMT rows without entry counts",
       state("READ", codes::kCamt053, "TRAN", false, 37, 0),
       {.text = 301, .rows = "37", .bar = 0, .files = "2 / 5", .fileBar = 20}},
      {"CAMT rows without entry counts, a quarter of the file read",
       withBytes(state("READ", codes::kCamt053, "TRAN", false, 37, 0), 300, 1200),
       {.text = 301, .rows = "37", .bar = 25, .files = "2 / 5", .fileBar = 25}},
      {"the bytes read tell more than the entry counts of a first statement",
       withBytes(state("READ", codes::kCamt053, "TRAN", false, 40, 40), 600, 1200),
       {.text = 301, .rows = "40 / 40", .bar = 50, .files = "2 / 5", .fileBar = 30}},
      {"MT940 rows",
       state("READ", codes::kMt940, "TRAN", false, 5, 20),
       {.text = 303, .rows = "5 / 20", .bar = 25, .files = "2 / 5", .fileBar = 25}},
      {"more rows than announced",
       state("READ", codes::kOfx, "TRAN", false, 30, 20),
       {.text = 301, .rows = "30", .bar = 0, .files = "2 / 5", .fileBar = 20}},
      {"file done, more to come",
       state("READ", codes::kCoda, "TRAN", true, 250, 250),
       {.text = 302,
        .rows = "250 / 250",
        .bar = 100,
        .files = "2 / 5",
        .fileBar = 40,
        .phase = "FINISH",
        .redraw = true}},
      {"file without entry counts done",
       state("READ", codes::kCamt053, "TRAN", true, 83840, 0),
       {.text = 302,
        .rows = "83840 / 83840",
        .bar = 100,
        .files = "2 / 5",
        .fileBar = 40,
        .phase = "FINISH",
        .redraw = true}},
      {"finish seen while the worker goes on",
       state("READ", codes::kCamt053, "FINISH", true, 4, 4),
       {.text = 302, .rows = "4 / 4", .bar = 100, .files = "2 / 5", .fileBar = 40, .phase = "FINISH", .redraw = true}},
      {"job done: shown, closed at once, messages after",
       withMessages,
       {.text = 302,
        .rows = "3 / 3",
        .bar = 100,
        .files = "2 / 5",
        .fileBar = 40,
        .phase = "",
        .redraw = true,
        .close = true,
        .messages = true}},
      {"unrecognised file between others",
       state("READ", tallymar::jobs::kNotAFormat.data(), "START", false, 0, 0),
       {.files = "2 / 5", .fileBar = 40}},
      {"unrecognised last file after reader messages",
       unrecognisedAfterMessages,
       {.files = "2 / 5", .fileBar = 40, .phase = "", .close = true, .messages = true}},
      {"workbook headings",
       state("WRITE", codes::kWorkbook, "HEAD", false, 0, 0),
       {.text = 304, .rows = "", .busy = true, .files = "1 / 1", .fileBusy = true}},
      {"workbook query",
       state("WRITE", codes::kWorkbook, "SQL", false, 0, 0),
       {.text = 305, .rows = "", .busy = true, .files = "1 / 1", .fileBusy = true}},
      {"export counted, its rows being sorted before the first is written",
       state("WRITE", codes::kMt940, "TRAN", false, 0, 2000000),
       {.text = 305, .rows = "", .busy = true, .files = "1 / 1", .fileBusy = true}},
      {"export rows",
       state("WRITE", codes::kCamt053, "TRAN", false, 3, 12),
       {.text = 306, .rows = "3 / 12", .bar = 25, .files = "1 / 1", .fileBar = 25}},
      {"export before its first phase",
       state("WRITE", codes::kHtml, "", false, 0, 0),
       {.text = 300, .rows = "", .busy = true, .files = "1 / 1", .fileBusy = true}},
      {"export done",
       state("WRITE", codes::kHtml, "TRAN", true, 12, 12),
       {.text = 302,
        .rows = "12 / 12",
        .bar = 100,
        .files = "1 / 1",
        .fileBar = 100,
        .phase = "FINISH",
        .redraw = true}},
      {"failed or cancelled",
       state("READ", codes::kCamt053, "TRAN", false, 3, 9, WorkerState::Stopped),
       {.phase = "", .close = true}},
      {"refused with reader messages", refused, {.phase = "", .close = true, .messages = true}},
      {"nothing was read",
       state("READ", "", "", false, 0, 0, finished),
       {.files = "2 / 5", .fileBar = 40, .phase = "", .close = true}},
      {"no action", state("", codes::kCamt053, "", false, 0, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TimerTick t = JobTimerTick(c.s);
    // Number 0 stands for no text and becomes an unset optional. Any other number is compared as
    // the loaded text, so the case table does not depend on the wording.
    EXPECT_EQ(t.phaseText, c.e.text ? std::optional<std::string>(RIVIruFUNCT::Tekst(c.e.text)) : std::nullopt);
    EXPECT_EQ(t.rowCounter, c.e.rows);
    EXPECT_EQ(t.rowBar, c.e.bar);
    EXPECT_EQ(t.rowBarBusy, c.e.busy);
    EXPECT_EQ(t.redrawRowBar, c.e.redraw);
    EXPECT_EQ(t.fileCounter, c.e.files);
    EXPECT_EQ(t.fileBar, c.e.fileBar);
    EXPECT_EQ(t.fileBarBusy, c.e.fileBusy);
    EXPECT_EQ(t.newPhase, c.e.phase);
    EXPECT_EQ(t.closeWindow, c.e.close);
    // Has no expectation of its own: the timer must stop in exactly the cases that close the
    // window.
    EXPECT_EQ(t.stopTimer, c.e.close);
    EXPECT_EQ(t.showReaderMessages, c.e.messages);
    // No counter ever shows a total of 0.
    for (const auto& counter : {t.rowCounter, t.fileCounter}) {
      // An unset counter has no text to test. The space and slash in the pattern matter: "5 / 20"
      // also ends in 0 but does not match.
      if (counter) {
        EXPECT_FALSE(counter->ends_with(" / 0")) << *counter;
      }
    }
  }
  // If both numbers gave the same text, the comparisons above could not tell a file being started
  // from one that is done.
  EXPECT_NE(RIVIruFUNCT::Tekst(300), RIVIruFUNCT::Tekst(302));
}

// The total is shown only when it is above zero and not below the count: 20 of 20 keeps it, while
// 30 of 20, 37 of 0 and 4 of -1 show the count alone. Zero rows give "0" here; it is the tick that
// is expected to replace this with an empty counter.
TEST(JobTimer, RowCounterShowsATotalOnlyWhereItHolds) {
  const std::tuple<int64_t, int64_t, std::string> cases[] = {{0, 0, "0"},         {37, 0, "37"},  {5, 20, "5 / 20"},
                                                             {20, 20, "20 / 20"}, {30, 20, "30"}, {4, -1, "4"}};
  for (const auto& [count, total, shown] : cases)
    EXPECT_EQ(RowCounterText(count, total), shown) << count << "/" << total;
}

TEST(JobTimer, ReadsTheJobsOwnContext) {
  RIVIruFUNCT::InitialiseModules();
  // The program state says something else: the timer reads the job's context only.
  CAMTMT940::sBANKactie = std::string("WRITE");
  CAMTMT940::sBANKtype = std::string(codes::kCamt053);
  tallymar::JobContext job;
  // The file number, file count and format code differ from the program state set above, so a
  // value taken from the wrong source shows up in the checks below.
  job.file(1, 3, std::string(codes::kMt942));
  job.phase("TRAN");
  job.finished();
  job.progress(7);
  job.total(8);
  // The size is twice the bytes read, so the check below also fails if the two are swapped: 8192 *
  // 2 is not 4096.
  job.fileSize(8192);
  job.bytesRead(4096);
  // One note is enough to set the snapshot's readerMessages, which is a flag and does not carry
  // the text.
  job.note("line 4: no balance");
  JobSnapshot s = JobState("READ", job, WorkerState::Finished);
  EXPECT_EQ(s.action + "|" + s.formatCode + "|" + s.phase, "READ|21|TRAN");
  EXPECT_TRUE(s.done);
  // The four numbers are all different, so a mix-up between any two fields breaks the comparison.
  EXPECT_EQ(std::vector<int64_t>({s.current, s.total, s.fileCurrent, s.fileCount}), std::vector<int64_t>({7, 8, 1, 3}));
  EXPECT_EQ(s.bytesRead * 2, s.bytesTotal);
  EXPECT_TRUE(s.readerMessages);
  // The worker state, like the action, is handed to JobState as an argument and must come back
  // unchanged.
  EXPECT_EQ(s.worker, WorkerState::Finished);
}
