/*
 * Paints small pictures in memory with QPainter, so no artwork has to be loaded. The private
 * functions draw the flags, icons and logos, and the two public ones collect the results: one as
 * images paired with file names, the other as a multi-size icon. Painting order matters
 * throughout, because later shapes cover earlier ones. The tile with bars is drawn relative to a
 * given rectangle, which lets the large logo and the tiny icon sizes share one routine.
 */
#include "gui/drawings.h"

#include <QFont>
#include <algorithm>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace tallymar::gui {

namespace {

constexpr int kFlagWidth = 48;
constexpr int kFlagHeight = 32;

// The fill is needed because a new QImage starts with undefined pixels; without it, stray values
// would show wherever nothing is painted.
QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// A flag of three equal bands, horizontal or vertical, with a thin grey edge so a
// white band stays visible on a light button.
QImage bands(QColor a, QColor b, QColor c, bool vertical) {
  QImage img = blank(kFlagWidth, kFlagHeight);
  QPainter p(&img);
  const QColor colours[] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    // Dividing by 3.0 keeps the band edges fractional. Upright bands are exactly 16 pixels wide,
    // while lying bands start at 0, 10.67 and 21.33, so integer division would leave a strip
    // uncovered at the bottom.
    QRectF r = vertical ? QRectF(i * kFlagWidth / 3.0, 0, kFlagWidth / 3.0, kFlagHeight)
                        : QRectF(0, i * kFlagHeight / 3.0, kFlagWidth, kFlagHeight / 3.0);
    p.fillRect(r, colours[i]);
  }
  p.setPen(QPen(QColor(90, 90, 90), 1));
  // The half-pixel inset runs the one-pixel line through the centres of the outermost pixels, 0.5
  // to 47.5 across, instead of half outside the image.
  p.drawRect(QRectF(0.5, 0.5, kFlagWidth - 1, kFlagHeight - 1));
  return img;
}

