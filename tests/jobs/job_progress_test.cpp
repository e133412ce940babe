#include "jobs/job_progress.h"

#include "store/modules.h"
#include "support/test_support.h"

using namespace tallymar::jobs;

// The cases name only the fields they expect; GCC 12 warns about the others even
// in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

struct Expected {
  int text = 0;  // number of the phase text, 0: left as it is
  std::optional<std::string> rows;
  std::optional<int> bar;
  std::optional<std::string> files;
  std::optional<int> fileBar;
  std::optional<std::string> phase;
  bool close = false;
  int64_t wait = 0;
  bool messages = false;
};

JobSnapshot state(const char* action, const char* code, const char* phase, bool done, int64_t current,
                  int64_t total, WorkerState worker = WorkerState::Running) {
  JobSnapshot s;
  s.action = action;
  s.formatCode = code;
  s.phase = phase;
  s.done = done;
  s.current = current;
  s.total = total;
  s.fileCurrent = 2;
  s.fileCount = 5;
  s.worker = worker;
  return s;
}

}  // namespace

TEST(JobTimer, TickFollowsTheJobState) {
  RIVIruFUNCT::InitialiseModules();
  ASSERT_TRUE(RIVIruFUNCT::LoadTexts("NL"));
  const WorkerState finished = WorkerState::Finished;
  JobSnapshot withMessages = state("READ", "20", "FINISH", true, 3, 3, finished);
  withMessages.readerMessages = true;
  // A refused MT940 file: the job stops, and the reader's reasons are its own.
  JobSnapshot refused = state("READ", "20", "TRAN", false, 3, 9, WorkerState::Stopped);
  refused.readerMessages = true;
  JobSnapshot unrecognisedAfterMessages = state("READ", "00", "", true, 0, 0, finished);
  unrecognisedAfterMessages.readerMessages = true;

  struct Case {
    const char* label;
    JobSnapshot s;
    Expected e;
  };
  const Case cases[] = {
      {"file handed to its reader", state("READ", "10", "START", false, 9, 9),
       {.text = 300, .rows = "0 / 0", .bar = 0, .files = "2 / 5", .fileBar = 40}},
      {"CAMT rows without entry counts", state("READ", "10", "TRAN", false, 37, 0),
       {.text = 301, .rows = "37 / 0", .bar = 0, .files = "2 / 5", .fileBar = 40}},
      {"MT940 rows", state("READ", "20", "TRAN", false, 5, 20),
       {.text = 303, .rows = "5 / 20", .bar = 25, .files = "2 / 5", .fileBar = 40}},
      {"more rows than announced", state("READ", "11", "TRAN", false, 30, 20),
       {.text = 301, .rows = "30 / 20", .bar = 100, .files = "2 / 5", .fileBar = 40}},
      {"file done, more to come", state("READ", "30", "TRAN", true, 250, 250),
       {.text = 302, .rows = "250 / 250", .bar = 100, .files = "2 / 5", .fileBar = 40, .phase = "FINISH"}},
      {"finish seen while the worker goes on", state("READ", "10", "FINISH", true, 4, 4),
       {.text = 302, .rows = "4 / 4", .bar = 100, .files = "2 / 5", .fileBar = 40, .phase = "FINISH"}},
      {"job done", withMessages, {.phase = "", .close = true, .wait = 1000, .messages = true}},
      {"unrecognised file between others", state("READ", "00", "START", false, 0, 0),
       {.files = "2 / 5", .fileBar = 40}},
      {"unrecognised last file", state("READ", "00", "", true, 0, 0, finished),
       {.files = "2 / 5", .fileBar = 40, .phase = "", .close = true, .wait = 2000}},
      {"workbook headings", state("WRITE", "95", "HEAD", false, 0, 0), {.text = 304, .rows = "0 / 0", .bar = 0}},
      {"workbook query", state("WRITE", "95", "SQL", false, 0, 0), {.text = 305, .rows = "0 / 0", .bar = 0}},
      {"export rows", state("WRITE", "10", "TRAN", false, 3, 12), {.text = 306, .rows = "3 / 12", .bar = 25}},
      {"export before its first phase", state("WRITE", "96", "", false, 0, 0), {}},
      {"export done", state("WRITE", "96", "TRAN", true, 12, 12),
       {.text = 302, .rows = "12 / 12", .bar = 100, .phase = "FINISH"}},
      {"failed or cancelled", state("READ", "10", "TRAN", false, 3, 9, WorkerState::Stopped),
       {.phase = "", .close = true}},
      {"refused with reader messages", refused, {.phase = "", .close = true, .messages = true}},
      {"unrecognised last file after reader messages", unrecognisedAfterMessages,
       {.files = "2 / 5", .fileBar = 40, .phase = "", .close = true, .wait = 2000, .messages = true}},
      {"nothing was read", state("READ", "", "", false, 0, 0, finished),
       {.files = "2 / 5", .fileBar = 40, .phase = "", .close = true}},
      {"no action", state("", "10", "", false, 0, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TimerTick t = JobTimerTick(c.s);
    EXPECT_EQ(t.phaseText, c.e.text ? std::optional<std::string>(RIVIruFUNCT::Tekst(c.e.text)) : std::nullopt);
    EXPECT_EQ(t.rowCounter, c.e.rows);
    EXPECT_EQ(t.rowBar, c.e.bar);
    EXPECT_EQ(t.redrawRowBar, c.e.phase == "FINISH");
    EXPECT_EQ(t.fileCounter, c.e.files);
    EXPECT_EQ(t.fileBar, c.e.fileBar);
    EXPECT_EQ(t.newPhase, c.e.phase);
    EXPECT_EQ(t.closeWindow, c.e.close);
    EXPECT_EQ(t.stopTimer, c.e.close);
    EXPECT_EQ(t.waitMilliseconds, c.e.wait);
    EXPECT_EQ(t.showReaderMessages, c.e.messages);
  }
  EXPECT_NE(RIVIruFUNCT::Tekst(300), RIVIruFUNCT::Tekst(302));
}

TEST(JobTimer, ReadsTheSharedJobState) {
  RIVIruFUNCT::InitialiseModules();
  CAMTMT940::sBANKactie = std::string("READ");
  CAMTMT940::sBANKtype = std::string("21");
  CAMTMT940::sBANKstatus = std::string("TRAN");
  CAMTMT940::bBANKklaar = true;
  CAMTMT940::iBANKcurrent = 7;
  CAMTMT940::iBANKtotal = 8;
  CAMTMT940::iBANKfileCurrent = 1;
  CAMTMT940::iBANKfileCount = 3;
  CAMTMT940::sERROR = std::string("line 4: no balance");
  JobSnapshot s = CurrentJobState(WorkerState::Finished);
  EXPECT_EQ(s.action + "|" + s.formatCode + "|" + s.phase, "READ|21|TRAN");
  EXPECT_TRUE(s.done);
  EXPECT_EQ(std::vector<int64_t>({s.current, s.total, s.fileCurrent, s.fileCount}), std::vector<int64_t>({7, 8, 1, 3}));
  EXPECT_TRUE(s.readerMessages);
  EXPECT_EQ(s.worker, WorkerState::Finished);
}
