/*
 * Runs a job's body in a fixed order: cancel token wired in, body run, unfinished work undone,
 * fault reported, end signalled. What the body throws becomes a cancelled Outcome or a Fault,
 * which CurrentFault sorts by type.
 */
#include "store/job/job_frame.h"

#include <exception>
#include <new>
#include <optional>

#include "store/database/db.h"
#include "store/job/job_context.h"

namespace tallymar {

Fault CurrentFault() {
  try {
    // Rethrows the exception the caller is handling so the clauses below can sort it; with none in
    // flight this ends in std::terminate.
    throw;
  } catch (const Failure& e) {
    // Tested before refusal(), so a database error stays Database even when it is also a refusal.
    const auto* database = dynamic_cast<const db::Error*>(&e);
    const Fault::Kind kind = database    ? Fault::Kind::Database
                             : e.refusal() ? Fault::Kind::Refusal
                                           : Fault::Kind::Failure;
    return {kind,      e.what(),      e.number(), e.io(), e.place(), e.details(), e.hint(), e.textNumber(),
            database && database->temporaryFolder()};
  } catch (const std::bad_alloc&) {
    return {Fault::Kind::OutOfMemory, "Onvoldoende geheugen / out of memory", 0, false, {}, {}, {}, 0, false};
  } catch (const std::exception& e) {
    return {Fault::Kind::Other, e.what(), 0, false, {}, {}, {}, 0, false};
  } catch (...) {
    return {Fault::Kind::Other, "unknown failure", 0, false, {}, {}, {}, 0, false};
  }
}

Outcome RunJob(const JobFrame& frame, const std::function<Outcome()>& body) {
  if (frame.data && frame.job) frame.data->cancelWith(&frame.job->cancelToken());
  Outcome outcome = Outcome::Failed("unknown failure");
  std::optional<Fault> fault;
  try {
    outcome = body();
  } catch (const Cancelled&) {
    outcome = Outcome::Cancelled();
  } catch (const db::Error& e) {
    // An interrupted statement counts as a cancel, not a fault: no report is made.
    if (e.interrupted())
      outcome = Outcome::Cancelled();
    else
      fault = CurrentFault();
  } catch (...) {
    fault = CurrentFault();
  }
  // Also runs when the body returns an unfinished outcome without throwing, and before the fault
  // is reported.
  if (!outcome.done() && frame.abandon) frame.abandon();
  if (fault) {
    outcome = frame.fail ? frame.fail(*fault) : Outcome::Failed(fault->message, fault->place);
    if (frame.job && frame.finishOnFailure) frame.job->finished();
    return outcome;
  }
  if (frame.job && (!outcome.cancelled() || frame.finishOnCancel)) frame.job->finished();
  return outcome;
}

}  // namespace tallymar
