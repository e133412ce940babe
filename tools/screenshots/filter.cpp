// The smart-filter dialog filled in, in pivot mode, the saved filters window and the
// value picker, over a data set imported from the project's statement fixtures.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>

#include "filters/filter_definition.h"
#include "gui/filter/filter_dialog.h"
#include "gui/filter/saved_filters_window.h"
#include "gui/filter/value_picker_window.h"
#include "gui/hand_over.h"
#include "gui/window_factory.h"
#include "shots.h"
#include "store/database/db.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace {

namespace fs = std::filesystem;

// A text that is not in the box gives index -1, which leaves the box without a choice instead of
// keeping the previous one.
void choose(QComboBox* box, const QString& text) { box->setCurrentIndex(box->findText(text)); }

// One dialog is carried through the whole group: the pivot picture builds on the conditions
// entered for the first, and the saved filters window and the value picker open on top of it. The
// order of the steps therefore matters.
bool shootFilter(const shots::Inputs&) {
  using shots::settle;
  using shots::shoot;
  bool ok = true;
  shots::Session s;
  // Taken from the path the compiler saw, so the source tree must still be there when the program
  // runs.
  const fs::path fixtures = fs::path(__FILE__).parent_path() / ".." / ".." / "tests" / "fixtures";
  // One fixture statement does not add up: the import names it in the reader's
  // messages, which wait for OK. They are photographed and answered as a user does.
  shots::AnswerMessages answer("import_reader_messages");
  // The call does not get past the reader's messages until they are answered, which is why
  // `answer` has to exist before it.
  tallymar::gui::RunInteractiveJob(*s.windows, s.window.get(), "READ",
                                   {fixtures / "camt" / "statement.xml", fixtures / "mt940" / "ing.sta",
                                    fixtures / "mt940" / "rabobank.sta", fixtures / "mt940" / "abnamro.sta"},
                                   "");
  ok &= answer.shot();
  s.window->updateFileOpen();

  tallymar::gui::FilterDialog d(*s.windows, s.desktop, s.window.get());
  // The table is chosen in the open dialog, as a user first does.
  d.show();
  settle(200);
  d.POPMtabel->setCurrentIndex(1);
  // `op` is a position in the list of operations, not an operator, so reordering that list changes
  // these conditions without an error.
  const struct {
    const char* field;
    int op;
    const char* value;
  } rows[] = {{"CdtDbtInd", 0, "DBIT"}, {"Amt", 4, "25"}, {"AddtlNtryInf", 2, "BEA"}};
  // Each condition goes in through the dialog's own controls and its add button; the second pass
  // sets Amt, the fifth operation and 25.
  for (const auto& r : rows) {
    choose(d.POPMveld, r.field);
    d.POPMbewerking->setCurrentIndex(r.op);
    d.TFfilterwaarde->setText(r.value);
    d.PBtoevoegen->click();
  }
  for (const char* out : {"MsgId", "CreDtTm", "StmtId", "StmtElctrncSeqNb", "StmtCreDtTm"}) {
    // A field that is not in the list is skipped, since first() needs a list that is not empty.
    const auto found = d.ListBveldenAAN->findItems(out, Qt::MatchExactly);
    if (!found.isEmpty()) found.first()->setSelected(true);
  }
  d.PBremoveField->click();
  // This fourth condition is filled in but not added, so the picture also shows the entry fields
  // in use.
  choose(d.POPMveld, "PartyNm");
  d.POPMbewerking->setCurrentIndex(0);
  d.TFfilterwaarde->setText("Albert Heijn|Jumbo");
  d.show();
  settle(400);
  ok &= shoot(&d, "filter_dialog");

  // A click, unlike setChecked, also sets off what the dialog ties to the button being clicked.
  d.RBdraaitabel->click();
  choose(d.PMdraaiCOL, "CdtDbtInd");
  choose(d.PMdraaiROW, "PartyNm");
  choose(d.PMdraaiVALUE, "Amt");
  d.PMdraaiBEWERKING->setCurrentIndex(0);
  settle(300);
  ok &= shoot(&d, "filter_pivot");

  {
    tallymar::db::Connection settings;
    // Without the settings store the three names are left out and the window is still
    // photographed. The block ends the connection before that window opens.
    if (RIVIruFUNCT::ConnectSettings(settings)) {
      tallymar::filters::storeFilterDefinition(settings, "Boodschappen per maand", "{}", "2026-11-02");
      tallymar::filters::storeFilterDefinition(settings, "Huur en energie", "{}", "2026-11-20");
      tallymar::filters::storeFilterDefinition(settings, "Grote uitgaven boven 1000", "{}", "2026-12-07");
    }
  }
  RIVIruFUNCT::sSHARE = "{}";
  {
    tallymar::gui::SavedFiltersWindow w(s.desktop, &d);
    w.TFnaam->setText("Debet per tegenpartij");
    w.show();
    settle(300);
    ok &= shoot(&w, "filter_saved");
  }
  // sSHARE is program-wide; it is emptied once the window is gone, so the text does not linger for
  // later windows.
  RIVIruFUNCT::sSHARE.clear();
  {
    // Declared before the picker so that it outlives it.
    std::string picked;
    tallymar::gui::ValuePickerWindow p(&d, "Transactions", "PartyNm", picked);
    for (const char* name : {"ENECO LEVERING", "KPN BV"}) {
      const auto found = p.LBuniekwaarde->findItems(name, Qt::MatchExactly);
      if (!found.isEmpty()) found.first()->setSelected(true);
    }
    p.PBremoveField->click();
    p.show();
    settle(300);
    ok &= shoot(&p, "filter_value_picker");
  }
  d.reject();
  return ok;
}

const shots::Register reg("filter", shootFilter);

}  // namespace
