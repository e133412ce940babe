#pragma once
// The format codes of the program in one table: which code a detected input file
// gets, which reader and writer serve it, what the data-set summary calls it, how
// the progress display shows it and what the command line accepts. Everything
// that needs to know about a format looks it up here.
#include <array>
#include <string_view>

namespace tallymar::formats {

inline constexpr std::string_view kUnknown = "00";  // not a statement file
inline constexpr std::string_view kCamt = "10";     // CAMT.053/.052/.054
inline constexpr std::string_view kOfx = "11";
inline constexpr std::string_view kMt940 = "20";
inline constexpr std::string_view kMt942 = "21";
inline constexpr std::string_view kCoda = "30";
inline constexpr std::string_view kJson = "40";
inline constexpr std::string_view kPain001 = "50";
inline constexpr std::string_view kPain008 = "51";
inline constexpr std::string_view kWorkbook = "95";  // XLSX workbook (export only)
inline constexpr std::string_view kPage = "96";      // HTML page (export only)

// How the progress display counts a format's rows while it is read.
enum class Reading { None, Xml, Lines };

struct Format {
  std::string_view code;
  std::string_view fileKind;     // per-file record in the data-set summary ("" when not read)
  std::string_view summaryKind;  // the data set's FileType after a run of this format
  Reading reading;               // None: the format is not read
  bool written;                  // an export writes it
  std::string_view outputType;   // the command line's word for it as output ("" none)
  bool commandLineInput;         // the command line converts files of this format
};

inline constexpr std::array<Format, 10> kFormats = {{
    {kCamt, "CAMT", "CAMT52/53", Reading::Xml, true, "CAMT53", true},
    {kOfx, "OFX", "OFX", Reading::Xml, true, "OFX", true},
    {kMt940, "MT940", "MT940", Reading::Lines, true, "MT940", true},
    {kMt942, "MT942", "MT942", Reading::Lines, false, "", false},
    {kCoda, "CODA", "CODA", Reading::Lines, false, "", true},
    {kJson, "JSON", "JSON", Reading::Lines, false, "", false},
    {kPain001, "PAIN001", "PAIN001", Reading::Lines, false, "", false},
    {kPain008, "PAIN008", "PAIN008", Reading::Lines, false, "", false},
    {kWorkbook, "", "", Reading::None, true, "EXCEL", false},
    {kPage, "", "", Reading::None, true, "", false},
}};

// The entry of `code`; nullptr for "00" and any code the program does not have.
constexpr const Format* find(std::string_view code) {
  for (const Format& f : kFormats)
    if (f.code == code) return &f;
  return nullptr;
}

// The entry whose command-line output word is `type` (upper case); nullptr when none.
constexpr const Format* findOutputType(std::string_view type) {
  if (type.empty()) return nullptr;
  for (const Format& f : kFormats)
    if (f.outputType == type) return &f;
  return nullptr;
}

}  // namespace tallymar::formats
