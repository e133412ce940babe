#include "jobs/command_line.h"
#include "jobs/data_set_swap.h"
#include "jobs/format_registry.h"
#include "jobs/write_frame.h"

#include <cerrno>
#include <cstring>

#include <signal.h>
#include <sched.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"
#include "store/job/facade.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"
#include "support/xlsx_read.h"

using namespace tallymar::test;
namespace codes = tallymar::jobs::codes;

namespace {

class CommandLineTest : public StoreTest {
 protected:
  ProgramResult run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), tallymarExe().string());
    return runProgram(arguments, {{"TALLYMAR_HOME", home().string()}});
  }

  fs::path copyOf(const fs::path& source, const std::string& name) {
    fs::path target = home() / name;
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target;
  }

  // A data set with one marked row, to see whether a run left it alone.
  void markDataSet() {
    createDataSet();
    addTransaction({{"StmtIBAN", "MARK"}});
  }
  std::string marks() { return queryValue("SELECT COUNT(*) FROM Transactions WHERE StmtIBAN='MARK'"); }

  // A path for an output: outside the data folder (home()), which no output may be in.
  fs::path outputPath(const std::string& name) {
    fs::create_directories(home() / "outputs");
    return home() / "outputs" / name;
  }
};

// A CAMT.053 statement of `entries` entries, each with the description `text`.
std::string camtStatement(int entries, const std::string& text) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
      "<GrpHdr><MsgId>M</MsgId><CreDtTm>2024-03-01T08:00:00</CreDtTm></GrpHdr>"
      "<Stmt><Id>S</Id><CreDtTm>2024-03-01T08:00:00</CreDtTm>"
      "<Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy></Acct>\n";
  for (int i = 0; i < entries; ++i)
    xml += "<Ntry><NtryRef>E" + std::to_string(i) +
           "</NtryRef><Amt Ccy=\"EUR\">1.25</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
           "<BookgDt><Dt>2024-03-01</Dt></BookgDt><ValDt><Dt>2024-03-01</Dt></ValDt>"
           "<AddtlNtryInf>" +
           text + "</AddtlNtryInf></Ntry>\n";
  return xml + "</Stmt></BkToCstmrStmt></Document>\n";
}

}  // namespace

TEST_F(CommandLineTest, DbaseCopyHoldsTheRowsAndTheSummary) {
  fs::path input = copyOf(fixture("camt/statement.xml"), "My Files/jan.xml");
  const std::vector<std::string> spellings[] = {
      {input.string(), "-e", "DBASE", "-o", (home() / "out dir/copy.sqlite").string()},
      // Paths with spaces left unquoted come in several arguments, markers in capitals.
      {(home() / "My").string(), "Files/jan.xml", "-E", "dbase", "-O", (home() / "out").string(), "dir/copy.sqlite"},
  };
  for (const auto& arguments : spellings) {
    SCOPED_TRACE(arguments.size());
    fs::create_directories(home() / "out dir");
    writeFile(home() / "out dir/copy.sqlite", "an older file at the output path");
    ProgramResult r = run(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The fixture's first statement does not add up (1000.00 + 219.50 is not 1190.50):
    // stored as written, and the one message, in the user's language (Dutch unless set).
    EXPECT_EQ(r.err,
              "Dit afschrift telt niet op (beginsaldo plus boekingen is niet het eindsaldo): rekening "
              "NL91ABNA0417164300, afschrift STMT-1 (12), verschil -29.00 EUR\n");
    fs::path copy = home() / "out dir/copy.sqlite";
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions", copy), "5");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen", copy), "3");
    std::map<std::string, std::string> summary;
    for (const auto& row : query("SELECT veld, info FROM Generiek", copy)) summary[row[0]] = row[1];
    EXPECT_EQ(summary["FILE000"], "jan.xml|CAMT|5");
    EXPECT_EQ(summary["FileCount"], "1");
    EXPECT_EQ(summary["IBAN"], "NL91ABNA0417164300 | ACC-OTHER");
    EXPECT_EQ(summary["transactions"], "5");
    EXPECT_EQ(summary["FileType"], "CAMT52/53");
    EXPECT_EQ(readFile(copy), readFile(dataSet()));
  }
}

TEST_F(CommandLineTest, FailedConversionsExitNonZero) {
  writeFile(home() / "note.txt", "nothing here");
  writeFile(home() / "report.json", "[{\"BankAccountId\":\"NL91ABNA0417164300\"}]");
  std::string whole = readFile(fixture("camt/statement.xml"));
  writeFile(home() / "cut.xml", whole.substr(0, whole.size() / 2));
  // A well-formed statement message without an entry or a balance (the shape of a
  // document type the readers do not take).
  writeFile(home() / "empty.xml",
            "<Document><BkToCstmrStmt><GrpHdr><MsgId>1</MsgId></GrpHdr><Stmt><Id>S</Id></Stmt></BkToCstmrStmt>"
            "</Document>");
  const fs::path out = outputPath("out.sqlite");
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int exitCode;
    std::string inError;
    std::string marksLeft;  // "1": the data set was left alone
  };
  const Case cases[] = {
      {"missing input", {(home() / "absent.xml").string(), "-e", "DBASE", "-o", out.string()}, 1,
       "absent.xml does not exist", "1"},
      {"not a statement", {(home() / "note.txt").string(), "-e", "DBASE", "-o", out.string()}, 1,
       "Bestandsnaam        : note.txt", "1"},
      {"not converted here", {(home() / "report.json").string(), "-e", "DBASE", "-o", out.string()}, 1,
       "not converted", "1"},
      // A failed import keeps the data set of the run before.
      {"broken XML", {(home() / "cut.xml").string(), "-e", "DBASE", "-o", out.string()}, 1,
       "Foutcode / naam             : 2", "1"},
      {"nothing read", {(home() / "empty.xml").string(), "-e", "DBASE", "-o", out.string()}, 1,
       "nothing was read from", "1"},
      {"output is the input", {(home() / "cut.xml").string(), "-e", "DBASE", "-o", (home() / "cut.xml").string()},
       1, "is the input file", "1"},
      // One existing file alone opens the window to import it (tests/app); a name
      // that is no file is a malformed line.
      {"only a name", {(home() / "absent.sta").string()}, 2, "Usage", "1"},
      {"no output", {(home() / "note.txt").string(), "-e", "DBASE"}, 2, "Usage", "1"},
      {"empty type", {(home() / "note.txt").string(), "-e", "", "-o", out.string()}, 2, "Usage", "1"},
      {"unknown type", {(home() / "note.txt").string(), "-e", "PDF", "-o", out.string()}, 2, "Usage", "1"},
      {"output before type", {(home() / "note.txt").string(), "-o", out.string(), "-e", "DBASE"}, 2, "Usage", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(dataSet());
    markDataSet();
    ProgramResult r = run(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.inError), std::string::npos) << r.err;
    EXPECT_EQ(marks(), c.marksLeft);
    EXPECT_FALSE(fs::exists(out));
  }
}

