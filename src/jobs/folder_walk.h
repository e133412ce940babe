#pragma once
// The statement files of a folder tree, for an import of a whole folder.
#include <filesystem>
#include <string>
#include <vector>

namespace RIVIruFUNCT {

// Appends the statement files of a folder tree (depth first) to `files`: those whose
// ending, in lower case, occurs in the list of `extensions` joined by ";".
void ListAllFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files,
                  const std::vector<std::string>& extensions);

}  // namespace RIVIruFUNCT
