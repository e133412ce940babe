/*
 * Writes debug lines to stderr, one at a time under a mutex; the environment variable is read at
 * each call, and an empty value counts as unset.
 */
#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tallymar::platform {

bool debugEnabled() {
  const char* v = std::getenv("TALLYMAR_DEBUG");
  return v != nullptr && *v != '\0';
}

void debugLog(std::string_view message) {
  if (!debugEnabled()) return;
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace tallymar::platform
