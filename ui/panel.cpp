// The panel's look; see panel.h.
#include "ui/panel.h"

#include <QPaintEvent>
#include <QPainter>

#include "ui/colour.h"

namespace ui {
namespace {

// One rectangle of 1-pixel lines: top and left in one colour, bottom and right in the other.
void Frame(QPainter& painter, const QRect& r, const QColor& top_left, const QColor& bottom_right) {
  painter.setPen(top_left);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(bottom_right);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void TPanel::Place(QWidget* child, int left, int top, int width, int height) {
  child->setGeometry(left + kClientEdge, top + kClientEdge, width, height);
}

void TPanel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QPalette& p = palette();
  painter.fillRect(event->rect(), ToQColor(display::kUpdaterWindow.background));
  // A control's repaint during the download (the percentage) lies inside the edge and bevels:
  // their clipped lines would cost more than the rest of that repaint.
  const int e = kEdgeAndBevels;
  if (rect().adjusted(e, e, -e, -e).contains(event->rect())) return;
  // The sunken client edge: shadow over dark shadow above and left, highlight and light below.
  Frame(painter, rect(), p.color(QPalette::Dark), p.color(QPalette::Light));
  Frame(painter, rect().adjusted(1, 1, -1, -1), p.color(QPalette::Shadow), p.color(QPalette::Midlight));
  // Outer and inner raised bevels, each one pixel, with no gap.
  Frame(painter, rect().adjusted(2, 2, -2, -2), p.color(QPalette::Light), p.color(QPalette::Dark));
  Frame(painter, rect().adjusted(3, 3, -3, -3), p.color(QPalette::Light), p.color(QPalette::Dark));
}

}  // namespace ui
