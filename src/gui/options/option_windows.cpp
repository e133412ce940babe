/*
 * Shows four modal dialogs and stores what is answered in them, together with the factory methods
 * that open them. Each dialog lives on the stack and runs in exec(), so the caller goes on only
 * after it has closed. Answers do not come back as return values: the statement numbering goes to
 * the settings under its keys, while the structured choice and the duplicate-search answer both go
 * to the shared string RIVIruFUNCT::sSHARE, where a later answer replaces an earlier one.
 * Constructors create the controls before they fill in captions and stored values.
 */
#include "gui/options/option_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include "gui/desktop.h"
#include "gui/escape_key.h"
#include "gui/hand_over.h"
#include "gui/screen_fit.h"
#include "gui/window_factory.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace tallymar::gui {

namespace opt = tallymar::options;

// ---- statement numbering ----

WindowsAfschriftnrINST::WindowsAfschriftnrINST(QWidget* mainWindow)
    : SmallDialog(mainWindow, "WindowsAfschriftnrINST", 464, 181, true) {
  setWindowTitle("Afschriftnummerinstellen");
  LBnummer = label("LBnummer", "Afschriftnummer", QRect(20, 22, 170, 22));
  TFgetal = new QLineEdit(this);
  TFgetal->setObjectName("TFgetal");
  TFgetal->setGeometry(200, 20, 150, 26);
  RBgelijk = radio(this, "RBgelijk", "Atijd hetzelde", QRect(200, 58, 250, 22));
  RBautonummering = radio(this, "RBautonummering", "Doornummeren", QRect(200, 84, 250, 22));
  RBuitbron = radio(this, "RBuitbron", "Uit bronbestand", QRect(200, 110, 250, 22));
  // Only the starting choice; Event_Open replaces it with the stored one.
  RBgelijk->setChecked(true);
  ButOK = button("ButOK", "OK", QRect(344, 142, 100, 28));
  KeepInButtonRow({ButOK});
  connect(ButOK, &QPushButton::clicked, this, &WindowsAfschriftnrINST::ButOK_Action);
  // Has to come last, since it writes to the controls created above.
  Event_Open(mainWindow);
}

void WindowsAfschriftnrINST::Event_Open(QWidget* mainWindow) {
  if (const QString t = uiText(236); !t.isEmpty()) setWindowTitle(t);
  setCaption(LBnummer, 237);
  // setCaption has no overload for radio buttons, so its rule, an empty text keeps the layout's
  // caption, is written out here.
  const std::pair<QRadioButton*, int> choices[] = {{RBgelijk, 238}, {RBautonummering, 239}, {RBuitbron, 240}};
  for (const auto& [choice, number] : choices)
    if (const QString t = uiText(number); !t.isEmpty()) choice->setText(t);
  // Turns the two stored strings into a number and a type letter. 'A' ticks RBautonummering and
  // 'B' RBuitbron; whatever else comes back ticks RBgelijk, so one choice is ticked in each case.
  const auto form = opt::NumberingFormFromSettings(RIVIruFUNCT::sGetALGEMEEN("AFSCHRNR"),
                                                   RIVIruFUNCT::sGetALGEMEEN("AFSCHRNRTYPE"));
  TFgetal->setText(QString::fromStdString(form.number));
  (form.type == 'A' ? RBautonummering : form.type == 'B' ? RBuitbron : RBgelijk)->setChecked(true);
  placeOverMainWindow(this, mainWindow, opt::NegativeEdge::Keep);
}

void WindowsAfschriftnrINST::ButOK_Action() {
  // Stored as typed: the export alone reads it as a number.
  RIVIruFUNCT::SetALGEMEEN("AFSCHRNR", TFgetal->text().toStdString());
  // Radio buttons under one parent exclude each other and one is ticked from the start, so just
  // one of these three lines writes. The letters must match those Event_Open tests; "G" is covered
  // there by its fallback. Closing the dialog by its close box stores nothing.
  if (RBgelijk->isChecked()) RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "G");
  if (RBautonummering->isChecked()) RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
  if (RBuitbron->isChecked()) RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "B");
  accept();
}

// ---- structured / unstructured ----

