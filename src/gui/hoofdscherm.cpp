#include "gui/hoofdscherm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "app/shell.h"
#include "gui/dark_indicators.h"
#include "gui/desk/desk_commands.h"
#include "gui/desktop.h"
#include "gui/main_menu_bar.h"
#include "gui/pictures.h"
#include "gui/qt_texts.h"
#include "gui/shapes.h"
#include "gui/text_room.h"
#include "gui/window_factory.h"
#include "scope/scope.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"

namespace tallymar::gui {

// One arrangement of the window's controls: the content's size, the place of each
// control (a container before the labels it holds), and the column and rows of the
// export choices (any beyond the rows at the pitch).
struct MainWindowArrangement {
  QSize content;
  std::vector<std::pair<const char*, QRect>> places;
  int exportLeft;
  std::vector<int> exportRows;
  int exportPitch;
};

namespace {

constexpr int kContentWidth = 740;
constexpr int kContentHeight = 516;

// The export choices stand one under another in the options' column: on the
// design's rows, and any beyond them at the design's usual distance.
constexpr int kExportLeft = 439;
constexpr int kExportRows[] = {258, 286, 315, 344, 376};
constexpr int kExportPitch = 29;
constexpr int kExportWidth = 175;
// The width of a choice whose caption needs more than kExportWidth.
constexpr int kWideExportWidth = 224;
constexpr int kExportHeight = 20;

// As designed: the panel across the top with the scope button beside it, the large
// buttons in the left column, the options in the right, the flag at the lower right
// and the footer along the bottom. The status line has two lines above the scope's,
// so that the accounts of a data set of several banks are read whole; one line sits
// in their middle. The scope's line reaches 61 + 20 = 81 in a panel ending at 86.
const MainWindowArrangement kDesign{{kContentWidth, kContentHeight},
                                    {{"RectangleBodem", {0, 488, 740, 28}},
                                     {"LBbodem", {145, 491, 446, 22}},
                                     {"RRecHuidigeKVX", {20, 20, 636, 66}},
                                     {"LBcurrentFile", {33, 21, 612, 38}},
                                     {"LBfilteractief", {33, 61, 612, 20}},
                                     {"PBopen", {23, 108, 378, 49}},
                                     {"PBexport", {23, 169, 377, 49}},
                                     {"LBexportopties", {439, 226, 100, 20}},
                                     {"BBtaal", {650, 419, 70, 50}},
                                     {"PBdeleteDB", {23, 238, 184, 49}},
                                     {"PBswap", {212, 238, 188, 49}},
                                     {"BevelBfilter", {668, 24, 57, 56}},
                                     {"LBimportopties", {439, 108, 100, 20}},
                                     {"CBfolderOPEN", {439, 140, 263, 20}},
                                     {"CBspecialTekens", {439, 169, 263, 20}}},
                                    kExportLeft,
                                    {std::begin(kExportRows), std::end(kExportRows)},
                                    kExportPitch};

// For a screen too small for the design (1440x900 at scale factor 2): the design's
// places, 40 pixels nearer the left and 128 nearer the top: the panel and the
// buttons lower, the options in rows of 22.
const MainWindowArrangement kCompact{{700, 380},
                                     {{"RRecHuidigeKVX", {12, 8, 608, 66}},
                                      {"LBcurrentFile", {25, 9, 582, 38}},
                                      {"LBfilteractief", {25, 49, 582, 20}},
                                      {"BevelBfilter", {632, 13, 57, 56}},
                                      {"PBopen", {12, 84, 370, 42}},
                                      {"PBexport", {12, 132, 370, 42}},
                                      {"PBdeleteDB", {12, 180, 182, 42}},
                                      {"PBswap", {200, 180, 182, 42}},
                                      {"LBimportopties", {400, 84, 100, 20}},
                                      {"CBfolderOPEN", {400, 106, 263, 20}},
                                      {"CBspecialTekens", {400, 128, 263, 20}},
                                      {"LBexportopties", {400, 156, 100, 20}},
                                      {"BBtaal", {618, 294, 70, 50}},
                                      {"RectangleBodem", {0, 352, 700, 28}},
                                      {"LBbodem", {127, 355, 446, 22}}},
                                     400,
                                     {178},
                                     22};

// For a smaller one still (1280x800 at scale factor 2): the columns narrower and
// closer, the buttons lower again, the options in rows of 20 to 21.
const MainWindowArrangement kNarrow{{620, 330},
                                    {{"RRecHuidigeKVX", {8, 6, 548, 66}},
                                     {"LBcurrentFile", {18, 7, 528, 38}},
                                     {"LBfilteractief", {18, 47, 528, 20}},
                                     {"BevelBfilter", {560, 11, 57, 56}},
                                     {"PBopen", {8, 80, 292, 38}},
                                     {"PBexport", {8, 124, 292, 38}},
                                     {"PBdeleteDB", {8, 168, 144, 38}},
                                     {"PBswap", {156, 168, 144, 38}},
                                     {"LBimportopties", {312, 80, 100, 20}},
                                     {"CBfolderOPEN", {312, 100, 263, 20}},
                                     {"CBspecialTekens", {312, 120, 263, 20}},
                                     {"LBexportopties", {312, 146, 100, 20}},
                                     {"BBtaal", {546, 252, 70, 50}},
                                     {"RectangleBodem", {0, 302, 620, 28}},
                                     {"LBbodem", {87, 305, 446, 22}}},
                                    312,
                                    {166},
                                    21};

QString text(int number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }

QFont systemFont(bool bold = false, bool italic = false, bool small = false) {
  QFont f = QApplication::font();
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(false);
  if (small) f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1.5));
  return f;
}

