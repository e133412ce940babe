#pragma once
// What the statement workbook and the statement page share: the reading of stored dates, and the longest pause before the workbook's query.
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/outcome.h"
#include "store/dates.h"
#include "store/job_context.h"

namespace tallymar::exports {

// A stored date: "YYYY-MM-DD", or such a date followed by a time ("T" or a blank and
// the rest) or a time zone ("Z", "+hh:mm", "-hh:mm"). Nothing for any other text.
std::optional<CivilDate> readStoredDate(std::string_view text);

// The date a statement is dated by, as "YYYY-MM-DD": the chosen date column when it
// holds a date, else the booking date, else "" (notifications without booking dates
// are real data and still export; the opening balance is then looked up undated).
std::string statementDate(std::string_view chosen, std::string_view bookingDate);

// How long at most the workbook export holds its query phase for the job window
// to show it (1000 ms, one tick of the window's timer; without a window it does
// not wait at all). Tests shorten it.
std::chrono::milliseconds queryPause();
void setQueryPause(std::chrono::milliseconds pause);

}  // namespace tallymar::exports
