// See tahoma_font.h.
#include "ui/tahoma_font.h"

#include <QFontDatabase>
#include <QString>

namespace ui {
namespace {

// Where fonts-wine installs them.
constexpr const char* kTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                        "/usr/share/wine/fonts/tahomabd.ttf"};

}  // namespace

void RegisterTahoma() {
  // The check is by family name, so a Tahoma already listed is kept, and once the files have
  // loaded a second call does not add them again.
  if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) return;
  for (const char* file : kTahomaFiles) QFontDatabase::addApplicationFont(QString::fromLatin1(file));
}

}  // namespace ui
