#pragma once
// Stand-ins for the windows beyond the shell and for the desktop, recording what
// the main window asked of them.
#include <QStringList>
#include <atomic>

#include "gui/desktop.h"
#include "gui/window_factory.h"
#include "store/modules.h"

namespace tallymar::test {

class RecordingWindows : public tallymar::gui::PendingWindows {
 public:
  QStringList calls;
  bool updateFound = false;

  void OpenBank(QWidget*) override { calls << "OpenBank"; }
  void OpenDroppedFile(QWidget*, const QString& file) override { calls << "OpenDroppedFile:" + file; }
  void SaveBank(QWidget*, const QString& code) override { calls << "SaveBank:" + code; }
  void ShowErrorReport(QWidget*) override { calls << "ShowErrorReport"; }
  void ShowReaderMessages(QWidget*) override { calls << "ShowReaderMessages"; }
  void RunUpdateCheck() override {
    RIVIruFUNCT::bUpdate = updateFound;
    RIVIruFUNCT::bUpdateklaar = true;
  }
  void ShowNewVersionNotice(QWidget*) override { calls << "ShowNewVersionNotice"; }
  void QuitProgram() override { calls << "QuitProgram"; }

 protected:
  void notBuilt(const char* what) override { calls << what; }
};

class FakeDesktop : public tallymar::gui::Desktop {
 public:
  bool dark = false;
  bool answer = true;
  int questions = 0;
  QStringList messages;

  bool darkAppearance() const override { return dark; }
  bool confirm(QWidget*, const QString& text) override {
    ++questions;
    messages << text;
    return answer;
  }
  void message(QWidget*, const QString& text) override { messages << text; }
};

}  // namespace tallymar::test
