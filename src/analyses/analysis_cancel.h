#pragma once
// The cancel token of the analyses. The job token (CAMTMT940::bCancel) stays set
// after a cancelled job until the next job starts, so an analysis cannot go by it:
// whoever runs an analysis it may want to stop gives it a token of its own.
//
//   std::atomic<bool> stop{false};
//   Dataset ds = tallymar::analyses::cancellable(stop, [] { return Pelterix::DSdayoftheweek(); });
//
// While the scope lives, every statement the analyses of this thread run (also in
// the helper threads they start) stops at the engine's next check once the token is
// set; the analysis then returns as it does for a failed query (an empty list).
// Setting the token returns at once: it never waits for the work.
#include <atomic>
#include <utility>

namespace tallymar::analyses {

class CancelScope {
 public:
  explicit CancelScope(const std::atomic<bool>& token);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

  // The token of the innermost scope of this thread; null outside any scope.
  static const std::atomic<bool>* current();

 private:
  const std::atomic<bool>* previous_;
};

// Runs `analysis` under `token` and returns what it returns.
template <class F>
auto cancellable(const std::atomic<bool>& token, F&& analysis) {
  CancelScope scope(token);
  return std::forward<F>(analysis)();
}

}  // namespace tallymar::analyses
