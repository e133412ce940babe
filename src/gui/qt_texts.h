#pragma once
// Qt's own captions (the Yes, No and Cancel of a question, the buttons of the file
// dialogs) in the language the user chose for the program's texts.
#include <QLocale>
#include <string>

namespace tallymar::gui {

// Replaces the Qt captions in use by those of `languageCode` ("NL", "EN", "DE", "FR").
// False when this machine has no Qt captions for that language: Qt then shows its
// English ones.
bool UseQtTextsFor(const std::string& languageCode);

// The number and date conventions of a language code: digit grouping, decimal mark
// and month names as a reader of that language expects them (Dutch for a code that
// is none of the four).
QLocale LocaleFor(const std::string& languageCode);

}  // namespace tallymar::gui
