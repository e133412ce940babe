#include "store/job_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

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
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(out);
    job.writeMessages(out.get());
    std::rewind(out.get());
    std::string written;
    for (int ch; (ch = std::fgetc(out.get())) != EOF;) written += static_cast<char>(ch);
    EXPECT_EQ(written, c.messages.empty() ? "" : c.messages + "\n");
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

}  // namespace
