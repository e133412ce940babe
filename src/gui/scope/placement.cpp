/*
 * Computes a dialog's top-left corner from the main window's geometry, or (0, 0) without a main
 * window.
 */
#include "gui/scope/placement.h"

#include <QWidget>

namespace tallymar::gui {

QPoint centredOver(const QWidget* mainWindow, QSize size) {
  if (!mainWindow) return {0, 0};
  const QRect main = mainWindow->geometry();
  // A main window at 100, 1000 wide, puts a 550 wide dialog at 100 + 225 = 325.
  const int left = static_cast<int>(main.left() + (main.width() - size.width()) / 2.0);
  const int top = static_cast<int>(main.top() + (main.height() - size.height()) / 2.0);
  return {left < 0 ? 0 : left, top < 0 ? 0 : top};
}

}  // namespace tallymar::gui
