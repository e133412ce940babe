/*
 * Turns a seeded stream of random bank entries into statement files in CAMT.053, MT940 and OFX.
 * Source draws the entries in order of day, then account, and calls a writer's function for each
 * one with flags for the first and last entry of a statement. The writers keep a running balance
 * per account in whole cents, starting at 10,000.00, from which opening and closing balances
 * follow. Equal options give equal entries, so code that needs them twice, such as the overlapping
 * OFX downloads, draws them again instead of storing them. generateShape picks the options and the
 * writer by name.
 */
#include "generator.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/plain_text.h"
#include "store/values/dates.h"
#include "store/values/xml_text.h"

namespace tallymar::bench {
namespace {

// Indexed by a draw from 0 to 11 and by n % 12, so the count must stay at twelve unless both
// change. The "&" and the accented letters need escaping in XML and folding in MT940 and OFX.
const char* kNames[] = {"Jansen Installatietechniek BV", "De Vries Bakkerij", "Stichting Oranje Fonds",
                        "Bakker & Zn. Transport", "Gemeente Utrecht", "Albert Heijn 1234 Utrecht",
                        "Belastingdienst", "Visser Administratie", "Eneco Energie Levering",
                        "Kruidvat 7788 Amersfoort", "Mulder Loodgieters", "Société Générale Paris"};
// Source uses these for account indexes 0 to 5 and makes up the numbers after that.
const char* kAccounts[] = {"NL91ABNA0417164300", "NL20INGB0001234567", "NL39RABO0300065264", "NL02ABNA0123456789",
                           "NL69INGB0123456789", "NL44RABO0123456789"};
// Chosen by the name's index modulo 6, so a name keeps one IBAN, and names six places apart share
// it.
const char* kCounterIbans[] = {"NL12RABO0123456789", "NL86INGB0002445588", "DE89370400440532013000",
                               "BE68539007547034", "NL56ABNA0987654321", "FR1420041010050500013M02606"};

// One drawn booking, independent of the file format. The amounts are positive cents; the direction
// is only in `credit`.
struct Entry {
  std::string account;
  int accountIndex = 0;
  int64_t index = 0;  // its place among every entry drawn
  int statement = 0;
  CivilDate date;
  int64_t cents = 0;
  bool credit = false;
  bool valueDate = true;         // false: the bank gave no value date
  bool additionalInfo = false;   // AddtlNtryInf after the details
  std::vector<int64_t> details;  // amounts of a batch's details; empty for a single payment
  std::string name, counterIban, text, reference;
};

// Entries of statements, one per account per day (the accounts' statements of a
// day follow each other, as a bank's multi-account file gives them).
class Source {
 public:
  // The generator's state moves on as forEach draws, so each pass over the same entries needs a
  // new Source.
  explicit Source(const GeneratorOptions& o) : o_(o), rng_(o.seed) {}
  // Calls f(entry, firstOfStatement, lastOfStatement) for every entry.
  template <class F>
  void forEach(F&& f) {
    // From 1.00 to 2,500.00, in cents.
    std::uniform_int_distribution<int64_t> amount(100, 250000);
    std::uniform_int_distribution<int> perDay(o_.minEntriesPerDay, o_.maxEntriesPerDay);
    std::uniform_int_distribution<int> pick(0, 11);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> batchSize(2, 4);
    int64_t written = 0;
    CivilDate day{2024, 1, 2};
    // A day's entries of an account go in `parts` statements, numbered on from day to day.
    const int parts = std::max(1, o_.statementsPerDay);
    // A number of days, when given, decides the length of the file and the entry count is then
    // ignored.
    const bool byDays = o_.days > 0;
    // One turn is one calendar day for all accounts. Limited by entries, the file may end partway
    // through a day, with the remaining accounts left out.
    for (int statement = 1; byDays ? statement <= o_.days : written < o_.entries; ++statement, day = addDays(day, 1)) {
      for (int a = 0; a < o_.accounts && (byDays || written < o_.entries); ++a) {
        // Drawn before it is cut to what is left, so a larger entry count only continues the same
        // sequence. The two OFX downloads rely on this when they draw up to different ends.
        const int64_t drawn = perDay(rng_);
        const int64_t count = byDays ? drawn : std::min<int64_t>(drawn, o_.entries - written);
        // Spreads a day's entries evenly over its statements: with 5 entries and 2 parts, places 0
        // to 2 fall in part 0 and places 3 and 4 in part 1. With fewer entries than parts, some
        // statement numbers are skipped.
        auto partOf = [&](int64_t i) { return static_cast<int>(i * parts / count); };
        for (int64_t i = 0; i < count; ++i, ++written) {
          Entry e;
          // Account 6, for example, becomes NL16TEST0000000006; the two digits come from the index
          // and are not calculated check digits.
          e.account = a < 6 ? std::string(kAccounts[a]) : "NL" + zeroPad(10 + a % 90, 2) + "TEST" + zeroPad(a, 10);
          e.accountIndex = a;
          e.index = written;
          // With two statements a day, the second one of day 3 gets (3 - 1) * 2 + 1 + 1 = 6. The
          // accounts of one day share these numbers.
          e.statement = (statement - 1) * parts + partOf(i) + 1;
          e.date = day;
          // The order of the draws from here on is part of the result: adding, removing or moving
          // one changes the entries that follow for the same seed.
          e.cents = amount(rng_);
          e.credit = percent(rng_) < 40;
          e.valueDate = percent(rng_) >= 10;
          e.additionalInfo = percent(rng_) < 40;
          // About 15 in 100 entries are batches. Each detail takes an equal share of what is left
          // and the last takes the rest, so the details add up exactly: 1000 cents in three give
          // 333, 333 and 334.
          if (percent(rng_) < 15) {
            int parts = batchSize(rng_);
            int64_t left = e.cents;
            for (int k = 1; k < parts; ++k) {
              int64_t part = left / (parts - k + 1);
              e.details.push_back(part);
              left -= part;
            }
            e.details.push_back(left);
          }
          // One draw sets the name, the counter account and the instalment number in the text.
          int n = pick(rng_);
          e.name = kNames[n];
          e.counterIban = kCounterIbans[n % 6];
          // Numbered by the entry's place in the whole run, so it is unique across accounts and
          // days.
          e.reference = "REF" + std::to_string(1000000 + written);
          // mt940Entry splits this text at character 20, so it must stay at least that long.
          e.text = "Factuur " + std::to_string(20240000 + written) + " betaling termijn " + std::to_string(n + 1) +
                   " omschrijving";
          // A statement begins or ends where the neighbouring entry falls in another part. The
          // count is already cut to the entries left, so the final statement also gets its last
          // flag and is closed.
          f(e, i == 0 || partOf(i - 1) != partOf(i), i == count - 1 || partOf(i + 1) != partOf(i));
        }
      }
    }
  }

