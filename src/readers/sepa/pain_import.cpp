#include "readers/sepa/pain_import.h"

#include "sepa/pain001.h"
#include "sepa/pain008.h"
#include "store/modules.h"

namespace tallymar::sepa {

tallymar::Outcome ImportPain001(const tallymar::Job& job) {
  SepaPain001 message;
  message.fSEPAfile = job.input;
  message.fDataSet = job.dataSet;
  message.fFormat = job.format;
  return message.Read();
}

tallymar::Outcome ImportPain008(const tallymar::Job& job) {
  SepaPain008 message;
  message.fSEPAfile = job.input;
  message.fDataSet = job.dataSet;
  message.fFormat = job.format;
  return message.Read();
}

tallymar::Outcome ImportPain001(const std::filesystem::path& file) {
  SepaPain001 message;
  message.fSEPAfile = file;
  message.fFormat = CAMTMT940::sBANKtype.get();
  return message.Read();
}

tallymar::Outcome ImportPain008(const std::filesystem::path& file) {
  SepaPain008 message;
  message.fSEPAfile = file;
  message.fFormat = CAMTMT940::sBANKtype.get();
  return message.Read();
}

}  // namespace tallymar::sepa
