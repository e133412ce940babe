#pragma once
// Folders the program works in: the application-data folder (data set, settings,
// snapshots) and the resources folder (UI texts and reference lists).
#include <filesystem>

namespace tallymar::platform {

// $TALLYMAR_HOME, else $XDG_DATA_HOME/Tallymar, else ~/.local/share/Tallymar.
std::filesystem::path applicationDataFolder();

// $TALLYMAR_RESOURCES, else "resources" beside the running executable.
std::filesystem::path resourcesFolder();

// The running executable's own path ("" when it cannot be determined).
std::filesystem::path executablePath();

}  // namespace tallymar::platform
