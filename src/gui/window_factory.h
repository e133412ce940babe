#pragma once
// What the main window's buttons and menu commands open or run beyond the shell
// itself, behind one interface: the program's windows, or a fake in the tests.
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "store/program/modules.h"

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
  // The reader messages of the job that just ended (handed over in
  // CAMTMT940::sERROR) in WindowError.
  virtual void ShowReaderMessages(QWidget* parent) = 0;
  // The update check, on the update thread (not the UI thread): sets
  // RIVIruFUNCT::bUpdate, sUpdate and finally bUpdateklaar.
  virtual void RunUpdateCheck() = 0;
  // The new-version notice, opened without blocking.
  virtual void ShowNewVersionNotice(QWidget* mainWindow) = 0;

  // Menu commands.
  virtual void SaveDataSetCopy(QWidget* mainWindow) = 0;
  // True when the data set was loaded (the main window refreshes), false when the
  // user cancelled or the copy was refused (nothing changed).
  virtual bool LoadDataSetCopy(QWidget* mainWindow) = 0;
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
  // RIVIruFUNCT::sExtraInfo; modal: returns once the grid has closed. A grid opened
  // from a grid is its child and closes with it.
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
  // The one-line input dialog KVXtextInputWindow, modal: asks with the prompt in
  // RIVIruFUNCT::sSHARE and the value in RIVIruFUNCT::sVALUE, and leaves the answer
  // in RIVIruFUNCT::sSHARE ("" when cancelled or nothing was typed).
  virtual void AskTextInput(QWidget* parent) = 0;
};

// The program's windows.
class ProgramWindows : public WindowFactory {
 public:
  void OpenBank(QWidget* mainWindow) override;
  void OpenDroppedFile(QWidget* mainWindow, const QString& file) override;
  void SaveBank(QWidget* mainWindow, const QString& formatCode) override;
  void ShowSnapshotWindow(QWidget* mainWindow) override;
  void ShowScopeDialog(QWidget* mainWindow) override;
  void ShowErrorReport(QWidget* parent) override;
  void ShowReaderMessages(QWidget* parent) override;
  void RunUpdateCheck() override;
  void ShowNewVersionNotice(QWidget* mainWindow) override;
  void SaveDataSetCopy(QWidget* mainWindow) override;
  bool LoadDataSetCopy(QWidget* mainWindow) override;
  void QuitProgram() override;
  void ShowDataSetInfo(QWidget* parent) override;
  void ShowSmartFilter(QWidget* mainWindow) override;
  void ShowTransactionDetails(QWidget* parent) override;
  void ShowTotalsPerCounterparty(QWidget* parent) override;
  void ShowCounterpartyPerPeriod(QWidget* parent) override;
  void ShowBalancePerStatement(QWidget* parent) override;
  void ShowBenfordTest(QWidget* parent) override;
  void ShowDayOfWeek(QWidget* parent) override;
  void ShowAccountUnderSeveralNames(QWidget* parent) override;
  void ShowNameWithAccounts(QWidget* parent) override;
  void ShowInvalidIBANs(QWidget* parent) override;
  void ShowDuplicatePayments(QWidget* parent) override;
  void ShowDailyBalanceChart(QWidget* mainWindow) override;
  void ShowMonthlyChart(QWidget* mainWindow) override;
  void RenumberStatementsByDay(QWidget* mainWindow) override;
  void ShowAccountList(QWidget* mainWindow) override;
  void ShowCurrencyConversion(QWidget* mainWindow) override;
  void ShowStatementNumberOptions(QWidget* mainWindow) override;
  void ShowAbout(QWidget* mainWindow) override;
  void ShowResultGrid(QWidget* parent) override;
  void RunTaskWindow(QWidget* parent) override;
  void AskStructuredDescriptions(QWidget* parent) override;
  void ShowExtraInformation(QWidget* parent, const QString& text) override;
  void AskDuplicateSearchSettings(QWidget* parent) override;
  void AskTextInput(QWidget* parent) override;
};

// Fills the job inputs as the main window hands a job over: action, files, format
// code and data set for an export, the main window's rectangle (the job window
// centres over it), and a new error report.
void PrepareInteractiveJob(QWidget* mainWindow, const std::string& action,
                           const std::vector<std::filesystem::path>& files, const std::string& formatCode);

// Runs one interactive job as the main window starts it: fills the job inputs
// (action, files, format code for an export, the main window's rectangle), starts a new error report, shows the job window modally and, once it
// has closed, the error report when a row was flagged.
void RunInteractiveJob(WindowFactory& windows, QWidget* mainWindow, const std::string& action,
                       const std::vector<std::filesystem::path>& files, const std::string& formatCode);

}  // namespace tallymar::gui
