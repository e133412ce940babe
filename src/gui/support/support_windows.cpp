/*
 * Shows four windows: two modal dialogs for error details and reader messages, and two
 * free-standing ones for a new version and for the program itself. Each constructor lays out its
 * widgets and ends with Event_Open, which replaces or fills in their texts; the two dialogs read
 * shared program state there, so it has to be filled before the dialog is made. The dialogs live
 * on the stack of the ProgramWindows method that runs them. The other two are made with new,
 * delete themselves on closing, and are found again through a guarded pointer, so that a second
 * request reuses the open window.
 */
#include "gui/support/support_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <cmath>

#include "gui/desktop.h"
#include "gui/escape_key.h"
#include "gui/hand_over.h"
#include "gui/pictures.h"
#include "gui/screen_fit.h"
#include "gui/window_factory.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/mail_link.h"
#include "support/update_check.h"

namespace tallymar::gui {

namespace opt = tallymar::options;

namespace {

QPlainTextEdit* textArea(QWidget* parent, const char* name, QRect geometry, bool readOnly) {
  auto* t = new QPlainTextEdit(parent);
  t->setObjectName(name);
  t->setGeometry(geometry);
  t->setReadOnly(readOnly);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Tab moves on to the next widget instead of being typed into the text.
  t->setTabChangesFocus(true);
  return t;
}

// A widget hands out its palette read-only, so a copy is changed and set back as a whole.
void setTextColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  w->setPalette(p);
}

// The QPointer turns null by itself when the window is deleted, so that ShowNewVersionNotice makes
// a new one instead of using a dangling pointer.
QPointer<Updatebeschikbaar>& noticeInstance() {
  static QPointer<Updatebeschikbaar> instance;
  return instance;
}

QPointer<info>& aboutInstance() {
  static QPointer<info> instance;
  return instance;
}

// The desktop of the program's own windows (tests hand the windows a fake).
Desktop& programDesktop() {
  // Built at the first call and kept until the program ends, since the windows hold only a
  // reference to it.
  static Desktop desktop;
  return desktop;
}

}  // namespace

// ---- error report ----

WindowSHOWerror::WindowSHOWerror(Desktop& desktop, QWidget* mainWindow)
    : SmallDialog(mainWindow, "WindowSHOWerror", 680, 558, true), desktop_(desktop) {
  setWindowTitle("Foutmelding details");
  LBerror = label("LBerror", "Er is een fout opgetreden. Hieronder treft u de details van foutmelding(en) aan:",
                  QRect(31, 20, 622, 25), true);
  // Editable on purpose: both the mail and the clipboard take the text as the user has left it.
  TAerrorMessage = textArea(this, "TAerrorMessage", QRect(29, 57, 622, 433), false);
  PBemail = button("PBemail", "e-mail naar Orvenic", QRect(39, 506, 163, 28));
  PBklembord = button("PBklembord", "naar klembord", QRect(262, 506, 163, 28));
  PBok = button("PBok", "OK", QRect(479, 506, 159, 28));
  KeepInButtonRow({PBemail, PBklembord, PBok});
  // Tab goes from the text to mail, OK and then the clipboard, although the clipboard button
  // stands between the other two on screen.
  setTabOrder(TAerrorMessage, PBemail);
  setTabOrder(PBemail, PBok);
  setTabOrder(PBok, PBklembord);
  connect(PBemail, &QPushButton::clicked, this, &WindowSHOWerror::PBemail_Action);
  connect(PBklembord, &QPushButton::clicked, this, &WindowSHOWerror::PBklembord_Action);
  connect(PBok, &QPushButton::clicked, this, &WindowSHOWerror::PBok_Action);
  // Has to come last, as it writes into the widgets made above.
  Event_Open(mainWindow);
}

void WindowSHOWerror::Event_Open(QWidget* mainWindow) {
  placeOverMainWindow(this, mainWindow, opt::NegativeEdge::Zero);
  // The report's own language is English, whatever the window language is.
  setWindowTitle("Error details");
  LBerror->setText("An error has occurred. Below you will find the details of the error message(s):");
  PBemail->setText("e-mail to Orvenic");
  PBklembord->setText("to clipboard");
  PBok->setText("OK");
  TAerrorMessage->clear();
  // The rows are read once, at opening; an error recorded while the dialog is open does not appear
  // in it.
  TAerrorMessage->setPlainText(shownText(tallymar::support::ErrorReportText(ErrorModule::Rows())));
}

