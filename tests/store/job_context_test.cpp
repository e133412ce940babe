#include "store/job/job_context.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

using tallymar::test::FileSizeLimit;
using tallymar::test::OpenFilesIn;
using tallymar::test::TemporaryFolderIs;
using tallymar::test::TempDir;
namespace fs = std::filesystem;

namespace {

// What writeMessages writes of `job`.
std::string written(const tallymar::JobContext& job) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose);
  if (!out) return "no file to write to";
  job.writeMessages(out.get());
  std::rewind(out.get());
  std::string text;
  for (int ch; (ch = std::fgetc(out.get())) != EOF;) text += static_cast<char>(ch);
  return text;
}

TEST(JobContextTest, NotesAreReadBackOneALineAndOnlyAsManyAsKept) {
  struct Case {
    const char* label;
    std::vector<std::string> notes;
    size_t kept;
    std::string messages;
  } cases[] = {
      {"none", {}, 5, ""},
      {"one", {"2 T373 input.xml"}, 5, "2 T373 input.xml"},
      {"each on its own line", {"a", "b", "c"}, 5, "a\nb\nc"},
      {"a note that ends its line gets no second end", {"a\n", "b"}, 5, "a\nb"},
      {"a note of several lines stays whole", {"a\n\n---\n\nb", "c"}, 5, "a\n\n---\n\nb\nc"},
      {"the notes after those kept go", {"a", "b", "c"}, 1, "a"},
      {"keeping none empties the list", {"a", "b"}, 0, ""},
      {"an empty note adds no line", {"a", "", "b"}, 5, "a\nb"},
      {"empty notes alone are no message", {"", ""}, 5, ""},
      {"an empty note first", {"", "a\n", "", "b"}, 5, "a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::atomic<bool> cancel{false};
    tallymar::JobContext job(cancel);
    for (const std::string& note : c.notes) job.note(note);
    job.keepNotes(c.kept);
    EXPECT_EQ(job.messages(), c.messages);
    EXPECT_EQ(job.notes().size(), std::min(c.kept, c.notes.size()));
    EXPECT_EQ(job.noteCount(), job.notes().size());
    EXPECT_EQ(job.hasMessages(), !c.messages.empty());
    // Written out note by note, as the command line does: the same text and a line end.
    EXPECT_EQ(written(job), c.messages.empty() ? "" : c.messages + "\n");
  }
}

TEST(JobContextTest, ResetForgetsTheLastJob) {
  std::atomic<bool> cancel{false};
  tallymar::JobContext job(cancel);
  job.phase("TRAN");
  job.file(2, 3, "20");
  job.total(9);
  job.progress(4);
  job.advance();
  job.fileSize(100);
  job.bytesRead(60);
  job.finished();
  job.note("line 4: no balance");
  EXPECT_EQ(job.current(), 5);
  EXPECT_EQ(job.bytesTaken(), 60);
  job.reset();
  EXPECT_EQ(job.phase() + "|" + job.format() + "|" + job.messages(), "||");
  EXPECT_EQ((std::vector<int64_t>{job.current(), job.announced(), job.fileNumber(), job.fileCount(), job.fileBytes(),
                                  job.bytesTaken()}),
            std::vector<int64_t>(6, 0));
  EXPECT_FALSE(job.isFinished());
}

// Code without a job in hand reaches the job running on its own thread, and only
// that one: another thread's job and the context outside any job stay untouched.
TEST(JobContextTest, TheCurrentJobIsTheOneRunningOnThisThread) {
  tallymar::JobContext& outside = tallymar::CurrentJob();
  outside.reset();
  std::atomic<bool> cancel{false};
  tallymar::JobContext first(cancel), second(cancel);
  auto work = [](tallymar::JobContext& job, const char* said) {
    tallymar::RunningJob running(job);
    for (int i = 0; i < 1000; ++i) tallymar::CurrentJob().advance();
    tallymar::CurrentJob().note(said);
  };
  std::thread a(work, std::ref(first), "first"), b(work, std::ref(second), "second");
  a.join();
  b.join();
  EXPECT_EQ(first.current(), 1000);
  EXPECT_EQ(first.messages(), "first");
  EXPECT_EQ(second.current(), 1000);
  EXPECT_EQ(second.messages(), "second");
  EXPECT_EQ(outside.current(), 0);
  EXPECT_EQ(outside.messages(), "");
  {
    tallymar::RunningJob running(first);
    EXPECT_EQ(&tallymar::CurrentJob(), &first);
    {
      tallymar::RunningJob inner(second);
      EXPECT_EQ(&tallymar::CurrentJob(), &second);
    }
    EXPECT_EQ(&tallymar::CurrentJob(), &first);
  }
  EXPECT_EQ(&tallymar::CurrentJob(), &outside);
}

// Notes of many lengths, a few of two lines and a few empty (the first one too),
// about 170 bytes each: a couple of thousand of them outgrow what is kept in memory.
std::string noteText(size_t i) {
  if (i % 97 == 0) return "";
  std::string text = "entry " + std::to_string(i) + ": " + std::string(i % 300, static_cast<char>('a' + i % 26));
  if (i % 7 == 0) text += "\nsecond line of " + std::to_string(i);
  return text;
}

void addNotes(const tallymar::JobContext& job, std::vector<std::string>& said, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    said.push_back(noteText(said.size()));
    job.note(said.back());
  }
}

