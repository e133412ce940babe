#pragma once
// The files of one import, to know a file given again (a copy under another name):
// a file is compared byte for byte only with earlier files of its very size, after
// a hash, so most files are never read twice.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace tallymar::jobs {

class RepeatedFiles {
 public:
  // The earlier file of the import that holds the same bytes as `file`, if any;
  // otherwise none, and `file` is remembered.
  std::optional<std::filesystem::path> earlierCopyOf(const std::filesystem::path& file);

 private:
  struct Seen {
    std::filesystem::path path;
    uint64_t hash = 0;
    bool hashed = false;
  };
  std::map<uintmax_t, std::vector<Seen>> bySize_;
};

}  // namespace tallymar::jobs
