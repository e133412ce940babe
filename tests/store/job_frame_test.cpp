// The entry frame every job runs in: what the body raised becomes the job's
// Outcome, a failed or cancelled body is undone, the job window is told the job
// ended, and an Outcome nobody filled never reads as done.
#include "store/job/job_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/database/db.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"

namespace {

using tallymar::Fault;
using tallymar::Outcome;
using tallymar::Status;

TEST(OutcomeTest, AnOutcomeNobodyFilledIsAFailure) {
  Outcome unfilled;
  EXPECT_TRUE(unfilled.failed());
  EXPECT_FALSE(unfilled.done());
  EXPECT_TRUE(Outcome::Done().done());
}

// One row of the table: a way for the body to end and what RunJob must make of it. Rows that hand
// nothing to `fail` carry Fault::Kind::Other and an empty message as fillers, which the loop never
// compares.
struct Case {
  const char* name;
  std::function<Outcome()> body;
  Status status;
  Fault::Kind kind;  // of the fault handed to `fail` (for a Failed status raised by the body)
  std::string message;
  // Whether RunJob must call the frame's `abandon`; false for the "done" row alone.
  bool undone;
};

TEST(JobFrameTest, EveryEndOfTheBodyBecomesItsOutcome) {
  // A body that only throws needs the written `-> Outcome`: its return type would otherwise be
  // deduced as void, and the lambda would not convert to std::function<Outcome()>.
  const std::vector<Case> cases = {
      {"done", [] { return Outcome::Done(); }, Status::Done, Fault::Kind::Other, "", false},
      {"unfilled", [] { return Outcome(); }, Status::Failed, Fault::Kind::Other, "", true},
      {"returned cancel", [] { return Outcome::Cancelled(); }, Status::Cancelled, Fault::Kind::Other, "", true},
      {"raised cancel", []() -> Outcome { throw tallymar::Cancelled{}; }, Status::Cancelled, Fault::Kind::Other, "",
       true},
      {"interrupted statement", []() -> Outcome { throw tallymar::db::Error("interrupted", SQLITE_INTERRUPT); },
       Status::Cancelled, Fault::Kind::Other, "", true},
      {"failure", []() -> Outcome { throw tallymar::Failure(28, "disk full", true); }, Status::Failed,
       Fault::Kind::Failure, "disk full", true},
      {"refusal", []() -> Outcome { throw tallymar::Failure::Refusal("no account"); }, Status::Failed,
       Fault::Kind::Refusal, "no account", true},
      {"database", []() -> Outcome { throw tallymar::db::Error("constraint failed", SQLITE_CONSTRAINT); },
       Status::Failed, Fault::Kind::Database, "constraint failed", true},
      {"memory", []() -> Outcome { throw std::bad_alloc(); }, Status::Failed, Fault::Kind::OutOfMemory,
       "Onvoldoende geheugen / out of memory", true},
      {"other", []() -> Outcome { throw std::runtime_error("odd"); }, Status::Failed, Fault::Kind::Other, "odd", true},
      {"not an exception", []() -> Outcome { throw 42; }, Status::Failed, Fault::Kind::Other, "unknown failure", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag stays false in each case, so a Cancelled status can only come from how the body
    // ended.
    std::atomic<bool> cancel{false};
    tallymar::JobContext job(cancel);
    // Starts the job as not ended, so that isFinished() below shows what RunJob did.
    job.unfinished();
    bool undone = false;
    std::vector<Fault> faults;
    tallymar::JobFrame frame;
    frame.job = &job;
    frame.abandon = [&] { undone = true; };
    // The prefix shows that RunJob returns the reporter's own Outcome: "disk full" must come back
    // as "reported: disk full".
    frame.fail = [&](const Fault& fault) {
      faults.push_back(fault);
      return Outcome::Failed("reported: " + fault.message, fault.place);
    };
    const Outcome outcome = tallymar::RunJob(frame, c.body);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(undone, c.undone);
    EXPECT_TRUE(job.isFinished()) << "the job window is told the job ended";
    // The "unfilled" row is Failed without anything having been raised, so no Fault reaches the
    // reporter. The name is wrapped in std::string to compare text, not pointers.
    const bool raisedFailure = c.status == Status::Failed && std::string(c.name) != "unfilled";
    // An ASSERT, because faults[0] is read below and must exist.
    ASSERT_EQ(faults.size(), raisedFailure ? 1u : 0u);
    if (raisedFailure) {
      EXPECT_EQ(faults[0].kind, c.kind);
      EXPECT_EQ(faults[0].message, c.message);
      EXPECT_EQ(outcome.message, "reported: " + c.message);
    }
  }
}

TEST(JobFrameTest, AFailureKeepsItsNumberAndPlaceWithoutAReporter) {
  tallymar::Place place;
  place.line = 7;
  // The empty frame has no job, no `abandon` and no `fail`, so the message must arrive without any
  // prefix.
  const Outcome outcome = tallymar::RunJob({}, [&]() -> Outcome { throw tallymar::Failure("bad tag", place); });
  EXPECT_TRUE(outcome.failed());
  EXPECT_EQ(outcome.message, "bad tag");
  EXPECT_EQ(outcome.place.line, 7);
}

TEST(JobFrameTest, ACancelLeftToTheRunnerDoesNotTellTheJobWindow) {
  std::atomic<bool> cancel{false};
  tallymar::JobContext job(cancel);
  job.unfinished();
  tallymar::JobFrame frame;
  frame.job = &job;
  // The cancel rows of the table above leave this field at its default and expect the job to be
  // finished.
  frame.finishOnCancel = false;
  EXPECT_TRUE(tallymar::RunJob(frame, [] { return Outcome::Cancelled(); }).cancelled());
  EXPECT_FALSE(job.isFinished());
}

TEST(JobFrameTest, TheDataSetStopsWhenTheJobIsCancelled) {
  // Set before the run starts, so the result does not hang on timing between threads.
  std::atomic<bool> cancel{true};
  tallymar::JobContext job(cancel);
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(":memory:", true));
  tallymar::JobFrame frame;
  frame.job = &job;
  // The body never looks at the flag itself; handing over the connection lets the cancel reach a
  // running statement.
  frame.data = &db;
  const Outcome outcome = tallymar::RunJob(frame, [&] {
    db.executeOrThrow(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000000) "
        "SELECT count(*) FROM n");
    // Reached only if the ten-million-row count runs to its end, which would give Done instead of
    // a cancel.
    return Outcome::Done();
  });
  EXPECT_TRUE(outcome.cancelled());
}

}  // namespace
