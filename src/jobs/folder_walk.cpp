#include "jobs/folder_walk.h"

#include <set>
#include <string_view>
#include <system_error>

#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace RIVIruFUNCT {

static void listFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files,
                      std::set<std::filesystem::path>& visited, std::string_view kExtensions) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  fs::path canonical = fs::canonical(folder, ec);
  if (ec || !visited.insert(canonical).second) return;  // a link back into the tree ends here
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const auto& entry : it) {
    const fs::path& p = entry.path();
    if (fs::is_directory(p, ec)) {
      listFiles(p, files, visited, kExtensions);
      continue;
    }
    std::string name = p.filename().string();
    size_t dot = name.rfind('.');
    std::string ext = tallymar::toLowerText(dot == std::string::npos ? name : name.substr(dot + 1));
    // A name ending in "." has no extension and is not a statement file.
    if (!ext.empty() && kExtensions.find(ext) != std::string_view::npos) files.push_back(p);
  }
}

void ListAllFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files,
                  const std::vector<std::string>& extensions) {
  std::set<std::filesystem::path> visited;
  // The ending is looked for anywhere in the joined list, so parts of an ending ("co",
  // "40") are taken too: the walk offers a file too many rather than one too few, and
  // detection passes over what is not a statement.
  listFiles(folder, files, visited, tallymar::join(extensions, ";"));
}

}  // namespace RIVIruFUNCT