// An OFX file of credit-card or investment statements alone is refused for what it
// holds, not for a fault: the report says why in the user's language, and the last
// line says what was refused and why in its own words; the data set stays.
TEST_F(CommandLineTest, AnOfxFileOfStatementsThatAreNotReadEndsSayingWhatAndWhy) {
  const std::string card = readFile(fixture("other/card_only.ofx")),
                    investment = readFile(fixture("other/investment.ofx"));
  const std::string both = card.substr(0, card.find("</OFX>")) +
                           investment.substr(investment.find("<INVSTMTMSGSRSV1>"));
  struct Case {
    const char* label;
    fs::path input;
    std::string reported, lastLine;
  };
  const Case cases[] = {
      {"credit-card statements", fixture("other/card_only.ofx"),
       "Dit OFX-bestand bevat alleen creditcardafschriften; creditcardafschriften worden niet ingelezen.",
       "This OFX file holds only credit-card statements; credit-card statements are not read"},
      {"investment statements", fixture("other/investment.ofx"),
       "Dit OFX-bestand bevat alleen beleggingsafschriften; beleggingsafschriften worden niet ingelezen.",
       "This OFX file holds only investment statements; investment statements are not read"},
      {"both", homeFile("both.ofx", both),
       "Dit OFX-bestand bevat alleen creditcard- en beleggingsafschriften; die worden niet ingelezen.",
       "This OFX file holds only credit-card and investment statements; these are not read"},
  };
  const fs::path out = outputPath("out.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(dataSet());
    markDataSet();
    const ProgramResult r = run({c.input.string(), "-e", "CAMT53", "-o", out.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Fout / error            : " + c.reported + "\n"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("tallymar: not converted: " + c.input.string() + ": " + c.lastLine +
                                "; nothing written\n"))
        << r.err;
    EXPECT_EQ(marks(), "1");
    EXPECT_FALSE(fs::exists(out));
  }
}

// Every format with a command-line word is written by its own entry's writer, the
// word taken in any letter case.
TEST_F(CommandLineTest, OutputTypesReachTheirWriters) {
  fs::path input = copyOf(fixture("camt/prefixed.xml"), "in.xml");
  std::vector<std::string> calls;
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats();
  std::vector<std::string> types, expected;
  for (const tallymar::jobs::Format& format : table.formats()) {
    if (format.outputType.empty()) continue;
    const std::string code = format.code;
    table.find(code)->write = [&calls, code](const tallymar::Job& job, tallymar::db::Connection&,
                                             tallymar::platform::AtomicFile*) {
      calls.push_back(code + " " + job.output.filename().string());
      return tallymar::Status::Done;
    };
    // Upper, lower and mixed case in turn.
    std::string type = format.outputType;
    if (types.size() % 3 == 1) type = tallymar::toLowerAscii(type);
    if (types.size() % 3 == 2)
      for (size_t i = 1; i < type.size(); i += 2) type[i] = tallymar::toLowerAscii(type.substr(i, 1)).front();
    types.push_back(type);
    expected.push_back(code + " x.out");
  }
  ASSERT_GE(types.size(), 4u);
  for (const std::string& type : types)
    EXPECT_EQ(tallymar::jobs::RunCommandLine(input.string() + " -e " + type + " -o " + (outputPath("x.out")).string(), table), 0)
        << type;
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "1");
}

// The input's head is read once: what the command line took the file for before
// the run began is what the import reads it as.
TEST_F(CommandLineTest, TheInputIsRecognisedOnce) {
  fs::path input = copyOf(fixture("camt/prefixed.xml"), "in.xml");
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats();
  tallymar::jobs::Format* camt = table.find(codes::kCamt053);
  int detections = 0;
  camt->detect = [&detections, detect = camt->detect](std::string_view head) {
    ++detections;
    return detect(head);
  };
  EXPECT_EQ(tallymar::jobs::RunCommandLine(input.string() + " -e DBASE -o " + outputPath("x.sqlite").string(), table),
            0);
  EXPECT_EQ(detections, 1);
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), "1");
}

TEST_F(CommandLineTest, WriteErrorsExitNonZero) {
  fs::path input = copyOf(fixture("camt/prefixed.xml"), "in.xml");
  const std::string line = input.string() + " -e CAMT53 -o " + (outputPath("x.xml")).string();
  tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats();
  table.find(codes::kCamt053)->write = [](const tallymar::Job&, tallymar::db::Connection&,
                                         tallymar::platform::AtomicFile*) -> tallymar::Status {
    throw std::runtime_error("disk full");
  };
  EXPECT_EQ(tallymar::jobs::RunCommandLine(line, table), 1);
  table.find(codes::kCamt053)->write = [](const tallymar::Job&, tallymar::db::Connection&,
                                         tallymar::platform::AtomicFile*) -> tallymar::Status {
    throw tallymar::Failure(ENOSPC, "disk full", true);
  };
  EXPECT_EQ(tallymar::jobs::RunCommandLine(line, table), 1);
  EXPECT_EQ(tallymar::jobs::RunCommandLine(input.string() + " -e DBASE -o " + (home() / "no/such/dir/x").string(),
                                           table),
            1);
}

// Two scripts converting at once on one data folder: each output holds its own
// input's rows, or the later run says the folder is busy and writes nothing.
TEST_F(CommandLineTest, TwoRunsOnOneDataFolderDoNotMix) {
  const fs::path camt = copyOf(fixture("camt/statement.xml"), "a.xml");
  const fs::path ofx = copyOf(fixture("other/statement.ofx"), "b.ofx");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const fs::path outA = outputPath("a.sqlite"), outB = outputPath("b.sqlite");
    fs::remove(outA);
    fs::remove(outB);
    ProgramResult a, b;
    std::thread first([&] { a = run({camt.string(), "-e", "DBASE", "-o", outA.string()}); });
    std::thread second([&] { b = run({ofx.string(), "-e", "DBASE", "-o", outB.string()}); });
    first.join();
    second.join();
    for (const auto& [result, out, name, rows] :
         {std::tuple{&a, outA, "a.xml", "5"}, std::tuple{&b, outB, "b.ofx", "3"}}) {
      if (result->exitCode == 1) {
        EXPECT_NE(result->err.find("is in use by another run"), std::string::npos) << result->err;
        EXPECT_FALSE(fs::exists(out));
        continue;
      }
      ASSERT_EQ(result->exitCode, 0) << result->err;
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions", out), rows);
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE FileName <> '" + std::string(name) + "'", out),
                "0");
    }
  }
}

