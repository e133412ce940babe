#include "xlsx/workbook.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#include "platform/files.h"
#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace fs = std::filesystem;

namespace tallymar::xlsx {

namespace {

// libxlsxwriter writes numbers (cell values, column widths) with printf, which
// follows the thread's LC_NUMERIC: under a locale with a decimal comma the file
// would hold "12,5" and be unreadable. Every call that may format a number runs
// under the C locale on this thread only.
class CNumbers {
 public:
  CNumbers() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    previous_ = c ? uselocale(c) : static_cast<locale_t>(nullptr);
  }
  ~CNumbers() {
    if (previous_) uselocale(previous_);
  }
  CNumbers(const CNumbers&) = delete;
  CNumbers& operator=(const CNumbers&) = delete;

 private:
  locale_t previous_;
};

// libxlsxwriter prints its own lines ("[ERROR][packager.c:...]") on the process's
// standard error when a save fails. The program reports the failure itself, in its
// words, so while the library saves its lines go nowhere.
class QuietLibrary {
 public:
  QuietLibrary() : lock_(mutex()) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && sink >= 0) ::dup2(sink, STDERR_FILENO);
    if (sink >= 0) ::close(sink);
  }
  ~QuietLibrary() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietLibrary(const QuietLibrary&) = delete;
  QuietLibrary& operator=(const QuietLibrary&) = delete;

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  std::lock_guard<std::mutex> lock_;
  int saved_ = -1;
};

// The system cause of a failed save of a workbook into `folder`: the library keeps
// no error number of its own, so what errno still says is taken when it names a
// cause a user can act on, else what the limits and the disk show.
int saveCause(int errorNumber, const fs::path& folder) {
  if (errorNumber == EFBIG || errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EACCES ||
      errorNumber == EROFS || errorNumber == EIO)
    return errorNumber;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return EFBIG;
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) == 0 && disk.f_bavail == 0) return ENOSPC;
  return 0;
}

void check(lxw_error rc, const char* what) {
  if (rc != LXW_NO_ERROR) throw Error(std::string(what) + ": " + lxw_strerror(rc), static_cast<int>(rc));
}

}  // namespace

void Worksheet::setColumnWidth(uint16_t first, uint16_t last, double width) {
  CNumbers c;
  check(worksheet_set_column(ws_, first, last, width, nullptr), "column width");
}

void Worksheet::showGridlines(bool show) {
  worksheet_gridlines(ws_, show ? LXW_SHOW_SCREEN_GRIDLINES : LXW_HIDE_ALL_GRIDLINES);
}

void Worksheet::writeString(uint32_t row, uint16_t column, const std::string& text, Format format) {
  CNumbers c;
  check(worksheet_write_string(ws_, row, column, text.c_str(), format.f_), "text cell");
}

void Worksheet::writeNumber(uint32_t row, uint16_t column, double value, Format format) {
  CNumbers c;
  check(worksheet_write_number(ws_, row, column, value, format.f_), "number cell");
}

void Worksheet::writeDate(uint32_t row, uint16_t column, const CivilDate& date, Format format) {
  if (date.year < 1900 || date.year > 9999) throw Error("date cell: year outside 1900-9999", LXW_ERROR_PARAMETER_VALIDATION);
  lxw_datetime dt{};
  dt.year = date.year;
  dt.month = date.month;
  dt.day = date.day;
  CNumbers c;
  check(worksheet_write_datetime(ws_, row, column, &dt, format.f_), "date cell");
}

