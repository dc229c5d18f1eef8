/*
 * Shows the splash, loads the settings and hands over to the next window when a single-shot timer
 * fires. The constructor starts the timer and then loads the settings, so this object has to be
 * made before anything that reads them. The timer's slot picks the main or the connection window
 * through the pointers in the shared Shell_Context, which those windows fill in later.
 */
#include "ui/Startup_Screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QThread>
#include <QWindow>

#include "assets/Artwork.h"
#include "ui/Connect.h"
#include "ui/Main.h"

#ifndef TALVO_PRODUCT_VERSION
// Lets the file compile when the build defines no version. A build that does define it must give a
// quoted string, because QStringLiteral accepts only a literal.
#define TALVO_PRODUCT_VERSION ""
#endif

namespace talvo {

namespace {
constexpr const char* Build_Date = "28-01-2021";
}

QString Version_Label_Text(const QString& product_version) {
    return QStringLiteral("TALVO Link v") + product_version + QStringLiteral("\nBuild: ") +
           QString::fromLatin1(Build_Date);
}

QString Product_Version() {
    return QStringLiteral(TALVO_PRODUCT_VERSION);
}

void Keep_Normal_Window_State(QWidget* window) {
    const Qt::WindowStates changed = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    // Setting the state sends another WindowStateChange, which brings changeEvent back here; this
    // test ends that cycle. Only the three flags are cleared, so an active, maximised window stays
    // active.
    if (window->windowState() & changed)
        window->setWindowState(window->windowState() & ~changed);
}

TfrmStartup_Screen::TfrmStartup_Screen(Shell_Context& shell, int startup_time_ms,
                                       const QString& product_version)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), Shell(shell) {
    setWindowTitle(QString::fromLatin1(Program_Title));
    Shell.frmStartup_Screen = this;

    tmrStartup_Time = new QTimer(this);
    tmrStartup_Time->setSingleShot(true);
    tmrStartup_Time->setInterval(startup_time_ms);
    connect(tmrStartup_Time, &QTimer::timeout, this, &TfrmStartup_Screen::tmrStartup_TimeTimer);
    // The time runs from creation, not from the moment the splash is shown.
    tmrStartup_Time->start();

    // The popup does not exist yet when Program makes the splash, so an error text waits in the
    // shell until it does.
    Load_Result = Shell.Settings.Load_Settings();
    if (!Load_Result.Ok())
        Shell.Show_Message(Load_Result.Error);

    setFixedSize(Window_Width, Window_Height);
    imgStartup = new QLabel(this);
    imgStartup->setTextFormat(Qt::PlainText);
    imgStartup->setPixmap(assets::Picture(QStringLiteral("imgStartup")));
    Place(imgStartup, 0, 0, Window_Width, Window_Height);

    lbl_VersionInfo = new QLabel(this);
    Style_Label(lbl_VersionInfo, Colour_Neutral, 12, Qt::AlignRight | Qt::AlignVCenter);
    Place(lbl_VersionInfo, 310, 61, 122, 30);
    lbl_VersionInfo->setText(Version_Label_Text(product_version));
    Fit_Caption_Width(lbl_VersionInfo);
}

void TfrmStartup_Screen::Show_Painted() {
    show();
    // The native window exists only after show() has created it.
    QWindow* window = windowHandle();
    if (window == nullptr)
        return;
    // The window is painted when the window system exposes it; until the message loop runs, only
    // this loop delivers that. Input waits for the loop proper.
    QElapsedTimer waited;
    waited.start();
    // Ends at exposure or when the wait is used up, so a window system that never exposes the
    // window cannot hold up the start. The short sleep keeps the loop from using a whole processor
    // core.
    while (!window->isExposed() && waited.elapsed() < Paint_Wait_Ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!window->isExposed())
            QThread::msleep(1);
    }
    if (window->isExposed())
        repaint();
}

void TfrmStartup_Screen::tmrStartup_TimeTimer() {
    tmrStartup_Time->stop();
    // The pointers are null until their windows are made, hence the checks. The next window is
    // shown before the splash hides, so the screen is not left empty between them.
    if (Shell.Settings.Settings.Was_Connected()) {
        if (Shell.frmMain != nullptr)
            Shell.frmMain->show();
    } else if (Shell.frmConnect != nullptr) {
        Shell.frmConnect->show();
    }
    hide();
}

void TfrmStartup_Screen::showEvent(QShowEvent* event) {
    // Centred on the desktop whenever it is shown.
    if (!event->spontaneous()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // On a free area of 1920 by 1080 at the origin the centres are (959, 539) and (219,
            // 47), so the splash goes to (740, 492).
            move(area.center() - rect().center());
        }
    }
    QWidget::showEvent(event);
    Shell.Keep_Message_On_Top();
}

void TfrmStartup_Screen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Keep_Normal_Window_State(this);
}

} // namespace talvo
