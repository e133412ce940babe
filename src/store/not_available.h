#pragma once
// Raised by a reader or writer that this build does not contain yet.
#include <stdexcept>
#include <string>

namespace tallymar {
class NotAvailable : public std::runtime_error {
 public:
  explicit NotAvailable(const std::string& what) : std::runtime_error(what + ": format not supported yet") {}
};
}  // namespace tallymar
