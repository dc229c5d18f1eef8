#pragma once
// The whole program against the simulated controller, with a private session D-Bus that the
// fixture starts and ends and a notification service registered on it by the test itself.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include "sim/Controller_Simulator.h"
#include "support/Test_Support.h"
#include "ui/Ui_Fixture.h"

namespace talvo::test {

struct Shown_Notification {
    QString App;
    QString Summary;
    QString Body;
    int Urgency = -1;
};

// org.freedesktop.Notifications as a desktop offers it; it only records what it is asked to show.
class Recording_Notification_Service : public QDBusVirtualObject {
  public:
    std::vector<Shown_Notification> Shown;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;
};

// dbus-daemon --session on a fresh address; ended with the object.
class Private_Session_Bus {
  public:
    Private_Session_Bus();
    ~Private_Session_Bus();
    const QString& Address() const { return Bus_Address; }

  private:
    QProcess Daemon;
    QString Bus_Address;
};

class Desktop_Fixture : public Ui_Fixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The program with its settings aimed at the simulator, already connected at start-up.
    Program& Start_Watching(const std::string& machine_name = "Mill 3");
    // Runs until the poll tick has asked for the status n more times.
    bool Wait_For_Polls(std::size_t n);

    sim::Controller_Simulator Sim;
    std::unique_ptr<Private_Session_Bus> Bus;
    Recording_Notification_Service Service;
    QString Service_Connection;
};

} // namespace talvo::test
