// What an import leaves out (a file or statement read before, a CAMT.052 report
// that a CAMT.053 statement covers) and which statements it names as not adding
// up; read through the program's own readers.
#include "jobs/import_checks.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "jobs/data_set_swap.h"
#include "jobs/format_detection.h"
#include "jobs/format_registry.h"
#include "jobs/import_run.h"
#include "jobs/job_runner.h"
#include "platform/plain_text.h"
#include "store/dataset/balance_lookup.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "support/coda_records.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::jobs::JobRunner;

namespace {

struct Entry {
  std::string amount, direction, booked;
  std::vector<std::string> details;  // the amounts of its TxDtls, each with its own text
};

struct Stmt {
  std::string id, sequence, account;
  std::string opening, openingDate, closing, closingDate;  // signed amounts, "" for no balance
  std::vector<Entry> entries;
};

std::string balance(const std::string& type, const std::string& signedAmount, const std::string& date) {
  const bool debit = signedAmount.starts_with("-");
  return "<Bal><Tp><CdOrPrtry><Cd>" + type + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">" +
         (debit ? signedAmount.substr(1) : signedAmount) + "</Amt><CdtDbtInd>" + (debit ? "DBIT" : "CRDT") +
         "</CdtDbtInd><Dt><Dt>" + date + "</Dt></Dt></Bal>\n";
}

// A CAMT.053 statement message or, with `report`, a CAMT.052 account report, in
// the shapes banks write: details with their own amounts and texts, wrapped lines.
std::string camt(bool report, const std::string& msgId, const std::vector<Stmt>& statements) {
  const std::string ns = report ? "camt.052.001.02" : "camt.053.001.02";
  const std::string root = report ? "BkToCstmrAcctRpt" : "BkToCstmrStmt";
  const std::string stmt = report ? "Rpt" : "Stmt";
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:" +
                    ns + "\">\n<" + root + "><GrpHdr><MsgId>" + msgId +
                    "</MsgId><CreDtTm>2024-03-02T06:00:00</CreDtTm></GrpHdr>\n";
  for (const Stmt& s : statements) {
    xml += "<" + stmt + "><Id>" + s.id + "</Id><ElctrncSeqNb>" + s.sequence +
           "</ElctrncSeqNb><CreDtTm>2024-03-02T06:00:00</CreDtTm>\n<Acct><Id><IBAN>" + s.account +
           "</IBAN></Id><Ccy>EUR</Ccy></Acct>\n";
    if (!s.opening.empty()) xml += balance("OPBD", s.opening, s.openingDate);
    if (!s.closing.empty()) xml += balance("CLBD", s.closing, s.closingDate);
    int n = 0;
    for (const Entry& e : s.entries) {
      xml += "<Ntry><NtryRef>" + s.id + "-" + std::to_string(++n) + "</NtryRef><Amt Ccy=\"EUR\">" + e.amount +
             "</Amt><CdtDbtInd>" + e.direction + "</CdtDbtInd><Sts>BOOK</Sts>\n<BookgDt><Dt>" + e.booked +
             "</Dt></BookgDt><ValDt><Dt>" + e.booked + "</Dt></ValDt>\n<NtryDtls>";
      int d = 0;
      for (const std::string& amount : e.details)
        xml += "<TxDtls><AmtDtls><TxAmt><Amt Ccy=\"EUR\">" + amount +
               "</Amt></TxAmt></AmtDtls><RmtInf><Ustrd>part " + std::to_string(++d) +
               "\n of the batch</Ustrd></RmtInf></TxDtls>";
      if (e.details.empty()) xml += "<TxDtls><RmtInf><Ustrd>payment " + std::to_string(n) + "</Ustrd></RmtInf></TxDtls>";
      xml += "</NtryDtls><AddtlNtryInf>entry " + std::to_string(n) + "</AddtlNtryInf></Ntry>\n";
    }
    xml += "</" + stmt + ">\n";
  }
  return xml + "</" + root + "></Document>\n";
}

const std::string kIban = "NL91ABNA0417164300";

// The statement of 1 March: 100.00 + 30.00 (two details) - 12.50 = 117.50.
Stmt march1() {
  return {"ST-0301", "61", kIban, "100.00", "2024-02-29", "117.50", "2024-03-01",
          {{"30.00", "CRDT", "2024-03-01", {"10.00", "20.00"}}, {"12.50", "DBIT", "2024-03-01", {}}}};
}
// The statement of 2 March: 117.50 - 7.50 = 110.00.
Stmt march2() {
  return {"ST-0302", "62", kIban, "117.50", "2024-03-01", "110.00", "2024-03-02",
          {{"7.50", "DBIT", "2024-03-02", {}}}};
}
// An intraday report of `day`, booking the entry of 2 March (or another amount).
Stmt reportOf(const std::string& day, const std::string& amount = "7.50", const std::string& direction = "DBIT") {
  return {"RPT-" + day, "9", kIban, "", "", "", "", {{amount, direction, day, {}}}};
}

class ImportChecksTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    UseNumberedTexts();
  }

  tallymar::Status import(const std::vector<fs::path>& files) {
    CAMTMT940::sBANKactie = std::string("READ");
    CAMTMT940::fBankFiles = files;
    ErrorModule::ResetERROR();
    JobRunner runner;
    return runner.Run(tallymar::jobs::ProgramStateOrder());
  }

  // One file read under the checks, as the import reads it.
  tallymar::Outcome readChecked(CAMTMT940class& facade, tallymar::jobs::ImportChecks& checks, const fs::path& file) {
    namespace jobs = tallymar::jobs;
    const jobs::Recognised recognised = jobs::RecogniseFile(jobs::StandardFormats(), file);
    const std::string code = jobs::CodeOf(recognised.format);
    return jobs::ReadCheckedFile(jobs::StandardFormats(), facade, file, code, recognised.kind, checks);
  }

  // `file` read with the checks in a child whose
  // engine keeps its temporary files on a small file system of the child's own,
  // full at the first pages written out. What the child tells: "FAILED <message> |
  // <hint>" or "DONE", then the disk's refusal the job still records ("refused N")
  // and the rows stored ("rows N"); nothing where no such file system can be made.
  std::optional<std::string> readOnAFullScratchDisk(const fs::path& file) {
    constexpr int kCannotMount = 77;
    const ProgramResult child = runInChild([&](int out) {
      const fs::path small = home() / "small-disk";
      fs::create_directories(small);
      if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4k") != 0)
        return kCannotMount;
      sqlite3_temp_directory = sqlite3_mprintf("%s", small.c_str());
      namespace jobs = tallymar::jobs;
      CAMTMT940class facade;
      if (!jobs::CreateFreshDataSet(facade).done()) return 2;
      jobs::ImportChecks checks(tallymar::CurrentJob());
      const tallymar::Outcome outcome = readChecked(facade, checks, file);
      std::string said = outcome.failed() ? "FAILED " + outcome.message + " | " + outcome.hint + "\n" : "DONE\n";
      said += "refused " + std::to_string(tallymar::db::RefusedWrite()) + "\n";
      said += "rows " + queryValue("SELECT COUNT(*) FROM Transactions") + "\n";
      return ::write(out, said.data(), said.size()) < 0 ? 3 : 0;
    });
    if (child.exitCode == kCannotMount) return std::nullopt;
    EXPECT_EQ(child.exitCode, 0) << child.out;
    return child.out;
  }

  // Imports the files (name, content), written afresh to the folder "in", with the
  // job's messages emptied first.
  tallymar::Status importFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    fs::remove_all(home() / "in");
    std::vector<fs::path> paths;
    for (const auto& [name, content] : files) paths.push_back(homeFile("in/" + name, content));
    tallymar::CurrentJob().keepNotes(0);
    return import(paths);
  }

  std::vector<std::string> messages() {
    std::vector<std::string> lines;
    std::string all = tallymar::CurrentJob().messages();
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      if (end > start) lines.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
};

}  // namespace

TEST_F(ImportChecksTest, WhatWasReadBeforeIsLeftOutAndNamed) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::string transactions;                                 // rows kept
    std::vector<std::string> said;                            // the import's messages
  };
  const std::string both = camt(false, "M1", {march1(), march2()});
  const Case cases[] = {
      {"one file", {{"a.xml", both}}, "4", {}},
      {"a copy of a file",
       {{"a.xml", both}, {"b copy.xml", both}},
       "4",
       {"T460 b copy.xml = a.xml"}},
      // The same statement sent again in another message (another id, another time).
      {"a statement sent again",
       {{"a.xml", camt(false, "M1", {march1()})}, {"b.xml", camt(false, "M2", {march1(), march2()})}},
       "4",
       {"T461 T464 " + kIban + ", T465 ST-0301 (61), T467 b.xml"}},
      // A statement of the same account, number, day and opening balance but other
      // entries is another version of it: both are kept, named with their closings.
      {"a statement that differs",
       {{"a.xml", camt(false, "M1", {march1()})},
        {"b.xml", camt(false, "M2", {[] {
                         Stmt s = march1();
                         s.entries[1].amount = "12.40";
                         s.closing = "117.60";
                         return s;
                       }()})}},
       "6",
       {"T426 T464 " + kIban + ", T465 ST-0301 (61); T467 a.xml, T427 117.50 EUR; T467 b.xml, T427 117.60 EUR"}},
      {"a report of a day a statement covers",
       {{"a.xml", both}, {"b.xml", camt(true, "R1", {reportOf("2024-03-02")})}},
       "4",
       {"T462 T464 " + kIban + ", T465 RPT-2024-03-02 (9), T467 b.xml"}},
      // Read in the other order the report is still the one left out.
      {"a report read before its statement",
       {{"a.xml", camt(true, "R1", {reportOf("2024-03-02")})}, {"b.xml", both}},
       "4",
       {"T462 T464 " + kIban + ", T465 RPT-2024-03-02 (9), T467 a.xml"}},
      // The same statement twice inside one file is left out the second time.
      {"a statement twice in one file",
       {{"a.xml", camt(false, "M1", {march1(), march2(), march2()})}},
       "4",
       {"T461 T464 " + kIban + ", T465 ST-0302 (62), T467 a.xml"}},
      {"a report of a day no statement covers",
       {{"a.xml", both}, {"b.xml", camt(true, "R1", {reportOf("2024-03-03")})}},
       "5",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(home() / "in");
    std::vector<fs::path> files;
    for (const auto& [name, content] : c.files) files.push_back(homeFile("in/" + name, content));
    tallymar::CurrentJob().keepNotes(0);
    ASSERT_EQ(import(files), tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), c.transactions);
    // The summary counts what stays.
    EXPECT_EQ(queryValue("SELECT info FROM Generiek WHERE veld='transactions'"), c.transactions);
    EXPECT_EQ(messages(), c.said);
    // The bank's closing balance is there once for each statement kept.
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp='CLBD' AND StmtId='ST-0301'"),
              std::string(c.label) == "a statement that differs" ? "2" : "1");
  }
}

// A statement that does not add up is kept as the bank wrote it and named with its
// difference; an entry stored as several detail rows counts once.
TEST_F(ImportChecksTest, AStatementThatDoesNotAddUpIsNamed) {
  Stmt wrong = march2();
  wrong.id = "ST-0302X";
  wrong.closing = "115.00";  // 117.50 - 7.50 is 110.00
  Stmt debitClose = march2();
  debitClose.id = "ST-0302D";
  debitClose.account = "NL02ABNA0123456789";
  debitClose.closing = "-110.00";  // the sign of a closing balance counts
  const fs::path file = homeFile("a.xml", camt(false, "M1", {march1(), wrong, debitClose}));
  ASSERT_EQ(import({file}), tallymar::Status::Done);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "T463 T464 " + kIban + ", T465 ST-0302X (62), T466 5.00 EUR",
                            "T463 T464 NL02ABNA0123456789, T465 ST-0302D (62), T466 -220.00 EUR",
                        }));
  // Stored as written: the wrong closing balance is there.
  EXPECT_EQ(queryValue("SELECT Amt FROM Balansen WHERE StmtId='ST-0302X' AND Tp='CLBD'"), "115.0");
}

// A balance whose file gives no direction stands as the balance before it does, a
// credit where none before it has a direction, and is named so; where its
// statement adds up only with such credits as debits, the message that it does not
// add up says which. A direction the file wrote is never questioned, nor one a
// balance took from a debit before it.
TEST_F(ImportChecksTest, AStatementThatAddsUpOnlyWithItsUnsignedBalancesAsDebitsSaysSo) {
  UseNumberedTexts({{406, "T406<XXX>"}, {407, "T407<XXX>"}, {282, "T282<XXX>"}});
  const std::string none, credit = "<CdtDbtInd>CRDT</CdtDbtInd>", debit = "<CdtDbtInd>DBIT</CdtDbtInd>";
  const auto bal = [](const char* type, const char* amount, const std::string& direction) {
    return std::string("<Bal><Tp><CdOrPrtry><Cd>") + type + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">" + amount +
           "</Amt>" + direction + "<Dt><Dt>2024-03-07</Dt></Dt></Bal>";
  };
  // A camt.053.001.08 statement as a Lithuanian bank writes it: the account as
  // Othr/Id, its one entry a batch.
  const auto file = [](const std::string& balances, const char* amount, const char* way) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\">"
           "<BkToCstmrStmt><GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-07T19:47:17.828+02:00</CreDtTm></GrpHdr>"
           "<Stmt><Id>S-1</Id><Acct><Id><Othr><Id>LT625883379695428516</Id></Othr></Id><Ccy>EUR</Ccy></Acct>" +
           balances + "<Ntry><Amt Ccy=\"EUR\">" + amount + "</Amt><CdtDbtInd>" + way +
           "</CdtDbtInd><BookgDt><Dt>2024-03-07</Dt></BookgDt><NtryDtls><Btch><NbOfTxs>1</NbOfTxs></Btch><TxDtls>"
           "<Amt Ccy=\"EUR\">" + amount + "</Amt></TxDtls></NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>";
  };
  const std::string place = " T464 LT625883379695428516, T465 S-1";
  struct Case {
    const char* label;
    std::string file;
    std::vector<std::string> said;
    const char* stored;  // the directions of the opening and the closing balance
  };
  const Case cases[] = {
      {"adds up as credits", file(bal("OPBD", "100.00", none) + bal("CLBD", "110.00", none), "10.00", "CRDT"),
       {"T406<OPBD 100.00 EUR>" + place + ", T467 in.xml", "T282<CLBD 110.00 EUR CRDT>" + place + ", T467 in.xml"},
       "CRDT CRDT"},
      {"adds up only with both as debits",
       file(bal("OPBD", "100.00", none) + bal("CLBD", "90.00", none), "10.00", "CRDT"),
       {"T406<OPBD 100.00 EUR>" + place + ", T467 in.xml", "T282<CLBD 90.00 EUR CRDT>" + place + ", T467 in.xml",
        "T463" + place + ", T466 -20.00 EUR, T407<OPBD, CLBD>"},
       "CRDT CRDT"},
      {"adds up only with the closing as a debit",
       file(bal("OPBD", "5.00", credit) + bal("CLBD", "5.00", none), "10.00", "DBIT"),
       {"T282<CLBD 5.00 EUR CRDT>" + place + ", T467 in.xml", "T463" + place + ", T466 10.00 EUR, T407<CLBD>"},
       "CRDT CRDT"},
      {"adds up only with the opening as a debit",
       file(bal("OPBD", "20.00", none) + bal("CLBD", "10.00", credit), "30.00", "CRDT"),
       {"T406<OPBD 20.00 EUR>" + place + ", T467 in.xml", "T463" + place + ", T466 -40.00 EUR, T407<OPBD>"},
       "CRDT CRDT"},
      {"adds up no way", file(bal("OPBD", "100.00", none) + bal("CLBD", "50.00", none), "10.00", "CRDT"),
       {"T406<OPBD 100.00 EUR>" + place + ", T467 in.xml", "T282<CLBD 50.00 EUR CRDT>" + place + ", T467 in.xml",
        "T463" + place + ", T466 -60.00 EUR"},
       "CRDT CRDT"},
      {"written credits that would add up as debits",
       file(bal("OPBD", "100.00", credit) + bal("CLBD", "90.00", credit), "10.00", "CRDT"),
       {"T463" + place + ", T466 -20.00 EUR"}, "CRDT CRDT"},
      {"written debits", file(bal("OPBD", "100.00", debit) + bal("CLBD", "90.00", debit), "10.00", "CRDT"), {},
       "DBIT DBIT"},
      // A closing balance that takes the opening's debit adds up with it; one that
      // does not add up is not said to add up as a debit it already is.
      {"a closing that takes the opening's debit", file(bal("OPBD", "100.00", debit) + bal("CLBD", "50.00", none),
                                                       "50.00", "CRDT"),
       {"T282<CLBD 50.00 EUR DBIT>" + place + ", T467 in.xml"}, "DBIT DBIT"},
      {"a closing that takes the opening's debit and does not add up",
       file(bal("OPBD", "100.00", debit) + bal("CLBD", "150.00", none), "50.00", "CRDT"),
       {"T282<CLBD 150.00 EUR DBIT>" + place + ", T467 in.xml", "T463" + place + ", T466 -100.00 EUR"}, "DBIT DBIT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(importFiles({{"in.xml", c.file}}), tallymar::Status::Done) << ErrorModule::Rows().size();
    EXPECT_EQ(messages(), c.said);
    EXPECT_EQ(queryValue("SELECT GROUP_CONCAT(CdtDbtInd, ' ') FROM Balansen"), c.stored);
  }
}

