// A bookkeeper reading a Belgian account whose counter-accounts run to 34 characters
// and often come without a name, and a card account of small amounts: the lists at
// the size they open with, the status line and the snapshot name of six accounts,
// the monthly chart's figures in the four languages, the open and save dialogs, the
// smart filter's pivot choice and the chart's caption in German and French, the main
// window at a larger desktop font, and the menus and the account and period dialog
// worked from the keyboard. Windows with a title are taken with their frame.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <charconv>
#include <filesystem>
#include <functional>
#include <string>

#include "analyses/pelterix.h"
#include "gui/charts/chart_windows.h"
#include "gui/filter/filter_dialog.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/hand_over.h"
#include "gui/main_menu_bar.h"
#include "gui/scope/window_filter.h"
#include "gui/snapshots/snapshot_window.h"
#include "shots.h"
#include "store/database/db.h"
#include "store/dataset/generiek.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace {

namespace fs = std::filesystem;
using shots::shootFramed;
using shots::setBooking;
using shots::useLanguage;
using shots::whenModal;

const char* const kAccounts[] = {"BE68539007547034", "BE71096123456769",   "NL91ABNA0417164300",
                                 "BE43068999999501", "LU280019400644750000", "NL20INGB0001234567"};

void describe(int count, const std::string& accounts, int year) {
  CAMTMT940::SetBANKalgemeen("IBAN", accounts);
  CAMTMT940::SetBANKalgemeen("StartDate", std::to_string(year) + "-01-01");
  CAMTMT940::SetBANKalgemeen("EndDate", std::to_string(year) + "-12-31");
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  CAMTMT940::SetBANKalgemeen("transactions", std::to_string(count));
}

// Six accounts of a Belgian firm: transfers to counter-accounts written as the bank
// writes them (34 characters, or 12 digits), payments whose counter-party has an
// account but no name, and the details of entries that have neither.
void writeBelgianYear() {
  tallymar::db::Connection db;
  if (!shots::beginNewDataSet(db)) return;
  tallymar::db::RowInserter rows(db, "Transactions",
                                 {"StmtIBAN", "StmtElctrncSeqNb", "BookgDt", "ValDt", "CdtDbtInd", "Amt", "StmtCcy",
                                  "PartyNm", "PartyIBAN", "Ustrd"});
  struct Row {
    int account, month, day;
    const char* direction;
    double amount;
    const char* name;  // nullptr: none
    const char* iban;  // nullptr: none
    const char* text;
  } const rowsOfYear[] = {
      {0, 1, 4, "DBIT", 128000.00, "ECONOLER  S.A.", "0000000000000278004000106589380301", "Facture 2024/0012"},
      {0, 1, 12, "DBIT", 128000.00, "ECONOLER  S.A.", "0000000000000278004000106589380301", "Facture 2024/0012 bis"},
      {0, 1, 9, "CRDT", 12064698.67, "CBC BANQUE S.A.", "728051142478          002WR2", "Remboursement"},
      {0, 2, 2, "DBIT", 2782.57, "JANSSENS TUUR", "393064679386", "Salaire janvier"},
      {0, 2, 14, "DBIT", 104.23, nullptr, "001106249937", "Domiciliation"},
      {0, 3, 1, "CRDT", 180.00, nullptr, "666000000180", "Loyer parking"},
      {0, 3, 20, "CRDT", 160.50, nullptr, "192210170245", ""},
      {0, 4, 7, "DBIT", 1.89, nullptr, nullptr, ""},
      {0, 4, 7, "DBIT", 1.89, nullptr, nullptr, ""},
      {1, 4, 11, "DBIT", 27000.00, "T.P.F.  S.A.", "068226750863", "Facture 2024/0031"},
      {1, 5, 3, "DBIT", 97000.00, "TPF CONSULTING", "191039349226", "Facture 2024/0032"},
      {1, 6, 18, "CRDT", 1075.00, "Olgerdin Egill Skallagrims", "LU037050522702273100", "Invoice 88"},
      {2, 7, 1, "DBIT", 495.79, nullptr, "335055422210", ""},
      {2, 7, 15, "DBIT", 495.79, nullptr, "728037919358", ""},
      {3, 8, 30, "DBIT", 2501250.00, "ECONOLER  S.A.", "0000000000000278004000106589380301", "Facture 2024/0044"},
      {4, 9, 12, "CRDT", 8.50, nullptr, "666000000483", ""},
      {5, 10, 2, "DBIT", 21.70, "FLIPKENS MARIA", "001125786444", "Remboursement frais"},
  };
  int count = 0;
  for (const Row& r : rowsOfYear) {
    setBooking(rows, kAccounts[r.account], QDate(2024, r.month, r.day), r.direction, r.amount);
    // A missing name or account stays NULL, as the reader leaves it.
    if (r.name) rows.set("PartyNm", r.name);
    if (r.iban) rows.set("PartyIBAN", r.iban);
    rows.set("Ustrd", r.text);
    rows.insert();
    ++count;
  }
  db.commit();
  std::string accounts;
  for (const char* a : kAccounts) accounts += (accounts.empty() ? "" : " | ") + std::string(a);
  describe(count, accounts, 2024);
}

