// The OFX export: the rows in scope as one OFX 1.0.2 SGML file in Windows-1252, one
// bank statement response per statement (as store/statements/statements.h tells them apart),
// with its transactions and its closing ledger balance.
//
// The end date of a statement stands in its head, before its transactions, but is
// the date of its last row: the transactions are held in a spool (memory, then a
// temporary file) until the statement ends, so one pass over the rows suffices and
// memory stays flat however long a statement is.
#include <cstdio>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"
#include "store/values/xml_text.h"
#include "writers/mt940_ofx/mt940_ofx_formats.h"
#include "writers/statements/export_source.h"

using tallymar::db::Connection;
using namespace tallymar::writers;

namespace {

// YYYYMMDD of a usable date (a valid YYYY-MM-DD, possibly followed by a time),
// followed by the fixed time of day.
std::string ofxDate(const std::string& isoDate) {
  return isoDate.substr(0, 4) + isoDate.substr(5, 2) + isoDate.substr(8, 2) + "120000";
}

std::string serverTime(tallymar::platform::SystemTime t) {
  const std::tm tm = tallymar::platform::toLocal(t).tm;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

class OfxExport final : public StatementWriter {
 public:
  OfxExport(Connection& db, ExportFile& out, const BoundScope& scope, const tallymar::Job& work)
      : StatementWriter(db, out, scope, work) {}

  void run() {
    for (const char* header : {"OFXHEADER:100", "DATA:OFXSGML", "VERSION:102", "SECURITY:NONE", "ENCODING:USASCII",
                               "CHARSET:1252", "COMPRESSION:NONE", "OLDFILEUID:NONE", "NEWFILEUID:NONE", ""})
      line(0, header);
    const auto now = tallymar::platform::now();
    const std::string exportTime = serverTime(now);
    runDate_ = tallymar::platform::isoLocalDate(now);
    line(0, "<OFX>");
    line(1, "<SIGNONMSGSRSV1>");
    line(2, "<SONRS>");
    line(3, "<STATUS>");
    line(4, "<CODE>0");
    line(4, "<SEVERITY>INFO");
    line(3, "</STATUS>");
    line(3, "<DTSERVER>" + exportTime);
    line(3, "<LANGUAGE>ENG");
    line(2, "</SONRS>");
    line(1, "</SIGNONMSGSRSV1>");
    line(1, "<BANKMSGSRSV1>");
    walk(runDate_);
    line(1, "</BANKMSGSRSV1>");
    line(0, "</OFX>");
  }

  void open(const Opening& s) override {
    std::string startDate;
    if (s.first) {
      // The statement starts on its first row's booking date, also when the export
      // goes by value date.
      startDate = s.first->bookgDt;
      closingDate_.clear();
    } else {
      // A statement of balances only is dated by its balances.
      startDate = usable(s.openingDate, s.day, runDate_);
      closingDate_ = usable(s.closingDate, s.day, runDate_);
    }
    balance_ = s.balance;
    line(2, "<STMTTRNRS>");
    line(3, "<TRNUID>1");
    line(3, "<STATUS>");
    line(4, "<CODE>0");
    line(4, "<SEVERITY>INFO");
    line(3, "</STATUS>");
    line(3, "<STMTRS>");
    decimals_ = tallymar::CurrencyDecimals(s.currency);
    line(4, "<CURDEF>" + s.currency);
    line(4, "<BANKACCTFROM>");
    line(5, "<BANKID>BANK");
    line(5, "<ACCTID>" + s.account);
    line(5, "<ACCTTYPE>CHECKING");
    line(4, "</BANKACCTFROM>");
    line(4, "<BANKTRANLIST>");
    line(5, "<DTSTART>" + ofxDate(startDate));
    // The transactions wait in the spool until the end date is known.
    spooling_ = true;
  }

  // The opening balance plus every row, summed in row order.
  void row(const ExportRow& row) override {
    balance_ += row.signedAmount();
    closingDate_ = row.dateColumn(byValueDate_);
    writeTransaction(row, closingDate_);
  }

  void close() override {
    spooling_ = false;
    line(5, "<DTEND>" + ofxDate(closingDate_));
    transactions_.moveTo(out_);

    line(4, "</BANKTRANLIST>");
    line(4, "<LEDGERBAL>");
    line(5, "<BALAMT>" + tallymar::formatFixed(balance_, decimals_));
    line(5, "<DTASOF>" + ofxDate(closingDate_));
    line(4, "</LEDGERBAL>");
    line(3, "</STMTRS>");
    line(2, "</STMTTRNRS>");
  }

 private:
  // The first of the dates that is one.
  static std::string usable(const std::string& a, const std::string& b, const std::string& c) {
    if (tallymar::parseIsoDate(a, true)) return a;
    if (tallymar::parseIsoDate(b, true)) return b;
    return c;
  }

  void writeTransaction(const ExportRow& row, const std::string& rowDate) {
    const bool debit = row.isDebit();
    const std::string posted = ofxDate(rowDate);
    line(5, "<STMTTRN>");
    line(6, debit ? "<TRNTYPE>DEBIT" : "<TRNTYPE>CREDIT");
    line(6, "<DTPOSTED>" + posted);
    line(6, "<DTAVAIL>" + posted);
    line(6, std::string(debit ? "<TRNAMT>-" : "<TRNAMT>") + tallymar::formatFixed(row.amount(), decimals_));
    line(6, "<FITID>" + tallymar::zeroPad(job_.current(), 5));
    if (!row.partyNm.empty()) line(6, "<NAME>" + tallymar::escapeOFXdata(row.partyNm));
    if (!row.ustrd.empty() && !row.partyIBAN.empty())
      line(6, "<MEMO>" + tallymar::trim(tallymar::escapeOFXdata(row.partyIBAN + " " + row.ustrd)));
    line(5, "</STMTTRN>");
  }

  // One line, indented two spaces per level, in Windows-1252.
  void line(int level, std::string_view text) {
    bool ascii = true;
    for (unsigned char c : text)
      if (c >= 0x80) ascii = false;
    const std::string converted = ascii ? std::string() : tallymar::platform::utf8ToWindows1252(text);
    if (!ascii) text = converted;
    const std::string_view indent = std::string_view(kIndent).substr(0, 2 * static_cast<size_t>(level));
    if (spooling_) {
      transactions_.raw(indent);
      transactions_.line(text);
    } else {
      out_.raw(indent);
      out_.line(text);
    }
  }

  static constexpr const char* kIndent = "            ";

  std::string runDate_;  // YYYY-MM-DD, for rows and statements without any date

  // The statement being written.
  int decimals_ = 2;  // of its currency
  double balance_ = 0;  // its opening balance plus its rows so far
  std::string closingDate_;
  Spool transactions_;  // the current statement's transactions, until its end date is known
  bool spooling_ = false;
};

}  // namespace

std::string CAMTMT940class::sSpatie(int64_t count) { return Repeat(" ", 2 * count); }

tallymar::Status tallymar::writers::WriteOfx(const tallymar::Job& work, Connection& rows,
                                            tallymar::platform::AtomicFile* output) {
  const BoundScope scope = startRows(rows, work);
  ExportFile out(*output);
  OfxExport(rows, out, scope, work).run();
  out.finish();
  return tallymar::Status::Done;
}
