// The windows a bookkeeper meets in a morning's work, in German and in French, as the
// run shows them: at a larger desktop font (TALLYMAR_SHOTS_FONT_PT) or at a scale
// factor of 2 on a laptop's screen. Each picture's name says the run: the scale and
// the screen, or the font's size ("sizes_13pt_1280x800_de_main"). The data set holds
// four accounts in euros and one in Canadian dollars, read first, so that the working
// currency is the dollar's; one counter-party pays from six accounts. The account and
// period dialog and its calendars are shown in Dutch and English as well.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "analyses/pelterix.h"
#include "gui/charts/chart_windows.h"
#include "gui/filter/filter_dialog.h"
#include "gui/filter/value_picker_window.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/hand_over.h"
#include "gui/options/option_windows.h"
#include "gui/scope/datepick.h"
#include "gui/scope/window_filter.h"
#include "gui/snapshots/snapshot_window.h"
#include "gui/status_bank.h"
#include "gui/task/analyse_commands.h"
#include "gui/window_factory.h"
#include "scope/calendar.h"
#include "jobs/format_registry.h"
#include "jobs/job_runner.h"
#include "gui/support/support_windows.h"
#include "shots.h"
#include "snapshots/snapshot_store.h"
#include "store/database/db.h"
#include "store/dataset/generiek.h"
#include "store/job/facade.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/error_module.h"

