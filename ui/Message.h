#pragma once
// The message popup: borderless, on top, never modal. Whoever has something to say puts the text
// in and carries on; OK hides the window.

#include <QLabel>
#include <QWidget>

#include "ui/Image_Button.h"
#include "ui/Shell.h"

namespace talvo {

class TfrmMessage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Window_Width = 303;
    static constexpr int Window_Height = 143;

    explicit TfrmMessage(Shell_Context& shell);

    // Replaces the text; shows the window when it is hidden (a visible one keeps its place).
    void Show_Message(const QString& text);

    // Where the popup goes: centred on the main window, whether or not that is visible.
    static QPoint Centred_On(const QRect& main_window);

    QLabel* Img_Message_Window;
    QLabel* lbl_Message;
    Image_Button* Img_Button_OK;

  public slots:
    void Img_Button_OKClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FormShow();

    Shell_Context& Shell;
};

} // namespace talvo
