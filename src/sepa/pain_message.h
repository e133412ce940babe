#pragma once
// What the SEPA initiation messages pain.001 (credit transfers) and pain.008
// (direct debits) share: the parts of a payment-information block and of a
// transaction that both have, and the message with its group header, blocks and
// transactions, which the import and the writer of each message run on.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "store/job/job_context.h"

// The parts of a payment-information block that both messages have; each message
// adds the party on the block's side (the debtor of pain.001, the creditor of pain.008).
class PainBatch {
 public:
  std::string BATCHid;
  std::string BATCHmethod;
  int64_t BATCHtotalitems = 0;
  double BATCHctrlSUM = 0;
  std::string BATCHservice;
  std::string BATCHChrgBr;
};

// The parts of one transaction that both messages have; each message adds the party
// on the other side (the creditor of pain.001, the debtor of pain.008).
class PainTransaction {
 public:
  int64_t BATCHnr = 0;  // the block it belongs to, counting BATCHES from 1
  std::string TRANSEndToEndId;
  double TRANSamount = 0;
  std::string TRANScurrency;
  std::string TRANSdescription;
};

// One message: its file, group header, blocks and transactions, and the job its
// import runs in.
template <class Batch, class Transaction>
class SepaPainMessage {
 public:
  std::filesystem::path fSEPAfile;
  std::string HEADid;
  std::string HEADcrtdateTime;
  int64_t TRANitotalitems = 0;
  double TRANctrlSUM = 0;
  std::string HEADinitpartyNM;
  std::vector<Batch> BATCHES;
  std::vector<Transaction> TRANSACTIONS;

  // The job the import runs in: its cancel token.
  const tallymar::JobContext* fJob = &tallymar::CurrentJob();

  static std::string sTabs(int64_t count) { return tallymar::sTabs(count); }
  static std::string Repeat(std::string_view text, int64_t count) { return tallymar::repeatText(text, count); }
  static std::string MakeValidUTF8(std::string_view text, bool zeroTranslate) {
    return tallymar::MakeValidUTF8(text, zeroTranslate);
  }
};
