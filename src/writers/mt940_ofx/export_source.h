#pragma once
// What the MT940 and OFX exports share: the start of the rows with their progress,
// and (through the headers below) the scope bound as SQL parameters, the rows in
// statement order and the output file.
#include <filesystem>

#include "platform/outcome.h"
#include "store/db.h"
#include "store/job_context.h"
#include "store/row_scope.h"
#include "writers/mt940_ofx/export_output.h"
#include "writers/mt940_ofx/export_rows.h"

namespace tallymar::writers {

// A failure that ends an export is a tallymar::Failure: an I/O failure of the
// output file (io() set), or a fault in the data (database error, a date that is
// not a date, an unreadable scope).

// Throws tallymar::Cancelled once the job is cancelled; the export stops and
// writes nothing.
void checkCancel(const tallymar::JobContext& job = tallymar::CurrentJob());

// Prepares the connection and binds the job's scope for its date kind (a tallymar::Failure when its
// text could not be read), and sets the progress to the phase "TRAN" at row 0 of
// the rows in scope.
BoundScope startRows(tallymar::db::Connection& db, const tallymar::Job& work);

}  // namespace tallymar::writers
