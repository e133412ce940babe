#pragma once
// A stand-in for the analyses' drill-downs: records each call as one line
// ("IBAN NL02...", "Digit 3|false") and answers with a one-row list titled by it,
// so a test sees both what the grid asked and what it would show.
#include <cstdint>
#include <string>
#include <vector>

#include "grid/result_grid.h"
#include "support/dataset_builders.h"

namespace tallymar::test {

class FakeDrillDowns : public tallymar::grid::DrillDowns {
 public:
  std::vector<std::string> calls;

  Pelterix::ResultList note(const std::string& call) {
    calls.push_back(call);
    Pelterix::ResultList r;
    r.sWindowName = call;
    r.Dshare = makeData({{"x", kText}}, {{call}});
    return r;
  }
  Pelterix::ResultList ShowIBAN(const std::string& v) override { return note("IBAN " + v); }
  Pelterix::ResultList ShowNM(const std::string& v) override { return note("NM " + v); }
  Pelterix::ResultList ShowDoubles(const std::string& a, const std::string& d, const std::string& i,
                                   const std::string& n) override {
    return note("Doubles " + a + "|" + d + "|" + i + "|" + n);
  }
  Pelterix::ResultList ShowPeriodTransactions(const std::string& m, const std::string& d,
                                              const std::string& i) override {
    return note("Period " + m + "|" + d + "|" + i);
  }
  Pelterix::ResultList Showweekdaytransactions(const std::string& digit, const std::string& c) override {
    return note("Weekday " + digit + "|" + c);
  }
  Pelterix::ResultList ShowGetalfreqentie(int64_t digit, bool flag) override {
    return note("Digit " + std::to_string(digit) + (flag ? "|true" : "|false"));
  }
  Pelterix::ResultList ShowAMNT(const std::string& v) override { return note("AMNT " + v); }
};

}  // namespace tallymar::test
