#pragma once
// The window lives in a program of its own, "tallymar-desktop", beside "tallymar":
// a conversion run then never loads the windowing libraries (some fifty shared
// objects whose loading costs more than a small conversion itself).

namespace tallymar::app {

// Replaces this process by tallymar-desktop from the folder of the running program,
// with the same arguments. Returns only when that failed: 1, with the reason on
// standard error.
int StartDesktopProgram(int argc, char** argv);

}  // namespace tallymar::app
