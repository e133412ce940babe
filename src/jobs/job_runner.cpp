#include "jobs/job_runner.h"

#include <algorithm>
#include <functional>
#include <map>
#include <system_error>
#include <vector>

#include "jobs/format_detection.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/not_available.h"
#include "store/text_helpers.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

namespace {

void reportNotSupported(const std::string& name) {
  ErrorModule::bIsError = true;
  ErrorModule::AddERRORrow("FORMAAT NOG NIET ONDERSTEUND / FORMAT NOT SUPPORTED YET");
  ErrorModule::AddERRORrow("Bestandsnaam        : " + name);
  ErrorModule::AddERRORrow("");
}

// Calls a reader or writer of the job `action` ("READ", "WRITE") for the file
// `name`; what it raises is reported, and the result is true when it raised.
bool callReported(const std::string& action, const std::string& code, const std::string& name,
                  const std::function<void()>& call) {
  try {
    call();
    return false;
  } catch (const tallymar::NotAvailable&) {
    reportNotSupported(name);
  } catch (const std::exception& e) {
    ReportFailure(action, code, name, e.what());
  } catch (...) {
    ReportFailure(action, code, name, "unknown failure");
  }
  return true;
}

// Leaves nothing of a file whose reader failed or was stopped.
void abandonReaderConnection() {
  CAMTMT940::DBbf.rollback();
  CAMTMT940::DBbf.close();
}

// The files an export may write: the target itself and the numbered part files
// beside it ("name_000.XLSX"). What appeared or changed while the writer ran is
// removed again when the export is cancelled or fails.
class OutputGuard {
 public:
  explicit OutputGuard(const fs::path& target) : target_(target) {
    if (target_.empty()) return;
    stem_ = target_.stem().string();
    before_ = scan();
  }

  void removeNewOutput() {
    if (target_.empty()) return;
    for (const auto& [name, seen] : scan()) {
      auto it = before_.find(name);
      if (it == before_.end() || it->second != seen) {
        std::error_code ec;
        fs::remove(folder() / name, ec);
      }
    }
  }

 private:
  using Seen = std::pair<fs::file_time_type, uintmax_t>;

  fs::path folder() const { return target_.has_parent_path() ? target_.parent_path() : fs::path("."); }

  bool belongs(const std::string& name) const {
    return name == target_.filename().string() || (name.size() > stem_.size() + 1 && name.starts_with(stem_ + "_"));
  }

  std::map<std::string, Seen> scan() const {
    std::map<std::string, Seen> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (!belongs(name)) continue;
      std::error_code e1, e2;
      if (!it->is_regular_file(e1)) continue;
      found[name] = {it->last_write_time(e1), it->file_size(e2)};
    }
    return found;
  }

  fs::path target_;
  std::string stem_;
  std::map<std::string, Seen> before_;
};

}  // namespace

void ReportFailure(const std::string& action, const std::string& code, const std::string& name,
                   const std::string& message) {
  ErrorModule::bIsError = true;
  ErrorModule::AddERRORrow(action + ", BANKTYPE : " + code);
  ErrorModule::AddERRORrow("");
  ErrorModule::AddERRORrow("Bestandnaam / filename  : " + name);
  ErrorModule::AddERRORrow("Fout / error            : " + message);
  ErrorModule::AddERRORrow(std::string(78, '-'));
}

size_t ErrorRowCount() {
  return ErrorModule::sErrorData.with([](const std::vector<std::string>& rows) { return rows.size(); });
}

FileRead ReadOneFile(const DispatchTable& table, CAMTMT940class& facade, const fs::path& file,
                     const std::string& code) {
  const std::string name = file.filename().string();
  const ReaderEntry* reader = table.reader(code);
  if (!reader || !reader->read) {
    reportNotSupported(name);
    return FileRead::Failed;
  }
  CAMTMT940::bBANKklaar = false;
  CAMTMT940::sBANKstatus = std::string("START");
  facade.fFile = file;
  const size_t rowsBefore = ErrorRowCount();
  const bool threw = callReported("READ", code, name, [&] { reader->read(facade, file); });
  const bool cancelled = CAMTMT940::bCancel;
  const bool failed = threw || ErrorRowCount() > rowsBefore;
  if (cancelled || failed) abandonReaderConnection();
  if (cancelled) return FileRead::Cancelled;
  return failed ? FileRead::Failed : FileRead::Read;
}

void ResetImportCounters() {
  CAMTMT940::sIBANread.clear();
  CAMTMT940::iNTRYcount = 0;
  CAMTMT940::iDETAILcount = 0;
  CAMTMT940::iStoreDetailCount = 0;
}

bool CreateFreshDataSet(CAMTMT940class& facade) {
  CAMTMT940::fDATAdb = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  fs::remove(CAMTMT940::fDATAdb.get(), ec);
  facade.fDatabase = CAMTMT940::fDATAdb.get();
  facade.CreateDatabase();
  if (facade.sCreateError.empty()) return true;
  ErrorModule::bIsError = true;
  ErrorModule::AddERRORrow(facade.sCreateError);
  return false;
}

