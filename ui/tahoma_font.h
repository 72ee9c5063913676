// The window's font family: Tahoma, as Debian's fonts-wine carries it (a free Tahoma with Tahoma's
// metrics), so the texts have their designed widths.
#pragma once

namespace ui {

// Makes fonts-wine's Tahoma and Tahoma Bold known to the toolkit when fontconfig does not list
// them (the package installs them outside fontconfig's folders). Without the files the toolkit
// substitutes a font, as it would for any missing family. Needs the application object.
void RegisterTahoma();

}  // namespace ui
