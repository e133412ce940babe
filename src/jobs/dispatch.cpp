#include "jobs/dispatch.h"

#include "readers/sepa/pain_import.h"
#include "store/facade.h"
#include "store/modules.h"

namespace tallymar::jobs {

const ReaderEntry* DispatchTable::reader(const std::string& code) const {
  auto it = readers.find(code);
  return it == readers.end() ? nullptr : &it->second;
}

const WriteFunction* DispatchTable::writer(const std::string& code) const {
  auto it = writers.find(code);
  return it == writers.end() ? nullptr : &it->second;
}

const DispatchTable& StandardDispatch() {
  static const DispatchTable table = [] {
    using Path = std::filesystem::path;
    DispatchTable t;
    t.readers["10"] = {"CAMT", [](CAMTMT940class& f, const Path&) { f.ReadCAMT053(); }};
    t.readers["11"] = {"OFX", [](CAMTMT940class& f, const Path&) { f.ReadOFX10(); }};
    t.readers["20"] = {"MT940", [](CAMTMT940class& f, const Path&) { f.ReadMT940(false); }};
    t.readers["21"] = {"MT942", [](CAMTMT940class& f, const Path&) { f.ReadMT940(true); }};
    t.readers["30"] = {"CODA", [](CAMTMT940class& f, const Path&) { f.ReadCODA(); }};
    t.readers["40"] = {"JSON", [](CAMTMT940class& f, const Path&) { f.ReadJSON(); }};
    t.readers["50"] = {"PAIN001", [](CAMTMT940class&, const Path& file) { tallymar::sepa::ImportPain001(file); }};
    t.readers["51"] = {"PAIN008", [](CAMTMT940class&, const Path& file) { tallymar::sepa::ImportPain008(file); }};

    t.writers["10"] = [](CAMTMT940class& f) { f.WriteCAMT053(RIVIruFUNCT::iBankSELECTED); };
    t.writers["11"] = [](CAMTMT940class& f) { f.WriteOFX(); };
    t.writers["20"] = [](CAMTMT940class& f) { f.WriteMT940(RIVIruFUNCT::iBankSELECTED); };
    t.writers["95"] = [](CAMTMT940class& f) { f.WriteExcel(); };
    t.writers["96"] = [](CAMTMT940class& f) { f.WriteHTML(); };
    return t;
  }();
  return table;
}

}  // namespace tallymar::jobs
