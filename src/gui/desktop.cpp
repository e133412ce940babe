#include "gui/desktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>

namespace tallymar::gui {

bool Desktop::darkAppearance() const { return QApplication::palette().color(QPalette::Window).lightness() < 128; }

bool Desktop::confirm(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok | QMessageBox::Cancel, parent);
  return box.exec() == QMessageBox::Ok;
}

void Desktop::message(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace tallymar::gui