namespace {

namespace fs = std::filesystem;
using shots::settle;
using shots::shootFramed;
using shots::useLanguage;
using shots::whenMessageBox;
using shots::whenModal;

constexpr const char* kDollars = "12300 004 435000000080";
const char* const kEuroAccounts[] = {"NL91ABNA0417164300", "NL20INGB0001234567", "BE68539007547034",
                                     "DE89370400440532013000"};
// The counter-accounts one municipality collects from.
const char* const kCityAccounts[] = {"NL86INGB0002445588", "NL35BNGH0285072648", "NL71RABO0123456789",
                                     "NL13ABNA0518203942", "NL47TRIO0198765432", "NL58SNSB0912345678"};

// Two accounts of a Swedish bank's file that hold only their balances (no entry in
// the period), one in crowns and one in euros.
// Three more of other banks' files, so that the status line names ten accounts.
const char* const kBalanceOnlyAccounts[][2] = {{"SE4550000000058398257466", "SEK"},
                                                {"SE7280000810340009783242", "EUR"},
                                                {"FR1420041010050500013M02606", "EUR"},
                                                {"GB29NWBK60161331926819", "GBP"},
                                                {"CH9300762011623852957", "CHF"}};

// A year before with one busy month only: November.
void writeOneBusyMonth(tallymar::db::RowInserter& rows, int& count) {
  shots::setBooking(rows, kEuroAccounts[0], QDate(2023, 11, 6), "CRDT", 180000.00);
  rows.set("PartyNm", "VERKOOP PAND");
  rows.set("PartyIBAN", "NL02RABO0123456789");
  rows.set("Ustrd", "Koopsom");
  rows.insert();
  shots::setBooking(rows, kEuroAccounts[0], QDate(2023, 11, 20), "DBIT", 151831.25);
  rows.set("PartyNm", "NOTARIAAT");
  rows.set("PartyIBAN", "NL20INGB0001234567");
  rows.set("Ustrd", "Aflossing hypotheek");
  rows.insert();
  count += 2;
}

void writeFiveAccounts() {
  tallymar::db::Connection db;
  if (!shots::beginNewDataSet(db)) return;
  tallymar::db::RowInserter rows(db, "Transactions",
                                 {"StmtIBAN", "StmtElctrncSeqNb", "BookgDt", "ValDt", "CdtDbtInd", "Amt", "StmtCcy",
                                  "PartyNm", "PartyIBAN", "Ustrd"});
  int count = 0;
  auto add = [&](const char* account, const char* currency, QDate day, const char* direction, double amount,
                 const char* name, const char* iban, const char* text) {
    shots::setBooking(rows, account, day, direction, amount, currency);
    rows.set("PartyNm", name);
    rows.set("PartyIBAN", iban);
    rows.set("Ustrd", text);
    rows.insert();
    ++count;
  };
  unsigned seed = 20240301;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int month = 1; month <= 12; ++month) {
    const QDate first(2024, month, 1);
    add(kDollars, "CAD", first.addDays(3), "CRDT", 1840.00 + 25.0 * month, "MAPLE CONSULTING INC", "CA0012345678",
        "Invoice");
    add(kDollars, "CAD", first.addDays(9), "DBIT", 312.45, "HYDRO-QUEBEC", "CA0098765432", "Electricity");
    add(kEuroAccounts[0], "EUR", first.addDays(24), "CRDT", 3012.40 + (month == 12 ? 4950.00 : 0), "WERKGEVER BV",
        "NL02RABO0123456789", "Salaris");
    add(kEuroAccounts[0], "EUR", first, "DBIT", 1245.00, "WONINGSTICHTING PORTAAL", "NL20INGB0001234567", "Huur");
    for (int i = 0; i < 6; ++i)
      add(kEuroAccounts[0], "EUR", first.addDays(static_cast<int>(next() % 27)), "DBIT",
          8.0 + static_cast<double>(next() % 9000) / 100, "ALBERT HEIJN 1016", "", "Betaalpas");
    add(kEuroAccounts[1], "EUR", first.addDays(25), "CRDT", 250.00, "J. JANSEN", kEuroAccounts[0], "Sparen");
    // A card company whose name is longer than a narrow list.
    add(kEuroAccounts[3], "EUR", first.addDays(17), "DBIT", 54.20, "AMERICAN EXPRESS EUROPE S.A. (GERMANY BRANCH)",
        "DE88500700100175526303", "Kartenabrechnung");
    add(kEuroAccounts[2], "EUR", first.addDays(14), "DBIT", 96.80, "PROXIMUS", "BE82210000000094", "Facture");
    add(kEuroAccounts[3], "EUR", first.addDays(4), "DBIT", 49.90, "TELEKOM DEUTSCHLAND", "DE12500105170648489890",
        "Rechnung");
    // The municipality, paid from its collection accounts one after another.
    add(kEuroAccounts[month % 4], "EUR", first.addDays(20), "DBIT", 61.25, "GEMEENTE UTRECHT", kCityAccounts[month % 6],
        "Gemeentelijke belastingen 2024");
  }
  // A payment entered twice, its second description a little different.
  for (const auto& [day, text] : {std::pair{4, "Facture 2024/0012"}, std::pair{12, "Facture 2024/0012 bis"}}) {
    add(kEuroAccounts[0], "EUR", QDate(2024, 1, day), "DBIT", 128000.00, "ECONOLER  S.A.",
        "0000000000000278004000106589380301", text);
  }
  writeOneBusyMonth(rows, count);
  tallymar::db::RowInserter balances(db, "Balansen",
                                     {"StmtIBAN", "StmtElctrncSeqNb", "StmtId", "Tp", "Ccy", "Dt", "Amt", "CdtDbtInd"});
  for (const auto& [account, currency] : kBalanceOnlyAccounts) {
    for (const char* type : {"OPBD", "CLBD"}) {
      balances.set("StmtIBAN", account);
      balances.set("StmtElctrncSeqNb", "63");
      balances.set("StmtId", "63");
      balances.set("Tp", type);
      balances.set("Ccy", currency);
      balances.set("Dt", "2024-03-04");
      balances.set("Amt", "12500.00");
      balances.set("CdtDbtInd", "CRDT");
      balances.insert();
    }
  }
  db.commit();
  std::string accounts = kDollars;
  for (const char* a : kEuroAccounts) accounts += std::string(" | ") + a;
  for (const auto& [account, currency] : kBalanceOnlyAccounts) accounts += std::string(" | ") + account;
  CAMTMT940::SetBANKalgemeen("IBAN", accounts);
  CAMTMT940::SetBANKalgemeen("StartDate", "2024-01-01");
  CAMTMT940::SetBANKalgemeen("EndDate", "2024-12-31");
  // The Canadian file was read first: its currency is the data set's.
  CAMTMT940::SetBANKalgemeen("Currency", "CAD");
  CAMTMT940::SetBANKalgemeen("transactions", std::to_string(count));
}

// The whole screen: where a window opens over the main window shows too.
bool shootScreen(QWidget* any, const QString& name) {
  return shots::shootArea(any->screen(), any->screen()->geometry(), name);
}

// What the run shows the windows at, for the pictures' names.
QString runTag() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal ratio = screen ? screen->devicePixelRatio() : 1;
  const QSize physical = screen ? screen->geometry().size() * ratio : QSize();
  const QString size = QString("%1x%2").arg(physical.width()).arg(physical.height());
  if (ratio > 1) return QString("scale%1_%2").arg(ratio).arg(size);
  return QString("%1pt_%2").arg(QApplication::font().pointSizeF()).arg(size);
}

