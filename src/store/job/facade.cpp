/*
 * Gives a conversion job its job value and makes the data-set file and tables it works on.
 * Creating goes by fDatabase, while the balance is read from the data set Work() names; on a
 * facade made without a job that is the program state's data set. The static helpers use no member
 * of the facade.
 */
#include "store/job/facade.h"

#include <stdexcept>
#include <system_error>

#include "platform/debug.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/database/schema.h"
#include "store/dataset/balance_lookup.h"
#include "store/program/modules.h"
#include "store/values/dates.h"

namespace fs = std::filesystem;
using tallymar::db::Connection;

CAMTMT940class::CAMTMT940class(const tallymar::Job& given)
    : fFile(given.input), fDatabase(given.dataSet), given_(given) {}

tallymar::Job CAMTMT940class::Work() const {
  // A given job is returned as it was handed in, so changing fFile or fDatabase later does not
  // alter it.
  if (given_) return *given_;
  tallymar::Job work = tallymar::ProgramStateJob();
  work.input = fFile;
  return work;
}

void CAMTMT940class::CreateDatabase() {
  std::error_code ec;
  fs::path folder = fDatabase.parent_path();
  // The error code is not looked at: without the folder, the open in CreateTables fails and sets
  // sCreateError.
  if (!folder.empty() && !fs::exists(folder, ec)) fs::create_directories(folder, ec);
  CreateTables();
}

void CAMTMT940class::CreateTables() {
  sCreateError.clear();
  std::error_code ec;
  // One connection makes the file when it is missing and then its tables.
  Connection db;
  // Asked before the open, which may itself make the file and so hide the difference.
  const bool existed = fs::exists(fDatabase, ec);
  if (!db.open(fDatabase, /*create=*/!existed)) {
    if (existed) return;
    sCreateError = "Fout met aanmaken database. Fout : " + db.lastError();
    tallymar::platform::debugLog(sCreateError);
    return;
  }

  tallymar::db::createMissingTables(db, {{"Generiek", tallymar::schema::kCreateGeneriek},
                                        {"Transactions", tallymar::schema::kCreateTransactions},
                                        {"Balansen", tallymar::schema::kCreateBalansen}});
}

double CAMTMT940class::dGetSaldo(const std::string& account, const std::string& sequenceNumber,
                                 const std::string& date) {
  // Each call builds its own lookup; for many statements, keep one BalanceLookup, as the day
  // renumbering does.
  const tallymar::Job work = Work();
  return tallymar::BalanceLookup(work.dataSet, work.byValueDate).at(account, sequenceNumber, date);
}

std::string CAMTMT940class::Repeat(const std::string& text, int64_t count) { return tallymar::repeatText(text, count); }

std::string CAMTMT940class::sTabs(int64_t count) { return tallymar::sTabs(count); }

std::string CAMTMT940class::sMinusOnedayDATA(const std::string& date) {
  if (date.empty()) throw tallymar::Failure("sMinusOnedayDATA: empty date");
  // For example, 2024-03-01 gives 2024-02-29.
  auto d = tallymar::parseIsoDate(date, /*prefixOnly=*/true);
  if (!d) throw tallymar::Failure("sMinusOnedayDATA: not a date: " + date);
  return tallymar::formatIsoDate(tallymar::addDays(*d, -1));
}