// A card account of 2019: a few euros and cents a month, one larger transfer.
void writeCardYear() {
  tallymar::db::Connection db;
  if (!shots::beginNewDataSet(db)) return;
  tallymar::db::RowInserter rows(db, "Transactions",
                                 {"StmtIBAN", "StmtElctrncSeqNb", "BookgDt", "ValDt", "CdtDbtInd", "Amt", "StmtCcy"});
  const struct {
    int month;
    const char* direction;
    double amount;
  } bookings[] = {{1, "CRDT", 2.30},   {1, "DBIT", 34.50},  {2, "CRDT", 414.33}, {2, "DBIT", 397.14},
                  {3, "CRDT", 178.28}, {3, "DBIT", 155.94}, {4, "CRDT", 60.00},  {4, "DBIT", 112.70},
                  {5, "CRDT", 49.00},  {5, "DBIT", 99.00},  {6, "DBIT", 12.35},  {7, "CRDT", 1175.00},
                  {7, "DBIT", 8.99},   {8, "DBIT", 0.07}};
  int count = 0;
  for (const auto& b : bookings) {
    setBooking(rows, "NL07BUNQ2025366718", QDate(2019, b.month, 12), b.direction, b.amount);
    rows.insert();
    ++count;
  }
  db.commit();
  describe(count, "NL07BUNQ2025366718", 2019);
}

// A result list at the size it opens with when no other size is stored.
bool shootList(shots::Session& s, Pelterix::NotedList data, int64_t title, const QString& name) {
  RIVIruFUNCT::SetALGEMEEN("WDETwidth", "754");
  RIVIruFUNCT::SetALGEMEEN("WDETheight", "400");
  RIVIruFUNCT::sExtraInfo = std::move(data.sExtraInfo);
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>(std::move(data));
  RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(title);
  RIVIruFUNCT::sInstruct = "1";
  tallymar::gui::KVXWindowDetails w(*s.windows, s.desktop);
  w.show();
  return shootFramed(&w, name);
}

