#pragma once
// What the program knows of one file format: its code, how its first bytes are
// recognised, what the data-set summary and the job window call it, how the open
// and save dialogs offer it, and the functions that read and write it.
//
// Each reader folder registers the reading side of its formats and each writer
// folder the writing side, as one such object per format in the folder's table
// (its *_formats.h); the format registry of the jobs layer joins the two sides of
// a code into one entry. This type lives
// below the readers and writers so that they can describe themselves.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"
#include "store/job/job_context.h"
#include "store/statements/ledger.h"

namespace tallymar {

class StatementSink;

// Reads `file` into `sink`, inside the read frame of the jobs layer (which opens the
// data set, holds the file's transaction, counts, reports and tells the job window
// the end): answers Done, or Cancelled when it stopped for the job's cancel, and
// throws tallymar::Failure for a file it cannot take.
using ReadFunction =
    std::function<Status(const std::filesystem::path& file, StatementSink& sink, const Job& job)>;

namespace db {
class Connection;
}
namespace platform {
class AtomicFile;
}

// Writes the rows of `rows`, the job's data set opened for the export, into
// `output`, the file at the job's output that appears there only once the export
// has ended well; `output` is null for a format that makes its own files (the
// workbook's parts). Ends Done or Cancelled; a failure is thrown as
// tallymar::Failure (io() set for the output file). The job runner's write frame
// opens both, reports a failure and tells the job window the end.
using WriteFunction = std::function<Status(const Job& job, db::Connection& rows, platform::AtomicFile* output)>;

// How the job window counts a format's rows while it is read.
enum class Reading { None, Xml, Lines };

struct Format {
  std::string code{};  // the job's format code (CAMTMT940::sBANKtype)

  // ---- the reading side ----
  std::string fileKind{};     // per-file record in the data-set summary ("" when not read)
  std::string summaryKind{};  // the data set's FileType after a run of this format
  bool accountless = false;   // its rows belong to no statement account: the summary names the format
  Reading reading = Reading::None;
  // Whether the first bytes of a file are this format; empty for a format that is only written.
  std::function<bool(std::string_view head)> detect{};
  // What kind of message the same bytes are, once they were found to be this
  // format; empty for a format whose files are all of kind Other.
  std::function<MessageKind(std::string_view head)> messageKind{};
  ReadFunction read{};    // the format's reading inside the read frame; empty when not read
  bool commandLineInput = false;  // the command line converts files of this format
  // The file name endings (lower case, without the dot) the open dialog and the
  // folder walk offer as statement files, and those the main window takes from a drop.
  std::vector<std::string> openExtensions{};
  std::vector<std::string> dropExtensions{};

  // ---- the writing side ----
  WriteFunction write{};     // empty when the format is not written
  bool writesParts = false;  // the writer makes its own files: the frame opens no output file
  std::string outputType{};  // the command line's word for it as output ("" none)
  // The export choice: the shell's radio button and its caption, the save dialog's
  // file type and the proposed name's ending ("output.XLSX"); empty for a format
  // not exported.
  std::string exportRadio{};
  std::string exportCaption{};  // "Excel", the same in every language
  std::string dialogLabel{};    // "XLSX/Excel"
  std::string nameEnding{};     // "XLSX"
  std::string extension{};      // "xlsx"
  int dialogOrder = 0;          // the order in which the window shows and reads the export choices
  bool showAfterWrite = false;  // the desktop opens the written file (a page)
  // The export writes its descriptions structured or unstructured as the user
  // chooses, for the bank variants that have both (MT940).
  bool descriptionForms = false;

  MessageKind kindOf(std::string_view head) const { return messageKind ? messageKind(head) : MessageKind::Other; }
};

}  // namespace tallymar
