/*
 * Turns pointer and keyboard events into picture changes and click signals. The handlers take a
 * picture number from the scheme and pass it to Apply, which adds the offset and hands the sum to
 * Show_Picture. Left_Pressed carries a mouse press over to its release, and Key_Held does the same
 * for a key. A separate flag remembers whether the focus came from the keyboard, and painting
 * draws the ring from it.
 */
#include "ui/Image_Button.h"

#include <algorithm>

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/Accessibility.h"
#include "ui/Shell.h"

namespace talvo {

Image_Button::Image_Button(QWidget* parent, const QList<QPixmap>& pictures, Picture_Scheme scheme)
    : QLabel(parent), Scheme(scheme), List(pictures) {
    setTextFormat(Qt::PlainText);
    // Tab only: a mouse click leaves the keyboard focus where it was, so pointer use looks as before.
    setFocusPolicy(Qt::TabFocus);
    Install_Accessibility();
    Show_Picture(0);
}

bool Is_Press_Key(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

void Paint_Focus_Mark(QWidget* control, const QRect& area) {
    QPainter painter(control);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Colour_Highlight, 1.0));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inward centres the 1 pixel pen on whole pixels. A 13 by 13 button gets a 12 by
    // 12 ring with radius 12 / 4 = 3; larger ones stay at 3.
    const QRectF ring = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(3.0, std::min(ring.width(), ring.height()) / 4.0);
    painter.drawRoundedRect(ring, radius, radius);
}

bool Focus_Mark_After(bool focus_in, Qt::FocusReason reason, bool showing) {
    if (reason == Qt::ActiveWindowFocusReason)
        return showing;
    return focus_in && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                        reason == Qt::ShortcutFocusReason);
}

void Image_Button::Press() {
    emit Clicked();
}

void Image_Button::Set_Checked(bool checked) {
    if (Is_Checked == checked)
        return;
    Is_Checked = checked;
    if (Check_Box && QAccessible::isActive()) {
        // This marks which flag changed, not its new value, so Is_Checked has to be set before the
        // event goes out.
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void Image_Button::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is let through because the keypad's Enter carries it; combinations with
    // Shift, Ctrl or Alt go to the base class.
    if (!Is_Press_Key(event->key()) || event->modifiers() & ~Qt::KeypadModifier) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || Key_Held != 0)
        return;
    Key_Held = event->key();
    Apply(Scheme.Down);
}

void Image_Button::keyReleaseEvent(QKeyEvent* event) {
    // A key that went down in another control and comes up here does not match Key_Held, so it
    // clicks nothing.
    if (event->key() != Key_Held || event->isAutoRepeat()) {
        QLabel::keyReleaseEvent(event);
        return;
    }
    Key_Held = 0;
    Show_Pointer_Picture();
    event->accept();
    // Last: the click may hide this window or end the program.
    emit Clicked();
}

void Image_Button::focusInEvent(QFocusEvent* event) {
    Focus_Mark = Focus_Mark_After(true, event->reason(), Focus_Mark);
    QLabel::focusInEvent(event);
    update();
}

void Image_Button::focusOutEvent(QFocusEvent* event) {
    // A key held while the focus leaves presses nothing, and its pressed picture goes.
    if (Key_Held != 0)
        Show_Pointer_Picture();
    Key_Held = 0;
    Focus_Mark = Focus_Mark_After(false, event->reason(), Focus_Mark);
    QLabel::focusOutEvent(event);
    update();
}

void Image_Button::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (hasFocus() && Focus_Mark)
        Paint_Focus_Mark(this, rect());
}

void Image_Button::Set_Pictures(const QList<QPixmap>& pictures) {
    // Shown already includes the offset, so it is reused as it stands; -1, nothing shown yet,
    // becomes picture 0.
    List = pictures;
    const int shown = Shown < 0 ? 0 : Shown;
    Shown = -1;
    Show_Picture(shown);
}

void Image_Button::Show_Picture(int index) {
    if (index < 0)
        return;
    // Stored even when the list is too short, so a longer list given later shows this picture.
    Shown = index;
    if (index < List.size())
        setPixmap(List[index]);
}

void Image_Button::Apply(int scheme_index) {
    // None is tested before the offset is added: with offset 3 it would otherwise become picture
    // 2.
    if (scheme_index != Picture_Scheme::None)
        Show_Picture(scheme_index + Picture_Offset);
}

void Image_Button::Show_Pointer_Picture() {
    Apply(Pointer_Over ? Scheme.Up : Scheme.Leave);
}

void Image_Button::enterEvent(QEnterEvent* event) {
    Pointer_Over = true;
    Apply(Scheme.Enter);
    emit Mouse_Entered();
    QLabel::enterEvent(event);
}

void Image_Button::leaveEvent(QEvent* event) {
    Pointer_Over = false;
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
    // A release follows the double click too; clearing the flag keeps that release from clicking
    // again.
    Left_Pressed = false;
    Apply(Scheme.Down);
    emit Mouse_Down();
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit Double_Clicked();
}

void Image_Button::mouseReleaseEvent(QMouseEvent* event) {
    // Worked out before the flag is cleared below; a release outside the button is no click.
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
