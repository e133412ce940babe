#pragma once
// The readers and writers under the names the tests and benchmarks call them by:
// a facade whose ReadCAMT053() or WriteOFX() takes the same road as the job
// runner, through the one read frame or the one write frame, with the reader or
// writer the format folder registers. Nothing in the program calls these; it runs
// the format registry's entries.
#include <cstdint>

#include "platform/outcome.h"
#include "store/job/facade.h"
#include "store/job/format_entry.h"

class FormatCalls : public CAMTMT940class {
 public:
  using CAMTMT940class::CAMTMT940class;

  // Every reader and writer says how it ended; nothing of a failed or cancelled
  // file is kept, and nothing of a failed or cancelled output is left behind.
  // Any format by the entry its folder registers (readers::CodaFormat()): a format
  // needs no call of its own here.
  tallymar::Outcome Read(const tallymar::Format& format);
  tallymar::Outcome Write(const tallymar::Format& format);
  // The same under the old names.
  tallymar::Outcome ReadCAMT053();
  tallymar::Outcome ReadMT940(bool isMT942);
  tallymar::Outcome ReadCODA();
  tallymar::Outcome ReadOFX10();
  tallymar::Outcome ReadJSON();
  tallymar::Outcome WriteExcel();
  tallymar::Outcome WriteHTML();
  tallymar::Outcome WriteCAMT053(int64_t bankVariant);
  tallymar::Outcome WriteOFX();
  tallymar::Outcome WriteMT940(int64_t bankVariant);
};