Workbook::Workbook(fs::path target, WorkbookOptions options)
    : target_(std::move(target)), written_(tallymar::platform::followLinks(target_)) {
  fs::path dir = written_.parent_path();
  if (dir.empty()) dir = ".";
  // The temporary name is reserved (created exclusively) before libxlsxwriter
  // writes to it, so no other file can be overwritten by the save.
  int lastErrno = 0;
  for (int attempt = 0; attempt < 8 && temp_.empty(); ++attempt) {
    fs::path candidate = dir / tallymar::platform::temporaryName();
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      temp_ = candidate;
    } else if (errno != EEXIST) {
      lastErrno = errno;
      break;
    }
  }
  if (temp_.empty())
    throw Error(std::string(lastErrno ? tallymar::platform::writeErrorText(lastErrno) : "no free temporary name") + ": " +
                    target_.string(),
                lastErrno);

  lxw_workbook_options opts{};
  opts.constant_memory = options.constantMemory ? LXW_TRUE : LXW_FALSE;
  // Row data waits in temporary files in the target's own folder rather than in a
  // /tmp that may live in memory.
  tmpdir_ = dir.string();
  opts.tmpdir = tmpdir_.data();
  opts.use_zip64 = LXW_TRUE;
  {
    QuietLibrary quiet;
    wb_ = workbook_new_opt(temp_.c_str(), &opts);
  }
  if (!wb_) {
    discard();
    throw Error("cannot start a workbook: " + target_.string(), LXW_ERROR_MEMORY_MALLOC_FAILED);
  }
}

Workbook::~Workbook() { discard(); }

void Workbook::discard() {
  if (wb_) {
    lxw_workbook_free(wb_);
    wb_ = nullptr;
  }
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
    temp_.clear();
  }
}

Format Workbook::addFormat(const FormatSpec& spec) {
  lxw_format* f = workbook_add_format(wb_);
  if (!f) throw Error("cannot add a format", LXW_ERROR_MEMORY_MALLOC_FAILED);
  switch (spec.align) {
    case Align::General: break;
    case Align::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
    case Align::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
    case Align::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
  }
  if (spec.bold) format_set_bold(f);
  if (!spec.customNumberFormat.empty()) format_set_num_format(f, spec.customNumberFormat.c_str());
  else if (spec.builtinNumberFormat > 0) format_set_num_format_index(f, static_cast<uint8_t>(spec.builtinNumberFormat));
  return Format(f);
}

Worksheet Workbook::addWorksheet(const std::string& name) {
  check(workbook_validate_sheet_name(wb_, name.c_str()), "sheet name");
  lxw_worksheet* ws = workbook_add_worksheet(wb_, name.c_str());
  if (!ws) throw Error("cannot add the sheet " + name, LXW_ERROR_MEMORY_MALLOC_FAILED);
  return Worksheet(ws);
}

void Workbook::save() {
  lxw_error rc;
  int err = 0;
  {
    QuietLibrary quiet;
    CNumbers c;
    errno = 0;
    rc = workbook_close(wb_);  // frees the workbook whatever the outcome
    err = errno;
  }
  wb_ = nullptr;
  if (rc != LXW_NO_ERROR) {
    discard();
    // The codes of a failed file or zip write; the others are no matter of the disk.
    const bool fileError = rc == LXW_ERROR_CREATING_XLSX_FILE || rc == LXW_ERROR_CREATING_TMPFILE ||
                           rc == LXW_ERROR_READING_TMPFILE || rc == LXW_ERROR_ZIP_FILE_OPERATION ||
                           rc == LXW_ERROR_ZIP_FILE_ADD || rc == LXW_ERROR_ZIP_CLOSE;
    const int cause = rc == LXW_ERROR_MEMORY_MALLOC_FAILED ? ENOMEM
                      : fileError                          ? saveCause(err, written_.parent_path())
                                                           : 0;
    if (cause != 0) throw Error(tallymar::platform::writeErrorText(cause) + ": " + target_.string(), cause);
    throw Error(std::string("cannot save ") + target_.string() + ": " + lxw_strerror(rc), static_cast<int>(rc));
  }
  std::error_code ec;
  fs::rename(temp_, written_, ec);
  if (ec) {
    discard();
    throw Error("cannot save " + target_.string() + ": " + tallymar::platform::writeErrorText(ec.value()), ec.value());
  }
  temp_.clear();
}

fs::path partFilePath(const fs::path& target, int64_t part) {
  std::string name = target.filename().string();
  size_t at = findIgnoreCase(name, ".XLSX");
  if (at != std::string::npos) name.erase(at, 5);
  return target.parent_path() / (name + "_" + zeroPad(part, 3) + ".XLSX");
}

}  // namespace tallymar::xlsx
