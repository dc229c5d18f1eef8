#pragma once
// A label that reports the pointer: the documentation link, the network tick, the slider track.

#include <QLabel>
#include <QPoint>

namespace talvo {

class Mouse_Label : public QLabel {
    Q_OBJECT
  public:
    explicit Mouse_Label(QWidget* parent);

  signals:
    // Left button pressed and released over the label.
    void Clicked();
    // Any button; positions are in the label's own coordinates.
    void Mouse_Down(QPoint position);
    void Mouse_Move(QPoint position);
    void Mouse_Up(QPoint position);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    bool Left_Pressed = false;
};

// The invisible strip over a window's title bar that drags the window, with any mouse button,
// anywhere, also partly off the screen.
class Title_Drag_Area : public QLabel {
    Q_OBJECT
  public:
    explicit Title_Drag_Area(QWidget* parent);

    bool Title_Drag_Active = false;
    int Title_Drag_X = 0;
    int Title_Drag_Y = 0;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace talvo
