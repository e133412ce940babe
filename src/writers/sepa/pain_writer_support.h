#pragma once
// What the pain.001 and pain.008 writers share: the output file written line by
// line (TAB indentation, CR LF) under a temporary name and renamed into place when
// complete, value escaping, amounts in whole cents, the start time's texts and the
// financial-institution block.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

namespace tallymar::sepa::detail {

// Raised when a pain file cannot be written; the target then is left as it was.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PainOutput {
 public:
  // Creates the temporary file beside `target`; throws WriteError when it cannot.
  explicit PainOutput(const std::filesystem::path& target);
  // One line: `tabs` TAB characters, the text, CR LF.
  void line(int64_t tabs, std::string_view text);
  // "<tag>" + escaped value + "</tag>".
  void element(int64_t tabs, std::string_view tag, std::string_view value);
  // Flushes and renames the file into place; throws WriteError on failure. A
  // PainOutput destroyed before commit() leaves nothing behind.
  void commit();
  // Stops the run (with WriteError) when the job is cancelled.
  static void checkCancel();

 private:
  platform::AtomicFile file_;
  std::unique_ptr<platform::BufferedWriter> writer_;
};

// A value as XML character data: made valid UTF-8, characters XML 1.0 does not
// allow removed, and "&", "<", ">" replaced by their entities.
std::string xmlValue(std::string_view text);

// An amount in whole cents, rounded half away from zero on its shortest decimal
// form (1.005 gives 101). Throws WriteError for a value that is not finite or too
// large for an amount.
int64_t toCents(double amount);
// a + b, or WriteError when the sum leaves the range of cents.
int64_t addCents(int64_t a, int64_t b);
// Cents as "0.00" text with "." as decimal point and a leading "-" when negative.
std::string centsText(int64_t cents);

// True when the text has the form of a BIC (8 or 11 characters, upper case).
bool isWellFormedBIC(std::string_view bic);

// The agent block of a party ("DbtrAgt", "CdtrAgt") at `tabs`: the BIC when it is
// well formed, otherwise the "NOTPROVIDED" identification that stands for a bank
// without a known BIC.
void writeAgent(PainOutput& out, int64_t tabs, std::string_view tag, std::string_view bic);

// The moment a run starts, with the texts made from it.
struct StartTime {
  static StartTime now();
  std::string dateTime;  // YYYY-MM-DDTHH:MM:SS, local time
  std::string date;      // YYYY-MM-DD
  std::string stamp;     // YYYYMMDDHHMMSS
  std::string day;       // YYYYMMDD
};

}  // namespace tallymar::sepa::detail