 private:
  GeneratorOptions o_;
  // The C++ standard fixes this engine's numbers but not how the distributions use them, so a seed
  // repeats its entries only with the same standard library.
  std::mt19937_64 rng_;
};

// Owns the output file for the length of one writer and closes it on the way out, also when an
// exception passes.
class Out {
 public:
  // Binary mode keeps the written \r\n as it is. When opening fails the constructor throws, so the
  // destructor does not run on a null handle.
  explicit Out(const std::filesystem::path& p) : f_(std::fopen(p.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot write " + p.string());
  }
  ~Out() { std::fclose(f_); }
  Out& operator<<(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f_);
    return *this;
  }

 private:
  std::FILE* f_;
};

// Takes only amounts of zero or more, as the remainder of a negative number would carry its own
// sign; callers write the sign or the debit mark themselves. 123405 gives "1234.05", or "1234,05"
// with MT940's comma.
std::string amountText(int64_t cents, char point = '.') {
  std::string s = std::to_string(cents / 100) + point + zeroPad(cents % 100, 2);
  return s;
}

std::string yymmdd(const CivilDate& d) { return zeroPad(d.year % 100, 2) + zeroPad(d.month, 2) + zeroPad(d.day, 2); }

}  // namespace

// Keeps at most one statement in memory. The entry flags open and close the statements, and each
// statement of an account opens at the balance where its previous one closed.
void generateCamt053(const std::filesystem::path& path, const GeneratorOptions& o) {
  Out out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "<BkToCstmrStmt>\n<GrpHdr>\n<MsgId>BENCH0001</MsgId>\n"
         "<CreDtTm>2024-12-31T10:00:00+01:00</CreDtTm>\n</GrpHdr>\n";
  // The sign goes into CdtDbtInd and the amount is written without it; a zero balance counts as
  // CRDT.
  auto balance = [](const char* type, int64_t amount, const std::string& date) {
    return std::string("<Bal>\n<Tp>\n<CdOrPrtry>\n<Cd>") + type + "</Cd>\n</CdOrPrtry>\n</Tp>\n<Amt Ccy=\"EUR\">" +
           amountText(amount < 0 ? -amount : amount) + "</Amt>\n<CdtDbtInd>" + (amount < 0 ? "DBIT" : "CRDT") +
           "</CdtDbtInd>\n<Dt>\n<Dt>" + date + "</Dt>\n</Dt>\n</Bal>\n";
  };
  // The counterparty is the debtor of money received and the creditor of money paid. A batch calls
  // this once per detail, with that detail's amount and reference.
  auto transaction = [](const Entry& e, int64_t cents, const std::string& reference) {
    const char* party = e.credit ? "Dbtr" : "Cdtr";
    return "<TxDtls>\n<Refs>\n<EndToEndId>E2E" + reference + "</EndToEndId>\n</Refs>\n<AmtDtls>\n<TxAmt>\n"
           "<Amt Ccy=\"EUR\">" + amountText(cents) + "</Amt>\n</TxAmt>\n</AmtDtls>\n<RltdPties>\n<" + party +
           ">\n<Nm>" + escapeXMLdata(e.name) + "</Nm>\n</" + party + ">\n<" + party + "Acct>\n<Id>\n<IBAN>" +
           e.counterIban + "</IBAN>\n</Id>\n</" + party + "Acct>\n</RltdPties>\n<RmtInf>\n<Ustrd>" + e.text +
           "</Ustrd>\n</RmtInf>\n</TxDtls>\n";
  };
  // All balances of a statement precede its entries, so a statement's entries are
  // collected first and written once its closing balance is known.
  std::string entries, header;
  std::vector<int64_t> running(static_cast<size_t>(o.accounts), 1000000);
  // One variable serves all accounts because a statement is finished before the next one starts.
  int64_t opening = 0;
  int64_t index = 0;
  Source(o).forEach([&](const Entry& drawn, bool first, bool last) {
    // A copy, because the trailing shape replaces some drawn values. As that happens after the
    // draws, amounts, names and dates stay those of the plain shape.
    Entry e = drawn;
    if (o.trailingEntryInfo) {
      e.additionalInfo = true;
      e.details.clear();
      // Both halves together keep the full amount when it is odd: 101 cents become 50 and 51.
      if (++index % 5 == 0) e.details = {e.cents / 2, e.cents - e.cents / 2};
    }
    std::string date = formatIsoDate(e.date);
    // A reference, so the balance lives on to the account's statement of the next day.
    int64_t& balanceNow = running[static_cast<size_t>(e.accountIndex)];
    if (first) {
      opening = balanceNow;
      entries.clear();
      // Many banks leave out the account currency; the amounts still carry theirs.
      const std::string number = o.oneNumber ? "0" : std::to_string(e.statement);
      header = std::string("<Stmt>\n") +
               (o.unnamedStatements ? std::string()
                                    : "<Id>" + e.account + "-" + number + "</Id>\n<ElctrncSeqNb>" + number +
                                          "</ElctrncSeqNb>\n") +
               "<CreDtTm>" + date +
               "T06:00:00+01:00</CreDtTm>\n<Acct>\n<Id>\n<IBAN>" + e.account + "</IBAN>\n</Id>\n" +
               (e.accountIndex == 2 ? "" : "<Ccy>EUR</Ccy>\n") +
               "<Svcr>\n<FinInstnId>\n<BIC>INGBNL2A</BIC>\n</FinInstnId>\n</Svcr>\n</Acct>\n";
    }
    // Must come after the opening balance is taken above, or that balance would already include
    // the first entry.
    balanceNow += e.credit ? e.cents : -e.cents;
    entries += "<Ntry>\n<NtryRef>" + e.reference + "</NtryRef>\n<Amt Ccy=\"EUR\">" + amountText(e.cents) +
               "</Amt>\n<CdtDbtInd>" + (e.credit ? "CRDT" : "DBIT") + "</CdtDbtInd>\n<Sts>BOOK</Sts>\n<BookgDt>\n<Dt>" +
               date + "</Dt>\n</BookgDt>\n" +
               (e.valueDate ? "<ValDt>\n<Dt>" + date + "</Dt>\n</ValDt>\n" : std::string()) + "<AcctSvcrRef>" +
               e.reference + "</AcctSvcrRef>\n<BkTxCd>\n<Domn>\n<Cd>PMNT</Cd>\n<Fmly>\n<Cd>RCDT</Cd>\n"
               "<SubFmlyCd>ESCT</SubFmlyCd>\n</Fmly>\n</Domn>\n</BkTxCd>\n<NtryDtls>\n";
    // A single payment reuses the entry's reference; the details of a batch add -1, -2 and so on
    // to it, which keeps their end-to-end references apart.
    if (e.details.empty()) {
      entries += transaction(e, e.cents, e.reference);
    } else {
      entries += "<Btch>\n<NbOfTxs>" + std::to_string(e.details.size()) + "</NbOfTxs>\n</Btch>\n";
      for (size_t k = 0; k < e.details.size(); ++k)
        entries += transaction(e, e.details[k], e.reference + "-" + std::to_string(k + 1));
    }
    entries += "</NtryDtls>\n";
    if (e.additionalInfo) entries += "<AddtlNtryInf>SEPA Overboeking " + escapeXMLdata(e.name) + "</AddtlNtryInf>\n";
    entries += "</Ntry>\n";
    if (last) {
      out << header << balance("PRCD", opening, date) << balance("CLBD", balanceNow, date) << entries
          << "</Stmt>\n";
    }
  });
  out << "</BkToCstmrStmt>\n</Document>\n";
}

namespace {

// An MT940 balance: its tag (":60F:", ":62F:"), day and amount.
std::string mt940Balance(const char* tag, const CivilDate& day, int64_t balance) {
  // A balance of -1250 cents on 2 January 2024 under :62F: becomes ":62F:D240102EUR12,50"; zero is
  // marked C.
  return tag + std::string(balance < 0 ? "D" : "C") + yymmdd(day) + "EUR" +
         amountText(balance < 0 ? -balance : balance, ',') + "\r\n";
}

// An MT940 statement's head up to its opening balance, its number `number` (written
// as `shown` in :28C:).
std::string mt940Head(const std::string& account, const CivilDate& day, int64_t number, int64_t shown,
                      int64_t opening, const std::string& session = "0000000000") {
  // :20: holds the day and the real number, so an account's statements keep different references
  // even where :28C: shows 0 for all of them.
  return "{1:F01INGBNL2ABXXX" + session + "}{2:I940INGBNL2AXXXN}{4:\r\n:20:P" + yymmdd(day) + "000000" +
         std::to_string(number) + "\r\n:25:" + account + "EUR\r\n:28C:" + zeroPad(shown, 5) + "\r\n" +
         mt940Balance(":60F:", day, opening);
}

// An entry's statement line and its information to the account owner.
std::string mt940Entry(const Entry& e) {
  // The entry date is optional; part of the entries go without it.
  return ":61:" + yymmdd(e.date) + (e.valueDate ? zeroPad(e.date.month, 2) + zeroPad(e.date.day, 2) : std::string()) +
         (e.credit ? "C" : "D") + amountText(e.cents, ',') + "N078NONREF//" + e.reference + "\r\n" +
         ":86:/EREF/E2E" + e.reference + "//CNTP/" + e.counterIban + "/INGBNL2A/" +
         platform::foldToAscii(e.name).substr(0, 20) + "///REMI/USTD//" + e.text.substr(0, 20) + "\r\n" +
         e.text.substr(20) + "/\r\n";
}

}  // namespace

// Writes straight through without collecting a statement, since the opening balance comes before
// the entries and the closing balance after them. A batch appears as one entry with its total.
void generateMt940(const std::filesystem::path& path, const GeneratorOptions& o) {
  Out out(path);
  std::vector<int64_t> running(static_cast<size_t>(o.accounts), 1000000);
  Source(o).forEach([&](const Entry& e, bool first, bool last) {
    int64_t& balance = running[static_cast<size_t>(e.accountIndex)];
    if (first) {
      // The offset shifts both the reference and the shown number.
      const int64_t number = e.statement + o.numberOffset;
      const bool one = o.oneNumber || e.accountIndex == o.oneNumberAccount;
      // Runs before this entry is added, while `balance` is still the opening balance.
      out << mt940Head(e.account, e.date, number, one ? 0 : number, balance);
    }
    balance += e.credit ? e.cents : -e.cents;
    out << mt940Entry(e);
    if (last) out << mt940Balance(":62F:", e.date, balance) << "-}\r\n";
  });
}

// Writes the same entries twice: as separate statements and as one statement over the whole
// period. Returns the counts and balances to compare an import of either file against.
WrittenStatements generateStatementsAndWhole(const std::filesystem::path& statements,
                                             const std::filesystem::path& whole, const GeneratorOptions& options) {
  GeneratorOptions o = options;
  // The whole file has a single head and a single running balance, so there can be only one
  // account.
  o.accounts = 1;
  generateMt940(statements, o);
  WrittenStatements w;
  // Must equal the starting balance in generateMt940, or the two files would disagree.
  w.opening = w.closing = 1000000;
  std::string lines;
  CivilDate firstDay, lastDay;
  Source(o).forEach([&](const Entry& e, bool first, bool) {
    if (w.entries == 0) firstDay = e.date;
    lastDay = e.date;
    // Adds one at the first entry of each statement, so this counts the statements of the first
    // file.
    w.statements += first;
    ++w.entries;
    w.closing += e.credit ? e.cents : -e.cents;
    lines += mt940Entry(e);
  });
  Out out(whole);
  out << mt940Head(kAccounts[0], firstDay, 1, 1, w.opening) << lines << mt940Balance(":62F:", lastDay, w.closing)
      << "-}\r\n";
  return w;
}

// Writes `count` statements of one account, all on the same day. Odd-numbered ones are empty and
// even-numbered ones hold a payment and its return, so each opens and closes at 10,000.00. The
// seed is fixed, so files with a different `copy` differ only in the session numbers.
WrittenStatements generateOneDayStatements(const std::filesystem::path& out, int64_t count, int copy) {
  Out file(out);
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> amount(100, 250000);
  const CivilDate day{2024, 3, 15};
  WrittenStatements w;
  w.opening = w.closing = 1000000;
  for (int64_t n = 1; n <= count; ++n) {
    // The session of the file's messages: a download taken again is numbered anew.
    file << mt940Head(kAccounts[0], day, n, n, w.opening, zeroPad(copy, 4) + zeroPad(n % 1000000, 6));
    if (n % 2 == 0) {
      // A payment and its return.
      Entry e;
      e.date = day;
      e.cents = amount(rng);
      e.name = kNames[n % 12];
      e.counterIban = kCounterIbans[n % 6];
      e.text = "Factuur " + std::to_string(20240000 + n) + " betaling termijn 1 omschrijving";
      // Two references per statement number keep them unique: statement 4 uses REF1000008 and
      // REF1000009.
      e.reference = "REF" + std::to_string(1000000 + 2 * n);
      file << mt940Entry(e);
      // The same Entry is reused with its amount unchanged, so the return cancels the payment
      // exactly.
      e.credit = true;
      e.reference = "REF" + std::to_string(1000000 + 2 * n + 1);
      e.text = "Retour " + std::to_string(20240000 + n) + " onbekende rekening hou";
      file << mt940Entry(e);
      w.entries += 2;
    }
    file << mt940Balance(":62F:", day, w.closing) << "-}\r\n";
    ++w.statements;
  }
  return w;
}

// Writes one statement response per statement drawn, with only a closing ledger balance; the
// opening balance has to be worked out from the transactions.
void generateOfx(const std::filesystem::path& path, const GeneratorOptions& o) {
  Out out(path);
  out << "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
         "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n"
         "<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<DTSERVER>20241231100000\r\n<LANGUAGE>ENG\r\n"
         "</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n";
  std::vector<int64_t> running(static_cast<size_t>(o.accounts), 1000000);
  Source(o).forEach([&](const Entry& e, bool first, bool last) {
    std::string d = std::to_string(e.date.year) + zeroPad(e.date.month, 2) + zeroPad(e.date.day, 2);
    int64_t& balance = running[static_cast<size_t>(e.accountIndex)];
    if (first) {
      out << "<STMTTRNRS>\r\n<TRNUID>" + std::to_string(e.statement) +
                 "\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<STMTRS>\r\n<CURDEF>EUR\r\n"
                 "<BANKACCTFROM>\r\n<BANKID>INGB\r\n<ACCTID>" + e.account +
                 "\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>" + d +
                 "\r\n<DTEND>" + d + "\r\n";
    }
    balance += e.credit ? e.cents : -e.cents;
    // The name is folded to ASCII before it is cut, so the cut at 32 cannot split a multi-byte
    // character.
    out << "<STMTTRN>\r\n<TRNTYPE>" + std::string(e.credit ? "CREDIT" : "DEBIT") + "\r\n<DTPOSTED>" + d +
               "\r\n<TRNAMT>" + std::string(e.credit ? "" : "-") + amountText(e.cents) + "\r\n<FITID>" +
               e.reference + "\r\n<NAME>" + platform::foldToAscii(e.name).substr(0, 32) + "\r\n<MEMO>" + e.text +
               "\r\n</STMTTRN>\r\n";
    if (last) {
      out << "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>" + std::string(balance < 0 ? "-" : "") +
                 amountText(balance < 0 ? -balance : balance) + "\r\n<DTASOF>" + d +
                 "\r\n</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n";
    }
  });
  out << "</BANKMSGSRSV1>\r\n</OFX>\r\n";
}

namespace {

// The text of one OFX transaction.
std::string ofxTransaction(const Entry& e) {
  const std::string d = std::to_string(e.date.year) + zeroPad(e.date.month, 2) + zeroPad(e.date.day, 2);
  return "<STMTTRN>\r\n<TRNTYPE>" + std::string(e.credit ? "CREDIT" : "DEBIT") + "\r\n<DTPOSTED>" + d +
         "\r\n<TRNAMT>" + std::string(e.credit ? "" : "-") + amountText(e.cents) + "\r\n<FITID>" + e.reference +
         "\r\n<NAME>" + platform::foldToAscii(e.name).substr(0, 32) + "\r\n<MEMO>" + e.text + "\r\n</STMTTRN>\r\n";
}

std::string ofxDay(const CivilDate& d) {
  return std::to_string(d.year) + zeroPad(d.month, 2) + zeroPad(d.day, 2);
}

// The sign is written apart because -5 / 100 is 0 and would lose it; -5 gives "-0.05".
std::string ofxAmount(int64_t cents) { return (cents < 0 ? "-" : "") + amountText(cents < 0 ? -cents : cents); }

// One download: the entries drawn at places [from, to), each account's statement
// written aside first (a scratch file each) and put together at the end.
void writeDownload(const std::filesystem::path& path, const GeneratorOptions& o, int64_t from, int64_t to,
                   int download) {
  // Source moves from account to account within a day, while the file needs an account's
  // transactions together, so each account collects its own text first.
  struct Account {
    std::filesystem::path scratch;
    std::FILE* file = nullptr;
    std::vector<uint64_t> offsets;  // where each transaction begins (newest first: read back in reverse)
    std::string id;
    CivilDate firstDay, lastDay;
    bool any = false;
    int64_t balance = 1000000;
    std::string today;  // a daily statement's transactions so far
  };
  std::vector<Account> accounts(static_cast<size_t>(o.accounts));
  for (size_t a = 0; a < accounts.size(); ++a) {
    accounts[a].scratch = path.string() + ".part" + std::to_string(a);
    // Opened for writing and reading back through one handle; in binary mode the positions are
    // plain byte counts.
    accounts[a].file = std::fopen(accounts[a].scratch.c_str(), "w+b");
    if (!accounts[a].file) throw std::runtime_error("cannot write " + accounts[a].scratch.string());
  }
  int trnuid = 0;
  // The download's number comes first, so the two files do not share an id: the third statement of
  // download 2 is 20000003.
  auto nextTrnuid = [&] { return std::to_string(download) + zeroPad(++trnuid, 7); };
  auto statementHead = [&](const std::string& account, const CivilDate& start, const CivilDate& end) {
    return "<STMTTRNRS>\r\n<TRNUID>" + nextTrnuid() +
           "\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<STMTRS>\r\n<CURDEF>EUR\r\n"
           "<BANKACCTFROM>\r\n<BANKID>INGB\r\n<ACCTID>" + account +
           "\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>" + ofxDay(start) + "\r\n<DTEND>" +
           ofxDay(end) + "\r\n";
  };
  auto statementTail = [](int64_t balance, const CivilDate& asOf) {
    return "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>" + ofxAmount(balance) + "\r\n<DTASOF>" + ofxDay(asOf) +
           "\r\n</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n";
  };
  CivilDate lastDay;
  GeneratorOptions drawn = o;
  // Drawing still starts at entry 0, which gives the same entries and balances in both downloads.
  drawn.entries = to;
  Source(drawn).forEach([&](const Entry& e, bool, bool last) {
    Account& acc = accounts[static_cast<size_t>(e.accountIndex)];
    // Comes before the skip below, so that entries before `from` still count in the ledger
    // balance.
    acc.balance += e.credit ? e.cents : -e.cents;
    if (e.index < from) return;
    acc.id = e.account;
    if (!acc.any) acc.firstDay = e.date;
    acc.any = true;
    acc.lastDay = lastDay = e.date;
    const std::string text = ofxTransaction(e);
    // The account's index picks its layout: remainder 0 is one statement with the oldest first, 1
    // is one statement with the newest first, and 2 is separate statements with head and tail
    // already in the scratch file.
    if (e.accountIndex % 3 == 2) {
      // A statement of each day, its ledger balance the day's end (the download's
      // last day: where the day stood when it was taken).
      acc.today += text;
      if (last || e.index + 1 == to) {
        const std::string whole = statementHead(e.account, e.date, e.date) + acc.today + statementTail(acc.balance, e.date);
        std::fwrite(whole.data(), 1, whole.size(), acc.file);
        acc.today.clear();
      }
      return;
    }
    // Taken before the write, so it marks where this transaction begins.
    acc.offsets.push_back(static_cast<uint64_t>(std::ftell(acc.file)));
    std::fwrite(text.data(), 1, text.size(), acc.file);
  });
  // Opened only now because DTSERVER needs the day of the last entry.
  Out out(path);
  out << "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
         "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n"
         "<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<DTSERVER>" +
             ofxDay(lastDay) + "170000\r\n<LANGUAGE>ENG\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n";
  std::string chunk;
  for (size_t a = 0; a < accounts.size(); ++a) {
    Account& acc = accounts[a];
    // The position after the last write is the size, so it must be read before seeking back. The
    // seek is also required by C between writing and reading one stream.
    const long size = std::ftell(acc.file);
    std::fseek(acc.file, 0, SEEK_SET);
    if (acc.any && a % 3 != 2) out << statementHead(acc.id, acc.firstDay, acc.lastDay);
    if (a % 3 == 1) {
      // Newest first: the transactions read back from the last.
      for (size_t k = acc.offsets.size(); k-- > 0;) {
        // A transaction ends where the next begins, the last one at the end of the file. With
        // offsets 0, 180 and 365 and size 540, the ranges read are 365 to 540, 180 to 365 and 0 to
        // 180.
        const uint64_t end = k + 1 < acc.offsets.size() ? acc.offsets[k + 1] : static_cast<uint64_t>(size);
        chunk.resize(end - acc.offsets[k]);
        std::fseek(acc.file, static_cast<long>(acc.offsets[k]), SEEK_SET);
        if (std::fread(chunk.data(), 1, chunk.size(), acc.file) != chunk.size()) throw std::runtime_error("short read");
        out << chunk;
      }
    } else {
      chunk.resize(1 << 20);
      // The final read is usually shorter than the buffer, so only the n bytes read are passed on.
      for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), acc.file)) > 0;) out << chunk.substr(0, n);
    }
    if (acc.any && a % 3 != 2) out << statementTail(acc.balance, acc.lastDay);
    std::fclose(acc.file);
    std::filesystem::remove(acc.scratch);
  }
  out << "</BANKMSGSRSV1>\r\n</OFX>\r\n";
}

}  // namespace

