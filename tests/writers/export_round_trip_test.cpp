// Every statement file of the corpus, imported, written as CAMT.053, MT940 and OFX,
// and imported again: the same accounts, currencies, signed amounts and dates come
// back, and each export's entries add up to its balances and its summary. An account
// whose file names no currency at all is checked on its amounts and dates only.
// The accounts whose statements add up and chain also keep the bank's balances in a
// period chosen by value date and after renumbering into day statements.
// Skips without the corpus.
#include <gmock/gmock.h>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "platform/number_text.h"
#include "platform/plain_text.h"
#include "store/dataset/balance_lookup.h"
#include "store/dataset/day_statements.h"
#include "store/program/modules.h"
#include "store/values/amounts.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"

using namespace tallymar::test;
namespace fs = std::filesystem;

namespace {

using Read = std::function<void(FormatCalls&)>;

enum class Target { kCamt, kMt940, kOfx };

struct Export {
  Target target;
  const char* name;
  Read read;
};

const Export kExports[] = {
    {Target::kCamt, "CAMT.053", [](FormatCalls& f) { f.ReadCAMT053(); }},
    {Target::kMt940, "MT940", [](FormatCalls& f) { f.ReadMT940(false); }},
    {Target::kOfx, "OFX", [](FormatCalls& f) { f.ReadOFX10(); }},
};

// A money amount of an export ("1234.50" or "1234,50") in cents.
int64_t cents(std::string_view text) {
  std::string t(text);
  for (char& c : t)
    if (c == ',') c = '.';
  return std::llround(tallymar::leadingDouble(t) * 100);
}

// Per statement of a CAMT.053 export: the signed sum of its entries, its closing
// minus opening balance and its summary's net sum, in cents.
std::vector<std::array<int64_t, 3>> camtStatements(const fs::path& file) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(file.c_str()));
  auto signedCents = [](const pugi::xml_node& n) {
    int64_t v = cents(n.child_value("Amt"));
    return std::string_view(n.child_value("CdtDbtInd")) == "DBIT" ? -v : v;
  };
  std::vector<std::array<int64_t, 3>> out;
  for (auto stmt : doc.child("Document").child("BkToCstmrStmt").children("Stmt")) {
    std::array<int64_t, 3> s{};
    for (auto entry : stmt.children("Ntry")) s[0] += signedCents(entry);
    for (auto bal : stmt.children("Bal")) {
      std::string_view code = bal.child("Tp").child("CdOrPrtry").child_value("Cd");
      if (code == "CLBD") s[1] += signedCents(bal);
      if (code == "PRCD") s[1] -= signedCents(bal);
    }
    auto summary = stmt.child("TxsSummry");
    s[2] = cents(summary.child("TtlCdtNtries").child_value("Sum")) - cents(summary.child("TtlDbtNtries").child_value("Sum"));
    out.push_back(s);
  }
  return out;
}

// The same for an MT940 export in the ING layout: the ":61:" lines, ":62F:" minus
// ":60F:", and the "/SUM/" line's credit minus debit total.
std::vector<std::array<int64_t, 3>> mt940Statements(const std::string& bytes) {
  std::vector<std::array<int64_t, 3>> out;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string_view line(bytes.data() + start, end - start);
    auto balance = [&] {
      int64_t v = cents(line.substr(15));  // tag, mark, YYMMDD, currency
      return line[5] == 'D' ? -v : v;
    };
    if (line.rfind(":60F:", 0) == 0) out.push_back({0, -balance(), 0});
    if (out.empty()) continue;
    if (line.rfind(":62F:", 0) == 0) out.back()[1] += balance();
    if (line.rfind(":61:", 0) == 0) {
      size_t mark = 14;  // tag, YYMMDD, MMDD
      if (line[mark] == 'R') ++mark;
      int64_t v = cents(line.substr(mark + 1));
      out.back()[0] += line[mark] == 'D' ? -v : v;
    }
    if (line.rfind(":86:/SUM/", 0) == 0) {
      std::vector<std::string> parts = tallymar::split(std::string(line.substr(9)), "/");
      if (parts.size() >= 4) out.back()[2] = cents(parts[3]) - cents(parts[2]);
    }
  }
  return out;
}

