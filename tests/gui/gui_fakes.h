/*
 * Replaces the window factory and the desktop with objects that open nothing and keep what they
 * were asked in public lists. A test sets the answers beforehand in public fields, hands the
 * object to the window under test and compares the lists afterwards. Some methods also pass values
 * through the shared RIVIruFUNCT and CAMTMT940 variables, as their callers expect. A separate
 * guard changes the application font and restores it when it goes out of scope.
 */
#pragma once
// Stand-ins for the windows beyond the shell and for the desktop, recording what
// the main window asked of them.
#include <QApplication>
#include <QFont>
#include <QStringList>
#include <atomic>
#include <string>
#include <vector>

#include "gui/desktop.h"
#include "gui/hand_over.h"
#include "gui/window_factory.h"
#include "store/program/modules.h"

namespace tallymar::test {

// The desktop font at another size for as long as this lives; the font it found is
// put back after.
class DesktopFontSize {
 public:
  DesktopFontSize() : before_(QApplication::font()) {}
  ~DesktopFontSize() { QApplication::setFont(before_); }
  // A copy would put the font back a second time, perhaps after another size had been set.
  DesktopFontSize(const DesktopFontSize&) = delete;
  DesktopFontSize& operator=(const DesktopFontSize&) = delete;
  // Qt gives -1 here when the font's size was set in pixels.
  double original() const { return before_.pointSizeF(); }
  // Starts from the saved font each time, so sizes do not build on each other: set(12) and then
  // set(18) gives the original font at 18 points.
  void set(double points) const {
    QFont font = before_;
    font.setPointSizeF(points);
    QApplication::setFont(font);
  }

 private:
  QFont before_;
};

// Each recorded call is the method's name, followed by a colon and the argument or prompt where
// there is one: SaveBank with "20" becomes "SaveBank:20". The parent widget is not recorded. The
// order is kept, so a test can compare the whole list.
class RecordingWindows : public tallymar::gui::WindowFactory {
 public:
  QStringList calls;
  // Read by RunUpdateCheck, so it has to be set before the check runs.
  bool updateFound = false;

