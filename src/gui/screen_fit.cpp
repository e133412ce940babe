#include "gui/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVariant>
#include <algorithm>

namespace tallymar::gui {

namespace {

constexpr const char* kScroller = "screenFitScroller";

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

// A window of fixed size whose controls sit at fixed places: they move onto one
// canvas of the design size, which scrolls in a window as large as the room.
void fitFixedWindow(QWidget* window, QSize full, QSize room) {
  auto* canvas = new QWidget;
  canvas->setObjectName("screenFitCanvas");
  canvas->setFixedSize(full);
  const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) {
    if (child->isWindow()) continue;
    const bool hidden = child->isHidden();
    const QRect at = child->geometry();
    child->setParent(canvas);
    child->setGeometry(at);
    if (!hidden) child->show();
  }
  QScrollArea* scroll = scroller(window);
  scroll->setWidget(canvas);
  const QSize shown = full.boundedTo(room);
  window->setFixedSize(shown);
  scroll->setGeometry(0, 0, shown.width(), shown.height());
  scroll->show();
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
    FitIntoArea(window, screen->availableGeometry());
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
  const QSize space = (room.size() - frameOf(window)).expandedTo(QSize(1, 1));
  const QSize full = window->size().expandedTo(window->minimumSize());
  const bool fits = full.width() <= space.width() && full.height() <= space.height();
  // A window with an arrangement for small screens takes it where that fits.
  if (auto* compact = dynamic_cast<CompactArrangement*>(window);
      !fits && !fitted(window) && compact && compact->arrangeCompactly(space)) {
    moveInside(window, room);
    return;
  }
  if (!fits && !fitted(window)) {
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
  moveInside(window, room);
}

QObject* KeepWindowsOnScreen() {
  auto* fitter = new ScreenFitter(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(fitter);
  return fitter;
}

}  // namespace tallymar::gui
