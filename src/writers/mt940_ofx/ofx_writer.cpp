// The OFX export: the rows in scope as one OFX 1.0.2 SGML file in Windows-1252, one
// bank statement response per statement (a run of rows of one account and one
// sequence number), with its transactions and its closing ledger balance.
//
// The closing balance and date come before nothing but the ledger block, yet the
// end date stands in the statement's head; a second cursor over the same ordered
// query runs one statement ahead of the writing cursor to find both.
#include <cstdio>
#include <system_error>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "store/dates.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/text_helpers.h"
#include "writers/mt940_ofx/export_source.h"

namespace fs = std::filesystem;
using tallymar::db::Connection;
using namespace tallymar::writers;

namespace {

// YYYYMMDD of a usable date, followed by the fixed time of day; "" for no date.
std::string ofxDate(const std::string& isoDate) {
  if (isoDate.empty()) return "";
  auto d = tallymar::parseIsoDate(isoDate, /*prefixOnly=*/true);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d->year, d->month, d->day);
  return std::string(buf) + "120000";
}

std::string serverTime(tallymar::platform::SystemTime t) {
  const std::tm tm = tallymar::platform::toLocal(t).tm;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

class OfxExport {
 public:
  OfxExport(Connection& db, ExportFile& out, const BoundScope& scope, bool byValueDate)
      : db_(db), out_(out), scope_(scope), byValueDate_(byValueDate) {}

  void run() {
    for (const char* header : {"OFXHEADER:100", "DATA:OFXSGML", "VERSION:102", "SECURITY:NONE", "ENCODING:USASCII",
                               "CHARSET:1252", "COMPRESSION:NONE", "OLDFILEUID:NONE", "NEWFILEUID:NONE", ""})
      line(0, header);
    const std::string exportTime = serverTime(tallymar::platform::now());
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

    RowCursor rows(db_, scope_, byValueDate_);
    RowCursor ahead(db_, scope_, byValueDate_);
    bool haveRow = rows.next();
    ahead.next();
    while (haveRow) {
      checkCancel();
      const ExportRow& first = rows.row();
      const std::string account = first.stmtIBAN;
      const std::string sequence = first.stmtSeqNb;
      // The statement starts on its first row's booking date, also when the export
      // goes by value date.
      const std::string startDate = usableDate(first, /*byValueDate=*/false);

      line(2, "<STMTTRNRS>");
      line(3, "<TRNUID>1");
      line(3, "<STATUS>");
      line(4, "<CODE>0");
      line(4, "<SEVERITY>INFO");
      line(3, "</STATUS>");
      line(3, "<STMTRS>");
      line(4, "<CURDEF>" + first.stmtCcy);
      line(4, "<BANKACCTFROM>");
      line(5, "<BANKID>BANK");
      line(5, "<ACCTID>" + account);
      line(5, "<ACCTTYPE>CHECKING");
      line(4, "</BANKACCTFROM>");
      line(4, "<BANKTRANLIST>");
      line(5, "<DTSTART>" + ofxDate(startDate));

      CAMTMT940class facade;
      double balance = facade.dGetSaldo(account, sequence, startDate) + ahead.row().signedAmount();
      std::string closingDate = usableDate(ahead.row(), byValueDate_);
      while (ahead.next() && sameStatement(ahead.row(), account, sequence)) {
        checkCancel();
        balance += ahead.row().signedAmount();
        closingDate = usableDate(ahead.row(), byValueDate_);
      }
      line(5, "<DTEND>" + ofxDate(closingDate));

      bool statementEnd = false;
      do {
        checkCancel();
        const ExportRow& row = rows.row();
        ++CAMTMT940::iBANKcurrent;
        writeTransaction(row);
        haveRow = rows.next();
        statementEnd = !haveRow || !sameStatement(rows.row(), account, sequence);
      } while (!statementEnd);

      line(4, "</BANKTRANLIST>");
      line(4, "<LEDGERBAL>");
      line(5, "<BALAMT>" + tallymar::formatFixed(balance, 2));
      line(5, "<DTASOF>" + ofxDate(closingDate));
      line(4, "</LEDGERBAL>");
      line(3, "</STMTRS>");
      line(2, "</STMTTRNRS>");
    }
    line(1, "</BANKMSGSRSV1>");
    line(0, "</OFX>");
  }

 private:
  void writeTransaction(const ExportRow& row) {
    const bool debit = row.isDebit();
    const std::string posted = ofxDate(usableDate(row, byValueDate_));
    line(5, "<STMTTRN>");
    line(6, debit ? "<TRNTYPE>DEBIT" : "<TRNTYPE>CREDIT");
    line(6, "<DTPOSTED>" + posted);
    line(6, "<DTAVAIL>" + posted);
    line(6, std::string(debit ? "<TRNAMT>-" : "<TRNAMT>") + tallymar::formatFixed(row.amount(), 2));
    line(6, "<FITID>" + tallymar::zeroPad(CAMTMT940::iBANKcurrent, 5));
    if (!row.partyNm.empty()) line(6, "<NAME>" + CAMTMT940class::escapeOFXdata(row.partyNm));
    if (!row.ustrd.empty() && !row.partyIBAN.empty())
      line(6, "<MEMO>" + tallymar::trim(CAMTMT940class::escapeOFXdata(row.partyIBAN + " " + row.ustrd)));
    line(5, "</STMTTRN>");
  }

  // One line, indented two spaces per level, in Windows-1252.
  void line(int level, std::string_view text) {
    out_.raw(std::string_view(kIndent).substr(0, 2 * static_cast<size_t>(level)));
    bool ascii = true;
    for (unsigned char c : text)
      if (c >= 0x80) ascii = false;
    out_.line(ascii ? std::string(text) : tallymar::platform::utf8ToWindows1252(text));
  }

  static constexpr const char* kIndent = "            ";

  Connection& db_;
  ExportFile& out_;
  const BoundScope& scope_;
  const bool byValueDate_;
};

}  // namespace

