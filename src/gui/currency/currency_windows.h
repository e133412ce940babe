#pragma once
// WindowCURconversion: asks for the target currency and either the ECB daily rates
// or a rate of the user's own, then converts the stored amounts. The conversion
// (with its request to the ECB) runs on a worker thread while the dialog stays
// responsive; it closes when the conversion has ended.
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "currency/currency_conversion.h"

class ECBfunctions;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tallymar::gui {

class Desktop;

class WindowCURconversion : public QDialog {
  Q_OBJECT
 public:
  using Converter = std::function<tallymar::currency::ConversionOutcome(const tallymar::currency::ConversionChoice&)>;
  // `source` is the working currency; `converter` runs on the worker thread.
  WindowCURconversion(QWidget* mainWindow, Desktop& desktop, std::string source, Converter converter);
  ~WindowCURconversion() override;

  QLabel* LBuitleg = nullptr;
  // What the conversion converts and what it leaves as it is.
  QCheckBox* CBuseECB = nullptr;
  QLabel* LBkoers = nullptr;
  QLineEdit* TFkoers = nullptr;
  QLabel* LBdoelCUR = nullptr;
  QComboBox* CBtargetCUR = nullptr;
  QPushButton* PBannuleren = nullptr;
  QPushButton* PBOK = nullptr;

  void PBOK_Action();
  // True while the conversion runs.
  bool busy() const { return worker_.joinable(); }
  // What the conversion gave, once the dialog closed after OK.
  const std::optional<tallymar::currency::ConversionOutcome>& outcome() const { return outcome_; }

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void poll();
  Desktop& desktop_;
  std::string source_;
  Converter converter_;
  std::thread worker_;
  std::atomic<bool> finished_{false};
  tallymar::currency::ConversionOutcome result_;  // written by the worker before finished_
  std::optional<tallymar::currency::ConversionOutcome> outcome_;
  QTimer* poller_ = nullptr;
};

// One conversion run as the dialog starts it: when the ECB rates could not be had,
// the outcome's message says why and what to do in the language in force.
tallymar::currency::ConversionOutcome ConvertTellingWhy(const tallymar::currency::ConversionChoice& choice,
                                                        ECBfunctions& ecb, const std::string& today);

}  // namespace tallymar::gui