// Built afresh from the text area at each press, so that edits made since the last press are
// included.
QString WindowSHOWerror::mailLink() const {
  tallymar::support::MaitoLink link;
  link.email = tallymar::support::kErrorReportAddress;
  link.subject = "Error: " + RIVIruFUNCT::sProgname;
  // Mail wants CR LF between lines, whatever the text area keeps.
  link.body = tallymar::support::WithCrLfLineEnds(TAerrorMessage->toPlainText().toStdString());
  return QString::fromStdString(link.Create());
}

void WindowSHOWerror::PBemail_Action() { desktop_.openUrl(mailLink()); }

void WindowSHOWerror::PBok_Action() { accept(); }

// Copies with the bare line feeds the text area gives, unlike the reader messages below, which are
// copied with CR LF.
void WindowSHOWerror::PBklembord_Action() { QApplication::clipboard()->setText(TAerrorMessage->toPlainText()); }

// ---- reader messages ----

WindowError::WindowError(QWidget* mainWindow) : SmallDialog(mainWindow, "WindowError", 472, 298, true) {
  setWindowTitle("Foutmelding");
  TFerror = textArea(this, "TFerror", QRect(20, 20, 432, 188), true);
  PBok = button("PBok", "OK", QRect(297, 236, 130, 34));
  PBklembord = button("PBklembord", "Naar klembord", QRect(45, 236, 130, 34));
  KeepInButtonRow({PBok, PBklembord});
  setTabOrder(TFerror, PBok);
  setTabOrder(PBok, PBklembord);
  connect(PBok, &QPushButton::clicked, this, &WindowError::PBok_Action);
  connect(PBklembord, &QPushButton::clicked, this, &WindowError::PBklembord_Action);
  Event_Open(mainWindow);
}

// The caller fills CAMTMT940::sERROR before making the dialog and may empty it once exec has
// returned, as StatusBANK::endJob does; the dialog shows its own copy.
void WindowError::Event_Open(QWidget* mainWindow) {
  placeOverMainWindow(this, mainWindow, opt::NegativeEdge::Keep);
  const std::string messages = tallymar::support::WithCrLfLineEnds(CAMTMT940::sERROR.get());
  // The converted text is written back, so the shared messages themselves now have CR LF line
  // ends.
  CAMTMT940::sERROR = messages;
  TFerror->setPlainText(shownText(messages));
}

void WindowError::PBok_Action() { accept(); }

// The text area gives its lines back with a line feed alone, whatever was put in, so the
// conversion of Event_Open has to be repeated here.
void WindowError::PBklembord_Action() {
  // The messages as shown, with the CR LF line ends they are kept with.
  QApplication::clipboard()->setText(
      QString::fromStdString(tallymar::support::WithCrLfLineEnds(TFerror->toPlainText().toStdString())));
}

// ---- new-version notice ----

