#pragma once
// Where notifications go: the desktop's notification service on the session D-Bus
// (org.freedesktop.Notifications), or the tray icon's balloon where that is the platform's way.
// Never blocks and never complains: without a service nothing is shown.

#include <QString>

#include "monitor/Notification_Text.h"

class QSystemTrayIcon;

namespace talvo {

class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual void Show(const Notification& notification) = 0;
};

inline constexpr const char* Notification_App_Name = "TALVO Link";

#if TALVO_HAVE_DBUS
// Sends Notify calls without waiting for their answers. The bus is joined at the first
// notification, so a run without events never touches it.
class Dbus_Notifier : public Notifier {
  public:
    // An empty address means the session bus.
    explicit Dbus_Notifier(QString bus_address = {});
    ~Dbus_Notifier() override;
    Dbus_Notifier(const Dbus_Notifier&) = delete;
    Dbus_Notifier& operator=(const Dbus_Notifier&) = delete;

    void Show(const Notification& notification) override;

  private:
    QString Address;
    QString Connection_Name;
    bool Joined = false;
};
#endif

// The tray icon's balloon message; nothing when the tray is not shown.
class Tray_Balloon_Notifier : public Notifier {
  public:
    explicit Tray_Balloon_Notifier(QSystemTrayIcon& icon) : Icon(icon) {}
    void Show(const Notification& notification) override;

  private:
    QSystemTrayIcon& Icon;
};

} // namespace talvo
