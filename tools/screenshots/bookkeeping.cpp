// A morning's work of a bookkeeper over a year of two accounts with card payments:
// the totals per counter-account, the data-set summary, the monthly chart at its
// normal size and as saved, the date field's calendar and the value picker with
// their titles, a typed date that is no date, the scope label in two languages,
// the currency conversion without the ECB service in German, and the question
// before the data set is deleted. Windows with a title are taken with their frame.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "analyses/pelterix.h"
#include "gui/charts/chart_windows.h"
#include "gui/filter/filter_dialog.h"
#include "gui/filter/value_picker_window.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/hand_over.h"
#include "gui/scope/datepick.h"
#include "gui/scope/window_filter.h"
#include "gui/window_factory.h"
#include "shots.h"
#include "store/database/db.h"
#include "store/dataset/generiek.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace {

namespace fs = std::filesystem;
using shots::amountText;
using shots::shootFramed;
using shots::useLanguage;
using shots::whenMessageBox;
using shots::whenModal;
constexpr const char* kCurrent = "NL91ABNA0417164300";
constexpr const char* kSavings = "BE68539007547034";

// A year of a current account paid by card at shops without an account of their
// own, with transfers that have one, and a savings account beside it.
void writeCardYear() {
  tallymar::db::Connection db;
  if (!shots::beginNewDataSet(db)) return;
  tallymar::db::RowInserter rows(db, "Transactions",
                                 {"StmtIBAN", "StmtElctrncSeqNb", "BookgDt", "ValDt", "CdtDbtInd", "Amt", "StmtCcy",
                                  "PartyNm", "PartyIBAN", "Ustrd"});
  const char* shops[] = {"ALBERT HEIJN 1016", "JUMBO UTRECHT", "SHELL A2 VIANEN", "HEMA UTRECHT", "KRUIDVAT 7731",
                         "BOL.COM",           "NS GROEP",      "ALBERT HEIJN 1016", "JUMBO UTRECHT", "ETOS 412",
                         "PRAXIS NIEUWEGEIN"};
  unsigned seed = 20241115;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  int count = 0, credits = 0;
  double creditTotal = 0, debitTotal = 0;
  auto add = [&](const char* account, QDate day, const char* direction, double amount, const char* name,
                 const char* iban, const char* text) {
    const bool credit = std::string(direction) == "CRDT";
    credits += credit ? 1 : 0;
    (credit ? creditTotal : debitTotal) += amount;
    shots::setBooking(rows, account, day, direction, amount);
    rows.set("PartyNm", name);
    if (iban) rows.set("PartyIBAN", iban);
    rows.set("Ustrd", text);
    rows.insert();
    ++count;
  };
  for (int month = 1; month <= 12; ++month) {
    const QDate first(2024, month, 1);
    add(kCurrent, first.addDays(24), "CRDT", 3012.40 + (month == 12 ? 2950.00 : 0), "WERKGEVER BV",
        "NL02RABO0123456789", "Salaris");
    add(kCurrent, first, "DBIT", 1245.00, "WONINGSTICHTING PORTAAL", "NL20INGB0001234567", "Huur");
    add(kCurrent, first.addDays(14), "DBIT", 142.00, "ENECO LEVERING", "NL44RABO0307498123", "Termijn energie");
    add(kSavings, first.addDays(25), "CRDT", 250.00, "J. JANSEN", kCurrent, "Sparen");
    for (int i = 0; i < 9; ++i) {
      const char* shop = shops[next() % (sizeof shops / sizeof *shops)];
      add(kCurrent, first.addDays(static_cast<int>(next() % 27)), "DBIT", 4.0 + static_cast<double>(next() % 9000) / 100,
          shop, nullptr, "Betaalpas");
    }
  }
  db.commit();
  CAMTMT940::SetBANKalgemeen("IBAN", std::string(kCurrent) + " | " + kSavings);
  CAMTMT940::SetBANKalgemeen("StartDate", "2024-01-01");
  CAMTMT940::SetBANKalgemeen("EndDate", "2024-12-31");
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  CAMTMT940::SetBANKalgemeen("transactions", std::to_string(count));
  // The summary an import of the year's statement file leaves, so the data set's
  // details show what a user sees after one.
  CAMTMT940::SetBANKalgemeen("transactionsCdt", std::to_string(credits));
  CAMTMT940::SetBANKalgemeen("transactionsDbt", std::to_string(count - credits));
  CAMTMT940::SetBANKalgemeen("TOTamtCdt", amountText(creditTotal));
  CAMTMT940::SetBANKalgemeen("TOTamtDbt", amountText(debitTotal));
  CAMTMT940::SetBANKalgemeen("FileCount", "1");
  CAMTMT940::SetBANKalgemeen("FileType", "CAMT52/53");
  CAMTMT940::SetBANKalgemeen("FILE000", "jaaroverzicht-2024.xml|CAMT|" + std::to_string(count));
}

// Keys as a user types them, one press and release per character.
void typeText(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
}

void pressKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

