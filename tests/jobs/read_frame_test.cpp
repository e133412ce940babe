// The read frame around a format's reading: a file is kept whole with its counts
// and messages, or not at all; a failure is reported once, with what the reader
// knew of it; the job window is told the end once, however it ends.
#include "jobs/read_frame.h"

#include <string>

#include "store/database/db.h"
#include "store/dataset/statement_tally.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/test_support.h"

using namespace tallymar::test;
namespace rows = tallymar::rows;

namespace {

enum class End { Done, Cancel, Refuse, Raise };

// A format that stores one entry of two rows and a balance, names an account and
// two messages, then ends as `end` says.
tallymar::Format fakeFormat(End end) {
  tallymar::Format format;
  format.code = "10";
  format.read = [end](const fs::path&, tallymar::StatementSink& sink, const tallymar::Job&) {
    const int64_t number = sink.entry();
    rows::TransactionRow row;
    row.put(rows::tx::NTRYcount, std::to_string(number));
    row.put(rows::tx::StmtIBAN, "NL91ABNA0417164300");
    row.put(rows::tx::Amt, "1.50");
    sink.row(row);
    sink.row(row);
    tallymar::StatementBalance balance;
    balance.account = "NL91ABNA0417164300";
    balance.type = "CLBD";
    sink.balance(balance);
    sink.account("NL91ABNA0417164300");
    sink.note("kept note");
    sink.tell("told note");
    switch (end) {
      case End::Done: return tallymar::Status::Done;
      case End::Cancel: return tallymar::Status::Cancelled;
      case End::Refuse: {
        tallymar::Outcome failed = tallymar::Outcome::Failed("refused here");
        failed.details = {"the bytes around it"};
        failed.hint = "fix the file";
        throw tallymar::Failure(failed);
      }
      case End::Raise: throw std::runtime_error("odd");
    }
    return tallymar::Status::Done;
  };
  return format;
}

class ReadFrameTest : public StoreTest {};

TEST_F(ReadFrameTest, AFileIsKeptWholeOrNotAtAll) {
  struct Case {
    End end;
    tallymar::Status status;
    const char* report;  // what the error report must hold ("" nothing)
  };
  const Case cases[] = {
      {End::Done, tallymar::Status::Done, ""},
      {End::Cancel, tallymar::Status::Cancelled, ""},
      {End::Refuse, tallymar::Status::Failed, "refused here"},
      {End::Raise, tallymar::Status::Failed, "odd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    const fs::path data = FreshDataSetForReading(home());
    ErrorModule::sErrorData = std::vector<std::string>();
    ErrorModule::bIsError = false;
    const fs::path input = homeFile("statement.txt", "anything");
    tallymar::Job job = ProgramJobReading(input);
    job.dataSet = data;
    const tallymar::Outcome outcome = tallymar::jobs::ReadFile(fakeFormat(c.end), job);
    EXPECT_EQ(outcome.status, c.status) << outcome.message;
    EXPECT_TRUE(tallymar::CurrentJob().isFinished());
    const bool kept = c.status == tallymar::Status::Done;
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions", data), kept ? "2" : "0");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen", data), kept ? "1" : "0");
    EXPECT_EQ(tallymar::CurrentJob().run().iNTRYcount, kept ? 1 : 0);
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, kept ? 2 : 0);
    EXPECT_EQ(tallymar::CurrentJob().run().sIBANread.size(), kept ? 1u : 0u);
    const std::string messages = tallymar::CurrentJob().messages();
    EXPECT_EQ(messages.find("kept note") != std::string::npos, kept);
    // What a reader says of its refusal is told however the file ends.
    EXPECT_NE(messages.find("told note"), std::string::npos);
    EXPECT_EQ(ErrorModule::bIsError, c.status == tallymar::Status::Failed);
    if (*c.report) {
      EXPECT_TRUE(errorReportHas(c.report));
    }
    if (c.end == End::Refuse) {
      EXPECT_TRUE(errorReportHas("the bytes around it"));
      EXPECT_TRUE(errorReportHas("fix the file"));
      // One block: the message stands in the report once.
      int blocks = 0;
      for (const std::string& row : ErrorModule::Rows())
        if (row.find("refused here") != std::string::npos) ++blocks;
      EXPECT_EQ(blocks, 1);
    }
  }
}

