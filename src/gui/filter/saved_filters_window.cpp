/*
 * Lists the filters kept in the settings database and lets the user add, choose or delete one. The
 * shared sSHARE decides the mode at opening: a definition in it means saving, an empty one means
 * choosing. In saving mode it is stored under a typed name; in choosing mode the stored text is
 * put in sSHARE for the caller to read after the window closes. Each database action opens its own
 * connection, and the list is reread after a deletion.
 */
#include "gui/filter/saved_filters_window.h"

#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "filters/filter_definition.h"
#include "gui/desktop.h"
#include "gui/escape_key.h"
#include "gui/filter/filter_dialog.h"
#include "gui/hand_over.h"
#include "gui/screen_fit.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace tallymar::gui {

namespace {
QString text(int number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }

// Auto-default is switched off so that Enter in the name field does not press a button.
QPushButton* button(QWidget* parent, const char* caption, int l, int t, int w, int h) {
  auto* pb = new QPushButton(caption, parent);
  pb->setGeometry(l, t, w, h);
  pb->setAutoDefault(false);
  return pb;
}
}  // namespace

// The desktop is kept as a reference and must outlive the window. The list is filled last, when
// its columns exist.
SavedFiltersWindow::SavedFiltersWindow(Desktop& desktop, QWidget* parent) : QDialog(parent), desktop_(desktop) {
  setWindowTitle("Filters beheer");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  KeepOpenOnEscape(this);
  setFixedSize(686, 542);
  LBfilters = new QTreeWidget(this);
  LBfilters->setGeometry(29, 30, 630, 305);
  LBfilters->setRootIsDecorated(false);
  LBfilters->setSelectionMode(QAbstractItemView::SingleSelection);
  LBfilters->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LBfilters->header()->setSectionsMovable(false);
  PBaddFILTER = button(this, "Toevoegen", 198, 365, 116, 32);
  PBchooseFILTER = button(this, "Kiezen", 24, 365, 116, 32);
  PBdeleteFILTER = button(this, "Verwijderen", 383, 365, 116, 32);
  LBnaam = new QLabel("Naam filter:", this);
  LBnaam->setGeometry(37, 425, 264, 20);
  TFnaam = new QLineEdit(this);
  TFnaam->setGeometry(313, 423, 346, 24);
  PBannuleren = button(this, "Annuleren", 544, 365, 116, 32);
  KeepInButtonRow({PBchooseFILTER, PBaddFILTER, PBdeleteFILTER, PBannuleren});
  setTabOrder(LBfilters, PBaddFILTER);
  setTabOrder(PBaddFILTER, PBchooseFILTER);
  setTabOrder(PBchooseFILTER, PBdeleteFILTER);
  setTabOrder(PBdeleteFILTER, TFnaam);
  setTabOrder(TFnaam, PBannuleren);
  connect(PBaddFILTER, &QPushButton::clicked, this, [this] { PBaddFILTER_Action(); });
  connect(PBchooseFILTER, &QPushButton::clicked, this, [this] { PBchooseFILTER_Action(); });
  connect(PBdeleteFILTER, &QPushButton::clicked, this, [this] { PBdeleteFILTER_Action(); });
  connect(PBannuleren, &QPushButton::clicked, this, [this] { PBannuleren_Action(); });

  // Open: placement, list columns, the mode, captions, the list.
  CentreOver(this, parent, 0);
  LBfilters->setColumnCount(3);
  LBfilters->setHeaderLabels({"ID", text(247), text(154)});
  // Gives 63 and 441 pixels, leaving about 126 for the date, which stretches.
  LBfilters->setColumnWidth(0, 630 * 10 / 100);
  LBfilters->setColumnWidth(1, 630 * 70 / 100);
  LBfilters->header()->setStretchLastSection(true);
  // Read once, at opening: later changes to sSHARE do not switch the mode. Adding and choosing
  // exclude each other, while deleting is possible in both modes.
  saving_ = !RIVIruFUNCT::sSHARE.empty();
  PBaddFILTER->setEnabled(saving_);
  PBchooseFILTER->setEnabled(!saving_);
  PBannuleren->setText(text(207));
  PBdeleteFILTER->setText(text(206));
  PBaddFILTER->setText(text(205));
  PBchooseFILTER->setText(text(204));
  LBnaam->setText(text(249));
  setWindowTitle(text(252));
  UpdateLBfilters();
}

