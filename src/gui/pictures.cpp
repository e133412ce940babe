/*
 * Looks pictures up by file name in one shared table and reads the resources folder only when a
 * name is absent from it. The named functions below all go through that lookup.
 */
#include "gui/pictures.h"

#include <QHash>

#include "platform/paths.h"

namespace tallymar::gui {

namespace {
// The table is created at the first call, so no static initialisation order matters.
QHash<QString, QPixmap>& kept() {
  static QHash<QString, QPixmap> pictures;
  return pictures;
}
}  // namespace

QPixmap PictureFile(const QString& fileName) {
  auto it = kept().find(fileName);
  if (it != kept().end()) return it.value();
  const QString path = QString::fromStdString((tallymar::platform::resourcesFolder() / fileName.toStdString()).string());
  QPixmap picture;
  if (!picture.load(path)) return QPixmap();
  kept().insert(fileName, picture);
  return picture;
}

// Pixmaps already handed out stay valid, because QPixmap shares its data by reference count.
void ForgetPictures() { kept().clear(); }

QPixmap LogoPelterix300() { return PictureFile("LogoPelterix300.png"); }
QPixmap MakerLogo() { return PictureFile("OrvenicLogo.jpg"); }
QPixmap FilterIcon() { return PictureFile("filter.png"); }
QPixmap Netherlands_flat() { return PictureFile("Netherlands_flat.png"); }
QPixmap UnitedKingdom_flat() { return PictureFile("United-Kingdom_flat.png"); }
QPixmap Germany_flat() { return PictureFile("Germany_flat.png"); }
QPixmap France_flat() { return PictureFile("France_flat.png"); }
QPixmap date1() { return PictureFile("date1.png"); }

}  // namespace tallymar::gui
