// The MT940 export: every statement in scope (as store/statements/statements.h tells them
// apart) as one MT940 statement in one of six bank layouts.
//
// The closing balance and the last date of a statement appear only after its
// entries, so one pass over the rows in export order writes everything; the running
// total is summed in the same order as the rows come.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"
#include "writers/mt940_ofx/mt940_ofx_formats.h"
#include "writers/statements/export_source.h"

using tallymar::db::Connection;
using namespace tallymar::writers;

namespace {

enum Layout : int64_t { kIng = 1, kAbnUnstructured = 2, kRabobank = 3, kPofichb = 4, kSns = 5, kAbnStructured = 6 };

constexpr size_t kLineLength = 65;
// Layouts 1 and 3 cap their information text at six lines of 65 characters.
constexpr size_t kInfoCap = 390;

// An amount with the `decimals` of its currency and "," as decimal separator,
// which MT940 writes also without decimals ("1000,").
std::string withDecimalComma(std::string text) {
  if (size_t dot = text.find('.'); dot != std::string::npos) text[dot] = ',';
  else text.push_back(',');
  return text;
}

// Unsigned amount.
std::string mt940Amount(double value, int decimals) {
  return withDecimalComma(tallymar::formatFixed(std::fabs(value), decimals));
}

// Signed amount ("-" only when negative).
std::string mt940SignedAmount(double value, int decimals) {
  return withDecimalComma(tallymar::formatFixed(value, decimals));
}

std::string zeroFill15(const std::string& text) {
  return CAMTMT940class::Repeat("0", 15 - static_cast<int64_t>(charCount(text))) + text;
}

std::string capInfo(std::string text) {
  if (charCount(text) > kInfoCap) text = firstChars(text, kInfoCap - 1) + "/";
  return text;
}

// MMDD of a stored date: the YYMMDD form from its third character on.
std::string monthDay(const std::string& date) {
  std::string yymmdd = tallymar::sGetMT940date(date);
  return yymmdd.substr(advanceChars(yymmdd, 0, 2));
}

class Mt940Export final : public StatementWriter {
 public:
  Mt940Export(int64_t layout, Connection& db, ExportFile& out, const BoundScope& scope, const tallymar::Job& work,
              std::string exportDate, std::string runDate)
      : StatementWriter(db, out, scope, work),
        layout_(layout),
        exportDate_(std::move(exportDate)),
        runDate_(std::move(runDate)) {}

  void run() { walk(runDate_); }

  void open(const Opening& s) override {
    account_ = s.account;
    sequence_ = s.sequence;
    summary_ = Summary{};
    currency_ = s.currency;
    decimals_ = tallymar::CurrencyDecimals(currency_);
    ++statementCount_;

    // A statement of balances only is dated by its balances; one with rows in
    // scope opens the day before its first row and closes on its last. Every date
    // field is written: a missing date takes the other date, the statement's
    // creation date or the run date.
    std::string openingDate;
    if (s.first) {
      openingDate = CAMTMT940class::sMinusOnedayDATA(s.first->dateColumn(byValueDate_));
      closingDate_.clear();
      writeHeader(s.first->valDt, statementCount_);
    } else {
      openingDate = firstOf(s.openingDate, s.day, runDate_);
      closingDate_ = firstOf(s.closingDate, s.day, runDate_);
      writeHeader(closingDate_, statementCount_);
    }
    opening_ = s.balance;
    movements_ = 0;
    std::string amountText = mt940Amount(opening_, decimals_);
    if (layout_ == kRabobank) amountText = zeroFill15(amountText);
    out_.line(":60F:" + std::string(opening_ >= 0 ? "C" : "D") + tallymar::sGetMT940date(openingDate) +
              currency_ + amountText);
  }

