#pragma once
// Set-up shared by the fuzz targets: a private application-data folder and the
// module state at its initial values, and a scratch file for the input bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tallymar::fuzz {
// Once per process: a temporary home (in /dev/shm when there is one), module state
// initialised.
void InitialiseOnce();
// Resets the module state and removes data.sqlite before each input.
void ResetForInput();
// An empty data set at RIVIruFUNCT::DataSetFile(), returned: made once by
// CAMTMT940class::CreateDatabase, as the job worker makes it, then copied for each
// input, since creating its tables took longer than reading most inputs.
std::filesystem::path FreshDataSet();
// Writes the input to a scratch file in the temporary home and returns its path.
std::filesystem::path WriteInput(const uint8_t* data, size_t size, const char* name = "input.bin");
}  // namespace tallymar::fuzz
