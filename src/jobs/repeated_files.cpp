/*
 * Finds a file whose bytes were given before by three ever costlier tests: equal size, equal hash,
 * and a byte comparison that alone decides. Entries are grouped by size in bySize_, and hashing
 * starts only when a second file of a size arrives; a hash once made stays with its entry for
 * later calls.
 */
#include "jobs/repeated_files.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

// A 64-bit hash of a file's bytes, read in fixed pieces; nothing when it cannot be read.
std::optional<uint64_t> hashOfFile(const fs::path& file) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) return std::nullopt;
  std::string buffer(1 << 20, '\0');
  uint64_t hash = 1469598103934665603ULL;
  size_t n;
  // The result depends on the piece size, and std::hash need only be stable within one run, so a
  // hash must not be stored for a later run.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0)
    hash = (hash ^ std::hash<std::string_view>{}(std::string_view(buffer.data(), n))) * 1099511628211ULL;
  if (std::ferror(in.get())) return std::nullopt;
  return hash;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> x(std::fopen(a.c_str(), "rb"), &std::fclose);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> y(std::fopen(b.c_str(), "rb"), &std::fclose);
  if (!x || !y) return false;
  std::string p(1 << 16, '\0'), q(1 << 16, '\0');
  for (;;) {
    const size_t n = std::fread(p.data(), 1, p.size(), x.get());
    const size_t m = std::fread(q.data(), 1, q.size(), y.get());
    if (n != m || std::memcmp(p.data(), q.data(), n) != 0) return false;
    // As n equals m, a short piece ends both files; without ferror, two reads failing at the same
    // offset would pass as equal.
    if (n < p.size()) return !std::ferror(x.get()) && !std::ferror(y.get());
  }
}

}  // namespace

std::optional<fs::path> RepeatedFiles::earlierCopyOf(const fs::path& file) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  std::vector<Seen>& sameSize = bySize_[size];
  Seen current{file, 0, false};
  // Only a file of the very same size can hold the same bytes: most files are never hashed.
  if (!sameSize.empty()) {
    auto hash = hashOfFile(file);
    if (hash) {
      current.hash = *hash;
      current.hashed = true;
      for (Seen& earlier : sameSize) {
        if (!earlier.hashed) {
          auto h = hashOfFile(earlier.path);
          // An unreadable earlier file stays unhashed and is tried again at the next file of its
          // size.
          if (!h) continue;
          earlier.hash = *h;
          earlier.hashed = true;
        }
        if (earlier.hash == current.hash && sameBytes(earlier.path, file)) return earlier.path;
      }
    }
  }
  // A found copy has returned above and is not remembered, so a third copy is matched with the
  // first file again.
  sameSize.push_back(std::move(current));
  return std::nullopt;
}

}  // namespace tallymar::jobs
