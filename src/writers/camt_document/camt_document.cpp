/*
 * Reads a data set from its database and turns it into one bank statement document, held in memory
 * as an XML tree. The build goes top down: group header, account, up to two balances, then one
 * entry for each transaction row. Helpers append an element and throw when that fails, and a small
 * row reader finds columns by name on whichever row the query stands on. The message schema fixes
 * the order of sibling elements, so the order of the calls matters as much as their content.
 */
#include "writers/camt_document/camt_document.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/number_locale.h"
#include "platform/outcome.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/database/db.h"
#include "store/job/job_context.h"
#include "store/statements/statements.h"
#include "store/values/currency_units.h"

namespace {

using tallymar::db::Statement;

// The agent of the side the data set does not name.
constexpr const char* kOtherAgentBic = "ABNANL2A";

// Elements are appended to their parent before anything is added to them, so the
// order of the calls below is the order of the document.
pugi::xml_node container(pugi::xml_node parent, const char* name) {
  pugi::xml_node node = parent.append_child(name);
  // pugixml answers a failed append with an empty handle, and calls on an empty handle do nothing,
  // so without this check a whole branch would vanish without an error.
  if (!node) throw tallymar::Failure(std::string("cannot add the element ") + name);
  return node;
}

// Returns the element rather than its text node, so that a caller can still add the currency
// attribute.
pugi::xml_node textElement(pugi::xml_node parent, const char* name, const std::string& value) {
  pugi::xml_node node = container(parent, name);
  if (!node.append_child(pugi::node_pcdata).set_value(value.c_str(), value.size()))
    throw tallymar::Failure(std::string("cannot set the text of ") + name);
  return node;
}

// Columns of the current row by name. A column the result lacks fails when it is read.
class Row {
 public:
  explicit Row(Statement& st) : st_(st) {}
  std::string text(const char* name) { return st_.text(index(name)); }
  double number(const char* name) { return st_.real(index(name)); }

