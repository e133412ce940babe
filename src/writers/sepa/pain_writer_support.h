#pragma once
// What the pain.001 and pain.008 writers share: the output file written line by
// line (TAB indentation, CR LF) under a temporary name and renamed into place when
// complete, value escaping, amounts in whole cents, the start time's texts, the
// transactions grouped per batch, the group header, party, account and
// financial-institution blocks, and the one body that writes a whole message from
// the parts in which the two messages differ.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "store/job/job_context.h"
#include "store/values/amounts.h"

namespace tallymar::sepa::detail {

// A pain file that cannot be written raises tallymar::Failure; the target then is
// left as it was.

class PainOutput {
 public:
  // Creates the temporary file beside `target` for a write in `job`; throws
  // tallymar::Failure when it cannot.
  PainOutput(const std::filesystem::path& target, const tallymar::JobContext& job);
  // One line: `tabs` TAB characters, the text, CR LF.
  void line(int64_t tabs, std::string_view text);
  // "<tag>" + escaped value + "</tag>".
  void element(int64_t tabs, std::string_view tag, std::string_view value);
  // Flushes and renames the file into place; throws tallymar::Failure on failure. A
  // PainOutput destroyed before commit() leaves nothing behind.
  void commit();
  // Stops the run (with tallymar::Cancelled) when its job is cancelled.
  void checkCancel() const { job_.throwIfCancelled(); }

