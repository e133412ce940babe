// Writes our drawings of the program's pictures into the given folder (the build's
// resources folder). Needs no display: it runs on the offscreen platform.
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#include "gui/drawings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures FOLDER\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (const auto& picture : tallymar::gui::DrawAllPictures()) {
    const QString path = folder + "/" + picture.fileName;
    if (!picture.image.save(path, nullptr, 95)) {
      std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