void RecordFile(int64_t index, const fs::path& file, const std::string& kind) {
  int64_t rows = CAMTMT940::iDETAILcount - CAMTMT940::iStoreDetailCount;
  CAMTMT940::SetBANKalgemeen("FILE" + tallymar::zeroPad(index, 3),
                             file.filename().string() + "|" + kind + "|" + std::to_string(rows));
  CAMTMT940::iStoreDetailCount = CAMTMT940::iDETAILcount.load();
}

JobRunner::JobRunner(const DispatchTable& table) : table_(table) {}

void JobRunner::startProgress() {
  if (progressStarted_) progressStarted_();
}

JobEnd JobRunner::Run() {
  const std::string action = CAMTMT940::sBANKactie.get();
  if (tallymar::textEqualsIgnoreCase(action, "READ")) return Import();
  if (tallymar::textEqualsIgnoreCase(action, "WRITE")) return Export();
  return JobEnd::Completed;
}

JobEnd JobRunner::Import() {
  using namespace CAMTMT940;
  ResetImportCounters();
  sERROR = std::string();

  std::vector<fs::path> files = fBankFiles.get();
  iBANKfileCount = static_cast<int64_t>(files.size());
  std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return tallymar::toLowerText(a.filename().string()) < tallymar::toLowerText(b.filename().string());
  });
  fBankFiles = files;

  auto cancelled = [] {
    abandonReaderConnection();
    std::error_code ec;
    fs::remove(RIVIruFUNCT::DataSetFile(), ec);
    return JobEnd::Cancelled;
  };

  CAMTMT940class facade;
  bool prepared = false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (bCancel) return cancelled();
    const fs::path& file = files[i];
    std::error_code ec;
    if (fs::is_directory(file, ec)) continue;

    const std::string code = sGetTypeBank(static_cast<int64_t>(i));
    sBANKtype = code;
    iBANKfileCurrent = static_cast<int64_t>(i) + 1;

    // A fresh data set at the first file; a single file that is not a statement
    // leaves the existing one alone.
    if (!prepared && (files.size() > 1 || code != "00")) {
      prepared = true;
      if (!CreateFreshDataSet(facade)) {
        ErrorModule::AddERRORrow("");
        return JobEnd::Failed;
      }
      startProgress();
    }

    if (code == "00") {
      ErrorModule::bIsError = true;
      ErrorModule::AddERRORrow("Niet herkend als bankbestand en genegeerd: " + file.filename().string());
      continue;
    }
    switch (ReadOneFile(table_, facade, file, code)) {
      case FileRead::Cancelled: return cancelled();
      case FileRead::Failed: return JobEnd::Failed;
      case FileRead::Read: break;
    }
    RecordFile(static_cast<int64_t>(i), file, table_.reader(code)->kind);
  }
  iFileCount = static_cast<int64_t>(files.size());
  if (iDETAILcount > 0) GeneriekeData();
  return JobEnd::Completed;
}

OutputWrite WriteOneOutput(const DispatchTable& table, CAMTMT940class& facade, const std::string& code,
                           const fs::path& target) {
  const std::string name = target.filename().string();
  const WriteFunction* writer = table.writer(code);
  if (!writer || !*writer) {
    reportNotSupported(name);
    return OutputWrite::Failed;
  }
  CAMTMT940::bBANKklaar = false;
  OutputGuard output(target);
  const size_t rowsBefore = ErrorRowCount();
  const bool threw = callReported("WRITE", code, name, [&] { (*writer)(facade); });
  if (CAMTMT940::bCancel) {
    output.removeNewOutput();
    return OutputWrite::Cancelled;
  }
  if (threw) {
    output.removeNewOutput();
    return OutputWrite::Failed;
  }
  return ErrorRowCount() > rowsBefore ? OutputWrite::Failed : OutputWrite::Written;
}

JobEnd JobRunner::Export() {
  CAMTMT940class facade;
  startProgress();
  std::vector<fs::path> files = CAMTMT940::fBankFiles.get();
  const fs::path target = files.empty() ? fs::path() : files.front();
  switch (WriteOneOutput(table_, facade, CAMTMT940::sBANKtype.get(), target)) {
    case OutputWrite::Written: return JobEnd::Completed;
    case OutputWrite::Cancelled: return JobEnd::Cancelled;
    case OutputWrite::Failed: break;
  }
  return JobEnd::Failed;
}

void JobWorker::start(std::function<void()> progressStarted) {
  wait();
  CAMTMT940::bCancel = false;
  runner_.setProgressStarted(std::move(progressStarted));
  state_ = WorkerState::Running;
  thread_ = std::thread([this] {
    JobEnd end = JobEnd::Failed;
    try {
      end = runner_.Run();
    } catch (const std::exception& e) {
      // Nothing may end the worker unseen: what the runner itself did not expect
      // is reported like a reader's failure.
      ReportFailure(CAMTMT940::sBANKactie.get(), CAMTMT940::sBANKtype.get(), "", e.what());
    } catch (...) {
      ReportFailure(CAMTMT940::sBANKactie.get(), CAMTMT940::sBANKtype.get(), "", "unknown failure");
    }
    result_ = end;
    state_ = end == JobEnd::Completed ? WorkerState::Finished : WorkerState::Stopped;
  });
}

void JobWorker::cancel() {
  if (thread_.joinable() && state_ == WorkerState::Running) CAMTMT940::bCancel = true;
  wait();
}

void JobWorker::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace tallymar::jobs
