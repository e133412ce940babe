/*
 * Gives the current time, from the system clock or from a replacement kept under a mutex, and
 * writes moments as ISO text in the process's local time zone.
 */
#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tallymar::platform {

static std::mutex g_clockMutex;
static std::function<SystemTime()> g_clock;

SystemTime now() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  // The replacement runs while the lock is held, so it must not call now() or setClockForTesting()
  // itself: the mutex is not recursive.
  if (g_clock) return g_clock();
  return std::chrono::system_clock::now();
}

void setClockForTesting(std::function<SystemTime()> clock) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  g_clock = std::move(clock);
}

LocalTime toLocal(SystemTime t) {
  LocalTime lt;
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  localtime_r(&tt, &lt.tm);
  lt.utcOffsetSeconds = lt.tm.tm_gmtoff;
  return lt;
}

std::string isoLocalWithOffset(SystemTime t) {
  LocalTime lt = toLocal(t);
  long off = lt.utcOffsetSeconds;
  char sign = off < 0 ? '-' : '+';
  // The sign is split off first so both parts print positive: -12600 seconds becomes "-03:30".
  if (off < 0) off = -off;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", lt.tm.tm_year + 1900,
                lt.tm.tm_mon + 1, lt.tm.tm_mday, lt.tm.tm_hour, lt.tm.tm_min, lt.tm.tm_sec, sign,
                off / 3600, (off % 3600) / 60);
  return buf;
}

std::string isoLocalDate(SystemTime t) {
  LocalTime lt = toLocal(t);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", lt.tm.tm_year + 1900, lt.tm.tm_mon + 1, lt.tm.tm_mday);
  return buf;
}

}  // namespace tallymar::platform