// An entry netting a debit detail against credit details adds up whichever of its
// details comes first; a closing balance that is off is still named.
TEST_F(ImportChecksTest, DetailsCountInTheirOwnDirectionInAnyOrder) {
  const auto detail = [](const std::string& amount, const std::string& way) {
    return "<TxDtls><Amt Ccy=\"EUR\">" + amount + "</Amt><CdtDbtInd>" + way + "</CdtDbtInd></TxDtls>";
  };
  const auto file = [](const std::string& details, const std::string& closing) {
    return "<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">"
           "<BkToCstmrStmt><Stmt><Id>S-1</Id><ElctrncSeqNb>7</ElctrncSeqNb>"
           "<Acct><Id><IBAN>" + kIban + "</IBAN></Id></Acct>" +
           balance("OPBD", "100.00", "2024-03-01") + balance("CLBD", closing, "2024-03-01") +
           "<Ntry><Amt Ccy=\"EUR\">100.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt>"
           "<NtryDtls>" + details + "</NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>\n";
  };
  struct Case {
    const char* label;
    std::string details, closing;
    std::vector<std::string> said;
    const char* rows;  // detail rows kept
  };
  const Case cases[] = {
      {"the debit first", detail("50.00", "DBIT") + detail("150.00", "CRDT"), "200.00", {}, "2"},
      {"the credit first", detail("150.00", "CRDT") + detail("50.00", "DBIT"), "200.00", {}, "2"},
      {"a debit between credits", detail("90.00", "CRDT") + detail("50.00", "DBIT") + detail("60.00", "CRDT"),
       "200.00", {}, "3"},
      {"a closing balance that is off", detail("50.00", "DBIT") + detail("150.00", "CRDT"), "190.00",
       {"T463 T464 " + kIban + ", T465 S-1 (7), T466 -10.00 EUR"}, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    tallymar::CurrentJob().keepNotes(0);
    ASSERT_EQ(import({homeFile("netted.xml", file(c.details, c.closing))}), tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT info FROM Generiek WHERE veld='transactions'"), c.rows);
    EXPECT_EQ(messages(), c.said);
  }
}

// Every real statement file read alone: a message names a statement exactly when
// its stored balances and entries do not add up.
TEST_F(ImportChecksTest, CorpusFilesThatAddUpGiveNoMessage) {
  const std::vector<fs::path> files = corpusFiles({"camt053", "camt052", "camt054", "mt940", "coda", "ofx"});
  if (files.empty()) GTEST_SKIP() << "shared corpus not present";
  int checked = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    tallymar::CurrentJob().keepNotes(0);
    if (import({file}) != tallymar::Status::Done || !fs::exists(dataSet())) continue;
    bool allHold = true;
    for (const StatementEquation& e : statementEquations()) allHold = allHold && e.holds();
    const std::vector<std::string> said = messages();
    const bool named = std::any_of(said.begin(), said.end(), [](const std::string& m) { return m.starts_with("T463"); });
    EXPECT_EQ(named, !allHold) << tallymar::CurrentJob().messages();
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// An MT940 statement for a day where an MT942 report books the same entry.
const char* kMt940Day =
    ":20:STATEMENT\r\n:25:NL91ABNA0417164300EUR\r\n:28C:00061/001\r\n:60F:C240229EUR100,00\r\n"
    ":61:2403010301C10,00NTRFNONREF\r\n:86:salary\r\n:62F:C240301EUR110,00\r\n-\r\n";
std::string mt942Of(const std::string& yymmdd) {
  return ":20:INTRADAY1\r\n:25:NL91ABNA0417164300EUR\r\n:28C:1/1\r\n:34F:EURD0,00\r\n:13D:" + yymmdd +
         "1815+0100\r\n:61:" + yymmdd + "C10,00NTRFNONREF\r\n:86:salary\r\n:90C:1EUR10,00\r\n-\r\n";
}

// A report is left out where a statement books its bookings, whatever the formats
// (the statement's names of them need not be the report's: one for one by amount,
// direction and day), and kept where the statement of its day does not book them;
// a forward available balance dated days ahead covers nothing. The message names
// the formats of the two files, in either order.
TEST_F(ImportChecksTest, AReportIsLeftOutWhereAStatementBooksItsBookings) {
  {
    std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
    texts[462] = "T462 XXX/YYY";
    RIVIruFUNCT::sTeksten.set(std::move(texts));
  }
  std::string forward = camt(false, "M1", {march1()});
  const std::string closing = balance("CLBD", "117.50", "2024-03-01");
  forward.replace(forward.find(closing), closing.size(), closing + balance("FWAV", "117.50", "2024-03-04"));
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::string transactions;
    std::vector<std::string> said;
  } cases[] = {
      {"an MT942 report of the day of an MT940 statement",
       {{"a.sta", kMt940Day}, {"b.sta", mt942Of("240301")}},
       "1",
       {"T462 MT942/MT940 T464 NL91ABNA0417164300, T465 1/1, T467 b.sta"}},
      {"an MT942 report read before the statement",
       {{"b.sta", mt942Of("240301")}, {"a.sta", kMt940Day}},
       "1",
       {"T462 MT942/MT940 T464 NL91ABNA0417164300, T465 1/1, T467 b.sta"}},
      {"an MT942 report under a CAMT.053 statement",
       {{"b.sta", mt942Of("240301")}, {"a.xml", camt(false, "M1", {march1()})}},
       "3",
       {"T462 MT942/CAMT.053 T464 NL91ABNA0417164300, T465 1/1, T467 b.sta"}},
      {"a CAMT.052 report under an MT940 statement",
       {{"a.sta", kMt940Day}, {"b.xml", camt(true, "R1", {reportOf("2024-03-01", "10.00", "CRDT")})}},
       "1",
       {"T462 CAMT.052/MT940 T464 " + kIban + ", T465 RPT-2024-03-01 (9), T467 b.xml"}},
      // The day's statement outranks every report of its day: what the report lists
      // and the statement does not book was recalled, or is booked another day.
      {"a CAMT.052 report of the day of an MT940 statement that does not book its entry",
       {{"a.sta", kMt940Day}, {"b.xml", camt(true, "R1", {reportOf("2024-03-01")})}},
       "1",
       {"T462 CAMT.052/MT940 T464 " + kIban + ", T465 RPT-2024-03-01 (9), T467 b.xml"}},
      {"an MT942 report of the next day", {{"a.sta", kMt940Day}, {"b.sta", mt942Of("240302")}}, "2", {}},
      {"a CAMT.052 report of a day only a forward balance names",
       {{"a.xml", forward}, {"b.xml", camt(true, "R1", {reportOf("2024-03-04")})}},
       "4",
       {}},
      {"a CAMT.052 report of the statement's day",
       {{"a.xml", forward}, {"b.xml", camt(true, "R1", {reportOf("2024-03-01", "12.50")})}},
       "3",
       {"T462 CAMT.052/CAMT.053 T464 " + kIban + ", T465 RPT-2024-03-01 (9), T467 b.xml"}},
      {"a CAMT.052 report of one of the statement's bookings and one it does not book",
       {{"a.xml", forward},
        {"b.xml", camt(true, "R1", {{"RPT", "9", kIban, "", "", "", "",
                                      {{"12.50", "DBIT", "2024-03-01", {}}, {"25.00", "DBIT", "2024-03-01", {}}}}})}},
       "3",
       {"T462 CAMT.052/CAMT.053 T464 " + kIban + ", T465 RPT (9), T467 b.xml"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(home() / "in");
    std::vector<fs::path> files;
    for (const auto& [name, content] : c.files) files.push_back(homeFile("in/" + name, content));
    tallymar::CurrentJob().keepNotes(0);
    ASSERT_EQ(import(files), tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), c.transactions);
    EXPECT_EQ(messages(), c.said);
  }
}

// Statements that share a number (a bank numbering by the day of the year, or
// starting again) each add up on their own: 100 -> 110 -> 115 -> 116, the third a
// year later under the number of the first. Nothing is named.
TEST_F(ImportChecksTest, StatementsThatShareANumberAddUpEachOnItsOwn) {
  const std::string second =
      ":20:STATEMENT\r\n:25:NL91ABNA0417164300EUR\r\n:28C:00062/001\r\n:60F:C240301EUR110,00\r\n"
      ":61:2403020302C5,00NTRFNONREF\r\n:86:rent\r\n:62F:C240302EUR115,00\r\n-\r\n";
  const std::string third =
      ":20:STATEMENT\r\n:25:NL91ABNA0417164300EUR\r\n:28C:00061/001\r\n:60F:C250228EUR115,00\r\n"
      ":61:2503010301C1,00NTRFNONREF\r\n:86:fee\r\n:62F:C250301EUR116,00\r\n-\r\n";
  for (const auto& files : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"a.sta", kMt940Day + second + third}}, {{"a.sta", kMt940Day + second}, {"b.sta", third}}}) {
    SCOPED_TRACE(files.size());
    fs::remove_all(home() / "in");
    std::vector<fs::path> paths;
    for (const auto& [name, content] : files) paths.push_back(homeFile("in/" + name, content));
    tallymar::CurrentJob().keepNotes(0);
    ASSERT_EQ(import(paths), tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "3");
    EXPECT_EQ(messages(), std::vector<std::string>{});
  }
}

// An MT940 statement of 1 March 2024: its number, opening and closing balance, and
// its entries (the mark and amount of each ":61:" line, "C10,00").
std::string mt940Of(const std::string& number, const std::string& opening, const std::string& closing,
                    const std::vector<std::string>& entries) {
  std::string text = ":20:STATEMENT\r\n:25:NL91ABNA0417164300EUR\r\n:28C:" + number + "\r\n:60F:C240229EUR" +
                     opening + "\r\n";
  for (const std::string& e : entries) text += ":61:2403010301" + e + "NTRFNONREF\r\n:86:payment\r\n";
  return text + ":62F:C240301EUR" + closing + "\r\n-\r\n";
}

// The same statement read from two files in two formats counts once: left out the
// second time and named with the file it was read from first, whether the formats
// write an entry's details apart or as one entry. Equal balances with other
// entries are another statement.
TEST_F(ImportChecksTest, TheSameStatementInAnotherFormatIsLeftOutAndNamed) {
  const auto camtOf = [](const std::vector<Entry>& entries, const std::string& closing) {
    return camt(false, "M1", {{"ST-0301", "61", kIban, "100.00", "2024-02-29", closing, "2024-03-01", entries}});
  };
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::string transactions;
    std::vector<std::string> said;
  } cases[] = {
      {"an MT940 statement, then the same in CAMT.053",
       {{"a.sta", mt940Of("00061/001", "100,00", "110,00", {"C10,00"})},
        {"b.xml", camtOf({{"10.00", "CRDT", "2024-03-01", {}}}, "110.00")}},
       "1",
       {"T423 T464 " + kIban + ", T465 ST-0301 (61), T467 b.xml, T424 a.sta"}},
      {"a CAMT.053 batch, then the MT940 statement that books it as one entry",
       {{"a.xml", camtOf({{"30.00", "CRDT", "2024-03-01", {"10.00", "20.00"}}}, "130.00")},
        {"b.sta", mt940Of("00061/001", "100,00", "130,00", {"C30,00"})}},
       "2",
       {"T423 T464 " + kIban + ", T465 00061/001, T467 b.sta, T424 a.xml"}},
      {"a CAMT.053 batch, then an MT940 statement that books its details",
       {{"a.xml", camtOf({{"30.00", "CRDT", "2024-03-01", {"10.00", "20.00"}}}, "130.00")},
        {"b.sta", mt940Of("7", "100,00", "130,00", {"C20,00", "C10,00"})}},
       "2",
       {"T423 T464 " + kIban + ", T465 7, T467 b.sta, T424 a.xml"}},
      {"the same balances and day with other entries",
       {{"a.sta", mt940Of("00061/001", "100,00", "110,00", {"C10,00"})},
        {"b.xml", camtOf({{"4.00", "CRDT", "2024-03-01", {}}, {"6.00", "CRDT", "2024-03-01", {}}}, "110.00")}},
       "3",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(importFiles(c.files), tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), c.transactions);
    EXPECT_EQ(queryValue("SELECT info FROM Generiek WHERE veld='transactions'"), c.transactions);
    EXPECT_EQ(messages(), c.said);
    // What was left out took its balances along.
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp='CLBD'"), c.said.empty() ? "2" : "1");
  }
}

