#pragma once
// The one place that knows which reader reads a format and which writer writes
// one: the job runner and the command line look readers and writers up here by
// format code, and tests put fakes in their own table.
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/outcome.h"

class CAMTMT940class;

namespace tallymar::jobs {

// Reads one input file into the facade's data set (fDatabase, or fDATAdb) and says
// how that ended.
using ReadFunction = std::function<tallymar::Outcome(CAMTMT940class& facade, const std::filesystem::path& file)>;
// Writes the data set to the first file of CAMTMT940::fBankFiles and says how that
// ended.
using WriteFunction = std::function<tallymar::Outcome(CAMTMT940class& facade)>;

struct ReaderEntry {
  std::string kind;  // the file kind recorded per file in Generiek ("CAMT", "MT940", ...)
  ReadFunction read;
};

struct DispatchTable {
  std::map<std::string, ReaderEntry> readers;    // by input format code
  std::map<std::string, WriteFunction> writers;  // by export format code

  const ReaderEntry* reader(const std::string& code) const;
  const WriteFunction* writer(const std::string& code) const;
};

// The program's readers and writers.
const DispatchTable& StandardDispatch();

}  // namespace tallymar::jobs
