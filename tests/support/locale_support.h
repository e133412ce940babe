#pragma once
// A real Dutch locale for tests that must show that code does not depend on the
// process or thread locale. The machine need not have it installed: it is compiled
// into a private folder with localedef and found through LOCPATH.
#include <locale.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/test_support.h"

// glibc keeps the LOCPATH list it parses in newlocale(); that allocation is glibc's
// own and outlives the test, so the leak checker is told to pass over it.
extern "C" inline __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace tallymar::test {

class DutchLocale {
 public:
  // Compiles nl_NL.UTF-8 and sets LOCPATH to it for the object's lifetime; get()
  // is nullptr when the locale cannot be made on this machine (the test skips).
  DutchLocale() {
    if (!std::filesystem::exists("/usr/bin/localedef")) return;
    const auto target = folder_.path() / "nl_NL.UTF-8";
    runProgram({"/usr/bin/localedef", "-i", "nl_NL", "-f", "UTF-8", target.string()});
    if (!std::filesystem::exists(target / "LC_NUMERIC")) return;
    ::setenv("LOCPATH", folder_.path().c_str(), 1);
    locale_ = newlocale(LC_ALL_MASK, "nl_NL.UTF-8", static_cast<locale_t>(nullptr));
  }
  ~DutchLocale() {
    if (locale_) freelocale(locale_);
    ::unsetenv("LOCPATH");
  }
  DutchLocale(const DutchLocale&) = delete;
  DutchLocale& operator=(const DutchLocale&) = delete;
  locale_t get() const { return locale_; }

 private:
  TempDir folder_;
  locale_t locale_ = nullptr;
};

// Makes a locale the calling thread's locale until the object goes.
class ThreadLocale {
 public:
  explicit ThreadLocale(locale_t locale) : previous_(uselocale(locale)) {}
  ~ThreadLocale() { uselocale(previous_); }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace tallymar::test
