// An account's chain as banks write it, drawn from a seed (tests/support/bank_chain.h):
// 100 to 200 statements (fewer in the later variants) full of look-alikes, cut
// into downloads that overlap, span others, are given again or are written newest
// first, read in a drawn order; in MT940, CAMT.053, CODA and OFX, and beside them cumulative or
// incremental intraday reports or notifications dated the evening before; and the
// shapes that look alike otherwise (days that net to zero, stornos, an account
// switching formats, placeholder references, statements given again re-keyed or cut
// otherwise, the bank's statement of a quarter beside the daily ones). Imported as
// the window imports, every file set must give the bank's books back: each booking
// once, the bank's statements in the bank's order with their balances (where the
// files give some otherwise too, either way, what is left out named by a message),
// each statement adding up, the account ending where the bank's does, and no
// message but those that name what was read before.
//
// One test of 100 seeds for each way of writing the files, so that ctest spreads
// them. A failure names its seed, variant, downloads and order of reading, and how
// to replay it alone:
//   TALLYMAR_CHAIN_SEED=<seed>     runs that seed alone (<first>-<last>: those seeds);
//   TALLYMAR_CHAIN_FILES=<folder>  keeps each case's files in <folder>/<variant>-<seed>.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/plain_text.h"
#include "store/dataset/balance_lookup.h"
#include "support/bank_chain.h"
#include "support/error_module.h"
#include "support/test_support.h"
#include "support/window_import.h"

using namespace tallymar::test;
namespace bank = tallymar::test::bank;
namespace chain = tallymar::test::chain;

