#pragma once
// The window lives in a program of its own, "tallymar-desktop", beside "tallymar":
// a conversion run then never loads the windowing libraries (some fifty shared
// objects whose loading costs more than a small conversion itself).
#include <filesystem>
#include <optional>

namespace tallymar::app {

// A command line that names one existing file and nothing else: the file a file
// manager hands over when the user opens a statement with the program. The window
// opens and imports it.
std::optional<std::filesystem::path> FileNamedOnCommandLine(int argc, const char* const* argv);

// Replaces this process by tallymar-desktop from the folder of the running program,
// with the same arguments. Returns only when that failed: 1, with the reason on
// standard error.
int StartDesktopProgram(int argc, char** argv);

}  // namespace tallymar::app