// What the caller does before the commit goes with the file: its change and its
// messages (after the reader's) are kept when the file is, and neither when it
// ends otherwise, the reader's rows taken back with them.
TEST_F(ReadFrameTest, WhatTheCallerDoesBeforeTheCommitGoesWithTheFile) {
  for (const tallymar::Status end : {tallymar::Status::Done, tallymar::Status::Failed, tallymar::Status::Cancelled}) {
    SCOPED_TRACE(static_cast<int>(end));
    const fs::path data = FreshDataSetForReading(home());
    tallymar::CurrentJob().keepNotes(0);
    tallymar::Job job = ProgramJobReading(homeFile("statement.txt", "anything"));
    job.dataSet = data;
    size_t statements = 0;
    std::vector<std::string>* checked = nullptr;
    tallymar::jobs::FileChecks checks;
    checks.beforeRead = [&](tallymar::db::Connection&, tallymar::StatementTally& tally,
                            std::vector<std::string>& notes) {
      tally.onFinished([&statements](tallymar::StatementTally::Statement&) { ++statements; });
      checked = &notes;
    };
    checks.beforeCommit = [&](tallymar::db::Connection& db) {
      EXPECT_EQ(statements, 1u);  // every row was stored and its statement finished before
      db.execute("DELETE FROM Transactions WHERE rowid = (SELECT MIN(rowid) FROM Transactions)");
      checked->push_back("checked note");
      return end == tallymar::Status::Done     ? tallymar::Outcome::Done()
             : end == tallymar::Status::Failed ? tallymar::Outcome::Failed("check failed")
                                               : tallymar::Outcome::Cancelled();
    };
    const tallymar::Outcome outcome = tallymar::jobs::ReadFile(fakeFormat(End::Done), job, checks);
    EXPECT_EQ(outcome.status, end);
    const bool kept = end == tallymar::Status::Done;
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions", data), kept ? "1" : "0");
    EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Balansen", data), kept ? "1" : "0");
    EXPECT_EQ(tallymar::CurrentJob().messages(), kept ? "told note\nkept note\nchecked note" : "told note");
    EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, kept ? 2 : 0);
  }
}

// Every row and balance carries the name of the file it was read from, whatever
// its reader put there; a balance keeps what its reader gave, a value not given
// stored as NULL even where the balance before it had one.
TEST_F(ReadFrameTest, TheSinkNamesTheFileAndStoresABalanceAsGiven) {
  using Direction = tallymar::StatementBalance::Direction;
  tallymar::Format format;
  format.code = "10";
  format.read = [](const fs::path&, tallymar::StatementSink& sink, const tallymar::Job&) {
    rows::TransactionRow row;
    row.put(rows::tx::NTRYcount, std::to_string(sink.entry()));
    row.put(rows::tx::FileName, "elsewhere.txt");
    sink.row(row);
    tallymar::StatementBalance full;
    full.account = "NL91ABNA0417164300";
    full.id = "ST-1";
    full.sequence = "1";
    full.type = "OPBD";
    full.amount = "10.00";
    full.direction = Direction::Debit;
    full.date = "2024-03-01";
    full.currency = "EUR";
    sink.balance(full);
    tallymar::StatementBalance sparse;
    sparse.type = "CLBD";
    sparse.currency = "";
    sparse.direction = Direction::Credit;
    sink.balance(sparse);
    sink.balance(tallymar::StatementBalance());
    return tallymar::Status::Done;
  };
  const fs::path data = FreshDataSetForReading(home());
  tallymar::Job job = ProgramJobReading(homeFile("statement.txt", "anything"));
  job.dataSet = data;
  ASSERT_TRUE(tallymar::jobs::ReadFile(format, job).done());
  EXPECT_EQ(queryValue("SELECT FileName FROM Transactions", data), "statement.txt");
  EXPECT_EQ(query("SELECT quote(StmtIBAN), quote(StmtId), quote(StmtElctrncSeqNb), quote(Tp), quote(Amt), "
                  "quote(CdtDbtInd), quote(Dt), quote(Ccy), FileName FROM Balansen ORDER BY rowid",
                  data),
            (std::vector<std::vector<std::string>>{
                {"'NL91ABNA0417164300'", "'ST-1'", "'1'", "'OPBD'", "10.0", "'DBIT'", "'2024-03-01'", "'EUR'",
                 "statement.txt"},
                {"NULL", "NULL", "NULL", "'CLBD'", "NULL", "'CRDT'", "NULL", "''", "statement.txt"},
                {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "statement.txt"},
            }));
}

