#include "ui/Message.h"

#include "assets/Artwork.h"
#include <QKeyEvent>
#include <QShowEvent>

#include "ui/Main.h"

namespace talvo {

TfrmMessage::TfrmMessage(Shell_Context& shell)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), Shell(shell) {
    setWindowTitle(QString::fromLatin1(Program_Title));
    setFixedSize(Window_Width, Window_Height);

    Img_Message_Window = new QLabel(this);
    Img_Message_Window->setTextFormat(Qt::PlainText);
    Img_Message_Window->setPixmap(assets::Picture(QStringLiteral("Img_Message_Window")));
    Place(Img_Message_Window, 0, 0, Window_Width, Window_Height);

    lbl_Message = new QLabel(this);
    Style_Label(lbl_Message, Colour_Highlight, 15, Qt::AlignCenter);
    // Our own texts break their lines themselves; an operating-system reason may be longer.
    lbl_Message->setWordWrap(true);
    Place(lbl_Message, 11, 40, 280, 58);

    Img_Button_OK = new Image_Button(this, assets::Picture_List(QStringLiteral("ImageList_OK_Button")), {});
    Place(Img_Button_OK, 115, 112, 73, 18);
    connect(Img_Button_OK, &Image_Button::Clicked, this, &TfrmMessage::Img_Button_OKClick);
    Img_Button_OK->setAccessibleName(QStringLiteral("OK"));
    // The popup's one control: it holds the keyboard focus whenever the popup is active.
    Img_Button_OK->setFocus(Qt::OtherFocusReason);

    // The settings message of start-up; an unreadable or unwritable settings file says why.
    QString text = Shell.Settings.Status_Message();
    if (!Shell.Pending_Message.isEmpty())
        text = Shell.Pending_Message;
    Shell.Pending_Message.clear();
    Shell.frmMessage = this;
    if (!text.isEmpty())
        Show_Message(text);
}

void TfrmMessage::Show_Message(const QString& text) {
    lbl_Message->setText(text);
    if (!isVisible())
        show();
}

QPoint TfrmMessage::Centred_On(const QRect& main_window) {
    return {main_window.left() + Round_Half_Even(main_window.width() * 0.5 - Window_Width * 0.5),
            main_window.top() + Round_Half_Even(main_window.height() * 0.5 - Window_Height * 0.5)};
}

void TfrmMessage::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
}

void TfrmMessage::FormShow() {
    if (Shell.frmMain != nullptr)
        move(Centred_On(Shell.frmMain->geometry()));
    Img_Button_OK->setFocus(Qt::OtherFocusReason);
}

void TfrmMessage::keyPressEvent(QKeyEvent* event) {
    // Escape, and Enter wherever the focus is, answer the popup like OK.
    if (event->key() == Qt::Key_Escape || Is_Press_Key(event->key())) {
        event->accept();
        Img_Button_OKClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmMessage::Img_Button_OKClick() {
    hide();
}

} // namespace talvo
