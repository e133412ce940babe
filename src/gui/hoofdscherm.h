#pragma once
// The main window: the current-file panel with the scope button, the open, export,
// delete and swap buttons, the import and export options, the language button and
// the footer, over the one menu bar. Its start-up part applies what the headless
// start-up restored; its handlers hand every window beyond the shell to the
// window factory.
#include <QLabel>
#include <QMainWindow>
#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "gui/screen_fit.h"
#include "gui/shapes.h"
#include "jobs/format_registry.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace tallymar::gui {

class Desktop;
class MainMenuBar;
struct MainWindowArrangement;
class WindowFactory;

// A label that shows its text on as many lines as its height holds, broken after
// the parts of a list ("A | B | C") as FitLines breaks it, a text too long for them
// all ending with "…" and the count; the text cut so is shown whole as the label's
// tip, a part a line. text() stays the whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  // The lines as they are drawn.
  QStringList shownLines() const;
  // Whether the text is shown whole.
  bool shownWhole() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
};

// A one-line label whose text, where it is wider than the label, is shown by its
// start and its end with "…" between them; the whole text is then its tip. text()
// stays the whole text.
class MiddleElidedLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  // The text as it is drawn.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
};

// `text` in lines of at most `width` pixels in `metrics`, at most `maxLines` of them,
// broken at the separators " | " of a list (a line that continues it begins with
// "| "), after the label before the list and before the count that closes it. No
// part is ever cut but one wider than a whole line: where the lines do not hold
// every part, the last line ends with "…" and the count.
QStringList FitLines(const QString& text, const QFontMetrics& metrics, int width, int maxLines);
// The text's parts one a line, as its tip shows them: the label, each part of the
// list, the count.
QStringList TipLines(const QString& text);

class Hoofdscherm : public QMainWindow, public CompactArrangement {
  Q_OBJECT
 public:
  // One export choice for each export of `formats`, in its order.
  Hoofdscherm(WindowFactory& windows, Desktop& desktop, QWidget* parent = nullptr,
              const tallymar::jobs::FormatRegistry& formats = tallymar::jobs::StandardFormats());
  ~Hoofdscherm() override;

  // The window part of the start-up, after the headless part: on a failed creation
  // of the settings database only its message; otherwise captions, flag, restored
  // choices, dark colours, update check, status line, title and file drop.
  void Event_Open(const tallymar::app::StartupResult& started);

  // Loads the texts of RIVIruFUNCT::sTaal and captions the menu bar and the main
  // window from them; false (nothing changed) when the load failed.
  bool Taalkeuze();
  // Sets the 31 menu captions and 9 control captions from the text table.
  void ApplyCaptions();
  // Status line and default scope from the current data set; the scope label
  // shows the scope in force (reset to everything when the data set changed).
  void updateFileOpen();
  // Sets the scope label from the scope in force: after the scope dialog, and after
  // anything that reset the scope (tallymar::scope::resetScopeInForce()).
  void showScopeInForce();

  MainMenuBar* menu() const { return menuBar_; }
  QWidget* content() const { return content_; }
  // On a screen too small for the design (a laptop at scale factor 2) the controls
  // move closer together, the same controls in the same order, so that the window
  // fits without scrolling; false (and the design kept) where even that does not fit.
  bool arrangeCompactly(const QSize& room) override;

  // Controls.
  ShapeWidget* RectangleBodem = nullptr;
  QLabel* LBbodem = nullptr;
  ShapeWidget* RRecHuidigeKVX = nullptr;
  ElidedLabel* LBcurrentFile = nullptr;
  MiddleElidedLabel* LBfilteractief = nullptr;
  QPushButton* PBopen = nullptr;
  QPushButton* PBexport = nullptr;
  QLabel* LBexportopties = nullptr;
  QToolButton* BBtaal = nullptr;
  QTimer* TimerUpdate = nullptr;
  QPushButton* PBdeleteDB = nullptr;
  QPushButton* PBswap = nullptr;
  QToolButton* BevelBfilter = nullptr;
  QLabel* LBimportopties = nullptr;
  QCheckBox* CBfolderOPEN = nullptr;
  QCheckBox* CBspecialTekens = nullptr;

