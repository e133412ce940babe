/*
 * Draws a bordered rectangle and shares out the width of a row made of button, box and button.
 * WidenBetween works on the geometry the three widgets already have, first giving captions their
 * room, then widening the box from what the buttons can spare. A new fill colour only shows at the
 * next paint.
 */
#include "gui/shapes.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "gui/text_room.h"

namespace tallymar::gui {

void PaintCounterBox(ShapeWidget* box, std::initializer_list<QLabel*> labels, bool darkAppearance) {
  box->setFill(darkAppearance ? QColor(Qt::black) : QColor(247, 253, 213));
  for (QLabel* label : labels) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, darkAppearance ? QColor(235, 235, 235) : QColor(Qt::black));
    label->setPalette(colours);
  }
}

void WidenBetween(QPushButton* left, QWidget* box, QPushButton* right, int needed) {
  const int leftGrows = std::max(0, CaptionWidth(left) - left->width());
  const int rightGrows = std::max(0, CaptionWidth(right) - right->width());
  if (leftGrows > 0 || rightGrows > 0) {
    const QRect l = left->geometry(), b = box->geometry(), r = right->geometry();
    left->setGeometry(l.x(), l.y(), l.width() + leftGrows, l.height());
    right->setGeometry(r.x() - rightGrows, r.y(), r.width() + rightGrows, r.height());
    box->setGeometry(b.x() + leftGrows, b.y(), b.width() - leftGrows - rightGrows, b.height());
  }
  // Read after the buttons may have grown, so it counts the width the box just gave up.
  const int lacking = needed - box->width();
  if (lacking <= 0) return;
  const int leftSpare = std::max(0, left->width() - CaptionWidth(left));
  const int rightSpare = std::max(0, right->width() - CaptionWidth(right));
  // Each side gives about half, and one with less spare leaves the rest to the other: lacking 30
  // with spares 4 and 40 takes 4 and 26. If both together fall short, the box stays narrower than
  // needed.
  int fromRight = std::min(rightSpare, lacking - std::min(leftSpare, lacking / 2));
  const int fromLeft = std::min(leftSpare, lacking - fromRight);
  fromRight = std::min(rightSpare, lacking - fromLeft);
  const QRect l = left->geometry(), b = box->geometry(), r = right->geometry();
  left->setGeometry(l.x(), l.y(), l.width() - fromLeft, l.height());
  right->setGeometry(r.x() + fromRight, r.y(), r.width() - fromRight, r.height());
  box->setGeometry(b.x() - fromLeft, b.y(), b.width() + fromLeft + fromRight, b.height());
}

ShapeWidget::ShapeWidget(QWidget* parent, QColor fill, int cornerRadius)
    : QWidget(parent), fill_(fill), corner_(cornerRadius) {}

void ShapeWidget::setFill(QColor fill) {
  fill_ = fill;
  update();
}

void ShapeWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, corner_ > 0);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(fill_);
  // The half-pixel inset keeps the one-pixel border inside the widget, on whole pixels.
  QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (corner_ > 0) p.drawRoundedRect(r, corner_ / 2.0, corner_ / 2.0);
  else p.drawRect(r);
}

}  // namespace tallymar::gui
