/*
 * Supplies the parts from which the small dialogs are put together: texts by number, captions that
 * fall back on what is already set, controls made with a name and a fixed rectangle, and a dialog
 * frame. Placement finds the main window and passes its geometry to the centring rule. A dialog
 * needs its final size before it is placed, as its width and height enter that calculation.
 */
#include "gui/options/dialog_kit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "gui/escape_key.h"
#include "store/program/modules.h"

namespace tallymar::gui {

QString uiText(int number) { return QString::fromStdString(RIVIruFUNCT::Tekst(number)); }

void setCaption(QLabel* label, int number) {
  if (const QString t = uiText(number); !t.isEmpty()) label->setText(t);
}

void setCaption(QPushButton* button, int number) {
  if (const QString t = uiText(number); !t.isEmpty()) button->setText(t);
}

QString shownText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  return shown;
}

QWidget* mainWindowOf(QWidget* from) {
  // Starts at `from` itself and climbs; a null `from` skips this and goes straight to the
  // top-level windows.
  for (QWidget* w = from; w; w = w->parentWidget())
    if (w->objectName() == "Hoofdscherm") return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "Hoofdscherm") return w;
  return from;
}

void placeOverMainWindow(QWidget* window, QWidget* from, tallymar::options::NegativeEdge negative) {
  QWidget* main = mainWindowOf(from);
  // Null only when `from` is null and no main window exists; the window then stays where it is.
  if (!main) return;
  const QRect m = main->geometry();
  const auto at = tallymar::options::CentreOverMainWindow(m.x(), m.y(), m.width(), m.height(), window->width(),
                                                          window->height(), negative);
  window->setGeometry(QRect(static_cast<int>(at.left), static_cast<int>(at.top), window->width(), window->height()));
}

QPushButton* plainButton(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setGeometry(geometry);
  // Qt makes a push button inside a dialog auto-default, and Return would then press it.
  b->setAutoDefault(false);
  b->setDefault(false);
  return b;
}

SmallDialog::SmallDialog(QWidget* parent, const char* name, int width, int height, bool closeBox) : QDialog(parent) {
  setObjectName(name);
  // CustomizeWindowHint turns off Qt's default title-bar hints, so only those named here are
  // requested.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (closeBox) flags |= Qt::WindowCloseButtonHint;
  setWindowFlags(flags);
  setModal(true);
  setFixedSize(width, height);
  KeepOpenOnEscape(this);
}

QPushButton* SmallDialog::button(const char* name, const QString& caption, QRect geometry) {
  return plainButton(this, name, caption, geometry);
}

QLabel* SmallDialog::label(const char* name, const QString& caption, QRect geometry, bool wrap) {
  auto* l = new QLabel(caption, this);
  l->setObjectName(name);
  l->setGeometry(geometry);
  l->setWordWrap(wrap);
  // A label centres its text vertically by default; wrapped text has to start at the top.
  if (wrap) l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

QRadioButton* SmallDialog::radio(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
  auto* r = new QRadioButton(caption, parent);
  r->setObjectName(name);
  r->setGeometry(geometry);
  return r;
}

}  // namespace tallymar::gui