// Writes two downloads of `entries` entries each that overlap by about the share `repeated`, and
// returns per account what both together hold, with repeated entries counted once. With 1000
// entries and 0.25, the second starts at the first new day from place 750 on; if that is 770, it
// runs to 1769 and repeats 770 to 999.
std::vector<DownloadAccount> generateOfxDownloads(const std::filesystem::path& first,
                                                  const std::filesystem::path& second, int64_t entries,
                                                  double repeated, const GeneratorOptions& options) {
  // Where the second download begins: the first day that starts at or after the
  // share of the first's entries it does not repeat.
  const auto notRepeated = static_cast<int64_t>(static_cast<double>(entries) * (1.0 - repeated));
  int64_t start = -1;
  {
    GeneratorOptions drawn = options;
    drawn.entries = 2 * entries;
    CivilDate day{};
    bool seen = false;
    Source(drawn).forEach([&](const Entry& e, bool, bool) {
      // `seen` makes the very first entry count as the start of a day, so a full repeat can begin
      // at 0. Starting on a new day keeps a day from being split for any account.
      if (start < 0 && (!seen || !(e.date == day)) && e.index >= notRepeated) start = e.index;
      day = e.date;
      seen = true;
    });
  }
  // Happens when no new day begins late enough, for instance when the few entries asked for all
  // fall on one day.
  if (start < 0) throw std::runtime_error("the downloads do not overlap as asked");
  writeDownload(first, options, 0, entries, 1);
  writeDownload(second, options, start, start + entries, 2);
  std::vector<DownloadAccount> truth(static_cast<size_t>(options.accounts));
  GeneratorOptions drawn = options;
  // Ends where the second download ends, so one pass covers both files without counting the
  // overlap twice.
  drawn.entries = start + entries;
  for (DownloadAccount& t : truth) t.opening = t.closing = 1000000;
  Source(drawn).forEach([&](const Entry& e, bool, bool) {
    DownloadAccount& t = truth[static_cast<size_t>(e.accountIndex)];
    t.account = e.account;
    t.closing += e.credit ? e.cents : -e.cents;
    ++t.entries;
  });
  return truth;
}

