/*
 * Ties format codes to the calls that read or write them: methods of the facade, or the import
 * functions for the two pain formats. The table is built once, on first use, and is read-only
 * after that; a caller looks up a code and runs the function found on its own facade. The facade's
 * readers take their input from facade.fFile, not from the path argument, so that field must be
 * set before the call.
 */
#include "jobs/dispatch.h"

#include "platform/format_codes.h"
#include "readers/sepa/pain_import.h"
#include "store/facade.h"
#include "store/modules.h"

namespace tallymar::jobs {

// Null for a code without a reader; otherwise a pointer into the map, good only while this table
// lives.
const ReaderEntry* DispatchTable::reader(const std::string& code) const {
  auto it = readers.find(code);
  return it == readers.end() ? nullptr : &it->second;
}

const WriteFunction* DispatchTable::writer(const std::string& code) const {
  auto it = writers.find(code);
  return it == writers.end() ? nullptr : &it->second;
}

namespace {
namespace formats = tallymar::formats;
std::string code(std::string_view c) { return std::string(c); }
// The result of find is used unchecked, so c must be a code it knows.
std::string kind(std::string_view c) { return std::string(formats::find(c)->fileKind); }
}  // namespace

const DispatchTable& StandardDispatch() {
  static const DispatchTable table = [] {
    using Path = std::filesystem::path;
    DispatchTable t;
    t.readers[code(formats::kCamt)] = {kind(formats::kCamt), [](CAMTMT940class& f, const Path&) { return f.ReadCAMT053(); }};
    t.readers[code(formats::kOfx)] = {kind(formats::kOfx), [](CAMTMT940class& f, const Path&) { return f.ReadOFX10(); }};
    t.readers[code(formats::kMt940)] = {kind(formats::kMt940), [](CAMTMT940class& f, const Path&) { return f.ReadMT940(false); }};
    t.readers[code(formats::kMt942)] = {kind(formats::kMt942), [](CAMTMT940class& f, const Path&) { return f.ReadMT940(true); }};
    t.readers[code(formats::kCoda)] = {kind(formats::kCoda), [](CAMTMT940class& f, const Path&) { return f.ReadCODA(); }};
    t.readers[code(formats::kJson)] = {kind(formats::kJson), [](CAMTMT940class& f, const Path&) { return f.ReadJSON(); }};
    t.readers[code(formats::kPain001)] = {kind(formats::kPain001), [](CAMTMT940class&, const Path& file) { return tallymar::sepa::ImportPain001(file); }};
    t.readers[code(formats::kPain008)] = {kind(formats::kPain008), [](CAMTMT940class&, const Path& file) { return tallymar::sepa::ImportPain008(file); }};

    // iBankSELECTED is read when the writer runs, not when the table is built, so a later
    // selection still counts.
    t.writers[code(formats::kCamt)] = [](CAMTMT940class& f) { return f.WriteCAMT053(RIVIruFUNCT::iBankSELECTED); };
    t.writers[code(formats::kOfx)] = [](CAMTMT940class& f) { return f.WriteOFX(); };
    t.writers[code(formats::kMt940)] = [](CAMTMT940class& f) { return f.WriteMT940(RIVIruFUNCT::iBankSELECTED); };
    t.writers[code(formats::kWorkbook)] = [](CAMTMT940class& f) { return f.WriteExcel(); };
    t.writers[code(formats::kPage)] = [](CAMTMT940class& f) { return f.WriteHTML(); };
    return t;
  }();
  return table;
}

}  // namespace tallymar::jobs
