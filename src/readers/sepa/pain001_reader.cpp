// SepaPain001::Read: one debit row of Transactions per credit transfer.
#include "sepa/pain001.h"

#include "platform/encoding.h"
#include "readers/sepa/pain_reader_support.h"
#include "store/program/modules.h"

using namespace tallymar::sepa::detail;
using pugi::xml_node;

// The lambdas share two pieces of state for the whole file: the transfer counter, which runs on
// across payment blocks, and batch, which holds the block being read. A transfer's row is built as
// soon as its element is met, so it carries only the block values that stand before it in the
// file.
tallymar::Status SepaPain001::Read(tallymar::StatementSink& sink) {
  int64_t transfers = 0;
  PAIN01batch batch;

  auto readTransfer = [&](const xml_node& txNode, PainRow& row) {
    PAIN01transactions tx;
    PaymentAmount amount;
    const int64_t number = ++transfers;
    // Built afresh at each call, so a failure names the EndToEndId once PmtId has been read:
    // "CdtTrfTxInf 3" before it, "CdtTrfTxInf 3 (EndToEndId A7)" after it.
    auto where = [&] { return paymentName("CdtTrfTxInf", number, tx.TRANSEndToEndId); };
    forEachChild(txNode, [&](const xml_node& c) {
      if (isNamed(c, "PmtId")) {
        along(c, {"EndToEndId"}, [&](const xml_node& n) { take(n, tx.TRANSEndToEndId); });
      } else if (isNamed(c, "Amt")) {
        // The instructed amount, or the equivalent amount: what leaves the debtor's
        // account, in that account's currency (the creditor is paid in CcyOfTrf).
        forEachChild(c, [&](const xml_node& n) {
          // Both forms fill the same PaymentAmount, and readAmount refuses a second element of
          // another name, so a transfer holding both is refused even when the figures agree.
          if (isNamed(n, "InstdAmt")) readAmount(n, "InstdAmt", where(), amount);
          else if (isNamed(n, "EqvtAmt"))
            along(n, {"Amt"}, [&](const xml_node& a) { readAmount(a, "EqvtAmt><Amt", where(), amount); });
        });
      } else if (isNamed(c, "CdtrAgt")) {
        readAgentBic(c, tx.CREDITORbic);
      } else if (isNamed(c, "Cdtr")) {
        // With addressCountry false the Ctry inside the address is passed over; only CtryOfRes
        // sets the country.
        readParty(c, tx.CREDITORname, tx.CREDITORcountry, tx.CREDITORadres, /*addressCountry=*/false);
      } else if (isNamed(c, "CdtrAcct")) {
        along(c, {"Id", "IBAN"}, [&](const xml_node& n) { take(n, tx.CREDITORiban); });
      } else if (isNamed(c, "RmtInf")) {
        along(c, {"Ustrd"}, [&](const xml_node& n) { take(n, tx.TRANSdescription); });
      }
    });
    // Tested after the loop because the children may come in any order, and before the row is
    // built, so no row goes out without an amount.
    requireAmount(amount, where());
    tx.TRANSamount = amount.amount;
    tx.TRANScurrency = amount.currency;

    addTransactionRow(row, *this, batch, tx, batch.DEBTORiban, batch.DEBTORbic, "DBIT",
                      {"Cdtr", tx.CREDITORname, tx.CREDITORiban, tx.CREDITORbic, tx.CREDITORcountry, tx.CREDITORadres},
                      where());
  };

  auto readBatchChild = [&](const xml_node& c, PainRow& row) {
    if (isNamed(c, "PmtInfId")) take(c, batch.BATCHid);
    else if (isNamed(c, "NbOfTxs")) {
      if (auto v = valueOf(c)) batch.BATCHtotalitems = countOf(*v);
    } else if (isNamed(c, "CtrlSum")) {
      // A control sum may be negative, unlike a payment's amount, which readAmount reads with
      // Sign::None.
      if (auto v = valueOf(c)) batch.BATCHctrlSUM = amountOf(*v, "CtrlSum", Sign::Allowed);
    } else if (isNamed(c, "DbtrAcct")) {
      along(c, {"Id", "IBAN"}, [&](const xml_node& n) { take(n, batch.DEBTORiban); });
    } else if (isNamed(c, "DbtrAgt")) {
      readAgentBic(c, batch.DEBTORbic);
    } else if (isNamed(c, "CdtTrfTxInf")) {
      readTransfer(c, row);
    }
  };

  // beginBatch replaces the whole struct, so a block without a DbtrAcct cannot inherit the account
  // of the block before.
  return runImport(fSEPAfile, *fJob, sink,
                   {.initiation = "CstmrCdtTrfInitn",
                    .groupHeader = [this](const xml_node& header) { readGroupHeader(header, *this); },
                    .beginBatch = [&] { batch = PAIN01batch(); },
                    .batchChild = readBatchChild});
}