// The list is emptied first, so it stays empty when the settings cannot be opened. If reading
// fails halfway, the rows already added remain.
void SavedFiltersWindow::UpdateLBfilters() {
  LBfilters->clear();
  db::Connection settings;
  if (!RIVIruFUNCT::ConnectSettings(settings)) return;
  try {
    // The code must stay the first column, since selectedCode() reads it back from there. Without
    // an ORDER BY the database decides the order.
    db::Statement rows = settings.prepare("SELECT Code, Naam, Datum FROM Filters");
    while (rows.step()) {
      LBfilters->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(rows.text(0)),
                                                                 QString::fromStdString(rows.text(1)),
                                                                 QString::fromStdString(rows.text(2))}));
    }
  } catch (const Failure&) {
    // A settings database without the table lists nothing.
  }
}

// Checks both current and selected, because an item can be current without being selected. An
// empty result means that nothing is chosen.
std::string SavedFiltersWindow::selectedCode() const {
  const QTreeWidgetItem* item = LBfilters->currentItem();
  return item && item->isSelected() ? item->text(0).toStdString() : std::string();
}

void SavedFiltersWindow::PBaddFILTER_Action() {
  const std::string name = TFnaam->text().toStdString();
  // A missing name keeps the window open, with the definition still in sSHARE for another try.
  if (name.empty()) {
    desktop_.message(this, text(248));
    return;
  }
  db::Connection settings;
  // Stays false when the connection fails as well, so both kinds of failure give the same message.
  bool stored = false;
  if (RIVIruFUNCT::ConnectSettings(settings)) {
    try {
      filters::storeFilterDefinition(settings, name, RIVIruFUNCT::sSHARE,
                                     QDate::currentDate().toString(Qt::ISODate).toStdString());
      stored = true;
    } catch (const Failure&) {
      stored = false;
    }
  }
  // Closed before the message, so the database is not held open while the user reads it.
  settings.close();
  if (!stored) desktop_.message(this, text(489));
  // The definition is dropped and the window closes whether or not it was stored.
  RIVIruFUNCT::sSHARE.clear();
  accept();
}

void SavedFiltersWindow::PBchooseFILTER_Action() {
  const std::string code = selectedCode();
  if (code.empty()) return;
  db::Connection settings;
  if (!RIVIruFUNCT::ConnectSettings(settings)) return;
  // sSHARE is assigned once the row has been read, so a failure leaves it unchanged and the window
  // open.
  try {
    db::Statement row = settings.prepare("SELECT JSON FROM Filters WHERE Code = ?");
    row.bind(1, code);
    if (!row.step()) {
      UpdateLBfilters();  // the row went meanwhile: show what is there
      return;
    }
    RIVIruFUNCT::sSHARE = row.text(0);
  } catch (const Failure&) {
    return;
  }
  accept();
}

// Deletes at once, without asking. When the settings cannot be opened, the list and its selection
// stay as they were.
void SavedFiltersWindow::PBdeleteFILTER_Action() {
  const std::string code = selectedCode();
  if (code.empty()) return;
  db::Connection settings;
  if (!RIVIruFUNCT::ConnectSettings(settings)) return;
  try {
    settings.prepare("DELETE FROM Filters WHERE Code = ?").bind(1, code).run();
  } catch (const Failure&) {
    // The list below shows what the table still holds.
  }
  // This connection is closed before UpdateLBfilters() opens its own.
  settings.close();
  UpdateLBfilters();
  // Selection and current item are both cleared, so selectedCode() returns nothing and a second
  // click on delete cannot remove a neighbouring filter.
  LBfilters->clearSelection();
  LBfilters->setCurrentItem(nullptr);
}

void SavedFiltersWindow::PBannuleren_Action() {
  // Keeps a definition handed in for saving from staying behind in the shared variable.
  RIVIruFUNCT::sSHARE.clear();
  reject();
}

}  // namespace tallymar::gui
