/*
 * Turns key presses into slider steps and draws the focus mark, leaving the mouse to Mouse_Label.
 * A recognised key goes out as Key_Pressed; this class does not move the list or the thumb itself.
 * The focus events set Focus_Mark from the reason for the change, and painting reads it.
 */
#include "ui/Slider_Track.h"

#include <QKeyEvent>

#include "ui/Accessibility.h"
#include "ui/Image_Button.h"

namespace talvo {

Slider_Track::Slider_Track(QWidget* parent) : Mouse_Label(parent) {
    setFocusPolicy(Qt::TabFocus);
    Install_Accessibility();
}

// On false, slider_key is left as it was.
bool Slider_Track::Slider_Key_For(int key, Tool_Slider_Key& slider_key) {
    switch (key) {
    case Qt::Key_Up:
        slider_key = Tool_Slider_Key::Row_Up;
        return true;
    case Qt::Key_Down:
        slider_key = Tool_Slider_Key::Row_Down;
        return true;
    case Qt::Key_PageUp:
        slider_key = Tool_Slider_Key::Page_Up;
        return true;
    case Qt::Key_PageDown:
        slider_key = Tool_Slider_Key::Page_Down;
        return true;
    case Qt::Key_Home:
        slider_key = Tool_Slider_Key::Home;
        return true;
    case Qt::Key_End:
        slider_key = Tool_Slider_Key::End;
        return true;
    default:
        return false;
    }
}

void Slider_Track::keyPressEvent(QKeyEvent* event) {
    Tool_Slider_Key key{};
    // The keypad flag is ignored so that arrows on the numeric keypad work too. Shift+Up, for
    // example, goes on to the base class.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !Slider_Key_For(event->key(), key)) {
        Mouse_Label::keyPressEvent(event);
        return;
    }
    event->accept();
    emit Key_Pressed(key);
    // Comes after the signal, so that the mark is redrawn around the thumb where a directly
    // connected slot has put it.
    update();
}

void Slider_Track::focusInEvent(QFocusEvent* event) {
    Focus_Mark = Focus_Mark_After(true, event->reason(), Focus_Mark);
    Mouse_Label::focusInEvent(event);
    update();
}

void Slider_Track::focusOutEvent(QFocusEvent* event) {
    Focus_Mark = Focus_Mark_After(false, event->reason(), Focus_Mark);
    Mouse_Label::focusOutEvent(event);
    update();
}

void Slider_Track::paintEvent(QPaintEvent* event) {
    Mouse_Label::paintEvent(event);
    if (!hasFocus() || !Focus_Mark)
        return;
    // Around the thumb, which lies under this track: the part of the slider that moves.
    QRect area = rect();
    // Both positions are relative to the shared parent, so subtracting the track's own gives track
    // coordinates. A thumb at x 100, 20 wide, over a track at x 95 gives a mark at x 3, 24 wide,
    // cut to the track's edges. Without a thumb the whole track is marked.
    if (Thumb)
        area = QRect(Thumb->x() - x() - 2, Thumb->y() - y() - 1, Thumb->width() + 4, Thumb->height() + 2)
                   .intersected(rect());
    Paint_Focus_Mark(this, area);
}

} // namespace talvo
