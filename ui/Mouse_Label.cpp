#include "ui/Mouse_Label.h"

#include <QMouseEvent>

namespace talvo {

Mouse_Label::Mouse_Label(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void Mouse_Label::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Left_Pressed = true;
    emit Mouse_Down(event->position().toPoint());
    event->accept();
}

void Mouse_Label::mouseMoveEvent(QMouseEvent* event) {
    emit Mouse_Move(event->position().toPoint());
    event->accept();
}

void Mouse_Label::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const bool click = Left_Pressed && event->button() == Qt::LeftButton && rect().contains(position);
    if (event->button() == Qt::LeftButton)
        Left_Pressed = false;
    emit Mouse_Up(position);
    event->accept();
    if (click)
        emit Clicked();
}

void Mouse_Label::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press for the slider track, but not the start of a
    // second click: a link opens once.
    Left_Pressed = false;
    emit Mouse_Down(event->position().toPoint());
    event->accept();
}

Title_Drag_Area::Title_Drag_Area(QWidget* parent) : QLabel(parent) {
    // Invisible: no caption, no fill; it only catches the pointer.
    setTextFormat(Qt::PlainText);
    setText(QString());
    setAutoFillBackground(false);
}

void Title_Drag_Area::mousePressEvent(QMouseEvent* event) {
    Title_Drag_Active = true;
    const QPoint position = event->position().toPoint();
    Title_Drag_X = position.x();
    Title_Drag_Y = position.y();
    event->accept();
}

void Title_Drag_Area::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!Title_Drag_Active)
        return;
    // The strip moves with the window, so the grabbed point stays under the pointer.
    const QPoint position = event->position().toPoint();
    QWidget* frame = window();
    frame->move(frame->x() + position.x() - Title_Drag_X, frame->y() + position.y() - Title_Drag_Y);
}

void Title_Drag_Area::mouseReleaseEvent(QMouseEvent* event) {
    Title_Drag_Active = false;
    event->accept();
}

} // namespace talvo