 private:
  int index(const char* name) {
    auto it = cache_.find(name);
    // A name is resolved once per Row and then served from the cache. A negative position is
    // cached as well, so a missing column throws on every read, not just the first.
    if (it == cache_.end()) it = cache_.emplace(name, st_.columnIndex(name)).first;
    if (it->second < 0) throw tallymar::Failure(std::string("no column ") + name + " in the data set");
    return it->second;
  }
  Statement& st_;
  std::unordered_map<std::string, int> cache_;
};

// Fifteen integer digits with leading zeros, "." and the decimals of the amount's
// currency. The direction of an amount is in CdtDbtInd, so the text carries the
// magnitude only.
std::string amountText(double amount, std::string_view currency) {
  // The sign goes before formatting, because a minus would be counted as a digit in the padding
  // below.
  std::string fixed = tallymar::formatFixed(std::fabs(amount), tallymar::CurrencyDecimals(currency));
  // An amount without decimals has no point; its whole length then counts as integer digits. With
  // two decimals, 1234.5 becomes 1234.50 with the point at 4, so 11 zeros go in front.
  size_t point = std::min(fixed.find('.'), fixed.size());
  // A longer integer part stays whole; the test also keeps the unsigned subtraction from wrapping
  // round.
  if (point < 15) fixed.insert(0, 15 - point, '0');
  return fixed;
}

// "YYYY-MM-DDTHH:MM:SS.000+HH:MM" in local time with the real offset of the moment.
std::string creationTimestamp() {
  tallymar::platform::LocalTime lt = tallymar::platform::toLocal(tallymar::platform::now());
  long offset = lt.utcOffsetSeconds;
  const char sign = offset < 0 ? '-' : '+';
  // The sign is taken first, since division and remainder of a negative offset would give negative
  // parts. An offset of -12600 seconds gives a minus, 12600 / 3600 = 3 and 1800 / 60 = 30, so
  // -03:30.
  if (offset < 0) offset = -offset;
  using tallymar::zeroPad;
  return std::to_string(lt.tm.tm_year + 1900) + "-" + zeroPad(lt.tm.tm_mon + 1, 2) + "-" + zeroPad(lt.tm.tm_mday, 2) +
         "T" + zeroPad(lt.tm.tm_hour, 2) + ":" + zeroPad(lt.tm.tm_min, 2) + ":" + zeroPad(lt.tm.tm_sec, 2) + ".000" +
         sign + zeroPad(offset / 3600, 2) + ":" + zeroPad((offset % 3600) / 60, 2);
}

// The stored party with its account, and the agents of both sides.
void relatedPartiesAndAgents(pugi::xml_node txDtls, Row& row) {
  pugi::xml_node parties = container(txDtls, "RltdPties");
  // Any other party type, an empty one too, is written as the creditor.
  const bool debtor = tallymar::textEqualsIgnoreCase(row.text("PartyType"), "Dbtr");
  if (debtor) {
    pugi::xml_node dbtr = container(parties, "Dbtr");
    textElement(dbtr, "Nm", row.text("PartyNm"));
    pugi::xml_node address = container(dbtr, "PstlAdr");
    textElement(address, "Ctry", row.text("PartyCtry"));
    // One column holds all address lines: a|b gives two AdrLine elements, and an empty column
    // gives none.
    const std::string lines = row.text("PartyAdress");
    if (!lines.empty())
      for (const auto& line : tallymar::split(lines, "|")) textElement(address, "AdrLine", line);
    textElement(container(container(parties, "DbtrAcct"), "Id"), "IBAN", row.text("PartyIBAN"));
    textElement(container(parties, "UltmtDbtr"), "Nm", row.text("PartyUltmtNm"));
  } else {
    textElement(container(parties, "Cdtr"), "Nm", row.text("PartyNm"));
    textElement(container(container(parties, "CdtrAcct"), "Id"), "IBAN", row.text("PartyIBAN"));
  }
  pugi::xml_node agents = container(txDtls, "RltdAgts");
  const std::string partyBic = row.text("PartyBIC");
  // The stored BIC goes to the side of the stored party and the constant to the opposite side, so
  // both agents are written in either case.
  textElement(container(container(agents, "DbtrAgt"), "FinInstnId"), "BIC", debtor ? partyBic : kOtherAgentBic);
  textElement(container(container(agents, "CdtrAgt"), "FinInstnId"), "BIC", debtor ? kOtherAgentBic : partyBic);
}

void entry(pugi::xml_node stmt, Row& row) {
  pugi::xml_node ntry = container(stmt, "Ntry");
  pugi::xml_node amt = textElement(ntry, "Amt", amountText(row.number("Amt"), row.text("StmtCcy")));
  amt.append_attribute("Ccy") = "EUR";
  textElement(ntry, "CdtDbtInd", row.text("CdtDbtInd"));
  textElement(ntry, "Sts", "BOOK");
  textElement(container(ntry, "BookgDt"), "Dt", row.text("BookgDt"));
  textElement(container(ntry, "ValDt"), "Dt", row.text("ValDt"));
  textElement(ntry, "AcctSvcrRef", row.text("RefsAcctSvcrRef"));

  pugi::xml_node bkTxCd = container(ntry, "BkTxCd");
  pugi::xml_node domn = container(bkTxCd, "Domn");
  textElement(domn, "Cd", row.text("DomnCd"));
  pugi::xml_node fmly = container(domn, "Fmly");
  textElement(fmly, "Cd", row.text("FmlyCd"));
  textElement(fmly, "SubFmlyCd", row.text("SubFmlyCd"));
  pugi::xml_node prtry = container(bkTxCd, "Prtry");
  textElement(prtry, "Cd", row.text("PrtryCd"));
  textElement(prtry, "Issr", row.text("PrtryIssr"));

  if (tallymar::isDetailRow(row.text("Details"))) {
    pugi::xml_node txDtls = container(container(ntry, "NtryDtls"), "TxDtls");
    pugi::xml_node refs = container(txDtls, "Refs");
    const struct {
      const char* column;
      const char* element;
    } references[] = {{"RefsMsgId", "MsgId"}, {"RefsAcctSvcrRef", "AcctSvcrRef"}, {"RefsEndToEndId", "EndToEndId"}};
    // An empty reference is left out, but Refs itself stays even when all three are empty.
    for (const auto& ref : references)
      if (std::string value = row.text(ref.column); !value.empty()) textElement(refs, ref.element, value);
    pugi::xml_node detailAmt =
        textElement(container(container(txDtls, "AmtDtls"), "TxAmt"), "Amt", amountText(row.number("AmtDtlsAmt"), row.text("StmtCcy")));
    detailAmt.append_attribute("Ccy") = "EUR";
    relatedPartiesAndAgents(txDtls, row);
    textElement(container(txDtls, "RmtInf"), "Ustrd", row.text("Ustrd"));
  }
  textElement(ntry, "AddtlNtryInf", row.text("AddtlNtryInf"));
}

}  // namespace