// Returns false for an unknown shape before any file is opened.
bool generateShape(const std::filesystem::path& out, const std::string& shape, int64_t entries) {
  GeneratorOptions o;
  o.entries = entries;
  o.trailingEntryInfo = shape == "camt053-trailing";
  o.unnamedStatements = shape == "camt053-unnamed";
  // These shapes reach the MT940 writer through this flag, as their names are not tested again
  // below.
  o.oneNumber = shape == "mt940-one-number" || shape == "mt940-two-accounts" || shape == "mt940-ten-accounts";
  if (shape == "mt940-two-accounts") o.accounts = 2;
  if (shape == "mt940-ten-accounts") o.accounts = 10;
  // A bank's file spans years, not centuries, and MT940 gives a year in two digits:
  // where 20 to 60 entries a day would run past forty years, every account books
  // that many times more a day instead.
  constexpr int64_t kDays = 40 * 365;
  // Divides by the average number of entries a day over all accounts. Ten accounts at 20 to 60
  // make 400 a day, so 10,000,000 entries would take 25,000 days; the scale rounds up to 2 and the
  // range becomes 40 to 120. Small counts give a scale of 0 or 1 and change nothing.
  const int64_t days = entries / (o.accounts * (o.minEntriesPerDay + o.maxEntriesPerDay) / 2);
  const int64_t scale = (days + kDays - 1) / kDays;
  if (scale > 1) {
    o.minEntriesPerDay *= static_cast<int>(scale);
    o.maxEntriesPerDay *= static_cast<int>(scale);
  }
  if (shape == "camt053" || o.trailingEntryInfo || o.unnamedStatements)
    generateCamt053(out, o);
  else if (shape == "mt940" || o.oneNumber)
    generateMt940(out, o);
  else if (shape == "ofx")
    generateOfx(out, o);
  else
    return false;
  return true;
}

}  // namespace tallymar::bench
