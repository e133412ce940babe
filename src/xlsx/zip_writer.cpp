/*
 * Builds a ZIP archive through libzip, which calls back into this code for both ends of the work.
 * The add methods only register entries. Their data is read, compressed where asked and written
 * when finish() closes the archive, so everything an entry points to must stay in place until
 * then. Deflated hands libzip the data compressed beforehand, and Output takes the finished
 * archive and writes it to the descriptor. Failures pass through fail(), which prefers the error
 * recorded by Output to libzip's own.
 */
#include "xlsx/zip_writer.h"

#include <zip.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "xlsx/workbook.h"

namespace tallymar::xlsx {

namespace {

// 1980-01-01 00:00 in MS-DOS form.
constexpr zip_uint16_t kDosTime = 0, kDosDate = (0 << 9) | (1 << 5) | 1;
// Writes gather to this much before they go to the file.
constexpr size_t kBuffer = 1 << 20;

}  // namespace

// The archive's file as libzip writes it: at offsets of its own, into the open
// temporary file of an AtomicFile, in blocks of a megabyte. The file starts empty,
// so libzip makes a new archive in it.
struct ZipWriter::Output {
  int fd = -1;
  // Kept for libzip, which fetches it with ZIP_SOURCE_ERROR, and read directly by
  // ZipWriter::fail() for the errno of a refused write.
  zip_error_t error{};
  uint64_t position = 0, end = 0;  // where the next write goes; the file's length
  uint64_t bufferAt = 0;           // where the buffer's first byte goes
  // Holds one unbroken run of bytes not yet in the file. A seek may put `position` elsewhere while
  // they wait.
  std::string buffer;

  // Writes the whole buffer at bufferAt, going on after a short write. bufferAt is not moved here:
  // after a full block from offset 0 it is still 0 while position is 1048576, and the mismatch
  // makes the next ZIP_SOURCE_WRITE set it.
  bool flush() {
    size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = ::pwrite(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(bufferAt + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write of 0 bytes sets no errno, so EIO stands in and fail() still finds a system
        // cause.
        zip_error_set(&error, ZIP_ER_WRITE, n < 0 ? errno : EIO);
        return false;
      }
      done += static_cast<size_t>(n);
    }
    buffer.clear();
    return true;
  }

  zip_int64_t command(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_SUPPORTS:
        // The -1 ends the variable argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
        if (!st) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        st->size = 0;
        return sizeof(zip_stat_t);
      }
      // Nothing to release on FREE: ZipWriter owns this object and libzip only borrows it. READ
      // gives 0 bytes, the end of an empty archive.
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
      case ZIP_SOURCE_READ:
      case ZIP_SOURCE_SEEK:
      case ZIP_SOURCE_TELL:
      case ZIP_SOURCE_ROLLBACK_WRITE:
        return 0;
      case ZIP_SOURCE_BEGIN_WRITE:
      case ZIP_SOURCE_REMOVE:
        buffer.clear();
        position = end = bufferAt = 0;
        if (::ftruncate(fd, 0) != 0) {
          zip_error_set(&error, ZIP_ER_WRITE, errno);
          return -1;
        }
        return 0;
      case ZIP_SOURCE_WRITE: {
        // Only bytes that continue the buffered run may join it. With 50 bytes buffered at 1000, a
        // write at 1050 is appended; after a seek back to 1000, the 50 bytes are flushed first and
        // a new run starts at 1000. Moving bufferAt before the flush would put the waiting bytes
        // at the wrong offset.
        if (bufferAt + buffer.size() != position) {
          if (!flush()) return -1;
          bufferAt = position;
        }
        buffer.append(static_cast<const char*>(data), length);
        position += length;
        // Rewriting earlier bytes must not shorten the length, from which seeks relative to the
        // end are computed.
        end = std::max(end, position);
        if (buffer.size() >= kBuffer && !flush()) return -1;
        return static_cast<zip_int64_t>(length);
      }
      // Moves only the position; the buffered bytes keep their place until a write or the commit
      // flushes them.
      case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t at = zip_source_seek_compute_offset(position, end, data, length, &error);
        if (at < 0) return -1;
        position = static_cast<uint64_t>(at);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(position);
      // The last bytes, usually less than a full block, reach the file only here, so a full disk
      // may first show at this step.
      case ZIP_SOURCE_COMMIT_WRITE:
        return flush() ? 0 : -1;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error, data, length);
      default:
        zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

// An entry of deflate data made beforehand: libzip takes the method, the sizes and
// the CRC as the entry's and copies the pieces as they are.
struct ZipWriter::Deflated {
  uint32_t crc = 0;
  // `size` is the length after inflating, `stored` the sum of the pieces as they lie in the
  // archive.
  uint64_t size = 0, stored = 0;
  std::vector<Piece> pieces;
  zip_error_t error{};
  size_t piece = 0;
  uint64_t at = 0;  // within the piece

