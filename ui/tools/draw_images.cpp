// Draws the updater's own pictures at build time: the product's wordmark for the progress panel
// and the 48 x 48 window icon. Lines only, no fonts, so the result is the same on every machine.
// Written as the window holds them (ui/drawn_image.h), so that showing them decodes nothing.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdint>
#include <cstdio>

namespace {

const QColor kBrand(0x1e, 0x6f, 0xd9);

// Width and height as 32-bit little-endian numbers, then the rows of 32-bit ARGB pixels.
bool Save(const QImage& drawn, const char* file) {
  const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
  QByteArray bytes;
  for (const int number : {image.width(), image.height()}) {
    for (int shift = 0; shift < 32; shift += 8) bytes.append(static_cast<char>((number >> shift) & 0xff));
  }
  for (int y = 0; y < image.height(); ++y)
    bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), std::int64_t{4} * image.width());
  QFile out(QString::fromLocal8Bit(file));
  return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// Each letter of "ZARVO" as strokes in a 100 x 140 cell.
QPainterPath Wordmark() {
  QPainterPath path;
  auto polyline = [&path](std::initializer_list<QPointF> points, qreal dx) {
    auto it = points.begin();
    path.moveTo(it->x() + dx, it->y());
    for (++it; it != points.end(); ++it) path.lineTo(it->x() + dx, it->y());
  };
  const qreal cell = 130;
  polyline({{0, 0}, {100, 0}, {0, 140}, {100, 140}}, 0 * cell);
  polyline({{0, 140}, {50, 0}, {100, 140}}, 1 * cell);
  polyline({{20, 88}, {80, 88}}, 1 * cell);
  polyline({{0, 140}, {0, 0}, {68, 0}, {96, 22}, {96, 48}, {68, 70}, {0, 70}}, 2 * cell);
  polyline({{48, 70}, {100, 140}}, 2 * cell);
  polyline({{0, 0}, {50, 140}, {100, 0}}, 3 * cell);
  path.addEllipse(QRectF(4 * cell, 0, 100, 140));
  return path;
}

// Drawn on a 1000 x 300 design grid into twice the 147 x 42 the window shows: sharp on a 2x
// screen, yet small enough that decoding and scaling it costs little at start-up.
bool DrawLogo(const char* file) {
  constexpr int kWidth = 2 * 147, kHeight = 2 * 42;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(kWidth / 1000.0, kHeight / 300.0);
  painter.translate(90, 60);
  painter.setPen(QPen(kBrand, 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(Wordmark());
  painter.setPen(QPen(kBrand.lighter(150), 10, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(0, 200), QPointF(630, 200));
  painter.end();
  return Save(image, file);
}

bool DrawIcon(const char* file) {
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kBrand);
  painter.drawRoundedRect(QRectF(1, 1, 46, 46), 9, 9);
  painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF z[] = {{14, 13}, {34, 13}, {14, 35}, {34, 35}};
  painter.drawPolyline(z, 4);
  painter.end();
  return Save(image, file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: draw_images LOGO ICON\n");
    return 2;
  }
  return DrawLogo(argv[1]) && DrawIcon(argv[2]) ? 0 : 1;
}
