#pragma once
// Where the scope dialogs open: centred over the main window's content area, a
// negative left or top becoming 0 (nothing moves them back at the right or bottom).
#include <QPoint>
#include <QSize>

class QWidget;

namespace tallymar::gui {

QPoint centredOver(const QWidget* mainWindow, QSize size);

}  // namespace tallymar::gui