namespace {

constexpr uint32_t kSeeds = 100;

struct Variant {
  const char* name;
  chain::Recipe recipe;
};

using chain::Beside;
using chain::Extra;
using chain::Fitid;
using chain::Given;
using chain::Numbering;
constexpr bank::EntryDate kEntryDate = bank::EntryDate::Written;
// The statements of the later variants' chains: fewer, to keep the run short (the
// fewest where each statement is a file of its own), but where the bank's statement
// of a quarter stands beside more than 64 daily ones.
constexpr std::pair<size_t, size_t> kShort{20, 40}, kOneAFile{19, 24}, kLong{50, 100};

const Variant kVariants[] = {
    {"mt940_running", {'m', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing}},
    {"mt940_one_number", {'m', Numbering::OneNumber, kEntryDate, Fitid::Running, Beside::Nothing}},
    {"mt940_per_year", {'m', Numbering::PerYear, kEntryDate, Fitid::Running, Beside::Nothing}},
    {"mt940_no_entry_date", {'m', Numbering::Running, bank::EntryDate::LeftOut, Fitid::Running, Beside::Nothing}},
    {"camt053_running", {'c', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing}},
    {"camt053_one_number", {'c', Numbering::OneNumber, kEntryDate, Fitid::Running, Beside::Nothing}},
    {"camt053_per_year", {'c', Numbering::PerYear, kEntryDate, Fitid::Running, Beside::Nothing}},
    {"coda_running", {'d', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing}},
    {"coda_per_year", {'d', Numbering::PerYear, kEntryDate, Fitid::Running, Beside::Nothing}},
    {"ofx_running_fitids", {'o', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing}},
    {"ofx_own_fitids", {'o', Numbering::Running, kEntryDate, Fitid::Own, Beside::Nothing}},
    {"ofx_fitids_per_statement", {'o', Numbering::Running, kEntryDate, Fitid::PerStatement, Beside::Nothing}},
    {"ofx_fitids_per_download", {'o', Numbering::Running, kEntryDate, Fitid::PerDownload, Beside::Nothing}},
    {"mt942_intraday", {'m', Numbering::Running, kEntryDate, Fitid::Running, Beside::IntradayReports}},
    {"camt052_intraday", {'c', Numbering::Running, kEntryDate, Fitid::Running, Beside::IntradayReports}},
    {"camt054_notifications", {'c', Numbering::Running, kEntryDate, Fitid::Running, Beside::Notifications}},
    // The shapes that lost or doubled what the bank wrote: incremental intraday
    // reports (two card payments of 4.50 without references on many days, at times
    // two pages of one report); days that net to zero, quiet days and stornos in
    // the statement after the booking, numbered so that numbers do not tell them
    // apart; an account switching between MT940 and CAMT.053; one-number statements
    // newest first; placeholder references, one statement a file; net-zero
    // statements given again re-keyed; a net-zero day cut otherwise; the bank's
    // statement of a quarter beside its daily ones.
    {"mt942_incremental",
     {'m', Numbering::Running, kEntryDate, Fitid::Running, Beside::IncrementalReports, Extra::TwinCardPayments,
      Given::AsDrawn, kShort.first, kShort.second}},
    {"camt052_incremental",
     {'c', Numbering::Running, kEntryDate, Fitid::Running, Beside::IncrementalReports, Extra::TwinCardPayments,
      Given::AsDrawn, kShort.first, kShort.second}},
    {"mt940_net_zero_days_stornos",
     {'m', Numbering::OneNumber, kEntryDate, Fitid::Running, Beside::Nothing, Extra::NetZeroDays | Extra::Stornos,
      Given::AsDrawn, kShort.first, kShort.second}},
    {"camt053_net_zero_days_stornos",
     {'c', Numbering::PerYear, kEntryDate, Fitid::Running, Beside::Nothing, Extra::NetZeroDays | Extra::Stornos,
      Given::AsDrawn, kShort.first, kShort.second}},
    {"mt940_camt053_switching",
     {'m', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing, Extra::Nothing, Given::SwitchingFormats,
      kShort.first, kShort.second}},
    {"mt940_one_number_newest_first",
     {'m', Numbering::OneNumber, kEntryDate, Fitid::Running, Beside::Nothing, Extra::Nothing,
      Given::NewestFirstOverlapping, kShort.first, kShort.second}},
    {"camt053_placeholders",
     {'c', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing, Extra::PaidAgain,
      Given::OneStatementPlaceholders, kOneAFile.first, kOneAFile.second}},
    {"mt940_rekeyed",
     {'m', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing, Extra::NetZeroDays, Given::ReKeyedAgain,
      kShort.first, kShort.second}},
    {"camt053_rekeyed",
     {'c', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing, Extra::NetZeroDays, Given::ReKeyedAgain,
      kShort.first, kShort.second}},
    {"coda_rekeyed",
     {'d', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing, Extra::NetZeroDays, Given::ReKeyedAgain,
      kShort.first, kShort.second}},
    {"mt940_day_cut_otherwise",
     {'m', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing, Extra::NetZeroDays, Given::DayCutOtherwise,
      kShort.first, kShort.second}},
    {"camt053_day_cut_otherwise",
     {'c', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing, Extra::NetZeroDays, Given::DayCutOtherwise,
      kShort.first, kShort.second}},
    {"mt940_long_statement",
     {'m', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing, Extra::Nothing, Given::LongStatement,
      kLong.first, kLong.second}},
    {"camt053_long_statement",
     {'c', Numbering::Running, kEntryDate, Fitid::Running, Beside::Nothing, Extra::Nothing, Given::LongStatement,
      kShort.first, kShort.second}},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string firstLines(const std::string& text, size_t most) {
  std::string out;
  size_t n = 0;
  for (const std::string& line : tallymar::split(text, "\n"))
    if (!line.empty() && n++ < most) out += "    " + line + "\n";
  if (n > most) out += "    ... " + std::to_string(n - most) + " more\n";
  return out;
}

std::string money(int64_t cents) { return bank::signedAmount(cents); }
int64_t cents(double amount) { return std::llround(amount * 100); }

// A booking as the ledger must keep it: its signed amount and its day (digits).
using Entry = std::pair<int64_t, std::string>;
std::string digits(const std::string& day) {
  std::string out;
  for (char c : day)
    if (c >= '0' && c <= '9') out += c;
  return out.substr(0, 8);
}

// What went wrong with one case, each kind once, with what shows it.
class Findings {
 public:
  void add(const std::string& kind, const std::string& detail) {
    if (details_.emplace(kind, detail).second) kinds_.push_back(kind);
  }
  bool empty() const { return kinds_.empty(); }
  std::string kinds() const { return tallymar::join(kinds_, ", "); }
  std::string details() const {
    std::string out;
    for (const std::string& k : kinds_) out += "  " + k + ": " + details_.at(k) + "\n";
    return out;
  }

 private:
  std::vector<std::string> kinds_;
  std::map<std::string, std::string> details_;
};

// The entries of `a` not in `b` (as multisets): how many, and the first few with
// the files that hold them (`from`, where known).
std::string lacking(std::vector<Entry> a, std::vector<Entry> b, size_t& count,
                    const std::map<Entry, std::set<std::string>>& from = {}) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<Entry> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  count = out.size();
  std::string text;
  for (size_t i = 0; i < out.size() && i < 4; ++i) {
    text += (i ? ", " : "") + money(out[i].first) + " on " + out[i].second;
    if (from.contains(out[i]))
      text += " (" + tallymar::join({from.at(out[i]).begin(), from.at(out[i]).end()}, " ") + ")";
  }
  if (out.size() > 4) text += ", ...";
  return text;
}

// One way the books may keep the bank's statements: the statements kept in order,
// and those left out with the files that give them.
struct Way {
  std::vector<const bank::Statement*> kept;
  std::vector<std::pair<const bank::Statement*, const std::vector<std::string>*>> leftOut;
  std::pair<int64_t, int64_t> balances(size_t i) const { return {*kept[i]->opening, *kept[i]->closing}; }
};

// Every way: the bank's statements, each stretch the files give otherwise too kept
// as the one or the other.
std::vector<Way> waysOf(const chain::FileSet& set) {
  std::vector<Way> ways;
  for (size_t choice = 0; choice < (size_t{1} << set.either.size()); ++choice) {
    Way w;
    size_t e = 0;
    for (size_t i = 0; i < set.statements.size(); ++i) {
      if (e < set.either.size() && set.either[e].first == i) {
        const chain::FileSet::Either& either = set.either[e];
        if (choice & (size_t{1} << e++)) {
          for (const bank::Statement& s : either.instead) w.kept.push_back(&s);
          for (size_t k = either.first; k < either.last; ++k)
            w.leftOut.emplace_back(&set.statements[k], &set.statementIn[k]);
          i = either.last - 1;
          continue;
        }
        for (const bank::Statement& s : either.instead) w.leftOut.emplace_back(&s, &either.insteadIn);
      }
      w.kept.push_back(&set.statements[i]);
    }
    ways.push_back(std::move(w));
  }
  return ways;
}

class GeneratedChainTest : public StoreTest, public ::testing::WithParamInterface<Variant> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    UseNumberedTexts();
  }

  // Imports the files of `seed` as `v` writes them and says what differs from the
  // bank's books.
  Findings run(const Variant& v, uint32_t seed, const chain::FileSet& set) {
    Findings found;
    fs::remove_all(home() / "in");
    std::vector<fs::path> files;
    for (const chain::BankFile& f : set.files) files.push_back(homeFile("in/" + f.name, f.content));
    if (const auto keep = environment("TALLYMAR_CHAIN_FILES")) {
      const fs::path folder = fs::path(*keep) / (std::string(v.name) + "-" + std::to_string(seed));
      fs::remove_all(folder);
      fs::create_directories(folder);
      for (const chain::BankFile& f : set.files) writeFile(folder / f.name, f.content);
    }
    if (importAsTheWindowDoes(files) != tallymar::Status::Done) {
      found.add("import failed", tallymar::join(ErrorModule::Rows(), " | "));
      return found;
    }
    const std::string said = tallymar::CurrentJob().messages();

    // Each booking once.
    std::vector<Entry> expected, stored;
    for (const bank::Booking& b : set.booked) expected.emplace_back(b.cents, digits(b.day));
    std::map<Entry, std::set<std::string>> from;
    for (const std::vector<std::string>& row :
         query("SELECT Amt, CdtDbtInd, BookgDt, ValDt, FileName FROM Transactions")) {
      const int64_t amount = std::llabs(cents(std::stod(row[0].empty() ? "0" : row[0])));
      stored.emplace_back(row[1].starts_with("D") || row[1].starts_with("d") ? -amount : amount,
                          digits(row[2].empty() ? row[3] : row[2]));
      from[stored.back()].insert(fs::path(row[4]).filename().string());
    }
    size_t twice = 0, lost = 0;
    const std::string extra = lacking(stored, expected, twice, from), missing = lacking(expected, stored, lost);
    if (twice > 0)
      found.add("entries counted twice", std::to_string(twice) + " more than the bank booked (" + extra + "); " +
                                             std::to_string(stored.size()) + " stored, " +
                                             std::to_string(expected.size()) + " booked");
    if (lost > 0)
      found.add("entries lost", std::to_string(lost) + " of the bank's not stored (" + missing + "); " +
                                    std::to_string(stored.size()) + " stored, " + std::to_string(expected.size()) +
                                    " booked");

    tallymar::BalanceLookup lookup(dataSet(), false);
    const std::vector<tallymar::StatementBalances>& statements = lookup.statements();
    if (statements.empty()) {
      found.add("no statement stored", "");
      return found;
    }
    const auto nameOf = [](const tallymar::StatementBalances& s) {
      return s.sequence + " of " + s.day + " (" + money(cents(s.storedOpening)) + " -> " +
             money(cents(s.storedClosing)) + ")";
    };
    if (v.recipe.format == 'o') {
      // A download is no statement of the bank's: where it opens follows from the
      // bookings it keeps. The downloads kept walk from the account's opening to its end.
      if (cents(statements.front().storedOpening) != set.opening)
        found.add("wrong opening", "the account opens at " + money(cents(statements.front().storedOpening)) +
                                       ", the bank's at " + money(set.opening));
      for (size_t i = 1; i < statements.size(); ++i)
        if (cents(statements[i].storedOpening) != cents(statements[i - 1].storedClosing)) {
          found.add("downloads do not walk", nameOf(statements[i]) + " after " + nameOf(statements[i - 1]));
          break;
        }
    } else {
      // The bank's statements in the bank's order, each with its balances; where the
      // files give some of them otherwise too, kept either way, and what is left out
      // named by a message.
      std::vector<std::pair<int64_t, int64_t>> kept;
      std::vector<const tallymar::StatementBalances*> balanced;
      for (const tallymar::StatementBalances& s : statements)
        if (s.hasOpening || s.hasClosing) {
          balanced.push_back(&s);
          kept.emplace_back(cents(s.storedOpening), cents(s.storedClosing));
        }
      const std::vector<Way> ways = waysOf(set);
      const Way* way = &ways.front();
      size_t best = 0;
      for (const Way& w : ways) {
        size_t at = 0;
        while (at < kept.size() && at < w.kept.size() && w.balances(at) == kept[at]) ++at;
        if (at == kept.size() && at == w.kept.size()) {
          way = &w;
          break;
        }
        if (at > best) {
          way = &w;
          best = at;
        }
      }
      std::vector<std::pair<int64_t, int64_t>> banks;
      for (size_t i = 0; i < way->kept.size(); ++i) banks.push_back(way->balances(i));
      if (kept == banks) {
        const std::vector<std::string> lines = tallymar::split(said, "\n");
        for (const auto& [left, in] : way->leftOut) {
          const bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(left->number) != std::string::npos &&
                   std::any_of(in->begin(), in->end(),
                               [&](const std::string& file) { return line.find(file) != std::string::npos; });
          });
          if (!named) {
            found.add("statement left out unnamed", left->number + " of " + left->closingDay + " (" +
                                                        money(*left->opening) + " -> " + money(*left->closing) +
                                                        ", in " + tallymar::join(*in, " ") + ")");
            break;
          }
        }
      } else {
        size_t at = 0;
        while (at < kept.size() && at < banks.size() && kept[at] == banks[at]) ++at;
        const std::string where =
            "first at place " + std::to_string(at + 1) + ": the bank's " +
            (at < banks.size() ? way->kept[at]->number + " of " + way->kept[at]->closingDay + " (" +
                                     money(banks[at].first) + " -> " + money(banks[at].second) + ")"
                               : std::string("none")) +
            ", stored " + (at < kept.size() ? nameOf(*balanced[at]) : std::string("none")) + "; " +
            std::to_string(kept.size()) + " stored, " + std::to_string(banks.size()) + " the bank's";
        auto sortedKept = kept, sortedBanks = banks;
        std::sort(sortedKept.begin(), sortedKept.end());
        std::sort(sortedBanks.begin(), sortedBanks.end());
        if (kept.size() > banks.size())
          found.add("statement kept twice", where);
        else if (kept.size() < banks.size())
          found.add("statement lost", where);
        else if (sortedKept == sortedBanks)
          found.add("statements out of order", where);
        else
          found.add("statements differ", where);
      }
    }
    // Where the account ends, and each statement adding up.
    const double end = statements.back().closing();
    if (cents(end) != set.closing)
      found.add("wrong final balance",
                "the account ends at " + money(cents(end)) + ", the bank's at " + money(set.closing));
    for (const tallymar::StatementBalances& s : statements)
      if (s.hasOpening && s.hasClosing && cents(s.storedOpening) + cents(s.movements) != cents(s.storedClosing)) {
        found.add("statement does not add up", nameOf(s) + " moves " + money(cents(s.movements)));
        break;
      }
    // Messages: what was left out as read before (or as read twice, what was kept
    // read after it), a report covered or held, a download shortened, a look-alike
    // kept in doubt.
    std::set<std::string> allowed = {"T460 ", "T461 ", "T423 ", "T474 ", "T472 "};
    if (v.recipe.format == 'o') allowed.insert("T470 ");
    if (v.recipe.beside != Beside::Nothing) allowed.insert({"T462 ", "T471 ", "T481 "});
    std::vector<std::string> unexpected;
    for (const std::string& line : tallymar::split(said, "\n"))
      if (!line.empty() && !allowed.contains(line.substr(0, 5))) unexpected.push_back(line);
    if (!unexpected.empty())
      found.add("unexpected message", std::to_string(unexpected.size()) + ", first: " + unexpected.front());
    return found;
  }
};

