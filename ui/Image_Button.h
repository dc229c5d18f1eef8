#pragma once
// A picture control with a list of same-size pictures: 0 normal, 1 pointer over, 2 pressed.
// Which picture shows on which pointer event is the button's scheme; the click is a signal.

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

  private:
    void Apply(int scheme_index);

    QList<QPixmap> List;
    int Shown = -1;
    bool Left_Pressed = false;
};

} // namespace talvo