  void row(const ExportRow& row) override {
    movements_ += row.signedAmount();
    count(row);
    closingDate_ = row.dateColumn(byValueDate_);
    const std::string rowAmount = mt940Amount(row.amount(), decimals_);
    const std::string remittance = row.ustrd + " " + row.addtlNtryInf;
    if (writeEntry(row, rowAmount, remittance)) writeCut(info_);
  }

  void close() override { writeClosing(opening_ + movements_, closingDate_); }

 private:
  // The counter moves inside one settings transaction, committed only when every
  // line is written: an export that fails on the way hands out no statement numbers.
  // It is committed before the file is put in place, so a number is never given twice.
  std::string statementNumber(int64_t width) {
    if (!settingsTried_) {
      settingsTried_ = true;
      if (RIVIruFUNCT::ConnectSettings(settings_) && !settings_.execute("BEGIN TRANSACTION")) settings_.close();
    }
    return CAMTMT940::sAFSCHRNR(width, settings_);
  }

 public:
  void commitNumbering() {
    if (settings_.isOpen()) settings_.executeOrThrow("COMMIT");
  }

 private:

  // `date`: the date the Rabobank layout names the statement by.
  void writeHeader(const std::string& date, int64_t statementCount) {
    switch (layout_) {
      case kIng:
        out_.line("{1:F01INGBNL2ABXXX0000000000}");
        out_.line("{2:I940INGBNL2AXXXN}");
        out_.line("{4:");
        out_.line(":20:P" + exportDate_ + "000000001");
        out_.line(":25:" + account_ + currency_);
        out_.line(":28:" + statementNumber(5));
        break;
      case kAbnUnstructured:
      case kAbnStructured:
        out_.line("ABNANL2A");
        out_.line("940");
        out_.line("ABNANL2A");
        out_.line(":20:ABN AMRO BANK NV");
        out_.line(":25:" + account_);
        out_.line(":28:" + statementNumber(5) + "/1");
        break;
      case kRabobank:
        if (statementCount > 1) out_.line("");
        out_.line(":940:");
        out_.line(":20:940S" + tallymar::sGetMT940date(date));
        out_.line(":25:" + account_ + " " + currency_);
        out_.line(":28C:" + statementNumber(3));
        break;
      case kPofichb:
        out_.line("{1:F01POFICHB0AXXX0000000000}{2:I940XXXXXXXXXXXXN}{3:{108:SWIFT00010366275}}{4:");
        out_.line(":20:SWIFT00010000000");
        break;
      case kSns:
        out_.line("{1:F01SNSBNL2AXXXX0000000000}{2:O940SNSBNL2AXXXXN}{3:}{4:");
        out_.line(":20:0000000000");
        out_.line(":25:" + account_);
        out_.line(":28C:" + sequence_);
        break;
      default:
        out_.line(":940:");
        break;
    }
  }