  // The export choices: one radio button per exported format, named as its entry
  // names it (RBexportExcel ...), with that format's code, in the order shown.
  const std::vector<std::pair<QRadioButton*, std::string>>& exportChoices() const { return exportChoices_; }
  // The choice of the format `code`; nullptr when it is not exported.
  QRadioButton* exportChoice(std::string_view code) const;
  // The code of the ticked choice; "" when none is.
  std::string chosenExport() const;

  // Control handlers.
  void PBopen_Action();
  void PBexport_Action();
  void BBtaal_Action();
  void TimerUpdate_Action();
  void ThreadUpdate_Run();
  void PBdeleteDB_Action();
  void PBswap_Action();
  void BevelBfilter_Action();
  void CBspecialTekens_Action();

  // Menu handlers; each returns true (the command was handled).
  bool _MexportDatabase_Action();
  bool _MimportDatabase_Action();
  bool _FileQuit_Action();
  bool _MIinfoBANKfile_Action();
  bool _MIsmartfilter_Action();
  bool _MItoonTransactiesDetails_Action();
  bool _MItransPerPartyIBAN_Action();
  bool _MItegenrekeningPerPeriode_Action();
  bool _MIsaldoRek_Action();
  bool _MIbenfordLaw_Action();
  bool _MIdayofweek_Action();
  bool _MIdoubleUseIBAN_Action();
  bool _MInameAndDoubeIBAN_Action();
  bool _MIinvalidIBAN_Action();
  bool _MIDoubleTransactions_Action();
  bool _MIGrapverloop_Action();
  bool _MIGrapBijAf_Action();
  bool _MIafschriftnumDAG_Action();
  bool _MIbeheerBANKrekeningen_Action();
  bool _MIconverteerValuta_Action();
  bool _MICAMT053B01_Action();
  bool _MICAMT053B02_Action();
  bool _MICAMT053B03_Action();
  bool _MICAMT053B05_Action();
  bool _MIdatumEXPsoortBOEK_Action();
  bool _MIdatumEXPsoortRENTE_Action();
  bool _MIafschriftNRinstel_Action();
  bool _MIinfoshow_Action();

  // The update thread has been started (and not yet joined).
  bool updateThreadStarted() const { return threadUpdate_.joinable(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Layout();
  void CreateControls();
  void _CreateControls0();
  void createExportChoices(const tallymar::jobs::FormatRegistry& formats);
  void placeExportChoices(int left, std::span<const int> rows, int pitch);
  // Puts every control at its place in `a`, then fits the status lines and captions
  // to the font and orders Tab as designed.
  void arrange(const MainWindowArrangement& a);
  void fitStatusLines();
  void giveStatusTheScopesRoom();
  void orderTabs();
  void AddMenuHandlers();
  void applyDarkColours();
  void chooseBankVariant(int64_t variant);
  void chooseDateKind(bool valueDate);
  void setFlag(const std::string& pictureFile);
  void fitCaptions();
  // The buttons of the left column as wide as their captions need (fitCaptions).
  void fitButtonCaptions();
  // Moves the options' column `shift` pixels right of its arrangement's place.
  void shiftOptionsBy(int shift);
  // Makes the window `extra` pixels wider than its arrangement's design (none when 0).
  void widenBy(int extra);

  WindowFactory& windows_;
  Desktop& desktop_;
  MainMenuBar* menuBar_ = nullptr;
  QWidget* content_ = nullptr;
  std::vector<std::pair<QRadioButton*, std::string>> exportChoices_;
  // The content's width in the arrangement in use, and how much wider it is now.
  int designWidth_ = 0;
  int widened_ = 0;
  // The arrangement in use, and how far right of its place the options' column stands.
  const MainWindowArrangement* arranged_ = nullptr;
  int optionsShifted_ = 0;
  // The status line's height of two lines, as the desktop's font needs it.
  int statusHeight_ = 0;
  std::thread threadUpdate_;
};

}  // namespace tallymar::gui