QImage unionFlag() {
  const int w = kFlagWidth, h = kFlagHeight;
  QImage img = blank(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor blue(1, 33, 105), red(200, 16, 46);
  p.fillRect(0, 0, w, h, blue);
  // The diagonals come first, since the upright cross must cover their crossing. White is 6.4
  // pixels wide and red 2.13, so a white border remains on both sides of the red.
  p.setPen(QPen(Qt::white, h / 5.0));
  p.drawLine(QPointF(0, 0), QPointF(w, h));
  p.drawLine(QPointF(w, 0), QPointF(0, h));
  p.setPen(QPen(red, h / 15.0));
  p.drawLine(QPointF(0, 0), QPointF(w, h));
  p.drawLine(QPointF(w, 0), QPointF(0, h));
  p.setPen(Qt::NoPen);
  // Both bars are centred: the lying one runs from 0.35 to 0.65 of the height. The red ones are
  // 5.76 pixels thick on 9.6 of white, leaving 1.92 pixels on each side.
  p.fillRect(QRectF(0, h * 0.35, w, h * 0.30), Qt::white);
  p.fillRect(QRectF(w / 2.0 - h * 0.15, 0, h * 0.30, h), Qt::white);
  p.fillRect(QRectF(0, h * 0.41, w, h * 0.18), red);
  p.fillRect(QRectF(w / 2.0 - h * 0.09, 0, h * 0.18, h), red);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  return img;
}

QImage filterIcon() {
  QImage img = blank(40, 40);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPolygonF funnel({QPointF(4, 6), QPointF(36, 6), QPointF(23, 21), QPointF(23, 33), QPointF(17, 36),
                    QPointF(17, 21)});
  // Gradient coordinates are those of the painter, not of the shape, so 6 to 36 matches the
  // funnel's top and tip.
  QLinearGradient fill(0, 6, 0, 36);
  fill.setColorAt(0, QColor(72, 160, 220));
  fill.setColorAt(1, QColor(24, 96, 160));
  p.setBrush(fill);
  p.setPen(QPen(QColor(16, 54, 92), 1.6));
  p.drawPolygon(funnel);
  p.setPen(QPen(QColor(255, 255, 255, 170), 1.2));
  p.drawLine(QPointF(8, 9), QPointF(32, 9));
  return img;
}

QImage calendarIcon() {
  QImage img = blank(32, 32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF page(2, 4, 28, 26);
  p.setPen(QPen(QColor(70, 70, 70), 1.2));
  p.setBrush(Qt::white);
  p.drawRoundedRect(page, 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(196, 40, 40));
  QPainterPath top;
  top.addRoundedRect(QRectF(2, 4, 28, 8), 3, 3);
  p.drawPath(top);
  p.setBrush(QColor(70, 70, 70));
  p.drawRoundedRect(QRectF(8, 1, 3, 6), 1, 1);
  p.drawRoundedRect(QRectF(21, 1, 3, 6), 1, 1);
  p.setBrush(QColor(120, 120, 120));
  // The last cell starts at x 24, y 25 and ends at 27.5, 28, inside the page, which ends at 30
  // both ways.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) p.drawRect(QRectF(6 + col * 6, 15 + row * 5, 3.5, 3));
  return img;
}

// The product's mark: a rounded tile with a ledger of bars rising to the right.
void drawMark(QPainter& p, const QRectF& r) {
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient tile(r.topLeft(), r.bottomRight());
  tile.setColorAt(0, QColor(20, 120, 130));
  tile.setColorAt(1, QColor(10, 70, 96));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(r, r.width() * 0.18, r.height() * 0.18);
  // Sizes are fractions of the tile. For the 200-pixel tile at x 44, bars are 28 wide with gaps of
  // 14, starting at 82, 124 and 166; they stand on y 184 when the tile's top is 20.
  const double bw = r.width() * 0.14, gap = r.width() * 0.07;
  const double base = r.bottom() - r.height() * 0.18;
  const double heights[] = {0.25, 0.42, 0.58};
  double x = r.left() + r.width() * 0.19;
  p.setBrush(QColor(177, 251, 248));
  for (double hgt : heights) {
    p.drawRect(QRectF(x, base - r.height() * hgt, bw, r.height() * hgt));
    x += bw + gap;
  }
  // The line keeps at least one pixel of width: at 16 pixels the fraction gives 0.72, which is
  // raised to 1. Drawn last, it passes over the tallest bar.
  p.setPen(QPen(QColor(255, 214, 90), std::max(1.0, r.width() * 0.045), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(r.left() + r.width() * 0.16, r.top() + r.height() * 0.28),
             QPointF(r.right() - r.width() * 0.16, r.top() + r.height() * 0.28));
}

QImage productLogo() {
  QImage img = blank(289, 297);
  QPainter p(&img);
  drawMark(p, QRectF(44, 20, 200, 200));
  QFont f("DejaVu Sans");
  f.setPixelSize(40);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(10, 70, 96));
  p.drawText(QRectF(0, 226, 289, 50), Qt::AlignCenter, "Tallymar");
  return img;
}

QImage makerLogo() {
  QImage img(98, 79, QImage::Format_RGB32);  // stored as JPEG: no transparency
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(232, 120, 40));
  p.drawEllipse(QRectF(34, 6, 30, 30));
  // A white disc on the same centre, (49, 21), turns the orange one into a ring 8 pixels thick.
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(42, 14, 14, 14));
  QFont f("DejaVu Sans");
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(50, 50, 60));
  p.drawText(QRectF(0, 40, 98, 18), Qt::AlignCenter, "Orvenic");
  f.setBold(false);
  f.setPixelSize(10);
  p.setFont(f);
  p.drawText(QRectF(0, 58, 98, 16), Qt::AlignCenter, "Software");
  return img;
}

}  // namespace

std::vector<Picture> DrawAllPictures() {
  return {
      {"LogoPelterix300.png", productLogo()},
      {"OrvenicLogo.jpg", makerLogo()},
      {"filter.png", filterIcon()},
      {"Netherlands_flat.png", bands(QColor(174, 28, 40), Qt::white, QColor(33, 70, 139), false)},
      {"United-Kingdom_flat.png", unionFlag()},
      {"Germany_flat.png", bands(Qt::black, QColor(221, 0, 0), QColor(255, 206, 0), false)},
      {"France_flat.png", bands(QColor(0, 35, 149), Qt::white, QColor(237, 41, 57), true)},
      {"date1.png", calendarIcon()},
  };
}

QIcon ApplicationIcon() {
  QIcon icon;
  // The mark is drawn anew for each size rather than scaled down, so the minimum line width
  // applies to the small ones.
  for (int size : {16, 32, 48, 256}) {
    QImage img = blank(size, size);
    QPainter p(&img);
    drawMark(p, QRectF(0, 0, size, size));
    // The painter must let go of the image before its pixels are converted.
    p.end();
    icon.addPixmap(QPixmap::fromImage(img));
  }
  return icon;
}

}  // namespace tallymar::gui
