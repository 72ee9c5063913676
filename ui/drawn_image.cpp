// See drawn_image.h.
#include "ui/drawn_image.h"

#include <QByteArray>
#include <QResource>
#include <cstdint>
#include <cstring>

namespace ui {
namespace {

// Turns a resource of two little-endian sizes and 4-byte pixels into an image, refusing one whose
// length disagrees with its header.
constexpr qsizetype kHeader = 8;

int LittleEndian32(const QByteArray& bytes, qsizetype at) {
  std::uint32_t value = 0;
  // Highest byte first: 10 01 00 00 in hex gives 0x110, 272.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return static_cast<int>(value);
}

}  // namespace

QImage DrawnImage(const QString& path) {
  const QByteArray bytes = QResource(path).uncompressedData();
  if (bytes.size() < kHeader) return {};
  const int width = LittleEndian32(bytes, 0), height = LittleEndian32(bytes, 4);
  const qsizetype row = qsizetype{4} * width, pixels = bytes.size() - kHeader;
  // The sign tests come first so that row is nonzero when divided by; 16 by 16 needs exactly 1024
  // pixel bytes.
  if (width <= 0 || height <= 0 || pixels % row != 0 || pixels / row != height) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), bytes.constData() + kHeader + row * y, row);
  return image;
}

}  // namespace ui
