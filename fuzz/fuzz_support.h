#pragma once
// Set-up shared by the fuzz targets: a private application-data folder and the
// module state at its initial values, and a scratch file for the input bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tallymar::fuzz {
// Once per process: a temporary home, module state initialised.
void InitialiseOnce();
// Resets the module state and removes data.sqlite before each input.
void ResetForInput();
// Writes the input to a scratch file in the temporary home and returns its path.
std::filesystem::path WriteInput(const uint8_t* data, size_t size, const char* name = "input.bin");
}  // namespace tallymar::fuzz
