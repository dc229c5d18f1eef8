#pragma once
// Watches an X display for the first top-level window that is mapped and painted. X11 only (the
// start-up benchmark runs the program on its own Xvfb).

#include <chrono>
#include <memory>
#include <string>

namespace talvo::bench {

class X11_Window_Watch {
  public:
    // Connects to the display (":N"); Ok() says whether that worked.
    explicit X11_Window_Watch(const std::string& display);
    ~X11_Window_Watch();
    X11_Window_Watch(const X11_Window_Watch&) = delete;
    X11_Window_Watch& operator=(const X11_Window_Watch&) = delete;

    bool Ok() const;
    // Forgets windows seen so far; call before starting the program to watch.
    void Reset();
    // Waits until a top-level window is mapped and shows a picture (several colours across its middle
    // row, where a bare background has one), up to limit. True when it did.
    bool Wait_For_Painted_Window(std::chrono::milliseconds limit);

  private:
    struct Connection;
    std::unique_ptr<Connection> X;
};

} // namespace talvo::bench