// The program's windows, but a result grid is photographed as it opens and closed.
class GridShots : public tallymar::gui::ProgramWindows {
 public:
  explicit GridShots(std::function<void(tallymar::gui::KVXWindowDetails&)> shoot) : shoot_(std::move(shoot)) {}
  void ShowResultGrid(QWidget* parent) override {
    tallymar::gui::Desktop desktop;
    tallymar::gui::KVXWindowDetails grid(*this, desktop, parent);
    grid.show();
    shoot_(grid);
    grid.close();
  }

 private:
  std::function<void(tallymar::gui::KVXWindowDetails&)> shoot_;
};

// What the main window sets before it opens the monthly chart, at the size it opens with.
void askForMonthlyChart() {
  RIVIruFUNCT::SetALGEMEEN("WDETwidth", "754");
  RIVIruFUNCT::SetALGEMEEN("WDETheight", "400");
  RIVIruFUNCT::sInstruct = "3";
  RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(59);
  RIVIruFUNCT::sExtraInfo.clear();
}

// The account and period dialog, the calendar of its start date, and the calendar
// of its end date on the month whose name is the widest in the language in force
// ("September", "Septembre", "Dezember"), which a larger font must show whole.
bool shootScopeAndCalendars(QWidget* main, const QString& prefix) {
  bool ok = true;
  tallymar::gui::WindowFilter dialog(main);
  dialog.show();
  dialog.CBdatum->setChecked(true);
  settle(300);
  ok &= shootFramed(&dialog, prefix + "scope");
  whenModal([&ok, prefix](QWidget* calendar) {
    ok &= shootFramed(calendar, prefix + "calendar");
    calendar->close();
  });
  dialog.DatepickFieldStart->openCalendar();

  QFont bold = QApplication::font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const auto names = tallymar::scope::monthNames(RIVIruFUNCT::sTaal);
  const auto width = [&](size_t month) { return metrics.horizontalAdvance(QString::fromStdString(names[month])); };
  size_t widest = 0;
  for (size_t month = 1; month < names.size(); ++month)
    if (width(month) > width(widest)) widest = month;
  dialog.DatepickFieldEind->setDatum(QString("2024-%1-15").arg(widest + 1, 2, 10, QChar('0')));
  whenModal([&ok, prefix](QWidget* calendar) {
    ok &= shootFramed(calendar, prefix + "calendar_widest_month");
    calendar->close();
  });
  dialog.DatepickFieldEind->openCalendar();
  dialog.reject();
  return ok;
}

