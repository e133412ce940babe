#pragma once
// Bank files written for tests from one model of an account's statements: the same
// statements, reports or downloads as a bank writes them in MT940, MT942, CAMT.053,
// CAMT.052, CAMT.054, CODA and OFX, each booking with the bank's own name of it
// (the reference a bank gives in each format), the payer's reference, a party and
// a text.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/plain_text.h"
#include "support/coda_records.h"

namespace tallymar::test::bank {

struct Booking {
  int64_t cents = 0;        // signed: a credit above zero
  std::string day;          // YYYY-MM-DD, booked and valued
  std::string bankRef;      // the bank's own name of it ("" for none)
  std::string customerRef;  // the payer's end-to-end reference ("" for none)
  std::string party = "CUSTOMER", text = "payment";
  std::string valueDay = {};  // YYYY-MM-DD where it is valued on another day than booked
  bool reversal = false;      // a storno of an earlier booking: MT940 marks it RC or RD, CAMT RvslInd
  std::string entryRef = {};  // CAMT's NtryRef ("" for none)
};
// The day a booking is valued on.
inline const std::string& valueDayOf(const Booking& b) { return b.valueDay.empty() ? b.day : b.valueDay; }

// A statement (both balances), a report or notification (none), or an OFX
// download (its closing alone; its opening day is the first day it covers).
struct Statement {
  std::string number;                       // as the bank numbers it: "00001", "00000/00", "7"
  std::optional<int64_t> opening, closing;  // cents
  std::string openingDay, closingDay;       // YYYY-MM-DD
  std::vector<Booking> bookings;
  std::string time = "18:00";  // a report's time of the day
};

inline std::string amount(int64_t cents) {
  const int64_t v = cents < 0 ? -cents : cents;
  return std::to_string(v / 100) + "." + (v % 100 < 10 ? "0" : "") + std::to_string(v % 100);
}
inline std::string signedAmount(int64_t cents) { return (cents < 0 ? "-" : "") + amount(cents); }
inline std::string swiftAmount(int64_t cents) { return tallymar::replaceAll(amount(cents), ".", ","); }
inline std::string yymmdd(const std::string& day) { return day.substr(2, 2) + day.substr(5, 2) + day.substr(8, 2); }
inline std::string compact(const std::string& day) { return tallymar::replaceAll(day, "-", ""); }
inline std::string creditOrDebit(int64_t cents) { return cents < 0 ? "D" : "C"; }
// A booking's mark in a line ":61:": a storno is the reversal of a credit (RC, a
// debit) or of a debit (RD, a credit).
inline std::string markOf(const Booking& b) {
  return b.reversal ? (b.cents < 0 ? "RC" : "RD") : creditOrDebit(b.cents);
}

// Whether a line ":61:" writes the entry date (MMDD) after the value date: banks may
// leave it out, the booking then dated by its value date.
enum class EntryDate { Written, LeftOut };

// A statement's or report's lines ":61:" and ":86:": the value date, the entry date
// where written, the customer's reference, then "//" and the bank's.
inline std::string swiftLines(const Statement& s, EntryDate entryDate = EntryDate::Written) {
  std::string text;
  for (const Booking& b : s.bookings)
    text += ":61:" + yymmdd(valueDayOf(b)) + (entryDate == EntryDate::Written ? yymmdd(b.day).substr(2) : "") +
            markOf(b) + swiftAmount(b.cents) + "NTRF" + (b.customerRef.empty() ? "NONREF" : b.customerRef) +
            (b.bankRef.empty() ? "" : "//" + b.bankRef) + "\r\n:86:/EREF/" +
            (b.customerRef.empty() ? "NOTPROVIDED" : b.customerRef) + "/NAME/" + b.party + "/REMI/" + b.text + "\r\n";
  return text;
}

// MT940 statements of `account` (in euros).
inline std::string mt940(const std::string& account, const std::vector<Statement>& statements,
                         EntryDate entryDate = EntryDate::Written) {
  std::string text;
  for (const Statement& s : statements)
    text += ":20:" + compact(s.closingDay) + "\r\n:25:" + account + "EUR\r\n:28C:" + s.number +
            "\r\n:60F:" + creditOrDebit(*s.opening) + yymmdd(s.openingDay) + "EUR" + swiftAmount(*s.opening) + "\r\n" +
            swiftLines(s, entryDate) + ":62F:" + creditOrDebit(*s.closing) + yymmdd(s.closingDay) + "EUR" +
            swiftAmount(*s.closing) + "\r\n-\r\n";
  return text;
}

// MT942 intraday reports of `account`: entries and their totals, no balances.
inline std::string mt942(const std::string& account, const std::vector<Statement>& reports) {
  std::string text;
  for (const Statement& r : reports) {
    int64_t debits = 0, credits = 0, debitCount = 0, creditCount = 0;
    for (const Booking& b : r.bookings) {
      if (b.cents < 0) {
        ++debitCount;
        debits -= b.cents;
      } else {
        ++creditCount;
        credits += b.cents;
      }
    }
    text += ":20:INTRADAY\r\n:25:" + account + "EUR\r\n:28C:" + r.number +
            "\r\n:34F:EURD0,00\r\n:13D:" + yymmdd(r.closingDay) + tallymar::replaceAll(r.time, ":", "") + "+0100\r\n" +
            swiftLines(r) + ":90D:" + std::to_string(debitCount) + "EUR" + swiftAmount(debits) +
            "\r\n:90C:" + std::to_string(creditCount) + "EUR" + swiftAmount(credits) + "\r\n-\r\n";
  }
  return text;
}

enum class Camt { Statement053, Report052, Notification054 };

// A CAMT message of `account`: a statement, report or notification for each, its
// Id and ElctrncSeqNb its number (the number's digits before any "/").
inline std::string camt(Camt kind, const std::string& account, const std::vector<Statement>& statements,
                        const std::string& created = "2024-03-02T06:00:00") {
  const char* ns = kind == Camt::Statement053 ? "camt.053.001.02"
                   : kind == Camt::Report052  ? "camt.052.001.02"
                                              : "camt.054.001.02";
  const char* root = kind == Camt::Statement053 ? "BkToCstmrStmt"
                     : kind == Camt::Report052  ? "BkToCstmrAcctRpt"
                                                : "BkToCstmrDbtCdtNtfctn";
  const std::string element = kind == Camt::Statement053 ? "Stmt" : kind == Camt::Report052 ? "Rpt" : "Ntfctn";
  const auto balance = [](const char* type, int64_t cents, const std::string& day) {
    return std::string("<Bal><Tp><CdOrPrtry><Cd>") + type + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">" + amount(cents) +
           "</Amt><CdtDbtInd>" + (cents < 0 ? "DBIT" : "CRDT") + "</CdtDbtInd><Dt><Dt>" + day + "</Dt></Dt></Bal>\n";
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:" +
                    std::string(ns) + "\">\n<" + root + "><GrpHdr><MsgId>MSG-" + compact(created) +
                    "</MsgId><CreDtTm>" + created + "</CreDtTm></GrpHdr>\n";
  for (const Statement& s : statements) {
    const std::string sequence = std::to_string(std::stoll(s.number.substr(0, s.number.find('/'))));
    xml += "<" + element + "><Id>" + account.substr(account.size() - 4) + "-" + s.number + "</Id><ElctrncSeqNb>" +
           sequence + "</ElctrncSeqNb><CreDtTm>" + s.closingDay + "T" + s.time + ":00</CreDtTm>\n<Acct><Id><IBAN>" +
           account + "</IBAN></Id><Ccy>EUR</Ccy></Acct>\n";
    if (s.opening) xml += balance("OPBD", *s.opening, s.openingDay);
    if (s.closing) xml += balance("CLBD", *s.closing, s.closingDay);
    for (const Booking& b : s.bookings) {
      const bool debit = b.cents < 0;
      xml += "<Ntry>" + (b.entryRef.empty() ? "" : "<NtryRef>" + b.entryRef + "</NtryRef>") + "<Amt Ccy=\"EUR\">" +
             amount(b.cents) + "</Amt><CdtDbtInd>" + (debit ? "DBIT" : "CRDT") + "</CdtDbtInd>" +
             (b.reversal ? "<RvslInd>true</RvslInd>" : "") + "<Sts>BOOK</Sts><BookgDt><Dt>" + b.day +
             "</Dt></BookgDt><ValDt><Dt>" + valueDayOf(b) + "</Dt></ValDt>" +
             (b.bankRef.empty() ? "" : "<AcctSvcrRef>" + b.bankRef + "</AcctSvcrRef>") +
             "\n<NtryDtls><TxDtls><Refs><EndToEndId>" + (b.customerRef.empty() ? "NOTPROVIDED" : b.customerRef) +
             "</EndToEndId></Refs><RltdPties><" + (debit ? "Cdtr" : "Dbtr") + "><Nm>" + b.party + "</Nm></" +
             (debit ? "Cdtr" : "Dbtr") + "></RltdPties><RmtInf><Ustrd>" + b.text +
             "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
    }
    xml += "</" + element + ">\n";
  }
  return xml + "</" + root + "></Document>\n";
}

// Coded CODA statements of `account` (a foreign IBAN, structure 3) as a Belgian
// bank writes them, from header to trailer each: the old balance, each movement
// with the bank's reference, the payer's reference (record 22) and the party
// (record 23), the new balance. The number is the statement's last three digits
// before any "/".
inline std::string coda(const std::string& account, const std::vector<Statement>& statements) {
  std::string text;
  for (const Statement& s : statements) {
    const std::string digits = s.number.substr(0, s.number.find('/'));
    const std::string number = tallymar::zeroPad(std::stoll(digits) % 1000, 3);
    const auto ddmmyy = [](const std::string& day) { return day.substr(8, 2) + day.substr(5, 2) + day.substr(2, 2); };
    const auto sign = [](int64_t cents) { return std::string(cents < 0 ? "1" : "0"); };
    const auto fifteen = [](int64_t cents) { return coda::amount(amount(cents)); };
    std::vector<std::string> lines = {coda::record({{1, "00000"},
                                                    {6, ddmmyy(s.closingDay)},
                                                    {12, "725"},
                                                    {15, "05"},
                                                    {35, "ACME NV"},
                                                    {61, "GKCCBEBB"},
                                                    {72, "00123456789"},
                                                    {84, "00000"},
                                                    {128, "2"}}),
                                      coda::record({{1, "13"},
                                                    {3, number},
                                                    {6, account},
                                                    {40, "EUR"},
                                                    {43, sign(*s.opening)},
                                                    {44, fifteen(*s.opening)},
                                                    {59, ddmmyy(s.openingDay)},
                                                    {65, "ACME NV"},
                                                    {91, "Zichtrekening"},
                                                    {126, number}})};
    int movement = 0;
    for (const Booking& b : s.bookings) {
      const std::string sequence = tallymar::zeroPad(++movement, 4) + "0000";
      lines.push_back(coda::record({{1, "21"},
                                    {3, sequence},
                                    {11, b.bankRef},
                                    {32, sign(b.cents)},
                                    {33, fifteen(b.cents)},
                                    {48, ddmmyy(valueDayOf(b))},
                                    {54, b.cents < 0 ? "00101000" : "00150000"},
                                    {62, "0"},
                                    {63, b.text},
                                    {116, ddmmyy(b.day)},
                                    {122, number},
                                    {125, "01 0"}}));
      lines.push_back(coda::record({{1, "22"}, {3, sequence}, {64, b.customerRef}, {99, "GEBABEBB"}, {126, "1 0"}}));
      lines.push_back(
          coda::record({{1, "23"}, {3, sequence}, {11, "BE71096123456769 EUR"}, {48, b.party}, {126, "0 0"}}));
    }
    lines.push_back(coda::record({{1, "8"},
                                  {2, number},
                                  {5, account},
                                  {39, "EUR"},
                                  {42, sign(*s.closing)},
                                  {43, fifteen(*s.closing)},
                                  {58, ddmmyy(s.closingDay)},
                                  {128, "0"}}));
    lines.push_back(coda::trailerFor(lines));
    text += tallymar::join(lines, "\r\n") + "\r\n";
  }
  return text;
}

// The order in which an OFX download lists its transactions: banks write either.
enum class Listed { OldestFirst, NewestFirst };

// An OFX file of downloads of `account`: each a statement of the bookings from its
// opening day to its closing day, FITID the bank's name of each, and the ledger
// balance at its closing day; its number is its TRNUID (else the day the file was
// made, `server`, and its place in the file).
inline std::string ofx(const std::string& account, const std::vector<Statement>& downloads, const std::string& server,
                       Listed listed = Listed::OldestFirst) {
  std::string text =
      "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
      "CHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n"
      "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>" +
      compact(server) + "080000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n";
  int trnuid = 0;
  for (const Statement& d : downloads) {
    ++trnuid;
    text += "<STMTTRNRS>\r\n<TRNUID>" + (d.number.empty() ? compact(server) + std::to_string(trnuid) : d.number) +
            "\r\n<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n<STMTRS>\r\n<CURDEF>EUR\r\n<BANKACCTFROM>\r\n<BANKID>BANK"
            "\r\n<ACCTID>" +
            account + "\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>" +
            compact(d.openingDay) + "\r\n<DTEND>" + compact(d.closingDay) + "\r\n";
    std::vector<Booking> bookings = d.bookings;
    if (listed == Listed::NewestFirst) std::reverse(bookings.begin(), bookings.end());
    for (const Booking& b : bookings)
      text += "<STMTTRN>\r\n<TRNTYPE>" + std::string(b.cents < 0 ? "DEBIT" : "CREDIT") + "\r\n<DTPOSTED>" +
              compact(b.day) + "\r\n<TRNAMT>" + signedAmount(b.cents) + "\r\n<FITID>" + b.bankRef + "\r\n<NAME>" +
              b.party + "\r\n<MEMO>" + b.text + "\r\n</STMTTRN>\r\n";
    text += "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>" + signedAmount(*d.closing) + "\r\n<DTASOF>" +
            compact(d.closingDay) + "\r\n</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n";
  }
  return text + "</BANKMSGSRSV1>\r\n</OFX>\r\n";
}

}  // namespace tallymar::test::bank