// Places a control by its position in the window's content area, also when it
// lies inside a container.
void place(QWidget* w, QWidget* content, int left, int top, int width, int height) {
  QPoint origin = w->parentWidget() == content ? QPoint(0, 0) : w->parentWidget()->mapTo(content, QPoint(0, 0));
  w->setGeometry(left - origin.x(), top - origin.y(), width, height);
}

void setTextColour(QWidget* w, QColor colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  w->setPalette(p);
}

// An export choice that stays a stop of its own for Tab. The choices form one group,
// and Qt lets Tab reach only the one of a group that last had the focus; here each
// choice has its own place in the window's Tab order.
class ExportChoice : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QRadioButton::focusInEvent(event);
    for (QRadioButton* other : parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
      other->setFocusPolicy(Qt::StrongFocus);
  }
};

// The local files of a drag, in the order they were picked up.
std::vector<std::filesystem::path> droppedFiles(const QMimeData* data) {
  std::vector<std::filesystem::path> files;
  for (const QUrl& url : data->urls())
    files.push_back(url.isLocalFile() ? std::filesystem::path(url.toLocalFile().toStdString()) : std::filesystem::path());
  return files;
}

}  // namespace

namespace {

// A piece of a status text and how it joins the one before: as a part of the list
// (" | ", a line that continues the list beginning with "| "), or where a line may
// break between words (after a label ending in a colon, before the closing count).
struct Piece {
  QString text;
  bool listPart = true;
  bool count = false;
};

const QString kSeparator = " | ";
const QString kContinued = "| ";
const QString kEllipsis = QString(QChar(0x2026));

std::vector<Piece> piecesOf(const QString& text) {
  std::vector<Piece> pieces;
  const QStringList parts = text.split(kSeparator);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    QString part = parts[i];
    QString count;
    // The count closing the list ("(107200)") may stand on a line of its own.
    if (i + 1 == parts.size()) {
      static const QRegularExpression closing(" (\\(\\d+\\))$");
      if (const QRegularExpressionMatch m = closing.match(part); m.hasMatch() && m.capturedStart() > 0) {
        count = m.captured(1);
        part.truncate(m.capturedStart());
      }
    }
    // A label before the list ("... IBAN: ") may stand on a line of its own.
    if (i == 0) {
      if (const qsizetype colon = part.lastIndexOf(": "); colon > 0) {
        pieces.push_back({part.left(colon + 1), true, false});
        pieces.push_back({part.mid(colon + 2), false, false});
      } else {
        pieces.push_back({part, true, false});
      }
    } else {
      pieces.push_back({part, true, false});
    }
    if (!count.isEmpty()) pieces.push_back({count, false, true});
  }
  return pieces;
}

QString joined(const QString& line, const Piece& piece) {
  if (line.isEmpty()) return piece.text;
  return line + (piece.listPart ? kSeparator : QString(" ")) + piece.text;
}

}  // namespace

QStringList TipLines(const QString& text) {
  QStringList lines;
  for (const Piece& piece : piecesOf(text)) lines << piece.text;
  return lines;
}

QStringList FitLines(const QString& text, const QFontMetrics& metrics, int width, int maxLines) {
  const std::vector<Piece> pieces = piecesOf(text);
  const auto fits = [&](const QString& s) { return metrics.horizontalAdvance(s) <= width; };
  // A piece wider than a whole line has to be cut; nothing else ever is.
  const auto whole = [&](const QString& s) { return fits(s) ? s : metrics.elidedText(s, Qt::ElideMiddle, width); };
  QStringList lines;
  QString line;
  size_t next = 0;
  for (; next < pieces.size(); ++next) {
    const Piece& piece = pieces[next];
    const QString longer = joined(line, piece);
    if (line.isEmpty() || fits(longer)) {
      line = line.isEmpty() ? whole(piece.text) : longer;
      continue;
    }
    if (static_cast<int>(lines.size()) + 1 >= maxLines) break;
    lines << line;
    line = whole(piece.listPart ? kContinued + piece.text : piece.text);
  }
  if (next < pieces.size()) {
    // More than the lines hold: the last line keeps the parts that fit whole beside
    // "…" and the closing count, and the label's tip shows the whole list.
    const bool counted = pieces.back().count;
    const QString tail = kEllipsis + (counted ? " " + pieces.back().text : QString());
    const QString start = line.startsWith(kContinued) ? kContinued : QString();
    QString kept = line;
    while (!fits(kept + kSeparator + tail)) {
      const qsizetype cut = kept.lastIndexOf(kSeparator);
      if (cut < 0) {
        kept.clear();
        break;
      }
      kept.truncate(cut);
    }
    line = kept.isEmpty() ? start + tail : kept + kSeparator + tail;
  }
  lines << line;
  return lines;
}

namespace {
int linesThatFit(const QLabel& label) {
  return std::max(1, label.contentsRect().height() / std::max(1, label.fontMetrics().lineSpacing()));
}
}  // namespace

