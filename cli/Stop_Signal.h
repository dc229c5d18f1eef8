#pragma once
// Ctrl+C and SIGTERM end `talvo watch` cleanly: the handler only raises a flag, which the event
// loop looks at ten times a second.

#include <QTimer>

namespace talvo::cli {

class Stop_Signal {
  public:
    // Installs the handlers; quits the application's event loop once a signal has come.
    Stop_Signal();
    ~Stop_Signal();
    Stop_Signal(const Stop_Signal&) = delete;
    Stop_Signal& operator=(const Stop_Signal&) = delete;

  private:
    QTimer Check;
};

} // namespace talvo::cli