TEST_F(CommandLineTest, FailedImportKeepsThePreviousDataSetByteForByte) {
  const fs::path good = copyOf(fixture("camt/statement.xml"), "good.xml");
  ASSERT_EQ(run({good.string(), "-e", "DBASE", "-o", (outputPath("first.sqlite")).string()}).exitCode, 0);
  const std::string before = readFile(dataSet());
  const std::string whole = readFile(good);
  const fs::path cut = homeFile("cut.xml", whole.substr(0, whole.size() * 2 / 3));
  ProgramResult r = run({cut.string(), "-e", "MT940", "-o", (outputPath("out.940")).string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(readFile(dataSet()), before);
  EXPECT_FALSE(fs::exists(outputPath("out.940")));
  EXPECT_FALSE(fs::exists(home() / "data.prev.sqlite"));
}

// An OFX file refused for its ledger balance or an amount ends the run with the
// reason and leaves the data set of the run before byte for byte; the balance
// given empty or twice alike is read, to the export.
TEST_F(CommandLineTest, AnOfxFileRefusedForItsBalanceOrAmountKeepsThePreviousDataSet) {
  const fs::path good = copyOf(fixture("other/statement.ofx"), "good.ofx");
  ASSERT_EQ(run({good.string(), "-e", "DBASE", "-o", outputPath("first.sqlite").string()}).exitCode, 0);
  const std::string before = readFile(dataSet());
  const auto statement = [](const std::string& amount, const std::string& ledgers) {
    return "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>\n<BANKMSGSRSV1><STMTTRNRS><TRNUID>7<STMTRS><CURDEF>EUR\n"
           "<BANKACCTFROM><ACCTID>NL91ABNA0417164300</BANKACCTFROM>\n"
           "<STMTTRN><DTPOSTED>20240305<TRNAMT>" +
           amount + "<FITID>F1</STMTTRN>\n" + ledgers + "</STMTRS></STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
  };
  const auto ledger = [](const std::string& amount, const std::string& day) {
    return "<LEDGERBAL>\n<BALAMT>" + amount + "\n<DTASOF>" + day + "\n</LEDGERBAL>\n";
  };
  struct Case {
    const char* label;
    std::string text;
    std::string refusal;  // empty: read
    const char* balances;  // the balance rows of a file read
  };
  const Case cases[] = {
      {"two ledger balances of other amounts", statement("5", ledger("10", "20240305") + ledger("11", "20240306")),
       "Regel / line 12: tweede <LEDGERBAL> in <STMTRS> (de eerste op regel 8) / second <LEDGERBAL> in <STMTRS> (the "
       "first on line 8)",
       ""},
      {"an amount of sixteen digits", statement("-995.4190396554627", ledger("10", "20240305")),
       "Regel / line 7: Bedrag met meer dan twee decimalen / amount with more than two decimals: "
       "<TRNAMT>'-995.4190396554627'",
       ""},
      {"one ledger balance on two days", statement("5", ledger("10", "20240305") + ledger("10.00", "20240306")), "",
       "2"},
      {"a ledger balance given empty", statement("5", "<LEDGERBAL><BALAMT/><DTASOF>20240305</LEDGERBAL>\n"), "", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path input = homeFile("bank.ofx", c.text), out = outputPath("out.sqlite");
    fs::remove(out);
    const ProgramResult r = run({input.string(), "-e", "DBASE", "-o", out.string()});
    if (!c.refusal.empty()) {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(r.err.find("Fout / error            : " + c.refusal + "\n"), std::string::npos) << r.err;
      EXPECT_TRUE(readFile(dataSet()) == before);
      EXPECT_FALSE(fs::exists(out));
      EXPECT_FALSE(fs::exists(home() / "data.prev.sqlite"));
    } else {
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions", out), "1");
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen", out), c.balances);
    }
  }
}

TEST_F(CommandLineTest, UnusableSettingsOrDataFolderIsAFailure) {
  const fs::path input = copyOf(fixture("camt/statement.xml"), "in.xml");
  const fs::path out = outputPath("out.940");
  // Settings written with another key: the bank variant and date kind are unknown.
  writeFile(home() / "main.sqlite", "not the settings of this program");
  ProgramResult r = run({input.string(), "-e", "MT940", "-o", out.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("main.sqlite"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
  fs::remove(home() / "main.sqlite");

  // A folder where the data set should be.
  fs::create_directories(dataSet() / "inside");
  r = run({input.string(), "-e", "MT940", "-o", out.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.err.empty());
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::is_directory(dataSet() / "inside"));
}

// A first run into a data folder it may not write (read only for its user, or on a
// file system mounted read only) fails as every failed run does: after the
// settings' own message, a last line in English that says why and names the folder.
TEST_F(CommandLineTest, AFirstRunIntoAReadOnlyDataFolderSaysWhyAndNamesTheFolder) {
  const fs::path input = copyOf(fixture("mt940/ing.sta"), "in.sta");
  const fs::path out = outputPath("out.940");
  const fs::path folder = home() / "read only";
  fs::create_directories(folder);
  constexpr int kCannotMount = 77;
  std::vector<std::string> command = {tallymarExe().string(), input.string(), "-e", "MT940", "-o", out.string()};
  const bool root = ::geteuid() == 0;
  if (root) {
    // Permissions do not stop root: the folder is mounted read only, in a mount
    // namespace of the run's own.
    command.insert(command.begin(), {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                                     "mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" \"$0\" || exit 77; "
                                     "exec \"$@\"",
                                     folder.string()});
  } else {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const ProgramResult r = runProgram(command, {{"TALLYMAR_HOME", folder.string()}});
  if (!root) fs::permissions(folder, fs::perms::owner_all);
  if (r.exitCode == kCannotMount) GTEST_SKIP() << "no read-only mount can be made on this machine: " << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::vector<std::string> lines = tallymar::split(tallymar::trim(r.err), "\n");
  ASSERT_GE(lines.size(), 2u) << r.err;
  EXPECT_EQ(lines[lines.size() - 2].rfind("Fout met aanmaken database. Fout : ", 0), 0u) << r.err;
  EXPECT_EQ(lines.back(), "tallymar: the settings database main.sqlite cannot be created in the data folder " +
                              folder.string() + ": " + std::strerror(root ? EROFS : EACCES))
      << r.err;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::is_empty(folder));
}

// Without its texts (the language file missing, damaged or without its table) a
// conversion still runs, but first says, in English, that the texts could not be
// read and from where: its other messages would lack their words.
TEST_F(CommandLineTest, AStartWithoutTheTextsSaysSoFirst) {
  const fs::path input = copyOf(fixture("camt/statement.xml"), "in.xml");
  const fs::path resources = home() / "resources";
  fs::create_directories(resources);
  for (const char* list : {"countryiso.db", "curiso.db", "biccodes.db"})
    fs::copy_file(fs::path(TALLYMAR_RESOURCES_BUILD_DIR) / list, resources / list);
  const fs::path out = outputPath("out.940");
  ProgramResult r = runProgram({tallymarExe().string(), input.string(), "-e", "MT940", "-o", out.string()},
                               {{"TALLYMAR_HOME", home().string()}, {"TALLYMAR_RESOURCES", resources.string()}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("tallymar: The program's texts could not be read from " +
                                (resources / "Language.db").string() + " (the file is missing)"))
      << r.err;
  EXPECT_TRUE(fs::exists(out));
}

// A file-size limit makes every write fail: reported and exit 1, never a process
// ended by the limit's signal without a word.
TEST_F(CommandLineTest, FileSizeLimitIsAReportedWriteError) {
  if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit not present";
  const fs::path input = copyOf(fixture("camt/statement.xml"), "in.xml");
  ProgramResult r = runProgram({"/usr/bin/prlimit", "--fsize=1", tallymarExe().string(), input.string(), "-e",
                                "MT940", "-o", (outputPath("out.940")).string()},
                               {{"TALLYMAR_HOME", home().string()}});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("tallymar: "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(outputPath("out.940")));
}

TEST_F(CommandLineTest, EveryCorpusCamtFileConvertsToADataSetCopy) {
  const std::vector<fs::path> files = corpusFiles({"camt053", "camt052", "camt054"});
  if (files.empty()) GTEST_SKIP() << "shared corpus not present";
  // Files that hold neither an entry nor a balance are refused, with no output. (A
  // notification whose one entry is for information only is read: it has no
  // balance that entry could move.)
  const std::set<std::string> empty = {"genkgo__camt053.v2.wrong.xml"};
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const fs::path out = outputPath("copy.sqlite");
    fs::remove(out);
    const int exitCode = Hoofdscherm::CommandlineExecute(file.string() + " -e DBASE -o " + out.string());
    if (empty.count(file.filename().string())) {
      EXPECT_EQ(exitCode, 1);
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(queryValue("SELECT info FROM Generiek WHERE veld='FILE000'", out),
              file.filename().string() + "|CAMT|" + queryValue("SELECT COUNT(*) FROM Transactions"));
    EXPECT_EQ(queryValue("SELECT info FROM Generiek WHERE veld='transactions'", out),
              queryValue("SELECT COUNT(*) FROM Transactions", out));
  }
}

// Whatever step of a run fails, the export included, the data set of the run
// before stays byte for byte and nothing is written.
// A temporary folder ($TMPDIR) too small for what a run keeps there (a small file
// system of a child's own, where the machine lets a test make one): what an import
// keeps while it reads (many statements), or the sort of an export whose rows are
// not stored in its order (the import itself fits). The run fails naming that
// folder and that it is full, in the report and in its last line, and blames
// neither the input, nor the data set's disk, nor the data for the output.
TEST_F(CommandLineTest, AFullTemporaryFolderIsNamedAsWhatFailed) {
  constexpr int kCannotMount = 77;
  std::string many, unsorted;
  for (int s = 0; s < 2000; ++s)
    many += ":20:940S" + std::to_string(s) + "\n:25:NL91ABNA0417164300\n:28C:" + std::to_string(s + 1) +
            "/1\n:60F:C240101EUR" + std::to_string(s) + ",00\n:61:2401020102C1,00NTRFNONREF\n:86:Invoice " +
            std::to_string(s) + "\n:62F:C240102EUR" + std::to_string(s + 1) + ",00\n-\n";
  // Statements of balances of their own: not repeats of one another.
  for (int s = 300; s > 0; --s) {
    const std::string day = (s % 28 < 9 ? "0" : "") + std::to_string(s % 28 + 1);
    unsorted += ":20:940S" + std::to_string(s) + "\n:25:NL91ABNA0417164300\n:28C:" + std::to_string(s) +
                "/1\n:60F:C240101EUR" + std::to_string(s) + "000,00\n";
    for (int e = 0; e < 200; ++e)
      unsorted += ":61:2401" + day + "01" + day + "C1,00NTRFNONREF\n:86:Invoice " + std::to_string(e) +
                  std::string(200, 'y') + "\n";
    unsorted += ":62F:C2401" + day + "EUR" + std::to_string(s) + "200,00\n-\n";
  }
  struct Case {
    const char* label;
    fs::path input;
    const char* size;
    std::string lastLine;
    bool exports;
  };
  const fs::path small = home() / "small-tmp";
  const Case cases[] = {
      {"an import of many statements", homeFile("many.sta", many), "size=16k",
       "the temporary folder " + small.string() +
           " could not take the import's temporary files: the disk is full; nothing written",
       false},
      {"an export that sorts", homeFile("unsorted.sta", unsorted), "size=2m",
       "the temporary folder " + small.string() + " could not take the export's temporary files: the disk is full; " +
           outputPath("out.940").string() + " not written",
       true},
  };
  fs::create_directories(small);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProgramResult child = runInChild([&](int out) {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", small.c_str(), "tmpfs", 0, c.size) != 0)
        return kCannotMount;
      const ProgramResult r = runProgram({tallymarExe().string(), c.input.string(), "-e", "MT940", "-o",
                                          outputPath("out.940").string()},
                                         {{"TALLYMAR_HOME", home().string()}, {"TMPDIR", small.string()}});
      const std::string said = std::to_string(r.exitCode) + "\n" + r.err;
      return ::write(out, said.data(), said.size()) < 0 ? 3 : 0;
    });
    if (child.exitCode == kCannotMount) GTEST_SKIP() << "no small file system can be made on this machine";
    ASSERT_EQ(child.exitCode, 0);
    const std::string& said = child.out;
    EXPECT_TRUE(said.starts_with("1\n")) << said;
    EXPECT_NE(said.find("the temporary folder is full: " + small.string()), std::string::npos) << said;
    EXPECT_NE(said.find("tallymar: " + c.lastLine), std::string::npos) << said;
    for (const char* blamed : {"read error in", "the data set could not be stored", "could not be read"})
      EXPECT_EQ(said.find(blamed), std::string::npos) << blamed << "\n" << said;
    // Nor does it name an entry the export reached: it reached none. An import's
    // block has no such row.
    if (c.exports)
      EXPECT_NE(said.find("\nRegel / row                   : 0\n"), std::string::npos) << said;
    else
      EXPECT_EQ(said.find("Regel / row"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(outputPath("out.940")));
  }
}

TEST_F(CommandLineTest, AFailedExportKeepsThePreviousDataSetByteForByte) {
  const fs::path good = copyOf(fixture("camt/statement.xml"), "good.xml");
  const fs::path other = copyOf(fixture("other/statement.ofx"), "other.ofx");
  const fs::path big = homeFile("big.xml", camtStatement(400, std::string(120, 'd')));
  auto runWith = [this](std::vector<std::string> prefix, const fs::path& input, const std::string& type,
                        const fs::path& output) {
    prefix.push_back(tallymarExe().string());
    for (const std::string& a : {input.string(), std::string("-e"), type, std::string("-o"), output.string()})
      prefix.push_back(a);
    return runProgram(prefix, {{"TALLYMAR_HOME", home().string()}});
  };

  struct Case {
    std::string label;
    std::vector<std::string> prefix;
    fs::path input;
    std::string type;
    fs::path output;
  };
  std::vector<Case> cases;
  for (const std::string type : {"CAMT53", "MT940", "OFX", "EXCEL", "DBASE"}) {
    cases.push_back({type + " into a missing folder", {}, other, type, home() / "missing/out.x"});
  }
  // A full disk: a file-size limit between the size of the new data set and the
  // size of its output lets the import through and stops the export. (Only the
  // CAMT.053 output of this input outgrows its data set.)
  if (fs::exists("/usr/bin/prlimit")) {
    const fs::path measured = outputPath("measured.xml");
    ASSERT_EQ(runWith({}, big, "CAMT53", measured).exitCode, 0);
    const uintmax_t dataSetSize = fs::file_size(dataSet()), outputSize = fs::file_size(measured);
    fs::remove(measured);
    ASSERT_GT(outputSize, dataSetSize + 65536);
    const std::string limit = "--fsize=" + std::to_string(dataSetSize + (outputSize - dataSetSize) / 2);
    cases.push_back({"CAMT53 past a file-size limit", {"/usr/bin/prlimit", limit}, big, "CAMT53", outputPath("full.xml")});
  }

  ASSERT_EQ(run({good.string(), "-e", "DBASE", "-o", (outputPath("first.sqlite")).string()}).exitCode, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string before = readFile(dataSet());
    ASSERT_NE(before, "");
    ProgramResult r = runWith(c.prefix, c.input, c.type, c.output);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("the previous data set is kept"), std::string::npos) << r.err;
    // The writer's report names the format it was writing, not the one it read.
    if (const auto* format = tallymar::jobs::StandardFormats().findOutputType(c.type); format && format->write) {
      EXPECT_NE(r.err.find("WRITE, BANKTYPE : " + format->code), std::string::npos) << r.err;
    }
    EXPECT_TRUE(readFile(dataSet()) == before);
    EXPECT_FALSE(fs::exists(home() / "data.prev.sqlite"));
    EXPECT_FALSE(fs::exists(c.output));
    for (const auto& entry : fs::directory_iterator(home()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".tm")) << entry.path();
  }
}

// An import whose rows the data set's disk refuses (here past a file-size limit)
// ends naming the data set and the limit, not the input, and keeps the data set of
// the run before.
TEST_F(CommandLineTest, AnImportTheDiskRefusesNamesTheDataSetNotTheInput) {
  if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "no /usr/bin/prlimit to set a file-size limit";
  const fs::path good = copyOf(fixture("camt/statement.xml"), "good.xml");
  ASSERT_EQ(run({good.string(), "-e", "DBASE", "-o", outputPath("first.sqlite").string()}).exitCode, 0);
  const std::string before = readFile(dataSet());
  const fs::path big = homeFile("big.xml", camtStatement(3000, std::string(120, 'd')));
  const fs::path output = outputPath("big out.xml");
  const ProgramResult r = runProgram({"/usr/bin/prlimit", "--fsize=" + std::to_string(before.size() + (64 << 10)),
                                      tallymarExe().string(), big.string(), "-e", "CAMT53", "-o", output.string()},
                                     {{"TALLYMAR_HOME", home().string()}});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("the file is too large (file-size limit): de gegevens konden niet worden opgeslagen / the "
                       "data set could not be stored"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("tallymar: the data set could not be stored: the file is too large (file-size limit); "
                       "nothing written"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("read error"), std::string::npos) << r.err;
  EXPECT_TRUE(readFile(dataSet()) == before);
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(CommandLineTest, APathGivenAsOneArgumentIsOnePath) {
  struct Case {
    std::string input, output;
  };
  const Case cases[] = {
      {"a.xml -e DBASE -o b.sqlite", "out.sta"},
      {"say \"hi\".xml", "out \"1\".sta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const fs::path input = copyOf(fixture("camt/statement.xml"), c.input);
    ProgramResult r = run({input.string(), "-e", "MT940", "-o", outputPath(c.output).string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readFile(outputPath(c.output)).find(":25:NL91ABNA0417164300"), std::string::npos);
    EXPECT_EQ(queryValue("SELECT info FROM Generiek WHERE veld='FILE000'"), c.input + "|CAMT|5");
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(home())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.xml -e DBASE -o b.sqlite", "say \"hi\".xml", "outputs", "data.sqlite",
                                          "main.sqlite"}));
  names.clear();
  for (const auto& entry : fs::directory_iterator(home() / "outputs")) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"out.sta", "out \"1\".sta"}));
}

// A FIFO would block detection for ever: it is refused before the run waits for,
// or takes, the data folder.
TEST_F(CommandLineTest, AFifoIsRefusedBeforeTheDataFolderIsTaken) {
  WatchedFifo fifo(home() / "pipe.sta");
  markDataSet();
  const std::string before = readFile(dataSet());
  tallymar::platform::FolderLock busy;
  ASSERT_TRUE(busy.acquire(home(), std::chrono::milliseconds(0)));
  ProgramResult r = run({fifo.path().string(), "-e", "MT940", "-o", (outputPath("out.sta")).string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("pipe.sta is not a regular file"), std::string::npos) << r.err;
  EXPECT_FALSE(fifo.opened());
  EXPECT_TRUE(readFile(dataSet()) == before);
  EXPECT_FALSE(fs::exists(outputPath("out.sta")));
}

// What a killed export left in its output folder goes with the next run into it;
// a file of a process that still runs, or a name not of our pattern, stays.
TEST_F(CommandLineTest, ARunRemovesTheTemporaryFilesOfKilledRunsFromItsOutputFolder) {
  const fs::path input = copyOf(fixture("camt/statement.xml"), "in.xml");
  const fs::path folder = home() / "exports";
  const std::string stale = ".tm999999999-0123abcd.tmp";
  const std::vector<std::string> kept = {".tm" + std::to_string(::getpid()) + "-89abcdef.tmp",
                                         ".tm999999999-0123abcd.tmp.keep", ".tm999999999-xyz.tmp", "notes.tmp",
                                         ".tm999999999-0123abcd"};
  for (const std::string type : {"CAMT53", "MT940", "OFX", "EXCEL", "DBASE"}) {
    SCOPED_TRACE(type);
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& name : kept) writeFile(folder / name, "left");
    writeFile(folder / stale, "half an export");
    ProgramResult r = run({input.string(), "-e", type, "-o", (folder / "out.x").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(folder / stale));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  }
}

// An output that would replace the program's own files or something that is no
// regular file is refused before anything is read: the data set, the settings and
// the output stay as they were, and a FIFO is never opened.
TEST_F(CommandLineTest, OutputsThatMayNotBeWrittenAreRefusedBeforeAnythingIsRead) {
  const fs::path input = copyOf(fixture("camt/statement.xml"), "in.xml");
  // A first run makes the settings and a data set to guard.
  ASSERT_EQ(run({input.string(), "-e", "DBASE", "-o", outputPath("first.sqlite").string()}).exitCode, 0);
  writeFile(home() / "notes.txt", "the user's own notes");
  WatchedFifo fifo(outputPath("pipe.940"));
  fs::create_directories(outputPath("a folder"));
  fs::create_symlink(home() / "main.sqlite", outputPath("settings link.940"));
  fs::create_symlink(fifo.path(), outputPath("pipe link.940"));
  fs::create_symlink(input, outputPath("input link.940"));
  // Other names of the program's own files, in a folder of their own.
  fs::create_hard_link(dataSet(), outputPath("data set linked.sqlite"));
  fs::create_hard_link(home() / "main.sqlite", outputPath("settings linked.940"));
  struct Case {
    const char* label;
    fs::path output;
    std::string because;
  };
  const Case cases[] = {
      {"a hard link of the data set", outputPath("data set linked.sqlite"), "lies in the program's data folder"},
      {"a hard link of the settings", outputPath("settings linked.940"), "lies in the program's data folder"},
      {"the data set", dataSet(), "lies in the program's data folder"},
      {"the settings", home() / "main.sqlite", "lies in the program's data folder"},
      {"another file in the data folder", home() / "notes.txt", "lies in the program's data folder"},
      {"a new file in the data folder", home() / "new.940", "lies in the program's data folder"},
      {"a link to the settings", outputPath("settings link.940"), "lies in the program's data folder"},
      {"a FIFO", fifo.path(), "is not a regular file"},
      {"a link to a FIFO", outputPath("pipe link.940"), "is not a regular file"},
      {"a device", "/dev/null", "is not a regular file"},
      {"a folder", outputPath("a folder"), "is not a regular file"},
      {"the input", input, "is the input file"},
      {"a link to the input", outputPath("input link.940"), "is the input file"},
  };
  const std::string dataBefore = readFile(dataSet()), settingsBefore = readFile(home() / "main.sqlite");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string type : {"MT940", "DBASE"}) {
      ProgramResult r = run({input.string(), "-e", type, "-o", c.output.string()});
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(r.err.find(c.because), std::string::npos) << r.err;
      // Refused at once: nothing was read, so no reader or writer said a word.
      EXPECT_EQ(r.err.find("BANKTYPE"), std::string::npos) << r.err;
      // In the process too, with the data folder the program state names.
      EXPECT_EQ(Hoofdscherm::CommandlineExecute(
                    std::vector<std::string>{input.string(), "-e", type, "-o", c.output.string()}),
                1);
    }
    EXPECT_TRUE(readFile(dataSet()) == dataBefore);
    EXPECT_TRUE(readFile(home() / "main.sqlite") == settingsBefore);
  }
  EXPECT_EQ(readFile(home() / "notes.txt"), "the user's own notes");
  EXPECT_TRUE(fs::equivalent(outputPath("data set linked.sqlite"), dataSet()));
  EXPECT_FALSE(fs::exists(home() / "new.940"));
  EXPECT_FALSE(fifo.opened());
  EXPECT_TRUE(fs::is_fifo(fifo.path()));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_directory(outputPath("a folder")));
}

// The data folder reached through another name of its own (a bind mount of it, in
// a mount namespace of a child's own where the machine lets a test make one): an
// output there is refused before anything is read, for every output type, the
// copy of the data set included, and the settings stay as they were.
TEST_F(CommandLineTest, AnOutputThroughAnotherNameOfTheDataFolderIsRefused) {
  constexpr int kCannotMount = 77;
  const fs::path input = copyOf(fixture("camt/statement.xml"), "in.xml");
  ASSERT_EQ(run({input.string(), "-e", "DBASE", "-o", outputPath("first.sqlite").string()}).exitCode, 0);
  const std::string settingsBefore = readFile(home() / "main.sqlite"), dataBefore = readFile(dataSet());
  const fs::path mount = outputPath("mounted");
  fs::create_directories(mount);
  const ProgramResult child = runInChild([&](int out) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(home().c_str(), mount.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return kCannotMount;
    std::string said;
    for (const std::string type : {"DBASE", "MT940", "CAMT53", "OFX", "EXCEL"})
      for (const char* name : {"main.sqlite", "data.sqlite", "new.out"})
        said += type + " " + name + " " +
                std::to_string(Hoofdscherm::CommandlineExecute(
                    std::vector<std::string>{input.string(), "-e", type, "-o", (mount / name).string()})) +
                (fs::exists(mount / "new.out") ? " written\n" : "\n");
    return ::write(out, said.data(), said.size()) < 0 ? 3 : 0;
  });
  if (child.exitCode == kCannotMount) GTEST_SKIP() << "no bind mount can be made on this machine";
  ASSERT_EQ(child.exitCode, 0);
  const std::vector<std::string> lines = tallymar::split(child.out, "\n");
  ASSERT_EQ(lines.size(), 16u) << child.out;  // fifteen runs and the last line end
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(lines[i].size() - 2), " 1") << lines[i];
  }
  EXPECT_TRUE(readFile(home() / "main.sqlite") == settingsBefore);
  EXPECT_TRUE(readFile(dataSet()) == dataBefore);
  EXPECT_FALSE(fs::exists(home() / "new.out"));
}

// An output that is a symbolic link is written to the file it points to, which is
// replaced; the link stays a link. A link to no file yet makes that file.
TEST_F(CommandLineTest, AnOutputLinkIsWrittenThrough) {
  const fs::path input = copyOf(fixture("camt/statement.xml"), "in.xml");
  fs::create_directories(outputPath("real"));
  for (const std::string type : {"MT940", "CAMT53", "OFX", "EXCEL", "DBASE"}) {
    for (const bool targetExists : {true, false}) {
      SCOPED_TRACE(type + (targetExists ? " onto a file" : " onto no file yet"));
      const fs::path target = outputPath("real/out." + type), link = outputPath("link." + type);
      fs::remove(target);
      fs::remove(link);
      if (targetExists) writeFile(target, "an older export");
      // A relative link, as `ln -s real/out.X link.X` makes it.
      fs::create_symlink(fs::path("real") / ("out." + type), link);
      ProgramResult r = run({input.string(), "-e", type, "-o", link.string()});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link), fs::path("real") / ("out." + type));
      ASSERT_TRUE(fs::is_regular_file(target));
      EXPECT_NE(readFile(target), "an older export");
      EXPECT_GT(fs::file_size(target), 100u);
    }
  }
}

