#include "ui/Image_Button.h"

#include <QMouseEvent>

namespace talvo {

Image_Button::Image_Button(QWidget* parent, const QList<QPixmap>& pictures, Picture_Scheme scheme)
    : QLabel(parent), Scheme(scheme), List(pictures) {
    setTextFormat(Qt::PlainText);
    Show_Picture(0);
}

void Image_Button::Set_Pictures(const QList<QPixmap>& pictures) {
    List = pictures;
    const int shown = Shown < 0 ? 0 : Shown;
    Shown = -1;
    Show_Picture(shown);
}

void Image_Button::Show_Picture(int index) {
    if (index < 0)
        return;
    Shown = index;
    if (index < List.size())
        setPixmap(List[index]);
}

void Image_Button::Apply(int scheme_index) {
    if (scheme_index != Picture_Scheme::None)
        Show_Picture(scheme_index + Picture_Offset);
}

void Image_Button::enterEvent(QEnterEvent* event) {
    Apply(Scheme.Enter);
    emit Mouse_Entered();
    QLabel::enterEvent(event);
}

void Image_Button::leaveEvent(QEvent* event) {
    Apply(Scheme.Leave);
    emit Mouse_Left();
    QLabel::leaveEvent(event);
}

void Image_Button::mousePressEvent(QMouseEvent* event) {
    Left_Pressed = event->button() == Qt::LeftButton;
    Apply(Scheme.Down);
    emit Mouse_Down();
    event->accept();
}

void Image_Button::mouseDoubleClickEvent(QMouseEvent* event) {
    Left_Pressed = false;
    Apply(Scheme.Down);
    emit Mouse_Down();
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit Double_Clicked();
}

void Image_Button::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        Left_Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        Left_Pressed = false;
    Apply(Scheme.Up);
    emit Mouse_Up();
    event->accept();
    // Last: the click may hide this window or end the program.
    if (click)
        emit Clicked();
}

} // namespace talvo
