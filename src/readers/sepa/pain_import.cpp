#include "readers/sepa/pain_import.h"

#include "sepa/pain001.h"
#include "sepa/pain008.h"

namespace tallymar::sepa {

void ImportPain001(const std::filesystem::path& file) {
  SepaPain001 message;
  message.fSEPAfile = file;
  message.Read();
}

void ImportPain008(const std::filesystem::path& file) {
  SepaPain008 message;
  message.fSEPAfile = file;
  message.Read();
}

}  // namespace tallymar::sepa
