/*
 * Holds the fixed caption and language tables of the main window and the lookups that turn stored
 * codes into names of controls and pictures. An unknown key gives a fallback or an empty string.
 * RefreshDataSetStatus is the part with side effects: it reads the general values of the data set,
 * puts accounts, dates and currency into the shared RIVIruFUNCT variables and returns the status
 * text.
 */
#include "app/shell.h"

#include <cstdint>
#include <exception>
#include <system_error>

#include "jobs/format_registry.h"
#include "platform/text_case.h"
#include "store/dataset/generiek.h"
#include "store/program/modules.h"

namespace tallymar::app {

// Each entry pairs a path of menu names, outermost first, with its caption number. The table is
// built on the first call and lives until the program ends, so a caller may keep the reference.
const std::vector<MenuCaption>& MenuCaptions() {
  static const std::vector<MenuCaption> captions{
      {{"FileMenu"}, 1},
      {{"MIinstellingen"}, 2},
      {{"MIanalyse"}, 3},
      {{"MIbewerken"}, 6},
      {{"MIinfo"}, 5},
      {{"FileMenu", "MexportDatabase"}, 13},
      {{"FileMenu", "MimportDatabase"}, 14},
      {{"FileMenu", "FileQuit"}, 12},
      {{"MIinstellingen", "MIsoortCAMT"}, 60},
      {{"MIinstellingen", "MIexportdatumsoort"}, 241},
      {{"MIinstellingen", "MIexportdatumsoort", "MIdatumEXPsoortBOEK"}, 242},
      {{"MIinstellingen", "MIexportdatumsoort", "MIdatumEXPsoortRENTE"}, 243},
      {{"MIinstellingen", "MIafschriftNRinstel"}, 236},
      {{"MIbewerken", "MIafschriftnumDAG"}, 244},
      {{"MIbewerken", "MIbeheerBANKrekeningen"}, 253},
      {{"MIbewerken", "MIconverteerValuta"}, 351},
      {{"MIanalyse", "MIinfoBANKfile"}, 50},
      {{"MIanalyse", "MIsmartfilter"}, 51},
      {{"MIanalyse", "MItoonTransactiesDetails"}, 52},
      {{"MIanalyse", "MItransPerPartyIBAN"}, 53},
      {{"MIanalyse", "MIsaldoRek"}, 54},
      {{"MIanalyse", "MIbenfordLaw"}, 55},
      {{"MIanalyse", "MIdayofweek"}, 56},
      {{"MIanalyse", "MIdoubleUseIBAN"}, 57},
      {{"MIanalyse", "MIGrapverloop"}, 58},
      {{"MIanalyse", "MIGrapBijAf"}, 59},
      {{"MIanalyse", "MIinvalidIBAN"}, 61},
      {{"MIanalyse", "MInameAndDoubeIBAN"}, 359},
      {{"MIanalyse", "MIDoubleTransactions"}, 361},
      {{"MIanalyse", "MItegenrekeningPerPeriode"}, 368},
      {{"MIinfo", "MIinfoshow"}, 40},
  };
  return captions;
}

// LBcurrentFile has number 104, which RefreshDataSetStatus also passes to Tekst when it has
// nothing to show.
const std::vector<ControlCaption>& ControlCaptions() {
  static const std::vector<ControlCaption> captions{
      {"PBopen", 200},         {"PBexport", 100},      {"PBdeleteDB", 101},
      {"PBswap", 102},         {"LBexportopties", 103}, {"LBimportopties", 117},
      {"LBcurrentFile", 104},  {"CBfolderOPEN", 118},  {"CBspecialTekens", 369},
  };
  return captions;
}

namespace {
struct Language {
  const char* code;
  const char* flag;
};
// The row order is the order in which NextLanguage steps, and the first row is the fallback for an
// unknown code.
constexpr Language kLanguages[] = {{"NL", "Netherlands_flat.png"},
                                   {"EN", "United-Kingdom_flat.png"},
                                   {"DE", "Germany_flat.png"},
                                   {"FR", "France_flat.png"}};
// Must equal the number of rows above: a smaller value drops languages from the cycle, a larger
// one makes NextLanguage read past the array.
constexpr int kLanguageCount = 4;

}  // namespace

// Compares exactly, capitals included: "DE" finds its picture, "de" gives an empty name.
// UsableLanguage returns codes in the form that matches here.
std::string FlagPicture(const std::string& languageCode) {
  for (const auto& l : kLanguages)
    if (languageCode == l.code) return l.flag;
  return "";
}

LanguageStep NextLanguage(const std::string& languageCode) {
  for (int i = 0; i < kLanguageCount; ++i)
    if (languageCode == kLanguages[i].code) {
      // The remainder leads from the last row back to the first: for FR, (3 + 1) % 4 is 0, so NL
      // follows.
      const Language& next = kLanguages[(i + 1) % kLanguageCount];
      return {next.code, next.flag};
    }
  return {kLanguages[0].code, kLanguages[0].flag};
}

// Case is ignored but blanks are not trimmed: "de" becomes "DE", while "DE " falls back to "NL".
std::string UsableLanguage(const std::string& storedCode) {
  const std::string code = tallymar::toUpperAscii(storedCode);
  for (const auto& l : kLanguages)
    if (code == l.code) return l.code;
  return kLanguages[0].code;
}

std::string ExportRadioForCode(const std::string& formatCode) {
  const tallymar::jobs::Format* format = tallymar::jobs::StandardFormats().find(formatCode);
  return format ? format->exportRadio : std::string();
}

std::string FormatCodeForExportRadio(const std::string& radioName) {
  const tallymar::jobs::Format* format = tallymar::jobs::StandardFormats().findExportRadio(radioName);
  return format ? format->code : std::string();
}

std::string BankVariantItem(int64_t variant) {
  switch (variant) {
    case 2: return "MICAMT053B02";
    case 3: return "MICAMT053B03";
    case 5: return "MICAMT053B05";
    // Variant 1 has no case of its own and lands here, as does any number not listed, such as 4.
    default: return "MICAMT053B01";
  }
}

std::string RefreshDataSetStatus() {
  std::error_code ec;
  // Returning here leaves the shared filter values as they were. A failed check counts as a
  // missing file, because this form of exists reports through ec and does not throw.
  if (!std::filesystem::exists(RIVIruFUNCT::DataSetFile(), ec)) return RIVIruFUNCT::Tekst(104);
  std::string status = RIVIruFUNCT::Tekst(104);
  try {
    CAMTMT940::UPDATEbankDB();
    const std::string accounts = CAMTMT940::sGetBANKalgemeen("IBAN");
    const std::string rows = CAMTMT940::sGetBANKalgemeen("transactions");
    if (!accounts.empty() || !rows.empty())
      status = RIVIruFUNCT::Tekst(150) + " IBAN: " + accounts + " (" + rows + ")";

    // The pieces keep the blanks around the stored " | " separator; the scope
    // dialog trims them where it builds its condition. No account, no entry.
    RIVIruFUNCT::sFILTERoptionsIBAN.clear();
    if (!accounts.empty()) {
      size_t from = 0;
      for (;;) {
        size_t bar = accounts.find('|', from);
        // Accounts "A | B" become the entries "1|A " and "1| B". For the last piece bar is npos,
        // and substr cuts the oversized count off at the end of the text.
        RIVIruFUNCT::sFILTERoptionsIBAN.push_back("1|" + accounts.substr(from, bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
    }
    RIVIruFUNCT::sStartDATE = CAMTMT940::sGetBANKalgemeen("StartDate");
    RIVIruFUNCT::sEndDATE = CAMTMT940::sGetBANKalgemeen("EndDate");
    const std::string currency = CAMTMT940::sGetBANKalgemeen("Currency");
    // A data set without a stored currency is shown in euros.
    RIVIruFUNCT::sValuta = currency.empty() ? "EUR" : currency;
  } catch (const std::exception&) {
    // What was set stays; the status line shows what could be read.
  }
  return status;
}

}  // namespace tallymar::app
