#include "gui/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPalette>
#include <QProcess>
#include <QUrl>

namespace tallymar::gui {

bool Desktop::darkAppearance() const { return QApplication::palette().color(QPalette::Window).lightness() < 128; }

bool Desktop::confirm(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok | QMessageBox::Cancel, parent);
  // The questions ask before something is thrown away: Return and Escape both keep it.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

void Desktop::message(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
  box.exec();
}

bool Desktop::openUrl(const QString& link) {
  // xdg-open gets the link byte for byte; Qt's own opener would re-encode it first.
  if (QProcess::startDetached("xdg-open", {link})) return true;
  return QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

}  // namespace tallymar::gui