QStringList ElidedLabel::shownLines() const {
  return FitLines(text(), fontMetrics(), contentsRect().width(), linesThatFit(*this));
}

bool ElidedLabel::shownWhole() const {
  // Each line but the first begins with the separator's bar: joined by a blank, the
  // lines read as the text.
  return shownLines().join(' ') == text();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(contentsRect(), static_cast<int>(alignment()), shownLines().join('\n'));
}

bool ElidedLabel::event(QEvent* e) {
  // The tip holds only what the label could not show: one part of the list a line.
  if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (shownWhole()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), TipLines(text()).join('\n'), this);
    return true;
  }
  return QLabel::event(e);
}

QString MiddleElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void MiddleElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(contentsRect(), static_cast<int>(alignment()), shownText());
}

bool MiddleElidedLabel::event(QEvent* e) {
  // The tip holds the whole text, and only where the label could not show it.
  if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (shownText() == text()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text(), this);
    return true;
  }
  return QLabel::event(e);
}

Hoofdscherm::Hoofdscherm(WindowFactory& windows, Desktop& desktop, QWidget* parent,
                         const tallymar::jobs::FormatRegistry& formats)
    : QMainWindow(parent), windows_(windows), desktop_(desktop) {
  setObjectName("Hoofdscherm");
  Layout();
  CreateControls();
  createExportChoices(formats);
  arrange(kDesign);
  AddMenuHandlers();
}

Hoofdscherm::~Hoofdscherm() {
  if (threadUpdate_.joinable()) threadUpdate_.join();
}

