#pragma once
// The desktop as the windows use it: whether it shows the dark appearance, and the
// plain message boxes. Tests replace it to answer without a person.
#include <QString>

class QWidget;

namespace tallymar::gui {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Qt 6.4 offers no colour-scheme query: the application palette's window colour
  // being darker than mid-grey stands for the dark appearance.
  virtual bool darkAppearance() const;
  // A message box with OK and Cancel and no title of its own; true for OK. Cancel
  // is the default button: a question asked before something is thrown away is
  // answered "keep it" by Return.
  virtual bool confirm(QWidget* parent, const QString& text);
  // A message box with OK alone.
  virtual void message(QWidget* parent, const QString& text);
  // Hands a web or mailto: link, exactly as given, to the user's browser or mail
  // program (xdg-open with the link as its one argument, no shell); false when
  // nothing could be started.
  virtual bool openUrl(const QString& link);
};

}  // namespace tallymar::gui
