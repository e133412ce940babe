#pragma once
// The one table of the formats the program reads and writes. Each format is one
// entry (store/job/format_entry.h): the reader folder that reads it and the writer
// folder that writes it each hand in their side in the folder's table, and the
// registry joins them. The job runner, the command line, the job window's progress,
// the window's open, drop and export commands and the shell all look a format up
// here; tests build a registry of their own with fake readers and writers.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"
#include "store/job/format_entry.h"

namespace tallymar::jobs {

// The code of "not a statement file": the job state shows it while a file that
// was not recognised is passed over.
inline constexpr std::string_view kNotAFormat = "00";

// The codes of the program's formats by name, for code that has to name one format
// (the detection precedences, tests); whatever can take the code from an entry does so.
namespace codes {
inline constexpr char kCamt053[] = "10";
inline constexpr char kOfx[] = "11";
inline constexpr char kMt940[] = "20";
inline constexpr char kMt942[] = "21";
inline constexpr char kCoda[] = "30";
inline constexpr char kJson[] = "40";
inline constexpr char kPain001[] = "50";
inline constexpr char kPain008[] = "51";
inline constexpr char kWorkbook[] = "95";
inline constexpr char kHtml[] = "96";
}  // namespace codes

// How much of a file detection looks at.
inline constexpr size_t kDetectionBytes = 5000;

using tallymar::Format;
using tallymar::ReadFunction;
using tallymar::Reading;
using tallymar::WriteFunction;

class FormatRegistry {
 public:
  // Adds `format`. When an entry of its code is already there, what `format` sets
  // (its reading or its writing side, or a test's fake) goes into that entry.
  // Detection tries the entries in the order they were first added, but for the
  // precedences of detectBefore.
  Format& add(Format format);
  // Adds every entry of a folder's table, in its order.
  void add(std::vector<Format> formats);
  // Where one file can be two formats, detection tries `first` before `then`,
  // wherever the two were added. Both codes must be registered; a precedence that
  // closes a circle is refused (std::logic_error) and changes nothing.
  void detectBefore(std::string_view first, std::string_view then);
  struct Precedence {
    std::string first;
    std::string then;
  };
  const std::vector<Precedence>& precedences() const { return precedences_; }
  // The entry of `code`; nullptr for "00" and any code the registry does not have.
  const Format* find(std::string_view code) const;
  Format* find(std::string_view code);
  // The entry whose command-line output word is `type` (upper case); nullptr when none.
  const Format* findOutputType(std::string_view type) const;
  // The entry whose export radio button is `radio`; nullptr when none.
  const Format* findExportRadio(std::string_view radio) const;
  // The first entry whose detection holds for the first bytes of a file; nullptr when none.
  const Format* detect(std::string_view head) const;
  // The exported formats in the window's order.
  std::vector<const Format*> exports() const;
  // The statement file endings the open dialog and the folder walk offer, each once,
  // in the order of the entries; and whether a dropped file's ending is taken.
  std::vector<std::string> openExtensions() const;
  bool takesDropped(const std::filesystem::path& file) const;
  // The entries in the order detection tries them.
  const std::vector<Format>& formats() const { return formats_; }
  // A copy that recognises the same formats but reads and writes none: the start
  // of a registry of fakes.
  FormatRegistry withoutHandlers() const;

 private:
  // Puts the entries in detection order: the order they were added, but that an
  // entry a precedence puts first moves up to just before the other (and what goes
  // before it, before it). False, and nothing moved, when the precedences go round
  // in a circle.
  bool arrange();

  std::vector<Format> formats_;
  std::vector<std::string> added_;  // the codes in the order first added
  std::vector<Precedence> precedences_;
};

// The program's formats.
const FormatRegistry& StandardFormats();

// The code of a format entry, or "00" for none.
std::string CodeOf(const Format* format);

}  // namespace tallymar::jobs