void Hoofdscherm::Layout() {
  menuBar_ = new MainMenuBar(this);
  setMenuBar(menuBar_);
  setWindowTitle("Tallymar");
  // An ordinary document window of fixed size: minimise and close, no maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  content_ = new QWidget(this);
  content_->setObjectName("content");
  content_->setFixedSize(kContentWidth, kContentHeight);
  designWidth_ = kContentWidth;
  setCentralWidget(content_);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Hoofdscherm::CreateControls() { _CreateControls0(); }

void Hoofdscherm::_CreateControls0() {
  QWidget* c = content_;
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(name);
    w->setToolTip(QString());
    return w;
  };

  RectangleBodem = new ShapeWidget(c, QColor(187, 187, 187), 0);
  named(RectangleBodem, "RectangleBodem");

  LBbodem = new QLabel("Copyright \u00A9 Orvenic Software", RectangleBodem);
  named(LBbodem, "LBbodem");
  LBbodem->setFont(systemFont(true));
  LBbodem->setAlignment(Qt::AlignCenter);

  RRecHuidigeKVX = new ShapeWidget(c, QColor(177, 251, 248), 16);
  named(RRecHuidigeKVX, "RRecHuidigeKVX");

  LBcurrentFile = new ElidedLabel("geen bankbestand geopend", RRecHuidigeKVX);
  named(LBcurrentFile, "LBcurrentFile");
  LBcurrentFile->setFont(systemFont(true));
  LBcurrentFile->setAlignment(Qt::AlignCenter);

  LBfilteractief = new MiddleElidedLabel(QString(), RRecHuidigeKVX);
  named(LBfilteractief, "LBfilteractief");
  LBfilteractief->setFont(systemFont(false, true, true));
  LBfilteractief->setAlignment(Qt::AlignCenter);

  PBopen = new QPushButton("Open", c);
  named(PBopen, "PBopen");

  PBexport = new QPushButton("Exporteren", c);
  named(PBexport, "PBexport");

  LBexportopties = new QLabel("Export opties:", c);
  named(LBexportopties, "LBexportopties");
  LBexportopties->setFont(systemFont(true));
  LBexportopties->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  BBtaal = new QToolButton(c);
  named(BBtaal, "BBtaal");
  BBtaal->setIcon(QIcon(Netherlands_flat()));
  BBtaal->setIconSize(QSize(48, 32));
  BBtaal->setAutoRaise(false);

  TimerUpdate = new QTimer(this);
  TimerUpdate->setObjectName("TimerUpdate");
  TimerUpdate->setInterval(1000);
  TimerUpdate->setSingleShot(false);

  PBdeleteDB = new QPushButton("Verwijder database", c);
  named(PBdeleteDB, "PBdeleteDB");

  PBswap = new QPushButton("Verwissel database", c);
  named(PBswap, "PBswap");

  BevelBfilter = new QToolButton(c);
  named(BevelBfilter, "BevelBfilter");
  BevelBfilter->setIcon(QIcon(FilterIcon()));
  BevelBfilter->setIconSize(QSize(40, 40));
  BevelBfilter->setAutoRaise(true);

  LBimportopties = new QLabel("Import opties:", c);
  named(LBimportopties, "LBimportopties");
  LBimportopties->setFont(systemFont(true));
  LBimportopties->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  CBfolderOPEN = new QCheckBox("Folder (inclusief onderliggend folders)", c);
  named(CBfolderOPEN, "CBfolderOPEN");

  CBspecialTekens = new QCheckBox("Speciale tekens verwijderen (CAMT)", c);
  named(CBspecialTekens, "CBspecialTekens");

  // The bevel buttons take keyboard focus like the other buttons and do not stay down.
  for (QToolButton* b : {BBtaal, BevelBfilter}) {
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCheckable(false);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  for (QPushButton* b : {PBopen, PBexport, PBdeleteDB, PBswap}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  for (QLabel* l : std::initializer_list<QLabel*>{LBbodem, LBcurrentFile, LBfilteractief, LBexportopties, LBimportopties}) {
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setWordWrap(false);
    l->setAttribute(Qt::WA_TranslucentBackground);
  }

  connect(PBopen, &QPushButton::clicked, this, &Hoofdscherm::PBopen_Action);
  connect(PBexport, &QPushButton::clicked, this, &Hoofdscherm::PBexport_Action);
  connect(BBtaal, &QToolButton::clicked, this, &Hoofdscherm::BBtaal_Action);
  connect(TimerUpdate, &QTimer::timeout, this, &Hoofdscherm::TimerUpdate_Action);
  connect(PBdeleteDB, &QPushButton::clicked, this, &Hoofdscherm::PBdeleteDB_Action);
  connect(PBswap, &QPushButton::clicked, this, &Hoofdscherm::PBswap_Action);
  connect(BevelBfilter, &QToolButton::clicked, this, &Hoofdscherm::BevelBfilter_Action);
  connect(CBspecialTekens, &QCheckBox::toggled, this, &Hoofdscherm::CBspecialTekens_Action);

  TimerUpdate->start();
}

void Hoofdscherm::createExportChoices(const tallymar::jobs::FormatRegistry& formats) {
  for (const tallymar::jobs::Format* format : formats.exports()) {
    auto* choice = new ExportChoice(QString::fromStdString(format->exportCaption), content_);
    choice->setObjectName(QString::fromStdString(format->exportRadio));
    choice->setToolTip(QString());
    exportChoices_.emplace_back(choice, format->code);
  }
  // They lie directly on the window and so form one group; the first is ticked
  // until the start-up restores the last choice.
  if (!exportChoices_.empty()) exportChoices_.front().first->setChecked(true);
}

void Hoofdscherm::arrange(const MainWindowArrangement& a) {
  widened_ = 0;
  optionsShifted_ = 0;
  arranged_ = &a;
  content_->setFixedSize(kContentWidth, kContentHeight);  // room to move within
  // Containers first, so that the labels inside them are placed in their new frame.
  for (const auto& [name, r] : a.places)
    if (auto* w = content_->findChild<QWidget*>(name)) place(w, content_, r.x(), r.y(), r.width(), r.height());
  placeExportChoices(a.exportLeft, a.exportRows, a.exportPitch);
  content_->setFixedSize(a.content);
  designWidth_ = a.content.width();
  fitStatusLines();
  fitCaptions();
  orderTabs();
  giveStatusTheScopesRoom();
  if (layout()) layout()->activate();
  adjustSize();
}

void Hoofdscherm::fitStatusLines() {
  // The status line holds two lines of its font and the scope's line one of its own,
  // whatever the desktop's font: where they need more than arranged, the panel grows
  // downwards and everything below it moves down as far.
  const int status = std::max(LBcurrentFile->height(), 2 * LBcurrentFile->fontMetrics().lineSpacing());
  const int scope = std::max(LBfilteractief->height(), LBfilteractief->fontMetrics().lineSpacing());
  const int lower = status - LBcurrentFile->height();
  const int extra = lower + scope - LBfilteractief->height();
  statusHeight_ = status;
  if (extra == 0) return;
  const int panelBottom = RRecHuidigeKVX->geometry().bottom();
  for (QWidget* w : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->y() > panelBottom) w->move(w->x(), w->y() + extra);
  LBcurrentFile->resize(LBcurrentFile->width(), status);
  LBfilteractief->setGeometry(LBfilteractief->x(), LBfilteractief->y() + lower, LBfilteractief->width(), scope);
  RRecHuidigeKVX->resize(RRecHuidigeKVX->width(), RRecHuidigeKVX->height() + extra);
  content_->setFixedSize(content_->width(), content_->height() + extra);
}

void Hoofdscherm::orderTabs() {
  // Tab goes through the controls in the order the window was designed with, each
  // export choice a stop of its own; a choice the design does not name follows the
  // last one it does.
  const char* const designed[] = {"PBopen",       "PBexport",      "RBexportExcel", "RBexportCAMT", "BBtaal",
                                  "PBdeleteDB",   "PBswap",        "RBexportHTML",  "BevelBfilter", "RBexportOFX",
                                  "RBexportMT940", "CBfolderOPEN", "CBspecialTekens"};
  std::vector<QWidget*> order;
  for (const char* name : designed)
    if (auto* w = content_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) order.push_back(w);
  const auto lastChoice = std::find_if(order.rbegin(), order.rend(),
                                       [](QWidget* w) { return qobject_cast<QRadioButton*>(w) != nullptr; });
  auto at = lastChoice == order.rend() ? order.end() : lastChoice.base();
  for (const auto& [choice, code] : exportChoices_)
    if (std::find(order.begin(), order.end(), choice) == order.end()) at = std::next(order.insert(at, choice));
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void Hoofdscherm::placeExportChoices(int left, std::span<const int> rows, int pitch) {
  for (size_t i = 0; i < exportChoices_.size(); ++i) {
    QRadioButton* choice = exportChoices_[i].first;
    const int top = i < rows.size() ? rows[i] : rows.back() + pitch * static_cast<int>(i + 1 - rows.size());
    const int width = choice->sizeHint().width() > kExportWidth ? std::max(kWideExportWidth, choice->sizeHint().width())
                                                                 : kExportWidth;
    place(choice, content_, left, top, width, kExportHeight);
  }
}

QRadioButton* Hoofdscherm::exportChoice(std::string_view code) const {
  for (const auto& [choice, choiceCode] : exportChoices_)
    if (choiceCode == code) return choice;
  return nullptr;
}

std::string Hoofdscherm::chosenExport() const {
  for (const auto& [choice, code] : exportChoices_)
    if (choice->isChecked()) return code;
  return {};
}

void Hoofdscherm::AddMenuHandlers() {
  using Handler = bool (Hoofdscherm::*)();
  const std::pair<const char*, Handler> bindings[] = {
      {"MexportDatabase", &Hoofdscherm::_MexportDatabase_Action},
      {"MimportDatabase", &Hoofdscherm::_MimportDatabase_Action},
      {"FileQuit", &Hoofdscherm::_FileQuit_Action},
      {"MIinfoBANKfile", &Hoofdscherm::_MIinfoBANKfile_Action},
      {"MIsmartfilter", &Hoofdscherm::_MIsmartfilter_Action},
      {"MItoonTransactiesDetails", &Hoofdscherm::_MItoonTransactiesDetails_Action},
      {"MItransPerPartyIBAN", &Hoofdscherm::_MItransPerPartyIBAN_Action},
      {"MItegenrekeningPerPeriode", &Hoofdscherm::_MItegenrekeningPerPeriode_Action},
      {"MIsaldoRek", &Hoofdscherm::_MIsaldoRek_Action},
      {"MIbenfordLaw", &Hoofdscherm::_MIbenfordLaw_Action},
      {"MIdayofweek", &Hoofdscherm::_MIdayofweek_Action},
      {"MIdoubleUseIBAN", &Hoofdscherm::_MIdoubleUseIBAN_Action},
      {"MInameAndDoubeIBAN", &Hoofdscherm::_MInameAndDoubeIBAN_Action},
      {"MIinvalidIBAN", &Hoofdscherm::_MIinvalidIBAN_Action},
      {"MIDoubleTransactions", &Hoofdscherm::_MIDoubleTransactions_Action},
      {"MIGrapverloop", &Hoofdscherm::_MIGrapverloop_Action},
      {"MIGrapBijAf", &Hoofdscherm::_MIGrapBijAf_Action},
      {"MIafschriftnumDAG", &Hoofdscherm::_MIafschriftnumDAG_Action},
      {"MIbeheerBANKrekeningen", &Hoofdscherm::_MIbeheerBANKrekeningen_Action},
      {"MIconverteerValuta", &Hoofdscherm::_MIconverteerValuta_Action},
      {"MICAMT053B01", &Hoofdscherm::_MICAMT053B01_Action},
      {"MICAMT053B02", &Hoofdscherm::_MICAMT053B02_Action},
      {"MICAMT053B03", &Hoofdscherm::_MICAMT053B03_Action},
      {"MICAMT053B05", &Hoofdscherm::_MICAMT053B05_Action},
      {"MIdatumEXPsoortBOEK", &Hoofdscherm::_MIdatumEXPsoortBOEK_Action},
      {"MIdatumEXPsoortRENTE", &Hoofdscherm::_MIdatumEXPsoortRENTE_Action},
      {"MIafschriftNRinstel", &Hoofdscherm::_MIafschriftNRinstel_Action},
      {"MIinfoshow", &Hoofdscherm::_MIinfoshow_Action},
  };
  for (const auto& [name, handler] : bindings) {
    QAction* item = menuBar_->item(name);
    // A check-mark item keeps its mark when chosen again: the handler sets the marks.
    connect(item, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
  }
}

void Hoofdscherm::Event_Open(const tallymar::app::StartupResult& started) {
  QApplication::setQuitOnLastWindowClosed(true);
  if (!started.ok) {
    desktop_.message(this, QString::fromStdString(started.message));
    return;
  }
  // The headless start-up has loaded the texts of the chosen language, or says why
  // not: every caption and message would be blank without a word of why.
  if (!started.textsProblem.empty()) desktop_.message(this, QString::fromStdString(started.textsProblem));
  UseQtTextsFor(RIVIruFUNCT::sTaal);
  ApplyCaptions();
  setFlag(tallymar::app::FlagPicture(RIVIruFUNCT::sTaal));
  if (started.settingsRead) {
    // Any other stored value, the empty one included, leaves the layout's choice.
    if (QRadioButton* choice = exportChoice(started.lastExport)) choice->setChecked(true);
    menuBar_->item(QString::fromStdString(tallymar::app::BankVariantItem(started.bankVariant)))->setChecked(true);
    menuBar_->item(started.valueDate ? "MIdatumEXPsoortRENTE" : "MIdatumEXPsoortBOEK")->setChecked(true);
  }
  if (desktop_.darkAppearance()) applyDarkColours();

  RIVIruFUNCT::bUpdate = false;
  RIVIruFUNCT::bUpdateklaar = false;
  if (!threadUpdate_.joinable()) threadUpdate_ = std::thread([this] { ThreadUpdate_Run(); });
  TimerUpdate->start();

  updateFileOpen();
  setWindowTitle(QString::fromStdString(RIVIruFUNCT::sProgname + " " + RIVIruFUNCT::sProgvers));
  setAcceptDrops(true);
  // The keyboard starts at the window's first command, the first in its Tab order.
  PBopen->setFocus(Qt::OtherFocusReason);
}

void Hoofdscherm::applyDarkColours() {
  UseContrastingIndicators();
  RRecHuidigeKVX->setFill(QColor(0, 0, 0));
  setTextColour(LBcurrentFile, QColor(255, 255, 255));
  setTextColour(LBfilteractief, QColor(255, 255, 255));
  RectangleBodem->setFill(QColor(0, 0, 0));
  setTextColour(LBbodem, QColor(255, 251, 0));
}

bool Hoofdscherm::Taalkeuze() {
  if (!RIVIruFUNCT::LoadTexts(RIVIruFUNCT::sTaal)) return false;
  UseQtTextsFor(RIVIruFUNCT::sTaal);
  ApplyCaptions();
  return true;
}

void Hoofdscherm::ApplyCaptions() {
  // The menu bar stays visible while its captions change: hiding it would move
  // the window's content.
  for (const auto& caption : tallymar::app::MenuCaptions()) {
    QStringList path;
    for (const auto& name : caption.path) path << QString::fromStdString(name);
    const QString t = text(caption.text);
    if (QAction* item = menuBar_->find(path); item && !t.isEmpty()) item->setText(MainMenuBar::shownAsIs(t));
  }
  for (const auto& caption : tallymar::app::ControlCaptions()) {
    QWidget* w = content_->findChild<QWidget*>(QString::fromStdString(caption.control));
    const QString t = text(caption.text);
    if (!w || t.isEmpty()) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) label->setText(t);
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(t);
  }
  fitCaptions();
}

bool Hoofdscherm::arrangeCompactly(const QSize& room) {
  const int menuHeight = menuBar_ ? menuBar_->sizeHint().height() : 0;
  // The roomiest arrangement that fits, as the desktop's font makes it.
  for (const MainWindowArrangement* a : {&kCompact, &kNarrow}) {
    if (room.width() < a->content.width() || room.height() < a->content.height() + menuHeight) continue;
    arrange(*a);
    if (content_->width() <= room.width() && content_->height() + menuHeight <= room.height()) return true;
  }
  arrange(kDesign);
  return false;
}

void Hoofdscherm::fitCaptions() {
  // A caption longer than its control's design width widens the control to the
  // right, where the column has room up to the window's edge, rather than being cut.
  // Where even that room is too small (a larger desktop font), the window itself
  // grows to the right by what the longest caption needs; it keeps a fixed size.
  const std::pair<QWidget*, int> controls[] = {
      {LBimportopties, 100}, {LBexportopties, 100}, {CBfolderOPEN, 263}, {CBspecialTekens, 263}};
  constexpr int kEdge = 4;
  fitButtonCaptions();
  int needed = designWidth_;
  for (auto [w, designWidth] : controls)
    needed = std::max(needed, w->x() + std::max(designWidth, w->sizeHint().width()) + kEdge);
  for (const auto& [choice, code] : exportChoices_)
    needed = std::max(needed, choice->x() + std::max(choice->width(), choice->sizeHint().width()) + kEdge);
  widenBy(needed - designWidth_);
  for (auto [w, designWidth] : controls) {
    const int room = content_->width() - w->x() - kEdge;
    w->resize(std::min(room, std::max(designWidth, w->sizeHint().width())), w->height());
  }
  for (const auto& [choice, code] : exportChoices_)
    if (choice->sizeHint().width() > choice->width()) choice->resize(choice->sizeHint().width(), choice->height());
}

void Hoofdscherm::fitButtonCaptions() {
  if (!arranged_) return;
  // The left column's buttons across as arranged (a larger font may have moved them
  // down), so that fitting them again after a change of language starts afresh.
  const std::initializer_list<QPushButton*> column{PBopen, PBexport, PBdeleteDB, PBswap};
  for (QPushButton* b : column) {
    for (const auto& [name, r] : arranged_->places)
      if (b->objectName() == name) b->setGeometry(r.x(), b->y(), r.width(), b->height());
  }
  // The two buttons of the last row share it: a caption that needs more than its
  // button takes room from the other where that has room to spare. Where the row
  // (or a button above it) is too narrow for its captions, the whole column widens
  // alike, into the room before the options' column and, past a gap kept to it,
  // moving that column to the right.
  const int gap = PBswap->x() - (PBdeleteDB->geometry().right() + 1);
  const int rowLeft = PBdeleteDB->x();
  const int rowWidth = PBswap->geometry().right() + 1 - rowLeft;
  const int needLeft = CaptionWidth(PBdeleteDB), needRight = CaptionWidth(PBswap);
  int wider = std::max(0, needLeft + gap + needRight - rowWidth);
  for (QPushButton* b : {PBopen, PBexport}) wider = std::max(wider, CaptionWidth(b) - b->width());
  constexpr int kColumnGap = 20;
  const int designedGap = LBimportopties->x() - optionsShifted_ - (rowLeft + rowWidth);
  for (QPushButton* b : {PBopen, PBexport}) b->resize(b->width() + wider, b->height());
  const int left = std::max(needLeft, std::min(PBdeleteDB->width(), rowWidth + wider - gap - needRight));
  PBdeleteDB->resize(left, PBdeleteDB->height());
  PBswap->setGeometry(rowLeft + left + gap, PBswap->y(), rowWidth + wider - left - gap, PBswap->height());
  shiftOptionsBy(std::max(0, wider - std::max(0, designedGap - kColumnGap)));
}

void Hoofdscherm::shiftOptionsBy(int shift) {
  const int delta = shift - optionsShifted_;
  if (delta == 0) return;
  optionsShifted_ = shift;
  for (QWidget* w : std::initializer_list<QWidget*>{LBimportopties, CBfolderOPEN, CBspecialTekens, LBexportopties})
    w->move(w->x() + delta, w->y());
  for (const auto& [choice, code] : exportChoices_) choice->move(choice->x() + delta, choice->y());
}

void Hoofdscherm::widenBy(int extra) {
  const int delta = extra - widened_;
  if (delta == 0) return;
  // The footer centres its text anew; the panel widens, and the buttons at the right
  // edge keep their distance to it.
  LBbodem->move(LBbodem->x() - widened_ / 2 + extra / 2, LBbodem->y());
  widened_ = extra;
  content_->setFixedSize(content_->width() + delta, content_->height());
  for (QWidget* w : std::initializer_list<QWidget*>{RectangleBodem, RRecHuidigeKVX, LBcurrentFile, LBfilteractief})
    w->resize(w->width() + delta, w->height());
  for (QWidget* w : std::initializer_list<QWidget*>{BevelBfilter, BBtaal}) w->move(w->x() + delta, w->y());
  // The window takes its new fixed size at once, not at its next layout pass.
  if (layout()) layout()->activate();
}

void Hoofdscherm::updateFileOpen() {
  LBcurrentFile->setText(QString::fromStdString(tallymar::app::RefreshDataSetStatus()));
  showScopeInForce();
}

void Hoofdscherm::showScopeInForce() {
  LBfilteractief->setText(QString::fromStdString(tallymar::scope::scopeLabel(RIVIruFUNCT::sMainFilter.get())));
  giveStatusTheScopesRoom();
}

void Hoofdscherm::giveStatusTheScopesRoom() {
  // Without a scope in force its line is free: the status line takes it too, so that
  // the accounts of a data set of many banks are read whole on a narrow panel.
  const int height = LBfilteractief->text().isEmpty() ? LBfilteractief->geometry().bottom() + 1 - LBcurrentFile->y()
                                                      : statusHeight_;
  LBcurrentFile->resize(LBcurrentFile->width(), height);
  // The empty scope line lies over the status line's last: the pointer resting
  // there asks the status line for its tip.
  LBfilteractief->setAttribute(Qt::WA_TransparentForMouseEvents, LBfilteractief->text().isEmpty());
}

void Hoofdscherm::setFlag(const std::string& pictureFile) {
  if (pictureFile.empty()) return;
  QPixmap flag = PictureFile(QString::fromStdString(pictureFile));
  BBtaal->setIcon(flag.isNull() ? QIcon() : QIcon(flag));
}

// ---- control handlers ----

void Hoofdscherm::PBopen_Action() {
  windows_.OpenBank(this);
  updateFileOpen();
}

void Hoofdscherm::PBexport_Action() {
  const std::string code = chosenExport();
  if (!code.empty()) windows_.SaveBank(this, QString::fromStdString(code));
}

void Hoofdscherm::BBtaal_Action() {
  const auto step = tallymar::app::NextLanguage(RIVIruFUNCT::sTaal);
  setFlag(step.flag);
  RIVIruFUNCT::sTaal = step.code;
  RIVIruFUNCT::SetALGEMEEN("Taal", step.code);
  Taalkeuze();
  updateFileOpen();
}

void Hoofdscherm::TimerUpdate_Action() {
  if (!RIVIruFUNCT::bUpdateklaar) return;
  TimerUpdate->stop();
  // bUpdate true means up to date: only a newer version brings the notice.
  if (!RIVIruFUNCT::bUpdate) windows_.ShowNewVersionNotice(this);
}

void Hoofdscherm::ThreadUpdate_Run() { windows_.RunUpdateCheck(); }

void Hoofdscherm::PBdeleteDB_Action() {
  std::error_code ec;
  const auto file = RIVIruFUNCT::DataSetFile();
  if (!std::filesystem::exists(file, ec)) return;
  if (!desktop_.confirm(this, "Weet u zeker dat u de database wilt verwijderen ?")) return;
  std::filesystem::remove(file, ec);
  // The accounts and period chosen for the deleted data set do not carry over to
  // the next one.
  if (!std::filesystem::exists(file, ec)) tallymar::scope::resetScopeInForce();
  updateFileOpen();
}

void Hoofdscherm::PBswap_Action() {
  windows_.ShowSnapshotWindow(this);
  updateFileOpen();
}

void Hoofdscherm::BevelBfilter_Action() { windows_.ShowScopeDialog(this); }

void Hoofdscherm::CBspecialTekens_Action() { CAMTMT940::bDeleteSpecial = CBspecialTekens->isChecked(); }

// ---- menu handlers ----

bool Hoofdscherm::_MexportDatabase_Action() {
  windows_.SaveDataSetCopy(this);
  return true;
}
bool Hoofdscherm::_MimportDatabase_Action() {
  // A cancelled or refused load changed nothing: the scope defaults stay as they are.
  if (windows_.LoadDataSetCopy(this)) updateFileOpen();
  return true;
}
bool Hoofdscherm::_FileQuit_Action() {
  windows_.QuitProgram();
  return true;
}
bool Hoofdscherm::_MIinfoBANKfile_Action() {
  windows_.ShowDataSetInfo(this);
  return true;
}
bool Hoofdscherm::_MIsmartfilter_Action() {
  windows_.ShowSmartFilter(this);
  return true;
}
bool Hoofdscherm::_MItoonTransactiesDetails_Action() {
  windows_.ShowTransactionDetails(this);
  return true;
}
bool Hoofdscherm::_MItransPerPartyIBAN_Action() {
  windows_.ShowTotalsPerCounterparty(this);
  return true;
}
bool Hoofdscherm::_MItegenrekeningPerPeriode_Action() {
  windows_.ShowCounterpartyPerPeriod(this);
  return true;
}
bool Hoofdscherm::_MIsaldoRek_Action() {
  windows_.ShowBalancePerStatement(this);
  return true;
}
bool Hoofdscherm::_MIbenfordLaw_Action() {
  windows_.ShowBenfordTest(this);
  return true;
}
bool Hoofdscherm::_MIdayofweek_Action() {
  windows_.ShowDayOfWeek(this);
  return true;
}
bool Hoofdscherm::_MIdoubleUseIBAN_Action() {
  windows_.ShowAccountUnderSeveralNames(this);
  return true;
}
bool Hoofdscherm::_MInameAndDoubeIBAN_Action() {
  windows_.ShowNameWithAccounts(this);
  return true;
}
bool Hoofdscherm::_MIinvalidIBAN_Action() {
  windows_.ShowInvalidIBANs(this);
  return true;
}
bool Hoofdscherm::_MIDoubleTransactions_Action() {
  windows_.ShowDuplicatePayments(this);
  return true;
}
bool Hoofdscherm::_MIGrapverloop_Action() {
  windows_.ShowDailyBalanceChart(this);
  return true;
}
bool Hoofdscherm::_MIGrapBijAf_Action() {
  windows_.ShowMonthlyChart(this);
  return true;
}
bool Hoofdscherm::_MIafschriftnumDAG_Action() {
  windows_.RenumberStatementsByDay(this);
  return true;
}
bool Hoofdscherm::_MIbeheerBANKrekeningen_Action() {
  windows_.ShowAccountList(this);
  updateFileOpen();
  return true;
}
bool Hoofdscherm::_MIconverteerValuta_Action() {
  windows_.ShowCurrencyConversion(this);
  return true;
}
bool Hoofdscherm::_MICAMT053B01_Action() {
  chooseBankVariant(1);
  return true;
}
bool Hoofdscherm::_MICAMT053B02_Action() {
  chooseBankVariant(2);
  return true;
}
bool Hoofdscherm::_MICAMT053B03_Action() {
  chooseBankVariant(3);
  return true;
}
bool Hoofdscherm::_MICAMT053B05_Action() {
  chooseBankVariant(5);
  return true;
}
bool Hoofdscherm::_MIdatumEXPsoortBOEK_Action() {
  chooseDateKind(false);
  return true;
}
bool Hoofdscherm::_MIdatumEXPsoortRENTE_Action() {
  chooseDateKind(true);
  return true;
}
bool Hoofdscherm::_MIafschriftNRinstel_Action() {
  windows_.ShowStatementNumberOptions(this);
  return true;
}
bool Hoofdscherm::_MIinfoshow_Action() {
  windows_.ShowAbout(this);
  return true;
}

void Hoofdscherm::chooseBankVariant(int64_t variant) {
  const std::string chosen = tallymar::app::BankVariantItem(variant);
  for (const char* name : {"MICAMT053B01", "MICAMT053B02", "MICAMT053B03", "MICAMT053B05"})
    menuBar_->item(name)->setChecked(chosen == name);
  RIVIruFUNCT::iBankSELECTED = variant;
  RIVIruFUNCT::SetALGEMEEN("CAMT053EXPORT", std::to_string(variant));
}

void Hoofdscherm::chooseDateKind(bool valueDate) {
  menuBar_->item("MIdatumEXPsoortBOEK")->setChecked(!valueDate);
  menuBar_->item("MIdatumEXPsoortRENTE")->setChecked(valueDate);
  RIVIruFUNCT::bUSEvalDT = valueDate;
  RIVIruFUNCT::SetALGEMEEN("DATETYPEEXPORT", valueDate ? "true" : "false");
}

// ---- window events ----

void Hoofdscherm::closeEvent(QCloseEvent* event) {
  event->accept();
  // Closing the main window ends the program, also with another window open.
  QCoreApplication::quit();
}

void Hoofdscherm::dragEnterEvent(QDragEnterEvent* event) {
  if (desk::DroppedFileToImport(droppedFiles(event->mimeData()))) event->acceptProposedAction();
}

void Hoofdscherm::dropEvent(QDropEvent* event) {
  // Only the first dropped file is imported, and only a statement file that exists.
  const auto file = desk::DroppedFileToImport(droppedFiles(event->mimeData()));
  if (!file) return;
  event->acceptProposedAction();
  windows_.OpenDroppedFile(this, QString::fromStdString(file->string()));
  updateFileOpen();
}

}  // namespace tallymar::gui
