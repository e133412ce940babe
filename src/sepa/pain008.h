#pragma once
// The in-memory model of one SEPA customer direct-debit initiation message
// (pain.008): the message with its group header, its payment-information blocks
// (each the creditor's side) and its direct debits (each with its debtor and mandate).
//
// SepaPain008 is also the object the import and the writer run on: Read stores the
// debits of fSEPAfile as rows of the data set, Write writes the model to fSEPAfile.
#include <string>
#include <vector>

#include "sepa/pain_message.h"

namespace tallymar {
class StatementSink;
}

// One payment-information block: the creditor who collects.
class PAIN08batch : public PainBatch {
 public:
  std::string BATCHcollectDate;
  std::string CREDITORname;
  std::string CREDITORiban;
  std::string CREDITORbic;
  std::vector<std::string> CREDITORadres;
  std::string CREDITORcountry;
  std::string BATCHBtchBookg;
  std::string BATCHincassoINSTR;
  std::string BATCHsequence;
  std::string CREDITORidentifier;
};

// One direct debit: the debtor who pays, and the mandate.
class PAIN08transactions : public PainTransaction {
 public:
  std::string DEBTORname;
  std::string DEBTORiban;
  std::string DEBTORbic;
  std::vector<std::string> DEBTORadres;
  std::string DEBTORcountry;
  std::string DEBTORmandaatID;
  std::string DEBTORmandaatDate;
};

class SepaPain008 : public SepaPainMessage<PAIN08batch, PAIN08transactions> {
 public:
  // Reads fSEPAfile into `sink`: one "CRDT" row per direct debit; throws
  // tallymar::Failure for a file it cannot take (the read frame then keeps none of it).
  tallymar::Status Read(tallymar::StatementSink& sink);
  // Writes the model as a pain.008.001.02 file to fSEPAfile and stores the defaults
  // it supplied into the model. Throws on failure; the target is then left as it was.
  void Write();
};
