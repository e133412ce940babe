#pragma once
// What the main window's buttons and menu commands open or run beyond the shell
// itself, behind one interface: the desktop windows of later work plug in here, and
// tests put a fake in its place. Every function of ProgramWindows that is still a
// placeholder says so by calling notBuilt() with its own name.
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

class QWidget;

namespace tallymar::gui {

class WindowFactory {
 public:
  virtual ~WindowFactory() = default;

  // Import through the open dialog (or a folder walk), then the job window.
  virtual void OpenBank(QWidget* mainWindow) = 0;
  // Import of a file dropped on the main window.
  virtual void OpenDroppedFile(QWidget* mainWindow, const QString& file) = 0;
  // Export in the chosen format code through the save dialog, then the job window.
  virtual void SaveBank(QWidget* mainWindow, const QString& formatCode) = 0;
  // The data-set snapshots window SWAPwindow.
  virtual void ShowSnapshotWindow(QWidget* mainWindow) = 0;
  // The account and period dialog WindowFilter.
  virtual void ShowScopeDialog(QWidget* mainWindow) = 0;
  // The collected error report WindowSHOWerror, after a job with errors.
  virtual void ShowErrorReport(QWidget* parent) = 0;
  // The MT940 reader's messages (CAMTMT940::sERROR) in WindowError.
  virtual void ShowReaderMessages(QWidget* parent) = 0;
  // The update check, on the update thread (not the UI thread): sets
  // RIVIruFUNCT::bUpdate, sUpdate and finally bUpdateklaar.
  virtual void RunUpdateCheck() = 0;
  // The new-version notice, opened without blocking.
  virtual void ShowNewVersionNotice(QWidget* mainWindow) = 0;

  // Menu commands.
  virtual void SaveDataSetCopy(QWidget* mainWindow) = 0;
  virtual void LoadDataSetCopy(QWidget* mainWindow) = 0;
  virtual void QuitProgram() = 0;
  virtual void ShowDataSetInfo(QWidget* mainWindow) = 0;
  virtual void ShowSmartFilter(QWidget* mainWindow) = 0;
  virtual void ShowTransactionDetails(QWidget* mainWindow) = 0;
  virtual void ShowTotalsPerCounterparty(QWidget* mainWindow) = 0;
  virtual void ShowCounterpartyPerPeriod(QWidget* mainWindow) = 0;
  virtual void ShowBalancePerStatement(QWidget* mainWindow) = 0;
  virtual void ShowBenfordTest(QWidget* mainWindow) = 0;
  virtual void ShowDayOfWeek(QWidget* mainWindow) = 0;
  virtual void ShowAccountUnderSeveralNames(QWidget* mainWindow) = 0;
  virtual void ShowNameWithAccounts(QWidget* mainWindow) = 0;
  virtual void ShowInvalidIBANs(QWidget* mainWindow) = 0;
  virtual void ShowDuplicatePayments(QWidget* mainWindow) = 0;
  virtual void ShowDailyBalanceChart(QWidget* mainWindow) = 0;
  virtual void ShowMonthlyChart(QWidget* mainWindow) = 0;
  virtual void RenumberStatementsByDay(QWidget* mainWindow) = 0;
  virtual void ShowAccountList(QWidget* mainWindow) = 0;
  virtual void ShowCurrencyConversion(QWidget* mainWindow) = 0;
  virtual void ShowStatementNumberOptions(QWidget* mainWindow) = 0;
  virtual void ShowAbout(QWidget* mainWindow) = 0;

