// An analysis stops when its own cancel token is set, and setting the token does
// not wait for the work.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "analyses_fixture.h"

using namespace tallymar::test;

namespace {

TEST_F(AnalysesTest, CancelStopsALongAnalysisAtOnce) {
  fillTransactions();
  makeTransactionsEndless();
  const auto C = Pelterix::DisplayLocale::C();
  const struct {
    const char* name;
    std::function<Dataset()> run;
  } cases[] = {
      {"weekdays", [] { return Pelterix::DSdayoftheweek(); }},
      {"periods", [] { return Pelterix::DStransactiesPerPeriode(); }},
      {"duplicates", [&] { return Pelterix::DSdubbeleTransacties("DBIT", 14, C); }},
      {"benford", [&] { return Pelterix::DSbenfordLaw(false, false, C); }},
      {"details", [] { return Pelterix::DSanalyse(Pelterix::kTransactionDetails); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    Dataset result;
    std::thread worker([&] {
      result = tallymar::analyses::cancellable(stop, c.run);
      ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(ended) << "the analysis ended before it was cancelled";
    const auto asked = std::chrono::steady_clock::now();
    stop = true;
    // Generous: the statement stops at the engine's next check, far within this.
    const auto deadline = asked + std::chrono::seconds(20);
    while (!ended && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!ended) {
      worker.detach();  // still running: the cancel did not reach it
      FAIL() << "the analysis did not stop";
    }
    worker.join();
    EXPECT_EQ(result.rowcount, 0);
  }
}

// The job's cancel flag does not stop an analysis, and a set token stops nothing
// once its scope has ended.
TEST_F(AnalysesTest, CancelTokenReachesOnlyItsOwnScope) {
  fillTransactions();
  CAMTMT940::bCancel = true;  // left set by a cancelled job
  std::atomic<bool> stop{true};
  { tallymar::analyses::CancelScope scope(stop); }
  EXPECT_GT(Pelterix::DSdayoftheweek().rowcount, 0);
  CAMTMT940::bCancel = false;
}

}  // namespace