  // Writes the statement line and its companions; leaves the information text in
  // info_ and returns true, or false for the default layout, which has none.
  bool writeEntry(const ExportRow& row, const std::string& amount, const std::string& remittance) {
    const std::string bookingDate = tallymar::sGetMT940date(row.bookgDt);
    // The statement line's dates as MT940 has them: the value date, then the
    // entry (booking) date without its year.
    const std::string dates = tallymar::sGetMT940date(row.valDt) + monthDay(row.bookgDt);
    // The direction as the balances count it: a row without "DBIT" (an empty or a
    // lower-case direction too) is a credit, and the line always carries its mark.
    const std::string mark = row.isDebit() ? "D" : "C";
    switch (layout_) {
      case kIng: {
        out_.line(":61:" + dates + mark + amount + "NTRFNONREF//" + bookingDate +
                  tallymar::zeroPad(job_.current(), 8));
        out_.line("/TRCD/00100/");
        std::string inner = row.partyIBAN + "//" + tallymar::trim(slashToStar(row.partyNm)) + "///REMI/USTD//" +
                            tallymar::trim(slashToStar(remittance));
        info_ = capInfo(":86:/CNTP/" + tallymar::trim(inner) + "/");
        return true;
      }
      case kAbnUnstructured:
        out_.line(":61:" + dates + mark + amount + "N526NONREF");
        info_ = ":86:" + freeText(row, remittance);
        return true;
      case kAbnStructured:
        out_.line(":61:" + dates + mark + amount + "N654NONREF");
        info_ = ":86:/TRTP/SEPA OVERBOEKING/IBAN/" + tallymar::trim(slashToStar(row.partyIBAN)) + "/BIC/" +
                tallymar::trim(slashToStar(row.partyBIC)) + "/NAME/" + slashToStar(row.partyNm) + "/REMI/" +
                slashToStar(remittance) + "/EREF/NOTPROVIDED";
        return true;
      case kRabobank: {
        out_.line(":61:" + dates + mark + zeroFill15(amount) + "N" +
                  (tallymar::textEqualsIgnoreCase(mark, "C") ? "127" : "035") + "NONREF");
        std::string counterAccount = tallymar::trim(row.partyIBAN);
        if (!counterAccount.empty()) writeStored(counterAccount);
        info_ = capInfo(":86:/BENM//NAME/" + tallymar::trim(slashToStar(row.partyNm)) + "/REMI/" + counterAccount +
                        " " + tallymar::trim(slashToStar(remittance)));
        return true;
      }
      case kPofichb:
        out_.line(":61:" + dates + mark + amount + "FMSC6530000000//0758200000000000");
        out_.line("20" + bookingDate + "0005000303F0C7U000000000");
        info_ = ":86:" + freeText(row, remittance);
        return true;
      case kSns: {
        std::string counterAccount = tallymar::trim(row.partyIBAN);
        std::string name = tallymar::trim(slashToStar(row.partyNm));
        out_.line(":61:" + dates + mark + amount + (row.isDebit() ? "NIOB" : "NOVB") +
                  counterAccount);
        if (!name.empty()) writeStored(name);
        out_.line(firstChars(":86:" + counterAccount + " " + name, kLineLength));
        out_.line(std::string(kLineLength, ' '));
        info_ = tallymar::trim(tallymar::replaceAll(remittance, ":86:", ""));
        return true;
      }
      default:
        return false;
    }
  }

  // Account, name and remittance as one free text (layouts 2 and 4).
  static std::string freeText(const ExportRow& row, const std::string& remittance) {
    std::string namePart = row.partyNm.empty() ? "" : row.partyNm + " ";
    return tallymar::trim(row.partyIBAN + " " + namePart + remittance);
  }

  // A line that begins with stored text must not begin as structure does: ":"
  // starts a tag (":61:", ":62F:"), "-" ends a message ("-", "-}"), "{" and "}"
  // open and close a SWIFT block, Ctrl-Z ends a file; readers look past leading
  // blanks for some of them. Such a line is kept from it by where it is cut, or
  // else its first character becomes a harmless one of the same look.
  static bool beginsLikeStructure(std::string_view text, size_t pos) {
    const size_t first = text.find_first_not_of(" \t", pos);
    return first != std::string_view::npos && std::string_view(":-{}\x1A").find(text[first]) != std::string_view::npos;
  }
  static void defuse(std::string& text, size_t pos) {
    const size_t first = text.find_first_not_of(" \t", pos);
    if (first == std::string::npos) return;
    switch (text[first]) {
      case ':': text[first] = '.'; break;
      case '-': text[first] = '_'; break;
      case '{': text[first] = '('; break;
      case '}': text[first] = ')'; break;
      case '\x1A': text[first] = ' '; break;
      default: break;
    }
  }
  void writeStored(std::string text) {
    if (beginsLikeStructure(text, 0)) defuse(text, 0);
    out_.line(text);
  }