WindowSTRUCUNST::WindowSTRUCUNST(QWidget* parent) : SmallDialog(parent, "WindowSTRUCUNST", 350, 154, false) {
  setWindowTitle("Structured / unstructured");
  RBstructured = radio(this, "RBstructured", "Structured", QRect(60, 24, 250, 24));
  RBunstructured = radio(this, "RBunstructured", "Unstructured", QRect(60, 54, 250, 24));
  RBstructured->setChecked(true);
  // The dialog has no close box and Escape leaves it open, so this button is the way to end it.
  PBok = button("PBok", "OK", QRect(125, 104, 100, 28));
  KeepInButtonRow({PBok});
  connect(PBok, &QPushButton::clicked, this, &WindowSTRUCUNST::PBok_Action);
  Event_Open(parent);
}

void WindowSTRUCUNST::Event_Open(QWidget* parent) {
  placeOverMainWindow(this, parent, opt::NegativeEdge::Zero);
  setCaption(PBok, 208);
}

void WindowSTRUCUNST::PBok_Action() {
  // The answer is the single letter "S" or "U"; read it before another dialog puts its own answer
  // in the same string.
  RIVIruFUNCT::sSHARE = RBstructured->isChecked() ? "S" : "U";
  accept();
}

// ---- extra information ----

WindowShowExtraInfo::WindowShowExtraInfo(QWidget* parent, const QString& handedOver) : QDialog(parent) {
  // Derives from QDialog directly because SmallDialog fixes the size and this window may be
  // resized; the name, the modality and the Escape rule are therefore set here again.
  setObjectName("WindowShowExtraInfo");
  setWindowTitle("Extra info");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinMaxButtonsHint);
  KeepOpenOnEscape(this);
  setModal(true);
  resize(534, 276);
  setMinimumSize(64, 64);
  TAinfo = new QTextEdit(this);
  TAinfo->setObjectName("TAinfo");
  TAinfo->setGeometry(20, 10, 494, 178);
  // No horizontal bar is needed: a QTextEdit wraps long lines at its own width by default.
  TAinfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TAinfo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Text pasted into the box loses its formatting, so the content stays plain.
  TAinfo->setAcceptRichText(false);
  PBklembord = plainButton(this, "PBklembord", "Klembord", QRect(40, 210, 144, 31));
  PBok = plainButton(this, "PBok", "OK", QRect(333, 210, 144, 31));
  connect(PBklembord, &QPushButton::clicked, this, &WindowShowExtraInfo::PBklembord_Action);
  connect(PBok, &QPushButton::clicked, this, &WindowShowExtraInfo::PBok_Action);

  // Open: captions, then the handed-over text with each "|" a line of its own.
  setCaption(PBklembord, 350);
  setCaption(PBok, 208);
  // setPlainText shows characters such as "<" literally, where setText might take the text for
  // HTML. shownText comes last, so CR LF pairs in the prepared text end up as single line ends.
  TAinfo->setPlainText(shownText(opt::ExtraInfoText(handedOver.toStdString())));
}

// Copies what the box holds at that moment, not the text first handed over, and leaves the dialog
// open.
void WindowShowExtraInfo::PBklembord_Action() { QApplication::clipboard()->setText(TAinfo->toPlainText()); }

void WindowShowExtraInfo::PBok_Action() { accept(); }

// ---- duplicate-search settings ----

