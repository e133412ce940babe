#include "readers/sepa/pain_import.h"

#include "sepa/pain001.h"
#include "sepa/pain008.h"

namespace tallymar::sepa {

namespace {

// The file read into the job's data set, its rows marked with the job's format code.
template <class Message>
tallymar::Outcome readMessage(const tallymar::Job& job) {
  Message message;
  message.fSEPAfile = job.input;
  message.fDataSet = job.dataSet;
  message.fFormat = job.format;
  message.fJob = job.context;
  message.fRead = job.read;
  return message.Read();
}

}  // namespace

tallymar::Outcome ImportPain001(const tallymar::Job& job) { return readMessage<SepaPain001>(job); }
tallymar::Outcome ImportPain008(const tallymar::Job& job) { return readMessage<SepaPain008>(job); }

}  // namespace tallymar::sepa
