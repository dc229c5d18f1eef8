#pragma once
// The tool slider's invisible track: the mouse as a Mouse_Label, and the keys that move the list
// (arrows, Page Up/Down, Home, End) while it has the keyboard focus, which it marks around the thumb.

#include <QPointer>

#include "tools/Tool_List.h"
#include "ui/Mouse_Label.h"

namespace talvo {

class Slider_Track : public Mouse_Label {
    Q_OBJECT
  public:
    explicit Slider_Track(QWidget* parent);

    // The thumb the focus mark goes around; a sibling in the same window.
    void Set_Thumb(QWidget* thumb) { Thumb = thumb; }

    // The slider key for a key with no modifiers; false for any other key.
    static bool Slider_Key_For(int key, Tool_Slider_Key& slider_key);

  signals:
    void Key_Pressed(talvo::Tool_Slider_Key key);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<QWidget> Thumb;
    bool Focus_Mark = false;
};

} // namespace talvo
