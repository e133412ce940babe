#pragma once
// An injectable clock: code that stamps the current time asks this, and tests pin it.
#include <chrono>
#include <ctime>
#include <functional>
#include <string>

namespace tallymar::platform {

using SystemTime = std::chrono::system_clock::time_point;

// The current time; a test can pin it with setClockForTesting().
SystemTime now();
void setClockForTesting(std::function<SystemTime()> clock);  // empty function restores the real clock

// Local broken-down time of `t` with its real UTC offset in seconds.
struct LocalTime {
  std::tm tm{};
  long utcOffsetSeconds = 0;
};
LocalTime toLocal(SystemTime t);

// "YYYY-MM-DDTHH:MM:SS+HH:MM" in local time with the real offset of that moment.
std::string isoLocalWithOffset(SystemTime t);
// "YYYY-MM-DD" in local time.
std::string isoLocalDate(SystemTime t);

}  // namespace tallymar::platform
