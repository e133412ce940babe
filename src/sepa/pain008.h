#pragma once
// The in-memory model of one SEPA customer direct-debit initiation message
// (pain.008): the message with its group header, its payment-information blocks
// (each the creditor's side) and its direct debits (each with its debtor and mandate).
//
// SepaPain008 is also the object the import and the writer run on: Read stores the
// debits of fSEPAfile as rows of the data set, Write writes the model to fSEPAfile.
#include "platform/outcome.h"
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/plain_text.h"
#include "store/job_context.h"

namespace tallymar {
class StatementSink;
}

// One payment-information block: the creditor who collects.
class PAIN08batch {
 public:
  std::string BATCHid;
  std::string BATCHmethod;
  int64_t BATCHtotalitems = 0;
  double BATCHctrlSUM = 0;
  std::string BATCHservice;
  std::string BATCHcollectDate;
  std::string CREDITORname;
  std::string CREDITORiban;
  std::string CREDITORbic;
  std::vector<std::string> CREDITORadres;
  std::string CREDITORcountry;
  std::string BATCHChrgBr;
  std::string BATCHBtchBookg;
  std::string BATCHincassoINSTR;
  std::string BATCHsequence;
  std::string CREDITORidentifier;
};

// One direct debit: the debtor who pays, and the mandate.
class PAIN08transactions {
 public:
  int64_t BATCHnr = 0;  // the block it belongs to, counting BATCHES from 1
  std::string TRANSEndToEndId;
  double TRANSamount = 0;
  std::string TRANScurrency;
  std::string TRANSdescription;
  std::string DEBTORname;
  std::string DEBTORiban;
  std::string DEBTORbic;
  std::vector<std::string> DEBTORadres;
  std::string DEBTORcountry;
  std::string DEBTORmandaatID;
  std::string DEBTORmandaatDate;
};

class SepaPain008 {
 public:
  std::filesystem::path fSEPAfile;
  std::string HEADid;
  std::string HEADcrtdateTime;
  int64_t TRANitotalitems = 0;
  double TRANctrlSUM = 0;
  std::string HEADinitpartyNM;
  std::vector<PAIN08batch> BATCHES;
  std::vector<PAIN08transactions> TRANSACTIONS;

  // The job Read runs in: its cancel token.
  const tallymar::JobContext* fJob = &tallymar::CurrentJob();
  // Reads fSEPAfile into `sink`: one "CRDT" row per direct debit,
  // throws tallymar::Failure for a file it cannot take (the read frame then keeps none of it).
  tallymar::Status Read(tallymar::StatementSink& sink);
  // Writes the model as a pain.008.001.02 file to fSEPAfile and stores the defaults
  // it supplied into the model. Throws on failure; the target is then left as it was.
  void Write();

  static std::string sTabs(int64_t count) { return tallymar::sTabs(count); }
  static std::string Repeat(std::string_view text, int64_t count) { return tallymar::repeatText(text, count); }
  static std::string MakeValidUTF8(std::string_view text, bool zeroTranslate) {
    return tallymar::MakeValidUTF8(text, zeroTranslate);
  }
};