// Two versions of one statement (the same account, number, day and opening
// balance), from two files or from one: where one holds every entry of the other
// the fuller one stays, in whichever order they are read, and both closings are
// named; else both stay, named.
TEST_F(ImportChecksTest, TwoVersionsOfAStatementAreNamedAndTheFullerOneKept) {
  const std::string provisional = mt940Of("00061/001", "100,00", "110,00", {"C10,00"});
  const std::string final = mt940Of("00061/001", "100,00", "115,00", {"C10,00", "C5,00"});
  const std::string other = mt940Of("00061/001", "100,00", "105,00", {"C5,00"});
  const std::string account = "T464 NL91ABNA0417164300, T465 00061/001; ";
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::string closings;  // of the statements kept
    std::vector<std::string> said;
  } cases[] = {
      {"the final version after the provisional one",
       {{"a.sta", provisional}, {"b.sta", final}},
       "115.0",
       {"T425 " + account + "T428 T467 b.sta, T427 115.00 EUR; T429 T467 a.sta, T427 110.00 EUR"}},
      {"the provisional version after the final one",
       {{"a.sta", final}, {"b.sta", provisional}},
       "115.0",
       {"T425 " + account + "T428 T467 a.sta, T427 115.00 EUR; T429 T467 b.sta, T427 110.00 EUR"}},
      {"neither holds the other",
       {{"a.sta", provisional}, {"b.sta", other}},
       "110.0,105.0",
       {"T426 " + account + "T467 a.sta, T427 110.00 EUR; T467 b.sta, T427 105.00 EUR"}},
      // The versions rule holds in one file as in two.
      {"both versions in one file",
       {{"a.sta", provisional + final}},
       "115.0",
       {"T425 " + account + "T428 T467 a.sta, T427 115.00 EUR; T429 T467 a.sta, T427 110.00 EUR"}},
      {"the final version first in one file",
       {{"a.sta", final + provisional}},
       "115.0",
       {"T425 " + account + "T428 T467 a.sta, T427 115.00 EUR; T429 T467 a.sta, T427 110.00 EUR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(importFiles(c.files), tallymar::Status::Done);
    EXPECT_EQ(messages(), c.said);
    EXPECT_EQ(queryValue("SELECT GROUP_CONCAT(Amt) FROM (SELECT Amt FROM Balansen WHERE Tp='CLBD' ORDER BY rowid)"),
              c.closings);
    // The summary and each file's record count the rows kept.
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "2");
    EXPECT_EQ(queryValue("SELECT info FROM Generiek WHERE veld='transactions'"), "2");
    int64_t recorded = 0;
    for (const auto& row : query("SELECT info FROM Generiek WHERE veld GLOB 'FILE[0-9][0-9][0-9]'"))
      recorded += std::stoll(row[0].substr(row[0].rfind('|') + 1));
    EXPECT_EQ(recorded, 2);
  }
}

// Two statements of one account and day, both numbered 00000, 100 -> 100 (+5, -5)
// and 100 -> 105 (+5, the same text): the second opens where the first closes, so
// it follows it and is no version of it, in two files or one, in either order.
// Both stay, nothing is named, and the account closes where the bank closed.
TEST_F(ImportChecksTest, AStatementThatOpensWhereAnotherOfItsDayClosesFollowsIt) {
  const std::string quiet = mt940Of("00000", "100,00", "100,00", {"C5,00", "D5,00"});
  const std::string next = mt940Of("00000", "100,00", "105,00", {"C5,00"});
  const std::vector<std::vector<std::pair<std::string, std::string>>> imports = {
      {{"a.sta", quiet}, {"b.sta", next}}, {{"a.sta", next}, {"b.sta", quiet}}, {{"a.sta", quiet + next}}};
  for (const auto& files : imports) {
    SCOPED_TRACE(files.size() == 1 ? "one file" : files[0].second == quiet ? "two files" : "the later one first");
    ASSERT_EQ(importFiles(files), tallymar::Status::Done);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "3");
    tallymar::BalanceLookup lookup(dataSet(), false);
    ASSERT_EQ(lookup.statements().size(), 2u);
    EXPECT_DOUBLE_EQ(lookup.statements().front().opening, 100);
    EXPECT_DOUBLE_EQ(lookup.statements().back().closing(), 105);
    for (const tallymar::StatementBalances& s : lookup.statements())
      EXPECT_DOUBLE_EQ(s.closing(), s.storedClosing) << s.sequence;  // each adds up on its own rows
  }
}

// An MT942 report in the file of an MT940 statement of its number is a statement
// of its own, as in a file of its own: the statement adds up, and the report is
// left out where the statement covers its day (which outranks every report of it),
// or kept beside it where not, in the import and in the exports.
TEST_F(ImportChecksTest, AReportInTheFileOfAStatementOfItsNumberIsAStatementOfItsOwn) {
  {
    std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
    texts[462] = "T462 XXX/YYY";
    RIVIruFUNCT::sTeksten.set(std::move(texts));
  }
  const auto report = [](const std::string& yymmdd, const std::string& amount = "10,00") {
    return ":20:INTRADAY1\r\n:25:NL91ABNA0417164300EUR\r\n:28C:00061/001\r\n:34F:EURD0,00\r\n:13D:" + yymmdd +
           "1815+0100\r\n:61:" + yymmdd + "C" + amount + "NTRFNONREF\r\n:86:salary\r\n:90C:1EUR" + amount +
           "\r\n-\r\n";
  };
  const struct {
    const char* label;
    std::string file;
    std::string transactions;
    std::vector<std::string> said;
  } cases[] = {
      {"a report of the statement's day after it",
       std::string(kMt940Day) + report("240301"),
       "1",
       {"T462 MT942/MT940 T464 NL91ABNA0417164300, T465 00061/001, T467 a.sta"}},
      {"a report of the statement's day before it",
       report("240301") + kMt940Day,
       "1",
       {"T462 MT942/MT940 T464 NL91ABNA0417164300, T465 00061/001, T467 a.sta"}},
      {"a report of the next day", std::string(kMt940Day) + report("240302"), "2", {}},
      // Where the file gave it tells it apart, not how far its day lies from the statement's.
      {"a report two months later", std::string(kMt940Day) + report("240502"), "2", {}},
      // The day's statement outranks every report of its day.
      {"a report of the statement's day booking what it does not", std::string(kMt940Day) + report("240301", "7,00"),
       "1",
       {"T462 MT942/MT940 T464 NL91ABNA0417164300, T465 00061/001, T467 a.sta"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(importFiles({{"a.sta", c.file}}), tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), c.transactions);
    EXPECT_EQ(messages(), c.said);
    // The exports write the statement as the bank closed it, and a report kept
    // after it as a statement of its own.
    tallymar::BalanceLookup lookup(dataSet(), false);
    ASSERT_EQ(lookup.statements().size(), std::stoul(c.transactions));
    EXPECT_DOUBLE_EQ(lookup.statements().front().closing(), 110);
    EXPECT_DOUBLE_EQ(lookup.statements().back().closing(),
                     c.transactions == "1" ? 110 : c.file.find("C7,00") != std::string::npos ? 117 : 120);
  }
}

// Our own export is known by what our writers write (their message identification
// and running references), never by how it is dated: our CAMT.053 export of the
// bank's MT940 statement is left out beside it, in either order of the files, the
// bank's reading kept and named so. A CAMT.053 file of the same bookings from
// another program, dated by its entries, is not ours; its dates may be that
// program's, so nothing tells it from the bank's statement but the walk, which has
// no place for it: it is the same statement, written otherwise. So is one dated
// otherwise than by its entries and than the bank dated it: a day tells two
// statements apart only where the walk has a place for both.
TEST_F(ImportChecksTest, OurExportIsKnownByWhatOurWritersWriteNotByItsDates) {
  const std::string mt940 = ":20:STATEMENT\r\n:25:NL91ABNA0417164300EUR\r\n:28C:0\r\n:60F:C240301EUR100,00\r\n"
                            ":61:2403010301C10,00NTRFNONREF\r\n:86:salary\r\n:61:2403010301D3,00NTRFNONREF\r\n"
                            ":86:fee\r\n:62F:C240304EUR107,00\r\n-\r\n";
  ASSERT_EQ(importFiles({{"bank.sta", mt940}}), tallymar::Status::Done);
  const fs::path out = home() / "out.xml";
  ASSERT_TRUE(ExportAs("CAMT", out).done());
  const std::string ours = readFile(out);
  for (const bool oursFirst : {false, true}) {
    SCOPED_TRACE(oursFirst ? "our export first" : "our export second");
    ASSERT_EQ(importFiles({{oursFirst ? "b.sta" : "a.sta", mt940}, {oursFirst ? "a.xml" : "b.xml", ours}}),
              tallymar::Status::Done);
    EXPECT_EQ(query("SELECT FileName, COUNT(*) FROM Transactions GROUP BY 1"),
              (std::vector<std::vector<std::string>>{{oursFirst ? "b.sta" : "a.sta", "2"}}));
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u) << tallymar::join(said, "\n");
    EXPECT_TRUE(said[0].starts_with("T473 ")) << said[0];
    EXPECT_NE(said[0].find("T428 T467 " + std::string(oursFirst ? "b.sta" : "a.sta")), std::string::npos) << said[0];
  }
  const std::string dated = camt(false, "EXPORT", {{"0", "0", kIban, "100.00", "2024-02-29", "107.00", "2024-03-01",
                                                    {{"10.00", "CRDT", "2024-03-01", {}}, {"3.00", "DBIT", "2024-03-01", {}}}}});
  ASSERT_EQ(importFiles({{"a.sta", mt940}, {"b.xml", dated}}), tallymar::Status::Done);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "2");
  EXPECT_EQ(messages(), (std::vector<std::string>{"T423 T464 " + kIban + ", T465 0, T467 b.xml, T424 a.sta"}));
  const std::string otherwise = tallymar::replaceAll(dated, "<Dt>2024-02-29</Dt>", "<Dt>2024-03-01</Dt>");
  ASSERT_EQ(importFiles({{"a.sta", mt940}, {"b.xml", otherwise}}), tallymar::Status::Done);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "2");
  EXPECT_EQ(messages(), (std::vector<std::string>{"T423 T464 " + kIban + ", T465 0, T467 b.xml, T424 a.sta"}));
}

// Two of our own exports of one statement, dated as each writer dates it: our MT940
// or CAMT.053 export opens it on the day before its first entry, our OFX export on
// the day of it. Read together, in either order of their names, neither is taken
// for the bank's: the OFX export is the same statement written elsewhere, left out.
TEST_F(ImportChecksTest, TwoOfOurExportsDatedDifferentlyAreOneStatement) {
  const std::string bank = ":20:STATEMENT\r\n:25:NL91ABNA0417164300EUR\r\n:28C:0\r\n:60F:C240301EUR100,00\r\n"
                           ":61:2403010301C10,00NTRFNONREF\r\n:86:salary\r\n:61:2403010301D3,00NTRFNONREF\r\n"
                           ":86:fee\r\n:62F:C240304EUR107,00\r\n-\r\n";
  ASSERT_EQ(importFiles({{"bank.sta", bank}}), tallymar::Status::Done);
  const fs::path out = home() / "out";
  fs::create_directories(out);
  for (const auto& [format, extension] : {std::pair{"MT940", ".sta"}, {"CAMT", ".xml"}, {"OFX", ".ofx"}})
    ASSERT_TRUE(ExportAs(format, out / (std::string(format) + extension)).done()) << format;
  for (const char* other : {"MT940.sta", "CAMT.xml"}) {
    for (const bool ofxFirst : {false, true}) {
      SCOPED_TRACE(std::string(other) + (ofxFirst ? ", the OFX export first" : ", the OFX export second"));
      ASSERT_EQ(importFiles({{ofxFirst ? "b-" + std::string(other) : "a-" + std::string(other),
                              readFile(out / other)},
                             {ofxFirst ? "a-OFX.ofx" : "b-OFX.ofx", readFile(out / "OFX.ofx")}}),
                tallymar::Status::Done);
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "2");
      const std::vector<std::string> said = messages();
      ASSERT_EQ(said.size(), 1u) << tallymar::join(said, "\n");
      // Named as they were read: the OFX export read first is not "read before".
      EXPECT_TRUE(said[0].starts_with(ofxFirst ? "T474 " : "T423 ")) << said[0];
    }
  }
}

// The checks decide once every file is read and change the data set in a
// transaction of their own: where they stop (here the data set refuses to remove
// the statement read twice), they say why, and the data set is as the files left
// it, the statement stored twice never half removed.
TEST_F(ImportChecksTest, ChecksThatStopAtTheEndChangeNothing) {
  namespace jobs = tallymar::jobs;
  CAMTMT940class facade;
  ASSERT_TRUE(jobs::CreateFreshDataSet(facade).done());
  jobs::ImportChecks checks(tallymar::CurrentJob());
  ASSERT_TRUE(readChecked(facade, checks, homeFile("in/a.xml", camt(false, "M1", {march1()}))).done());
  ASSERT_TRUE(readChecked(facade, checks, homeFile("in/b.xml", camt(false, "M2", {march1(), march2()}))).done());
  query("CREATE TRIGGER refuse BEFORE DELETE ON Transactions BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_TRUE(checks.finish(dataSet()).empty());
  EXPECT_NE(checks.failure().find("refused"), std::string::npos) << checks.failure();
  EXPECT_EQ(query("SELECT FileName, COUNT(*) FROM Transactions GROUP BY 1 UNION ALL "
                  "SELECT FileName, COUNT(*) FROM Balansen GROUP BY 1"),
            (std::vector<std::vector<std::string>>{{"a.xml", "3"}, {"b.xml", "4"}, {"a.xml", "2"}, {"b.xml", "4"}}));
  jobs::RestorePreviousDataSet();
}

// Statements read before in either format, MT940 and CAMT.053, are left out and
// named in one import of both kinds, each in its own words.
TEST_F(ImportChecksTest, StatementsReadBeforeInEitherFormatAreLeftOutAndNamed) {
  const std::vector<fs::path> files = {
      homeFile("in/a.sta", kMt940Day), homeFile("in/b.xml", camt(false, "M1", {march1()})),
      homeFile("in/c.sta", std::string(kMt940Day) + "\r\n"), homeFile("in/d.xml", camt(false, "M2", {march1()}))};
  tallymar::CurrentJob().keepNotes(0);
  ASSERT_EQ(import(files), tallymar::Status::Done);
  // The MT940 statement 61 and the CAMT.053 statement 61 open alike on one day and
  // close apart: the fuller holds every entry of the other, which is an older
  // version of it.
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE FileName='a.sta'"), "0");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE FileName='b.xml'"), "3");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE FileName IN ('c.sta', 'd.xml')"), "0");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE FileName IN ('c.sta', 'd.xml')"), "0");
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "T425 T464 " + kIban + ", T465 00061/001; T428 T467 b.xml, T427 117.50 EUR; T429 T467 "
                            "a.sta, T427 110.00 EUR",
                            "T461 T464 " + kIban + ", T465 00061/001, T467 c.sta",
                            "T461 T464 " + kIban + ", T465 ST-0301 (61), T467 d.xml",
                        }));
}

