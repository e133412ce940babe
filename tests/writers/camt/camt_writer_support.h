#pragma once
// Shared set-up of the CAMT.053 export tests: a pinned clock and time zone, a small
// BIC list, the output path the job would set, and one run of the export.
#include <cstdlib>
#include <optional>
#include <string>

#include "currency/bic_loader.h"
#include "jobs/format_registry.h"
#include "platform/clock.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"

namespace tallymar::test {

// Central European time without relying on the system's zone files.
inline constexpr const char* kCentralEuropeanTime = "CET-1CEST,M3.5.0,M10.5.0/3";

// A moment given in UTC.
inline platform::SystemTime utc(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour} +
         minutes{minute} + seconds{second};
}

class CamtExportTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", kCentralEuropeanTime, 1);
    ::tzset();
    // 5 March 2026, 07:08:09 in Amsterdam (winter time, +01:00).
    setClock(utc(2026, 3, 5, 6, 8, 9));
    BICloader::sBICSEARCHCODE = {"NLRABO", "BE539"};
    BICloader::sBICCODE = {"RABONL2U", "GKCCBEBB"};
    RIVIruFUNCT::bUSEvalDT = true;
    output_ = home() / "export.xml";
    CAMTMT940::fBankFiles = std::vector<fs::path>{output_};
    CAMTMT940::sBANKtype = std::string(tallymar::jobs::codes::kCamt053);
  }

  void TearDown() override {
    platform::setClockForTesting({});
    if (savedTz_)
      ::setenv("TZ", savedTz_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    BICloader::sBICSEARCHCODE.clear();
    BICloader::sBICCODE.clear();
    StoreTest::TearDown();
  }

  void setClock(platform::SystemTime t) {
    platform::setClockForTesting([t] { return t; });
  }

  // Runs the export as the job would and returns the file it wrote ("" when none).
  std::string exportAs(int64_t variant) {
    tallymar::CurrentJob().unfinished();
    std::error_code ec;
    fs::remove(output_, ec);
    FormatCalls facade;
    facade.WriteCAMT053(variant);
    return fs::exists(output_) ? readFile(output_) : std::string();
  }

  fs::path output_;
  std::optional<std::string> savedTz_;
};

// Counts the occurrences of `needle`.
inline size_t occurrences(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace tallymar::test
