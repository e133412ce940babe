/*
 * Wraps the application's style in a proxy that lets the base style paint first and then, on a
 * dark window only, adds a thin outline to check box and radio button indicators.
 */
#include "gui/dark_indicators.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOption>

namespace tallymar::gui {

namespace {

class ContrastingIndicators : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) return;
    const QPalette& palette = option->palette;
    // Lightness runs from 0 to 255, so a window colour of 128 or more counts as light and keeps
    // the base drawing alone.
    if (palette.color(QPalette::Window).lightness() >= 128) return;
    QColor ring =
        palette.color(option->state & State_Enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    ring.setAlpha(190);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ring, 1));
    painter->setBrush(Qt::NoBrush);
    // The one-pixel pen is centred on this edge: inset by 1.5, it covers the second pixel from the
    // border and stays inside the indicator.
    const QRectF r = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
    if (element == PE_IndicatorRadioButton) {
      painter->drawEllipse(r);
    } else {
      painter->drawRoundedRect(r, 1.5, 1.5);
    }
    painter->restore();
  }
};

}  // namespace

void UseContrastingIndicators() {
  if (dynamic_cast<ContrastingIndicators*>(QApplication::style())) return;
  // Copied before the switch, since setStyle can bring in the new style's own palette; the copy is
  // put back afterwards.
  const QPalette palette = QApplication::palette();
  QApplication::setStyle(new ContrastingIndicators(QApplication::style()->name()));
  QApplication::setPalette(palette);
}

}  // namespace tallymar::gui