// An OFX statement numbers its statements by their place in the file, so the same
// statement given twice in one file carries another number the second time, and
// perhaps another transaction id: it is left out and named all the same, and
// counted once, whether it has a ledger balance or not; the same statement in a
// second file, at its place there, is left out as any statement read before. One
// that differs in an amount (30.00, then 12.51 rather than 12.50, under other
// FITIDs) fits the account's walk no better as the first's 30.00 again than whole:
// it stays whole, the doubt named. One that stores nothing repeats nothing.
TEST_F(ImportChecksTest, AnOfxStatementGivenTwiceIsLeftOutAndNamed) {
  const auto statement = [](const std::string& trnuid, const std::vector<std::string>& amounts,
                            const std::string& balance, const std::string& fitid = "F-") {
    std::string text = "<STMTTRNRS>\r\n<TRNUID>" + trnuid +
                       "\r\n<STMTRS>\r\n<CURDEF>EUR\r\n<BANKACCTFROM>\r\n<ACCTID>" + kIban +
                       "\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n";
    for (size_t n = 1; n <= amounts.size(); ++n)
      text += "<STMTTRN>\r\n<TRNTYPE>OTHER\r\n<DTPOSTED>2024030" + std::to_string(n) + "\r\n<TRNAMT>" + amounts[n - 1] +
              "\r\n<FITID>" + fitid + std::to_string(n) + "\r\n<NAME>Payee &amp; Co\r\n</STMTTRN>\r\n";
    text += "</BANKTRANLIST>\r\n";
    if (!balance.empty()) text += "<LEDGERBAL>\r\n<BALAMT>" + balance + "\r\n<DTASOF>20240305\r\n</LEDGERBAL>\r\n";
    return text + "</STMTRS>\r\n</STMTTRNRS>\r\n";
  };
  const auto ofx = [](const std::string& statements) {
    return "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n<BANKMSGSRSV1>\r\n" + statements +
           "</BANKMSGSRSV1>\r\n</OFX>\r\n";
  };
  const std::string march = statement("1001", {"30.00", "-12.50"}, "117.50");
  const std::string april = statement("1002", {"-7.50"}, "110.00");
  const std::string marchAgain = statement("1003", {"30.00", "-12.50"}, "117.50");  // another TRNUID
  const std::string other = statement("1004", {"30.00", "-12.51"}, "117.49", "G-");
  const std::string bare = statement("1005", {"-2.00"}, "");  // no ledger balance
  const std::string empty = "<STMTTRNRS>\r\n<TRNUID>1006\r\n<STMTRS>\r\n<CURDEF>EUR\r\n<BANKACCTFROM>\r\n<ACCTID>" +
                            kIban + "\r\n</BANKACCTFROM>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n";
  const std::vector<fs::path> files = {
      homeFile("in/a.ofx", ofx(march + april + march + marchAgain + other + bare + empty + bare + empty)),
      homeFile("in/b.ofx", ofx(march))};
  tallymar::CurrentJob().keepNotes(0);
  ASSERT_EQ(import(files), tallymar::Status::Done);
  EXPECT_EQ(query("SELECT FileName, StmtElctrncSeqNb, NTRYcount, printf('%.2f', Amt) FROM Transactions ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"a.ofx", "1", "1", "30.00"},
                                                   {"a.ofx", "1", "2", "12.50"},
                                                   {"a.ofx", "2", "3", "7.50"},
                                                   {"a.ofx", "5", "8", "30.00"},
                                                   {"a.ofx", "5", "9", "12.51"},
                                                   {"a.ofx", "6", "10", "2.00"}}));
  EXPECT_EQ(queryValue("SELECT info FROM Generiek WHERE veld='transactions'"), "6");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen"), "6");
  // Named in the order they were read.
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "T461 T464 " + kIban + ", T465 1001 (3), T467 a.ofx",
                            "T461 T464 " + kIban + ", T465 1003 (4), T467 a.ofx",
                            "T472 T464 " + kIban + ", T465 1004 (5), T467 a.ofx; T424 a.ofx, T465 1001 (1)",
                            "T461 T464 " + kIban + ", T465 1005 (8), T467 a.ofx",
                            "T461 T464 " + kIban + ", T465 1001 (1), T467 b.ofx",
                        }));
  expectStatementsBalance();
}

// The bank's OFX statement downloaded again, the bank giving it a new TRNUID and new
// FITIDs: its balances have no place for it beside the first, so it goes, in either
// order of the files.
TEST_F(ImportChecksTest, AnOfxStatementDownloadedAgainUnderNewFitidsGoes) {
  const auto ofx = [](const std::string& trnuid, const std::string& fitid) {
    std::string text =
        "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n<BANKMSGSRSV1>\r\n"
        "<STMTTRNRS>\r\n<TRNUID>" +
        trnuid + "\r\n<STMTRS>\r\n<CURDEF>EUR\r\n<BANKACCTFROM>\r\n<ACCTID>" + kIban +
        "\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n";
    const char* amounts[] = {"30.00", "-12.50"};
    for (int n = 1; n <= 2; ++n)
      text += "<STMTTRN>\r\n<TRNTYPE>OTHER\r\n<DTPOSTED>2024030" + std::to_string(n) + "\r\n<TRNAMT>" + amounts[n - 1] +
              "\r\n<FITID>" + fitid + std::to_string(n) + "\r\n<NAME>Payee\r\n</STMTTRN>\r\n";
    return text +
           "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>117.50\r\n<DTASOF>20240302\r\n</LEDGERBAL>\r\n"
           "</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
  };
  for (const bool againFirst : {false, true}) {
    SCOPED_TRACE(againFirst ? "the download again read first" : "the first download read first");
    ASSERT_EQ(importFiles({{againFirst ? "b.ofx" : "a.ofx", ofx("2001", "F-")},
                           {againFirst ? "a.ofx" : "b.ofx", ofx("2002", "K-")}}),
              tallymar::Status::Done);
    EXPECT_EQ(query("SELECT COUNT(*), printf('%.2f', SUM(CASE WHEN CdtDbtInd LIKE 'D%' THEN -Amt ELSE Amt END)) "
                    "FROM Transactions"),
              (std::vector<std::vector<std::string>>{{"2", "17.50"}}));
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u) << tallymar::join(said, "\n");
  }
}

namespace {

// Many MT940 statements, one a day from 1 January 2001, each written by `write`
// (given its place) into one file; the checks' records of them outgrow what they
// keep at hand, so later lookups go to records written away before.
struct ManyStatements {
  static constexpr int kCount = 8000;
  static std::string day(int place) {
    const std::chrono::year_month_day d{std::chrono::sys_days{std::chrono::year{2001} / 1 / 1} +
                                        std::chrono::days{place}};
    auto two = [](unsigned n) {
      return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
    };
    return two(static_cast<unsigned>(static_cast<int>(d.year()) % 100)) + two(static_cast<unsigned>(d.month())) +
           two(static_cast<unsigned>(d.day()));
  }
  // A statement of `account` numbered `number` on the day of `place`: its opening
  // balance in whole euros, its entries ("C10,00"), its closing balance.
  static std::string statement(const std::string& account, const std::string& number, int place, int opening,
                               const std::vector<std::string>& entries, int closing) {
    const std::string on = day(place);
    std::string text = ":20:STATEMENT\r\n:25:" + account + "EUR\r\n:28C:" + number + "\r\n:60F:C" + on + "EUR" +
                       std::to_string(opening) + ",00\r\n";
    for (const std::string& e : entries) text += ":61:" + on + on.substr(2) + e + "NTRFNONREF\r\n:86:payment\r\n";
    return text + ":62F:C" + on + "EUR" + std::to_string(closing) + ",00\r\n-\r\n";
  }
  template <class Write>
  static std::string file(Write write, int count = kCount) {
    std::string text;
    for (int i = 0; i < count; ++i) text += write(i);
    return text;
  }
};

const std::string kOtherAccount = "NL20INGB0001234567";

}  // namespace

// An import of many statements over three files finds, for each statement of the
// second file, the one of the first it repeats, is the same as under another
// number, or is a fuller version of; at the end the reports a statement covers and
// the statement that does not add up, each named in order, and the rows that stay
// are those of the statements kept.
TEST_F(ImportChecksTest, ManyStatementsAcrossFilesAreComparedWithEveryOneReadBefore) {
  using M = ManyStatements;
  const auto first = [](int i) {
    return M::statement(kIban, std::to_string(i + 1) + "/1", i, 1000 + i, {"C10,00"}, 1010 + i);
  };
  const auto second = [&](int i) {
    switch (i % 4) {
      case 0:  // read before
        return first(i);
      case 1:  // a fuller version
        return M::statement(kIban, std::to_string(i + 1) + "/1", i, 1000 + i, {"C10,00", "C5,00"}, 1015 + i);
      case 2:  // the same statement under another number
        return M::statement(kIban, "9" + std::to_string(i + 1) + "/1", i, 1000 + i, {"C10,00"}, 1010 + i);
      default:  // another account's; the fourth one does not add up
        return M::statement(kOtherAccount, std::to_string(i + 1) + "/1", i, 1000 + i, {"C10,00"},
                            i == 3 ? 1014 : 1010 + i);
    }
  };
  // Intraday reports: of the day of a statement of the first file that stays, of
  // the day of one a fuller version replaced (the version covers it), and of a day
  // after every statement.
  const auto report = [](int n, int place) {
    return ":20:INTRADAY\r\n:25:" + kIban + "EUR\r\n:28C:" + std::to_string(n) +
           "/1\r\n:34F:EURD0,00\r\n:13D:" + M::day(place) + "1815+0100\r\n:61:" + M::day(place) +
           "C10,00NTRFNONREF\r\n:86:salary\r\n"
           ":90C:1EUR10,00\r\n-\r\n";
  };
  ASSERT_EQ(importFiles({{"a.sta", M::file(first)},
                         {"b.sta", M::file(second)},
                         {"c.sta", report(1, 2) + report(2, 5) + report(3, M::kCount + 1)}}),
            tallymar::Status::Done);

  // Each is named in the order read: the versions of the first file the second
  // replaced, then the statements of the second read before or under another
  // number.
  std::vector<std::string> said;
  const std::string heading = "T464 " + kIban + ", T465 ";
  for (int i = 1; i < M::kCount; i += 4) {
    const std::string number = std::to_string(i + 1) + "/1";
    said.push_back("T425 " + heading + number + "; T428 T467 b.sta, T427 " + std::to_string(1015 + i) +
                   ".00 EUR; T429 T467 a.sta, T427 " + std::to_string(1010 + i) + ".00 EUR");
  }
  for (int i = 0; i < M::kCount; ++i) {
    const std::string number = std::to_string(i + 1) + "/1";
    if (i % 4 == 0) said.push_back("T461 " + heading + number + ", T467 b.sta");
    if (i % 4 == 2) said.push_back("T423 " + heading + "9" + number + ", T467 b.sta, T424 a.sta");
  }
  said.push_back("T462 T464 " + kIban + ", T465 1/1, T467 c.sta");
  said.push_back("T462 T464 " + kIban + ", T465 2/1, T467 c.sta");
  said.push_back("T463 T464 " + kOtherAccount + ", T465 4/1, T466 1.00 EUR");
  EXPECT_EQ(messages(), said);

  // The first file less the versions replaced, the fuller versions and the other
  // account's statements of the second, the report of no statement's day.
  const int quarter = M::kCount / 4;
  EXPECT_EQ(query("SELECT FileName, COUNT(*) FROM Transactions GROUP BY 1 ORDER BY 1"),
            (std::vector<std::vector<std::string>>{
                {"a.sta", std::to_string(3 * quarter)}, {"b.sta", std::to_string(3 * quarter)}, {"c.sta", "1"}}));
  EXPECT_EQ(queryValue("SELECT info FROM Generiek WHERE veld='transactions'"), std::to_string(6 * quarter + 1));
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp='CLBD' AND FileName='a.sta'"),
            std::to_string(3 * quarter));
}

// A statement read again soon after in its own file, as the next statement or
// a few later, is found as one read long before is (the checks' records of the
// latest statements may not be written away yet): read again, the same under
// another number, a fuller version of it.
TEST_F(ImportChecksTest, AStatementReadAgainSoonAfterInItsFileIsFoundAtAnyDistance) {
  using M = ManyStatements;
  const std::string heading = "T464 " + kIban + ", T465 ";
  auto numbered = [](int place) { return std::to_string(place + 1) + "/1"; };
  auto plain = [&](int place, const std::string& number) {
    return M::statement(kIban, number, place, 1000 + place, {"C10,00"}, 1010 + place);
  };
  std::string file;
  // Each named in the order read: a statement read again, or under another number,
  // where it stands; a version the fuller one replaced, where it stands.
  std::vector<std::pair<int, std::string>> said;
  int place = 0, rows = 0, statements = 0;  // statements: those of the file so far
  for (int distance = 1; distance <= 20; ++distance) {
    for (const char* again : {"read again", "under another number", "a fuller version"}) {
      SCOPED_TRACE(std::string(again) + " after " + std::to_string(distance));
      const int first = place++;
      const std::string number = numbered(first);
      file += plain(first, number);
      for (int between = 1; between < distance; ++between, ++place, ++rows) file += plain(place, numbered(place));
      if (again == std::string("read again")) {
        file += plain(first, number);
        said.emplace_back(statements + distance, "T461 " + heading + number + ", T467 a.sta");
        rows += 1;
      } else if (again == std::string("under another number")) {
        file += plain(first, "9" + number);
        said.emplace_back(statements + distance, "T461 " + heading + "9" + number + ", T467 a.sta");
        rows += 1;
      } else {
        file += M::statement(kIban, number, first, 1000 + first, {"C10,00", "C5,00"}, 1015 + first);
        said.emplace_back(statements, "T425 " + heading + number + "; T428 T467 a.sta, T427 " +
                                          std::to_string(1015 + first) + ".00 EUR; T429 T467 a.sta, T427 " +
                                          std::to_string(1010 + first) + ".00 EUR");
        rows += 2;
      }
      statements += distance + 1;
    }
  }
  ASSERT_EQ(importFiles({{"a.sta", file}}), tallymar::Status::Done);
  std::stable_sort(said.begin(), said.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> inOrder;
  for (const auto& [at, text] : said) inOrder.push_back(text);
  EXPECT_EQ(messages(), inOrder);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), std::to_string(rows));
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen"), std::to_string(2 * place));
}

