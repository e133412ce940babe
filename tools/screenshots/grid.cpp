// The result grid over the imported statement: Benford's test with its verdict, the
// totals per counter-party with their drill-down cells highlighted, the transaction
// list in the dark appearance, and the context menu open on a description cell.
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

#include "analyses/pelterix.h"
#include "gui/grid/kvx_window_details.h"
#include "gui/hand_over.h"
#include "jobs/job_runner.h"
#include "shots.h"
#include "store/program/modules.h"

namespace {

using tallymar::gui::KVXWindowDetails;

// The generated statement becomes the data set, unless one is there already.
bool importStatement(const shots::Inputs& in) {
  // Any data set counts, whatever it holds, so the pictures can show what an earlier group left
  // behind.
  if (std::filesystem::exists(RIVIruFUNCT::DataSetFile())) return true;
  tallymar::gui::PrepareInteractiveJob(nullptr, "READ", {in.statement}, "");
  return tallymar::jobs::JobRunner().Run(tallymar::jobs::ProgramStateOrder()) == tallymar::Status::Done;
}

// Hands the list to the window through program-wide variables, which must all be set before the
// window is built. The caller owns the window and must let it go before the session whose windows
// and desktop it was given.
std::unique_ptr<KVXWindowDetails> openGrid(shots::Session& s, Pelterix::NotedList data, const std::string& name) {
  // Taken out first, because the next statement moves from `data`, which must not be read after
  // that.
  RIVIruFUNCT::sExtraInfo = std::move(data.sExtraInfo);
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>(std::move(data));
  RIVIruFUNCT::sWindowName = name;
  RIVIruFUNCT::sInstruct = "1";
  auto w = std::make_unique<KVXWindowDetails>(*s.windows, s.desktop);
  w->resize(980, 560);
  w->move(60, 60);
  w->show();
  return w;
}

bool shootGrid(const shots::Inputs& in) {
  using shots::settle;
  using shots::shoot;
  bool ok = true;
  {
    shots::Session s;
    // Without data there is nothing to show, so the group fails at once.
    if (!importStatement(in)) return false;
    s.window->updateFileOpen();
    RIVIruFUNCT::sTaal = "EN";
    s.window->Taalkeuze();
    {
      auto w = openGrid(s, Pelterix::DSbenfordLaw(false, false, Pelterix::DisplayLocale::C()), RIVIruFUNCT::Tekst(55));
      settle(400);
      ok &= shoot(w.get(), "grid_benford_verdict");
    }
    {
      auto w = openGrid(s, Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN), RIVIruFUNCT::Tekst(53));
      settle(400);
      ok &= shoot(w.get(), "grid_drilldown_cells");
    }
    {
      auto w = openGrid(s, Pelterix::DSanalyse(Pelterix::kTransactionDetails), RIVIruFUNCT::Tekst(52));
      const int ustrd = static_cast<int>(w->DataSetAdd->SearchCol("Ustrd"));
      // Row 3 is the fourth transaction, so the list needs at least four.
      const QModelIndex cell = w->model()->index(3, ustrd);
      w->LBdetails->scrollTo(cell);
      w->LBdetails->setCurrentIndex(cell);
      // Setting the current cell sends no click, so the handler is called directly.
      w->LBdetails_CellClick(cell.row(), cell.column());
      settle(300);
      // The menu is destroyed before its parent window and so leaves the parent's children first;
      // it is not deleted twice.
      std::unique_ptr<QMenu> menu(w->LBdetails_ConstructContextualMenu(w.get()));
      const QRect r = w->LBdetails->visualRect(cell);
      // popup() returns at once, where exec() would wait for a choice and block the picture.
      menu->popup(w->LBdetails->viewport()->mapToGlobal(r.center()));
      settle(400);
      // The menu is a window of its own, so the screen area around both is taken.
      ok &= shots::shootArea(w->screen(), w->frameGeometry().united(menu->geometry()), "grid_context_menu");
      menu->hide();
    }
  }
  {
    // Set before the session, so its windows are built with the dark colours.
    QApplication::setPalette(shots::darkPalette());
    shots::Session s;
    RIVIruFUNCT::sTaal = "EN";
    s.window->Taalkeuze();
    // Nothing is imported again: the data set from the first block is still in place.
    auto w = openGrid(s, Pelterix::DSanalyse(Pelterix::kTotalsPerPartyIBAN), RIVIruFUNCT::Tekst(53));
    settle(400);
    ok &= shoot(w.get(), "grid_dark");
  }
  return ok;
}

const shots::Register reg("grid", shootGrid);

}  // namespace
