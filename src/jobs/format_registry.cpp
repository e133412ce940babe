#include "jobs/format_registry.h"

#include <algorithm>
#include <utility>

#include "readers/sepa/pain_import.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace tallymar::jobs {

Format& FormatRegistry::add(Format format) {
  if (Format* existing = find(format.code)) {
    *existing = std::move(format);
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

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte search ignoring the case of ASCII letters; the needles are ASCII.
bool has(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && lowerAscii(haystack[i + k]) == lowerAscii(needle[k])) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

using Path = std::filesystem::path;
using tallymar::Job;

// A facade over the job, for the readers and writers that are its methods.
CAMTMT940class facadeFor(Job& job) { return CAMTMT940class(job); }

// The entries in the order detection tries them.
FormatRegistry standard() {
  FormatRegistry r;
  // CAMT first: an XML file naming a CAMT namespace is a CAMT file whatever else it holds.
  r.add({.code = "10",
         .fileKind = "CAMT",
         .summaryKind = "CAMT52/53",
         .reading = Reading::Xml,
         .detect =
             [](std::string_view head) {
               // A pretty-printed CAMT.052 has a line break between its root and header, so
               // its namespace is what identifies it.
               return has(head, "ToCstmrStmt><GrpHdr>") || has(head, "xsd:camt.053") || has(head, "xsd:camt.054") ||
                      has(head, "xsd:camt.052") || has(head, "<BkToCstmrAcctRpt><GrpHdr>");
             },
         .read = [](const Path&, Job& job) { return facadeFor(job).ReadCAMT053(); },
         .write = [](const Path&, Job& job) { return facadeFor(job).WriteCAMT053(job.bankVariant); },
         .commandLineInput = true,
         .outputType = "CAMT53",
         .exportRadio = "RBexportCAMT",
         .dialogLabel = "XML/CAMT053",
         .nameEnding = "XML",
         .extension = "xml",
         .dialogOrder = 3});
  r.add({.code = "11",
         .fileKind = "OFX",
         .summaryKind = "OFX",
         .reading = Reading::Xml,
         .detect = [](std::string_view head) { return has(head, ":100") && has(head, ":OFXSGML"); },
         .read = [](const Path&, Job& job) { return facadeFor(job).ReadOFX10(); },
         .write = [](const Path&, Job& job) { return facadeFor(job).WriteOFX(); },
         .commandLineInput = true,
         .outputType = "OFX",
         .exportRadio = "RBexportOFX",
         .dialogLabel = "OFX/Open Financial Exchange",
         .nameEnding = "OFX",
         .extension = "ofx",
         .dialogOrder = 5});
  // MT942 before MT940: a real MT942 carries ":20:" as well and would otherwise be
  // read as an MT940 that yields nothing.
  r.add({.code = "21",
         .fileKind = "MT942",
         .summaryKind = "MT942",
         .reading = Reading::Lines,
         .detect = [](std::string_view head) { return has(head, ":25:") && has(head, ":34F:"); },
         .read = [](const Path&, Job& job) { return facadeFor(job).ReadMT940(true); }});
  r.add({.code = "20",
         .fileKind = "MT940",
         .summaryKind = "MT940",
         .reading = Reading::Lines,
         .detect = [](std::string_view head) { return has(head, ":20:") && has(head, ":25:"); },
         .read = [](const Path&, Job& job) { return facadeFor(job).ReadMT940(false); },
         .write = [](const Path&, Job& job) { return facadeFor(job).WriteMT940(job.bankVariant); },
         .commandLineInput = true,
         .outputType = "MT940",
         .exportRadio = "RBexportMT940",
         .dialogLabel = "TEXT/MT940",
         .nameEnding = "TXT",
         .extension = "txt",
         .dialogOrder = 4,
         .descriptionForms = true});
  r.add(
      {.code = "30",
       .fileKind = "CODA",
       .summaryKind = "CODA",
       .reading = Reading::Lines,
       .detect =
           [](std::string_view head) { return head.size() >= 128 && head.substr(0, 5) == "00000" && head[127] == '2'; },
       .read = [](const Path&, Job& job) { return facadeFor(job).ReadCODA(); },
       .commandLineInput = true});
  r.add({.code = "40",
         .fileKind = "JSON",
         .summaryKind = "JSON",
         .reading = Reading::Lines,
         .detect = [](std::string_view head) { return has(RIVIruFUNCT::sCleanUFT8(head), "{\"BankAccountId\":"); },
         .read = [](const Path&, Job& job) { return facadeFor(job).ReadJSON(); }});
  r.add({.code = "50",
         .fileKind = "PAIN001",
         .summaryKind = "PAIN001",
         .accountless = true,
         .reading = Reading::Lines,
         .detect = [](std::string_view head) { return has(head, "xsd:pain.001"); },
         .read = [](const Path&, Job& job) { return tallymar::sepa::ImportPain001(job); }});
  r.add({.code = "51",
         .fileKind = "PAIN008",
         .summaryKind = "PAIN008",
         .accountless = true,
         .reading = Reading::Lines,
         .detect = [](std::string_view head) { return has(head, "xsd:pain.008"); },
         .read = [](const Path&, Job& job) { return tallymar::sepa::ImportPain008(job); }});
  r.add({.code = "95",
         .write = [](const Path&, Job& job) { return facadeFor(job).WriteExcel(); },
         .outputType = "EXCEL",
         .exportRadio = "RBexportExcel",
         .dialogLabel = "XLSX/Excel",
         .nameEnding = "XLSX",
         .extension = "xlsx",
         .dialogOrder = 1});
  r.add({.code = "96",
         .write = [](const Path&, Job& job) { return facadeFor(job).WriteHTML(); },
         .exportRadio = "RBexportHTML",
         .dialogLabel = "HTM/Webpage",
         .nameEnding = "HTM",
         .extension = "htm",
         .dialogOrder = 2,
         .showAfterWrite = true});
  return r;
}

}  // namespace

const FormatRegistry& StandardFormats() {
  static const FormatRegistry registry = standard();
  return registry;
}

}  // namespace tallymar::jobs
