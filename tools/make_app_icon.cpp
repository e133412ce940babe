// Writes the program's icon as one PNG file of the given size (for the desktop's
// icon theme). Needs no display: it runs on the offscreen platform.
#include <QGuiApplication>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "gui/drawings.h"

int main(int argc, char** argv) {
  int size = 0;
  if (argc != 3 || std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), size).ec != std::errc() || size <= 0) {
    std::fprintf(stderr, "usage: make_app_icon FILE.png SIZE\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  const QPixmap icon = tallymar::gui::ApplicationIcon().pixmap(size, size);
  if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "make_app_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