// Where the checks' own records cannot be written (their disk, a small one of
// their own, is full) the file fails whole as with any check that could not be
// made, its rows taken back, naming the full disk but not the data set's, which
// has room: with the records of many statements written away, and with those of a
// few (the statements of the file in hand are held in memory, a few at a time:
// only the checks write away).
TEST_F(ImportChecksTest, ChecksWhoseRecordsCannotBeWrittenFailTheFile) {
  using M = ManyStatements;
  for (const int count : {2 * M::kCount, 3}) {
    SCOPED_TRACE(count);
    const fs::path file = homeFile(
        "in/a.sta",
        M::file([](int i) { return M::statement(kIban, std::to_string(i + 1) + "/1", i, 1000 + i, {"C10,00"}, 1010 + i); },
                count));
    const std::optional<std::string> told = readOnAFullScratchDisk(file);
    if (!told) GTEST_SKIP() << "no small file system can be made on this machine";
    const std::string& said = *told;
    EXPECT_NE(said.find("FAILED"), std::string::npos) << said;
    EXPECT_NE(said.find("disk is full"), std::string::npos) << said;
    // The temporary folder is named, and that it is full.
    EXPECT_NE(said.find("the temporary folder is full: " + (home() / "small-disk").string()), std::string::npos) << said;
    EXPECT_EQ(said.find("the data set could not be stored"), std::string::npos) << said;
    EXPECT_EQ(said.find("data folder"), std::string::npos) << said;
    EXPECT_NE(said.find("refused 0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("rows 0\n"), std::string::npos) << said;
  }
}

// Where no scratch file can be made (the temporary folder named is not there), the
// checks keep their records in memory: the import is checked all the same.
TEST_F(ImportChecksTest, WithoutATemporaryFolderTheChecksKeepTheirRecordsInMemory) {
  Stmt wrong = march2();
  wrong.id = "ST-0302X";
  wrong.closing = "115.00";  // 117.50 - 7.50 is 110.00
  const fs::path file = homeFile("a.xml", camt(false, "M1", {march1(), wrong}));
  const fs::path again = homeFile("b.xml", readFile(file));
  const char* before = std::getenv("TMPDIR");
  const std::optional<std::string> previous = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("TMPDIR", (home() / "gone").c_str(), 1);
  const tallymar::Status status = import({file, again});
  if (previous)
    ::setenv("TMPDIR", previous->c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_EQ(status, tallymar::Status::Done);
  EXPECT_EQ(messages(), (std::vector<std::string>{"T460 b.xml = a.xml",
                                                  "T463 T464 " + kIban + ", T465 ST-0302X (62), T466 5.00 EUR"}));
}

namespace {

// A statement in the shapes of the walks below: its number, balances (signed, with
// their days; none where empty) and entries, each with its own text and reference.
struct Walked {
  struct Entry {
    std::string amount, day, text, reference;  // amount signed ("-5.00"), day YYYY-MM-DD
    // The bank's own name of the booking where a format writes one (CODA's bank
    // reference); the reference where empty.
    std::string bank = {};
  };
  std::string number, opening, openingDay, closing, closingDay;
  std::vector<Entry> entries;
};

std::string yymmdd(const std::string& day) { return day.substr(2, 2) + day.substr(5, 2) + day.substr(8, 2); }
std::string mt940Amount(std::string amount) {
  if (amount.starts_with("-")) amount.erase(0, 1);
  amount[amount.find('.')] = ',';
  return amount;
}
std::string mark(const std::string& amount) { return amount.starts_with("-") ? "D" : "C"; }

// As an MT940 statement.
std::string asMt940(const Walked& s) {
  std::string text = ":20:" + s.number + "\r\n:25:" + kIban + "EUR\r\n:28C:" + s.number + "\r\n:60F:" +
                     mark(s.opening) + yymmdd(s.openingDay) + "EUR" + mt940Amount(s.opening) + "\r\n";
  for (const Walked::Entry& e : s.entries)
    text += ":61:" + yymmdd(e.day) + yymmdd(e.day).substr(2) + mark(e.amount) + mt940Amount(e.amount) + "NTRF" +
            e.reference + "\r\n:86:/EREF/" + e.reference + "/REMI/" + e.text + "\r\n";
  return text + ":62F:" + mark(s.closing) + yymmdd(s.closingDay) + "EUR" + mt940Amount(s.closing) + "\r\n-\r\n";
}

// As a coded CODA statement from its header to its trailer, as a Belgian bank
// writes one: the old balance, each movement with its counterparty (a record 22
// with the customer's reference, a record 23 with the account and name), the new
// balance. The account is a foreign IBAN (structure 3); the statement's number is
// the walk's in three digits, both as the paper statement's and as the coded
// statement's sequence number; dates are DDMMYY. `again`: the bank's duplicate of
// a statement it sent before, so marked in the header.
std::string asCoda(const Walked& s, bool again) {
  const std::string number = tallymar::zeroPad(std::stoll(s.number), 3);
  const auto ddmmyy = [](const std::string& day) { return day.substr(8, 2) + day.substr(5, 2) + day.substr(2, 2); };
  const auto sign = [](const std::string& amount) { return std::string(amount.starts_with("-") ? "1" : "0"); };
  const auto digits = [](const std::string& amount) {
    return coda::amount(amount.substr(amount.starts_with("-") ? 1 : 0));
  };
  std::vector<std::string> lines = {coda::record({{1, "00000"},
                                                  {6, ddmmyy(s.closingDay)},
                                                  {12, "725"},
                                                  {15, "05"},
                                                  {17, again ? "D" : " "},
                                                  {35, "ACME NV"},
                                                  {61, "GKCCBEBB"},
                                                  {72, "00123456789"},
                                                  {84, "00000"},
                                                  {128, "2"}}),
                                    coda::record({{1, "13"},
                                                  {3, number},
                                                  {6, kIban},
                                                  {40, "EUR"},
                                                  {43, sign(s.opening)},
                                                  {44, digits(s.opening)},
                                                  {59, ddmmyy(s.openingDay)},
                                                  {65, "ACME NV"},
                                                  {91, "Zichtrekening"},
                                                  {126, number}})};
  int movement = 0;
  for (const Walked::Entry& e : s.entries) {
    const std::string sequence = tallymar::zeroPad(++movement, 4) + "0000";
    const bool debit = e.amount.starts_with("-");
    lines.push_back(coda::record({{1, "21"},
                                  {3, sequence},
                                  {11, e.bank.empty() ? e.reference : e.bank},
                                  {32, sign(e.amount)},
                                  {33, digits(e.amount)},
                                  {48, ddmmyy(e.day)},
                                  {54, debit ? "00101000" : "00150000"},
                                  {62, "0"},
                                  {63, e.text},
                                  {116, ddmmyy(e.day)},
                                  {122, number},
                                  {125, "01 0"}}));
    lines.push_back(coda::record({{1, "22"}, {3, sequence}, {64, e.reference}, {99, "GEBABEBB"}, {126, "1 0"}}));
    lines.push_back(coda::record({{1, "23"}, {3, sequence}, {11, "BE71096123456769 EUR"}, {48, e.text}, {126, "0 0"}}));
  }
  lines.push_back(coda::record({{1, "8"},
                                {2, number},
                                {5, kIban},
                                {39, "EUR"},
                                {42, sign(s.closing)},
                                {43, digits(s.closing)},
                                {58, ddmmyy(s.closingDay)},
                                {128, "0"}}));
  lines.push_back(coda::trailerFor(lines));
  return tallymar::join(lines, "\r\n") + "\r\n";
}

// As a CAMT.053 statement (its <Stmt>), or, without balances, a CAMT.054 notification (<Ntfctn>).
std::string asCamt(const Walked& s) {
  const std::string element = s.opening.empty() ? "Ntfctn" : "Stmt";
  std::string xml = "<" + element + "><Id>S" + s.number + "</Id><ElctrncSeqNb>" + s.number +
                    "</ElctrncSeqNb>\n<Acct><Id><IBAN>" + kIban + "</IBAN></Id><Ccy>EUR</Ccy></Acct>\n";
  if (!s.opening.empty()) xml += balance("OPBD", s.opening, s.openingDay) + balance("CLBD", s.closing, s.closingDay);
  for (const Walked::Entry& e : s.entries) {
    const bool debit = e.amount.starts_with("-");
    xml += "<Ntry><Amt Ccy=\"EUR\">" + (debit ? e.amount.substr(1) : e.amount) + "</Amt><CdtDbtInd>" +
           (debit ? "DBIT" : "CRDT") + "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>" + e.day + "</Dt></BookgDt><ValDt><Dt>" +
           e.day + "</Dt></ValDt>\n<NtryDtls><TxDtls><Refs><EndToEndId>" + e.reference +
           "</EndToEndId></Refs><RltdPties><Dbtr><Nm>" + e.text + "</Nm></Dbtr></RltdPties><RmtInf><Ustrd>" + e.text +
           "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
  }
  return xml + "</" + element + ">\n";
}

std::string camtFile(const std::vector<Walked>& statements) {
  const bool notifications = statements.front().opening.empty();
  const std::string ns = notifications ? "camt.054.001.02" : "camt.053.001.02";
  const std::string root = notifications ? "BkToCstmrDbtCdtNtfctn" : "BkToCstmrStmt";
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:" +
                    ns + "\">\n<" + root + "><GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-02T06:00:00</CreDtTm></GrpHdr>\n";
  for (const Walked& s : statements) xml += asCamt(s);
  return xml + "</" + root + "></Document>\n";
}

// The statements as one file of a format: 'm' MT940, 'c' CAMT.053, 'd' CODA
// (`again`: the bank's duplicate of what it sent before, which CODA marks), and
// the name of such a file.
std::string walkedFile(char format, const std::vector<Walked>& statements, bool again = false) {
  if (format == 'c') return camtFile(statements);
  std::string text;
  for (const Walked& s : statements) text += format == 'd' ? asCoda(s, again) : asMt940(s);
  return text;
}
std::string walkedName(const std::string& stem, char format) {
  return stem + (format == 'c' ? ".xml" : format == 'd' ? ".cod" : ".sta");
}

// A card hold and its release, 100.00 -> 100.00 on 2 March (or on `day`).
Walked holdAndRelease(const std::string& number, const std::string& hold, const std::string& release,
                      const std::string& day = "2024-03-02") {
  // The bank names each booking its own way, whatever the card's references.
  return {number, "100.00", "2024-03-01", "100.00", day,
          {{"5.00", day, "card hold " + hold, hold, "B" + number + hold},
           {"-5.00", day, "card release " + release, release, "B" + number + release}}};
}

}  // namespace

// Look-alike statements a bank writes, each a statement of its own, read in one
// file and in a file each, as MT940 and as CAMT.053 and in one of each: every entry
// and balance stays, and nothing is left out. Where nothing the bank wrote tells two
// of them apart (two files, whose texts are not compared, where no reference of an
// MT940 statement line or name of CODA's tells; one file's same texts and references
// under two numbers) both are kept and the doubt named.
// Against them, what is a repeat in the same shapes is left out and named.
TEST_F(ImportChecksTest, LookAlikeStatementsAreKeptWhereverTheyAreRead) {
  Walked january = holdAndRelease("1", "J-1", "J-2", "2024-01-31");
  january.openingDay = "2023-12-31";
  Walked february = holdAndRelease("2", "F-1", "F-2", "2024-01-31");  // late entries of 31 January
  february.openingDay = "2024-01-31";
  february.closingDay = "2024-02-28";
  Walked februaryAlike = february;  // its late entries written as January's
  februaryAlike.entries = january.entries;
  for (Walked::Entry& e : februaryAlike.entries) e.bank = "B2" + e.reference;  // which the bank names apart
  const Walked quiet1 = {"00001", "100.00", "2024-03-02", "100.00", "2024-03-02", {}};
  Walked quiet2 = quiet1, quiet3 = quiet1;
  quiet2.number = "00002";
  quiet3.number = "00003";
  const Walked salary = {"00061", "100.00", "2024-03-01", "110.00", "2024-03-02", {{"10.00", "2024-03-02", "salary", "R-1"}}};
  Walked salaryRenumbered = salary;
  salaryRenumbered.number = "00062";
  // Where a doubt is named: nowhere; across files of CAMT.053 or of two formats
  // (texts of two files are not compared, another writer may have laid them out;
  // the references of an MT940 statement line and CODA's bank's names of the
  // bookings still tell); or also in one file, where one file wrote both alike,
  // but for CODA.
  enum class Doubt { Never, InCamtFiles, UnlessCoda };
  const struct Case {
    const char* label;
    std::vector<Walked> statements;
    bool kept;  // every statement stays; else the second is left out
    Doubt doubt;
  } cases[] = {
      {"00001 and 00002, other texts and references",
       {holdAndRelease("00001", "A-1", "A-2"), holdAndRelease("00002", "B-1", "B-2")}, true, Doubt::InCamtFiles},
      {"00001 and 00002, the same texts and references",
       {holdAndRelease("00001", "A-1", "A-2"), holdAndRelease("00002", "A-1", "A-2")}, true, Doubt::UnlessCoda},
      {"both numbered 0, other references",
       {holdAndRelease("0", "A-1", "A-2"), holdAndRelease("0", "B-1", "B-2")}, true, Doubt::InCamtFiles},
      // A number tells quiet statements apart, and days statements the bank dated.
      {"balances only, under three numbers", {quiet1, quiet2, quiet3}, true, Doubt::Never},
      {"January, and February booking late entries of 31 January", {january, february}, true, Doubt::Never},
      {"February whose late entries read as January's", {january, februaryAlike}, true, Doubt::Never},
      {"the same statement again", {salary, salary}, false, Doubt::Never},
      {"the same statement under another number", {salary, salaryRenumbered}, false, Doubt::Never},
  };
  struct Walk {
    const char* label;
    bool oneFile;
    const char* formats;  // of each file in turn: "m" MT940, "c" CAMT.053, "d" CODA
  };
  const Walk walks[] = {{"one MT940 file", true, "m"},
                        {"one CAMT.053 file", true, "c"},
                        {"one CODA file", true, "d"},
                        {"an MT940 file each", false, "mmm"},
                        {"a CAMT.053 file each", false, "ccc"},
                        {"a CODA file each", false, "ddd"},
                        {"an MT940 file and a CAMT.053 file", false, "mcm"},
                        {"an MT940 file and a CODA file", false, "mdm"}};
  for (const Case& c : cases) {
    for (const Walk& w : walks) {
      SCOPED_TRACE(std::string(c.label) + ", " + w.label);
      std::vector<std::pair<std::string, std::string>> files;
      if (w.oneFile) {
        files.emplace_back(walkedName("a", w.formats[0]), walkedFile(w.formats[0], c.statements));
      } else {
        // A repeat in a file of its own is the bank sending it again, as CODA marks it.
        for (size_t i = 0; i < c.statements.size(); ++i)
          files.emplace_back(walkedName(std::string(1, static_cast<char>('a' + i)), w.formats[i]),
                             walkedFile(w.formats[i], {c.statements[i]}, !c.kept && i > 0));
      }
      ASSERT_EQ(importFiles(files), tallymar::Status::Done);
      size_t entries = 0;
      for (const Walked& s : c.statements) entries += s.entries.size();
      const std::vector<std::string> said = messages();
      if (c.kept) {
        EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), std::to_string(entries));
        EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"), std::to_string(c.statements.size()));
        const std::string_view formats = w.formats;
        const bool acrossFormats = formats.find_first_not_of(formats[0]) != std::string_view::npos;
        const bool doubt = c.doubt == Doubt::InCamtFiles ? !w.oneFile && (acrossFormats || formats[0] == 'c')
                           : c.doubt == Doubt::UnlessCoda  ? acrossFormats || formats[0] != 'd'
                                                           : false;
        EXPECT_EQ(said.size(), doubt ? c.statements.size() - 1 : 0u) << tallymar::join(said, "\n");
        for (const std::string& line : said) EXPECT_TRUE(line.starts_with("T472 ")) << line;
      } else {
        EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), std::to_string(c.statements.front().entries.size()));
        ASSERT_EQ(said.size(), 1u) << tallymar::join(said, "\n");
        // A file of the same bytes; read again in its file, or written alike in
        // another (CODA's duplicate, marked in its header); read before from another
        // file, written differently.
        const bool writtenAlike =
            w.oneFile || (w.formats[0] == w.formats[1] && c.statements[0].number == c.statements[1].number);
        const char* named = files.size() > 1 && files[0].second == files[1].second ? "T460 "
                            : writtenAlike                                         ? "T461 "
                                                                                   : "T423 ";
        EXPECT_TRUE(said[0].starts_with(named)) << said[0];
      }
      expectStatementsBalance();
    }
  }
}

