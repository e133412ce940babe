#pragma once
// SWAPwindow: the data-set snapshots, listed from the register, saved, put back in
// place of the current data set, and deleted. Every failure is shown; a restore
// closes the window and leaves the scope in force reset to the whole new data set.
#include <QDialog>
#include <QPlainTextEdit>
#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tallymar::gui {

class Desktop;

// A one-line text that wraps onto further lines of its box, so that a long name
// (the accounts of a data set of several banks) is read whole: Return adds no line,
// and a pasted line break becomes a blank.
class WrappingLineField : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit WrappingLineField(QWidget* parent = nullptr);
  QString text() const { return toPlainText(); }
  void setText(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

class SWAPwindow : public QDialog {
  Q_OBJECT
 public:
  SWAPwindow(QWidget* mainWindow, Desktop& desktop);

  QTreeWidget* LBswapFiles = nullptr;
  QPushButton* PBaddSWAP = nullptr;
  QPushButton* PBchooseSWAP = nullptr;
  QPushButton* PBdeleteSWAP = nullptr;
  QLabel* LBnaam = nullptr;
  WrappingLineField* TFnaam = nullptr;
  QPushButton* PBannuleren = nullptr;

  // The day a snapshot is saved on (YYYY-MM-DD); today unless a test sets it.
  QString today;

  void PBaddSWAP_Action();
  void PBchooseSWAP_Action();
  void PBdeleteSWAP_Action();
  void UpdateLBswapFiles();
  // True once a snapshot has been put in place of the data set.
  bool swapped() const { return swapped_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString selectedCode() const;
  void sizeColumns();
  Desktop& desktop_;
  bool swapped_ = false;
};

}  // namespace tallymar::gui