  // Windows that other windows open.
  // A new result grid KVXWindowDetails over RIVIruFUNCT::Dshare, titled from
  // RIVIruFUNCT::sWindowName in the mode RIVIruFUNCT::sInstruct, with the verdict
  // RIVIruFUNCT::sExtraInfo; not modal.
  virtual void ShowResultGrid(QWidget* parent) = 0;
  // The task window WindowSTATUSgeneral, modal, running the task
  // RIVIruFUNCT::iTaskprogressBar; returns once it has closed.
  virtual void RunTaskWindow(QWidget* parent) = 0;
  // WindowSTRUCUNST, asked at the start of an MT940 export in the ABN AMRO layout.
  virtual void AskStructuredDescriptions(QWidget* parent) = 0;
  // WindowShowExtraInfo with a text of several lines.
  virtual void ShowExtraInformation(QWidget* parent, const QString& text) = 0;
  // WindowDoubleTRANsettings; its answer is left in RIVIruFUNCT::sSHARE.
  virtual void AskDuplicateSearchSettings(QWidget* parent) = 0;
};

// The program's windows as far as they exist: the import and export run a job
// window, quitting ends the program, the update check finds nothing; the rest are
// placeholders for the windows still to come.
class ProgramWindows : public WindowFactory {
 public:
  void OpenBank(QWidget* mainWindow) override;
  void OpenDroppedFile(QWidget* mainWindow, const QString& file) override;
  void SaveBank(QWidget* mainWindow, const QString& formatCode) override;
  void ShowSnapshotWindow(QWidget*) override { notBuilt("ShowSnapshotWindow"); }
  void ShowScopeDialog(QWidget*) override { notBuilt("ShowScopeDialog"); }
  void ShowErrorReport(QWidget* parent) override;
  void ShowReaderMessages(QWidget* parent) override;
  void RunUpdateCheck() override;
  void ShowNewVersionNotice(QWidget*) override { notBuilt("ShowNewVersionNotice"); }
  void SaveDataSetCopy(QWidget* mainWindow) override;
  void LoadDataSetCopy(QWidget* mainWindow) override;
  void QuitProgram() override;
  void ShowDataSetInfo(QWidget*) override { notBuilt("ShowDataSetInfo"); }
  void ShowSmartFilter(QWidget*) override { notBuilt("ShowSmartFilter"); }
  void ShowTransactionDetails(QWidget*) override { notBuilt("ShowTransactionDetails"); }
  void ShowTotalsPerCounterparty(QWidget*) override { notBuilt("ShowTotalsPerCounterparty"); }
  void ShowCounterpartyPerPeriod(QWidget*) override { notBuilt("ShowCounterpartyPerPeriod"); }
  void ShowBalancePerStatement(QWidget*) override { notBuilt("ShowBalancePerStatement"); }
  void ShowBenfordTest(QWidget*) override { notBuilt("ShowBenfordTest"); }
  void ShowDayOfWeek(QWidget*) override { notBuilt("ShowDayOfWeek"); }
  void ShowAccountUnderSeveralNames(QWidget*) override { notBuilt("ShowAccountUnderSeveralNames"); }
  void ShowNameWithAccounts(QWidget*) override { notBuilt("ShowNameWithAccounts"); }
  void ShowInvalidIBANs(QWidget*) override { notBuilt("ShowInvalidIBANs"); }
  void ShowDuplicatePayments(QWidget*) override { notBuilt("ShowDuplicatePayments"); }
  void ShowDailyBalanceChart(QWidget*) override { notBuilt("ShowDailyBalanceChart"); }
  void ShowMonthlyChart(QWidget*) override { notBuilt("ShowMonthlyChart"); }
  void RenumberStatementsByDay(QWidget* mainWindow) override;
  void ShowAccountList(QWidget*) override { notBuilt("ShowAccountList"); }
  void ShowCurrencyConversion(QWidget*) override { notBuilt("ShowCurrencyConversion"); }
  void ShowStatementNumberOptions(QWidget*) override { notBuilt("ShowStatementNumberOptions"); }
  void ShowAbout(QWidget*) override { notBuilt("ShowAbout"); }
  void ShowResultGrid(QWidget*) override { notBuilt("ShowResultGrid"); }
  void RunTaskWindow(QWidget*) override { notBuilt("RunTaskWindow"); }
  void AskStructuredDescriptions(QWidget*) override { notBuilt("AskStructuredDescriptions"); }
  void ShowExtraInformation(QWidget*, const QString&) override { notBuilt("ShowExtraInformation"); }
  void AskDuplicateSearchSettings(QWidget*) override { notBuilt("AskDuplicateSearchSettings"); }

 protected:
  // A window or command that a later piece of work supplies.
  virtual void notBuilt(const char* what);
};

// Fills the job inputs as the main window hands a job over: action, files, format
// code and data set for an export, the main window's rectangle (the job window
// centres over it), the file counters, and a new error report.
void PrepareInteractiveJob(QWidget* mainWindow, const std::string& action,
                           const std::vector<std::filesystem::path>& files, const std::string& formatCode);

// Runs one interactive job as the main window starts it: fills the job inputs
// (action, files, format code for an export, the main window's rectangle, the file
// counters), starts a new error report, shows the job window modally and, once it
// has closed, the error report when a row was flagged.
void RunInteractiveJob(WindowFactory& windows, QWidget* mainWindow, const std::string& action,
                       const std::vector<std::filesystem::path>& files, const std::string& formatCode);

}  // namespace tallymar::gui
