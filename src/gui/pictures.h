#pragma once
// The pictures the windows show, each loaded from the resources folder on first
// use and kept for the rest of the run. A picture that cannot be loaded is not
// kept, so a later call tries again; the caller then gets a null pixmap.
#include <QPixmap>
#include <QString>

namespace tallymar::gui {

QPixmap LogoPelterix300();
QPixmap MakerLogo();
QPixmap FilterIcon();
QPixmap Netherlands_flat();
QPixmap UnitedKingdom_flat();
QPixmap Germany_flat();
QPixmap France_flat();
QPixmap date1();

// The picture kept for `fileName` in the resources folder, loading it when needed.
QPixmap PictureFile(const QString& fileName);

// Forgets every kept picture (tests start from a clean run).
void ForgetPictures();

}  // namespace tallymar::gui
