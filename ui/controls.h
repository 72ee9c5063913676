// The window's small controls: a label that sizes itself to its text, the read-only address box
// and the stretched picture.
#pragma once

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace ui {

// Grows and shrinks to its text from a fixed left edge.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent);
  void SetCaption(const QString& text);
};

// Read-only; the caret, selection and copying still work, and taking the focus selects nothing.
class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TEdit(QWidget* parent);

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

// A picture stretched to the control's bounds, its alpha blended over what lies beneath.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent);
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace ui
