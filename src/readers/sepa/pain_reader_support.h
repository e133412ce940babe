#pragma once
// What the pain.001 and pain.008 imports share: reading the file a part at a time,
// matching elements by local name, taking element values, the group header, the
// party blocks, and the row of one transaction.
#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "platform/utf8_text.h"
#include "readers/other/account_currency.h"
#include "store/dataset/row_writer.h"
#include "store/job/job_context.h"
#include "store/job/statement_sink.h"

namespace tallymar::sepa::detail {

// True when the node is an element whose local name (any "prefix:" removed)
// equals `name`, ignoring letter case.
bool isNamed(const pugi::xml_node& node, std::string_view name);

// The element's value: the text of its first child node, as valid UTF-8. Nothing
// when the element has no child node at all (written empty), so the target keeps
// what it held.
std::optional<std::string> valueOf(const pugi::xml_node& node);

// Visits the children of `node` in document order; stops the import when the job
// is cancelled.
void forEachChild(const pugi::xml_node& node, const std::function<void(const pugi::xml_node&)>& visit);

// Assigns the element's value to `target` when it has one.
void take(const pugi::xml_node& node, std::string& target);

// Follows a path of child names below `node` (each step a child of the one before)
// and hands every element found at its end to `leaf`.
void along(const pugi::xml_node& node, std::initializer_list<std::string_view> path,
           const std::function<void(const pugi::xml_node&)>& leaf);

// The amount (InstdAmt) or control sum (CtrlSum) of `element` as written: a
// decimal number with "." as point, to the minor unit of its currency (`decimals`;
// the cent for a control sum, which adds up amounts of any currency), and for an
// amount without a minus (the schemas allow none), below 10^13 as every amount
// the data set keeps (the pain writers write no larger one either). Anything else
// would be stored as another number ("12,50" as 12, "0.001" leaving as 0.00, JPY
// 1000.50 written out as 1000), so it throws tallymar::Failure naming the element,
// its text and `where` (the payment it belongs to), when given.
enum class Sign { None, Allowed };
double amountOf(std::string_view text, std::string_view element, Sign sign = Sign::None, int decimals = 2,
                std::string_view where = {});
// A count cut toward zero.
int64_t countOf(std::string_view text);

// The amount of one payment as read so far.
struct PaymentAmount {
  bool read = false;
  double amount = 0;
  std::string currency;
  std::string element;  // the element it was read from
};
// Reads the amount element `node` (an InstdAmt, or the Amt of an EqvtAmt: the
// amount taken from the debtor's account in that account's currency) into `into`,
// to the unit of the currency its Ccy names. An element written empty leaves it
// unread. The same element written again alike (amount and currency) is read: the
// last holds what the first did. Any other second amount of one payment throws
// tallymar::Failure naming `element` and the payment `where`: which of them the
// bank would take is unknown.
void readAmount(const pugi::xml_node& node, std::string_view element, std::string_view where, PaymentAmount& into);
// Throws tallymar::Failure naming the payment `where` when no amount was read: a
// payment of unknown size cannot be a row.
void requireAmount(const PaymentAmount& amount, std::string_view where);
// The name of the `number`-th payment element `element` of the file, with its
// end-to-end id when it has one: "CdtTrfTxInf 2 (EndToEndId E2E-7)".
std::string paymentName(std::string_view element, int64_t number, std::string_view endToEndId);

// Assigns the BIC of an agent block ("CdtrAgt", "DbtrAgt") to `target`: under
// FinInstnId as BIC, or as BICFI, as the newer versions name it.
void readAgentBic(const pugi::xml_node& agent, std::string& target);

// The message's creation date-time (CreDtTm) checked: a calendar day, with or
// without a time after it; anything else throws tallymar::Failure naming it.
void checkCreationDate(std::string_view value);
// A party block ("Cdtr", "Dbtr"): its name, country of residence and address
// lines. With `addressCountry` a "Ctry" inside the address fills the country as
// well, and whichever of the two comes later wins.
void readParty(const pugi::xml_node& party, std::string& name, std::string& country,
               std::vector<std::string>& address, bool addressCountry);

// Reads the group header ("GrpHdr") into the model's header fields.
template <class Model>
void readGroupHeader(const pugi::xml_node& header, Model& model) {
  forEachChild(header, [&](const pugi::xml_node& c) {
    if (isNamed(c, "MsgId")) take(c, model.HEADid);
    else if (isNamed(c, "CreDtTm")) {
      // Every row is dated by it: a second one would leave it unknown which holds.
      if (!model.HEADcrtdateTime.empty())
        throw tallymar::Failure("Meer dan een datum / more than one date: <GrpHdr><CreDtTm>");
      take(c, model.HEADcrtdateTime);
      if (!model.HEADcrtdateTime.empty()) checkCreationDate(model.HEADcrtdateTime);
    }
    else if (isNamed(c, "NbOfTxs")) {
      if (auto v = valueOf(c)) model.TRANitotalitems = countOf(*v);
    } else if (isNamed(c, "CtrlSum")) {
      if (auto v = valueOf(c)) model.TRANctrlSUM = amountOf(*v, "CtrlSum", Sign::Allowed);
    } else if (isNamed(c, "InitgPty")) {
      along(c, {"Nm"}, [&](const pugi::xml_node& n) { take(n, model.HEADinitpartyNM); });
    }
  });
}

// The 25 columns that a pain row sets; every other column of Transactions stays NULL.
class PainRow {
 public:
  PainRow(tallymar::StatementSink& sink, const tallymar::JobContext& job, std::string fileName);
  // `column`: a Transactions column (rows::tx).
  void set(int column, std::string_view value) { row_.put(column, value); }
  void setNumber(int column, double value);
  void setCount(int column, int64_t value);
  // Hands the row to the sink and starts the next one empty; throws
  // tallymar::Cancelled once the job is cancelled.
  void add();
  // The statement identification of a row of `account` in `currency` whose batch
  // is `batchId`: a currency of its own is a statement of its own (see
  // readers::AccountCurrencies).
  std::string statementOf(std::string_view account, std::string_view batchId, std::string_view currency) {
    return currencies_.statementOf(account, batchId, currency);
  }

