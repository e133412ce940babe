#include "gui/screen_fit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "gui/text_room.h"

namespace tallymar::gui {

namespace {

constexpr const char* kScroller = "screenFitScroller";
constexpr const char* kButtonRow = "screenFitButtonRow";

// The window manager's frame is not known before the window is mapped: at least
// this much of the room goes to it.
constexpr QSize kFrameAllowance(12, 36);

QSize frameOf(const QWidget* window) {
  const QSize measured = window->frameGeometry().size() - window->geometry().size();
  return measured.expandedTo(kFrameAllowance);
}

bool fitted(const QWidget* window) { return window->findChild<QScrollArea*>(kScroller, Qt::FindDirectChildrenOnly); }

QScrollArea* scroller(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(kScroller);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(false);
  // The window's own background shows through, as it did behind the controls.
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

// The main window: its content scrolls under the menu bar.
void fitMainWindow(QMainWindow* window, QSize full, QSize room) {
  QWidget* content = window->takeCentralWidget();
  QScrollArea* scroll = scroller(nullptr);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  window->setCentralWidget(scroll);
  if (window->layout()) window->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  window->setMinimumSize(QSize(160, 120).boundedTo(room));
  window->setMaximumSize(full);
  window->resize(full.boundedTo(room));
}

// Room around the button row of a window that scrolls: above and below the buttons,
// and between two of them pushed together.
constexpr int kRowGap = 8;

bool inButtonRow(const QWidget* w) { return w->property(kButtonRow).toBool(); }

// The buttons of the row along the bottom of a window `width` wide, the row's top at
// `top`: at their design's places where the window is as wide as designed, else
// drawn together in the same order, each no narrower than its caption.
void placeButtonRow(std::vector<QWidget*> row, int designWidth, int width, int top, int rowHeight) {
  std::sort(row.begin(), row.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
  const size_t n = row.size();
  std::vector<int> xs(n), ws(n);
  const double scale = std::min(1.0, static_cast<double>(width) / std::max(1, designWidth));
  for (size_t i = 0; i < n; ++i) {
    // As wide as designed where the window is, else narrower, down to what its
    // caption needs.
    const int w = row[i]->width();
    const auto* button = qobject_cast<const QPushButton*>(row[i]);
    const int caption = button ? CaptionWidth(button) : row[i]->sizeHint().width();
    ws[i] = std::max(static_cast<int>(w * scale), std::min(w, caption));
    xs[i] = static_cast<int>(row[i]->x() * scale);
  }
  for (size_t i = 1; i < n; ++i) xs[i] = std::max(xs[i], xs[i - 1] + ws[i - 1] + kRowGap);
  if (n > 0 && xs[n - 1] + ws[n - 1] > width - kRowGap) {
    xs[n - 1] = width - kRowGap - ws[n - 1];
    for (size_t i = n - 1; i-- > 0;) xs[i] = std::min(xs[i], xs[i + 1] - kRowGap - ws[i]);
  }
  for (size_t i = 0; i < n; ++i) {
    const int h = row[i]->height();
    row[i]->setGeometry(xs[i], top + (rowHeight - h) / 2, ws[i], h);
    row[i]->raise();
  }
}

// Controls whose width is room to read in rather than a text's: lists, text areas,
// text fields and boxes, and texts that wrap their lines.
bool yieldsWidth(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w)) return label->wordWrap();
  return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w);
}

// A window of fixed size a little wider than the room: the controls that span it or
// reach its right edge give up `excess` pixels of width where they can (a list, a
// text area or field narrower, a button at the edge moved left), every text whole
// and no control over another. False, and nothing changed, where that fails.
bool narrowBy(const std::vector<QWidget*>& controls, int width, int excess) {
  int marginRight = width;
  for (const QWidget* c : controls) marginRight = std::min(marginRight, std::max(0, width - (c->geometry().right() + 1)));
  std::vector<std::pair<QWidget*, QRect>> before;
  for (QWidget* c : controls) before.emplace_back(c, c->geometry());
  const auto undo = [&before] {
    for (const auto& [c, at] : before) c->setGeometry(at);
    return false;
  };
  for (const auto& [c, at] : before) {
    if (width - (at.right() + 1) > marginRight + 2) continue;  // not at the right edge
    if (yieldsWidth(c)) {
      if (at.width() - excess < std::max(80, at.width() / 2)) return undo();
      c->resize(at.width() - excess, at.height());
    } else {
      c->move(at.x() - excess, at.y());
    }
  }
  for (size_t i = 0; i < before.size(); ++i) {
    const QWidget* c = before[i].first;
    if (c->x() < 0 || !TextShortfall(c).isNull()) return undo();
    for (size_t j = i + 1; j < before.size(); ++j)
      if (!before[i].second.intersects(before[j].second) && c->geometry().intersects(before[j].first->geometry()))
        return undo();
  }
  return true;
}

// A window of fixed size whose controls sit at fixed places: they move onto one
// canvas of the design size, which scrolls in a window as large as the room. The
// buttons that end the window stay outside it, in a row along the window's bottom.
// A window a little too wide for the room first narrows its lists and fields.
void fitFixedWindow(QWidget* window, QSize full, QSize room) {
  std::vector<QWidget*> controls, row;
  int contentBottom = 0;
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    if (inButtonRow(child)) {
      row.push_back(child);
      continue;
    }
    controls.push_back(child);
    contentBottom = std::max(contentBottom, child->geometry().bottom() + 1);
  }
  int rowHeight = 0;
  for (const QWidget* b : row) rowHeight = std::max(rowHeight, b->height() + 2 * kRowGap);
  // Without a row the canvas is the whole design; with one, what lies above it.
  const int canvasHeight = row.empty() ? full.height() : std::min(full.height(), contentBottom + kRowGap);
  // Where the canvas scrolls up and down, its scroll bar takes room beside it too.
  const int bar = canvasHeight + rowHeight > room.height() ? window->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  const int across = room.width() - bar;
  if (full.width() > across && narrowBy(controls, full.width(), full.width() - across)) full.setWidth(across);

