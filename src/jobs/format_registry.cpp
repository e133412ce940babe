#include "jobs/format_registry.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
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
  take(into.writesParts, from.writesParts);
  takeFunction(into.messageKind, std::move(from.messageKind));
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
  const std::string code = format.code;
  added_.push_back(code);
  formats_.push_back(std::move(format));
  arrange();
  return *find(code);
}

void FormatRegistry::add(std::vector<Format> formats) {
  for (Format& format : formats) add(std::move(format));
}

void FormatRegistry::detectBefore(std::string_view first, std::string_view then) {
  for (std::string_view code : {first, then})
    if (!find(code)) throw std::logic_error("a detection precedence of a format not registered: " + std::string(code));
  precedences_.push_back({std::string(first), std::string(then)});
  if (!arrange()) {
    precedences_.pop_back();
    throw std::logic_error("detection precedences that go round in a circle");
  }
}

bool FormatRegistry::arrange() {
  auto listed = [this](const std::string& first, const std::string& then) {
    return std::any_of(precedences_.begin(), precedences_.end(),
                       [&](const Precedence& p) { return p.first == first && p.then == then; });
  };
  auto holds = [](const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  std::vector<std::string> order;
  std::vector<std::string> placing;  // the entries waiting for what goes before them
  std::function<bool(const std::string&)> place = [&](const std::string& code) {
    if (holds(order, code)) return true;
    if (holds(placing, code)) return false;
    placing.push_back(code);
    for (const std::string& earlier : added_)
      if (listed(earlier, code) && !place(earlier)) return false;
    placing.pop_back();
    order.push_back(code);
    return true;
  };
  for (const std::string& code : added_)
    if (!place(code)) return false;
  auto at = [&order](const Format& f) { return std::find(order.begin(), order.end(), f.code) - order.begin(); };
  std::stable_sort(formats_.begin(), formats_.end(), [&](const Format& a, const Format& b) { return at(a) < at(b); });
  return true;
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

// The program's formats: each folder's table in turn, readers first, so that the
// reading side of a code comes in before its writing side, then the overlaps where
// one file can be two formats, each with the order that reads it right. The
// folders are named here rather than gathered by static registration: a static
// library drops an object file nothing refers to. Where the formats of two folders
// can take one file, the registry's test asks for a precedence between them.
FormatRegistry standard() {
  FormatRegistry r;
  r.add(readers::CamtFormats());
  r.add(readers::Mt940Formats());
  r.add(readers::OtherFormats());
  r.add(readers::SepaFormats());
  r.add(writers::CamtFormats());
  r.add(writers::Mt940OfxFormats());
  r.add(writers::WorkbookHtmlFormats());
  // A file naming a CAMT namespace or root is a CAMT file whatever else it holds: a
  // notification may name the initiation it answers, and a date-time such as
  // 10:20:25 holds one of the two tags that make an MT940 or MT942.
  for (const char* other : {codes::kPain001, codes::kPain008, codes::kMt940, codes::kMt942})
    r.detectBefore(codes::kCamt053, other);
  // The OFX header lines are OFX's own, while those two tags can stand in an OFX
  // file's free text (clock times again).
  r.detectBefore(codes::kOfx, codes::kMt942);
  r.detectBefore(codes::kOfx, codes::kMt940);
  // A real MT942 carries ":20:" as well and would otherwise be read as an MT940
  // that yields nothing.
  r.detectBefore(codes::kMt942, codes::kMt940);
  return r;
}

}  // namespace

const FormatRegistry& StandardFormats() {
  static const FormatRegistry registry = standard();
  return registry;
}

}  // namespace tallymar::jobs