std::string CAMTMT940class::sSpatie(int64_t count) { return Repeat(" ", 2 * count); }

std::string CAMTMT940class::escapeOFXdata(const std::string& text) {
  std::string out = tallymar::replaceAll(text, "&", "&amp;");
  out = tallymar::replaceAll(out, "<", "&lt;");
  return tallymar::replaceAll(out, ">", "&gt;");
}

void CAMTMT940class::WriteOFX() {
  const fs::path dataSet = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  Connection db;
  if (!fs::exists(dataSet, ec) || !db.open(dataSet, /*create=*/false)) {
    CAMTMT940::bBANKklaar = true;
    return;
  }
  try {
    const bool byValueDate = RIVIruFUNCT::bUSEvalDT;
    const BoundScope scope = bindScope(RIVIruFUNCT::sMainFilter.get());
    const int64_t rowCount = countRows(db, scope);
    CAMTMT940::sBANKstatus = std::string("TRAN");
    CAMTMT940::iBANKtotal = rowCount;
    CAMTMT940::iBANKcurrent = 0;
    const auto targets = CAMTMT940::fBankFiles.get();
    ExportFile out(targets.empty() ? fs::path() : targets.front());
    out.open();
    OfxExport(db, out, scope, byValueDate).run();
    out.commit();
  } catch (const ExportCancelled&) {
    // The temporary file goes with `out`; the job runner tells the user.
  } catch (const ExportFailure& failure) {
    reportExportFailure(failure);
  } catch (const tallymar::db::Error& e) {
    reportExportFailure(ExportFailure(e.code(), e.what(), false));
  } catch (const std::exception& e) {
    reportExportFailure(ExportFailure(0, e.what(), false));
  }
  CAMTMT940::bBANKklaar = true;
}