// Readings without balances that book the same amount, from other customers or
// under other references: two MT942 reports of 7.00 (12:00 and 15:00), two CAMT.054
// notifications of 10.00, two pain.001 payment blocks of one 10.12 transfer each.
// Each stays, in one file and in a file each; the same report or notification
// given again is left out.
TEST_F(ImportChecksTest, ReadingsWithoutBalancesThatBookTheSameAmountAreKept) {
  const auto report = [](const std::string& number, const std::string& time, const std::string& customer) {
    return ":20:INTRADAY\r\n:25:" + kIban + "EUR\r\n:28C:" + number + "\r\n:34F:EURD0,00\r\n:13D:240302" + time +
           "+0100\r\n:61:240302C7,00NTRF" + customer + "\r\n:86:/EREF/" + customer + "/REMI/payment by " + customer +
           "\r\n:90C:1EUR7,00\r\n-\r\n";
  };
  const auto notification = [](const std::string& number, const std::string& invoice) {
    return Walked{number, "", "", "", "", {{"10.00", "2024-03-02", "invoice " + invoice, "E2E-" + invoice}}};
  };
  // A card payment of 4.50 at one shop, notified without a reference ("NOTPROVIDED").
  const auto card = [](const std::string& number) {
    return Walked{number, "", "", "", "", {{"-4.50", "2024-03-02", "card payment SHOP", "NOTPROVIDED"}}};
  };
  const auto block = [](const std::string& id) {
    return "<PmtInf><PmtInfId>" + id + "</PmtInfId><PmtMtd>TRF</PmtMtd><NbOfTxs>1</NbOfTxs><CtrlSum>10.12</CtrlSum>"
           "<ReqdExctnDt>2018-07-24</ReqdExctnDt><Dbtr><Nm>Us</Nm></Dbtr><DbtrAcct><Id><IBAN>" + kIban +
           "</IBAN></Id></DbtrAcct><DbtrAgt><FinInstnId><BIC>ABNANL2A</BIC></FinInstnId></DbtrAgt>"
           "<CdtTrfTxInf><PmtId><EndToEndId>E2E-" + id + "</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">10.12"
           "</InstdAmt></Amt><Cdtr><Nm>Supplier</Nm></Cdtr><CdtrAcct><Id><IBAN>NL20INGB0001234567</IBAN></Id>"
           "</CdtrAcct><RmtInf><Ustrd>Test transaction1</Ustrd></RmtInf></CdtTrfTxInf></PmtInf>";
  };
  const auto pain = [&](const std::string& blocks) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:"
           "pain.001.001.03\"><CstmrCdtTrfInitn><GrpHdr><MsgId>P-1</MsgId><CreDtTm>2018-07-24T16:13:34</CreDtTm>"
           "<NbOfTxs>2</NbOfTxs><CtrlSum>20.24</CtrlSum><InitgPty><Nm>Us</Nm></InitgPty></GrpHdr>" +
           blocks + "</CstmrCdtTrfInitn></Document>\n";
  };
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::string rows, sum;
    std::vector<std::string> said;
  } cases[] = {
      {"two reports in one file", {{"a.sta", report("1", "1200", "CUST-A") + report("2", "1500", "CUST-B")}}, "2",
       "14.0", {}},
      {"two reports in a file each", {{"a.sta", report("1", "1200", "CUST-A")}, {"b.sta", report("2", "1500", "CUST-B")}},
       "2", "14.0", {}},
      {"two notifications in one file", {{"a.xml", camtFile({notification("1", "1001"), notification("2", "2002")})}},
       "2", "20.0", {}},
      {"two notifications in a file each",
       {{"a.xml", camtFile({notification("1", "1001")})}, {"b.xml", camtFile({notification("2", "2002")})}}, "2",
       "20.0", {}},
      {"two payment blocks of one transfer each", {{"a.xml", pain(block("B-1") + block("B-2"))}}, "2", "20.24", {}},
      {"two card payments notified without a reference, in one file", {{"a.xml", camtFile({card("1"), card("2")})}},
       "2", "9.0", {"T472 T464 " + kIban + ", T465 S2 (2), T467 a.xml; T424 a.xml, T465 S1 (1)"}},
      {"two card payments notified without a reference, in a file each",
       {{"a.xml", camtFile({card("1")})}, {"b.xml", camtFile({card("2")})}}, "2", "9.0",
       {"T472 T464 " + kIban + ", T465 S2 (2), T467 b.xml; T424 a.xml, T465 S1 (1)"}},
      {"two card payments notified without a reference, in a file each, the second first",
       {{"a.xml", camtFile({card("2")})}, {"b.xml", camtFile({card("1")})}}, "2", "9.0",
       {"T472 T464 " + kIban + ", T465 S1 (1), T467 b.xml; T424 a.xml, T465 S2 (2)"}},
      {"a report given again, in another message", {{"a.sta", report("1", "1200", "CUST-A")},
                                                     {"b.sta", "\r\n" + report("1", "1200", "CUST-A")}},
       "1", "7.0", {"T461 T464 " + kIban + ", T465 1, T467 b.sta"}},
      {"a notification given again, in another message", {{"a.xml", camtFile({notification("1", "1001")})},
                                                          {"b.xml", tallymar::replaceAll(camtFile({notification("1", "1001")}), "<MsgId>M<", "<MsgId>M2<")}},
       "1", "10.0", {"T461 T464 " + kIban + ", T465 S1 (1), T467 b.xml"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(importFiles(c.files), tallymar::Status::Done);
    EXPECT_EQ(query("SELECT COUNT(*), SUM(Amt) FROM Transactions"),
              (std::vector<std::vector<std::string>>{{c.rows, c.sum}}));
    EXPECT_EQ(messages(), c.said);
  }

  // The bank's files: a pain.001 whose header says two transfers and 20.24; an MT940
  // file that gives its statement 3 again as statement 4 (the same ":20:", balances
  // and entry), which is left out and named.
  const std::optional<fs::path> pain001 = corpusDir("pain001"), mt940 = corpusDir("mt940");
  if (!pain001 || !mt940) GTEST_SKIP() << "shared corpus not present";
  ASSERT_EQ(import({*pain001 / "sepaxml__test_non_batch.SAMPLE_RESULT.xml"}), tallymar::Status::Done);
  EXPECT_EQ(query("SELECT COUNT(*), SUM(Amt) FROM Transactions"),
            (std::vector<std::vector<std::string>>{{"2", "20.24"}}));
  tallymar::CurrentJob().keepNotes(0);
  ASSERT_EQ(import({*mt940 / "libmt94x__ming-ing-provided-example-multiple-messages.txt"}), tallymar::Status::Done);
  const std::vector<std::string> said = messages();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0], "T461 T464 NL20INGB0001234567, T465 4, T467 libmt94x__ming-ing-provided-example-multiple-messages.txt");
}

// A bank's statement holding a stray entry of a later year (ING's sample: eight
// entries of 10 August 2012 and one of 1 March 2014) is one statement: read, named
// as not adding up by that entry, and written by every export with all nine.
TEST_F(ImportChecksTest, AStrayEntryStaysInTheStatementTheBankWroteItIn) {
  const std::optional<fs::path> mt940 = corpusDir("mt940");
  if (!mt940) GTEST_SKIP() << "shared corpus not present";
  ASSERT_EQ(import({*mt940 / "dovadi__ing_sepa.txt"}), tallymar::Status::Done);
  EXPECT_EQ(messages(), (std::vector<std::string>{"T463 T464 0654321789, T465 000, T466 1234.00 EUR"}));
  tallymar::BalanceLookup lookup(dataSet(), false);
  ASSERT_EQ(lookup.statements().size(), 1u);
  EXPECT_EQ(lookup.statements().front().rows, 9);
  EXPECT_DOUBLE_EQ(lookup.statements().front().opening, 68.20);
}

// A bank's file of a quiet day of one account and a statement of another, and our
// export of it read after it: our writers' references on the statement make the
// whole export file ours, its quiet day too, and both are left out for the bank's
// readings they copy. Beside a file of another quiet day alone, its number tells it
// apart: both stay.
TEST_F(ImportChecksTest, AQuietDayOfOurExportIsKnownOnceItsFileIsKnown) {
  const std::string quiet = ":20:Q\r\n:25:NL02ABNA0123456789EUR\r\n:28C:00001\r\n:60F:C240301EUR50,00\r\n"
                            ":62F:C240301EUR50,00\r\n-\r\n";
  const fs::path bank = homeFile("in/m.sta", quiet + mt940Of("00061/001", "100,00", "110,00", {"C10,00"}));
  ASSERT_EQ(import({bank}), tallymar::Status::Done);
  for (const char* format : {"CAMT", "MT940"}) {
    SCOPED_TRACE(format);
    const fs::path copy = home() / "in" / (std::string("z-copy.") + (format == std::string("CAMT") ? "xml" : "sta"));
    ASSERT_TRUE(ExportAs(format, copy).done());
    tallymar::CurrentJob().keepNotes(0);
    ASSERT_EQ(import({bank, copy}), tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"), "2");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "1");
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 2u) << tallymar::join(said, "\n");
    for (const std::string& line : said) EXPECT_TRUE(line.starts_with("T473 ")) << line;
    fs::remove(copy);
  }
  tallymar::CurrentJob().keepNotes(0);
  ASSERT_EQ(import({bank, homeFile("in/z-other.sta", tallymar::replaceAll(quiet, ":28C:00001", ":28C:00002"))}),
            tallymar::Status::Done);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"), "3");
  EXPECT_EQ(messages(), std::vector<std::string>{});
}

// Two CAMT.053 statements of 2 March with only an opening balance (100.00) and a
// card hold and its release each, under other references: each closes where it
// opens, so the second could be the bank's statement after the first. The bank's
// names of their bookings tell them apart: both stay, in one file and in a file
// each in either order, and nothing is named.
TEST_F(ImportChecksTest, StatementsWithOnlyAnOpeningAndEntriesThatCancelAreTwo) {
  const auto holdAndRelease = [](const std::string& id) {
    return Stmt{id, id.substr(1), kIban, "100.00", "2024-03-01", "", "",
                {{"5.00", "CRDT", "2024-03-02", {}}, {"5.00", "DBIT", "2024-03-02", {}}}};
  };
  const Stmt first = holdAndRelease("S1"), second = holdAndRelease("S2");
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    size_t doubts;
  } cases[] = {
      {"one file", {{"a.xml", camt(false, "M1", {first, second})}}, 0},
      {"a file each", {{"a.xml", camt(false, "M1", {first})}, {"b.xml", camt(false, "M2", {second})}}, 0},
      {"a file each, the second first", {{"a.xml", camt(false, "M2", {second})}, {"b.xml", camt(false, "M1", {first})}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(importFiles(c.files), tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "4");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'OPBD'"), "2");
    const std::vector<std::string> said = messages();
    EXPECT_EQ(said.size(), c.doubts) << tallymar::join(said, "\n");
    for (const std::string& line : said) EXPECT_TRUE(line.starts_with("T472 ")) << line;
  }
}

// A CAMT.053 file given again under other statement numbers: a quiet day, and a
// card hold and its release (100.00 -> 100.00) whose entries the bank named. The
// net-zero statement is known again by the bank's names of its bookings, though it
// moves the balance nowhere and the walk could hold it twice: left out. The quiet
// day under another number is told apart by its number, and stays. Either order of
// the files.
TEST_F(ImportChecksTest, ANetZeroStatementTheBanksNamesShowReadAgainIsLeftOut) {
  const Stmt quiet = {"Q", "1", kIban, "100.00", "2024-03-01", "100.00", "2024-03-01", {}};
  const Stmt holdAndRelease = {"N", "2", kIban, "100.00", "2024-03-01", "100.00", "2024-03-02",
                               {{"5.00", "CRDT", "2024-03-02", {}}, {"5.00", "DBIT", "2024-03-02", {}}}};
  Stmt quietAgain = quiet, holdAndReleaseAgain = holdAndRelease;
  quietAgain.sequence = "11";
  holdAndReleaseAgain.sequence = "12";
  const std::string first = camt(false, "M1", {quiet, holdAndRelease});
  const std::string second = camt(false, "M2", {quietAgain, holdAndReleaseAgain});
  for (const bool secondFirst : {false, true}) {
    SCOPED_TRACE(secondFirst ? "the second file first" : "the first file first");
    ASSERT_EQ(importFiles({{secondFirst ? "b.xml" : "a.xml", first}, {secondFirst ? "a.xml" : "b.xml", second}}),
              tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "2");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"), "3");
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u) << tallymar::join(said, "\n");
    for (const std::string& line : said) EXPECT_TRUE(line.starts_with("T423 ")) << line;
  }
}

// Two files of one statement written twice (the salary again, renumbered), each
// with a card hold and its release of 2 March by another card (100.00 -> 100.00):
// the net-zero statement of the second books what the first's books and could be
// the bank's next statement, but the references of its statement lines tell it
// apart. Both stay, in either order of the files; only the salary is left out.
TEST_F(ImportChecksTest, ANetZeroStatementBesideAFileWrittenTwiceIsToldApartByItsReferences) {
  const Walked salary = {"00061", "90.00", "2024-02-29", "100.00", "2024-03-01",
                         {{"10.00", "2024-03-01", "salary", "R-1"}}};
  Walked salaryAgain = salary;
  salaryAgain.number = "00071";
  const std::string first = asMt940(salary) + asMt940(holdAndRelease("00062", "A-1", "A-2"));
  const std::string second = asMt940(salaryAgain) + asMt940(holdAndRelease("00072", "B-1", "B-2"));
  for (const bool secondFirst : {false, true}) {
    SCOPED_TRACE(secondFirst ? "the second file first" : "the first file first");
    ASSERT_EQ(importFiles({{secondFirst ? "b.sta" : "a.sta", first}, {secondFirst ? "a.sta" : "b.sta", second}}),
              tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "5");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"), "3");
    const std::vector<std::string> said = messages();
    ASSERT_EQ(said.size(), 1u) << tallymar::join(said, "\n");
    EXPECT_TRUE(said[0].starts_with("T423 ")) << said[0];  // the salary read before
  }
}

