// Both charts over a year of a household account, the currency-conversion dialog
// and the snapshot window with two snapshots. The data set is written here and
// removed again afterwards, so the groups after this one start without it.
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QTreeWidget>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/charts/chart_windows.h"
#include "gui/currency/currency_windows.h"
#include "gui/hand_over.h"
#include "gui/snapshots/snapshot_window.h"
#include "shots.h"
#include "snapshots/snapshot_store.h"
#include "store/database/db.h"
#include "store/dataset/generiek.h"
#include "store/job/facade.h"
#include "store/program/modules.h"

namespace {

using shots::amountText;

// A transaction held in memory until all years are generated. The amount is positive; `indicator`,
// "CRDT" or "DBIT", carries the direction.
struct Booking {
  QDate day;
  const char* indicator;
  double amount;
};

// Years of one current account: salary, rent and insurance each month, groceries
// a few times a week, energy, a holiday in summer and a tax refund in spring.
void writeHouseholdYears(const std::string& account, int firstYear, int lastYear, double opening) {
  tallymar::db::Connection db;
  if (!shots::beginNewDataSet(db)) return;
  tallymar::db::RowInserter rows(db, "Transactions",
                                 {"StmtIBAN", "StmtElctrncSeqNb", "BookgDt", "ValDt", "CdtDbtInd", "Amt", "StmtCcy"});
  unsigned seed = 20240101;
  // A linear congruential generator with a fixed seed, so each run draws the same bookings and the
  // pictures can be compared. The unsigned product wraps by design; the shift drops the low bits,
  // which repeat soonest in such a generator.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  std::vector<Booking> bookings;
  for (int year = firstYear; year <= lastYear; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const QDate first(year, month, 1);
      // Paid on the 25th: 2912.55 in a plain month, 4552.75 in May and 5762.55 in December.
      bookings.push_back(
          {first.addDays(24), "CRDT", 2912.55 + (month == 12 ? 2850.00 : 0) + (month == 5 ? 1640.20 : 0)});
      bookings.push_back({first, "DBIT", 1245.00});
      bookings.push_back({first.addDays(1), "DBIT", 162.37});
      // November to March cost 202.00, the other months 138.00.
      bookings.push_back({first.addDays(14), "DBIT", 138.00 + (month <= 3 || month >= 11 ? 64.00 : 0)});
      // Every day draws once and gets a booking when the remainder is 0, 1 or 2, about three days
      // in seven. Only such a day draws again, for an amount from 12.00 to 101.99, so changing the
      // condition shifts every later amount too.
      for (int d = 0; d < first.daysInMonth(); ++d)
        if (next() % 7 < 3)
          bookings.push_back({first.addDays(d), "DBIT", 12.0 + static_cast<double>(next() % 9000) / 100});
      if (month == 4) bookings.push_back({first.addDays(17), "CRDT", 876.00});
      if (month == 7) bookings.push_back({first.addDays(9), "DBIT", 2189.95});
      if (month == 8) bookings.push_back({first.addDays(3), "DBIT", 645.10});
    }
  }
  // Numbers run on over all years in the order of generation, not of date: the first salary, 25
  // January, gets 1 and the rent of 1 January gets 2.
  int statement = 0;
  for (const Booking& b : bookings) {
    const std::string day = b.day.toString(Qt::ISODate).toStdString();
    rows.set("StmtIBAN", account);
    rows.set("StmtElctrncSeqNb", std::to_string(++statement));
    rows.set("BookgDt", day);
    rows.set("ValDt", day);
    rows.set("CdtDbtInd", b.indicator);
    rows.set("Amt", amountText(b.amount));
    rows.set("StmtCcy", "EUR");
    rows.insert();
  }
  // The opening balance is a row of its own, tied to statement 1 and dated the first day of the
  // first year. It is written as a credit, so `opening` must not be negative.
  tallymar::db::RowInserter balance(db, "Balansen", {"StmtIBAN", "StmtElctrncSeqNb", "Tp", "Dt", "Amt", "CdtDbtInd"});
  balance.set("StmtIBAN", account);
  balance.set("StmtElctrncSeqNb", "1");
  balance.set("Tp", "PRCD");
  balance.set("Dt", QDate(firstYear, 1, 1).toString(Qt::ISODate).toStdString());
  balance.set("Amt", amountText(opening));
  balance.set("CdtDbtInd", "CRDT");
  balance.insert();
  db.commit();
  // No import runs here, so the data set's summary is filled in by hand. The period covers whole
  // calendar years whatever the booking dates, and the count leaves out the balance row.
  CAMTMT940::SetBANKalgemeen("IBAN", account);
  CAMTMT940::SetBANKalgemeen("StartDate", QDate(firstYear, 1, 1).toString(Qt::ISODate).toStdString());
  CAMTMT940::SetBANKalgemeen("EndDate", QDate(lastYear, 12, 31).toString(Qt::ISODate).toStdString());
  CAMTMT940::SetBANKalgemeen("Currency", "EUR");
  CAMTMT940::SetBANKalgemeen("transactions", std::to_string(bookings.size()));
}

