#pragma once
// The main window's rules that need no window: which text captions which menu
// item or control, the language cycle with its flags, the export choice a stored
// format code selects, and the status-line refresh from the current data set.
#include <string>
#include <vector>

namespace tallymar::app {

// A menu, submenu or item of the menu bar reached by its chain of names from the
// bar, and the number of the text that captions it.
struct MenuCaption {
  std::vector<std::string> path;
  int text;
};
// The 31 captions in the order the text load sets them.
const std::vector<MenuCaption>& MenuCaptions();

// A control of the main window and the number of the text that captions it.
struct ControlCaption {
  std::string control;
  int text;
};
// The 9 captions in the order the text load sets them.
const std::vector<ControlCaption>& ControlCaptions();

// The picture file of a language's flag; "" for a code that is none of the four.
std::string FlagPicture(const std::string& languageCode);

// One click of the language button: the next code and the flag it shows. A code
// that is none of the four counts as Dutch, the language the program falls back to,
// so the click leads to Dutch and its flag.
struct LanguageStep {
  std::string code;
  std::string flag;
};
LanguageStep NextLanguage(const std::string& languageCode);

// The language the program runs in for a stored code: one of the four codes in
// any letter case gives that code, anything else (empty, edited outside the
// program, of a later version) gives "NL", whose texts always load.
std::string UsableLanguage(const std::string& storedCode);

// The export radio button that a stored LASTEXPORT code switches on, "" for none.
std::string ExportRadioForCode(const std::string& formatCode);
// The format code of an export radio button ("" for another name).
std::string FormatCodeForExportRadio(const std::string& radioName);

// The bank-variant menu item that carries the check mark for a variant.
std::string BankVariantItem(int64_t variant);

// Brings the status line and the default scope in line with "data.sqlite":
// returns the status-line text (text 150 with the accounts and the number of
// stored rows, or text 104 without a data set), and sets sFILTERoptionsIBAN,
// sStartDATE, sEndDATE and sValuta when the data set exists. A failure on the way
// ends the refresh quietly, keeping what was already set.
std::string RefreshDataSetStatus();

}  // namespace tallymar::app
