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

  // The data set Read imports into; Read fails when it is not given.
  std::filesystem::path fDataSet;
  // The job's format code, which the error report names.
  std::string fFormat;
  // The job Read runs in: its cancel token, and the job window it tells of its end.
  const tallymar::JobContext* fJob = &tallymar::CurrentJob();
  // The job's read state (connection and row count); none: Read keeps one of its own.
  tallymar::ReadState* fRead = nullptr;
  // Imports fSEPAfile into fDataSet: one "CRDT" row per direct debit,
  // all or nothing. A failure is reported in the error report, never thrown.
  tallymar::Outcome Read();
  // Writes the model as a pain.008.001.02 file to fSEPAfile and stores the defaults
  // it supplied into the model. Throws on failure; the target is then left as it was.
  void Write();

  static std::string sTabs(int64_t count) { return tallymar::sTabs(count); }
  static std::string Repeat(std::string_view text, int64_t count) { return tallymar::repeatText(text, count); }
  static std::string MakeValidUTF8(std::string_view text, bool zeroTranslate) {
    return tallymar::MakeValidUTF8(text, zeroTranslate);
  }
};
