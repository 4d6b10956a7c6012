#include "window_font.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace corvalis {

namespace {

// Debian ships a Tahoma-compatible face with Wine's fonts, outside the
// folders fontconfig searches; load it for this process when found.
bool loadTahoma() {
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) return true;
  for (const char* file :
       {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/fonts/truetype/wine/tahoma.ttf"}) {
    if (QFontDatabase::addApplicationFont(QString::fromUtf8(file)) >= 0) return true;
  }
  return false;
}

}  // namespace

QFont windowFont(int pixelHeight) {
  static const bool tahomaLoaded = loadTahoma();
  static_cast<void>(tahomaLoaded);
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  return font;
}

}  // namespace corvalis