// Look-alikes judged against the account's chain: a statement that books what
// another books, but opens where a statement the bank sent between them closes,
// may be the bank's next statement and is kept (named where it books the same),
// whatever the order of the files; an account is its number and its currency.
TEST_F(ImportChecksTest, ALookAlikeTheChainCanPlaceIsKeptInEitherOrderOfTheFiles) {
  // Pay, return, pay again on 2 March: 100 -> 110 -> 100 -> 110.
  const Walked pay = {"00001", "100.00", "2024-03-01", "110.00", "2024-03-02",
                      {{"10.00", "2024-03-02", "customer one", "C-1"}}};
  const Walked giveBack = {"00002", "110.00", "2024-03-01", "100.00", "2024-03-02",
                           {{"-10.00", "2024-03-02", "return to customer one", "R-1"}}};
  Walked payAgain = {"00003", "100.00", "2024-03-01", "110.00", "2024-03-02",
                     {{"10.00", "2024-03-02", "customer two", "C-2"}}};
  Walked payAgainAlike = payAgain;  // the same texts and references as the first
  payAgainAlike.entries = pay.entries;
  payAgainAlike.entries[0].bank = "BANK-3";  // the bank names the second payment its own way
  // One number for every statement, the third booking one more entry than the first.
  Walked one1 = pay, one2 = giveBack;
  Walked one3 = {"00000/00", "100.00", "2024-03-01", "105.00", "2024-03-02",
                 {{"10.00", "2024-03-02", "customer one", "C-1"}, {"-5.00", "2024-03-02", "fee", "F-1"}}};
  one1.number = one2.number = "00000/00";
  // Four statements of one day under one number, as Rabobank numbers them.
  const auto rabo = [](const char* opening, const char* closing, const char* amount, const char* reference) {
    return Walked{"00000/00", opening, "2024-03-01", closing, "2024-03-02",
                  {{amount, "2024-03-02", std::string("payment ") + reference, reference}}};
  };
  // The bank's statements 1, 3, 4, 5 and 7 of an account (2 and 6 never sent), each
  // opening where the one before closes but 1 and 3: 100 -> 110 on 5 March, 150 ->
  // 150 on 7 March, 150 -> 110 on 8 March, 110 -> 150 on 11 March, 110 -> 120 on 13
  // March. 5 would mend the break after 1, but the bank dated it: it stays by its
  // day, whether the bank dates an opening on the day before the statement's
  // entries or on the closing day of the statement before.
  const auto sent = [](const char* number, const char* opening, const char* openingDay, const char* closing,
                       const char* day, const char* amount) {
    Walked w{number, opening, openingDay, closing, day, {}};
    if (*amount != '\0') w.entries.push_back({amount, day, std::string("payment ") + number, std::string("S-") + number});
    return w;
  };
  const std::vector<Walked> sentDayBefore = {sent("00001", "100.00", "2024-03-04", "110.00", "2024-03-05", "10.00"),
                                             sent("00003", "150.00", "2024-03-07", "150.00", "2024-03-07", ""),
                                             sent("00004", "150.00", "2024-03-07", "110.00", "2024-03-08", "-40.00"),
                                             sent("00005", "110.00", "2024-03-10", "150.00", "2024-03-11", "40.00"),
                                             sent("00007", "110.00", "2024-03-12", "120.00", "2024-03-13", "10.00")};
  std::vector<Walked> sentOnTheClosingBefore = sentDayBefore;
  sentOnTheClosingBefore[3].openingDay = "2024-03-08";
  sentOnTheClosingBefore[4].openingDay = "2024-03-11";
  // Statements 1, 3, 4, 6 and 8 (2, 5 and 7 never sent): 100 -> 110, 150 -> 120,
  // 110 -> 150, 150 -> 150, 120 -> 130. 3 would fit after 6, but the bank dated it
  // (its opening on the closing day before): it stays.
  const std::vector<Walked> threeNeverSent = {sent("00001", "100.00", "2024-03-04", "110.00", "2024-03-05", "10.00"),
                                              sent("00003", "150.00", "2024-03-05", "120.00", "2024-03-07", "-30.00"),
                                              sent("00004", "110.00", "2024-03-07", "150.00", "2024-03-08", "40.00"),
                                              sent("00006", "150.00", "2024-03-08", "150.00", "2024-03-11", ""),
                                              sent("00008", "120.00", "2024-03-11", "130.00", "2024-03-13", "10.00")};
  const auto morningOf = [](const std::vector<Walked>& all) { return std::vector<Walked>(all.begin(), all.begin() + 3); };
  const auto eveningOf = [](const std::vector<Walked>& all) { return std::vector<Walked>(all.begin() + 3, all.end()); };
  const struct Case {
    const char* label;
    std::vector<Walked> morning, evening;  // no evening: one file alone
    double opening, closing;               // where the account starts and ends
  } cases[] = {
      {"pay, return, pay again", {pay, giveBack}, {payAgain}, 100.0, 110.0},
      {"pay, return, pay again with the same texts", {pay, giveBack}, {payAgainAlike}, 100.0, 110.0},
      {"one number for every statement, the third a fuller look-alike of the first", {one1, one2}, {one3}, 100.0,
       105.0},
      {"statements of one day under one number",
       {rabo("1010.00", "1020.00", "10.00", "P-1"), rabo("1020.00", "1025.00", "5.00", "P-2"),
        rabo("1025.00", "1030.00", "5.00", "P-3"), rabo("1030.00", "1020.00", "-10.00", "P-4")},
       {},
       1010.0,
       1020.0},
      {"statements of one day under one number, in two files",
       {rabo("1010.00", "1020.00", "10.00", "P-1"), rabo("1020.00", "1025.00", "5.00", "P-2")},
       {rabo("1025.00", "1030.00", "5.00", "P-3"), rabo("1030.00", "1020.00", "-10.00", "P-4")},
       1010.0,
       1020.0},
      {"the bank's statements with two never sent, opened on the day before", morningOf(sentDayBefore),
       eveningOf(sentDayBefore), 100.0, 120.0},
      {"the bank's statements with two never sent, opened on the closing before", morningOf(sentOnTheClosingBefore),
       eveningOf(sentOnTheClosingBefore), 100.0, 120.0},
      {"the bank's statements with three never sent", morningOf(threeNeverSent), eveningOf(threeNeverSent), 100.0,
       130.0},
  };
  // MT940 ('m'), CAMT.053 ('c') and CODA ('d'), alone and beside each other.
  const char* kFormats[] = {"mm", "cc", "dd", "mc", "cm", "md", "dm", "cd", "dc"};
  for (const Case& c : cases) {
    // CODA numbers a statement with three digits of its own: it cannot write one
    // number for every statement of a day ("00000/00"), so those cases are not its.
    bool codaCanWrite = true;
    for (const auto* part : {&c.morning, &c.evening})
      for (const Walked& s : *part) codaCanWrite = codaCanWrite && s.number.find('/') == std::string::npos;
    for (const char* formats : kFormats) {
      if (!codaCanWrite && std::string_view(formats).find('d') != std::string_view::npos) continue;
      for (const bool eveningFirst : {false, true}) {
        for (const bool oneFile : {false, true}) {
          if (oneFile && (formats[0] != formats[1] || eveningFirst)) continue;
          if (c.evening.empty() && !oneFile) continue;
          SCOPED_TRACE(std::string(c.label) + ", " + formats + (eveningFirst ? ", evening first" : "") +
                       (oneFile ? ", one file" : ""));
          std::vector<std::pair<std::string, std::string>> files;
          if (oneFile) {
            std::vector<Walked> all = c.morning;
            all.insert(all.end(), c.evening.begin(), c.evening.end());
            files.emplace_back(walkedName("day", formats[0]), walkedFile(formats[0], all));
          } else {
            // The names put the evening file first where asked.
            files.emplace_back(walkedName(eveningFirst ? "b-morning" : "a-morning", formats[0]),
                               walkedFile(formats[0], c.morning));
            files.emplace_back(walkedName(eveningFirst ? "a-evening" : "b-evening", formats[1]),
                               walkedFile(formats[1], c.evening));
          }
          ASSERT_EQ(importFiles(files), tallymar::Status::Done);
          EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"),
                    std::to_string(c.morning.size() + c.evening.size()));
          size_t entries = 0;
          for (const auto* part : {&c.morning, &c.evening})
            for (const Walked& s : *part) entries += s.entries.size();
          EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), std::to_string(entries));
          for (const std::string& line : messages()) EXPECT_TRUE(line.starts_with("T472 ")) << line;
          tallymar::BalanceLookup lookup(dataSet(), false);
          ASSERT_EQ(lookup.statements().size(), c.morning.size() + c.evening.size());
          EXPECT_DOUBLE_EQ(lookup.statements().front().opening, c.opening);
          EXPECT_DOUBLE_EQ(lookup.statements().back().closing(), c.closing);
          // Each statement keeps its own entries: it adds up as the bank wrote it.
          for (const tallymar::StatementBalances& s : lookup.statements())
            EXPECT_DOUBLE_EQ(s.storedOpening + s.movements, s.storedClosing) << s.sequence;
          // Each stands at the bank's place of it, the morning's before the evening's.
          std::vector<std::pair<double, double>> bank, found;
          for (const auto* part : {&c.morning, &c.evening})
            for (const Walked& s : *part) bank.emplace_back(std::stod(s.opening), std::stod(s.closing));
          for (const tallymar::StatementBalances& s : lookup.statements()) found.emplace_back(s.storedOpening, s.storedClosing);
          EXPECT_EQ(found, bank);
        }
      }
    }
  }
}

// Two statements of 100.00 -> 110.00 on 2 March, one entry each, told apart by the
// references of their statement lines, or by nothing: the bank's balances decide.
// Alone, the account's walk has no place for both (both leave 100.00), so one is
// the other again however its references read (a bank re-keys them when it sends a
// statement again). Beside the bank's return of 10.00 that day and its next
// statement opening at 110.00, the walk needs both: both stay, whatever their
// references, the one written alike named in doubt (the day before closing at 100.00
// says where the day's walk begins).
TEST_F(ImportChecksTest, AStatementLinesReferencesTellTwoStatementsApart) {
  const auto statement = [](const std::string& number, const std::string& references, const std::string& day = "02",
                            const std::string& opening = "100", const std::string& amount = "C10",
                            const std::string& closing = "110") {
    return ":20:" + number + "\r\n:25:" + kIban + "EUR\r\n:28C:" + number + "\r\n:60F:C2403" +
           std::string(day == "02" ? "01" : "02") + "EUR" + opening + ",00\r\n:61:2403" + day + "03" + day + amount +
           ",00NTRF" + references + "\r\n:86:/REMI/payment of March\r\n:62F:C2403" + day + "EUR" + closing +
           ",00\r\n-\r\n";
  };
  // The day before closes at 100.00; the return leaves 110.00 again; the next day opens at 110.00.
  const std::string walk = ":20:00060\r\n:25:" + kIban + "EUR\r\n:28C:00060\r\n:60F:C240229EUR95,00\r\n"
                           ":61:2403010301C5,00NTRFCUST-7//BANK-7\r\n:86:/REMI/deposit\r\n:62F:C240301EUR100,00\r\n-\r\n" +
                           statement("00063", "CUST-9//BANK-9", "02", "110", "D10", "100") +
                           statement("00064", "CUST-8//BANK-8", "03", "110", "C5", "115");
  const struct Case {
    const char* label;
    std::string first, second;
    bool alike;  // everything the bank wrote alike
  } cases[] = {
      {"written again", statement("00061", "CUST-1//BANK-1"), statement("00061", "CUST-1//BANK-1"), true},
      {"written again under another number", statement("00061", "CUST-1//BANK-1"),
       statement("00062", "CUST-1//BANK-1"), false},
      {"other references", statement("00061", "CUST-1//BANK-1"), statement("00061", "CUST-2//BANK-2"), false},
      {"other references under another number", statement("00061", "CUST-1//BANK-1"),
       statement("00062", "CUST-2//BANK-2"), false},
      {"another bank's reference alone", statement("00061", "CUST-1//BANK-1"), statement("00061", "CUST-1//BANK-2"),
       false},
      {"another customer's reference alone", statement("00061", "CUST-1"), statement("00061", "CUST-2"), false},
  };
  for (const Case& c : cases) {
    for (const bool inTheWalk : {false, true}) {
      for (const int shape : {0, 1, 2}) {  // one file, two files, two files the other way round
        SCOPED_TRACE(std::string(c.label) + (inTheWalk ? ", beside the day's return and the next day" : ", alone") +
                     (shape == 0 ? ", one file" : shape == 1 ? ", two files" : ", two files reversed"));
        const std::string rest = inTheWalk ? walk : "";
        if (shape == 0)
          ASSERT_EQ(importFiles({{"day.sta", c.first + c.second + rest}}), tallymar::Status::Done);
        else
          // A line break more: the same statement, not the same file.
          ASSERT_EQ(importFiles({{shape == 1 ? "a.sta" : "b.sta", c.first + rest},
                                 {shape == 1 ? "b.sta" : "a.sta", c.second + "\r\n"}}),
                    tallymar::Status::Done);
        const size_t kept = inTheWalk ? 2 : 1, others = inTheWalk ? 3 : 0;
        EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"), std::to_string(kept + others));
        EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), std::to_string(kept + others));
        const std::vector<std::string> said = messages();
        const size_t leftOut = static_cast<size_t>(std::count_if(said.begin(), said.end(), [](const std::string& m) {
          return m.starts_with("T461 ") || m.starts_with("T423 ") || m.starts_with("T474 ");
        }));
        EXPECT_EQ(leftOut, 2 - kept) << testing::PrintToString(said);
        const bool doubt = std::any_of(said.begin(), said.end(), [](const std::string& m) { return m.starts_with("T472 "); });
        EXPECT_EQ(doubt, inTheWalk && c.alike) << testing::PrintToString(said);
        EXPECT_FALSE(std::any_of(said.begin(), said.end(), [](const std::string& m) { return m.starts_with("T426 "); }))
            << testing::PrintToString(said);
      }
    }
  }
}

// One IBAN with a statement in euros and one in dollars of equal figures: two
// statements, in two files and in one where they share a number.
TEST_F(ImportChecksTest, StatementsOfOneAccountInTwoCurrenciesAreTwo) {
  const Walked euros = {"00061", "100.00", "2024-03-01", "110.00", "2024-03-02",
                        {{"10.00", "2024-03-02", "salary", "R-1"}}};
  const std::string mt940 = asMt940(euros), camt = camtFile({euros});
  auto dollars = [](const std::string& text) { return tallymar::replaceAll(text, "EUR", "USD"); };
  const std::vector<std::vector<std::pair<std::string, std::string>>> walks = {
      {{"a.sta", mt940}, {"b.sta", dollars(mt940)}},
      {{"a.sta", dollars(mt940)}, {"b.sta", mt940}},
      {{"a.xml", camt}, {"b.xml", dollars(camt)}},
      {{"a.xml", dollars(camt)}, {"b.xml", camt}},
      {{"a.sta", mt940 + dollars(mt940)}},
      {{"a.xml", tallymar::replaceAll(camt, "</Stmt>\n", "</Stmt>\n" + dollars(asCamt(euros)))}},
  };
  for (const auto& files : walks) {
    SCOPED_TRACE(files.front().first + (files.size() > 1 ? " and " + files.back().first : std::string()));
    ASSERT_EQ(importFiles(files), tallymar::Status::Done);
    EXPECT_EQ(query("SELECT Ccy, COUNT(*) FROM Balansen WHERE Tp = 'CLBD' GROUP BY Ccy ORDER BY Ccy"),
              (std::vector<std::vector<std::string>>{{"EUR", "1"}, {"USD", "1"}}));
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "2");
    EXPECT_EQ(messages(), std::vector<std::string>{});
  }
}