Updatebeschikbaar::Updatebeschikbaar(Desktop& desktop, QWidget* mainWindow)
    : QWidget(mainWindow,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      desktop_(desktop) {
  setObjectName("Updatebeschikbaar");
  // Closing by either the title bar or the button deletes the object, so it must be made with new
  // and never on the stack.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Nieuwe versie");
  resize(536, 297);
  LBnewversion = new QLabel("Een nieuwe versie van de Tallymar is beschikbaar!", this);
  LBnewversion->setObjectName("LBnewversion");
  LBnewversion->setGeometry(13, 8, 503, 24);
  LBnewversion->setAlignment(Qt::AlignCenter);
  LBnewversion->setWordWrap(true);
  QFont bold = LBnewversion->font();
  bold.setBold(true);
  LBnewversion->setFont(bold);
  TAupdate = textArea(this, "TAupdate", QRect(13, 39, 513, 150), false);
  // Undoes what textArea has set: here Tab is typed into the text, which is why the text area
  // comes last in the tab order below.
  TAupdate->setTabChangesFocus(false);
  PBtowebsite = plainButton(this, "PBtowebsite", "Ga naar website", QRect(175, 201, 203, 32));
  BPannuleren = plainButton(this, "BPannuleren", "Annuleren", QRect(175, 245, 203, 32));
  setTabOrder(LBnewversion, PBtowebsite);
  setTabOrder(PBtowebsite, BPannuleren);
  setTabOrder(BPannuleren, TAupdate);
  connect(PBtowebsite, &QPushButton::clicked, this, &Updatebeschikbaar::PBtowebsite_Action);
  connect(BPannuleren, &QPushButton::clicked, this, &Updatebeschikbaar::BPannuleren_Action);
  Event_Open();
}

void Updatebeschikbaar::Event_Open() {
  // An empty text 175 leaves the title from the constructor in place.
  if (const QString t = uiText(175); !t.isEmpty()) setWindowTitle(t);
  setCaption(LBnewversion, 176);
  setCaption(PBtowebsite, 174);
  setCaption(BPannuleren, 207);
}

void Updatebeschikbaar::PBtowebsite_Action() {
  desktop_.openUrl(QString::fromStdString(tallymar::support::ProductPageAddress()));
}

// Closing is enough to delete the window, because of WA_DeleteOnClose.
void Updatebeschikbaar::BPannuleren_Action() { close(); }

Updatebeschikbaar* OpenNewVersionNotice() { return noticeInstance().data(); }

// ---- about window ----

QRectF FitPicture(int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight) {
  // Taken as doubles, so that the halves and ratios below are not integer divisions.
  const double W = canvasWidth, H = canvasHeight, w = pictureWidth, h = pictureHeight;
  // Must precede the ratios, which divide by the picture's sides; a null picture gives an empty
  // rectangle.
  if (pictureWidth <= 0 || pictureHeight <= 0) return {};
  // A picture of 100 × 80 on a canvas of 289 × 297 keeps its size, with its corner at 94, 108 (cut
  // from 94.5 and 108.5).
  if (w <= W && h <= H) return QRectF(std::trunc((W - w) / 2), std::trunc((H - h) / 2), w, h);
  // The smaller ratio is the one at which both sides fit. A picture of 200 × 100 on 98 × 79 has
  // ratios 0.49 and 0.79, so it becomes 98 × 49 with its corner at 0, 15.
  const double s = std::min(W / w, H / h);
  return QRectF(std::trunc((W - w * s) / 2), std::trunc((H - h * s) / 2), w * s, h * s);
}

LogoCanvas::LogoCanvas(QWidget* parent, const char* name, std::function<QPixmap()> picture)
    : QWidget(parent), picture_(std::move(picture)) {
  setObjectName(name);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

// The picture is asked for at each paint rather than kept. Without a picture nothing is drawn, not
// even the backdrop.
void LogoCanvas::paintEvent(QPaintEvent*) {
  const QPixmap picture = picture_ ? picture_() : QPixmap();
  if (picture.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // A QColor that was never set is invalid, so there is no panel until Event_Open gives one. It is
  // drawn before the picture, or it would cover it.
  if (backdrop.isValid()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backdrop);
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 12, 12);
  }
  p.drawPixmap(FitPicture(width(), height(), picture.width(), picture.height()), picture, QRectF(picture.rect()));
}

// Without mouse tracking, move events come only while a button is held down, and merely pointing
// at the label would not colour it.
LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) { setMouseTracking(true); }

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
  setTextColour(this, QColor(255, 0, 0, 91));
  QLabel::mouseMoveEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
  // Read at the moment of leaving, so a change of restingColour needs no further call.
  setTextColour(this, restingColour);
  QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  // The button is not looked at, so a press of any mouse button counts.
  emit pressed();
  // Not claimed: the press goes on to the window as well.
  event->ignore();
}