  zip_int64_t command(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
      // Readable but not seekable: the pieces are read from front to back, and a new pass begins
      // with OPEN, which rewinds.
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      case ZIP_SOURCE_OPEN:
        piece = 0;
        at = 0;
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
        if (!st) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        st->size = size;
        st->comp_size = stored;
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = crc;
        return sizeof(zip_stat_t);
      }
      // Fills the request across piece borders. With pieces of 5 and 7 bytes and requests of 8,
      // the first call gives 5 + 3, the second the remaining 4, and the third 0, which ends the
      // data.
      case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        zip_uint64_t given = 0;
        while (given < length && piece < pieces.size()) {
          const Piece& p = pieces[piece];
          const uint64_t total = p.fd >= 0 ? p.length : p.bytes.size();
          const size_t want = static_cast<size_t>(std::min<uint64_t>(length - given, total - at));
          // Since given < length here, 0 means that the piece is used up or was empty from the
          // start.
          if (want == 0) {
            ++piece;
            at = 0;
            continue;
          }
          if (p.fd < 0) {
            std::memcpy(out + given, p.bytes.data() + at, want);
          } else {
            // Reads at an explicit offset, so the descriptor's own file position neither matters
            // nor changes.
            const ssize_t n = ::pread(p.fd, out + given, want, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            // A file that ends before its promised `length` is a failure too, since STAT has
            // already announced the stored size.
            if (n <= 0) {
              zip_error_set(&error, ZIP_ER_READ, n < 0 ? errno : EIO);
              return -1;
            }
            given += static_cast<zip_uint64_t>(n);
            at += static_cast<uint64_t>(n);
            continue;
          }
          given += want;
          at += want;
        }
        return static_cast<zip_int64_t>(given);
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error, data, length);
      default:
        zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

namespace {

// Turns libzip's untyped state back into its object. T must be the type of the pointer registered
// with it, as nothing checks the cast.
template <class T>
zip_int64_t dispatch(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
  return static_cast<T*>(state)->command(data, length, cmd);
}

}  // namespace

ZipWriter::ZipWriter(tallymar::platform::AtomicFile& file, std::string shownAs)
    : shownAs_(std::move(shownAs)), output_(std::make_unique<Output>()) {
  zip_error_init(&output_->error);
  output_->fd = file.descriptor();
  if (output_->fd < 0) throw Error("the output file is not open: " + shownAs_, EBADF);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&dispatch<Output>, output_.get(), &error);
  if (source) archive_ = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive_) {
    // libzip takes over the source only when the open succeeds, and the destructor does not run
    // after a throw from the constructor, so it is freed here.
    if (source) zip_source_free(source);
    // Copied before zip_error_fini, which may free the text.
    const std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error("cannot write " + shownAs_ + ": " + message, 0);
  }
  zip_error_fini(&error);
}

ZipWriter::~ZipWriter() {
  // Discarding comes first because libzip still calls into Output and the Deflated entries while
  // it frees their sources.
  if (archive_) zip_discard(archive_);
  for (auto& entry : deflated_) zip_error_fini(&entry->error);
  zip_error_fini(&output_->error);
}