  void OpenBank(QWidget*) override { calls << QString("OpenBank"); }
  void OpenDroppedFile(QWidget*, const QString& arg) override { calls << QString("OpenDroppedFile") + ":" + arg; }
  void SaveBank(QWidget*, const QString& arg) override { calls << QString("SaveBank") + ":" + arg; }
  void ShowSnapshotWindow(QWidget*) override { calls << QString("ShowSnapshotWindow"); }
  void ShowScopeDialog(QWidget*) override { calls << QString("ShowScopeDialog"); }
  void ShowErrorReport(QWidget*) override { calls << QString("ShowErrorReport"); }
  void ShowReaderMessages(QWidget*) override { calls << QString("ShowReaderMessages"); }
  void ShowNewVersionNotice(QWidget*) override { calls << QString("ShowNewVersionNotice"); }
  void SaveDataSetCopy(QWidget*) override { calls << QString("SaveDataSetCopy"); }
  bool copyLoaded = true;  // LoadDataSetCopy's answer
  // The call is recorded whichever answer is given, so a refused load shows up in the list too.
  bool LoadDataSetCopy(QWidget*) override {
    calls << QString("LoadDataSetCopy");
    return copyLoaded;
  }
  void QuitProgram() override { calls << QString("QuitProgram"); }
  void ShowDataSetInfo(QWidget*) override { calls << QString("ShowDataSetInfo"); }
  void ShowSmartFilter(QWidget*) override { calls << QString("ShowSmartFilter"); }
  void ShowTransactionDetails(QWidget*) override { calls << QString("ShowTransactionDetails"); }
  void ShowTotalsPerCounterparty(QWidget*) override { calls << QString("ShowTotalsPerCounterparty"); }
  void ShowCounterpartyPerPeriod(QWidget*) override { calls << QString("ShowCounterpartyPerPeriod"); }
  void ShowBalancePerStatement(QWidget*) override { calls << QString("ShowBalancePerStatement"); }
  void ShowBenfordTest(QWidget*) override { calls << QString("ShowBenfordTest"); }
  void ShowDayOfWeek(QWidget*) override { calls << QString("ShowDayOfWeek"); }
  void ShowAccountUnderSeveralNames(QWidget*) override { calls << QString("ShowAccountUnderSeveralNames"); }
  void ShowNameWithAccounts(QWidget*) override { calls << QString("ShowNameWithAccounts"); }
  void ShowInvalidIBANs(QWidget*) override { calls << QString("ShowInvalidIBANs"); }
  void ShowDuplicatePayments(QWidget*) override { calls << QString("ShowDuplicatePayments"); }
  void ShowDailyBalanceChart(QWidget*) override { calls << QString("ShowDailyBalanceChart"); }
  void ShowMonthlyChart(QWidget*) override { calls << QString("ShowMonthlyChart"); }
  void RenumberStatementsByDay(QWidget*) override { calls << QString("RenumberStatementsByDay"); }
  void ShowAccountList(QWidget*) override { calls << QString("ShowAccountList"); }
  void ShowCurrencyConversion(QWidget*) override { calls << QString("ShowCurrencyConversion"); }
  void ShowStatementNumberOptions(QWidget*) override { calls << QString("ShowStatementNumberOptions"); }
  void ShowAbout(QWidget*) override { calls << QString("ShowAbout"); }
  void ShowResultGrid(QWidget*) override { calls << QString("ShowResultGrid"); }
  void RunTaskWindow(QWidget*) override { calls << QString("RunTaskWindow"); }
  void AskStructuredDescriptions(QWidget*) override { calls << QString("AskStructuredDescriptions"); }
  void ShowExtraInformation(QWidget*, const QString& arg) override { calls << QString("ShowExtraInformation") + ":" + arg; }
  void AskDuplicateSearchSettings(QWidget*) override { calls << QString("AskDuplicateSearchSettings"); }
  // Records the prompt and answers with `textAnswer`.
  QString textAnswer;
  // sSHARE carries the prompt in and the answer out, so the prompt is recorded before it is
  // overwritten. Without a textAnswer the answer is an empty string.
  void AskTextInput(QWidget*) override {
    calls << QString("AskTextInput") + ":" + QString::fromStdString(RIVIruFUNCT::sSHARE);
    RIVIruFUNCT::sSHARE = textAnswer.toStdString();
  }
  // Ends at once, on the caller's thread, and leaves no entry in calls. The outcome is set before
  // bUpdateklaar, so that flag is not raised over an old outcome.
  void RunUpdateCheck() override {
    RIVIruFUNCT::bUpdate = !updateFound;  // true: up to date
    RIVIruFUNCT::bUpdateklaar = true;
  }
};

// The windows recorded, and the messages the message window is handed
// (CAMTMT940::sERROR) as it would show them.
class MessageWindows : public RecordingWindows {
 public:
  std::vector<std::string> shown;
  // The text is copied at the moment of the call, because the shared variable can be emptied once
  // the messages have been shown. The base call keeps the entry in calls as well.
  void ShowReaderMessages(QWidget* parent) override {
    RecordingWindows::ShowReaderMessages(parent);
    shown.push_back(CAMTMT940::sERROR.get());
  }
};

class FakeDesktop : public tallymar::gui::Desktop {
 public:
  bool dark = false;
  // Given to every question until the test changes it.
  bool answer = true;
  int questions = 0;
  // Holds the texts of confirm() and message() together, in the order they came, while questions
  // counts the confirm() calls alone: one question and two messages give three texts and a count
  // of 1.
  QStringList messages;

  bool darkAppearance() const override { return dark; }
  bool confirm(QWidget*, const QString& text) override {
    ++questions;
    messages << text;
    return answer;
  }
  void message(QWidget*, const QString& text) override { messages << text; }
  QStringList openedLinks;
  // Reports success without opening the link, so a test sees only the text that was asked for.
  bool openUrl(const QString& link) override {
    openedLinks << link;
    return true;
  }
};

}  // namespace tallymar::test
