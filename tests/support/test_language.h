#pragma once
// Every test speaks Dutch, the program's language where the user's locale asks for
// none of its four, whatever locale the machine that runs the tests has: the
// language variables are set before any test (and any program a test starts)
// reads them. A test of another language sets them itself.
#include <cstdlib>

namespace tallymar::test {

inline void SpeakTheProgramsOwnLanguage() {
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_ALL");
  ::setenv("LC_MESSAGES", "C", 1);
}

}  // namespace tallymar::test
