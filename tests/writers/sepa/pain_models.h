/*
 * Gives the pain tests a fixed clock, short builders for one transfer or debit, and ready models.
 * The builders fill the fields that most cases need, and callers set addresses and countries on
 * the result afterwards. The ready models leave fSEPAfile empty, so a caller has to set it before
 * Write. They also leave some ids, dates and BICs empty, and these are settled only when Write
 * runs, so a repeatable result needs a PinnedClock around that call.
 */
#pragma once
// Models and helpers shared by the pain writer tests.
#include <chrono>
#include <ctime>

#include "platform/clock.h"
#include "sepa/pain001.h"
#include "sepa/pain008.h"

namespace tallymar::test {

// Pins the writers' clock to a local date and time for the life of the object.
class PinnedClock {
 public:
  PinnedClock(int year, int month, int day, int hour, int minute, int second) { set(year, month, day, hour, minute, second); }
  // An empty function ends the pin. The setting is not kept per object, so two pins should not be
  // alive at once.
  ~PinnedClock() { platform::setClockForTesting({}); }
  void set(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out whether daylight saving applies on that date; a fixed 0 could shift a
    // summer time by an hour.
    tm.tm_isdst = -1;
    auto t = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // Holds t by value, since the function outlives this call; the clock stands still until the
    // next set.
    platform::setClockForTesting([t] { return t; });
  }
};

// batch is the block's place in BATCHES counted from 1, not an index.
inline PAIN01transactions transfer(int64_t batch, std::string e2e, double amount, std::string name,
                                   std::string iban, std::string bic, std::string text) {
  PAIN01transactions t;
  t.BATCHnr = batch;
  t.TRANSEndToEndId = std::move(e2e);
  t.TRANSamount = amount;
  t.CREDITORname = std::move(name);
  t.CREDITORiban = std::move(iban);
  t.CREDITORbic = std::move(bic);
  t.TRANSdescription = std::move(text);
  return t;
}

// mandate and signed_ are the mandate's id and its date; the underscore is there because signed is
// a keyword.
inline PAIN08transactions debit(int64_t batch, std::string e2e, double amount, std::string name, std::string iban,
                                std::string bic, std::string text, std::string mandate, std::string signed_) {
  PAIN08transactions t;
  t.BATCHnr = batch;
  t.TRANSEndToEndId = std::move(e2e);
  t.TRANSamount = amount;
  t.DEBTORname = std::move(name);
  t.DEBTORiban = std::move(iban);
  t.DEBTORbic = std::move(bic);
  t.TRANSdescription = std::move(text);
  t.DEBTORmandaatID = std::move(mandate);
  t.DEBTORmandaatDate = std::move(signed_);
  return t;
}

// Complete models: addresses, BICs given and looked up, two blocks.
inline SepaPain001 fullTransferModel() {
  SepaPain001 m;
  m.HEADid = "MSG-1";
  m.HEADinitpartyNM = "Acme BV";
  PAIN01batch a;
  a.DEBTORname = "Acme BV";
  a.DEBTORadres = {"Dorpsstraat 1", "1234 AB Ergens"};
  a.DEBTORcountry = "NL";
  a.DEBTORiban = "NL91ABNA0417164300";
  a.DEBTORbic = "ABNANL2A";
  // The copy keeps the name, address and country of the first block; what differs is set below.
  PAIN01batch b = a;
  b.BATCHid = "PMT-2";
  b.BATCHexecuteDate = "2024-04-01";
  b.DEBTORiban = "NL44RABO0123456789";
  b.DEBTORbic = "";  // looked up
  m.BATCHES = {a, b};
  m.TRANSACTIONS = {transfer(1, "E2E-1", 1234.5, "Jansen & Zn", "NL20INGB0001234567", "INGBNL2A", "Factuur 17"),
                    transfer(2, "E2E-2", 0.01, "Bakker", "BE68539007547034", "GEBABEBB", "Huur <maart>"),
                    transfer(1, "", 99.99, "Visser", "NL02ABNA0123456789", "", "Terugbetaling")};
  m.TRANSACTIONS[0].CREDITORadres = {"Kerkweg 2", "Gent"};
  m.TRANSACTIONS[0].CREDITORcountry = "BE";
  return m;
}

// No BIC anywhere (nor one the table knows), one transfer per block, three blocks.
inline SepaPain001 sparseTransferModel() {
  SepaPain001 m;
  m.HEADid = "M";
  m.HEADinitpartyNM = "I";
  for (int i = 0; i < 3; ++i) {
    PAIN01batch b;
    b.DEBTORname = "D";
    // The first IBAN is not Dutch and the other two hold a bank code that the table lacks, so a
    // lookup finds nothing for either.
    b.DEBTORiban = i == 0 ? "DE89370400440532013000" : "NL99XXXX0123456789";
    m.BATCHES.push_back(b);
    // Block numbers run 3, 2, 1, the reverse of the order in which the blocks are added.
    m.TRANSACTIONS.push_back(transfer(3 - i, "", 1, "C", "FR1420041010050500013M02606", "", "R"));
  }
  return m;
}

// Two blocks with one and two debits; the first block's sequence and collection date and the last
// debit's end-to-end id are left for Write to fill.
inline SepaPain008 fullDebitModel() {
  SepaPain008 m;
  m.HEADid = "DD-1";
  m.HEADinitpartyNM = "Club";
  PAIN08batch a;
  a.CREDITORname = "Club";
  a.CREDITORadres = {"Sportlaan 1"};
  a.CREDITORcountry = "NL";
  a.CREDITORiban = "NL44RABO0123456789";
  a.CREDITORbic = "RABONL2U";
  a.CREDITORidentifier = "NL00ZZZ123456780000";
  // Takes over the creditor with its BIC and identifier, so the blocks differ only in sequence and
  // date.
  PAIN08batch b = a;
  b.BATCHsequence = "RCUR";
  b.BATCHcollectDate = "2024-04-02";
  m.BATCHES = {a, b};
  m.TRANSACTIONS = {
      debit(1, "LID-1", 48, "P. de Boer", "NL20INGB0001234567", "INGBNL2A", "Contributie", "M-1", "2020-01-31"),
      debit(2, "LID-2", 12.5, "A & B", "BE68539007547034", "GEBABEBB", "Les <maart>", "M-2", "2021-06-01"),
      debit(2, "", 7.25, "C. Smit", "NL02ABNA0123456789", "ABNANL2A", "Boete", "M-3", "2022-02-02")};
  m.TRANSACTIONS[1].DEBTORadres = {"Kerkweg 2", "Gent"};
  m.TRANSACTIONS[1].DEBTORcountry = "BE";
  return m;
}

// No BIC, one debit per block, three blocks.
inline SepaPain008 sparseDebitModel() {
  SepaPain008 m;
  m.HEADid = "M";
  m.HEADinitpartyNM = "I";
  for (int i = 0; i < 3; ++i) {
    PAIN08batch b;
    b.CREDITORname = "C";
    b.CREDITORiban = "NL44RABO0123456789";
    b.CREDITORidentifier = "NL00ZZZ123456780000";
    m.BATCHES.push_back(b);
    // Here the numbers follow the blocks, i + 1 for the block just added.
    m.TRANSACTIONS.push_back(debit(i + 1, "", 1, "D", "DE89370400440532013000", "", "R", "M", "2020-01-01"));
  }
  return m;
}

}  // namespace tallymar::test