 private:
  const tallymar::JobContext& job_;
  platform::AtomicFile file_;
  std::unique_ptr<platform::BufferedWriter> writer_;
};

// A value as XML character data: made valid UTF-8, characters XML 1.0 does not
// allow removed, and "&", "<", ">" replaced by their entities.
std::string xmlValue(std::string_view text);

// An amount in whole cents, rounded half away from zero on its shortest decimal
// form (1.005 gives 101). Throws tallymar::Failure for a value that is not finite,
// negative, or of 10^13 or more, which the pain import would refuse: what is
// written reads back.
int64_t toCents(double amount);
// a + b (each below 10^13), or tallymar::Failure when the sum, a control sum,
// reaches 10^13, for the same reason.
int64_t addCents(int64_t a, int64_t b);
using tallymar::centsText;

// Stores `fallback` into an empty model property, so a second run writes the same.
const std::string& orDefault(std::string& property, std::string_view fallback);

// The transactions of each batch, in array order, and the count and sum of all of
// them. A transaction whose BATCHnr names no batch is not written, and so is
// neither counted nor summed.
struct BatchGroups {
  std::vector<std::vector<size_t>> members;  // per batch, the transactions' indexes
  std::vector<int64_t> cents;                // per batch, the sum of its amounts
  int64_t count = 0;
  int64_t totalCents = 0;
};
template <class Transaction>
BatchGroups groupByBatch(const std::vector<Transaction>& transactions, size_t batchCount, const PainOutput& out) {
  BatchGroups groups;
  groups.members.resize(batchCount);
  groups.cents.resize(batchCount);
  for (size_t i = 0; i < transactions.size(); ++i) {
    int64_t nr = transactions[i].BATCHnr;
    if (nr >= 1 && static_cast<uint64_t>(nr) <= batchCount) {
      const auto b = static_cast<size_t>(nr - 1);
      const int64_t cents = toCents(transactions[i].TRANSamount);
      groups.members[b].push_back(i);
      groups.cents[b] = addCents(groups.cents[b], cents);
      ++groups.count;
      groups.totalCents = addCents(groups.totalCents, cents);
    }
    out.checkCancel();
  }
  return groups;
}

// The XML declaration, the Document element of the message type `messageType`
// ("pain.001.001.03") and its opened initiation element `initiation`.
void openDocument(PainOutput& out, std::string_view messageType, std::string_view initiation);
// Closes what openDocument() opened.
void closeDocument(PainOutput& out, std::string_view initiation);

// The group header block ("GrpHdr") at two TABs.
void writeGroupHeader(PainOutput& out, std::string_view messageId, std::string_view created,
                      const BatchGroups& groups, std::string_view initiatingParty);

// A party block ("Dbtr", "Cdtr") at `tabs`: the name, and when there is an address
// its lines and the country of residence.
void writeParty(PainOutput& out, int64_t tabs, std::string_view tag, const std::string& name,
                const std::vector<std::string>& address, const std::string& country);

// An account block ("DbtrAcct", "CdtrAcct") at `tabs` with its IBAN, and with the
// currency EUR when `withCurrency`.
void writeAccount(PainOutput& out, int64_t tabs, std::string_view tag, std::string_view iban, bool withCurrency);

// The agent block of a party ("DbtrAgt", "CdtrAgt") at `tabs`: the BIC when it is
// well formed, otherwise the "NOTPROVIDED" identification that stands for a bank
// without a known BIC.
void writeAgent(PainOutput& out, int64_t tabs, std::string_view tag, std::string_view bic);

// The moment a run starts, with the texts made from it.
struct StartTime {
  static StartTime now();
  std::string dateTime;  // YYYY-MM-DDTHH:MM:SS, local time
  std::string date;      // YYYY-MM-DD
  std::string stamp;     // YYYYMMDDHHMMSS
  std::string day;       // YYYYMMDD
};

// Writes the message `m` to m.fSEPAfile: the document, the group header, and per
// batch its payment-information block with the batch's transactions; an empty
// property the message's defaults fill is stored into the model. What differs per
// message comes from `Parts`:
//   kMessageType, kInitiation   the document's namespace and initiation element
//   kMethod                     the payment method when the batch names none
//   kTransaction                the element of one transaction
//   batchBooking(out, batch)    the batch-booking line
//   paymentType(out, batch)     the payment type's lines after the service level
//   batchSide(out, batch, start) the requested date, the batch's party, account,
//                               agent, charge bearer and what follows them
//   transaction(out, tx)        a transaction's lines between its payment id and its
//                               remittance information
template <class Parts, class Message>
void writeMessage(Message& m) {
  const StartTime start = StartTime::now();
  PainOutput out(m.fSEPAfile, *m.fJob);

  const BatchGroups groups = groupByBatch(m.TRANSACTIONS, m.BATCHES.size(), out);

  openDocument(out, Parts::kMessageType, Parts::kInitiation);
  writeGroupHeader(out, m.HEADid, orDefault(m.HEADcrtdateTime, start.dateTime), groups, m.HEADinitpartyNM);

  const std::string transactionOpen = "<" + std::string(Parts::kTransaction) + ">";
  const std::string transactionClose = "</" + std::string(Parts::kTransaction) + ">";
  for (size_t b = 0; b < m.BATCHES.size(); ++b) {
    auto& batch = m.BATCHES[b];
    const int64_t batchNr = static_cast<int64_t>(b) + 1;

    out.line(2, "<PmtInf>");
    out.element(3, "PmtInfId", orDefault(batch.BATCHid, start.stamp + tallymar::zeroPad(batchNr, 4)));
    out.element(3, "PmtMtd", orDefault(batch.BATCHmethod, Parts::kMethod));
    Parts::batchBooking(out, batch);
    out.element(3, "NbOfTxs", std::to_string(groups.members[b].size()));
    out.element(3, "CtrlSum", centsText(groups.cents[b]));
    out.line(3, "<PmtTpInf>");
    out.line(4, "<SvcLvl>");
    out.element(5, "Cd", orDefault(batch.BATCHservice, "SEPA"));
    out.line(4, "</SvcLvl>");
    Parts::paymentType(out, batch);
    out.line(3, "</PmtTpInf>");
    Parts::batchSide(out, batch, start);

    for (size_t i : groups.members[b]) {
      auto& tx = m.TRANSACTIONS[i];
      out.line(3, transactionOpen);
      out.line(4, "<PmtId>");
      out.element(5, "EndToEndId",
                  orDefault(tx.TRANSEndToEndId, start.day + tallymar::zeroPad(static_cast<int64_t>(i), 5)));
      out.line(4, "</PmtId>");
      Parts::transaction(out, tx);
      out.line(4, "<RmtInf>");
      out.element(5, "Ustrd", tx.TRANSdescription);
      out.line(4, "</RmtInf>");
      out.line(3, transactionClose);
      out.checkCancel();
    }
    out.line(2, "</PmtInf>");
    out.checkCancel();
  }

  closeDocument(out, Parts::kInitiation);
  out.commit();
}

}  // namespace tallymar::sepa::detail
