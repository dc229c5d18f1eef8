#pragma once
// The splash: the first window, made while the settings load; after its time it hands over to
// the view the operator left the program in.

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "ui/Shell.h"

namespace talvo {

// The version label of the splash and of the connection window.
QString Version_Label_Text(const QString& product_version);

// The program's "ProductVersion", from the build.
QString Product_Version();

class TfrmStartup_Screen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Window_Width = 439;
    static constexpr int Window_Height = 95;
    static constexpr int Startup_Time_Ms = 3000;

    TfrmStartup_Screen(Shell_Context& shell, int startup_time_ms = Startup_Time_Ms,
                       const QString& product_version = Product_Version());

    QLabel* imgStartup;
    QLabel* lbl_VersionInfo;
    QTimer* tmrStartup_Time;

    // The outcome of loading the settings at creation.
    Settings_Io_Result Load_Result;

    // Shows the splash and waits, at most Paint_Wait_Ms, until the window system has mapped it and
    // it is painted, so that it is on the screen while the other windows are made.
    void Show_Painted();
    static constexpr int Paint_Wait_Ms = 250;

  public slots:
    void tmrStartup_TimeTimer();

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    Shell_Context& Shell;
};

// Undoes a maximise or minimise that came from outside the program.
void Keep_Normal_Window_State(QWidget* window);

} // namespace talvo