// The same OFX statement downloaded a day later (its FITIDs and ledger balance,
// DTEND, DTASOF and DTSERVER a day on) is the bank's transactions again: left out
// and named, in either order of the files and in one file. So is one booking the
// same amounts under other FITIDs to the same ledger balance: a bank that re-keys
// its FITIDs, whose balances have no place for the bookings twice.
TEST_F(ImportChecksTest, AnOfxStatementWhoseEveryFitidWasReadIsARepeat) {
  const auto ofx = [](const std::string& day, const std::vector<std::string>& fitids) {
    std::string text = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n<SIGNONMSGSRSV1><SONRS>"
                       "<STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>" + day + "080000<LANGUAGE>ENG</SONRS>"
                       "</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<TRNUID>1\r\n<STMTRS>\r\n<CURDEF>EUR\r\n"
                       "<BANKACCTFROM>\r\n<ACCTID>" + kIban + "\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>20240301"
                       "\r\n<DTEND>" + day + "\r\n";
    const char* amounts[] = {"30.00", "-12.50"};
    for (size_t n = 0; n < fitids.size(); ++n)
      text += "<STMTTRN>\r\n<TRNTYPE>OTHER\r\n<DTPOSTED>2024030" + std::to_string(n + 1) + "\r\n<TRNAMT>" +
              amounts[n] + "\r\n<FITID>" + fitids[n] + "\r\n<NAME>Payee\r\n</STMTTRN>\r\n";
    return text + "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>117.50\r\n<DTASOF>" + day +
           "\r\n</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
  };
  const std::string monday = ofx("20240304", {"F-1", "F-2"}), tuesday = ofx("20240305", {"F-1", "F-2"});
  const std::string others = ofx("20240305", {"G-1", "G-2"});
  // Both downloads in one file: Tuesday's statement after Monday's.
  const auto statementOf = [](const std::string& file) {
    const size_t from = file.find("<STMTTRNRS>"), to = file.find("</STMTTRNRS>") + std::string("</STMTTRNRS>\r\n").size();
    return file.substr(from, to - from);
  };
  const std::string both =
      tallymar::replaceAll(monday, "</BANKMSGSRSV1>", statementOf(tuesday) + "</BANKMSGSRSV1>");
  const struct {
    const char* label;
    std::string first, second;  // no second: one file
    bool repeat;
  } cases[] = {
      {"downloaded a day later", monday, tuesday, true},
      {"downloaded a day earlier, read second", tuesday, monday, true},
      // A bank that re-keys its FITIDs: the balances have no place for both.
      {"the same amounts under other FITIDs", monday, others, true},
      {"both downloads in one file", both, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(importFiles(c.second.empty() ? std::vector<std::pair<std::string, std::string>>{{"a.ofx", c.first}}
                                           : std::vector<std::pair<std::string, std::string>>{{"a.ofx", c.first},
                                                                                              {"b.ofx", c.second}}),
              tallymar::Status::Done);
    const std::vector<std::string> said = messages();
    if (c.repeat) {
      EXPECT_EQ(query("SELECT FileName, COUNT(*), SUM(Amt) FROM Transactions GROUP BY FileName"),
                (std::vector<std::vector<std::string>>{{"a.ofx", "2", "42.5"}}));
      EXPECT_EQ(said, (std::vector<std::string>{c.second.empty()
                                                    ? "T461 T464 " + kIban + ", T465 1 (2), T467 a.ofx"
                                                    : "T461 T464 " + kIban + ", T465 1, T467 b.ofx"}));
    } else {
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "4");
      EXPECT_EQ(said, std::vector<std::string>{});
    }
  }
}

// Cumulative intraday CAMT.052 reports: the 15:00 report lists again, under the
// bank's reference, the entry of the 09:00 report and adds one. The 09:00 report
// is left out and named, in one file or two and in either order; a 15:00 report
// booking another entry of the same amount keeps both.
TEST_F(ImportChecksTest, ACumulativeIntradayReportTakesThePlaceOfTheOneItRepeats) {
  const Stmt morning = {"R", "1", kIban, "", "", "", "", {{"7.00", "CRDT", "2024-03-02", {}}}};
  const Stmt afternoon = {"R", "2", kIban, "", "", "", "",
                          {{"7.00", "CRDT", "2024-03-02", {}}, {"3.00", "CRDT", "2024-03-02", {}}}};
  const Stmt another = {"S", "2", kIban, "", "", "", "", {{"7.00", "CRDT", "2024-03-02", {}}}};
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::string rows, sum;
    size_t said;
  } cases[] = {
      {"in two files", {{"a.xml", camt(true, "M1", {morning})}, {"b.xml", camt(true, "M2", {afternoon})}}, "2", "10.0",
       1},
      {"in two files, the later first",
       {{"a.xml", camt(true, "M2", {afternoon})}, {"b.xml", camt(true, "M1", {morning})}}, "2", "10.0", 1},
      {"in one file", {{"a.xml", camt(true, "M1", {morning, afternoon})}}, "2", "10.0", 1},
      {"another entry of the amount",
       {{"a.xml", camt(true, "M1", {morning})}, {"b.xml", camt(true, "M2", {another})}}, "2", "14.0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(importFiles(c.files), tallymar::Status::Done);
    EXPECT_EQ(query("SELECT COUNT(*), SUM(Amt) FROM Transactions"),
              (std::vector<std::vector<std::string>>{{c.rows, c.sum}}));
    const std::vector<std::string> said = messages();
    EXPECT_EQ(said.size(), c.said) << tallymar::join(said, "\n");
    // Named as a report a later one shows cumulative, never as a version of a statement.
    for (const std::string& line : said) EXPECT_TRUE(line.starts_with("T481 ")) << line;
  }
}

// A CAMT.054 notification of a card payment of 4.50 beside the bank's CAMT.053
// statement that books it under the same account servicer's reference: the
// notification is left out and named as covered, in either order of the files. So
// is a notification of one entry whose details (2.00 and 2.50) the statement books
// as one batch entry.
TEST_F(ImportChecksTest, ANotificationAStatementBooksIsLeftOutAndNamed) {
  const auto entry = [](const std::string& details) {
    return "<Ntry><NtryRef>N-1</NtryRef><Amt Ccy=\"EUR\">4.50</Amt><CdtDbtInd>DBIT</CdtDbtInd>"
           "<Sts>BOOK</Sts><BookgDt><Dt>2024-03-02</Dt></BookgDt><ValDt><Dt>2024-03-02</Dt></ValDt>"
           "<AcctSvcrRef>BANKREF-1</AcctSvcrRef><NtryDtls>" +
           details + "</NtryDtls></Ntry>\n";
  };
  const auto detail = [](const std::string& amount, const std::string& text) {
    return "<TxDtls><Refs><AcctSvcrRef>BANKREF-1</AcctSvcrRef></Refs>" +
           (amount.empty() ? std::string()
                           : "<AmtDtls><TxAmt><Amt Ccy=\"EUR\">" + amount + "</Amt></TxAmt></AmtDtls>") +
           "<RmtInf><Ustrd>" + text + "</Ustrd></RmtInf></TxDtls>";
  };
  const std::string single = entry(detail("", "card payment SHOP"));
  const std::string batch = entry(detail("2.00", "card payment SHOP 1") + detail("2.50", "card payment SHOP 2"));
  const auto document = [&](bool statement, const std::string& entries, const std::string& notice = "7") {
    const std::string ns = statement ? "camt.053.001.02" : "camt.054.001.02";
    const std::string root = statement ? "BkToCstmrStmt" : "BkToCstmrDbtCdtNtfctn";
    const std::string element = statement ? "Stmt" : "Ntfctn";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:" + ns +
           "\">\n<" + root + "><GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-02T18:00:00</CreDtTm></GrpHdr>\n<" + element +
           "><Id>" + (statement ? "S62" : "N" + notice) + "</Id><ElctrncSeqNb>" + (statement ? "62" : notice) +
           "</ElctrncSeqNb>\n<Acct><Id><IBAN>" + kIban + "</IBAN></Id><Ccy>EUR</Ccy></Acct>\n" +
           (statement ? balance("OPBD", "100.00", "2024-03-01") + balance("CLBD", "95.50", "2024-03-02") : "") +
           entries + "</" + element + ">\n</" + root + "></Document>\n";
  };
  for (const bool details : {false, true}) {
    for (const bool notificationFirst : {true, false}) {
      SCOPED_TRACE(std::string(details ? "the notification's details, one batch entry in the statement, "
                                       : "one entry in each, ") +
                   (notificationFirst ? "the notification first" : "the statement first"));
      ASSERT_EQ(importFiles({{notificationFirst ? "a.xml" : "b.xml", document(false, details ? batch : single)},
                             {notificationFirst ? "b.xml" : "a.xml", document(true, single)}}),
                tallymar::Status::Done);
      EXPECT_EQ(query("SELECT FileName, COUNT(*), SUM(Amt) FROM Transactions GROUP BY FileName"),
                (std::vector<std::vector<std::string>>{{notificationFirst ? "b.xml" : "a.xml", "1", "4.5"}}));
      const std::vector<std::string> said = messages();
      ASSERT_EQ(said.size(), 1u) << tallymar::join(said, "\n");
      EXPECT_TRUE(said[0].starts_with("T462 ")) << said[0];
    }
  }
  // The one payment notified twice, under two numbers: the statement books one
  // notice; the other stays, in doubt beside the statement, never "both kept" beside
  // the notice that was left out.
  ASSERT_EQ(importFiles({{"a.xml", document(false, single, "7")},
                         {"b.xml", document(false, single, "8")},
                         {"c.xml", document(true, single)}}),
            tallymar::Status::Done);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "2");
  const std::vector<std::string> said = messages();
  ASSERT_EQ(said.size(), 2u) << tallymar::join(said, "\n");
  EXPECT_TRUE(said[0].starts_with("T462 ") && said[0].find("a.xml") != std::string::npos) << said[0];
  EXPECT_TRUE(said[1].starts_with("T472 ") && said[1].find("c.xml") != std::string::npos) << said[1];
}

// The bank's MT940 without the optional entry date beside its CAMT.053 of the same
// statement (booked on 8 March, valued on 7 March): one statement, in either order
// of the files; the booking day is compared only where both carry it. So is the
// CAMT.053 valuing its entries a day before: the walk has no place for both, and a
// day is evidence only where it has. So are two card payments paid on Saturday and
// Sunday in Monday's statement, which the MT940 dates by their value days.
TEST_F(ImportChecksTest, ABookingDayOneFormatLeavesOutIsComparedOnlyWhereBothCarryIt) {
  struct Entry {
    const char* amount;  // MT940's, signed by its mark: C25,00
    const char* valued;  // YYMMDD
  };
  const auto mt940 = [](const std::string& number, const std::string& opened, const std::string& closing,
                        const std::string& closed, const std::vector<Entry>& entries) {
    std::string text =
        ":20:STATEMENT\r\n:25:" + kIban + "EUR\r\n:28C:" + number + "\r\n:60F:C" + opened + "EUR100,00\r\n";
    for (const Entry& e : entries)
      text += ":61:" + std::string(e.valued) + e.amount + "NTRFNONREF\r\n:86:/NAME/PARTY/REMI/" + e.amount + "\r\n";
    return text + ":62F:C" + closed + "EUR" + closing + "\r\n-\r\n";
  };
  const auto camt = [](const std::string& number, const std::string& opened, const std::string& closing,
                       const std::string& booked, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:"
        "camt.053.001.02\">\n<BkToCstmrStmt><GrpHdr><MsgId>M</MsgId><CreDtTm>" +
        booked + "T06:00:00</CreDtTm></GrpHdr>\n<Stmt><Id>" + number + "</Id><ElctrncSeqNb>" + number +
        "</ElctrncSeqNb>\n<Acct><Id><IBAN>" + kIban + "</IBAN></Id><Ccy>EUR</Ccy></Acct>\n" +
        balance("OPBD", "100.00", opened) + balance("CLBD", closing, booked);
    for (const auto& [amount, valued] : entries) {
      const bool debit = amount.starts_with("-");
      text += "<Ntry><Amt Ccy=\"EUR\">" + (debit ? amount.substr(1) : amount) + "</Amt><CdtDbtInd>" +
              (debit ? "DBIT" : "CRDT") + "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>" + booked +
              "</Dt></BookgDt><ValDt><Dt>" + valued + "</Dt></ValDt><NtryDtls><TxDtls><RmtInf><Ustrd>" + amount +
              "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
    }
    return text + "</Stmt>\n</BkToCstmrStmt></Document>\n";
  };
  const std::string march8 = mt940("00068", "240307", "120,00", "240308", {{"C25,00", "240307"}, {"D5,00", "240307"}});
  const std::string weekend = mt940("00071", "240308", "90,00", "240311", {{"D4,00", "240309"}, {"D6,00", "240310"}});
  const struct {
    const char* label;
    std::string mt940, camt;
  } cases[] = {
      {"valued on the day before", march8,
       camt("68", "2024-03-07", "120.00", "2024-03-08", {{"25.00", "2024-03-07"}, {"-5.00", "2024-03-07"}})},
      {"valued on other days", march8,
       camt("68", "2024-03-07", "120.00", "2024-03-08", {{"25.00", "2024-03-06"}, {"-5.00", "2024-03-06"}})},
      {"card payments of the weekend in Monday's statement", weekend,
       camt("71", "2024-03-08", "90.00", "2024-03-11", {{"-4.00", "2024-03-09"}, {"-6.00", "2024-03-10"}})},
  };
  for (const auto& c : cases) {
    for (const bool camtFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (camtFirst ? ", the CAMT.053 first" : ", the MT940 first"));
      ASSERT_EQ(importFiles({{camtFirst ? "b.sta" : "a.sta", c.mt940}, {camtFirst ? "a.xml" : "b.xml", c.camt}}),
                tallymar::Status::Done);
      const std::vector<std::string> said = messages();
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "2");
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"), "1");
      ASSERT_EQ(said.size(), 1u) << tallymar::join(said, "\n");
      EXPECT_TRUE(said[0].starts_with("T423 ")) << said[0];
    }
  }
}

// A new quiet statement after another format's copy of the two before it: the
// bank's MT940 of statements 4 and 5 (balances only) and its CAMT.053 of 4, 5 and a
// new quiet 6 of the same day give three statements, in either order of the files,
// and so does one MT940 file that gives 4 and 5 again before 6.
TEST_F(ImportChecksTest, ANewQuietStatementAfterAnotherFormatsCopyIsKept) {
  const auto quiet = [](const char* number) {
    return Walked{number, "100.00", "2024-03-02", "100.00", "2024-03-02", {}};
  };
  const std::string mt940 = asMt940(quiet("00004")) + asMt940(quiet("00005"));
  const std::string camt = camtFile({quiet("00004"), quiet("00005"), quiet("00006")});
  // In one file: the MT940 statements 4 and 5, then 4, 5 and 6 again.
  const std::string oneFile = mt940 + asMt940(quiet("00004")) + asMt940(quiet("00005")) + asMt940(quiet("00006"));
  for (const int walk : {0, 1, 2}) {
    const bool camtFirst = walk == 1;
    SCOPED_TRACE(walk == 2 ? "one MT940 file" : camtFirst ? "the CAMT.053 file first" : "the MT940 file first");
    ASSERT_EQ(importFiles(walk == 2 ? std::vector<std::pair<std::string, std::string>>{{"a.sta", oneFile}}
                                    : std::vector<std::pair<std::string, std::string>>{
                                          {camtFirst ? "b.sta" : "a.sta", mt940}, {camtFirst ? "a.xml" : "b.xml", camt}}),
              tallymar::Status::Done);
    EXPECT_EQ(queryValue("SELECT COUNT(DISTINCT StmtElctrncSeqNb) FROM Balansen WHERE Tp = 'CLBD'"), "3")
        << tallymar::join(messages(), "\n");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen WHERE Tp = 'CLBD'"), "3") << tallymar::join(messages(), "\n");
  }
}
