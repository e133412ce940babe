#pragma once
// Our own drawings of the program's pictures: the four language flags, the filter
// and calendar icons, the product and maker logos and the application icon. The
// build writes them as image files into the resources folder (tools/make_pictures);
// the application icon is drawn at run time, so the program file carries it.
#include <QIcon>
#include <QImage>
#include <QString>
#include <vector>

namespace tallymar::gui {

struct Picture {
  QString fileName;  // in the resources folder
  QImage image;
};

// Every picture file the program loads, drawn afresh.
std::vector<Picture> DrawAllPictures();

// The program's icon at 16, 32, 48 and 256 pixels.
QIcon ApplicationIcon();

}  // namespace tallymar::gui
