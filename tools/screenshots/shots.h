#pragma once
// What every group of window pictures shares: the output folder, waiting for the
// window to settle, grabbing a window or a screen area, the dark palette, one start
// of the main window, and the table the groups add themselves to.
#include <QPalette>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "gui/desktop.h"
#include "gui/hoofdscherm.h"
#include "gui/window_factory.h"
#include "store/database/db.h"

class QDate;
class QMessageBox;
class QPixmap;
class QWidget;
class QScreen;
class QRect;

namespace shots {

// What a group of pictures gets: the generated statement file of the run, and the
// generated MT940 file beside it (statement.sta), where the run made one.
struct Inputs {
  std::filesystem::path statement;
  std::filesystem::path mt940;
};

void settle(int ms);
// Writes OUT/<name>.png of the window as it shows on screen; false when it failed.
bool shoot(QWidget* w, const QString& name);
bool shootArea(QScreen* screen, const QRect& area, const QString& name);
// The window with its title bar and frame, as the window manager draws it.
bool shootFramed(QWidget* w, const QString& name);
// Calls `act` with the next modal window once it is up, polling until it is.
void whenModal(std::function<void(QWidget*)> act);
// Calls `act` with the next message box once it is up (a dialog still working
// underneath is passed over); after ten seconds without one it gives up, saying so,
// and leaves later boxes alone.
void whenMessageBox(std::function<void(QMessageBox*)> act);
// While it lives, the message window (WindowError) that comes up next is
// photographed as OUT/<name>.png and answered with OK, as a user answers it.
class AnswerMessages {
 public:
  explicit AnswerMessages(const QString& name);
  AnswerMessages(const AnswerMessages&) = delete;
  AnswerMessages& operator=(const AnswerMessages&) = delete;
  // Whether it came and was photographed.
  bool shot() const { return shot_; }

 private:
  QTimer poll_;
  bool shot_ = false;
};
// Writes OUT/<name>.png of a picture the program made itself.
bool savePicture(const QPixmap& picture, const QString& name);
QPalette darkPalette();
// An amount as a statement stores it: two decimals and a point.
std::string amountText(double value);
// The columns every booking of a made-up data set fills: its statement is its month's.
void setBooking(tallymar::db::RowInserter& rows, const char* account, QDate day, const char* direction, double amount,
                const char* currency = "EUR");
// Makes the data set of the session's data folder afresh and opens `db` on it, a
// transaction begun; false when it cannot be opened.
bool beginNewDataSet(tallymar::db::Connection& db);

// One start of the program's window as the program makes it, with the given window
// factory (the program's own unless a group needs another).
struct Session {
  std::unique_ptr<tallymar::gui::WindowFactory> windows;
  tallymar::gui::Desktop desktop;
  std::unique_ptr<tallymar::gui::Hoofdscherm> window;
  Session();
};

// The language switched as a user switches it: the flag button, round the languages.
void useLanguage(Session& s, const char* language);

// A group of pictures; runs in the order of the names.
using Group = std::function<bool(const Inputs&)>;
struct Register {
  Register(const char* name, Group group);
};

// Runs every group of windows (all but the groups that run the others) once more,
// each picture's name beginning with `prefix`: the whole program in another
// appearance or at another scale.
bool shootEveryGroup(const Inputs& in, const QString& prefix);

}  // namespace shots
