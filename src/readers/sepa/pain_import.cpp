/*
 * Gives both SEPA message classes the plain function signature the format table calls, through one
 * template that builds a message object for each file and runs its Read.
 */
#include "readers/sepa/pain_import.h"

#include "sepa/pain001.h"
#include "sepa/pain008.h"

namespace tallymar::sepa {

namespace {

template <class Message>
tallymar::Status readMessage(const std::filesystem::path& input, tallymar::StatementSink& sink,
                             const tallymar::Job& job) {
  // The file and the job context must be set before Read, which opens the one and dereferences the
  // other.
  Message message;
  message.fSEPAfile = input;
  message.fJob = job.context;
  return message.Read(sink);
}

}  // namespace

tallymar::Status ImportPain001(const std::filesystem::path& input, tallymar::StatementSink& sink,
                               const tallymar::Job& job) {
  return readMessage<SepaPain001>(input, sink, job);
}
tallymar::Status ImportPain008(const std::filesystem::path& input, tallymar::StatementSink& sink,
                               const tallymar::Job& job) {
  return readMessage<SepaPain008>(input, sink, job);
}

}  // namespace tallymar::sepa
