// `talvo watch --mqtt` against a real mosquitto broker that the test starts on 127.0.0.1.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

#include "Cli_Fixture.h"
#include "Mqtt_Broker.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

bool Json_Has(const QByteArray& payload, const char* key, const QString& value) {
    return QJsonDocument::fromJson(payload).object()[key].toString() == value;
}

TEST(Cli_Mqtt, Retained_State_Online_By_Will_And_A_Broker_Restart) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Sim_Controller a;
    a.Sim.Set_Identity({2001, 2.5f, "MQTT"});
    const QString base = QStringLiteral("shop/floor1/K4-2001/");

    auto watch = Start_Talvo({"watch", a.Address(), "--mqtt", QStringLiteral("127.0.0.1:%1").arg(broker.Port),
                              "--topic", "shop/floor1"});
    EXPECT_TRUE(broker.Wait_Retained(base + "online", [](const QByteArray& p) { return p == "true"; }));
    EXPECT_TRUE(broker.Wait_Retained(base + "state",
                                     [](const QByteArray& p) { return Json_Has(p, "state", "stopped"); }));

    // A change: the retained state follows it.
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    EXPECT_TRUE(broker.Wait_Retained(base + "state", [](const QByteArray& p) {
        return Json_Has(p, "state", "alarm") && Json_Has(p, "state_text", "SPINDLE ALARM") &&
               Json_Has(p, "controller", "K4-2001");
    }));

    // The broker goes away and comes back empty (no persistence): the client reconnects and sends
    // the latest state and its online flag again; monitoring went on meanwhile.
    broker.Stop();
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    QThread::msleep(1500);
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(broker.Wait_Retained(base + "state",
                                     [](const QByteArray& p) { return Json_Has(p, "state", "stopped"); }));
    EXPECT_TRUE(broker.Wait_Retained(base + "online", [](const QByteArray& p) { return p == "true"; }));
    EXPECT_EQ(watch->state(), QProcess::Running);

    // Killed without a word: the broker's last will says offline.
    watch->kill();
    watch->waitForFinished();
    EXPECT_TRUE(broker.Wait_Retained(base + "online", [](const QByteArray& p) { return p == "false"; }));
    const QByteArray err = watch->readAllStandardError();
    EXPECT_EQ(err.count("cannot be reached"), 1) << err.toStdString();
}

TEST(Cli_Mqtt, A_Broker_That_Is_Not_There_Does_Not_Stop_Monitoring) {
    Broker broker; // never started: its port is closed
    Sim_Controller a;
    auto watch = Start_Talvo(
        {"watch", a.Address(), "--json", "--mqtt", QStringLiteral("127.0.0.1:%1").arg(broker.Port)});
    Json_Line_Reader lines(*watch);
    EXPECT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"].toString() == "stopped"; }));
    // Then it appears, and gets the state.
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(broker.Wait_Retained(QStringLiteral("talvo/K4-4321/state"),
                                     [](const QByteArray& p) { return Json_Has(p, "state", "stopped"); }));
    // A clean end says offline itself.
    Terminate(*watch);
    EXPECT_EQ(watch->exitCode(), 0);
    EXPECT_EQ(broker.Retained(QStringLiteral("talvo/K4-4321/online")), "false");
    // The retained state says so too.
    const QJsonObject last =
        QJsonDocument::fromJson(broker.Retained(QStringLiteral("talvo/K4-4321/state"))).object();
    EXPECT_EQ(last["online"], QJsonValue(false));
    EXPECT_EQ(last["controller"].toString(), "K4-4321");
    const QByteArray err = watch->readAllStandardError();
    EXPECT_EQ(err.count("cannot be reached"), 1) << err.toStdString();
}

TEST(Cli_Mqtt, A_Broker_That_Refuses_Publications_Is_Said_Once) {
    // Anonymous clients may read everything and write nothing.
    QTemporaryDir acl_dir;
    QFile acl(acl_dir.filePath("acl"));
    ASSERT_TRUE(acl.open(QIODevice::WriteOnly));
    acl.write("topic read #\n");
    acl.close();
    Broker broker(QStringLiteral("acl_file %1\n").arg(acl.fileName()));
    ASSERT_TRUE(broker.Start());
    Sim_Controller a;
    a.Sim.Set_Identity({2002, 2.5f, "ACL"});
    auto watch = Start_Talvo(
        {"watch", a.Address(), "--json", "--mqtt", QStringLiteral("127.0.0.1:%1").arg(broker.Port)});
    Json_Line_Reader lines(*watch);
    EXPECT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"].toString() == "stopped"; }));
    // Some changes, each a refused publication.
    for (const int alarm : {5, 255, 7, 255}) {
        a.Sim.Update_Machine([alarm](sim::Sim_Machine& m) { m.Alarm_Code = static_cast<uint8_t>(alarm); });
        EXPECT_TRUE(lines.Wait_For([alarm](const QJsonObject& o) {
            return alarm == 255 ? o["state"].toString() == "stopped" : o["alarm_code"].toInt() == alarm;
        }));
    }
    Terminate(*watch);
    EXPECT_EQ(watch->exitCode(), 0);
    EXPECT_TRUE(broker.Retained(QStringLiteral("talvo/K4-2002/state")).isEmpty());
    const QByteArray err = watch->readAllStandardError();
    EXPECT_EQ(err.count("refuses"), 1) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
}

} // namespace
} // namespace talvo::test