// One exported statement: its account as the export names it, opening and closing
// balance in cents.
struct Ends {
  std::string account;
  int64_t opening = 0, closing = 0;
};

std::vector<Ends> camtEnds(const fs::path& file) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(file.c_str()));
  auto signedCents = [](const pugi::xml_node& n) {
    int64_t v = cents(n.child_value("Amt"));
    return std::string_view(n.child_value("CdtDbtInd")) == "DBIT" ? -v : v;
  };
  std::vector<Ends> out;
  for (auto stmt : doc.child("Document").child("BkToCstmrStmt").children("Stmt")) {
    Ends e;
    auto id = stmt.child("Acct").child("Id");
    e.account = id.child("IBAN") ? id.child_value("IBAN") : id.child("Othr").child_value("Id");
    for (auto bal : stmt.children("Bal")) {
      std::string_view code = bal.child("Tp").child("CdOrPrtry").child_value("Cd");
      if (code == "PRCD") e.opening = signedCents(bal);
      if (code == "CLBD") e.closing = signedCents(bal);
    }
    out.push_back(e);
  }
  return out;
}

// The MT940 export in the ING layout names the account followed by its currency.
std::vector<Ends> mt940Ends(const std::string& bytes) {
  std::vector<Ends> out;
  for (const std::string& line : tallymar::split(bytes, "\r\n")) {
    auto balance = [&] {
      int64_t v = cents(line.substr(15));
      return line[5] == 'D' ? -v : v;
    };
    if (line.rfind(":25:", 0) == 0) out.push_back({line.substr(4, line.size() >= 7 ? line.size() - 7 : 0)});
    if (out.empty()) continue;
    if (line.rfind(":60F:", 0) == 0) out.back().opening = balance();
    if (line.rfind(":62F:", 0) == 0) out.back().closing = balance();
  }
  return out;
}

// OFX states the closing balance; the opening is that less the statement's amounts.
std::vector<Ends> ofxEnds(const std::string& bytes) {
  std::vector<Ends> out;
  for (const std::string& raw : tallymar::split(bytes, "\r\n")) {
    const std::string line = tallymar::trim(raw);
    if (line.rfind("<ACCTID>", 0) == 0) out.push_back({line.substr(8)});
    if (out.empty()) continue;
    if (line.rfind("<TRNAMT>", 0) == 0) out.back().opening -= cents(line.substr(8));
    if (line.rfind("<BALAMT>", 0) == 0) {
      out.back().closing = cents(line.substr(8));
      out.back().opening += out.back().closing;
    }
  }
  return out;
}

// Per account of a data set whose stored statements each have both balances, add up
// and chain, its first opening and last closing balance in cents.
std::map<std::string, std::pair<int64_t, int64_t>> bankEnds(const fs::path& dataSet) {
  std::map<std::string, std::pair<int64_t, int64_t>> out;
  std::set<std::string> broken;
  tallymar::BalanceLookup lookup(dataSet, false);
  const tallymar::StatementBalances* previous = nullptr;
  auto c = [](double v) { return std::llround(v * 100); };
  for (const tallymar::StatementBalances& s : lookup.statements()) {
    const bool sameAccount = previous && previous->account == s.account;
    if (!s.hasOpening || !s.hasClosing || c(s.storedOpening) + c(s.movements) != c(s.storedClosing) ||
        (sameAccount && c(previous->storedClosing) != c(s.storedOpening)))
      broken.insert(s.account);
    auto [it, added] = out.try_emplace(s.account, c(s.storedOpening), c(s.storedClosing));
    if (!added) it->second.second = c(s.storedClosing);
    previous = &s;
  }
  for (const std::string& account : broken) out.erase(account);
  return out;
}

class ExportRoundTripTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Booking dates date every export, so each format carries the same date.
    RIVIruFUNCT::bUSEvalDT = false;
  }

  // A fresh data set in `folder` holding `file`. False when the reader failed.
  bool import(const fs::path& folder, const fs::path& file, const Read& read) {
    FormatCalls facade;
    facade.fDatabase = FreshDataSetForReading(folder);
    facade.fFile = file;
    bool ok = true;
    try {
      read(facade);
    } catch (const std::exception&) {
      ok = false;
    }
    return ok;
  }

  // Per account, the sorted (date, signed amount) of its rows. The CAMT export keeps
  // a missing booking date missing; MT940 and OFX need one on every line and date
  // the row by its value date, else its statement's creation date, else the day of
  // the export.
  static std::map<std::string, std::vector<std::string>> rows(const fs::path& folder, bool fallback) {
    const std::string date = fallback ? "COALESCE(NULLIF(substr(BookgDt,1,10),''), NULLIF(substr(ValDt,1,10),''), "
                                        "NULLIF(substr(StmtCreDtTm,1,10),''), date('now','localtime'))"
                                      : "IFNULL(substr(BookgDt,1,10),'')";
    std::map<std::string, std::vector<std::string>> out;
    for (auto& r : query("SELECT TRIM(StmtIBAN), " + date +
                             ", printf('%.2f', CASE WHEN UPPER(CdtDbtInd)='DBIT' THEN -1 ELSE 1 END * "
                             "CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END) FROM Transactions",
                         folder / "data.sqlite"))
      out[r[0]].push_back(r[1] + " " + (r[2] == "-0.00" ? "0.00" : r[2]));
    for (auto& [account, list] : out) std::sort(list.begin(), list.end());
    return out;
  }

  // Per account, the currencies its rows and balances name.
  static std::map<std::string, std::set<std::string>> currencies(const fs::path& folder, bool withBalances) {
    std::map<std::string, std::set<std::string>> out;
    std::string sql = "SELECT TRIM(StmtIBAN), TRIM(IFNULL(StmtCcy,'')) FROM Transactions";
    if (withBalances)
      sql += " UNION ALL SELECT TRIM(StmtIBAN), TRIM(IFNULL(Ccy,'')) FROM Balansen WHERE StmtIBAN IN (SELECT StmtIBAN "
             "FROM Transactions)";
    for (auto& r : query(sql, folder / "data.sqlite")) {
      auto& set = out[r[0]];
      if (!r[1].empty()) set.insert(r[1]);
    }
    return out;
  }
};

}  // namespace

