#include "gui/currency/currency_windows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

#include "currency/ecb_rates.h"
#include "gui/desktop.h"
#include "gui/escape_key.h"
#include "gui/hand_over.h"
#include "gui/screen_fit.h"
#include "gui/window_factory.h"
#include "store/program/modules.h"

namespace tallymar::gui {

namespace {
QString text(int64_t number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }
constexpr int kWidth = 468;
constexpr int kHeight = 258;
}  // namespace

WindowCURconversion::WindowCURconversion(QWidget* mainWindow, Desktop& desktop, std::string source, Converter converter)
    : QDialog(mainWindow), desktop_(desktop), source_(std::move(source)), converter_(std::move(converter)) {
  setObjectName("WindowCURconversion");
  setWindowTitle("Converteren valuta");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  KeepOpenOnEscape(this);

  LBuitleg = new QLabel(text(352), this);
  LBuitleg->setObjectName("LBuitleg");
  LBuitleg->setWordWrap(true);
  LBuitleg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // As high as its lines at the desktop's font: what follows comes right after them,
  // with no empty lines between.
  const int explanation = std::max(20, LBuitleg->heightForWidth(428));
  LBuitleg->setGeometry(20, 12, 428, explanation);
  // The controls below the explanation follow its lines.
  const int below = 12 + explanation + 10 - 102;
  CBuseECB = new QCheckBox("Gebruik ECB wisselkoersen (dagkoersen)", this);
  CBuseECB->setObjectName("CBuseECB");
  CBuseECB->setChecked(true);
  CBuseECB->setGeometry(20, 102 + below, 428, 24);
  LBkoers = new QLabel("Wisselkoers", this);
  LBkoers->setObjectName("LBkoers");
  LBkoers->setGeometry(20, 136 + below, 140, 26);
  TFkoers = new QLineEdit("1,0", this);
  TFkoers->setObjectName("TFkoers");
  TFkoers->setEnabled(false);
  // Off while the ECB's rates are chosen, but still read: greyed as faintly as the
  // desktop greys text, its comma would pass for a point at a small font ("1.0").
  QPalette rateColours = TFkoers->palette();
  const QColor ink = rateColours.color(QPalette::Active, QPalette::Text);
  const QColor paper = rateColours.color(QPalette::Active, QPalette::Base);
  rateColours.setColor(QPalette::Disabled, QPalette::Text,
                       QColor((ink.red() + paper.red()) / 2, (ink.green() + paper.green()) / 2,
                              (ink.blue() + paper.blue()) / 2));
  TFkoers->setPalette(rateColours);
  TFkoers->setGeometry(170, 136 + below, 130, 26);
  LBdoelCUR = new QLabel("Doelvaluta", this);
  LBdoelCUR->setObjectName("LBdoelCUR");
  LBdoelCUR->setGeometry(20, 170 + below, 140, 26);
  CBtargetCUR = new QComboBox(this);
  CBtargetCUR->setObjectName("CBtargetCUR");
  CBtargetCUR->setEditable(true);
  CBtargetCUR->addItems({"EUR", "USD", "GBP", "PLN"});
  CBtargetCUR->setCurrentIndex(0);
  CBtargetCUR->setGeometry(170, 170 + below, 130, 26);
  // A code typed into the box replaces the one it shows, however the box was
  // entered: its text is selected as it takes the focus (the box takes it for its
  // text field and hands it on).
  CBtargetCUR->installEventFilter(this);
  PBannuleren = new QPushButton("Annuleren", this);
  PBannuleren->setObjectName("PBannuleren");
  PBannuleren->setGeometry(20, 212 + below, 130, 32);
  PBOK = new QPushButton("OK", this);
  PBOK->setObjectName("PBOK");
  PBOK->setGeometry(318, 212 + below, 130, 32);
  // Neither button answers Return or Escape.
  for (QPushButton* b : {PBannuleren, PBOK}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  KeepInButtonRow({PBannuleren, PBOK});
  setFixedSize(kWidth, kHeight + below);

  // Centred over the main window; a negative place is left as it is.
  if (mainWindow) {
    const QRect main = mainWindow->frameGeometry();
    move(main.left() + (main.width() - width()) / 2, main.top() + (main.height() - height()) / 2);
  }
  CBuseECB->setText(text(353));
  PBOK->setText(text(208));
  PBannuleren->setText(text(207));
  setWindowTitle(text(351));
  LBkoers->setText(text(354));
  LBdoelCUR->setText(text(355));
  RIVIruFUNCT::sSHARE.clear();

  poller_ = new QTimer(this);
  poller_->setInterval(50);
  connect(poller_, &QTimer::timeout, this, &WindowCURconversion::poll);
  connect(CBuseECB, &QCheckBox::toggled, this, [this](bool ticked) { TFkoers->setEnabled(!ticked); });
  connect(PBannuleren, &QPushButton::clicked, this, &WindowCURconversion::reject);
  connect(PBOK, &QPushButton::clicked, this, &WindowCURconversion::PBOK_Action);
}

WindowCURconversion::~WindowCURconversion() {
  if (!worker_.joinable()) return;
  worker_.join();
  QGuiApplication::restoreOverrideCursor();
}

void WindowCURconversion::PBOK_Action() {
  if (busy()) return;
  const auto answer = tallymar::currency::CheckConversionDialog(source_, CBtargetCUR->currentText().toStdString(),
                                                                CBuseECB->isChecked(), TFkoers->text().toStdString());
  if (!answer.accepted) {
    QString message = answer.messageText ? text(answer.messageText) : QString::fromStdString(answer.message);
    if (answer.messageText == 356) {
      const qsizetype at = message.indexOf("XXX");
      if (at >= 0) message.replace(at, 3, QString::fromStdString(answer.code));
    }
    desktop_.message(this, message);
    return;
  }
  RIVIruFUNCT::sValuta = answer.choice.target;
  RIVIruFUNCT::sSHARE = "OK";

  // The request to the ECB may take up to its time-out: the dialog keeps drawing
  // and moving meanwhile, its controls off until the run has ended.
  for (QWidget* w : std::initializer_list<QWidget*>{CBuseECB, TFkoers, CBtargetCUR, PBannuleren, PBOK})
    w->setEnabled(false);
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  finished_ = false;
  worker_ = std::thread([this, choice = answer.choice] {
    try {
      result_ = converter_(choice);
    } catch (const std::exception& e) {
      result_ = {};
      result_.result = tallymar::currency::ConversionResult::DatabaseError;
      result_.message = std::string("Fout / Error: ") + e.what();
    }
    finished_ = true;
  });
  poller_->start();
}

void WindowCURconversion::poll() {
  if (!finished_) return;
  poller_->stop();
  worker_.join();
  QGuiApplication::restoreOverrideCursor();
  outcome_ = result_;
  // A failed run changed nothing: the next one starts from the data set's currency.
  if (outcome_->result != tallymar::currency::ConversionResult::Converted) RIVIruFUNCT::sValuta = source_;
  accept();
}

bool WindowCURconversion::eventFilter(QObject* watched, QEvent* event) {
  if (watched == CBtargetCUR && event->type() == QEvent::FocusIn) {
    // After the click that gave the focus has placed its cursor.
    QTimer::singleShot(0, CBtargetCUR->lineEdit(), &QLineEdit::selectAll);
  }
  return QDialog::eventFilter(watched, event);
}

void WindowCURconversion::reject() {
  if (busy()) return;  // a conversion in its transaction is not broken off
  QDialog::reject();
}

void WindowCURconversion::closeEvent(QCloseEvent* event) {
  if (busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

tallymar::currency::ConversionOutcome ConvertTellingWhy(const tallymar::currency::ConversionChoice& choice,
                                                        ECBfunctions& ecb, const std::string& today) {
  auto outcome = tallymar::currency::ConvertStoredAmounts(choice, ecb, today);
  // The service's own words are technical and English: the user is told in the
  // language in force what went wrong and what to do.
  if (outcome.result == tallymar::currency::ConversionResult::RatesUnavailable)
    outcome.message = tallymar::currency::EcbFailureMessage(ecb.failure);
  return outcome;
}

void ProgramWindows::ShowCurrencyConversion(QWidget* mainWindow) {
  const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
  Desktop desktop;
  WindowCURconversion dialog(mainWindow, desktop, RIVIruFUNCT::sValuta,
                             [today](const tallymar::currency::ConversionChoice& choice) {
                               ECBfunctions ecb;  // a new client for every run
                               return ConvertTellingWhy(choice, ecb, today);
                             });
  dialog.exec();
  if (!dialog.outcome()) return;
  desktop.message(mainWindow, QString::fromStdString(tallymar::currency::ConversionDoneText(*dialog.outcome())));
}

}  // namespace tallymar::gui