// A write that the system refuses says why, by every writer, and the workbook
// library prints nothing of its own: a file-size limit (the process's RLIMIT_FSIZE,
// its signal ignored as the program does) and a full disk (a 4 KiB file system of
// the child's own, where the machine lets a test mount one) are named as such.
TEST_F(CommandLineTest, AFileSizeLimitAndAFullDiskAreNamedByEveryWriter) {
  const fs::path input = copyOf(fixture("camt/statement.xml"), "in.xml");
  ASSERT_EQ(Hoofdscherm::CommandlineExecute(input.string() + " -e DBASE -o " + outputPath("first.sqlite").string()), 0);
  constexpr int kCannotMount = 77;
  const struct Cause {
    const char* label;
    const char* said;
    std::function<bool(const fs::path& folder)> set;  // in the child; false: not on this machine
  } causes[] = {
      {"file-size limit", "the file is too large (file-size limit)",
       [](const fs::path&) {
         ::signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit {512, 512};  // each output of the fixture is larger
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
       }},
      {"full disk", "the disk is full",
       [](const fs::path& folder) {
         // A mount of the child's own: nothing of it is seen outside, and it is gone
         // with the child.
         return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k") == 0;
       }},
  };
  // A data set that fills more than the small disk in each output type.
  for (int i = 0; i < 60; ++i)
    addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "12"}, {"CdtDbtInd", "DBIT"},
                    {"Amt", "12.5"}, {"BookgDt", "2024-03-01"}, {"StmtCcy", "EUR"},
                    {"Ustrd", "Factuur " + std::to_string(i) + std::string(200, 'x')}});
  for (const Cause& cause : causes) {
    for (const std::string type : {"CAMT53", "OFX", "EXCEL"}) {
      SCOPED_TRACE(std::string(cause.label) + " " + type);
      const fs::path folder = outputPath(std::string(cause.label) + " " + type);
      fs::create_directories(folder);
      const fs::path target = folder / ("limited." + type);
      int channel[2];
      ASSERT_EQ(::pipe(channel), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(channel[0]);
        ::dup2(channel[1], STDERR_FILENO);  // what a library prints comes along
        if (!cause.set(folder)) ::_exit(kCannotMount);
        ErrorModule::ResetERROR();
        CAMTMT940class facade;
        CAMTMT940::fBankFiles = std::vector<fs::path>{target};
        const auto* format = tallymar::jobs::StandardFormats().findOutputType(type);
        const tallymar::Outcome outcome = tallymar::jobs::WriteOneOutput(tallymar::jobs::StandardFormats(), facade,
                                                                          format->code, target);
        std::string said;
        for (const std::string& row : ErrorModule::Rows()) said += row + "\n";
        if (::write(STDERR_FILENO, said.data(), said.size()) < 0) ::_exit(3);
        ::_exit(outcome.failed() ? 1 : 0);
      }
      ::close(channel[1]);
      std::string said;
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(n));
      ::close(channel[0]);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << said;
      if (WEXITSTATUS(status) == kCannotMount) {
        std::cout << "no " << cause.label << " can be made on this machine: not checked\n";
        break;
      }
      EXPECT_EQ(WEXITSTATUS(status), 1) << said;
      EXPECT_NE(said.find(cause.said), std::string::npos) << said;
      EXPECT_EQ(said.find("[ERROR]"), std::string::npos) << said;
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

namespace {

// Exports the data set of `dataFolder` as the command line exports a workbook, to
// `target` in parts of `split` rows (0: whole), in a child of this process whose
// commits tell `steps`. The child's process id; it ends 0 when the export was done.
pid_t exportWorkbookInChild(const fs::path& dataFolder, const fs::path& target, int64_t split,
                            const tallymar::platform::AtomicFile::CommitSteps& steps) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  RIVIruFUNCT::fappDATA = dataFolder;
  RIVIruFUNCT::ISplitSET = split;
  tallymar::platform::AtomicFile::setCommitStepsForTesting(steps);
  ErrorModule::ResetERROR();
  CAMTMT940class facade;
  CAMTMT940::fBankFiles = std::vector<fs::path>{target};
  const tallymar::Outcome outcome =
      tallymar::jobs::WriteOneOutput(tallymar::jobs::StandardFormats(), facade, codes::kWorkbook, target);
  ::_exit(outcome.done() ? 0 : 1);
}

// Which export's rows the workbook `file` holds: the first cell text that names one.
std::string exportIn(const fs::path& file) {
  for (const auto& sheet : tallymar::test::xlsx::read(file).sheets)
    for (const auto& [at, cell] : sheet.cells)
      if (cell.text.rfind("export ", 0) == 0) return cell.text;
  return "none";
}

}  // namespace

