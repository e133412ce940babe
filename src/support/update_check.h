#pragma once
// The check, once per start, whether the maker announces a newer version: a plain
// HTTP GET of the update information file ("<version>|<announcement>|..."), judged
// against the running version. A check that cannot tell counts as up to date.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

namespace tallymar::support {

// The maker's web host: $TALLYMAR_UPDATE_HOST when it is a plain host name (letters,
// digits, ".", "-", with an optional ":port"), else www.orvenic.nl. It names the
// update information file (plain HTTP), the product page and the maker's site.
std::string MakerHost();
std::string UpdateInformationAddress();  // http://<host>/update/Tallymar.txt
std::string ProductPageAddress();        // https://<host>/software/tallymar
std::string MakerSiteAddress();          // https://<host>/

// The update information file must arrive within this many seconds.
inline constexpr long kUpdateTimeoutSeconds = 10;

// A version text with blanks around it removed, as its numbers: digits and dots
// only, no empty part (so "1.06" is {1, 6}); nothing for any other text.
std::optional<std::vector<uint64_t>> ParseVersion(std::string_view text);
// Negative, zero or positive as `a` is older than, the same as or newer than `b`,
// part by part as numbers; a missing part counts as 0 (1.6 and 1.6.0 are the same).
int CompareVersions(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

struct UpdateVerdict {
  bool upToDate = true;
  std::string announcement;  // the second field with each "/n" made CR LF; only when newer
  bool operator==(const UpdateVerdict&) const = default;
};
// Only an HTTP 200 reply whose first field is a version newer than the running one
// announces a new version; anything else (no reply, another status, an empty or
// unreadable reply, an unreadable running version) is up to date.
UpdateVerdict JudgeUpdateReply(const tallymar::platform::HttpReply& reply, const std::string& runningVersion);

// Fetches the update information file from `address` and judges it.
UpdateVerdict CheckForUpdate(const std::string& address, const std::string& runningVersion, long timeoutSeconds);

}  // namespace tallymar::support

namespace RIVIruFUNCT {
// The check against the maker's host for the running version sProgvers: true when
// up to date or the check cannot tell; false when a newer version is announced,
// and then sUpdate holds its announcement. Blocks for the request: call it only
// off the UI thread.
bool Uptodate();
}  // namespace RIVIruFUNCT
