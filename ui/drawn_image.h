// The window's own pictures as ui/tools/draw_images.cpp stores them: width and height, then the
// pixels. Taking them needs no image reader, so start-up loads no image format plugin.
#pragma once

#include <QImage>
#include <QString>

namespace ui {

// The picture in the resource at path; a null image when it is missing or malformed.
QImage DrawnImage(const QString& path);

}  // namespace ui