TEST_P(GeneratedChainTest, ImportGivesTheBanksBooksBack) {
  const Variant& v = GetParam();
  uint32_t first = 1, last = kSeeds;
  if (const auto chosen = environment("TALLYMAR_CHAIN_SEED")) {
    const size_t dash = chosen->find('-');
    first = static_cast<uint32_t>(std::stoul(chosen->substr(0, dash)));
    last = dash == std::string::npos ? first : static_cast<uint32_t>(std::stoul(chosen->substr(dash + 1)));
  }
  size_t failed = 0;
  for (uint32_t seed = first; seed <= last; ++seed) {
    const chain::Chain bankChain = chain::chainOf(seed, v.recipe);
    ASSERT_TRUE(bankChain.days.front() < "2024" && bankChain.days.back() > "2024") << "seed " << seed;
    const chain::FileSet set = chain::filesOf(bankChain, v.recipe, seed);
    const Findings found = run(v, seed, set);
    if (found.empty()) continue;
    ++failed;
    std::string files;
    for (const chain::BankFile& f : set.files) files += "    " + f.name + ": " + f.about + "\n";
    ADD_FAILURE() << "chain failure: " << v.name << " seed " << seed << ": " << found.kinds() << "\n"
                  << found.details() << "  chain: " << bankChain.statements.size() << " statements, "
                  << bankChain.days.front() << " to " << bankChain.days.back() << ", "
                  << chain::nameOf(v.recipe.numbering)
                  << (v.recipe.format == 'o' ? std::string(", ") + chain::nameOf(v.recipe.fitid) : "")
                  << "\n  files: " << set.about << ", read in this order:\n"
                  << files << "  messages (the first 12):\n"
                  << firstLines(tallymar::CurrentJob().messages(), 12) << "  replay: TALLYMAR_CHAIN_SEED=" << seed
                  << " test_ledger_chains --gtest_filter='*/" << v.name << "'";
  }
  RecordProperty("failed_seeds", static_cast<int>(failed));
}

INSTANTIATE_TEST_SUITE_P(Variants, GeneratedChainTest, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
