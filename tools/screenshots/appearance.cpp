// Every window of the program once more in the dark appearance ("dark_..."), and
// at a scale factor of 2 on the screen of the run ("scale2_...", only when the run
// has that scale: scripts/screenshots starts it a second time with
// QT_SCALE_FACTOR=2), where every window must fit the screen with nothing cut off.
#include <QApplication>
#include <QScreen>
#include <cstdio>

#include "shots.h"

namespace {

bool shootDark(const shots::Inputs& in) {
  // The palette a dark desktop hands the program before its first window opens.
  QApplication::setPalette(shots::darkPalette());
  return shots::shootEveryGroup(in, "dark_");
}

bool shootScale2(const shots::Inputs& in) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || screen->devicePixelRatio() < 2) {
    std::printf("scale2: skipped, the run is not at scale factor 2 (QT_SCALE_FACTOR=2)\n");
    return true;
  }
  return shots::shootEveryGroup(in, "scale2_");
}

const shots::Register dark("dark", shootDark);
const shots::Register scale2("scale2", shootScale2);

}  // namespace
