#include "jobs/format_detection.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "store/modules.h"
#include "store/text_helpers.h"
#include "support/error_module.h"

namespace fs = std::filesystem;

namespace tallymar::jobs {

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

}  // namespace

std::string DetectFormat(std::string_view head) {
  if (head.size() > kDetectionBytes) head = head.substr(0, kDetectionBytes);
  // CAMT first: an XML file naming a CAMT namespace is a CAMT file whatever else it holds.
  if (has(head, "ToCstmrStmt><GrpHdr>")) return "10";
  if (has(head, "xsd:camt.053")) return "10";
  if (has(head, "xsd:camt.054")) return "10";
  // A pretty-printed CAMT.052 has a line break between its root and header, so its
  // namespace is what identifies it.
  if (has(head, "xsd:camt.052")) return "10";
  if (has(head, "<BkToCstmrAcctRpt><GrpHdr>")) return "10";
  if (has(head, ":100") && has(head, ":OFXSGML")) return "11";
  // MT942 before MT940: a real MT942 carries ":20:" as well and would otherwise be
  // read as an MT940 that yields nothing.
  if (has(head, ":25:") && has(head, ":34F:")) return "21";
  if (has(head, ":20:") && has(head, ":25:")) return "20";
  if (head.size() >= 128 && head.substr(0, 5) == "00000" && head[127] == '2') return "30";
  if (has(RIVIruFUNCT::sCleanUFT8(head), "{\"BankAccountId\":")) return "40";
  if (has(head, "xsd:pain.001")) return "50";
  if (has(head, "xsd:pain.008")) return "51";
  return "00";
}

}  // namespace tallymar::jobs

namespace CAMTMT940 {

namespace {
void report(const char* heading, const std::string& name) {
  ErrorModule::bIsError = true;
  ErrorModule::AddERRORrow(heading);
  ErrorModule::AddERRORrow("Bestandsnaam        : " + name);
  ErrorModule::AddERRORrow("");
}
}  // namespace

std::string sGetTypeBank(int64_t index) {
  std::vector<fs::path> files = fBankFiles.get();
  fs::path file;
  if (index >= 0 && static_cast<size_t>(index) < files.size()) file = files[static_cast<size_t>(index)];
  std::string name = file.filename().string();

  std::error_code ec;
  if (file.empty() || !fs::exists(file, ec)) {
    report("BESTAND NIET HERKEND / FILE NOT RECOGNIZED", name);
    return "00";
  }
  std::optional<std::string> head = tallymar::platform::readFileBytes(file, tallymar::jobs::kDetectionBytes);
  if (!head) {
    report("BESTAND FOUT / FILE ERROR", name);
    return "00";
  }
  std::string code = tallymar::jobs::DetectFormat(*head);
  if (code == "00") report("BESTAND NIET HERKEND / FILE NOT RECOGNIZED", name);
  return code;
}

}  // namespace CAMTMT940
