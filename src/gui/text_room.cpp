#include "gui/text_room.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVariant>
#include <algorithm>
#include <map>
#include <vector>

namespace tallymar::gui {

namespace {

// The width a list's rows need, as the list said it (NeedsWidthForRows).
constexpr const char* kRowsWidth = "textRoomRowsWidth";

// Controls this close to each other still lie one after the other.
constexpr int kTouch = 2;
// Room a push button's frame and margin take either side of its caption (at the
// least), a group box's frame either side of its title, and a one-line field above
// and below its text.
constexpr int kButtonPadding = 8;
constexpr int kButtonFrame = 6;
constexpr int kFieldFrame = 4;

// A caption as it is drawn: "&" marks the mnemonic, "&&" stands for itself.
QString shownCaption(QString text) {
  text.replace("&&", QString(QChar(0x1)));
  text.remove('&');
  text.replace(QChar(0x1), "&");
  return text;
}

int lacking(int needed, int has) { return std::max(0, needed - has); }

struct Placed {
  QWidget* widget;
  QRect at;  // the design's place
  QSize lack;
  int dx = 0;
  int dy = 0;
  bool container = false;
};

bool rowsOverlap(const QRect& a, const QRect& b) { return a.top() < b.bottom() + 1 && b.top() < a.bottom() + 1; }

// Grows the controls placed by hand on `parent` (`size` large) and returns the size
// the parent needs to hold them.
QSize growChildren(QWidget* parent, QSize size) {
  std::vector<Placed> items;
  for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isWindow()) continue;
    Placed p{w, w->geometry(), TextShortfall(w)};
    if (auto* box = qobject_cast<QGroupBox*>(w); box && !box->layout()) {
      const QSize inner = growChildren(box, box->size());
      p.lack = QSize(std::max(p.lack.width(), inner.width() - box->width()), inner.height() - box->height());
      p.container = true;
    }
    items.push_back(p);
  }
  const bool anyLack = std::any_of(items.begin(), items.end(), [](const Placed& p) { return !p.lack.isNull(); });
  if (items.empty() || !anyLack) return size;

  const int width = size.width(), height = size.height();
  int marginLeft = width, marginRight = width, marginBottom = height;
  for (const Placed& p : items) {
    marginLeft = std::min(marginLeft, std::max(0, p.at.left()));
    marginRight = std::min(marginRight, std::max(0, width - (p.at.right() + 1)));
    marginBottom = std::min(marginBottom, std::max(0, height - (p.at.bottom() + 1)));
  }

  // Across: a control moves right by what the controls before it on its row grew;
  // the controls of one column (one left edge) move together, so that a form's
  // fields stay in line under each other.
  std::sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) { return a.at.left() < b.at.left(); });
  int grownWidth = width;
  for (size_t first = 0; first < items.size();) {
    size_t end = first;
    int column = 0;
    for (; end < items.size() && items[end].at.left() == items[first].at.left(); ++end) {
      Placed& c = items[end];
      for (size_t j = 0; j < first; ++j) {
        const Placed& d = items[j];
        if (d.at.right() + 1 <= c.at.left() + kTouch && rowsOverlap(d.at, c.at))
          c.dx = std::max(c.dx, d.dx + d.lack.width());
      }
      column = std::max(column, c.dx);
    }
    for (size_t i = first; i < end; ++i) {
      items[i].dx = column;
      grownWidth = std::max(grownWidth, items[i].at.right() + 1 + column + items[i].lack.width() + marginRight);
    }
    first = end;
  }
  const int wider = grownWidth - width;
  const auto atRightEdge = [&](const Placed& c) { return width - (c.at.right() + 1) <= marginRight + kTouch; };
  const auto spans = [&](const Placed& c) {
    return atRightEdge(c) && c.at.left() <= marginLeft + kTouch && !c.container &&
           !qobject_cast<QPushButton*>(c.widget);
  };
  // A control at the right edge keeps to it; those of one column there all move as
  // far as the widest of them must, so that they stay in line.
  std::map<int, int> edgeColumn;
  for (const Placed& c : items) {
    if (!atRightEdge(c) || spans(c)) continue;
    const int x = grownWidth - (width - (c.at.right() + 1)) - (c.at.width() + c.lack.width());
    auto [it, fresh] = edgeColumn.emplace(c.at.left(), x);
    if (!fresh) it->second = std::min(it->second, x);
  }
  for (Placed& c : items) {
    int x = c.at.left() + c.dx;
    int w = c.at.width() + c.lack.width();
    if (spans(c)) w = std::max(w, c.at.width() + wider);  // spans the window: takes its new width
    else if (atRightEdge(c)) x = std::max(x, edgeColumn.at(c.at.left()));
    c.widget->setGeometry(x, c.at.top(), w, c.at.height());
  }

  // Down: what lacks height is measured at the new widths (a label that wraps needs
  // fewer lines when wider); a control moves down by what the controls above grew.
  for (Placed& c : items)
    if (!c.container) c.lack.setHeight(TextShortfall(c.widget).height());
  std::sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) { return a.at.top() < b.at.top(); });
  int grownHeight = height;
  for (size_t i = 0; i < items.size(); ++i) {
    Placed& c = items[i];
    for (size_t j = 0; j < i; ++j) {
      const Placed& d = items[j];
      if (d.at.bottom() + 1 <= c.at.top() + kTouch) c.dy = std::max(c.dy, d.dy + d.lack.height());
    }
    grownHeight = std::max(grownHeight, c.at.bottom() + 1 + c.dy + c.lack.height() + marginBottom);
    const QRect now = c.widget->geometry();
    c.widget->setGeometry(now.x(), c.at.top() + c.dy, now.width(), c.at.height() + c.lack.height());
  }
  return {grownWidth, grownHeight};
}

}  // namespace