// A click at `at` of the widget, which takes the focus as a click gives it.
void clickAt(QWidget* w, QPoint at) {
  w->setFocus(Qt::MouseFocusReason);
  const QPointF local(at);
  const QPointF global = w->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

std::unique_ptr<tallymar::gui::KVXWindowDetails> openGrid(shots::Session& s, int64_t title) {
  RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(title);
  RIVIruFUNCT::sInstruct = "1";
  auto w = std::make_unique<tallymar::gui::KVXWindowDetails>(*s.windows, s.desktop);
  w->resize(980, 560);
  w->move(60, 60);
  w->show();
  return w;
}

bool shootBookkeeping(const shots::Inputs&) {
  using shots::settle;
  using shots::shoot;
  bool ok = true;
  shots::Session s;
  writeCardYear();
  useLanguage(s, "NL");
  s.window->updateFileOpen();

  {
    RIVIruFUNCT::Dshare = std::make_shared<Dataset>(Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN));
    auto w = openGrid(s, 53);
    ok &= shootFramed(w.get(), "grid_counteraccount_card_payments");
  }
  {
    RIVIruFUNCT::HandOver(Pelterix::ShowInfo(Pelterix::DisplayLocale{","}));
    auto w = openGrid(s, 50);
    ok &= shootFramed(w.get(), "grid_dataset_info");
  }

  // The monthly chart at the size it opens with, and the picture it saves.
  RIVIruFUNCT::SetALGEMEEN("WDETwidth", "754");
  RIVIruFUNCT::SetALGEMEEN("WDETheight", "400");
  {
    RIVIruFUNCT::sInstruct = "3";
    RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(59);
    RIVIruFUNCT::sExtraInfo.clear();
    tallymar::gui::BANKWindowGraphic chart(s.window.get(), s.desktop, QString());
    chart.show();
    chart.move(60, 60);
    settle(1400);  // the columns grow in
    ok &= shootFramed(&chart, "chart_monthly_normal_size");
    ok &= shots::savePicture(chart.Rapport01->finishedPicture(), "chart_monthly_saved_png");
  }

  // The account and period dialog: the calendar of the start date in its frame, then
  // a period of the last months of the year.
  {
    tallymar::gui::WindowFilter dialog(s.window.get());
    dialog.show();
    dialog.LBiban->item(1, 0)->setCheckState(Qt::Unchecked);
    dialog.CBdatum->setChecked(true);
    dialog.DatepickFieldStart->setDatum("2024-11-15");
    dialog.DatepickFieldEind->setDatum("2024-12-31");
    settle(300);
    whenModal([&ok](QWidget* calendar) {
      ok &= shootFramed(calendar, "scope_calendar_framed");
      calendar->close();
      return true;
    });
    dialog.DatepickFieldStart->openCalendar();
    ok &= shootFramed(&dialog, "scope_dates");
    dialog.PBok->click();
  }
  s.window->showScopeInForce();
  settle(200);
  ok &= shoot(s.window.get(), "main_scope_label_nl");
  useLanguage(s, "DE");
  settle(200);
  ok &= shoot(s.window.get(), "main_scope_label_de");
  useLanguage(s, "NL");

  // The value picker over the amounts, with its title.
  {
    tallymar::gui::FilterDialog d(*s.windows, s.desktop, s.window.get());
    d.show();
    settle(200);
    std::string picked;
    tallymar::gui::ValuePickerWindow p(&d, "Transactions", "Amt", picked);
    p.show();
    ok &= shootFramed(&p, "filter_value_picker_amounts");
    d.reject();
  }

  // The currency conversion in German without the ECB service: the code typed into
  // the box, then the answer once the connection has failed.
  useLanguage(s, "DE");
  qputenv("TALLYMAR_ECB_URL", "http://127.0.0.1:9");
  {
    QElapsedTimer clock;
    whenModal([&](QWidget* dialog) {
      auto* box = dialog->findChild<QComboBox*>("CBtargetCUR");
      auto* okButton = dialog->findChild<QPushButton*>("PBOK");
      if (!box || !okButton) return false;
      QLineEdit* code = box->lineEdit();
      clickAt(code, QPoint(code->width() - 4, code->height() / 2));
      settle(100);
      typeText(code, "USD");
      ok &= shootFramed(dialog, "currency_typed_code_de");
      whenMessageBox([&ok, &clock, dialog](QMessageBox* message) {
        std::printf("the answer came %lld ms after OK\n", static_cast<long long>(clock.elapsed()));
        ok &= shootFramed(message, "currency_ecb_failure_de");
        message->accept();
        // A refusal leaves the dialog open: it is closed, not left waiting.
        QTimer::singleShot(200, dialog, [dialog] {
          if (dialog->isVisible()) dialog->close();
        });
      });
      clock.start();
      okButton->click();
      return true;
    });
    s.windows->ShowCurrencyConversion(s.window.get());
  }
  qunsetenv("TALLYMAR_ECB_URL");
  useLanguage(s, "NL");

  // The question before the data set goes: Return keeps it.
  whenMessageBox([&ok](QMessageBox* box) {
    ok &= shootFramed(box, "main_delete_question");
    pressKey(box, Qt::Key_Return);
  });
  s.window->PBdeleteDB->click();
  if (!fs::exists(RIVIruFUNCT::DataSetFile())) {
    std::printf("FAILED: Return on the delete question deleted the data set\n");
    ok = false;
  }

  std::error_code ec;
  fs::remove(RIVIruFUNCT::DataSetFile(), ec);
  return ok;
}

const shots::Register reg("bookkeeping", shootBookkeeping);

}  // namespace
