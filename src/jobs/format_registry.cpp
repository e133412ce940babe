#include "jobs/format_registry.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/text_case.h"
#include "readers/camt/camt_formats.h"
#include "readers/mt940/mt940_formats.h"
#include "readers/other/other_formats.h"
#include "readers/sepa/sepa_formats.h"
#include "writers/camt/camt_formats.h"
#include "writers/mt940_ofx/mt940_ofx_formats.h"
#include "writers/workbook_html/workbook_html_formats.h"

namespace tallymar::jobs {

namespace {

// Takes what `from` sets into `into`: the side of a format one folder registers
// leaves the other side's fields at their empty defaults.
void join(Format& into, Format&& from) {
  auto take = [](auto& field, auto&& value) {
    using Value = std::decay_t<decltype(field)>;
    if (value != Value{}) field = std::move(value);
  };
  auto takeFunction = [](auto& field, auto&& value) {
    if (value) field = std::move(value);
  };
  take(into.fileKind, std::move(from.fileKind));
  take(into.summaryKind, std::move(from.summaryKind));
  take(into.accountless, from.accountless);
  take(into.reading, from.reading);
  takeFunction(into.detect, std::move(from.detect));
  takeFunction(into.read, std::move(from.read));
  take(into.commandLineInput, from.commandLineInput);
  take(into.openExtensions, std::move(from.openExtensions));
  take(into.dropExtensions, std::move(from.dropExtensions));
  takeFunction(into.write, std::move(from.write));
  take(into.outputType, std::move(from.outputType));
  take(into.exportRadio, std::move(from.exportRadio));
  take(into.exportCaption, std::move(from.exportCaption));
  take(into.dialogLabel, std::move(from.dialogLabel));
  take(into.nameEnding, std::move(from.nameEnding));
  take(into.extension, std::move(from.extension));
  take(into.dialogOrder, from.dialogOrder);
  take(into.showAfterWrite, from.showAfterWrite);
  take(into.descriptionForms, from.descriptionForms);
}

std::string lowerExtensionOf(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return toLowerAscii(ext);
}

}  // namespace

Format& FormatRegistry::add(Format format) {
  if (Format* existing = find(format.code)) {
    join(*existing, std::move(format));
    return *existing;
  }
  formats_.push_back(std::move(format));
  return formats_.back();
}

const Format* FormatRegistry::find(std::string_view code) const {
  for (const Format& f : formats_)
    if (f.code == code) return &f;
  return nullptr;
}

Format* FormatRegistry::find(std::string_view code) {
  for (Format& f : formats_)
    if (f.code == code) return &f;
  return nullptr;
}

const Format* FormatRegistry::findOutputType(std::string_view type) const {
  if (type.empty()) return nullptr;
  for (const Format& f : formats_)
    if (f.outputType == type) return &f;
  return nullptr;
}

const Format* FormatRegistry::findExportRadio(std::string_view radio) const {
  if (radio.empty()) return nullptr;
  for (const Format& f : formats_)
    if (f.exportRadio == radio) return &f;
  return nullptr;
}

const Format* FormatRegistry::detect(std::string_view head) const {
  if (head.size() > kDetectionBytes) head = head.substr(0, kDetectionBytes);
  for (const Format& f : formats_)
    if (f.detect && f.detect(head)) return &f;
  return nullptr;
}

std::vector<const Format*> FormatRegistry::exports() const {
  std::vector<const Format*> out;
  for (const Format& f : formats_)
    if (!f.exportRadio.empty()) out.push_back(&f);
  std::stable_sort(out.begin(), out.end(),
                   [](const Format* a, const Format* b) { return a->dialogOrder < b->dialogOrder; });
  return out;
}

std::vector<std::string> FormatRegistry::openExtensions() const {
  std::vector<std::string> out;
  for (const Format& f : formats_)
    for (const std::string& ext : f.openExtensions)
      if (std::find(out.begin(), out.end(), ext) == out.end()) out.push_back(ext);
  return out;
}

bool FormatRegistry::takesDropped(const std::filesystem::path& file) const {
  const std::string ext = lowerExtensionOf(file);
  for (const Format& f : formats_)
    if (std::find(f.dropExtensions.begin(), f.dropExtensions.end(), ext) != f.dropExtensions.end()) return true;
  return false;
}

FormatRegistry FormatRegistry::withoutHandlers() const {
  FormatRegistry copy = *this;
  for (Format& f : copy.formats_) {
    f.read = nullptr;
    f.write = nullptr;
  }
  return copy;
}

std::string CodeOf(const Format* format) { return format ? format->code : std::string(kNotAFormat); }

namespace {

// The program's formats, each registered by the folder that reads it and the one
// that writes it, in the order detection tries them. The list is written out here
// rather than gathered by static registration: a static library drops an object
// file nothing refers to, and the order of detection is a choice, not an accident.
FormatRegistry standard() {
  FormatRegistry r;
  // CAMT first: an XML file naming a CAMT namespace is a CAMT file whatever else it holds.
  r.add(readers::CamtFormat());
  r.add(writers::CamtFormat());
  r.add(readers::OfxFormat());
  r.add(writers::OfxFormat());
  // MT942 before MT940: a real MT942 carries ":20:" as well and would otherwise be
  // read as an MT940 that yields nothing.
  r.add(readers::Mt942Format());
  r.add(readers::Mt940Format());
  r.add(writers::Mt940Format());
  r.add(readers::CodaFormat());
  r.add(readers::JsonFormat());
  r.add(readers::Pain001Format());
  r.add(readers::Pain008Format());
  r.add(writers::WorkbookFormat());
  r.add(writers::PageFormat());
  return r;
}

}  // namespace

const FormatRegistry& StandardFormats() {
  static const FormatRegistry registry = standard();
  return registry;
}

}  // namespace tallymar::jobs