// Two exports of a workbook to names that differ only in letter case or extension
// (o.xlsx, o.XLSX, o) write the same part files. The first is held back after its
// first part took its place: the second waits for the place of those parts, then
// replaces the first whole, and the folder ends with the second's files alone, never
// a part of each.
TEST_F(CommandLineTest, WorkbookExportsWhosePartsShareNamesWaitForOneAnother) {
  createDataSet();
  for (int i = 0; i < 5; ++i)
    addTransaction({{"StmtIBAN", "NL91ABNA0417164300"}, {"StmtElctrncSeqNb", "1"}, {"CdtDbtInd", "CRDT"},
                    {"Amt", "10"}, {"BookgDt", "2024-03-0" + std::to_string(i + 1)}, {"StmtCcy", "EUR"},
                    {"Ustrd", "export one"}});
  const fs::path first = home(), second = home() / "second";
  fs::create_directories(second);
  fs::copy_file(RIVIruFUNCT::DataSetFile(), second / "data.sqlite");
  query("UPDATE Transactions SET Ustrd = 'export two'", second / "data.sqlite");
  const struct {
    const char* label;
    const char* name;  // of the second export's target
    int64_t split;
    std::vector<std::string> shown;  // the folder's files afterwards
  } cases[] = {
      {"o.XLSX in parts", "o.XLSX", 2, {"o_001.XLSX", "o_002.XLSX", "o_003.XLSX"}},
      {"o in parts", "o", 2, {"o_001.XLSX", "o_002.XLSX", "o_003.XLSX"}},
      {"o.XLSX whole", "o.XLSX", 0, {"o.XLSX"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = outputPath(c.label);
    fs::create_directories(folder);
    tallymar::platform::AtomicFile::CommitSteps heldBack;
    heldBack.placed = [](size_t placed) {
      if (placed == 1) ::raise(SIGSTOP);
    };
    const pid_t held = exportWorkbookInChild(first, folder / "o.xlsx", 2, heldBack);
    int status = 0;
    ASSERT_EQ(::waitpid(held, &status, WUNTRACED), held);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the first export ended before its commit";
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    tallymar::platform::AtomicFile::CommitSteps told;
    told.waiting = [out = channel[1]] {
      if (::write(out, "w", 1) != 1) ::_exit(5);
    };
    const pid_t later = exportWorkbookInChild(second, folder / c.name, c.split, told);
    ::close(channel[1]);
    // One byte when the second waits for the place; none when it ended without.
    char said = 0;
    const bool waited = ::read(channel[0], &said, 1) == 1;
    ::close(channel[0]);
    EXPECT_TRUE(waited);
    ::kill(held, SIGCONT);
    ASSERT_EQ(::waitpid(held, &status, 0), held);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(::waitpid(later, &status, 0), later);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> shown;
    for (const fs::path& file : filesIn(folder)) {
      shown.push_back(file.filename().string());
      EXPECT_EQ(exportIn(file), "export two") << file;
    }
    EXPECT_EQ(shown, c.shown);
  }
}

namespace {

// Runs `body` (a conversion: its exit code) in a child and gathers its stderr, as
// runInChild does (`out` its exit code, `err` what it wrote).
ProgramResult conversionInChild(const std::function<int()>& body, const std::function<void()>& whileStopped = {}) {
  ProgramResult run = runInChild(
      [&](int out) {
        ::dup2(out, STDERR_FILENO);
        return body();
      },
      whileStopped);
  run.err = std::move(run.out);
  run.out.clear();
  return run;
}

// What a child ends with where the machine lets it make no such file system or mark.
constexpr int kCannot = 77;

std::string lastLine(const std::string& text) {
  const std::vector<std::string> lines = tallymar::split(tallymar::trim(text), "\n");
  return lines.empty() ? std::string() : lines.back();
}

}  // namespace

// Whether `folder` may no longer be changed (`shut`) or may again: made immutable
// for root (whom permissions do not stop), made read only for another user. False
// where the file system keeps no such mark.
bool shutFolder(const fs::path& folder, bool shut) {
  if (::geteuid() != 0) {
    std::error_code ec;
    fs::permissions(folder, shut ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all, ec);
    return !ec;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = shut ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// The run's last step, once its output is in place, lets the previous data set go in
// the data folder the run began in. Renamed by then (the run held there meanwhile),
// the run ends well and the folder, under any name, keeps what the run made: never
// the previous data set given back at the next start. A folder that refuses it (no
// longer to be changed by then) fails the run, which says so: the output is
// written, the previous data set kept. Moved to another file system by then (copied
// with the previous data set still aside in it, then removed), it fails the run too,
// which says so, and the copy gives the previous data set back at its next start.
TEST_F(CommandLineTest, TheLastStepOfARunFollowsItsDataFolderOrSaysWhyNot) {
  const fs::path folder = home() / "data", moved = home() / "moved";
  RIVIruFUNCT::fappDATA = folder;
  const fs::path input = copyOf(fixture("camt/statement.xml"), "in.xml"), output = outputPath("out.xlsx");
  enum class How { Renamed, Shut, MovedAcross };
  const struct Case {
    const char* label;
    How how;
  } cases[] = {{"renamed", How::Renamed}, {"no longer to be changed", How::Shut},
               {"moved to another file system", How::MovedAcross}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder);
    fs::remove_all(moved);
    fs::remove(output);
    fs::create_directories(folder);
    markDataSet();
    const std::vector<std::string> arguments = {input.string(), "-e", "EXCEL", "-o", output.string()};
    const ProgramResult run = conversionInChild(
        [&] {
          tallymar::platform::AtomicFile::CommitSteps steps;
          // The workbook is in its place: the run's last step comes next.
          steps.placed = [&](size_t placed) {
            if (placed != 1) return;
            if (c.how == How::Renamed) {
              ::raise(SIGSTOP);
            } else if (c.how == How::MovedAcross) {
              fs::copy(folder, moved, fs::copy_options::recursive);
              fs::remove_all(folder);
            } else if (!shutFolder(folder, true)) {
              ::_exit(kCannot);
            }
          };
          tallymar::platform::AtomicFile::setCommitStepsForTesting(steps);
          ErrorModule::ResetERROR();
          return Hoofdscherm::CommandlineExecute(arguments);
        },
        c.how == How::Renamed ? [&] { fs::rename(folder, moved); } : std::function<void()>());
    if (c.how == How::Shut) shutFolder(folder, false);
    if (run.exitCode == kCannot) {
      std::cout << "this file system keeps no folder from changes: not checked\n";
      continue;
    }
    EXPECT_TRUE(fs::exists(output));
    if (c.how == How::Shut) {
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_EQ(lastLine(run.err), "tallymar: " + output.string() +
                                       " is written, but the data set it was written from could not replace the "
                                       "previous one in the data folder " +
                                       folder.string() + ": " + std::strerror(::geteuid() == 0 ? EPERM : EACCES) +
                                       "; the previous data set is kept")
          << run.err;
      EXPECT_NE(run.err.find("de nieuwe gegevens konden de vorige niet vervangen / the new data set could not replace "
                             "the previous one"),
                std::string::npos)
          << run.err;
    } else if (c.how == How::MovedAcross) {
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_EQ(lastLine(run.err), "tallymar: " + output.string() + " is written, but the data folder " +
                                       folder.string() +
                                       " was removed or moved to another file system before the run ended: the data "
                                       "set it was written from is not kept")
          << run.err;
      EXPECT_NE(run.err.find("the data folder was removed or moved to another file system: " + folder.string()),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(folder));
      EXPECT_EQ(filesIn(moved), (std::vector<fs::path>{moved / "data.prev.sqlite", moved / "data.sqlite"}));
      fs::rename(moved, folder);
    } else {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.err.find("tallymar:"), std::string::npos) << run.err;
      EXPECT_EQ(filesIn(moved), std::vector<fs::path>{moved / "data.sqlite"});
      fs::rename(moved, folder);
    }
    // The next start.
    tallymar::jobs::RecoverInterruptedRun();
    const bool kept = c.how != How::Renamed;
    EXPECT_EQ(marks(), kept ? "1" : "0");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), kept ? "1" : "5");
  }
}

