/*
 * Asks uname() once for the system's name and release, splits the release into major, minor and
 * build, and hands out that stored result for the rest of the run.
 */
#include "platform/osversion.h"

#include <charconv>
#include <sys/utsname.h>

namespace tallymar::platform {

static OsVersion readOsVersion() {
  OsVersion v;
  struct utsname u {};
  if (uname(&u) != 0) {
    v.system = "Linux";
    v.build = "0";
    return v;
  }
  v.system = u.sysname;
  // release looks like "6.1.0-27-amd64": major.minor, then the build part.
  std::string rel = u.release;
  const char* p = rel.data();
  const char* end = rel.data() + rel.size();
  // Without digits from_chars leaves both the number and the position as they were, so major stays
  // 0 and the text ends up in build.
  auto r1 = std::from_chars(p, end, v.major);
  p = r1.ptr;
  if (p < end && *p == '.') {
    auto r2 = std::from_chars(p + 1, end, v.minor);
    p = r2.ptr;
  }
  while (p < end && (*p == '.' || *p == '-')) ++p;
  v.build = p < end ? std::string(p, end) : std::string("0");
  return v;
}

const OsVersion& osVersion() {
  static const OsVersion v = readOsVersion();
  return v;
}

std::string osVersionString() {
  const OsVersion& v = osVersion();
  return v.system + " " + std::to_string(v.major) + "." + std::to_string(v.minor) + " (" + v.build + ")";
}

}  // namespace tallymar::platform
