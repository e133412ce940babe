// SepaPain008::Read: one credit row of Transactions per direct debit.
#include "sepa/pain008.h"

#include "platform/encoding.h"
#include "readers/sepa/pain_reader_support.h"
#include "store/program/modules.h"

using namespace tallymar::sepa::detail;
using pugi::xml_node;

// The counter numbers the debits through the whole file and is not reset per block: after a block
// of two debits, the first of the next block is "DrctDbtTxInf 3" in a failure text.
tallymar::Status SepaPain008::Read(tallymar::StatementSink& sink) {
  int64_t debits = 0;
  PAIN08batch batch;

  auto readDebit = [&](const xml_node& txNode, PainRow& row) {
    PAIN08transactions tx;
    PaymentAmount amount;
    const int64_t number = ++debits;
    auto where = [&] { return paymentName("DrctDbtTxInf", number, tx.TRANSEndToEndId); };
    forEachChild(txNode, [&](const xml_node& c) {
      if (isNamed(c, "PmtId")) {
        along(c, {"EndToEndId"}, [&](const xml_node& n) { take(n, tx.TRANSEndToEndId); });
      } else if (isNamed(c, "InstdAmt")) {
        // InstdAmt is a direct child here, with no Amt around it. A repeated one passes only if
        // amount and currency are equal: 10.00 twice is accepted, 10.00 and 12.00 is refused.
        readAmount(c, "InstdAmt", where(), amount);
      } else if (isNamed(c, "DrctDbtTx")) {
        // The mandate's number and signature date lie one level deeper, under MndtRltdInf; the
        // date is kept as the text in the file, without a check here.
        along(c, {"MndtRltdInf"}, [&](const xml_node& m) {
          forEachChild(m, [&](const xml_node& n) {
            if (isNamed(n, "MndtId")) take(n, tx.DEBTORmandaatID);
            else if (isNamed(n, "DtOfSgntr")) take(n, tx.DEBTORmandaatDate);
          });
        });
      } else if (isNamed(c, "DbtrAgt")) {
        readAgentBic(c, tx.DEBTORbic);
      } else if (isNamed(c, "Dbtr")) {
        // The country in the address and CtryOfRes fill the same field: whichever
        // comes later wins.
        readParty(c, tx.DEBTORname, tx.DEBTORcountry, tx.DEBTORadres, /*addressCountry=*/true);
      } else if (isNamed(c, "DbtrAcct")) {
        along(c, {"Id", "IBAN"}, [&](const xml_node& n) { take(n, tx.DEBTORiban); });
      } else if (isNamed(c, "RmtInf")) {
        along(c, {"Ustrd"}, [&](const xml_node& n) { take(n, tx.TRANSdescription); });
      }
    });
    // Stops a debit whose amount is absent or empty before its row is built, since readAmount
    // leaves the amount unread for an element without a value.
    requireAmount(amount, where());
    tx.TRANSamount = amount.amount;
    tx.TRANScurrency = amount.currency;

    // The roles are the reverse of a credit transfer: the block's creditor is the own account, the
    // debtor is the other party, and the row is a credit.
    addTransactionRow(row, *this, batch, tx, batch.CREDITORiban, batch.CREDITORbic, "CRDT",
                      {"Dbtr", tx.DEBTORname, tx.DEBTORiban, tx.DEBTORbic, tx.DEBTORcountry, tx.DEBTORadres}, where());
  };

  // Called once for each child of a PmtInf, in file order. The node belongs to a document tree
  // that is reset for the next child, so values are copied out and no node may be kept.
  auto readBatchChild = [&](const xml_node& c, PainRow& row) {
    if (isNamed(c, "PmtInfId")) take(c, batch.BATCHid);
    else if (isNamed(c, "PmtMtd")) take(c, batch.BATCHmethod);
    else if (isNamed(c, "BtchBookg")) take(c, batch.BATCHBtchBookg);
    else if (isNamed(c, "NbOfTxs")) {
      // An empty element has no value and leaves the field as beginBatch set it.
      if (auto v = valueOf(c)) batch.BATCHtotalitems = countOf(*v);
    } else if (isNamed(c, "CtrlSum")) {
      if (auto v = valueOf(c)) batch.BATCHctrlSUM = amountOf(*v, "CtrlSum", Sign::Allowed);
    } else if (isNamed(c, "ReqdColltnDt")) take(c, batch.BATCHcollectDate);
    else if (isNamed(c, "PmtTpInf")) {
      // Service level and local instrument are taken from their Cd child only; one written in
      // another child leaves the field unchanged.
      forEachChild(c, [&](const xml_node& t) {
        if (isNamed(t, "SvcLvl")) along(t, {"Cd"}, [&](const xml_node& n) { take(n, batch.BATCHservice); });
        else if (isNamed(t, "LclInstrm"))
          along(t, {"Cd"}, [&](const xml_node& n) { take(n, batch.BATCHincassoINSTR); });
        else if (isNamed(t, "SeqTp")) take(t, batch.BATCHsequence);
      });
    } else if (isNamed(c, "Cdtr")) {
      readParty(c, batch.CREDITORname, batch.CREDITORcountry, batch.CREDITORadres, /*addressCountry=*/false);
    } else if (isNamed(c, "CdtrAcct")) {
      along(c, {"Id", "IBAN"}, [&](const xml_node& n) { take(n, batch.CREDITORiban); });
    } else if (isNamed(c, "CdtrAgt")) {
      readAgentBic(c, batch.CREDITORbic);
    } else if (isNamed(c, "ChrgBr")) {
      take(c, batch.BATCHChrgBr);
    } else if (isNamed(c, "CdtrSchmeId")) {
      // The inner Id is the identifier itself; the outer one only wraps it, so the path names Id
      // twice.
      along(c, {"Id", "PrvtId", "Othr", "Id"}, [&](const xml_node& n) { take(n, batch.CREDITORidentifier); });
    } else if (isNamed(c, "DrctDbtTxInf")) {
      readDebit(c, row);
    }
  };

  // The callbacks capture this function's locals by reference, which holds because runImport reads
  // the whole file before it returns.
  return runImport(fSEPAfile, *fJob, sink,
                   {.initiation = "CstmrDrctDbtInitn",
                    .groupHeader = [this](const xml_node& header) { readGroupHeader(header, *this); },
                    .beginBatch = [&] { batch = PAIN08batch(); },
                    .batchChild = readBatchChild});
}