// Every reader of the job's notes gives `said`, in order: the list, the count, the
// joined text, whether there is any, and what the command line writes. A mismatch
// names the first note that differs rather than printing megabytes.
::testing::AssertionResult readsBack(const tallymar::JobContext& job, const std::vector<std::string>& said) {
  const std::vector<std::string> notes = job.notes();
  if (job.noteCount() != said.size() || notes.size() != said.size())
    return ::testing::AssertionFailure() << job.noteCount() << " notes counted and " << notes.size()
                                         << " read back of " << said.size();
  for (size_t i = 0; i < said.size(); ++i)
    if (notes[i] != said[i]) return ::testing::AssertionFailure() << "note " << i << " reads back as " << notes[i];
  // None of these notes ends its own line: the text is the notes that hold any,
  // one a line.
  std::string joined;
  for (const std::string& note : said)
    if (!note.empty()) joined += (joined.empty() ? "" : "\n") + note;
  if (job.messages() != joined) return ::testing::AssertionFailure() << "messages() differs";
  if (job.hasMessages() != !joined.empty()) return ::testing::AssertionFailure() << "hasMessages() is wrong";
  if (written(job) != (joined.empty() ? "" : joined + "\n"))
    return ::testing::AssertionFailure() << "writeMessages() differs";
  return ::testing::AssertionSuccess();
}

// Notes beyond what is kept in memory wait in a scratch file of the temporary
// folder: made only then, owner-only, with no name left in the folder, and gone with
// the notes. Every reader gives them back whole and in order, before and after
// notes are dropped at any place (in the file, in memory) and more added after.
TEST(JobContextTest, NotesPastTheBoundComeBackWholeAndInOrderThroughEveryReader) {
  const TempDir scratch;
  const TemporaryFolderIs temporary(scratch.path());
  std::atomic<bool> cancel{false};
  std::vector<std::string> said;
  {
    tallymar::JobContext job(cancel);
    addNotes(job, said, 1000);
    EXPECT_TRUE(OpenFilesIn(scratch.path()).empty()) << "a short list makes no file";
    EXPECT_TRUE(readsBack(job, said));
    addNotes(job, said, 15000);
    EXPECT_EQ(OpenFilesIn(scratch.path()), std::vector<unsigned>{0600});
    EXPECT_TRUE(fs::is_empty(scratch.path()));
    EXPECT_TRUE(readsBack(job, said));

    const struct Step {
      const char* label;
      size_t kept, added;
    } steps[] = {
        {"dropped in memory", 15990, 0},
        {"dropped in the file, past several writes to it", 8000, 0},
        {"dropped in the file's first write, then more", 1000, 12000},
        {"only the first, empty note kept", 1, 0},
        {"more after it", 1, 9000},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.label);
      said.resize(step.kept);
      job.keepNotes(step.kept);
      addNotes(job, said, step.added);
      EXPECT_TRUE(readsBack(job, said));
    }
    job.keepNotes(0);
    EXPECT_TRUE(OpenFilesIn(scratch.path()).empty()) << "dropped notes leave no file";
    said.clear();
    EXPECT_TRUE(readsBack(job, said));
    addNotes(job, said, 12000);
    EXPECT_EQ(OpenFilesIn(scratch.path()).size(), 1u);
    EXPECT_TRUE(readsBack(job, said));
  }
  EXPECT_TRUE(OpenFilesIn(scratch.path()).empty()) << "the file goes with the job";
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// Where no scratch file can be made (no temporary folder), or it stops taking
// notes (a file-size limit reached half-way through a write), the notes stay in
// memory: none is lost, none is read twice, and dropping some still works.
TEST(JobContextTest, NotesStayInMemoryWhereTheScratchFileCannotBeMadeOrWritten) {
  const TempDir scratch;
  const struct Case {
    const char* label;
    fs::path folder;
    rlim_t fileSizeLimit;  // RLIM_INFINITY: none
    size_t filesOpen;      // while the job holds its notes
  } cases[] = {
      {"no temporary folder", scratch / "missing", RLIM_INFINITY, 0},
      {"a file-size limit", scratch.path(), 1500000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TemporaryFolderIs temporary(c.folder);
    std::atomic<bool> cancel{false};
    tallymar::JobContext job(cancel);
    std::vector<std::string> said;
    {
      const FileSizeLimit limit(c.fileSizeLimit);
      addNotes(job, said, 20000);
    }
    EXPECT_EQ(OpenFilesIn(scratch.path()).size(), c.filesOpen);
    EXPECT_TRUE(readsBack(job, said));
    said.resize(2000);
    job.keepNotes(2000);
    EXPECT_TRUE(readsBack(job, said));
    addNotes(job, said, 3000);
    EXPECT_TRUE(readsBack(job, said));
    job.keepNotes(0);
    EXPECT_TRUE(OpenFilesIn(scratch.path()).empty());
  }
}

}  // namespace