// The Error carries an errno only for a system failure; libzip's other errors give code 0. Reads
// archive_, so it must be called while the archive is still open.
void ZipWriter::fail(const std::string& what) {
  // The system's own cause where the file refused a write: a full disk or a
  // file-size limit is said in words.
  const int system = zip_error_code_system(&output_->error);
  if (zip_error_code_zip(&output_->error) == ZIP_ER_WRITE && system != 0)
    throw Error(tallymar::platform::writeErrorText(system) + ": " + shownAs_, system);
  const zip_error_t* error = zip_get_error(archive_);
  const int cause = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
  throw Error(what + ": " + zip_error_strerror(const_cast<zip_error_t*>(error)), cause);
}

// Stops a negative index before the cast would turn it into a huge entry number.
uint64_t ZipWriter::added(int64_t index, const std::string& name) {
  if (index < 0) fail("cannot add " + name + " to " + shownAs_);
  return static_cast<uint64_t>(index);
}

void ZipWriter::addDeflated(const std::string& name, uint32_t crc, uint64_t size, std::vector<Piece> pieces) {
  // On the heap, so the address libzip keeps stays valid when deflated_ grows.
  auto entry = std::make_unique<Deflated>();
  zip_error_init(&entry->error);
  entry->crc = crc;
  entry->size = size;
  for (const Piece& p : pieces) entry->stored += p.fd >= 0 ? p.length : p.bytes.size();
  entry->pieces = std::move(pieces);
  zip_source_t* source = zip_source_function(archive_, &dispatch<Deflated>, entry.get());
  if (!source) fail("cannot add " + name + " to " + shownAs_);
  // Stored before the entry is added, so that it outlives the source even if a later step throws.
  deflated_.push_back(std::move(entry));
  const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  // A source belongs to the archive only once the add succeeds; until then it must be freed here,
  // before added() throws.
  if (index < 0) zip_source_free(source);
  const uint64_t at = added(index, name);
  // No system of origin, no attributes: what a reader makes of a plain file.
  if (zip_file_set_dostime(archive_, at, kDosTime, kDosDate, 0) != 0 ||
      zip_file_set_external_attributes(archive_, at, 0, ZIP_OPSYS_DOS, 0) != 0)
    fail("cannot add " + name + " to " + shownAs_);
}

void ZipWriter::addBytes(const std::string& name, std::string_view bytes, bool deflate,
                         std::optional<std::time_t> modified) {
  // The final 0 leaves the bytes in the caller's ownership; libzip neither copies nor frees them.
  zip_source_t* source = zip_source_buffer(archive_, bytes.data(), bytes.size(), 0);
  if (!source) fail("cannot add " + name + " to " + shownAs_);
  const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) zip_source_free(source);
  const uint64_t at = added(index, name);
  // The fastest deflate level: markup shrinks nearly as well, in far less time.
  if (zip_set_file_compression(archive_, at, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, deflate ? 1 : 0) != 0)
    fail("cannot set the compression of " + name);
  if (modified && zip_file_set_mtime(archive_, at, *modified, 0) != 0) fail("cannot date " + name);
}

void ZipWriter::addFile(const std::string& name, const std::filesystem::path& file) {
  // Start 0 and length -1 take the whole file, which is read during finish() and must remain until
  // then.
  zip_source_t* source = zip_source_file(archive_, file.c_str(), 0, -1);
  if (!source) fail("cannot add " + file.string());
  const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) zip_source_free(source);
  if (zip_set_file_compression(archive_, added(index, name), ZIP_CM_DEFLATE, 1) != 0)
    fail("cannot set the compression of " + name);
}

// A name already in the archive is refused, and so throws.
void ZipWriter::addFolder(const std::string& name) {
  if (zip_dir_add(archive_, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) fail("cannot add the folder " + name);
}

// libzip polls the callback while closing; a set flag makes zip_close fail, which is thrown like
// any other failure.
void ZipWriter::finish(const std::atomic<bool>* cancel) {
  if (cancel)
    zip_register_cancel_callback_with_state(
        archive_, [](zip_t*, void* state) { return static_cast<const std::atomic<bool>*>(state)->load() ? 1 : 0; },
        nullptr, const_cast<std::atomic<bool>*>(cancel));
  // A failed close leaves the archive open, so fail() can read its error and the destructor
  // discards it.
  if (zip_close(archive_) != 0) fail("cannot write " + shownAs_);
  archive_ = nullptr;  // closed and freed by zip_close
}

}  // namespace tallymar::xlsx