 private:
  tallymar::rows::TransactionRow row_;
  readers::AccountCurrencies currencies_;
  tallymar::StatementSink& sink_;
  const tallymar::JobContext& job_;
};

// The counterparty of a transaction as its row names it.
struct PainParty {
  std::string_view type;  // "Cdtr" or "Dbtr"
  std::string_view name, iban, bic, country;
  const std::vector<std::string>& address;
};

// Fills and adds the row of one transaction `tx` of `batch`, the payment `where`:
// the message header, the batch, the account the batch is for (`accountIban`,
// `accountBic`), the amount with its credit/debit `indicator` and the counterparty
// (the sink adds the file name). A pain file has no booking: the day of the message's creation
// date-time stands in for both dates, a calendar day as every row holds, so a
// period that ends on that day holds the file's rows. A payment read before any
// creation date (no group header, or one after the payment block) has no date: it
// throws tallymar::Failure naming the payment. A payment in another currency than
// the block's first is a statement of its own (PainRow::statementOf).
template <class Model, class Batch, class Transaction>
void addTransactionRow(PainRow& row, const Model& model, const Batch& batch, const Transaction& tx,
                       std::string_view accountIban, std::string_view accountBic, std::string_view indicator,
                       const PainParty& party, std::string_view where) {
  if (model.HEADcrtdateTime.empty())
    throw tallymar::Failure("Geen datum / no date: <GrpHdr><CreDtTm> ontbreekt voor / missing before " +
                            std::string(where));
  const std::string statementId = row.statementOf(accountIban, batch.BATCHid, tx.TRANScurrency);
  row.set(rows::tx::MsgId, model.HEADid);
  row.set(rows::tx::CreDtTm, model.HEADcrtdateTime);
  row.set(rows::tx::StmtCreDtTm, model.HEADcrtdateTime);
  row.set(rows::tx::Nm, model.HEADinitpartyNM);
  row.setCount(rows::tx::BtchNbOfTxs, batch.BATCHtotalitems);
  row.setNumber(rows::tx::BtchTtlAmt, batch.BATCHctrlSUM);
  row.set(rows::tx::PmtInfId, batch.BATCHid);
  row.set(rows::tx::StmtId, statementId);
  row.set(rows::tx::StmtIBAN, accountIban);
  row.set(rows::tx::StmtBIC, accountBic);
  row.set(rows::tx::StmtCcy, tx.TRANScurrency);
  const std::string_view day = trimView(model.HEADcrtdateTime).substr(0, 10);
  row.set(rows::tx::BookgDt, day);
  row.set(rows::tx::ValDt, day);
  row.setNumber(rows::tx::AmtDtlsAmt, tx.TRANSamount);
  row.setNumber(rows::tx::Amt, tx.TRANSamount);
  row.set(rows::tx::CdtDbtInd, indicator);
  row.set(rows::tx::RefsEndToEndId, tx.TRANSEndToEndId);
  row.set(rows::tx::PartyType, party.type);
  row.set(rows::tx::PartyNm, party.name);
  row.set(rows::tx::PartyIBAN, party.iban);
  row.set(rows::tx::PartyBIC, party.bic);
  row.set(rows::tx::PartyCtry, party.country);
  row.set(rows::tx::PartyAdress, join(party.address, " "));
  row.set(rows::tx::Ustrd, tx.TRANSdescription);
  row.add();
}

// What the walk of one message is handed as the file is read, in document order:
// each group header ("GrpHdr") of an initiation element (`initiation`, such as
// "CstmrCdtTrfInitn", a child of the document element), the start of each of its
// payment blocks ("PmtInf"), and each child element of a payment block, with the
// row to fill. Each is handed as a document tree of that element alone.
struct PainWalk {
  std::string_view initiation;
  std::function<void(const pugi::xml_node& header)> groupHeader;
  std::function<void()> beginBatch;
  std::function<void(const pugi::xml_node& child, PainRow& row)> batchChild;
};

// Reads `file` a part at a time (a group header, a payment, each other child of a
// payment block), so memory does not grow with the file, and hands each part to
// `walk`, which hands each row to `sink`. A file that is missing, unreadable or not
// well-formed XML throws; so does a cancelled job (checked at every block and every
// row), with tallymar::Cancelled. So does a file past the limits of every XML file
// (readers/xml/xml_limits.h: a value over 1 MiB, nesting over 256 levels, a tag or
// comment over 16 MiB) or a part over 16 MiB, naming the element and its line: no
// part of it is taken whole.
tallymar::Status runImport(const std::filesystem::path& file, const tallymar::JobContext& job,
                           tallymar::StatementSink& sink, const PainWalk& walk);

}  // namespace tallymar::sepa::detail
