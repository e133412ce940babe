#pragma once
// Texts kept in the order they were added: in memory up to a bound, beyond it in a
// scratch file of the system's temporary folder. The messages of an import may come
// one for every few entries of a file, and a file of millions of entries would
// otherwise hold them all in memory until the user reads them.
//
// The scratch file is made only once the texts outgrow the bound, owner-only and
// under a unique name that is removed as soon as it is open; its space goes when the
// list is emptied or destroyed. A run stopped between making it and removing its
// name leaves the name, which the next run clears (clearStoppedRuns).
// Where it cannot be made or written, the texts stay in memory: none is lost.
//
// The notes in memory are laid out as in the file, one buffer of lengths and texts:
// moving them to the file is one write, and the buffer is used again, not freed
// note by note.
//
// A list is not locked: whoever shares one between threads guards it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace tallymar {

class NoteList {
 public:
  // The notes kept in memory before they move to the scratch file (lengths and
  // texts): small beside an import's other memory, large enough that the messages
  // of most jobs (a thousand or so) never make a file, and that a move is one
  // write of a few hundred notes.
  static constexpr size_t kMemoryBound = size_t{256} << 10;

  NoteList() = default;
  ~NoteList();
  NoteList(NoteList&& other) noexcept;
  NoteList& operator=(NoteList&& other) noexcept;
  NoteList(const NoteList&) = delete;
  NoteList& operator=(const NoteList&) = delete;

  // Removes the scratch files of lists that runs stopped before they could remove
  // their names left in the temporary folder: only this user's, only of runs that
  // no longer run. Each run does so as it starts.
  static void clearStoppedRuns();

  // Adds `text` after the notes there are.
  void add(std::string_view text);
  size_t size() const { return inFile_ + inMemory_; }
  bool empty() const { return size() == 0; }
  // Whether some note holds text (an empty note shows nothing).
  bool anyText() const { return firstText_ < size(); }

  // Hands every note to `visit` (called with a std::string_view), in order; the
  // view lasts for the call only. A scratch file that can no longer be read ends
  // the notes there.
  template <class Visit>
  void forEach(Visit&& visit) const {
    using V = std::remove_reference_t<Visit>;
    forEachInFile([](void* v, std::string_view text) { (*static_cast<V*>(v))(text); },
                  const_cast<void*>(static_cast<const void*>(std::addressof(visit))));
    for (size_t at = 0; at < memory_.size();) {
      Length length = 0;
      std::memcpy(&length, memory_.data() + at, sizeof length);
      at += sizeof length;
      visit(std::string_view(memory_.data() + at, static_cast<size_t>(length)));
      at += static_cast<size_t>(length);
    }
  }

  // Keeps the first `count` notes and drops the rest.
  void keep(size_t count);
  void clear() { keep(0); }

  // Adds the notes of `other` after these and leaves it empty. Into an empty list
  // its notes move whole, scratch file and all, without being read.
  void append(NoteList&& other);

 private:
  // Each note, in memory and in the file: its length (8 bytes, this machine's
  // order), then its bytes; a note may hold line ends and NULs, handed on as they are.
  using Length = uint64_t;

  void spill();
  void closeFile();
  // Hands the notes of the scratch file to `visit` with `context`.
  void forEachInFile(void (*visit)(void*, std::string_view), void* context) const;

  std::string memory_;           // the notes after those in the file
  size_t inMemory_ = 0;          // how many
  int fd_ = -1;                  // the scratch file; open only while it holds notes
  uint64_t fileBytes_ = 0;       // the part of it that holds notes
  size_t inFile_ = 0;            // the notes in it: the first ones
  size_t firstText_ = SIZE_MAX;  // the first note that holds text; SIZE_MAX: none
  bool stayInMemory_ = false;    // no scratch file could be made or written
};

}  // namespace tallymar
