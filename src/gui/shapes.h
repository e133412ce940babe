#pragma once
// The shapes the windows draw and the bottom row that the result list and the chart
// window share: a filled rectangle, the counter box's colours, and the counter box
// widened between its two buttons.
#include <QColor>
#include <QWidget>
#include <initializer_list>

class QLabel;
class QPushButton;

namespace tallymar::gui {

// A plain filled rectangle with a border, or one with rounded corners.
class ShapeWidget : public QWidget {
  Q_OBJECT
 public:
  ShapeWidget(QWidget* parent, QColor fill, int cornerRadius);
  void setFill(QColor fill);
  QColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor fill_;
  int corner_;
};

// The counter box of a result list or chart window in the appearance in force: a
// light tint with dark text, or black with light text in the dark appearance, so
// that its labels read alike in both windows, whatever the desktop's palette.
void PaintCounterBox(ShapeWidget* box, std::initializer_list<QLabel*> labels, bool darkAppearance);

// The bottom row of a window (the result list's, the chart window's) as its layout
// placed it: two buttons with the counter box between them. A button whose caption
// needs more than its place grows (the left one to the right, the right one to the
// left), the box giving up that room; where the box is then narrower than `needed`,
// it widens into the buttons' room, each button giving up no more than its caption
// leaves spare, and the distances between them staying as they are.
void WidenBetween(QPushButton* left, QWidget* box, QPushButton* right, int needed);

}  // namespace tallymar::gui
