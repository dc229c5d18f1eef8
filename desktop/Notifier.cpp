/*
 * Delivers a finished notification either as a D-Bus Notify call or as a tray balloon. The D-Bus
 * side joins its bus on the first Show and leaves it in the destructor; both sides return silently
 * when they have nowhere to show it.
 */
#include "desktop/Notifier.h"

#include <QSystemTrayIcon>

#if TALVO_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#endif

namespace talvo {

#if TALVO_HAVE_DBUS

// Qt keeps connections by name for the whole process; the object's address in hex keeps two living
// notifiers from sharing one.
Dbus_Notifier::Dbus_Notifier(QString bus_address)
    : Address(std::move(bus_address)),
      Connection_Name(QStringLiteral("talvo-notifications-%1").arg(reinterpret_cast<quintptr>(this), 0, 16)) {
}

Dbus_Notifier::~Dbus_Notifier() {
    if (Joined)
        QDBusConnection::disconnectFromBus(Connection_Name);
}

void Dbus_Notifier::Show(const Notification& n) {
    if (!Joined) {
        // Records the attempt, not its success: after a failed connection later calls stop at the
        // isConnected check.
        Joined = true;
        if (Address.isEmpty())
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, Connection_Name);
        else
            QDBusConnection::connectToBus(Address, Connection_Name);
    }
    QDBusConnection bus(Connection_Name);
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // Urgency is a byte: 1 normal, 2 critical.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(n.Critical ? 2 : 1)));
    // Order and types must match the Notify signature: 0u replaces no earlier notification, and -1
    // leaves the display time to the service.
    call << QString::fromLatin1(Notification_App_Name) << 0u << QString() << n.Summary << n.Body
         << QStringList() << hints << -1;
    // The answer (the notification's id) is not needed; send() does not wait for it.
    bus.send(call);
}

#endif

void Tray_Balloon_Notifier::Show(const Notification& n) {
    if (!Icon.isVisible())
        return;
    Icon.showMessage(n.Summary, n.Body,
                     n.Critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
}

} // namespace talvo
