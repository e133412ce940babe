/*
 * Keeps the live state of a job and finds the context that belongs to the calling thread. The
 * job's thread stores counters as atomics and texts under the mutex, so a display on another
 * thread can read both while the job runs. RunningJob installs a context for its thread,
 * CurrentJob finds it or falls back to a shared idle one, and ProgramStateJob fills a job value
 * that points to it.
 */
#include "store/job/job_context.h"

#include <utility>

#include <string_view>
#include <vector>

#include "store/program/modules.h"

namespace tallymar {

namespace {
// The job running on this thread, where one was installed.
thread_local JobContext* t_running = nullptr;
}  // namespace

JobContext::JobContext() : cancel_(&CAMTMT940::bCancel) {}

// The cancel token is left alone, so a job that was cancelled still counts as cancelled
// afterwards. The values are cleared one by one, not as a single step for a display reading
// meanwhile.
void JobContext::reset() const {
  current_ = 0;
  total_ = 0;
  fileBytes_ = 0;
  bytesTaken_ = 0;
  fileNumber_ = 0;
  fileCount_ = 0;
  finished_ = false;
  refusals_->clear();
  run_ = RunTotals();
  std::lock_guard<std::mutex> lock(mutex_);
  phase_.clear();
  format_.clear();
  notes_.clear();
}

void JobContext::phase(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  phase_ = name;
}

std::string JobContext::phase() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return phase_;
}

void JobContext::progress(int64_t current) const { current_ = current; }

void JobContext::total(int64_t rows) const { total_ = rows; }

int64_t JobContext::advance() const { return ++current_; }

int64_t JobContext::current() const { return current_.load(); }

int64_t JobContext::announced() const { return total_.load(); }

void JobContext::fileSize(int64_t bytes) const {
  // Zeroed before the new size is stored, so a display that has seen the new size cannot then read
  // the previous file's byte count.
  bytesTaken_ = 0;
  fileBytes_ = bytes;
}

void JobContext::bytesRead(int64_t bytes) const { bytesTaken_ = bytes; }

void JobContext::file(int64_t number, int64_t count, const std::string& code) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = code;
  }
  fileCount_ = count;
  // Stored last: whoever sees the new number finds the format and count of that file already in
  // place.
  fileNumber_ = number;
}

std::string JobContext::format() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return format_;
}

void JobContext::note(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  notes_.add(text);
}

void JobContext::takeNotes(NoteList&& notes) const {
  std::lock_guard<std::mutex> lock(mutex_);
  notes_.append(std::move(notes));
}

std::vector<std::string> JobContext::notes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> all;
  all.reserve(notes_.size());
  notes_.forEach([&](std::string_view note) { all.emplace_back(note); });
  return all;
}

namespace {

// The notes joined, each on a line of its own, handed to `put` piece by piece.
template <class Put>
void joinNotes(const NoteList& notes, Put put) {
  bool any = false;  // a character was handed over, the last one `last`
  char last = 0;
  notes.forEach([&](std::string_view note) {
    // A line end goes in only where the text so far lacks one: "a", "b\n", "c" become "a\nb\nc".
    // An empty note adds no blank line.
    if (any && last != '\n') {
      put(std::string_view("\n"));
      last = '\n';
    }
    put(note);
    if (!note.empty()) {
      any = true;
      last = note.back();
    }
  });
}

}  // namespace

size_t JobContext::noteCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notes_.size();
}

std::string JobContext::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string all;
  joinNotes(notes_, [&](std::string_view piece) { all += piece; });
  return all;
}

bool JobContext::hasMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notes_.anyText();
}

void JobContext::writeMessages(std::FILE* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  bool any = false, ended = false;  // ended: a NUL met, where "%s" stops
  joinNotes(notes_, [&](std::string_view piece) {
    // Pieces after a NUL are dropped, but the closing line end below is still written.
    if (ended || piece.empty()) return;
    any = true;
    const size_t nul = piece.find('\0');
    if (nul != std::string_view::npos) {
      piece = piece.substr(0, nul);
      ended = true;
    }
    std::fwrite(piece.data(), 1, piece.size(), out);
  });
  if (any) std::fputc('\n', out);
}

// Pairs with noteCount(): take the count before a file starts, and pass it here to drop what that
// file added.
void JobContext::keepNotes(size_t count) const {
  std::lock_guard<std::mutex> lock(mutex_);
  notes_.keep(count);
}

std::string JobContext::text(int64_t number) const { return RIVIruFUNCT::Tekst(number); }

JobContext& CurrentJob() {
  // The pointer is per thread: a helper thread started by a job gets the idle context unless it
  // has a RunningJob of its own.
  if (t_running) return *t_running;
  // Outside a job the engine records refused writes in its idle record: this
  // context's, so that clearing this context clears that record too.
  static JobContext& idle = []() -> JobContext& {
    static JobContext context;
    context.refusals_ = &db::IdleWriteRefusals();
    return context;
  }();
  return idle;
}

// The earlier context is remembered, so these may nest; each must end on the thread that made it,
// in reverse order.
RunningJob::RunningJob(JobContext& job) : before_(t_running), refusals_(job.refusals()) { t_running = &job; }

RunningJob::~RunningJob() { t_running = before_; }

Job ProgramStateJob() {
  // The context is set here by the member's default, CurrentJob(), so a RunningJob has to be in
  // place before this call for the job to carry its context.
  Job job;
  // Works on a local copy of the list, so the emptiness test and front() see the same files; with
  // no files the output stays empty.
  const std::vector<std::filesystem::path> files = CAMTMT940::fBankFiles.get();
  if (!files.empty()) job.output = files.front();
  job.dataSet = RIVIruFUNCT::DataSetFile();
  job.format = CAMTMT940::sBANKtype.get();
  job.bankVariant = RIVIruFUNCT::iBankSELECTED;
  job.byValueDate = RIVIruFUNCT::bUSEvalDT;
  job.scope = ExportScope::inForce();
  job.partSize = RIVIruFUNCT::ISplitSET;
  job.deleteSpecial = CAMTMT940::bDeleteSpecial;
  return job;
}

}  // namespace tallymar