bool shootInLanguage(shots::Session& s, const shots::Inputs& in, const char* language) {
  bool ok = true;
  const QString prefix = QString("sizes_%1_%2_").arg(runTag(), QString(language).toLower());
  QWidget* main = s.window.get();
  std::error_code gone;
  fs::remove(RIVIruFUNCT::DataSetFile(), gone);
  writeFiveAccounts();
  useLanguage(s, language);
  s.window->updateFileOpen();
  ok &= shootFramed(main, prefix + "main");

  // A question over the main window: where it opens.
  whenMessageBox([&](QMessageBox* box) {
    ok &= shootScreen(box, prefix + "message_over_main");
    box->reject();
  });
  s.window->PBdeleteDB->click();

  {
    tallymar::gui::WindowDoubleTRANsettings duplicates(s.desktop, main);
    duplicates.show();
    ok &= shootFramed(&duplicates, prefix + "duplicate_settings");
  }

  // The monthly chart with its figures, at the size it opens with, then larger.
  {
    askForMonthlyChart();
    tallymar::gui::BANKWindowGraphic chart(main, s.desktop, QString());
    chart.show();
    settle(1200);  // the columns grow in
    chart.Rapport01->Chk_DataLabel->setChecked(true);
    ok &= shootFramed(&chart, prefix + "chart_monthly_labels");
    // Made larger as a hand drags its corner, where the screen has room for that.
    const QRect room = chart.screen()->availableGeometry();
    const QSize larger(room.width() * 9 / 10, room.height() * 8 / 10);
    if (larger.width() > chart.width() + 100 && larger.height() > chart.height() + 60) {
      chart.move(room.topLeft() + QPoint(room.width() / 20, room.height() / 20));
      const QSize from = chart.size();
      for (int step = 1; step <= 12; ++step) {
        chart.resize(from + (larger - from) * step / 12);
        settle(40);
      }
      settle(600);
      ok &= shootFramed(&chart, prefix + "chart_monthly_labels_larger");
    }
  }
  // The year with one busy month, at the size the chart opens with.
  {
    askForMonthlyChart();
    tallymar::gui::BANKWindowGraphic chart(main, s.desktop, QString());
    chart.show();
    chart.Rapport01->PMjaar->setCurrentText("2023");
    settle(1200);
    chart.Rapport01->Chk_DataLabel->setChecked(true);
    ok &= shootFramed(&chart, prefix + "chart_one_busy_month");
  }

  {
    tallymar::snapshots::SaveSnapshot(std::string(kDollars) + " | " + kEuroAccounts[0], "2025-01-06");
    tallymar::snapshots::SaveSnapshot("Spaarrekening NL20INGB0001234567", "2025-01-07");
    tallymar::gui::SWAPwindow window(main, s.desktop);
    window.show();
    ok &= shootFramed(&window, prefix + "snapshots");
    for (const auto& row : tallymar::snapshots::ListSnapshots()) tallymar::snapshots::DeleteSnapshot(row.code);
  }
  {
    tallymar::gui::FilterDialog d(*s.windows, s.desktop, main);
    d.show();
    ok &= shootFramed(&d, prefix + "smart_filter");
    d.reject();
  }
  // The pivot page, the value picker over a long name and the transaction list read
  // from the data set, light and dark.
  for (const bool dark : {false, true}) {
    const QPalette before = QApplication::palette();
    if (dark) QApplication::setPalette(shots::darkPalette());
    const QString tag = prefix + (dark ? "dark_" : "");
    if (dark) ok &= shootFramed(main, tag + "main");
    tallymar::gui::FilterDialog d(*s.windows, s.desktop, main);
    d.show();
    d.RBdraaitabel->click();
    ok &= shootFramed(&d, tag + "smart_filter_pivot");
    {
      std::string picked;
      tallymar::gui::ValuePickerWindow picker(&d, "Transactions", "PartyNm", picked);
      picker.show();
      ok &= shootFramed(&picker, tag + "value_picker");
    }
    d.reject();
    RIVIruFUNCT::SetALGEMEEN("WDETwidth", "754");
    RIVIruFUNCT::SetALGEMEEN("WDETheight", "400");
    GridShots grids([&](tallymar::gui::KVXWindowDetails& grid) { ok &= shootFramed(&grid, tag + "transaction_list"); });
    ok &= tallymar::gui::OpenTransactionList(grids, main, 52, {});
    QApplication::setPalette(before);
  }
  // The result lists, each at the size it opens with when no other size is stored.
  const struct {
    std::function<Pelterix::NotedList()> list;
    int64_t title;
    const char* name;
  } lists[] = {
      {[] { return Pelterix::DSanalyse(Pelterix::kNamesWithTheirIBANs); }, 359, "name_and_count"},
      {[] { return Pelterix::DSdubbeleTransacties("DBIT", 14, Pelterix::DisplayLocale::Dutch()); }, 361,
       "list_duplicates"},
      {[] { return Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN); }, 53, "list_totals"},
      {[] { return Pelterix::DStransactiesPerPeriode(); }, 368, "list_per_period"},
  };
  for (const auto& l : lists) {
    RIVIruFUNCT::SetALGEMEEN("WDETwidth", "754");
    RIVIruFUNCT::SetALGEMEEN("WDETheight", "400");
    Pelterix::NotedList data = l.list();
    RIVIruFUNCT::sExtraInfo = std::move(data.sExtraInfo);
    RIVIruFUNCT::Dshare = std::make_shared<Dataset>(std::move(data));
    RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(l.title);
    RIVIruFUNCT::sInstruct = "1";
    tallymar::gui::KVXWindowDetails grid(*s.windows, s.desktop);
    grid.show();
    ok &= shootFramed(&grid, prefix + l.name);
  }

  CAMTMT940::sERROR = std::string(
      "Rekening NL91ABNA0417164300, afschrift 00042: het slotsaldo 1.478,30 wijkt 0,01 af van het beginsaldo "
      "plus de boekingen.\r\nRegel 14: bedrag zonder decimaalteken gelezen als 125000,00.\r\n");
  {
    tallymar::gui::WindowError messages(main);
    messages.show();
    ok &= shootFramed(&messages, prefix + "reader_messages");
  }
  CAMTMT940::sERROR = std::string();
  ErrorModule::ResetERROR();
  ErrorModule::AddERRORrow("Bestand: ABN AMRO afschrift maart.xml");
  ErrorModule::AddERRORrow("XML-fout op regel 19, kolom 1: het bestand houdt op midden in een boeking.");
  {
    tallymar::gui::WindowSHOWerror report(s.desktop, main);
    report.show();
    ok &= shootFramed(&report, prefix + "error_report");
  }

  ok &= shootScopeAndCalendars(main, prefix);

  // The conversion: the dialog, then the message after one at a rate of 1.1 to USD.
  whenModal([&](QWidget* dialog) {
    ok &= shootFramed(dialog, prefix + "conversion");
    auto* ecb = dialog->findChild<QCheckBox*>("CBuseECB");
    auto* rate = dialog->findChild<QLineEdit*>("TFkoers");
    auto* target = dialog->findChild<QComboBox*>("CBtargetCUR");
    auto* okButton = dialog->findChild<QPushButton*>("PBOK");
    if (!ecb || !rate || !target || !okButton) return;
    ecb->setChecked(false);
    rate->setText("1,1");
    target->setCurrentText("USD");
    whenMessageBox([&ok, prefix](QMessageBox* box) {
      ok &= shootScreen(box, prefix + "conversion_done");
      box->accept();
    });
    okButton->click();
  });
  s.windows->ShowCurrencyConversion(main);

  // An import of the generated file, in its first second, then cancelled.
  whenModal([&](QWidget* job) {
    settle(250);
    ok &= shootScreen(job, prefix + "job_first_second");
    auto* cancel = job->findChild<QPushButton*>("PBannuleren");
    whenMessageBox([&ok, prefix](QMessageBox* box) {
      ok &= shootScreen(box, prefix + "import_cancelled");
      box->accept();
    });
    if (cancel) cancel->click();
  });
  s.windows->OpenDroppedFile(main, QString::fromStdString(in.statement.string()));

  // An MT940 import once its first pass has counted the file: entries out of entries.
  if (!in.mt940.empty()) {
    whenModal([&](QWidget* job) {
      // Taken as soon as the entries read show against those counted, well before
      // the import of the whole file would end (it is cancelled then).
      const auto* read = job->findChild<QLabel*>("LBvantot");
      for (int waited = 0; waited < 1500 && (!read || read->text().isEmpty()); waited += 20) settle(20);
      settle(100);
      ok &= shootScreen(job, prefix + "job_mt940_reading");
      auto* cancel = job->findChild<QPushButton*>("PBannuleren");
      whenMessageBox([](QMessageBox* box) { box->accept(); });
      if (cancel) cancel->click();
    });
    s.windows->OpenDroppedFile(main, QString::fromStdString(in.mt940.string()));
  }

  // A large export, from its first moment, then cancelled with Escape.
  tallymar::gui::PrepareInteractiveJob(nullptr, "READ", {in.statement}, "");
  if (tallymar::jobs::JobRunner().Run(tallymar::jobs::ProgramStateOrder()) == tallymar::Status::Done) {
    s.window->updateFileOpen();
    const QString target = QString::fromStdString((fs::temp_directory_path() / "tallymar-shots-export.sta").string());
    whenModal([&, target](QWidget* dialog) {
      if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        files->selectFile(target);
        whenModal([&](QWidget* job) {
          settle(250);
          ok &= shootScreen(job, prefix + "export_first_second");
          settle(1000);
          ok &= shootScreen(job, prefix + "export_later");
          whenMessageBox([&ok, prefix](QMessageBox* box) {
            ok &= shootScreen(box, prefix + "export_cancelled");
            box->accept();
          });
          if (auto* cancel = job->findChild<QPushButton*>("PBannuleren")) cancel->click();
        });
        static_cast<QDialog*>(files)->accept();
      } else {
        dialog->close();
      }
    });
    s.windows->SaveBank(main, tallymar::jobs::codes::kMt940);
    std::error_code left;
    fs::remove(target.toStdString(), left);
  }
  return ok;
}

bool shootSizes(const shots::Inputs& in) {
  bool ok = true;
  shots::Session s;
  for (const char* language : {"DE", "FR"}) ok &= shootInLanguage(s, in, language);
  // The calendars in the other two languages, over the data set of the last.
  for (const char* language : {"NL", "EN"}) {
    useLanguage(s, language);
    ok &= shootScopeAndCalendars(s.window.get(), QString("sizes_%1_%2_").arg(runTag(), QString(language).toLower()));
  }
  useLanguage(s, "NL");
  std::error_code gone;
  fs::remove(RIVIruFUNCT::DataSetFile(), gone);
  return ok;
}

const shots::Register reg("sizes", shootSizes);

}  // namespace