  auto* canvas = new QWidget;
  canvas->setObjectName("screenFitCanvas");
  for (QWidget* child : controls) {
    const bool hidden = child->isHidden();
    const QRect at = child->geometry();
    child->setParent(canvas);
    child->setGeometry(at);
    if (!hidden) child->show();
  }
  canvas->setFixedSize(full.width(), canvasHeight);
  QScrollArea* scroll = scroller(window);
  scroll->setWidget(canvas);
  const QSize shown = QSize(full.width() + bar, canvasHeight + rowHeight).boundedTo(room);
  window->setFixedSize(shown);
  scroll->setGeometry(0, 0, shown.width(), shown.height() - rowHeight);
  scroll->show();
  if (!row.empty()) placeButtonRow(row, full.width(), shown.width(), shown.height() - rowHeight, rowHeight);
}

// Moves the window, frame and all, inside the room. Before the window manager has
// framed it, its frame is not known, and the window manager will draw the frame
// around the place asked for the inside: the title bar then goes above it. So the
// inside keeps room for a frame of the allowance, its title bar above.
void moveInside(QWidget* window, const QRect& room) {
  const QRect inside = window->geometry();
  const QRect frame = window->frameGeometry();
  const bool framed = frame != inside;
  const int side = kFrameAllowance.width() / 2;
  const QMargins margins = framed ? QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                                             frame.right() - inside.right(), frame.bottom() - inside.bottom())
                                  : QMargins(side, kFrameAllowance.height() - side, side, side);
  const QRect outer = inside.marginsAdded(margins);
  const int x = std::max(room.left(), std::min(outer.left(), room.right() + 1 - outer.width()));
  const int y = std::max(room.top(), std::min(outer.top(), room.bottom() + 1 - outer.height()));
  if (x == outer.left() && y == outer.top()) return;
  // A framed window moves by its frame; one not yet framed by its inside.
  if (framed) window->move(x, y);
  else window->move(x + margins.left(), y + margins.top());
}

// FitIntoArea without the move inside the room.
void fitSize(QWidget* window, const QRect& room) {
  const QSize space = (room.size() - frameOf(window)).expandedTo(QSize(1, 1));
  const QSize full = window->size().expandedTo(window->minimumSize());
  const bool fits = full.width() <= space.width() && full.height() <= space.height();
  if (fits || fitted(window)) return;
  // A window with an arrangement for small screens takes it where that fits.
  if (auto* compact = dynamic_cast<CompactArrangement*>(window); compact && compact->arrangeCompactly(space)) return;
  auto* main = qobject_cast<QMainWindow*>(window);
  if (main && main->centralWidget()) {
    fitMainWindow(main, full, space);
  } else if (window->minimumSize() != window->maximumSize()) {
    window->setMinimumSize(window->minimumSize().boundedTo(space));
    window->resize(full.boundedTo(space));
  } else if (!window->layout()) {
    fitFixedWindow(window, full, space);
  }
}

class ScreenFitter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    if (event->type() == QEvent::Paint) {
      refitOnceFramed(static_cast<QWidget*>(watched));
      return false;
    }
    if (event->type() != QEvent::Show) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool && type != Qt::Sheet) return false;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return false;
    // A text larger than its design's room (a larger desktop font) widens its control
    // and the window first; then the window is fitted to the screen.
    GrowWithText(window);
    // A window that has not placed itself is placed as it opens (a dialog centred
    // over the window it belongs to): moved now, it would keep the place it has
    // before that, the screen's corner. Its size is fitted now, its place once it
    // has one.
    if (window->testAttribute(Qt::WA_Moved)) FitIntoArea(window, screen->availableGeometry());
    else fitSize(window, screen->availableGeometry());
    // The window may still place itself as it opens (centred over another window):
    // once that has happened, it is brought inside again.
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
      if (w && w->isVisible() && w->screen()) FitIntoArea(w, w->screen()->availableGeometry());
    });
    window->setProperty(kAwaitingFrame, true);
    return false;
  }

 private:
  static constexpr const char* kAwaitingFrame = "screenFitAwaitingFrame";

  // A window manager frames the window only as it maps it, around the place asked
  // for the window's inside: its title bar may then stick out above the screen.
  // When the window is first drawn, it has been mapped and framed, its frame is
  // known, and the window is brought inside once more.
  static void refitOnceFramed(QWidget* window) {
    if (!window->isWindow() || !window->property(kAwaitingFrame).toBool()) return;
    window->setProperty(kAwaitingFrame, QVariant());
    // Not while it paints: just after.
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
      if (w && w->isVisible() && w->screen()) FitIntoArea(w, w->screen()->availableGeometry());
    });
  }
};

}  // namespace

void FitIntoArea(QWidget* window, const QRect& room) {
  if (!window || room.isEmpty()) return;
  fitSize(window, room);
  moveInside(window, room);
}

void KeepInButtonRow(std::initializer_list<QWidget*> buttons) {
  for (QWidget* b : buttons)
    if (b) b->setProperty(kButtonRow, true);
}

QObject* KeepWindowsOnScreen() {
  auto* fitter = new ScreenFitter(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(fitter);
  return fitter;
}

}  // namespace tallymar::gui
