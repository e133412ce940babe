/*
 * Asks the maker's server for the newest version and compares it with the running one. Uptodate
 * fetches the reply through CheckForUpdate, JudgeUpdateReply splits it at "|" and compares the
 * first field, and the second field becomes the announcement. A reply that cannot be used gives
 * the default verdict, just as a version that is not newer does.
 */
#include "support/update_check.h"

#include <charconv>
#include <cstdlib>

#include "platform/plain_text.h"
#include "store/program/modules.h"

namespace tallymar::support {

namespace {

constexpr const char* kDefaultMakerHost = "www.orvenic.nl";

// A host name with an optional port and nothing else: no scheme, user, path or
// query can be slipped into the addresses built from it.
bool isPlainHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-' || c == ':';
    if (!allowed) return false;
  }
  return host.front() != '-' && host.front() != '.' && host.front() != ':';
}

}  // namespace

std::string MakerHost() {
  const char* configured = std::getenv("TALLYMAR_UPDATE_HOST");
  // An unset or refused setting falls back to the built-in host without any message.
  if (configured && isPlainHost(configured)) return configured;
  return kDefaultMakerHost;
}

std::string UpdateInformationAddress() { return "http://" + MakerHost() + "/update/Tallymar.txt"; }
std::string ProductPageAddress() { return "https://" + MakerHost() + "/software/tallymar"; }
std::string MakerSiteAddress() { return "https://" + MakerHost() + "/"; }

// "4.10.2" gives {4, 10, 2}. An empty part, as in "4..1" or "4.", makes the whole text no version,
// and so does any character but digits and dots after trimming.
std::optional<std::vector<uint64_t>> ParseVersion(std::string_view text) {
  const std::string_view t = trimView(text);
  if (t.empty()) return std::nullopt;
  std::vector<uint64_t> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = t.find('.', start);
    const std::string_view part = t.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return std::nullopt;
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // A number too large for 64 bits ends here instead of wrapping round.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

int CompareVersions(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Missing parts count as 0, so 4.1 equals 4.1.0. Parts compare as numbers, which puts 4.10
    // above 4.9.
    const uint64_t x = i < a.size() ? a[i] : 0;
    const uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

UpdateVerdict JudgeUpdateReply(const tallymar::platform::HttpReply& reply, const std::string& runningVersion) {
  if (!reply.transferred || reply.status != 200 || reply.body.empty()) return {};
  const std::vector<std::string> fields = split(reply.body, "|");
  const auto announced = ParseVersion(fields.front());
  const auto running = ParseVersion(runningVersion);
  // Equal or older announcements are no news, and a version that cannot be read on either side
  // ends the check as well.
  if (!announced || !running || CompareVersions(*announced, *running) <= 0) return {};
  UpdateVerdict verdict;
  verdict.upToDate = false;
  // The reply writes a line break as a slash and an "n": "4.2|New/nFaster" announces "New" and
  // "Faster" on two lines. Fields after the second are ignored.
  if (fields.size() > 1) verdict.announcement = replaceAll(fields[1], "/n", "\r\n");
  return verdict;
}

UpdateVerdict CheckForUpdate(const std::string& address, const std::string& runningVersion, long timeoutSeconds) {
  return JudgeUpdateReply(tallymar::platform::httpGet(address, {}, timeoutSeconds), runningVersion);
}

}  // namespace tallymar::support

namespace RIVIruFUNCT {

bool Uptodate() {
  try {
    const auto verdict = tallymar::support::CheckForUpdate(tallymar::support::UpdateInformationAddress(), sProgvers,
                                                           tallymar::support::kUpdateTimeoutSeconds);
    // sUpdate is written only when there is a newer version; otherwise it keeps what it held.
    if (!verdict.upToDate) sUpdate = verdict.announcement;
    return verdict.upToDate;
  } catch (...) {
    // The check never troubles the user: a failure is the same as no news.
    return true;
  }
}

}  // namespace RIVIruFUNCT
