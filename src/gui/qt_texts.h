#pragma once
// Qt's own captions (the Yes, No and Cancel of a question, the buttons of the file
// dialogs) in the language the user chose for the program's texts.
#include <string>

namespace tallymar::gui {

// Replaces the Qt captions in use by those of `languageCode` ("NL", "EN", "DE", "FR").
// False when this machine has no Qt captions for that language: Qt then shows its
// English ones.
bool UseQtTextsFor(const std::string& languageCode);

}  // namespace tallymar::gui
