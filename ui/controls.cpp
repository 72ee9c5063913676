// The window's small controls; see controls.h.
#include "ui/controls.h"

#include <QFocusEvent>
#include <QPainter>

namespace ui {

TLabel::TLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void TLabel::SetCaption(const QString& text) {
  setText(text);
  resize(sizeHint());
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

void TEdit::focusInEvent(QFocusEvent* event) {
  const bool had_selection = hasSelectedText();
  QLineEdit::focusInEvent(event);
  // The toolkit selects everything when Tab brings the focus; this box keeps the caret instead.
  if (!had_selection) deselect();
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), picture_);
}

}  // namespace ui
