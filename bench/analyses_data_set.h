#pragma once
// The data set the analyses' benchmarks run over, written with the store's row
// inserter: four accounts, imported one after another, with a statement per account
// and day over two years; a few thousand counter-parties (some foreign, some with a
// wrong check digit, some without IBAN); amounts spread over five decades; batch
// entries with detail rows; repeated payments of the same amount to the same
// counter-party.
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "store/database/db.h"
#include "store/database/schema.h"
#include "store/dataset/generiek.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/values/dates.h"

namespace tallymar::bench {

namespace fs = std::filesystem;

// ISO 13616 check digits for a country code and an account part.
inline std::string withCheckDigits(const std::string& country, const std::string& bban, bool wrong) {
  std::string digits;
  for (char c : bban + country + "00") digits += (c >= '0' && c <= '9') ? std::string(1, c) : std::to_string(c - 55);
  int remainder = 0;
  for (char c : digits) remainder = (remainder * 10 + (c - '0')) % 97;
  int check = 98 - remainder;
  if (wrong) check = check % 97 + 1;
  return country + tallymar::zeroPad(check, 2) + bban;
}

struct CounterParty {
  std::string iban;  // empty: stored without IBAN
  std::string name;
};

inline std::vector<CounterParty> makeCounterParties(std::mt19937_64& rng) {
  static const char* kBanks[] = {"ABNA", "INGB", "RABO", "SNSB", "TRIO", "ASNB"};
  static const char* kKinds[] = {"BV", "B.V.", "VOF", "Stichting", "Holding", ""};
  std::vector<CounterParty> parties;
  for (int i = 0; i < 3000; ++i) {
    CounterParty p;
    const std::string number = tallymar::zeroPad(static_cast<int64_t>(rng() % 10000000000ULL), 10);
    if (i % 50 == 0) {
      p.iban = withCheckDigits("DE", tallymar::zeroPad(37040044, 8) + number, false);
    } else if (i % 97 == 0) {
      p.iban.clear();
    } else {
      p.iban = withCheckDigits("NL", std::string(kBanks[i % 6]) + number, i % 40 == 0);
    }
    p.name = "Relatie " + std::to_string(i) + " " + kKinds[i % 6];
    parties.push_back(std::move(p));
  }
  return parties;
}

// Amounts spread evenly over the logarithm from 1 to 100000, in cents.
inline std::string amountText(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> exponent(0.0, 5.0);
  const double value = std::round(std::pow(10.0, exponent(rng)) * 100.0) / 100.0;
  return tallymar::formatFixed(value, 2);
}

inline void writeDataSet(const fs::path& folder, int64_t rows) {
  fs::create_directories(folder);
  const fs::path file = folder / "data.sqlite";
  fs::remove(file);
  CAMTMT940class facade;
  facade.fDatabase = file;
  facade.CreateDatabase();

  std::mt19937_64 rng(20240101);
  const auto parties = makeCounterParties(rng);
  const std::vector<std::string> accounts = {
      withCheckDigits("NL", "ABNA0417164300", false), withCheckDigits("NL", "INGB0001234567", false),
      withCheckDigits("NL", "RABO0123456789", false), withCheckDigits("BE", "539007547034", false)};
  static const char* kTexts[] = {"Factuur ", "Huur ", "Termijn ", "Abonnement ", "Bestelling ", "Contributie "};

  tallymar::db::Connection db;
  db.open(file, false);
  db.begin();
  std::vector<std::string> columns(tallymar::schema::kTransactionColumns.begin(),
                                   tallymar::schema::kTransactionColumns.end());
  tallymar::db::RowInserter tx(db, "Transactions", columns);
  const int cStmtIBAN = tx.index("StmtIBAN"), cSeq = tx.index("StmtElctrncSeqNb"), cStmtId = tx.index("StmtId"),
            cCcy = tx.index("StmtCcy"), cAmt = tx.index("Amt"), cInd = tx.index("CdtDbtInd"),
            cBook = tx.index("BookgDt"), cVal = tx.index("ValDt"), cDetails = tx.index("Details"),
            cDtls = tx.index("AmtDtlsAmt"), cName = tx.index("PartyNm"), cIBAN = tx.index("PartyIBAN"),
            cUstrd = tx.index("Ustrd"), cRef = tx.index("RmtInfRef"), cInfo = tx.index("AddtlNtryInf");
  tallymar::db::RowInserter bal(db, "Balansen",
                                {"StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId", "StmtElctrncSeqNb"});

  const tallymar::CivilDate start{2022, 1, 1};
  const int64_t days = 730;
  int64_t written = 0;
  struct Previous {
    std::string amount;
    size_t party = 0;
  } previous;
  // Account by account, as the statement files of one account after another are
  // imported: the booking dates rise within an account and start over at the next.
  for (size_t account = 0; account < accounts.size(); ++account) {
    const int64_t first = written;
    const int64_t quota = rows * static_cast<int64_t>(account + 1) / static_cast<int64_t>(accounts.size()) - first;
    int64_t lastStatementDay = -1;
    while (written - first < quota) {
      const int64_t day = (written - first) * days / quota;
      const tallymar::CivilDate booking = tallymar::addDays(start, day);
      const std::string bookingText = tallymar::formatIsoDate(booking);
      const std::string statement = std::to_string(day + 1);
      if (day != lastStatementDay) {
        // One statement per account and day, with its opening and closing balance.
        for (const char* tp : {"PRCD", "CLBD"}) {
          bal.set("StmtIBAN", accounts[account]);
          bal.set("Tp", tp);
          bal.set("Amt", amountText(rng));
          bal.set("Ccy", "EUR");
          bal.set("CdtDbtInd", rng() % 4 ? "CRDT" : "DBIT");
          bal.set("Dt", bookingText);
          bal.set("StmtId", statement);
          bal.set("StmtElctrncSeqNb", statement);
          bal.insert();
        }
        lastStatementDay = day;
      }
      const bool credit = rng() % 10 < 4;
      // One payment in a hundred repeats the previous amount to the same party.
      const bool repeat = rng() % 100 == 0 && !previous.amount.empty();
      const size_t party = repeat ? previous.party : static_cast<size_t>(rng() % parties.size());
      const std::string amount = repeat ? previous.amount : amountText(rng);
      previous = {amount, party};
      const int details = rng() % 20 == 0 ? 2 + static_cast<int>(rng() % 3) : 0;
      const std::string text = std::string(kTexts[party % 6]) + std::to_string(2022 + day / 365) + "-" +
                               std::to_string(rng() % 100000) + " klant " + std::to_string(party);
      // A batch entry is stored as its detail rows, each with its own amount.
      for (int d = details > 0 ? 1 : 0; d <= details && written - first < quota; ++d) {
        tx.set(cStmtIBAN, accounts[account]);
        tx.set(cSeq, statement);
        tx.set(cStmtId, statement);
        tx.set(cCcy, "EUR");
        tx.set(cAmt, amount);
        tx.set(cInd, credit ? "CRDT" : "DBIT");
        tx.set(cBook, bookingText);
        tx.set(cVal, tallymar::formatIsoDate(tallymar::addDays(booking, static_cast<int64_t>(rng() % 2))));
        if (details > 0) {
          tx.set(cDetails, "true");
          tx.set(cDtls, amountText(rng));
        }
        const CounterParty& p = parties[(party + static_cast<size_t>(d)) % parties.size()];
        tx.set(cName, p.name);
        if (!p.iban.empty()) tx.set(cIBAN, p.iban);
        tx.set(cUstrd, text);
        if (party % 3 == 0) tx.set(cRef, "RF" + std::to_string(rng() % 1000000000));
        tx.set(cInfo, credit ? "Overboeking" : "SEPA Incasso");
        tx.insert();
        ++written;
      }
    }
  }
  db.commit();
  db.close();
  RIVIruFUNCT::fappDATA = folder;
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"IBAN", tallymar::join(accounts, " | ")},
                                                        {"transactions", std::to_string(rows)},
                                                        {"TOTamtCdt", "123456789.12"},
                                                        {"TOTamtDbt", "98765432.10"},
                                                        {"FileCount", "1"},
                                                        {"FILE000", "generated.xml|CAMT053|" + std::to_string(rows)}})
    CAMTMT940::SetBANKalgemeen(key, value);
}

}  // namespace tallymar::bench