TEST_F(ExportRoundTripTest, EveryCorpusStatementFileComesBackFromEachExport) {
  UseNumberedTexts();
  bool any = false;
  for (const auto& [folder, read] : CorpusFormats()) {
    auto dir = corpusDir(folder);
    if (!dir) continue;
    for (const fs::path& file : filesIn(*dir)) {
      const std::string name = std::string(folder) + "/" + file.filename().string();
      SCOPED_TRACE(name);
      TempDir source;
      if (!import(source.path(), file, read)) continue;
      // A statement of balances only is exported too; a file of which nothing was
      // read has nothing to export.
      if (queryValue("SELECT (SELECT COUNT(*) FROM Transactions) + (SELECT COUNT(*) FROM Balansen)",
                     source / "data.sqlite") == "0")
        continue;
      any = true;
      const auto bank = bankEnds(source / "data.sqlite");
      const auto sourceCurrencies = currencies(source.path(), true);
      for (const Export& e : kExports) {
        SCOPED_TRACE(e.name);
        RIVIruFUNCT::fappDATA = source.path();
        RIVIruFUNCT::sMainFilter = std::string();
        const fs::path out = source / "export.out";
        std::error_code removed;
        fs::remove(out, removed);
        CAMTMT940::fBankFiles = std::vector<fs::path>{out};
        ErrorModule::bIsError = false;
        ErrorModule::sErrorData.set({});
        FormatCalls writer;
        switch (e.target) {
          case Target::kCamt: writer.WriteCAMT053(99); break;
          case Target::kMt940: writer.WriteMT940(1); break;
          case Target::kOfx: writer.WriteOFX(); break;
        }
        if (ErrorModule::bIsError) {
          // A CAMT.053 statement names its account: a source that lacks one is
          // refused, said, and nothing is written.
          if (e.target == Target::kCamt && errorReportHas("T384") && !fs::exists(out)) {
            EXPECT_NE(queryValue("SELECT COUNT(*) FROM Transactions WHERE IFNULL(StmtIBAN,'') = ''",
                                 source / "data.sqlite"),
                      "0");
            continue;
          }
          ADD_FAILURE() << tallymar::join(ErrorModule::Rows(), "\n");
          continue;
        }
        // Each statement's entries add up to its closing minus opening balance and
        // to its own summary.
        std::vector<std::array<int64_t, 3>> statements;
        if (e.target == Target::kCamt) statements = camtStatements(out);
        if (e.target == Target::kMt940) statements = mt940Statements(readFile(out));
        for (size_t i = 0; i < statements.size(); ++i) {
          EXPECT_EQ(statements[i][0], statements[i][1]) << "statement " << i + 1;
          EXPECT_EQ(statements[i][0], statements[i][2]) << "statement " << i + 1;
        }
        // An account whose bank statements add up and chain opens at its first bank
        // opening balance, closes at its last bank closing balance, and its exported
        // statements chain.
        std::vector<Ends> ends = e.target == Target::kCamt    ? camtEnds(out)
                                 : e.target == Target::kMt940 ? mt940Ends(readFile(out))
                                                              : ofxEnds(readFile(out));
        for (const auto& [account, expected] : bank) {
          SCOPED_TRACE(account);
          std::vector<Ends> mine;
          for (const Ends& x : ends)
            if (x.account == account) mine.push_back(x);
          if (mine.empty()) {
            ADD_FAILURE() << "the account is not exported";
            continue;
          }
          EXPECT_EQ(mine.front().opening, expected.first);
          EXPECT_EQ(mine.back().closing, expected.second);
          for (size_t i = 1; i < mine.size(); ++i)
            EXPECT_EQ(mine[i].opening, mine[i - 1].closing) << "statement " << i + 1;
        }
        TempDir again;
        if (!import(again.path(), out, e.read)) {
          ADD_FAILURE() << "the export could not be read back";
          continue;
        }
        const bool fallback = e.target != Target::kCamt;
        EXPECT_EQ(rows(again.path(), false), rows(source.path(), fallback));
        // A statement that names a currency keeps it; one that names none is
        // written by MT940 and OFX with the data set's currency.
        const auto after = currencies(again.path(), false);
        for (const auto& [account, names] : sourceCurrencies) {
          if (names.empty()) continue;
          auto found = after.find(account);
          if (found == after.end()) {
            ADD_FAILURE() << "account " << account << " did not come back";
            continue;
          }
          EXPECT_TRUE(std::includes(names.begin(), names.end(), found->second.begin(), found->second.end()))
              << account;
          EXPECT_FALSE(found->second.empty()) << account;
        }
      }
    }
  }
  if (!any) GTEST_SKIP() << "no statement corpus";
}

