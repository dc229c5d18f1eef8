/*
 * Joins the simulator, a private bus and the recording service into one test bed for the program.
 * SetUp has to come before Start_Watching, which takes the simulator's and the bus's addresses for
 * the program's settings and options. Notify calls arriving over the bus collect in Service.Shown,
 * where tests read them. TearDown goes backwards: program, service connection, bus.
 */
#include "Desktop_Fixture.h"

#include <QDBusArgument>
#include <QDBusMetaType>

namespace talvo::test {

bool Recording_Notification_Service::handleMessage(const QDBusMessage& message,
                                                   const QDBusConnection& connection) {
    const QList<QVariant> args = message.arguments();
    if (message.interface() != QStringLiteral("org.freedesktop.Notifications") ||
        message.member() != QStringLiteral("Notify") || args.size() != 8)
        return false;
    const QVariantMap hints = qdbus_cast<QVariantMap>(args[6]);
    // A missing urgency hint is kept as -1, which tells it apart from a sent 0.
    Shown.push_back({args[0].toString(), args[3].toString(), args[4].toString(),
                     hints.contains("urgency") ? hints.value("urgency").toInt() : -1});
    // The id is the list's size after the push, so the first notification gets 1, not 0.
    connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(Shown.size()))));
    return true;
}

QString Recording_Notification_Service::introspect(const QString&) const {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Notifications\"><method name=\"Notify\"/></interface>");
}

Private_Session_Bus::Private_Session_Bus() {
    End_With_Test_Process(Daemon);
    Daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (!Daemon.waitForStarted(10000))
        return;
    // Ends with the first non-empty line, or when 10 s pass without output or the daemon exits;
    // the address then stays empty, which SetUp checks.
    while (Bus_Address.isEmpty() && Daemon.waitForReadyRead(10000))
        Bus_Address = QString::fromLocal8Bit(Daemon.readLine()).trimmed();
}

Private_Session_Bus::~Private_Session_Bus() {
    if (Daemon.state() != QProcess::NotRunning) {
        Daemon.terminate();
        if (!Daemon.waitForFinished(5000)) {
            Daemon.kill();
            Daemon.waitForFinished(5000);
        }
    }
}

void Desktop_Fixture::SetUp() {
    ASSERT_TRUE(Sim.Start_On_Free_Loopback());
    Bus = std::make_unique<Private_Session_Bus>();
    ASSERT_FALSE(Bus->Address().isEmpty()) << "dbus-daemon did not start";
    Service_Connection = QStringLiteral("test-notification-service");
    // Qt keeps the connection under its name after this local handle is gone, until TearDown
    // disconnects it.
    QDBusConnection connection = QDBusConnection::connectToBus(Bus->Address(), Service_Connection);
    ASSERT_TRUE(connection.isConnected());
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &Service));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

void Desktop_Fixture::TearDown() {
    Running.reset();
    QDBusConnection::disconnectFromBus(Service_Connection);
    Bus.reset();
}

Program& Desktop_Fixture::Start_Watching(const std::string& machine_name) {
    const QStringList octets = QString::fromStdString(Sim.Address()).split('.');
    Write_Settings([&](Settings_Structure& s) {
        s.Set_Was_Connected(true);
        s.Set_Machine_Name(machine_name);
        s.Set_IP_Address({127, 0, 0, static_cast<uint8_t>(octets[3].toInt())});
    });
    // As Ui_Fixture::Start, with the notifications on the private bus.
    Program_Options options;
    options.Settings_Path = Settings_Path();
    options.Desktop = [] { return Test_Desktop; };
    options.Startup_Time_Ms = 60'000;
    options.End_Program = [this] { ++End_Program_Calls; };
    options.Open_Url = [this](const QUrl& url) {
        Opened.push_back(url);
        return true;
    };
    options.Timing.First_Port = 11400;
    options.Timing.Last_Port = 11450;
    options.Notification_Bus = Bus->Address();
    // The new program is built before the assignment destroys an old one, so a test that starts
    // twice resets Running first.
    Running = std::make_unique<Program>(options);
    Running->Start();
    // Called by hand, so no test waits out the 60 s set above.
    Running->frmStartup_Screen->tmrStartup_TimeTimer();
    return *Running;
}

bool Desktop_Fixture::Wait_For_Polls(std::size_t n) {
    // Earlier requests don't count: with 7 seen and n = 3, it waits for 10.
    const std::size_t seen = Sim.Requests_Of(1).size();
    return Wait_Until([&] { return Sim.Requests_Of(1).size() >= seen + n; }, std::chrono::seconds(10));
}

} // namespace talvo::test
