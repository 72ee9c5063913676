// A white panel with a sunken client edge and two raised 1-pixel bevels inside it. Children are
// placed from the corner inside the edge, as the layout's coordinates mean it.
#pragma once

#include <QWidget>

namespace ui {

class TPanel : public QWidget {
  Q_OBJECT

 public:
  // Width of the sunken client edge; the client area starts inside it.
  static constexpr int kClientEdge = 2;

  explicit TPanel(QWidget* parent);
  // Places child at (left, top) of the client area with the given size.
  void Place(QWidget* child, int left, int top, int width, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The client edge and the two bevels inside it, in pixels from the panel's border.
  static constexpr int kEdgeAndBevels = kClientEdge + 2;
};

}  // namespace ui