int CaptionWidth(const QPushButton* button) {
  if (button->text().isEmpty()) return 0;
  const QFontMetrics fm = button->fontMetrics();
  // A caption right up to the frame reads as cut off: half a line's height either
  // side keeps it clear at a large font; the design's font keeps the design's room.
  int needed = fm.horizontalAdvance(shownCaption(button->text())) + 2 * std::max(kButtonPadding, fm.height() / 2);
  if (!button->icon().isNull()) needed += button->iconSize().width() + kButtonPadding / 2;
  return needed;
}

void NeedsWidthForRows(QWidget* list, int width) { list->setProperty(kRowsWidth, width); }

QSize TextShortfall(const QWidget* control) {
  const QSize none(0, 0);
  if (const QVariant rows = control->property(kRowsWidth); rows.isValid())
    return {lacking(rows.toInt(), control->width()), 0};
  const QFontMetrics fm = control->fontMetrics();
  if (const auto* label = qobject_cast<const QLabel*>(control)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return none;
    if (label->wordWrap()) return {0, lacking(label->heightForWidth(label->width()), label->height())};
    const QSize hint = label->sizeHint();
    return {lacking(hint.width(), label->width()), lacking(hint.height(), label->height())};
  }
  if (const auto* button = qobject_cast<const QPushButton*>(control)) {
    if (button->text().isEmpty()) return none;
    return {lacking(CaptionWidth(button), button->width()), lacking(fm.height() + kButtonFrame, button->height())};
  }
  if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control)) {
    const QSize hint = control->sizeHint();
    return {lacking(hint.width(), control->width()), lacking(fm.height(), control->height())};
  }
  if (const auto* box = qobject_cast<const QGroupBox*>(control)) {
    if (box->title().isEmpty()) return none;
    // The title with its frame's indent either side.
    return {lacking(fm.horizontalAdvance(shownCaption(box->title())) + 4 * kButtonPadding, box->width()), 0};
  }
  if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QComboBox*>(control) ||
      qobject_cast<const QAbstractSpinBox*>(control))
    return {0, lacking(fm.height() + kFieldFrame, control->height())};
  return none;
}

bool GrowWithText(QWidget* window) {
  if (!window || window->layout() || window->minimumSize() != window->maximumSize()) return false;
  // A window already scrolled to fit a small screen keeps its canvas as it is.
  if (window->findChild<QScrollArea*>("screenFitScroller", Qt::FindDirectChildrenOnly)) return false;
  const QSize before = window->size();
  const QSize grown = growChildren(window, before);
  if (grown == before) return false;
  window->setFixedSize(grown);
  // A window placed already keeps its centre; one not yet placed is placed at its
  // new size as it opens.
  if (window->testAttribute(Qt::WA_Moved))
    window->move(window->x() - (grown.width() - before.width()) / 2,
                 window->y() - (grown.height() - before.height()) / 2);
  return true;
}

}  // namespace tallymar::gui