info::info(Desktop& desktop, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), desktop_(desktop) {
  setObjectName("info");
  KeepOpenOnEscape(this);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Tallymar 1.0");
  setFixedSize(576, 350);
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor(255, 255, 255));
  setPalette(background);

  auto* band = new QFrame(this);
  band->setObjectName("Rectangle1");
  band->setGeometry(0, 0, 576, 53);
  // The selector goes by the object name set above, which keeps the colour and border off the
  // heading inside the band. Renaming the object without changing the selector would lose the
  // style.
  band->setStyleSheet("#Rectangle1 { background-color: rgb(192, 0, 0); border: 1px solid black; }");
  Rectangle1 = band;
  LBhead = new QLabel("Tallymar 1.0", Rectangle1);
  LBhead->setObjectName("LBhead");
  LBhead->setGeometry(11, 4, 565, 36);
  LBhead->setAlignment(Qt::AlignCenter);
  QFont headFont = QApplication::font();
  headFont.setBold(true);
  headFont.setPixelSize(25);
  LBhead->setFont(headFont);
  LBhead->setAttribute(Qt::WA_TranslucentBackground);
  setTextColour(LBhead, QColor(255, 255, 128));

  Canvas1 = new LogoCanvas(this, "Canvas1", [] { return LogoPelterix300(); });
  Canvas1->setGeometry(0, 51, 289, 297);
  OKknop = plainButton(this, "OKknop", "OK", QRect(357, 310, 152, 22));
  Label2 = new LinkLabel(this);
  Label2->setObjectName("Label2");
  Label2->setText("Voor meer informatie over de maker en voor andere programma's kijk op " +
                  QString::fromStdString(tallymar::support::MakerSiteAddress()) + ".");
  Label2->setGeometry(317, 198, 226, 92);
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setWordWrap(true);
  // The label paints its own background, so its palette has to follow the window's; Event_Open
  // changes both for a dark appearance.
  Label2->setAutoFillBackground(true);
  QPalette labelColours = Label2->palette();
  labelColours.setColor(QPalette::Window, QColor(255, 255, 255));
  labelColours.setColor(QPalette::WindowText, QColor(0, 0, 0));
  Label2->setPalette(labelColours);
  Canvas2 = new LogoCanvas(this, "Canvas2", [] { return MakerLogo(); });
  Canvas2->setGeometry(384, 62, 98, 79);

  connect(OKknop, &QPushButton::clicked, this, &info::OKknop_Action);
  connect(Label2, &LinkLabel::pressed, this, &info::Label2_MouseDown);
  Event_Open(mainWindow);
}

// The constructor has set the light colours and only a dark appearance changes them. It is asked
// for once, so a window already open does not follow a later change.
void info::Event_Open(QWidget* mainWindow) {
  placeOverMainWindow(this, mainWindow, opt::NegativeEdge::Keep);
  LBhead->setText("Tallymar " + QString::fromStdString(RIVIruFUNCT::sProgvers));
  setWindowTitle(LBhead->text());
  setCaption(Label2, 171);
  setCaption(OKknop, 208);
  if (desktop_.darkAppearance()) {
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(0, 0, 0));
    setPalette(dark);
    // The link sentence goes dark with the window rather than stay a white box on
    // black: its own background and a light text, changed together.
    QPalette link = Label2->palette();
    link.setColor(QPalette::Window, QColor(0, 0, 0));
    link.setColor(QPalette::WindowText, QColor(235, 235, 235));
    Label2->setPalette(link);
    // Otherwise the text would turn black on black after the pointer's first visit.
    Label2->restingColour = QColor(235, 235, 235);
    Canvas1->backdrop = QColor(235, 235, 235);
  }
  // The backdrop is a plain field, and setting it asks for no repaint by itself.
  Canvas1->update();
  Canvas2->update();
}

void info::OKknop_Action() { close(); }

void info::Label2_MouseDown() { desktop_.openUrl(QString::fromStdString(tallymar::support::MakerSiteAddress())); }

info* OpenAboutWindow() { return aboutInstance().data(); }

// ---- the factory's doors to these windows ----

void ProgramWindows::ShowErrorReport(QWidget* parent) {
  // exec returns only once the dialog is closed, so a local object lives long enough.
  WindowSHOWerror window(programDesktop(), parent);
  window.exec();
}

void ProgramWindows::ShowReaderMessages(QWidget* parent) {
  WindowError window(parent);
  window.exec();
}

void ProgramWindows::RunUpdateCheck() {
  // The flag that says the verdict is there is published last: the main window's
  // timer reads it first and the verdict only after it.
  RIVIruFUNCT::bUpdate = RIVIruFUNCT::Uptodate();
  RIVIruFUNCT::bUpdateklaar = true;
}

void ProgramWindows::ShowNewVersionNotice(QWidget* mainWindow) {
  auto& notice = noticeInstance();
  if (!notice) notice = new Updatebeschikbaar(programDesktop(), mainWindow);
  // Set at each call, so a notice that is still open gets the latest text, in place of anything
  // typed into it.
  notice->TAupdate->setPlainText(shownText(RIVIruFUNCT::sUpdate.get()));
  notice->show();
}

void ProgramWindows::ShowAbout(QWidget* mainWindow) {
  auto& about = aboutInstance();
  if (!about) about = new info(programDesktop(), mainWindow);
  about->show();
  // On a window that is already visible show does nothing, so these two calls are what bring it to
  // the front.
  about->raise();
  about->activateWindow();
}

}  // namespace tallymar::gui
