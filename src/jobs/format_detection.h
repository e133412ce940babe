#pragma once
// Recognising a statement file by its first bytes, never by its name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace CAMTMT940 {
// The format code of the file at `index` of fBankFiles: "10" CAMT.053/052/054,
// "11" OFX, "20" MT940, "21" MT942, "30" CODA, "40" JSON, "50" pain.001, "51"
// pain.008, or "00" when it is not recognised or cannot be read; "00" also
// appends a block of three rows to the error report and sets its flag.
std::string sGetTypeBank(int64_t index);
}  // namespace CAMTMT940

namespace tallymar::jobs {
// How much of a file detection looks at.
inline constexpr size_t kDetectionBytes = 5000;
// The format code that the first bytes of a file give ("00" when no test holds).
std::string DetectFormat(std::string_view head);
}  // namespace tallymar::jobs
