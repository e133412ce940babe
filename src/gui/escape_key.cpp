#include "gui/escape_key.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace tallymar::gui {

namespace {

// Takes every Escape that reaches its window. A control that answers Escape itself
// (an open popup list) has had it first; what it passes on ends here.
class EscapeKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      event->accept();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void KeepOpenOnEscape(QWidget* window) { window->installEventFilter(new EscapeKeeper(window)); }

}  // namespace tallymar::gui
