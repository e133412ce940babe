#pragma once
// The in-memory model of one SEPA customer credit-transfer initiation message
// (pain.001): the message with its group header, its payment-information blocks
// (each the debtor's side) and its credit transfers (each with its creditor).
//
// SepaPain001 is also the object the import and the writer run on: Read stores the
// transfers of fSEPAfile as rows of the data set, Write writes the model to fSEPAfile.
#include <string>
#include <vector>

#include "sepa/pain_message.h"

namespace tallymar {
class StatementSink;
}

// One payment-information block: the debtor whose account is debited.
class PAIN01batch : public PainBatch {
 public:
  std::string BATCHexecuteDate;
  std::string DEBTORname;
  std::string DEBTORiban;
  std::string DEBTORbic;
  std::vector<std::string> DEBTORadres;
  std::string DEBTORcountry;
};

// One credit transfer: the creditor who is paid.
class PAIN01transactions : public PainTransaction {
 public:
  std::string CREDITORname;
  std::string CREDITORiban;
  std::string CREDITORbic;
  std::vector<std::string> CREDITORadres;
  std::string CREDITORcountry;
};

class SepaPain001 : public SepaPainMessage<PAIN01batch, PAIN01transactions> {
 public:
  // Reads fSEPAfile into `sink`: one "DBIT" row per credit transfer; throws
  // tallymar::Failure for a file it cannot take (the read frame then keeps none of it).
  tallymar::Status Read(tallymar::StatementSink& sink);
  // Writes the model as a pain.001.001.03 file to fSEPAfile and stores the defaults
  // it supplied into the model. Throws on failure; the target is then left as it was.
  void Write();
};
