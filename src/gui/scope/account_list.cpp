/*
 * Builds a modal list of accounts and renames the selected one. The constructor lays out the
 * controls, places the window and fills the list. A rename passes its prompt and current text to
 * the asker through the shared sSHARE and sVALUE, reads the answer back from sSHARE, and refills
 * the list unless nothing changed. Database errors while listing and failed renames are both shown
 * through the desktop's message.
 */
#include "gui/scope/account_list.h"

#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "gui/desktop.h"
#include "gui/escape_key.h"
#include "gui/hand_over.h"
#include "gui/scope/placement.h"
#include "gui/screen_fit.h"
#include "gui/text_room.h"
#include "platform/plain_text.h"
#include "scope/account_rename.h"
#include "store/program/modules.h"

namespace tallymar::gui {

namespace {
constexpr int kWidth = 550;
constexpr int kHeight = 272;
// Room a list's row takes beside its text: its margins either side.
constexpr int kItemRoom = 12;

QString text(int number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }
}  // namespace

// The desktop is held by reference, so it must outlive this window. The captions set first are
// replaced by the numbered program texts further down.
WindowSHOWbankacc::WindowSHOWbankacc(QWidget* mainWindow, Desktop& desktop, TextAsker askText)
    : QDialog(mainWindow), desktop_(desktop), askText_(std::move(askText)) {
  setObjectName("WindowSHOWbankacc");
  setWindowTitle("Bankrekeningen beheer");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  KeepOpenOnEscape(this);
  setModal(true);

  LBbankrekening = new QListWidget(this);
  LBbankrekening->setObjectName("LBbankrekening");
  LBbankrekening->setGeometry(27, 20, 340, 232);
  LBbankrekening->setSelectionMode(QAbstractItemView::SingleSelection);
  LBbankrekening->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LBbankrekening->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  LBbankrekening->setSortingEnabled(false);
  PBok = new QPushButton("OK", this);
  PBok->setObjectName("PBok");
  PBok->setGeometry(396, 217, 134, 28);
  PBhernoem = new QPushButton("Hernoemen", this);
  PBhernoem->setObjectName("PBhernoem");
  PBhernoem->setGeometry(396, 80, 134, 28);
  // Neither button is the default: Return presses neither.
  for (QPushButton* b : {PBok, PBhernoem}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  KeepInButtonRow({PBok});
  setTabOrder(LBbankrekening, PBok);
  setTabOrder(PBok, PBhernoem);
  connect(PBok, &QPushButton::clicked, this, &WindowSHOWbankacc::PBok_Action);
  connect(PBhernoem, &QPushButton::clicked, this, &WindowSHOWbankacc::PBhernoem_Action);

  // Open.
  setFixedSize(kWidth, kHeight);
  // The size has to be fixed before this line, since centring uses size().
  const QPoint at = centredOver(mainWindow, size());
  setGeometry(at.x(), at.y(), kWidth, kHeight);
  setWindowTitle(text(253));
  PBhernoem->setText(text(254));
  PBok->setText(text(208));
  // Filling comes last because it may widen the window for a long account.
  showbanks();
}

void WindowSHOWbankacc::showbanks() {
  LBbankrekening->clear();
  try {
    // The accounts are fetched before the first row is added, so a failing fetch leaves the list
    // empty, not half filled.
    for (const auto& account : scope::showbanks()) LBbankrekening->addItem(QString::fromStdString(account));
  } catch (const std::exception& e) {
    // A data set without its statement table lists nothing.
    desktop_.message(this, QString("De rekeningen kunnen niet gelezen worden: ") + e.what());
  }
  // Each account whole on its line: the window grows for the widest where the
  // desktop's font needs more than the design.
  int widest = 0;
  for (int r = 0; r < LBbankrekening->count(); ++r)
    widest = std::max(widest, LBbankrekening->fontMetrics().horizontalAdvance(LBbankrekening->item(r)->text()));
  // The scroll bar's width is always counted, even while it is hidden. With a widest text of 320,
  // a frame of 1 and a bar of 16, the list needs 320 + 12 + 2 + 16 = 350, more than its design
  // width of 340.
  NeedsWidthForRows(LBbankrekening, widest + kItemRoom + 2 * LBbankrekening->frameWidth() +
                                        LBbankrekening->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void WindowSHOWbankacc::PBhernoem_Action() {
  const QList<QListWidgetItem*> chosen = LBbankrekening->selectedItems();
  if (chosen.isEmpty()) return;
  const std::string oldText = chosen.first()->text().toStdString();
  // Both shared values must be set before the asker runs, as it takes its prompt and starting text
  // from them.
  RIVIruFUNCT::sSHARE = RIVIruFUNCT::Tekst(255);
  RIVIruFUNCT::sVALUE = oldText;
  askText_(this);
  // Trimming turns an answer of blanks alone into an empty one, which renames nothing.
  RIVIruFUNCT::sSHARE = trim(RIVIruFUNCT::sSHARE);
  const scope::RenameOutcome outcome = scope::renameAccount(oldText, RIVIruFUNCT::sSHARE);
  using Status = scope::RenameOutcome::Status;
  if (outcome.status == Status::Unchanged) return;  // the row stays selected
  if (outcome.status == Status::Failed)
    desktop_.message(this, "De rekening is niet hernoemd; er is niets gewijzigd.\n" + QString::fromStdString(outcome.message));
  // Reached after a failure too, so the rows again show what the data set holds.
  showbanks();
}

void WindowSHOWbankacc::PBok_Action() { accept(); }

}  // namespace tallymar::gui