  // The information text in lines of at most 65 characters. Each line ends where
  // the next one begins with neither structure nor blanks before it; only a text
  // that starts with its own ":86:" tag begins as a record. Where no cut in reach
  // avoids it (a long run of dashes), the next line's first character is defused.
  void writeCut(std::string text) {
    size_t pos = 0;
    const bool ownTag = text.starts_with(":86:");
    do {
      if (!(pos == 0 && ownTag) && beginsLikeStructure(text, pos)) defuse(text, pos);
      size_t end = advanceChars(text, pos, kLineLength);
      if (end < text.size()) {
        size_t cut = end;
        while (cut > pos && beginsLikeStructure(text, cut)) {
          --cut;
          while (cut > pos && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
        }
        if (cut > pos) end = cut;
      }
      out_.line(text.substr(pos, end - pos));
      pos = end;
    } while (pos < text.size());
  }

  void writeClosing(double total, const std::string& lastDate) {
    std::string amountText = mt940Amount(total, decimals_);
    if (layout_ == kRabobank) amountText = zeroFill15(amountText);
    const std::string body =
        std::string(total > 0 ? "C" : "D") + tallymar::sGetMT940date(lastDate) + currency_ + amountText;
    out_.line(":62F:" + body);
    switch (layout_) {
      case kIng:
        out_.line(":64:" + body);
        out_.line(":65:" + body);
        out_.line(":65:" + body);
        out_.line(summaryLine());
        out_.line("-}");
        break;
      case kAbnUnstructured:
      case kAbnStructured:
        out_.line("-");
        break;
      case kRabobank:
        out_.raw("\x1A");
        break;
      case kPofichb:
        out_.line(":64:" + body);
        out_.line(":65:" + body);
        out_.line("-}");
        break;
      case kSns:
        out_.line("-}{5:}");
        break;
      default:
        break;
    }
  }

  struct Summary {
    int64_t creditCount = 0, debitCount = 0;
    double creditTotal = 0, debitTotal = 0;
  };

  // The statement's debit and credit counts and totals, of the rows it holds as
  // written, each marked as its line marks it.
  void count(const ExportRow& row) {
    if (row.isDebit()) {
      ++summary_.debitCount;
      summary_.debitTotal += row.amount();
    } else {
      ++summary_.creditCount;
      summary_.creditTotal += row.amount();
    }
  }

  std::string summaryLine() const {
    return ":86:/SUM/" + std::to_string(summary_.debitCount) + "/" + std::to_string(summary_.creditCount) + "/" +
           mt940SignedAmount(summary_.debitTotal, decimals_) + "/" + mt940SignedAmount(summary_.creditTotal, decimals_) + "/";
  }

  static std::string firstOf(const std::string& a, const std::string& b, const std::string& c) {
    return !a.empty() ? a : !b.empty() ? b : c;
  }

  const int64_t layout_;
  const std::string exportDate_;
  const std::string runDate_;  // YYYY-MM-DD, for rows and statements without any date

  // The statement being written.
  int64_t statementCount_ = 0;
  std::string account_, sequence_, currency_, info_;
  int decimals_ = 2;  // of currency_
  double opening_ = 0, movements_ = 0;  // its opening balance, and its rows' sum in row order
  std::string closingDate_;
  Connection settings_;
  bool settingsTried_ = false;
  Summary summary_;
};

}  // namespace

tallymar::Status tallymar::writers::WriteMt940(const tallymar::Job& work, Connection& rows,
                                              tallymar::platform::AtomicFile* output) {
  // The export date is the same for every statement of the file.
  const std::string runDate = tallymar::platform::isoLocalDate(tallymar::platform::now());
  const std::string exportDate = tallymar::sGetMT940date(runDate);
  ExportFile out(*output);
  const BoundScope scope = startRows(rows, work);
  Mt940Export run(work.bankVariant, rows, out, scope, work, exportDate, runDate);
  run.run();
  run.commitNumbering();
  out.finish();
  return tallymar::Status::Done;
}
