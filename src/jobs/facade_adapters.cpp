// The facade's readers and writers under the names callers know them by. Each one
// only makes the facade's job value and hands it to the reader or writer its format
// folder registers; the facade's input file and data set are the job's.
#include "jobs/read_frame.h"
#include "readers/camt/camt_formats.h"
#include "readers/mt940/mt940_formats.h"
#include "readers/other/other_formats.h"
#include "store/facade.h"
#include "writers/camt/camt_formats.h"
#include "writers/mt940_ofx/mt940_ofx_formats.h"
#include "writers/workbook_html/workbook_html_formats.h"

namespace {

tallymar::Job readJob(const CAMTMT940class& facade) {
  tallymar::Job work = facade.Work();
  work.input = facade.fFile;
  work.dataSet = facade.fDatabase;
  return work;
}

// The facade's input read as `format` through the one read frame.
tallymar::Outcome readAs(const CAMTMT940class& facade, const tallymar::Format& format) {
  tallymar::Job work = readJob(facade);
  return tallymar::jobs::ReadFile(format, work);
}

tallymar::Job writeJob(const CAMTMT940class& facade, int64_t bankVariant) {
  tallymar::Job work = facade.Work();
  work.bankVariant = bankVariant;
  return work;
}

}  // namespace

namespace readers = tallymar::readers;
namespace writers = tallymar::writers;

tallymar::Outcome CAMTMT940class::ReadCAMT053() { return readAs(*this, readers::CamtFormat()); }
tallymar::Outcome CAMTMT940class::ReadMT940(bool isMT942) {
  return readAs(*this, isMT942 ? readers::Mt942Format() : readers::Mt940Format());
}
tallymar::Outcome CAMTMT940class::ReadCODA() { return readAs(*this, readers::CodaFormat()); }
tallymar::Outcome CAMTMT940class::ReadOFX10() { return readAs(*this, readers::OfxFormat()); }
tallymar::Outcome CAMTMT940class::ReadJSON() { return readAs(*this, readers::JsonFormat()); }

tallymar::Outcome CAMTMT940class::WriteCAMT053(int64_t bankVariant) {
  return writers::WriteCamt053(writeJob(*this, bankVariant));
}
tallymar::Outcome CAMTMT940class::WriteMT940(int64_t bankVariant) {
  return writers::WriteMt940(writeJob(*this, bankVariant));
}
tallymar::Outcome CAMTMT940class::WriteOFX() { return writers::WriteOfx(Work()); }
tallymar::Outcome CAMTMT940class::WriteExcel() { return writers::WriteWorkbook(Work()); }
tallymar::Outcome CAMTMT940class::WriteHTML() { return writers::WritePage(Work()); }