// Every corpus account whose statements add up and chain: an MT940 export of a
// period by value date (from the middle of its value days on, and up to it) opens
// at the bank's first opening plus every entry valued before the period, chains,
// and closes at that plus every entry valued up to the period's last day (the
// bank's last closing for the later period); after renumbering into day statements every day has both
// balances, adds up and opens where the day before closed, and the account opens
// and closes where the bank does.
TEST_F(ExportRoundTripTest, CorpusAccountsKeepTheBanksBalancesInValueDatePeriodsAndDayStatements) {
  auto c = [](double v) { return std::llround(v * 100); };
  const std::string valueDay =
      "COALESCE(NULLIF(substr(ValDt,1,10),''), NULLIF(substr(BookgDt,1,10),''), substr(StmtCreDtTm,1,10))";
  int accounts = 0;
  for (const auto& [folder, read] : CorpusFormats()) {
    auto dir = corpusDir(folder);
    if (!dir) continue;
    for (const fs::path& file : filesIn(*dir)) {
      SCOPED_TRACE(std::string(folder) + "/" + file.filename().string());
      TempDir source;
      if (!import(source.path(), file, read)) continue;
      const fs::path data = source / "data.sqlite";
      const auto bank = bankEnds(data);
      if (bank.empty()) continue;
      RIVIruFUNCT::fappDATA = source.path();

      // Two periods by value date: from the middle value day of the file on, and up
      // to it.
      const std::vector<std::vector<std::string>> days =
          query("SELECT DISTINCT " + valueDay + " AS d FROM Transactions WHERE d <> '' ORDER BY d", data);
      for (const bool later : {true, false}) {
        if (days.empty()) break;
        const std::string middle = days[days.size() / 2][0];
        const std::string from = later ? middle : "1900-01-01";
        const std::string to = later ? "2999-12-31" : middle;
        RIVIruFUNCT::bUSEvalDT = true;
        RIVIruFUNCT::sMainFilter = RIVIruFUNCT::MakeMainFilter({}, true, true, from, to);
        const fs::path out = source / "period.sta";
        CAMTMT940::fBankFiles = std::vector<fs::path>{out};
        ErrorModule::bIsError = false;
        ErrorModule::sErrorData.set({});
        FormatCalls().WriteMT940(1);
        ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
        const std::vector<Ends> ends = mt940Ends(readFile(out));
        for (const auto& [account, expected] : bank) {
          SCOPED_TRACE("value-date period " + from + " .. " + to + ", " + account);
          std::vector<Ends> mine;
          for (const Ends& x : ends)
            if (x.account == account) mine.push_back(x);
          if (mine.empty()) continue;  // nothing of it in the period
          // The signed entries of the account valued before `day`.
          auto valuedBefore = [&](const std::string& day) {
            return c(tallymar::leadingDouble(queryValue(
                "SELECT printf('%.2f', IFNULL(SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END * CASE WHEN "
                "Details = 'true' THEN AmtDtlsAmt ELSE Amt END), 0)) FROM Transactions WHERE IFNULL(StmtIBAN, '') = '" +
                    account + "' AND " + valueDay + " < '" + day + "'",
                data)));
          };
          EXPECT_EQ(mine.front().opening, expected.first + valuedBefore(from));
          if (later)
            EXPECT_EQ(mine.back().closing, expected.second);
          else
            EXPECT_EQ(mine.back().closing,
                      expected.first + valuedBefore(middle) +
                          c(tallymar::leadingDouble(
                              queryValue("SELECT printf('%.2f', IFNULL(SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN "
                                         "1 ELSE -1 END * CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt "
                                         "END), 0)) FROM Transactions WHERE IFNULL(StmtIBAN, '') = '" +
                                             account + "' AND " + valueDay + " = '" + middle + "'",
                                         data))));
          for (size_t i = 1; i < mine.size(); ++i)
            EXPECT_EQ(mine[i].opening, mine[i - 1].closing) << "statement " << i + 1;
        }
        RIVIruFUNCT::sMainFilter = std::string();
        RIVIruFUNCT::bUSEvalDT = false;
      }

      // Day statements.
      CAMTMT940::mUPDATE_StmtElctrncSeqNb();
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions t WHERE NOT EXISTS (SELECT 1 FROM Balansen b WHERE "
                           "b.StmtIBAN = t.StmtIBAN AND b.StmtElctrncSeqNb = t.StmtElctrncSeqNb)",
                           data),
                "0")
          << "every entry stands in a day statement with balances";
      tallymar::BalanceLookup lookup(data, true);
      std::map<std::string, std::vector<const tallymar::StatementBalances*>> byAccount;
      for (const tallymar::StatementBalances& s : lookup.statements()) byAccount[s.account].push_back(&s);
      for (const auto& [account, expected] : bank) {
        SCOPED_TRACE("day statements of " + account);
        const auto found = byAccount.find(account);
        ASSERT_NE(found, byAccount.end());
        const auto& list = found->second;
        ++accounts;
        for (size_t i = 0; i < list.size(); ++i) {
          const tallymar::StatementBalances& s = *list[i];
          SCOPED_TRACE(s.sequence);
          EXPECT_TRUE(s.hasOpening && s.hasClosing);
          EXPECT_EQ(c(s.storedOpening) + c(s.movements), c(s.storedClosing));
          if (i > 0) {
            EXPECT_EQ(c(s.storedOpening), c(list[i - 1]->storedClosing));
          }
        }
        EXPECT_EQ(c(list.front()->storedOpening), expected.first);
        EXPECT_EQ(c(list.back()->storedClosing), expected.second);
      }
    }
  }
  if (accounts == 0) GTEST_SKIP() << "no statement corpus";
}
