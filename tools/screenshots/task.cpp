// The task window during a long filter query and during a grid export, the message
// window after a grid export that cut a text, and the one-line input dialog in Dutch
// and English.
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>

#include "analyses/pelterix.h"
#include "filters/filter_dialog_model.h"
#include "gui/hand_over.h"
#include "gui/task/task_window.h"
#include "gui/task/text_input.h"
#include "jobs/read_frame.h"
#include "readers/camt/camt_formats.h"
#include "shots.h"
#include "store/job/facade.h"
#include "store/program/modules.h"

namespace {

using shots::settle;
using shots::shoot;

void waitUntilClosed(QDialog& dialog) {
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  if (dialog.isVisible()) loop.exec();
}

bool shootTask(const shots::Inputs& in) {
  bool ok = true;
  shots::Session s;
  {
    CAMTMT940class reader;
    reader.fDatabase = RIVIruFUNCT::DataSetFile();
    reader.CreateDatabase();
    tallymar::Job work = reader.Work();
    work.input = in.statement;
    work.dataSet = reader.fDatabase;
    if (!tallymar::jobs::ReadFile(tallymar::readers::CamtFormat(), work).done()) return false;
  }
  s.window->updateFileOpen();

  // A selection of every transaction, its rows counted as they are read (a pivot
  // over this data set ends before the window's first tick).
  tallymar::filters::SetOpenFilterDialogTable("Transactions");
  CAMTMT940::filterDRAAIaan = false;
  CAMTMT940::filterveldenAAN = {"MsgId",  "CreDtTm", "StmtId",    "StmtElctrncSeqNb", "StmtCreDtTm", "StmtIBAN",
                                "StmtCcy", "NtryRef", "Amt",       "CdtDbtInd",        "BookgDt",     "ValDt",
                                "DomnCd",  "FmlyCd",  "SubFmlyCd", "PartyNm",          "PartyIBAN",   "Ustrd",
                                "AddtlNtryInf"};
  CAMTMT940::filterVELD.clear();
  {
    tallymar::gui::WindowSTATUSgeneral task(tallymar::gui::kTaskFilterQuery,
                                            tallymar::gui::TaskForCode(tallymar::gui::kTaskFilterQuery), s.window.get());
    task.open();
    settle(700);
    ok &= shoot(&task, "task_filter_query");
    waitUntilClosed(task);
  }
  // The export of the transaction list, its count climbing.
  RIVIruFUNCT::Dshare = std::make_shared<Dataset>(Pelterix::DSanalyse(Pelterix::kTransactionDetails));
  RIVIruFUNCT::Fshare = RIVIruFUNCT::fappDATA / "grid.xlsx";
  {
    tallymar::gui::WindowSTATUSgeneral task(tallymar::gui::kTaskGridExport,
                                            tallymar::gui::TaskForCode(tallymar::gui::kTaskGridExport), s.window.get());
    task.open();
    // The workbook writes a list of this size in about two seconds: the picture is
    // taken while the count still climbs, not after the window has closed.
    settle(500);
    ok &= shoot(&task, "task_grid_export");
    waitUntilClosed(task);
  }

  // A list with a remittance text longer than a cell holds: once the export has
  // ended, the message window names the cell it cut.
  {
    auto list = std::make_shared<Dataset>();
    list->AddHead("PartyNm", kText);
    list->AddHead("Ustrd", kText);
    list->AppendCell("Jansen Installatietechniek");
    list->AppendCell("Factuur 2024-0117 " + std::string(40000, 'x'));
    list->FinishBulk();
    RIVIruFUNCT::Dshare = list;
    RIVIruFUNCT::Fshare = RIVIruFUNCT::fappDATA / "lijst.xlsx";
    RIVIruFUNCT::iTaskprogressBar = tallymar::gui::kTaskGridExport;
    const shots::AnswerMessages answer("task_grid_export_notices");
    s.windows->RunTaskWindow(s.window.get());
    ok &= answer.shot();
  }

  // The input dialog as the grid's quick filter asks for a value, in Dutch and English.
  for (const char* language : {"NL", "EN"}) {
    RIVIruFUNCT::LoadTexts(language);
    RIVIruFUNCT::sSHARE = "Geef filter voor veld PartyNm:";
    RIVIruFUNCT::sVALUE = "Jansen Installatietechniek";
    tallymar::gui::KVXtextInputWindow input(s.window.get());
    input.open();
    settle(300);
    ok &= shoot(&input, QString("text_input_%1").arg(language));
    input.reject();
  }
  return ok;
}

const shots::Register reg("task", shootTask);

}  // namespace