// The data folder renamed while the import reads its file, or as the run begins
// (putting back what a killed run left), as the fresh data set is begun or once the
// previous one is aside: the run's last line names the folder and where it went,
// not the input, which is whole; no folder is made again under its old name, which
// holds the data set it held before.
TEST_F(CommandLineTest, ADataFolderRenamedWhileTheInputIsReadIsWhatTheRunNames) {
  using tallymar::jobs::SwapStep;
  const fs::path folder = home() / "data", moved = home() / "moved";
  RIVIruFUNCT::fappDATA = folder;
  const fs::path input = copyOf(fixture("mt940/ing.sta"), "in.sta"), output = outputPath("out.940");
  const std::string renamed = "tallymar: the data folder " + folder.string() + " was renamed or moved to " + moved.string();
  const struct Case {
    const char* label;
    std::optional<SwapStep> step;  // where the folder is renamed, if not as the input is read
    std::string lastLine;
  } cases[] = {
      {"as the input is read", std::nullopt, renamed + " while the import ran; nothing written"},
      {"as the run begins", SwapStep::Recovering, renamed + " as the run began; nothing read or written"},
      {"as the fresh data set is begun", SwapStep::Beginning, renamed + " while the import ran; nothing written"},
      {"once the previous data set is aside", SwapStep::Aside, renamed + " while the import ran; nothing written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder);
    fs::remove_all(moved);
    fs::create_directories(folder);
    markDataSet();
    const std::string before = readFile(folder / "data.sqlite");
    tallymar::jobs::FormatRegistry table = tallymar::jobs::StandardFormats();
    const tallymar::ReadFunction reader = table.find(codes::kMt940)->read;
    table.find(codes::kMt940)->read = [&](const fs::path& file, tallymar::StatementSink& sink,
                                          const tallymar::Job& job) {
      const tallymar::Status status = reader(file, sink, job);
      if (!c.step) fs::rename(folder, moved);
      return status;
    };
    const std::vector<std::string> arguments = {input.string(), "-e", "MT940", "-o", output.string()};
    const ProgramResult run = conversionInChild([&] {
      tallymar::jobs::SetSwapStepsForTesting([&](SwapStep step) {
        if (step == c.step) fs::rename(folder, moved);
      });
      ErrorModule::ResetERROR();
      return tallymar::jobs::RunCommandLine(arguments, table);
    });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(lastLine(run.err), c.lastLine) << run.err;
    EXPECT_EQ(run.err.find("Databasefout"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(folder)) << "a folder made again under the data folder's name";
    EXPECT_EQ(filesIn(moved), std::vector<fs::path>{moved / "data.sqlite"});
    EXPECT_TRUE(readFile(moved / "data.sqlite") == before);
  }
}

// A data folder that cannot be made (a file on its path; read only; not permitted,
// for a user other than root) ends the run naming the folder and why, not as a
// folder that is missing.
TEST_F(CommandLineTest, ADataFolderThatCannotBeMadeIsNamedWithWhy) {
  const fs::path input = copyOf(fixture("mt940/ing.sta"), "in.sta");
  const fs::path output = home() / "elsewhere" / "out.940";
  fs::create_directories(output.parent_path());
  writeFile(home() / "a file", "not a folder");
  const fs::path readOnly = home() / "read only", closed = home() / "closed";
  fs::create_directories(readOnly);
  fs::create_directories(closed);
  const bool root = ::geteuid() == 0;
  const std::vector<std::string> conversion = {tallymarExe().string(), input.string(), "-e", "MT940", "-o",
                                               output.string()};
  const struct Case {
    const char* label;
    fs::path folder;
    std::vector<std::string> prefix;  // what the program runs under
    int cause;
  } cases[] = {
      {"a file on its path", home() / "a file" / "Tallymar", {}, ENOTDIR},
      // A read-only mount of the run's own.
      {"read only",
       readOnly / "Tallymar",
       {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
        "mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" \"$0\" || exit 77; exec \"$@\"",
        readOnly.string()},
       EROFS},
      // Root may make it anywhere: the run is another user's.
      {"not permitted", closed / "Tallymar", {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
       EACCES},
  };
  fs::permissions(home(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> command = root ? c.prefix : std::vector<std::string>{};
    if (!root && c.cause == EROFS) continue;
    if (!root && c.cause == EACCES) fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
    if (!command.empty() && !fs::exists(command.front())) continue;
    command.insert(command.end(), conversion.begin(), conversion.end());
    const ProgramResult r = runProgram(command, {{"TALLYMAR_HOME", c.folder.string()}});
    if (!root) fs::permissions(closed, fs::perms::owner_all);
    if (r.exitCode == kCannot) {
      std::cout << "no read-only mount can be made on this machine: not checked\n";
      continue;
    }
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(lastLine(r.err),
              "tallymar: the data folder " + c.folder.string() + " cannot be made: " + std::strerror(c.cause))
        << r.err;
    EXPECT_FALSE(fs::exists(c.folder));
    EXPECT_FALSE(fs::exists(output));
  }
}