bool shootReading(const shots::Inputs&) {
  using shots::settle;
  bool ok = true;
  RIVIruFUNCT::SetALGEMEEN("Taal", "NL");
  {
    shots::Session s;
    // A data set of its own, whatever an earlier group left.
    std::error_code gone;
    fs::remove(RIVIruFUNCT::DataSetFile(), gone);
    writeBelgianYear();
    s.window->updateFileOpen();
    ok &= shots::shoot(s.window.get(), "reading_main_six_accounts");
    const auto locale = Pelterix::DisplayLocale::Dutch();
    ok &= shootList(s, Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN), 53, "reading_list_totals");
    ok &= shootList(s, Pelterix::DStransactiesPerPeriode(), 368, "reading_list_per_period");
    ok &= shootList(s, Pelterix::DSdubbeleTransacties("DBIT", 14, locale), 361, "reading_list_duplicates");
    ok &= shootList(s, Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs), 359, "reading_list_names");
    useLanguage(s, "DE");
    ok &= shootList(s, Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN), 53, "reading_list_totals_de");
    useLanguage(s, "NL");
    {
      tallymar::gui::SWAPwindow window(s.window.get(), s.desktop);
      window.show();
      ok &= shootFramed(&window, "reading_snapshot_name");
    }

    // The open and save dialogs, in Dutch and in English: photographed and closed.
    for (const char* language : {"NL", "EN"}) {
      useLanguage(s, language);
      const QString code = QString(language).toLower();
      whenModal([&ok, code](QWidget* dialog) {
        ok &= shootFramed(dialog, "reading_open_dialog_" + code);
        dialog->close();
      });
      s.window->PBopen->click();
      whenModal([&ok, code](QWidget* dialog) {
        ok &= shootFramed(dialog, "reading_save_dialog_" + code);
        dialog->close();
      });
      s.windows->SaveDataSetCopy(s.window.get());
    }
    useLanguage(s, "NL");

    // The account and period dialog after Tab has gone round to its buttons.
    {
      tallymar::gui::WindowFilter dialog(s.window.get());
      dialog.show();
      settle(200);
      dialog.LBiban->setFocus();
      for (int i = 0; i < 6; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ok &= shootFramed(&dialog, "reading_scope_dialog_tabbed");
      dialog.reject();
    }

    // The smart filter in pivot mode, in German and French.
    for (const char* language : {"DE", "FR"}) {
      useLanguage(s, language);
      tallymar::gui::FilterDialog d(*s.windows, s.desktop, s.window.get());
      d.RBdraaitabel->click();
      d.show();
      ok &= shootFramed(&d, QString("reading_filter_pivot_%1").arg(QString(language).toLower()));
      d.reject();
    }
    useLanguage(s, "NL");

    // The first menu opened by the mouse: its title marks no letter.
    s.window->activateWindow();
    settle(200);
    QMenuBar* bar = s.window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().front()).center());
    settle(300);
    ok &= shots::shootArea(s.window->screen(), s.window->frameGeometry().adjusted(0, 0, 200, 200), "reading_menu_open");
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  // The monthly chart of the card account with its figures, in the four languages,
  // at the size it opens with.
  {
    shots::Session s;
    std::error_code gone;
    fs::remove(RIVIruFUNCT::DataSetFile(), gone);
    writeCardYear();
    s.window->updateFileOpen();
    RIVIruFUNCT::SetALGEMEEN("WDETwidth", "754");
    RIVIruFUNCT::SetALGEMEEN("WDETheight", "400");
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
      useLanguage(s, language);
      RIVIruFUNCT::sInstruct = "3";
      RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(59);
      RIVIruFUNCT::sExtraInfo.clear();
      tallymar::gui::BANKWindowGraphic chart(s.window.get(), s.desktop, QString());
      chart.show();
      settle(1000);  // the columns grow in
      chart.Rapport01->Chk_DataLabel->setChecked(true);
      ok &= shootFramed(&chart, QString("reading_chart_figures_%1").arg(QString(language).toLower()));
    }
    useLanguage(s, "NL");
  }

  // The main window at a larger desktop font, in each language.
  {
    const QFont before = QApplication::font();
    QApplication::setFont(QFont("DejaVu Sans", 11));
    shots::Session s;
    for (const char* language : {"NL", "EN", "DE", "FR"}) {
      useLanguage(s, language);
      ok &= shootFramed(s.window.get(), QString("reading_main_font11_%1").arg(QString(language).toLower()));
    }
    useLanguage(s, "NL");
    QApplication::setFont(before);
  }
  std::error_code ec;
  fs::remove(RIVIruFUNCT::DataSetFile(), ec);
  return ok;
}

const shots::Register reg("reading", shootReading);

}  // namespace
