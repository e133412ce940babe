#include "writers/statements/export_messages.h"

#include <algorithm>
#include <utility>

#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "store/job/job_context.h"
#include "store/statements/statements.h"
#include "store/values/currency_units.h"

namespace tallymar {

namespace {

// UI texts: the source holds no balances (XXX the account, YYY the opening
// assumed), or only balances that neither open nor close a statement, or only of
// the bank's own types (the same, ZZZ those types); rows without an account (XXX
// how many); nothing to export; the name of the account of rows without one.
constexpr int64_t kTextNoBalances = 420;
constexpr int64_t kTextNoOpeningOrClosing = 430;
constexpr int64_t kTextOnlyBanksOwnTypes = 431;
constexpr int64_t kTextNoAccount = 421;
constexpr int64_t kTextNothingToExport = 422;
constexpr int64_t kTextWithoutAccount = 383;
// A statement's closing replaced (XXX the account, YYY the statement, ZZZ the bank's
// closing, VVV the one written).
constexpr int64_t kTextClosingReplaced = 433;

}  // namespace

void AssumedOpenings::note(const StatementBalances& statement, double opening, std::string_view currency) {
  if (statement.source != OpeningSource::Assumed) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, added] = byAccount_.try_emplace(
      statement.account, Opening{statement.ordinal, statement.account, opening, std::string(currency), {}});
  Opening& o = it->second;
  if (!added && statement.ordinal < o.ordinal) {
    o.ordinal = statement.ordinal;
    o.opening = opening;
    o.currency = currency;
  }
  std::vector<std::string>& types = o.types;
  // ", "-joined, each type once and none empty.
  if (!statement.otherTypes.empty())
    for (std::string& type : split(statement.otherTypes, ", "))
      if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(std::move(type));
}

void AssumedOpenings::tell(const JobContext& job) const {
  std::vector<Opening> openings;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : byAccount_) openings.push_back(entry.second);
  }
  std::sort(openings.begin(), openings.end(), [](const Opening& a, const Opening& b) { return a.ordinal < b.ordinal; });
  for (const Opening& o : openings) {
    const std::string& account = o.account;
    // A source that holds balances, though none that opens or closes a statement,
    // is told so with their types: an interim balance of a report, a bank's own.
    int64_t said = kTextNoBalances;
    if (!o.types.empty())
      said = std::none_of(o.types.begin(), o.types.end(), [](const std::string& t) { return isIsoBalanceType(t); })
                 ? kTextOnlyBanksOwnTypes
                 : kTextNoOpeningOrClosing;
    std::string text = replaceAll(job.text(said), "XXX", account.empty() ? job.text(kTextWithoutAccount) : account);
    text = replaceAll(text, "ZZZ", join(o.types, ", "));
    job.note(replaceAll(text, "YYY", unitText(o.opening, o.currency)));
  }
}

void ReplacedClosings::note(const StatementBalances& statement, std::string_view currency) {
  if (!statement.hasClosing || statement.source == OpeningSource::FromClosing ||
      statement.addsUp())
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Closing& c : closings_)
    if (c.ordinal == statement.ordinal) return;
  closings_.push_back({statement.ordinal, statement.account, statement.sequence, std::string(currency),
                       statement.storedClosing, statement.closing()});
}

void ReplacedClosings::tell(const JobContext& job) const {
  std::vector<Closing> closings;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closings = closings_;
  }
  std::sort(closings.begin(), closings.end(), [](const Closing& a, const Closing& b) { return a.ordinal < b.ordinal; });
  for (const Closing& c : closings) {
    const auto amount = [&c](double value) {
      return unitText(value, c.currency) + (c.currency.empty() ? "" : " " + c.currency);
    };
    std::string text =
        replaceAll(job.text(kTextClosingReplaced), "XXX", c.account.empty() ? job.text(kTextWithoutAccount) : c.account);
    text = replaceAll(text, "YYY", c.sequence);
    text = replaceAll(text, "ZZZ", amount(c.bank));
    job.note(replaceAll(text, "VVV", amount(c.written)));
  }
}

void WrittenStatements::add(const StatementBalances& statement) {
  ++count_;
  if (statement.account.empty()) withoutAccount_ += std::max<int64_t>(statement.rows, 1);
}

void TellExportAssumptions(const WrittenStatements& written, const AssumedOpenings& openings, const JobContext& job) {
  openings.tell(job);
  if (written.withoutAccount() > 0)
    job.note(replaceAll(job.text(kTextNoAccount), "XXX", std::to_string(written.withoutAccount())));
}

void FailNothingToExport(const JobContext& job) { throw Failure::Refusal(job.text(kTextNothingToExport)); }

void TellNothingInScope(const JobContext& job) {
  constexpr int64_t kTextNothingInScope = 441;
  job.note(job.text(kTextNothingInScope));
}

}  // namespace tallymar