TEST_F(ReadFrameTest, AFileThatIsNotThereOrADataSetThatIsNotFailsWithoutRows) {
  const fs::path data = FreshDataSetForReading(home());
  tallymar::Job missing = ProgramJobReading(home() / "absent.txt");
  missing.dataSet = data;
  EXPECT_TRUE(tallymar::jobs::ReadFile(fakeFormat(End::Done), missing).failed());
  tallymar::Job noData = ProgramJobReading(homeFile("statement.txt", "anything"));
  noData.dataSet = home() / "no" / "data.sqlite";
  const tallymar::Outcome outcome = tallymar::jobs::ReadFile(fakeFormat(End::Done), noData);
  EXPECT_TRUE(outcome.failed());
  EXPECT_NE(outcome.message.find("Can't connect to database"), std::string::npos) << outcome.message;
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions", data), "0");
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 0);
}

// A file may name thousands of its entries: its messages outgrow what is kept in
// memory and wait in a scratch file until the file is kept. They reach the job
// whole and in order, after those of the files before, and the checks' after
// them; a file that fails takes its messages and its scratch file with it.
TEST_F(ReadFrameTest, AFilesManyMessagesReachTheJobWholeOrNotAtAll) {
  const TempDir scratch;
  const TemporaryFolderIs temporary(scratch.path());
  const fs::path data = FreshDataSetForReading(home());
  tallymar::CurrentJob().keepNotes(0);
  auto manyNotes = [](const std::string& file, bool refuse) {
    tallymar::Format format;
    format.code = "10";
    format.read = [file, refuse](const fs::path&, tallymar::StatementSink& sink, const tallymar::Job&) {
      for (int i = 0; i < 8000; ++i)
        sink.note(file + " entry " + std::to_string(i) + ": " + std::string(150, static_cast<char>('a' + i % 26)));
      if (refuse) throw tallymar::Failure(tallymar::Outcome::Failed("refused here"));
      return tallymar::Status::Done;
    };
    return format;
  };
  std::vector<std::string> said;
  for (const char* file : {"a", "b"}) {
    tallymar::Job job = ProgramJobReading(homeFile(std::string(file) + ".txt", "anything"));
    job.dataSet = data;
    tallymar::jobs::FileChecks checks;
    checks.beforeRead = [file](tallymar::db::Connection&, tallymar::StatementTally&, std::vector<std::string>& notes) {
      notes.push_back(std::string("checked ") + file);
    };
    const tallymar::Outcome outcome = tallymar::jobs::ReadFile(manyNotes(file, false), job, checks);
    ASSERT_TRUE(outcome.done()) << outcome.message;
    for (int i = 0; i < 8000; ++i)
      said.push_back(file + std::string(" entry ") + std::to_string(i) + ": " +
                     std::string(150, static_cast<char>('a' + i % 26)));
    said.push_back(std::string("checked ") + file);
    EXPECT_EQ(OpenFilesIn(scratch.path()).size(), 1u) << "the job's file only";
  }
  tallymar::Job job = ProgramJobReading(homeFile("c.txt", "anything"));
  job.dataSet = data;
  EXPECT_TRUE(tallymar::jobs::ReadFile(manyNotes("c", true), job).failed());
  EXPECT_EQ(OpenFilesIn(scratch.path()).size(), 1u) << "the failed file's messages are gone";
  const std::vector<std::string> notes = tallymar::CurrentJob().notes();
  ASSERT_EQ(notes.size(), said.size());
  for (size_t i = 0; i < said.size(); ++i) ASSERT_EQ(notes[i], said[i]) << "note " << i;
  tallymar::CurrentJob().keepNotes(0);
  EXPECT_TRUE(OpenFilesIn(scratch.path()).empty());
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

}  // namespace
