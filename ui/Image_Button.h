#pragma once
// A picture control with a list of same-size pictures: 0 normal, 1 pointer over, 2 pressed.
// Which picture shows on which pointer event is the button's scheme; the click is a signal.
// Tab reaches it, Space or Enter press it (the pressed picture, then the one for where the pointer
// is: over the button or not), and a thin ring in the skin's highlight colour marks it while it has
// the keyboard focus.

#include <QLabel>
#include <QList>
#include <QPixmap>

namespace talvo {

struct Picture_Scheme {
    static constexpr int None = -1; // no handler: the picture does not change
    int Enter = 1;
    int Leave = 0;
    int Down = 2;
    int Up = 1;
};

class Image_Button : public QLabel {
    Q_OBJECT
  public:
    Image_Button(QWidget* parent, const QList<QPixmap>& pictures, Picture_Scheme scheme);

    // Shows picture index + Picture_Offset; an index outside the list leaves the picture as it is.
    void Show_Picture(int index);
    int Shown_Picture() const { return Shown; }

    void Set_Pictures(const QList<QPixmap>& pictures);
    const QList<QPixmap>& Pictures() const { return List; }

    // The click as the keyboard or an assistive tool gives it.
    void Press();

    // A button that shows an on/off state (the network tick) is told so; screen readers then see
    // a check box with that state.
    void Set_Check_Box(bool is_check_box) { Check_Box = is_check_box; }
    bool Is_Check_Box() const { return Check_Box; }
    void Set_Checked(bool checked);
    bool Checked() const { return Is_Checked; }

    Picture_Scheme Scheme;
    // Added to every picture of the scheme; the tools button uses 3 while its panel is open.
    int Picture_Offset = 0;

  signals:
    // Left button pressed and released over the button.
    void Clicked();
    // The second press of a double click: the pictures change as for a press, but it is not
    // a second click (a double click acts once).
    void Double_Clicked();
    void Mouse_Entered();
    void Mouse_Left();
    void Mouse_Down();
    void Mouse_Up();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void Apply(int scheme_index);
    // After a key press: the picture for where the pointer really is, which after a press from
    // the keyboard is often elsewhere.
    void Show_Pointer_Picture();

    QList<QPixmap> List;
    int Shown = -1;
    bool Left_Pressed = false;
    bool Pointer_Over = false; // between the pointer's enter and leave
    int Key_Held = 0;          // the key that went down on this button and has not come up
    bool Focus_Mark = false;
    bool Check_Box = false;
    bool Is_Checked = false;
};

// Space, Enter and the keypad's Enter press a button.
bool Is_Press_Key(int key);

// The focus mark of the skin: a thin rounded ring in the highlight colour, just inside the control.
void Paint_Focus_Mark(QWidget* control, const QRect& area);

// Whether a control shows its focus mark after this focus change: only once the keyboard moved the
// focus there, so windows used with the mouse look exactly as drawn. A window that loses and
// regains activation keeps what it showed.
bool Focus_Mark_After(bool focus_in, Qt::FocusReason reason, bool showing);

} // namespace talvo