WindowDoubleTRANsettings::WindowDoubleTRANsettings(Desktop& desktop, QWidget* mainWindow)
    : SmallDialog(mainWindow, "WindowDoubleTRANsettings", 422, 266, true), desktop_(desktop) {
  setWindowTitle("settings");
  LBuitleg = label("LBuitleg",
                   "Geef hier aan In of uitgaande transactie en hoeveel dagen maximaal verschil als verdacht wordt "
                   "gezien:",
                   QRect(11, 9, 391, 53), true);
  GBinOrOut = new QGroupBox("CASH IN / CASH OUT", this);
  GBinOrOut->setObjectName("GBinOrOut");
  GBinOrOut->setGeometry(20, 74, 382, 71);
  // The group box is the parent, so positions count from its corner: (20, 31) in a box at (20, 74)
  // is (40, 105) in the dialog. The shared parent also makes the two choices exclude each other.
  RBdebit = radio(GBinOrOut, "RBdebit", "Cash out", QRect(20, 31, 150, 20));
  Rbcredit = radio(GBinOrOut, "Rbcredit", "Cash in", QRect(236, 31, 130, 20));
  RBdebit->setChecked(true);
  LBdays = label("LBdays", "Maximaal dagen verschil", QRect(31, 158, 220, 20));
  TTFdays = new QLineEdit(this);
  TTFdays->setObjectName("TTFdays");
  TTFdays->setGeometry(261, 157, 87, 24);
  TTFdays->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Qt cuts longer input to three characters, so the check below never sees more.
  TTFdays->setMaxLength(3);
  // Set before textChanged is connected, so the default does not run through the check while the
  // dialog is still being built.
  TTFdays->setText("14");
  PBuitvoeren = button("PBuitvoeren", "Uitvoeren", QRect(248, 217, 100, 26));
  PBannuleren = button("PBannuleren", "Annuleren", QRect(39, 217, 116, 26));
  KeepInButtonRow({PBannuleren, PBuitvoeren});
  connect(TTFdays, &QLineEdit::textChanged, this, &WindowDoubleTRANsettings::TTFdays_TextChange);
  connect(PBuitvoeren, &QPushButton::clicked, this, &WindowDoubleTRANsettings::PBuitvoeren_Action);
  connect(PBannuleren, &QPushButton::clicked, this, &WindowDoubleTRANsettings::PBannuleren_Action);
  Event_Open(mainWindow);
}

// The caption of the group box and those of its two radio buttons are not looked up here; they
// keep the layout's texts.
void WindowDoubleTRANsettings::Event_Open(QWidget* mainWindow) {
  placeOverMainWindow(this, mainWindow, opt::NegativeEdge::Fifty);
  if (const QString t = uiText(362); !t.isEmpty()) setWindowTitle(t);
  setCaption(LBuitleg, 363);
  setCaption(LBdays, 364);
  setCaption(PBannuleren, 207);
  setCaption(PBuitvoeren, 209);
}

// Runs on each change of the text, by the user or by setText, and so judges a number while it is
// being typed. A rejected text is reported and then removed as a whole, not just its last
// character.
void WindowDoubleTRANsettings::TTFdays_TextChange() {
  switch (opt::CheckDuplicateDays(TTFdays->text().toStdString())) {
    case opt::DaysCheck::Accepted:
      return;
    case opt::DaysCheck::NotANumber:
      desktop_.message(this, uiText(365));
      break;
    case opt::DaysCheck::OutOfRange:
      desktop_.message(this, uiText(366));
      break;
  }
  // The emptied field passes the check without a second message.
  TTFdays->setText(QString());
}

void WindowDoubleTRANsettings::PBuitvoeren_Action() {
  // Direction and days travel together in one string. The days text may be empty here, because the
  // emptied field passes the check.
  RIVIruFUNCT::sSHARE = opt::DuplicateSearchAnswer(RBdebit->isChecked(), TTFdays->text().toStdString());
  accept();
}

// Leaves sSHARE as it was, as the close box does; a caller that must tell a cancel from an answer
// has to give it a known value before opening the dialog.
void WindowDoubleTRANsettings::PBannuleren_Action() { reject(); }

// ---- the factory's doors to these dialogs ----

void ProgramWindows::ShowStatementNumberOptions(QWidget* mainWindow) {
  WindowsAfschriftnrINST dialog(mainWindow);
  dialog.exec();
}

void ProgramWindows::AskStructuredDescriptions(QWidget* parent) {
  WindowSTRUCUNST dialog(parent);
  dialog.exec();
}

void ProgramWindows::ShowExtraInformation(QWidget* parent, const QString& text) {
  WindowShowExtraInfo dialog(parent, text);
  dialog.exec();
}

void ProgramWindows::AskDuplicateSearchSettings(QWidget* parent) {
  // Declared before the dialog, which shows its messages through it: locals are destroyed in
  // reverse order, so it outlives the dialog.
  Desktop desktop;
  WindowDoubleTRANsettings dialog(desktop, parent);
  dialog.exec();
}

}  // namespace tallymar::gui
