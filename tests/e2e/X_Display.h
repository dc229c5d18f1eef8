#pragma once
// A private X display (Xvfb) for tests that start the real program and must see or close its
// windows from outside, as a desktop does. Started and ended by the object.

#include <cstdint>
#include <vector>

#include <QProcess>
#include <QString>

struct xcb_connection_t;

namespace talvo::test {

struct X_Window {
    uint32_t Id = 0;
    int Width = 0;
    int Height = 0;
    QString Title;
};

class X_Display {
  public:
    X_Display();
    ~X_Display();
    X_Display(const X_Display&) = delete;
    X_Display& operator=(const X_Display&) = delete;

    // Empty when Xvfb is missing or did not start.
    const QString& Name() const { return Display_Name; }

    // The mapped top-level windows of process pid (by the _NET_WM_PID that Qt sets).
    std::vector<X_Window> Windows_Of(qint64 pid);
    // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void Close(const X_Window& window);

  private:
    uint32_t Atom(const char* name);

    QProcess Server;
    QString Display_Name;
    xcb_connection_t* Connection = nullptr;
};

} // namespace talvo::test