// Each block sets the program-wide sInstruct and sWindowName before it builds its chart: "1" goes
// with the daily balance, "3" with the monthly columns. Results are gathered with &=, so a failed
// picture does not stop the ones after it.
bool shootCharts(const shots::Inputs&) {
  using shots::settle;
  using shots::shoot;
  namespace fs = std::filesystem;
  bool ok = true;
  shots::Session s;
  writeHouseholdYears("NL91ABNA0417164300", 2024, 2024, 4315.40);
  s.window->updateFileOpen();
  tallymar::gui::Desktop desktop;

  {
    RIVIruFUNCT::sInstruct = "1";
    RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(58);
    tallymar::gui::BANKWindowGraphic chart(s.window.get(), desktop, "Rekening: NL91ABNA0417164300");
    chart.resize(1000, 560);
    chart.show();
    chart.move(60, 60);
    settle(400);
    // Index 200 exists only from 201 points on; with fewer, the chart is photographed without a
    // marked point.
    if (chart.Rapport03 && chart.Rapport03->points().size() > 200) chart.Rapport03->showPoint(200);
    ok &= shoot(&chart, "chart_daily_balance");
  }
  // Ten years of the household at the window's smallest size: the date axis keeps
  // its labels apart.
  writeHouseholdYears("NL91ABNA0417164300", 2015, 2024, 4315.40);
  // The rows were written anew behind the open main window, so it has to be brought up to date
  // again.
  s.window->updateFileOpen();
  {
    RIVIruFUNCT::sInstruct = "1";
    RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(58);
    tallymar::gui::BANKWindowGraphic chart(s.window.get(), desktop, QString());
    chart.resize(754, 400);
    chart.show();
    chart.move(60, 60);
    settle(400);
    ok &= shoot(&chart, "chart_daily_balance_ten_years");
  }
  {
    RIVIruFUNCT::sInstruct = "3";
    RIVIruFUNCT::sWindowName = RIVIruFUNCT::Tekst(59);
    RIVIruFUNCT::sExtraInfo.clear();
    tallymar::gui::BANKWindowGraphic chart(s.window.get(), desktop, QString());
    chart.resize(1000, 560);
    chart.show();
    chart.move(60, 60);
    settle(1400);  // the columns grow in
    ok &= shoot(&chart, "chart_monthly");
    // One window serves both pictures, so the figures are switched on only after the plain one is
    // taken.
    chart.Rapport01->Chk_DataLabel->setChecked(true);
    settle(300);
    ok &= shoot(&chart, "chart_monthly_labels");
  }
  {
    // The callback returns an empty outcome, so the dialog can be shown without a real conversion
    // behind it.
    tallymar::gui::WindowCURconversion dialog(s.window.get(), desktop, "EUR",
                                              [](const auto&) { return tallymar::currency::ConversionOutcome{}; });
    dialog.show();
    ok &= shoot(&dialog, "currency_conversion");
  }
  {
    tallymar::snapshots::SaveSnapshot("NL91ABNA0417164300", "2025-01-06");
    tallymar::snapshots::SaveSnapshot("Spaarrekening NL20INGB0001234567", "2025-01-07");
    tallymar::gui::SWAPwindow window(s.window.get(), desktop);
    window.show();
    window.LBswapFiles->setCurrentItem(window.LBswapFiles->topLevelItem(1));
    ok &= shoot(&window, "snapshots");
    // Deletes every snapshot listed, not just the two saved above.
    for (const auto& row : tallymar::snapshots::ListSnapshots()) tallymar::snapshots::DeleteSnapshot(row.code);
  }
  // With an error code the removal does not throw, and its outcome does not count towards the
  // result.
  std::error_code ec;
  fs::remove(RIVIruFUNCT::DataSetFile(), ec);
  return ok;
}

const shots::Register reg("charts", shootCharts);

}  // namespace