bool CAMTWRITER::maakbestand(const std::filesystem::path& dataSet) {
  tallymar::db::Connection db;
  if (!db.open(dataSet, /*create=*/false)) return false;

  auto doc = std::make_shared<pugi::xml_document>();
  // Read once, so that the group header and the statement carry the same creation time.
  const std::string created = creationTimestamp();

  pugi::xml_node document = container(*doc, "Document");
  document.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  document.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  document.append_attribute("xmlns") = "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02";
  document.append_attribute("xsi:schemaLocation") =
      "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02 camt.053.001.02.xsd";
  pugi::xml_node statementMessage = container(document, "BkToCstmrStmt");

  // The statement header comes from the first entry in booking order; a data set
  // without a readable row gives empty header values.
  std::unordered_map<std::string, std::string> header;
  // Only the header tolerates a failure; the balance and entry queries stand outside this block,
  // so theirs leave the method.
  try {
    Statement st = db.prepare("SELECT * FROM Transactions ORDER BY BookgDt, NTRYcount ASC LIMIT 1");
    if (st.step()) {
      Row row(st);
      for (const char* column : {"MsgId", "StmtId", "StmtElctrncSeqNb", "StmtIBAN", "StmtCcy", "StmtBIC"})
        header[column] = row.text(column);
    }
  } catch (const tallymar::Failure&) {
    // A missing column can throw after some values are stored; clearing them avoids a half-filled
    // header.
    header.clear();
  }

  pugi::xml_node grpHdr = container(statementMessage, "GrpHdr");
  textElement(grpHdr, "MsgId", header["MsgId"]);
  textElement(grpHdr, "CreDtTm", created);
  pugi::xml_node pagination = container(grpHdr, "MsgPgntn");
  textElement(pagination, "PgNb", "1");
  textElement(pagination, "LastPgInd", "true");

  pugi::xml_node stmt = container(statementMessage, "Stmt");
  textElement(stmt, "Id", header["StmtId"]);
  textElement(stmt, "ElctrncSeqNb", header["StmtElctrncSeqNb"]);
  textElement(stmt, "CreDtTm", created);
  pugi::xml_node acct = container(stmt, "Acct");
  textElement(container(acct, "Id"), "IBAN", header["StmtIBAN"]);
  textElement(acct, "Ccy", header["StmtCcy"]);
  textElement(container(container(acct, "Svcr"), "FinInstnId"), "BIC", header["StmtBIC"]);

  // The earliest opening and the latest closing balance of the whole data set. A
  // data set without a balance of a kind gets no Bal for it rather than an
  // invented one.
  const struct {
    const char* sql;
    const char* code;
  } balances[] = {{"SELECT * FROM Balansen WHERE Tp = ? ORDER BY Dt ASC LIMIT 1", "PRCD"},
                  {"SELECT * FROM Balansen WHERE Tp = ? ORDER BY Dt DESC LIMIT 1", "CLBD"}};
  for (const auto& balance : balances) {
    Statement st = db.prepare(balance.sql);
    st.bind(1, balance.code);
    if (!st.step()) continue;
    // A new Row for each query, because cached column positions hold only for their own statement.
    Row row(st);
    pugi::xml_node bal = container(stmt, "Bal");
    textElement(container(container(bal, "Tp"), "CdOrPrtry"), "Cd", balance.code);
    pugi::xml_node amt = textElement(bal, "Amt", amountText(row.number("Amt"), row.text("Ccy")));
    // The temporary string lives until the end of this statement, and pugixml copies the value
    // into the attribute.
    amt.append_attribute("Ccy") = row.text("Ccy").c_str();
    textElement(bal, "CdtDbtInd", row.text("CdtDbtInd"));
    textElement(container(bal, "Dt"), "Dt", row.text("Dt"));
  }

  Statement entries = db.prepare("SELECT * FROM Transactions ORDER BY BookgDt, NTRYcount ASC");
  // One Row serves the whole loop: it reads through the reference, so each step() changes the row
  // it returns while the column positions stay valid.
  Row row(entries);
  while (entries.step()) {
    if (fJob->cancelled()) return false;
    entry(stmt, row);
  }

  // Until this move the tree belongs to the local pointer alone, so an early return or an
  // exception frees it.
  CAMTXML = std::move(doc);
  return true;
}
